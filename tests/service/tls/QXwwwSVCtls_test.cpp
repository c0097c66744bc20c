// The web port's certificate pair and its renewal: which pairs are refused
// and why, and, against a libmicrohttpd TLS daemon on loopback that takes
// its certificate from the store, what real clients see (curl, libcurl,
// openssl s_client): TLS 1.2 and 1.3 only, no CBC suites, a renewed pair
// served to the next connection while a kept-alive one goes on, a bad pair
// leaving the old one in place. Certificates are made in the test.
#include "tls/QXwwwSVCtls.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <microhttpd.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "support/testCertificates.h"
#include "support/tlsClient.h"

namespace {

using namespace std::chrono_literals;
using TTime = TTLSPair::TTime;

class TLSTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gFolder = new TTempDir("qxtls");
    gAuthority = new TTestAuthority(gFolder->Path());
    gFirst = new TTestPair(gAuthority->Issue("first"));
    gSecond = new TTestPair(gAuthority->Issue("second"));
  }
  static void TearDownTestSuite() {
    delete gSecond;
    delete gFirst;
    delete gAuthority;
    delete gFolder;
  }
  // Copies of a pair at the names the settings give, mode 0600 for the key.
  void InstallPair(const TTestPair& aPair) {
    ReplaceByRename(aPair.Cert, zCert);
    ReplaceByRename(aPair.Key, zKey);
  }

  static TTempDir* gFolder;
  static TTestAuthority* gAuthority;
  static TTestPair* gFirst;
  static TTestPair* gSecond;
  TTempDir zDir{"qxtlsrun"};
  const std::filesystem::path zCert = zDir / "cert.pem";
  const std::filesystem::path zKey = zDir / "key.pem";
};
TTempDir* TLSTest::gFolder = nullptr;
TTestAuthority* TLSTest::gAuthority = nullptr;
TTestPair* TLSTest::gFirst = nullptr;
TTestPair* TLSTest::gSecond = nullptr;

