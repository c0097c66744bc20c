#include "tls/QXwwwSVCtls.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <map>
#include <shared_mutex>

namespace {

// The stores by the local port they serve. The callback holds the lock
// for reading while it uses a store's pair, so a store that goes away
// (its destructor takes it for writing) is never used half destroyed.
std::shared_mutex gStoresLock;
std::map<std::uint16_t, TTLSCertificates*> gStores;  // guarded by gStoresLock

// The local port of a handshake's connection; 0 when it cannot be told.
std::uint16_t LocalPort(gnutls_session_t aSession) {
  const int socket = gnutls_transport_get_int(aSession);
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (socket < 0 || ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return 0;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return 0;
}

// Runs on the HTTP layer's threads for every handshake (and nothing in
// it may throw into C). A negative answer fails the handshake.
int ServerCertificate(gnutls_session_t aSession, const gnutls_datum_t*, int, const gnutls_pk_algorithm_t*,
                      int, gnutls_pcert_st** aChain, unsigned int* aChainLength,
                      gnutls_privkey_t* aKey) {
  const std::uint16_t port = LocalPort(aSession);
  std::shared_lock stores(gStoresLock);
  const auto found = gStores.find(port);
  if (found == gStores.end()) return -1;
  // The pair outlives this handshake: the store keeps replaced pairs.
  const std::shared_ptr<const TTLSPair> pair = found->second->Current();
  *aChain = pair->Chain();
  *aChainLength = pair->ChainLength();
  *aKey = pair->Key();
  return 0;
}

}  // namespace

bool TTLSCertificates::TVersion::operator==(const TVersion& aOther) const {
  return Device == aOther.Device && Inode == aOther.Inode && Size == aOther.Size &&
         Modified.tv_sec == aOther.Modified.tv_sec && Modified.tv_nsec == aOther.Modified.tv_nsec;
}

TTLSCertificates::TTLSCertificates(std::filesystem::path aCert, std::filesystem::path aKey,
                                   TTLSLog aLog, TTLSPair::TTime aNow)
    : zCertFile(std::move(aCert)), zKeyFile(std::move(aKey)), zLog(std::move(aLog)) {
  zLoaded = xVersions();
  zCurrent = TTLSPair::Load(zCertFile, zKeyFile, aNow);
}

TTLSCertificates::~TTLSCertificates() {
  std::scoped_lock stores(gStoresLock);
  const auto found = gStores.find(zPort);
  if (found != gStores.end() && found->second == this) gStores.erase(found);
}

TTLSCertificates::TVersions TTLSCertificates::xVersions() const {
  const auto versionOf = [](const std::filesystem::path& aPath) {
    TVersion version;
    struct stat st {};
    if (::stat(aPath.c_str(), &st) != 0) return version;
    version = {st.st_dev, st.st_ino, st.st_mtim, st.st_size};
    return version;
  };
  return {versionOf(zCertFile), versionOf(zKeyFile)};
}

bool TTLSCertificates::CheckRenewal(TTLSPair::TTime aNow) {
  // The versions are taken before the files are read: a file replaced
  // meanwhile differs from them at the next check and is loaded then.
  const TVersions versions = xVersions();
  {
    std::scoped_lock lock(zLock);
    if (versions == zLoaded || (versions == zFailed && !zFailedUntilValid)) return false;
  }
  std::shared_ptr<const TTLSPair> pair;
  try {
    pair = TTLSPair::Load(zCertFile, zKeyFile, aNow);
  } catch (const TTLSError& error) {
    bool known = false;
    {
      std::scoped_lock lock(zLock);
      known = versions == zFailed;
      zFailed = versions;
      // Only time can mend a pair that is not valid yet: it is tried again
      // at every check, without a new log line.
      zFailedUntilValid = dynamic_cast<const TTLSNotYetValid*>(&error) != nullptr;
    }
    if (zLog && !known)
      zLog(std::string("TLS : the renewed certificate is not used, the previous one stays : ") + error.what());
    return false;
  }
  {
    std::scoped_lock lock(zLock);
    zRetired.push_back(std::move(zCurrent));
    zCurrent = pair;
    zLoaded = versions;
    zFailed = {};
    zFailedUntilValid = false;
  }
  if (zLog) zLog("TLS : certificate for " + pair->Name() + " taken up (serial " + pair->Serial() + ")");
  return true;
}

std::shared_ptr<const TTLSPair> TTLSCertificates::Current() const {
  std::scoped_lock lock(zLock);
  return zCurrent;
}

void TTLSCertificates::ServePort(std::uint16_t aPort) {
  std::scoped_lock stores(gStoresLock);
  if (zPort != 0) gStores.erase(zPort);
  zPort = aPort;
  gStores[aPort] = this;
}

gnutls_certificate_retrieve_function2* TTLSCertificates::Callback() { return &ServerCertificate; }
