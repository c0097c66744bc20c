#include "qxTLSpair.h"

#include <gnutls/x509.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <ctime>
#include <tuple>
#include <utility>

namespace {

// A certificate file with more than this many certificates is not a chain
// a server sends.
constexpr unsigned kMaxChain = 16;

std::string Quoted(const std::filesystem::path& aPath) { return "\"" + aPath.string() + "\""; }

// A file's bytes, owned; freed with gnutls_free.
struct TDatum {
  gnutls_datum_t zData{nullptr, 0};
  TDatum() = default;
  TDatum(const TDatum&) = delete;
  TDatum& operator=(const TDatum&) = delete;
  ~TDatum() { gnutls_free(zData.data); }
};

void ReadFile(const std::filesystem::path& aPath, std::string_view aWhat, TDatum& aOut) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(aPath, error))
    throw TTLSError(std::string(aWhat) + " " + Quoted(aPath) + " does not exist or is not a file");
  if (const int rc = gnutls_load_file(aPath.c_str(), &aOut.zData); rc < 0)
    throw TTLSError(std::string(aWhat) + " " + Quoted(aPath) +
                    " cannot be read (" + gnutls_strerror(rc) + ")");
}

// The group of the service's account: staff belong to it so that they may
// change the settings, so it must not read the key. Where there is no such
// account (a build run by hand), the group of this process.
gid_t ServiceGroup() {
  if (const group* service = ::getgrnam(kTLSServiceGroup)) return service->gr_gid;
  return ::getegid();
}

// The key is the service's own: others must not even see it, nor may the
// service's group (its staff); a group of its own (Debian's ssl-cert) may.
void CheckKeyMode(const std::filesystem::path& aKey) {
  struct stat st {};
  if (::stat(aKey.c_str(), &st) != 0) return;  // ReadFile reports it
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  if ((st.st_mode & 0007) != 0)
    throw TTLSError("the key file " + Quoted(aKey) + " can be read by every user of the machine (mode " +
                    mode + "); allow only its owner, the service's account: chmod 600");
  if ((st.st_mode & 0070) != 0 && st.st_gid == ServiceGroup())
    throw TTLSError("the key file " + Quoted(aKey) + " can be read by the service's group, whose members "
                    "are staff (mode " + std::string(mode) + "); allow only its owner, the service's account: chmod 600");
}

std::string Hex(const unsigned char* aBytes, std::size_t aCount) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < aCount; ++i) {
    text += kDigits[aBytes[i] >> 4];
    text += kDigits[aBytes[i] & 15];
  }
  return text;
}

std::string NameOf(gnutls_x509_crt_t aCert) {
  char buffer[256];
  std::size_t size = sizeof buffer;
  if (gnutls_x509_crt_get_dn_by_oid(aCert, GNUTLS_OID_X520_COMMON_NAME, 0, 0, buffer, &size) == 0)
    return std::string(buffer, size);
  for (unsigned i = 0;; ++i) {
    size = sizeof buffer;
    unsigned critical = 0;
    const int type = gnutls_x509_crt_get_subject_alt_name(aCert, i, buffer, &size, &critical);
    if (type < 0) return "";
    if (type == GNUTLS_SAN_DNSNAME) return std::string(buffer, size);
  }
}

std::string SerialOf(gnutls_x509_crt_t aCert) {
  unsigned char buffer[64];
  std::size_t size = sizeof buffer;
  if (gnutls_x509_crt_get_serial(aCert, buffer, &size) != 0) return "";
  // DER puts a zero byte before a serial whose top bit is set; openssl
  // prints the number without it.
  std::size_t first = 0;
  while (first + 1 < size && buffer[first] == 0) ++first;
  return Hex(buffer + first, size - first);
}

std::string Day(TTLSPair::TTime aTime) {
  const std::time_t t = std::chrono::system_clock::to_time_t(aTime);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

// The public key as DER, for comparing a key with a certificate.
std::string KeyBytes(gnutls_pubkey_t aKey) {
  gnutls_datum_t der{nullptr, 0};
  if (gnutls_pubkey_export2(aKey, GNUTLS_X509_FMT_DER, &der) < 0) return "";
  std::string bytes(reinterpret_cast<const char*>(der.data), der.size);
  gnutls_free(der.data);
  return bytes;
}

bool KeyMatches(gnutls_privkey_t aKey, gnutls_pubkey_t aCertKey) {
  gnutls_pubkey_t own = nullptr;
  if (gnutls_pubkey_init(&own) < 0) return false;
  const bool matches = gnutls_pubkey_import_privkey(own, aKey, 0, 0) == 0 &&
                       !KeyBytes(own).empty() && KeyBytes(own) == KeyBytes(aCertKey);
  gnutls_pubkey_deinit(own);
  return matches;
}

// The X.509 certificates of a PEM file, freed on every way out.
struct TCertList {
  gnutls_x509_crt_t* zCerts = nullptr;
  unsigned zCount = 0;
  TCertList() = default;
  TCertList(const TCertList&) = delete;
  TCertList& operator=(const TCertList&) = delete;
  ~TCertList() {
    for (unsigned i = 0; i < zCount; ++i) gnutls_x509_crt_deinit(zCerts[i]);
    gnutls_free(zCerts);
  }
};

// Name and end of validity of the server certificate of aCert; throws
// TTLSError when it is not valid at aNow.
std::pair<std::string, TTLSPair::TTime> CheckCertificate(gnutls_x509_crt_t aServer,
                                                          const std::filesystem::path& aCert,
                                                          TTLSPair::TTime aNow) {
  const TTLSPair::TTime notAfter =
      std::chrono::system_clock::from_time_t(gnutls_x509_crt_get_expiration_time(aServer));
  const TTLSPair::TTime notBefore =
      std::chrono::system_clock::from_time_t(gnutls_x509_crt_get_activation_time(aServer));
  if (aNow >= notAfter) throw TTLSError("the certificate in " + Quoted(aCert) + " expired on " + Day(notAfter));
  if (aNow < notBefore)
    throw TTLSNotYetValid("the certificate in " + Quoted(aCert) + " is valid only from " + Day(notBefore));
  return {NameOf(aServer), notAfter};
}

void ImportCertificates(const std::filesystem::path& aCert, TDatum& aText, TCertList& aCerts) {
  // Sorted, so a chain whose intermediates come first still starts with
  // the server's own certificate.
  if (gnutls_x509_crt_list_import2(&aCerts.zCerts, &aCerts.zCount, &aText.zData,
                                   GNUTLS_X509_FMT_PEM, GNUTLS_X509_CRT_LIST_SORT) < 0 ||
      aCerts.zCount == 0)
    throw TTLSError("the certificate file " + Quoted(aCert) + " holds no PEM certificate");
}

std::pair<std::string, TTLSPair::TTime> CertificateSummary(const std::filesystem::path& aCert,
                                                            TTLSPair::TTime aNow) {
  TDatum text;
  ReadFile(aCert, "the certificate file", text);
  TCertList certs;
  ImportCertificates(aCert, text, certs);
  return CheckCertificate(certs.zCerts[0], aCert, aNow);
}

}  // namespace