void WriteText(const std::filesystem::path& aPath, const std::string& aText) {
  FILE* file = std::fopen(aPath.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs(aText.c_str(), file);
  std::fclose(file);
  ::chmod(aPath.c_str(), 0640);
}

TEST_F(TLSTest, LoadsAFullChainAndTellsNameSerialAndExpiry) {
  InstallPair(*gFirst);
  const auto pair = TTLSPair::Load(zCert, zKey, std::chrono::system_clock::now());
  EXPECT_EQ(pair->Name(), "localhost");
  EXPECT_EQ(pair->Serial(), gFirst->Serial);
  EXPECT_EQ(pair->ChainLength(), 2u);  // server certificate + authority
  const auto left = pair->NotAfter() - std::chrono::system_clock::now();
  EXPECT_GT(left, std::chrono::hours(24 * 29));
  EXPECT_LT(left, std::chrono::hours(24 * 31));
}

TEST_F(TLSTest, RefusesUnusablePairsSayingWhy) {
  struct TCase {
    const char* What;
    std::function<void(const std::filesystem::path& aCert, const std::filesystem::path& aKey)> Spoil;
    std::chrono::hours Shift;  // of the time the pair is checked at
    const char* Reason;        // part of the message
  };
  const std::vector<TCase> cases = {
      {"key of another certificate", [](auto&, auto& key) { ReplaceByRename(gSecond->Key, key); }, 0h,
       "does not belong to the certificate"},
      {"key readable by everyone", [](auto&, auto& key) { ::chmod(key.c_str(), 0644); }, 0h, "chmod 600"},
      {"key writable by everyone", [](auto&, auto& key) { ::chmod(key.c_str(), 0602); }, 0h, "chmod 600"},
      // Staff are members of the service's group (here: this process's).
      {"key readable by the service's group",
       [](auto&, auto& key) {
         ::chmod(key.c_str(), 0640);
         ASSERT_EQ(::chown(key.c_str(), static_cast<uid_t>(-1), ::getegid()), 0);
       },
       0h, "can be read by the service's group"},
      {"no certificate file", [](auto& cert, auto&) { std::filesystem::remove(cert); }, 0h,
       "does not exist"},
      {"certificate file is a folder",
       [](auto& cert, auto&) {
         std::filesystem::remove(cert);
         std::filesystem::create_directory(cert);
       },
       0h, "not a file"},
      {"no key file", [](auto&, auto& key) { std::filesystem::remove(key); }, 0h, "does not exist"},
      {"certificate file without a certificate", [](auto& cert, auto&) { WriteText(cert, "hello\n"); }, 0h,
       "holds no PEM certificate"},
      {"key file holds the certificate", [](auto& cert, auto& key) { ReplaceByRename(cert, key); }, 0h,
       "holds no unencrypted PEM private key"},
      {"certificate expired", [](auto&, auto&) {}, 24h * 31, "expired on"},
      {"certificate not yet valid", [](auto&, auto&) {}, -24h * 2, "valid only from"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove_all(zCert);
    InstallPair(*gFirst);
    c.Spoil(zCert, zKey);
    try {
      TTLSPair::Load(zCert, zKey, std::chrono::system_clock::now() + c.Shift);
      ADD_FAILURE() << "loaded";
    } catch (const TTLSError& error) {
      EXPECT_NE(std::string(error.what()).find(c.Reason), std::string::npos) << error.what();
    }
  }
}

// A group of the key's own (Debian's ssl-cert) may read it: only the
// service's group holds staff.
TEST_F(TLSTest, AKeyReadableByAGroupOfItsOwnIsUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the key another group needs root";
  InstallPair(*gFirst);
  const gid_t other = ::getegid() == 65534 ? 65533 : 65534;
  ASSERT_EQ(::chown(zKey.c_str(), static_cast<uid_t>(-1), other), 0);
  ::chmod(zKey.c_str(), 0640);
  EXPECT_EQ(TTLSPair::Load(zCert, zKey, std::chrono::system_clock::now())->Serial(), gFirst->Serial);
}

TEST_F(TLSTest, StatusLineForTheSettingsWindow) {
  InstallPair(*gFirst);
  const auto now = std::chrono::system_clock::now();
  const std::string day = [&] {
    const std::time_t t = std::chrono::system_clock::to_time_t(TTLSPair::Load(zCert, zKey, now)->NotAfter());
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::gmtime(&t));
    return std::string(text);
  }();
  EXPECT_EQ(TLSStatusLine(zCert, zKey, now), "HTTPS with a certificate for localhost, valid until " + day);
  EXPECT_EQ(TLSStatusLine("", "", now), "Plain HTTP (no certificate set)");
  EXPECT_NE(TLSStatusLine(zCert, "", now).find("no key file"), std::string::npos);
  EXPECT_NE(TLSStatusLine("", zKey, now).find("no certificate file"), std::string::npos);
  ::chmod(zKey.c_str(), 0644);
  EXPECT_NE(TLSStatusLine(zCert, zKey, now).find("will not start: the key file"), std::string::npos);
}

// ---- Against a TLS daemon on loopback --------------------------------------

// Answers at the second call, when the (empty) body has been read, so the
// connection is kept open as the listener keeps it.
MHD_Result Answer(void*, MHD_Connection* aConnection, const char*, const char*, const char*, const char*,
                  size_t*, void** aState) {
  static int seen;
  if (*aState == nullptr) {
    *aState = &seen;
    return MHD_YES;
  }
  static const char kBody[] = "catalogue";
  MHD_Response* response =
      MHD_create_response_from_buffer(sizeof kBody - 1, const_cast<char*>(kBody), MHD_RESPMEM_PERSISTENT);
  const MHD_Result result = MHD_queue_response(aConnection, MHD_HTTP_OK, response);
  MHD_destroy_response(response);
  return result;
}

// A libmicrohttpd daemon speaking TLS with the store's pair on a port
// chosen at run time; stopped (all connections closed) before the store goes.
class TTLSDaemon {
 public:
  explicit TTLSDaemon(TTLSCertificates& aStore) {
    zDaemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TLS, 0, nullptr,
                               nullptr, &Answer, nullptr, MHD_OPTION_HTTPS_CERT_CALLBACK,
                               TTLSCertificates::Callback(), MHD_OPTION_HTTPS_PRIORITIES, kTLSPriorities,
                               MHD_OPTION_LISTENING_ADDRESS_REUSE, 0u, MHD_OPTION_END);
    if (!zDaemon) throw std::runtime_error("TLS daemon did not start");
    zPort = MHD_get_daemon_info(zDaemon, MHD_DAEMON_INFO_BIND_PORT)->port;
    aStore.ServePort(zPort);
  }
  ~TTLSDaemon() { MHD_stop_daemon(zDaemon); }
  TTLSDaemon(const TTLSDaemon&) = delete;
  TTLSDaemon& operator=(const TTLSDaemon&) = delete;
  std::uint16_t Port() const { return zPort; }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(zPort) + "/"; }

 private:
  MHD_Daemon* zDaemon = nullptr;
  std::uint16_t zPort = 0;
};

TEST_F(TLSTest, ServesTLS13And12WithAEADOnly) {
  InstallPair(*gFirst);
  TTLSCertificates store(zCert, zKey, nullptr, std::chrono::system_clock::now());
  TTLSDaemon daemon(store);
  const std::string ca = TTestAuthority::Arg(gAuthority->CA());

  const std::string tls13 = RunShell("curl -sS -v --cacert " + ca + " " + daemon.Url());
  EXPECT_NE(tls13.find("SSL connection using TLSv1.3"), std::string::npos) << tls13;
  EXPECT_NE(tls13.find("catalogue"), std::string::npos) << tls13;

  const std::string tls12 = RunShell("curl -sS -v --tls-max 1.2 --cacert " + ca + " " + daemon.Url());
  EXPECT_NE(tls12.find("SSL connection using TLSv1.2 / ECDHE-ECDSA-AES"), std::string::npos) << tls12;
  EXPECT_NE(tls12.find("GCM"), std::string::npos) << tls12;

  // The key share a client sends first is taken: one ClientHello, no
  // HelloRetryRequest round trip.
  const std::string hello = RunShell("openssl s_client -msg -connect 127.0.0.1:" +
                                     std::to_string(daemon.Port()) + " </dev/null", false);
  std::size_t hellos = 0;
  for (std::size_t at = 0; (at = hello.find("ClientHello", at)) != std::string::npos; ++at) ++hellos;
  EXPECT_EQ(hellos, 1u) << hello;
  EXPECT_NE(hello.find("Server Temp Key: X25519"), std::string::npos) << hello;

  // The client offers the old protocol (it is told to allow it) and sends
  // its hello; the server ends the connection without choosing anything.
  const std::string connect = " -connect 127.0.0.1:" + std::to_string(daemon.Port()) + " </dev/null";
  const auto refusedByServer = [](const std::string& aOut) {
    return aOut.find("Cipher is (NONE)") != std::string::npos &&
           aOut.find("read 0 bytes and written 0 bytes") == std::string::npos &&
           aOut.find("read 0 bytes and written") != std::string::npos;
  };
  for (const char* old : {"-tls1", "-tls1_1"}) {
    SCOPED_TRACE(old);
    const std::string out =
        RunShell(std::string("openssl s_client ") + old + " -cipher DEFAULT@SECLEVEL=0" + connect, false);
    EXPECT_TRUE(refusedByServer(out)) << out;
  }
  // CBC suites are not chosen over TLS 1.2 either; the same client with an
  // AEAD suite is served (so the refusals above are the server's).
  const std::string cbc = RunShell("openssl s_client -tls1_2 -cipher ECDHE-ECDSA-AES128-SHA256:"
                                   "ECDHE-ECDSA-AES128-SHA" + connect, false);
  EXPECT_TRUE(refusedByServer(cbc)) << cbc;
  const std::string gcm =
      RunShell("openssl s_client -tls1_2 -cipher ECDHE-ECDSA-AES128-GCM-SHA256" + connect, false);
  EXPECT_NE(gcm.find("Cipher is ECDHE-ECDSA-AES128-GCM-SHA256"), std::string::npos) << gcm;

  // Plain HTTP on the TLS port gets no HTTP answer.
  const std::string plain = RunShell("curl -sS -o /dev/null -w 'status=%{http_code}' --max-time 10 "
                                     "http://127.0.0.1:" + std::to_string(daemon.Port()) + "/", false);
  EXPECT_NE(plain.find("status=000"), std::string::npos) << plain;
}

TEST_F(TLSTest, RenewedPairGoesToNewConnectionsWhileAKeptOneGoesOn) {
  InstallPair(*gFirst);
  std::vector<std::string> log;
  TTLSCertificates store(zCert, zKey, [&](const std::string& aLine) { log.push_back(aLine); },
                         std::chrono::system_clock::now());
  TTLSDaemon daemon(store);

  TTLSClient kept(gAuthority->CA());
  const auto before = kept.Get(daemon.Url());
  ASSERT_EQ(before.Body, "catalogue");
  EXPECT_EQ(before.NewConnections, 1);
  EXPECT_EQ(before.Serial, gFirst->Serial);

  // Nothing changed: nothing loaded.
  EXPECT_FALSE(store.CheckRenewal(std::chrono::system_clock::now()));
  InstallPair(*gSecond);
  EXPECT_TRUE(store.CheckRenewal(std::chrono::system_clock::now()));
  EXPECT_EQ(store.Current()->Serial(), gSecond->Serial);

  const auto across = kept.Get(daemon.Url());
  EXPECT_EQ(across.Body, "catalogue");
  EXPECT_EQ(across.NewConnections, 0) << "the kept connection was dropped";

  TTLSClient fresh(gAuthority->CA());
  const auto after = fresh.Get(daemon.Url());
  EXPECT_EQ(after.Body, "catalogue");
  EXPECT_EQ(after.Serial, gSecond->Serial);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(gSecond->Serial), std::string::npos) << log[0];
}