TTLSPair::~TTLSPair() {
  for (gnutls_pcert_st& cert : zChain) gnutls_pcert_deinit(&cert);
  if (zKey) gnutls_privkey_deinit(zKey);
}

std::shared_ptr<const TTLSPair> TTLSPair::Load(const std::filesystem::path& aCert,
                                               const std::filesystem::path& aKey, TTime aNow) {
  TDatum certText, keyText;
  ReadFile(aCert, "the certificate file", certText);
  ReadFile(aKey, "the key file", keyText);
  CheckKeyMode(aKey);

  TCertList certs;
  ImportCertificates(aCert, certText, certs);
  if (certs.zCount > kMaxChain)
    throw TTLSError("the certificate file " + Quoted(aCert) + " holds more than " +
                    std::to_string(kMaxChain) + " certificates");

  std::shared_ptr<TTLSPair> pair(new TTLSPair());
  if (gnutls_privkey_init(&pair->zKey) < 0) throw TTLSError("out of memory");
  if (const int rc = gnutls_privkey_import_x509_raw(pair->zKey, &keyText.zData, GNUTLS_X509_FMT_PEM,
                                                    nullptr, 0);
      rc < 0)
    throw TTLSError("the key file " + Quoted(aKey) +
                    " holds no unencrypted PEM private key (" + gnutls_strerror(rc) + ")");

  pair->zChain.resize(certs.zCount);
  unsigned imported = certs.zCount;
  if (gnutls_pcert_import_x509_list(pair->zChain.data(), certs.zCerts, &imported, 0) < 0) {
    pair->zChain.clear();
    throw TTLSError("the certificate file " + Quoted(aCert) + " cannot be used");
  }

  const gnutls_x509_crt_t server = certs.zCerts[0];
  if (!KeyMatches(pair->zKey, pair->zChain[0].pubkey))
    throw TTLSError("the key file " + Quoted(aKey) + " does not belong to the certificate in " +
                    Quoted(aCert));

  std::tie(pair->zName, pair->zNotAfter) = CheckCertificate(server, aCert, aNow);
  pair->zSerial = SerialOf(server);
  return pair;
}

TTLSStatus TLSStatus(const std::string& aCertFile, const std::string& aKeyFile, TTLSPair::TTime aNow) {
  using TKind = TTLSStatus::TKind;
  if (aCertFile.empty() && aKeyFile.empty()) return {TKind::Plain, "", "", ""};
  if (aCertFile.empty()) return {TKind::NoCertificate, "", "", ""};
  if (aKeyFile.empty()) return {TKind::NoKey, "", "", ""};
  try {
    // Staff may not read the key (it is the service's own): then the
    // certificate alone is checked here.
    if (::access(aKeyFile.c_str(), R_OK) != 0 && errno == EACCES) {
      const auto [name, notAfter] = CertificateSummary(aCertFile, aNow);
      return {TKind::ReadyKeyHidden, name, Day(notAfter), ""};
    }
    const auto pair = TTLSPair::Load(aCertFile, aKeyFile, aNow);
    return {TKind::Ready, pair->Name(), Day(pair->NotAfter()), ""};
  } catch (const TTLSError& error) {
    return {TKind::Refused, "", "", error.what()};
  }
}

std::string TLSStatusLine(const std::string& aCertFile, const std::string& aKeyFile,
                          TTLSPair::TTime aNow) {
  const TTLSStatus status = TLSStatus(aCertFile, aKeyFile, aNow);
  switch (status.Kind) {
    case TTLSStatus::TKind::Plain: return "Plain HTTP (no certificate set)";
    case TTLSStatus::TKind::NoCertificate: return "HTTPS not used: a key file is set but no certificate file";
    case TTLSStatus::TKind::NoKey: return "HTTPS not used: a certificate file is set but no key file";
    case TTLSStatus::TKind::Ready:
      return "HTTPS with a certificate for " + status.Name + ", valid until " + status.Until;
    case TTLSStatus::TKind::ReadyKeyHidden:
      return "HTTPS with a certificate for " + status.Name + ", valid until " + status.Until +
             " (the key is readable by the service only)";
    case TTLSStatus::TKind::Refused: break;
  }
  return "HTTPS not used, the service will not start: " + status.Why;
}