TEST_F(TLSTest, HalfReplacedOrBadPairKeepsTheOldOneAndLogsOnce) {
  InstallPair(*gFirst);
  std::vector<std::string> log;
  TTLSCertificates store(zCert, zKey, [&](const std::string& aLine) { log.push_back(aLine); },
                         std::chrono::system_clock::now());
  TTLSDaemon daemon(store);

  // The certificate renamed into place, its key not yet.
  ReplaceByRename(gSecond->Cert, zCert);
  for (int minute = 0; minute < 3; ++minute)
    EXPECT_FALSE(store.CheckRenewal(std::chrono::system_clock::now() + std::chrono::minutes(minute)));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("does not belong"), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("the previous one stays"), std::string::npos) << log[0];
  EXPECT_EQ(TTLSClient(gAuthority->CA()).Get(daemon.Url()).Serial, gFirst->Serial);

  // The key follows: the pair is whole again and taken up.
  ReplaceByRename(gSecond->Key, zKey);
  EXPECT_TRUE(store.CheckRenewal(std::chrono::system_clock::now()));
  EXPECT_EQ(TTLSClient(gAuthority->CA()).Get(daemon.Url()).Serial, gSecond->Serial);

  // A pair refused only because it is not valid yet is tried again at the
  // next check (logged once), and taken up once its time has come.
  const auto now = std::chrono::system_clock::now();
  ReplaceByRename(gFirst->Key, zKey);
  ReplaceByRename(gFirst->Cert, zCert);
  const std::size_t logged = log.size();
  EXPECT_FALSE(store.CheckRenewal(now - std::chrono::hours(48)));
  EXPECT_FALSE(store.CheckRenewal(now - std::chrono::hours(47)));
  ASSERT_EQ(log.size(), logged + 1);
  EXPECT_NE(log.back().find("valid only from"), std::string::npos) << log.back();
  EXPECT_TRUE(store.CheckRenewal(now));
  EXPECT_EQ(TTLSClient(gAuthority->CA()).Get(daemon.Url()).Serial, gFirst->Serial);
  ReplaceByRename(gSecond->Key, zKey);
  ReplaceByRename(gSecond->Cert, zCert);
  EXPECT_TRUE(store.CheckRenewal(now));

  // A broken file later: the second pair stays.
  WriteText(zCert, "-----BEGIN CERTIFICATE-----\nbroken\n-----END CERTIFICATE-----\n");
  EXPECT_FALSE(store.CheckRenewal(std::chrono::system_clock::now()));
  EXPECT_FALSE(store.CheckRenewal(std::chrono::system_clock::now()));
  EXPECT_EQ(log.size(), 6u);
  EXPECT_EQ(TTLSClient(gAuthority->CA()).Get(daemon.Url()).Serial, gSecond->Serial);
}

// The packaged certbot hook copies a renewed lineage into the data tree:
// the key readable by the service's account only, by rename, and the store takes each renewal up.
TEST_F(TLSTest, CertbotHookCopiesTheRenewedPairForTheService) {
  const std::filesystem::path lineage = zDir / "live";
  const std::filesystem::path tls = zDir / "tls";
  std::filesystem::create_directory(lineage);
  const auto renew = [&](const TTestPair& aPair) {
    std::filesystem::copy_file(aPair.Cert, lineage / "fullchain.pem", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(aPair.Key, lineage / "privkey.pem", std::filesystem::copy_options::overwrite_existing);
    const group* own = ::getgrgid(::getgid());
    ASSERT_NE(own, nullptr);
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    RunShell("RENEWED_LINEAGE=" + TTestAuthority::Arg(lineage) + " QX_TLS_DIR=" + TTestAuthority::Arg(tls) +
             " QX_TLS_USER=" + me->pw_name + " QX_TLS_GROUP=" + own->gr_name + " " QX_CERTBOT_HOOK);
  };
  renew(*gFirst);
  struct stat key {};
  ASSERT_EQ(::stat((tls / "privkey.pem").c_str(), &key), 0);
  // The key is the service account's alone: staff share its group.
  EXPECT_EQ(key.st_mode & 0777, 0600u);
  EXPECT_EQ(key.st_uid, ::geteuid());
  TTLSCertificates store(tls / "fullchain.pem", tls / "privkey.pem", nullptr, std::chrono::system_clock::now());
  EXPECT_EQ(store.Current()->Serial(), gFirst->Serial);

  renew(*gSecond);
  struct stat renewed {};
  ASSERT_EQ(::stat((tls / "privkey.pem").c_str(), &renewed), 0);
  EXPECT_NE(renewed.st_ino, key.st_ino) << "replaced in place, not by rename";
  EXPECT_TRUE(store.CheckRenewal(std::chrono::system_clock::now()));
  EXPECT_EQ(store.Current()->Serial(), gSecond->Serial);
  for (const auto& entry : std::filesystem::directory_iterator(tls))
    EXPECT_EQ(entry.path().filename().string().find(".new"), std::string::npos) << entry.path();
}

}  // namespace
