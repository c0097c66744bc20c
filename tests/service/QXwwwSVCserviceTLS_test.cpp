// The service object with HTTPS, in this process against a real simulator
// and real TLS clients: it starts only with a usable pair and says why
// otherwise, sends HSTS over HTTPS, takes a renewed pair up at its minute
// check while a kept-alive connection goes on, sends pages uncompressed
// over HTTPS (files stay compressed), and answers the redirect
// port with 308 (and /health). Certificates are made in the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QXwwwSVCservice.h"
#include "kxApplicationInfo.h"
#include "kxSystemClock.h"
#include "serviceTestHttp.h"
#include "support/qxsimProcess.h"
#include "support/tempdir.h"
#include "support/testCertificates.h"
#include "support/tlsClient.h"

namespace fs = std::filesystem;

namespace {

// Shared by the suite: one simulator, one temporary folder and one test authority. Each test gets
// its own folder for the installed pair, two free ports and a service that TearDown stops.
class ServiceTLSTest : public ::testing::Test {
 protected:
  // The authority issues two pairs once, into the shared folder. Their serials later tell which
  // pair a handshake was served with.
  static void SetUpTestSuite() {
    gSim = std::make_unique<TSimProcess>(QXSIM_PATH, std::vector<std::string>{"--synthetic", "20"});
    gFolder = std::make_unique<TTempDir>("qxsvctls");
    gAuthority = std::make_unique<TTestAuthority>(gFolder->Path());
    gFirst = gAuthority->Issue("first");
    gSecond = gAuthority->Issue("second");
  }
  // Resets in reverse order of creation: the authority first, then the folder it issued into, then
  // the simulator.
  static void TearDownTestSuite() {
    gAuthority.reset();
    gFolder.reset();
    gSim.reset();
  }
  // Clearing the application folder keeps settings from an earlier test out. Installing the first
  // pair by rename undoes a renewal made by an earlier test, or a spoiled file from an earlier
  // loop case.
  void SetUp() override {
    std::error_code ec;
    fs::remove_all(gAppInfo->FolderBase(), ec);
    zPort = FreeLoopbackPort();
    zRedirectPort = FreeLoopbackPort();
    ReplaceByRename(gFirst.Cert, zCert);
    ReplaceByRename(gFirst.Key, zKey);
  }
  // Also called by hand between the table cases, so it must tolerate a service that never started.
  void TearDown() override {
    if (zService) zService->ServiceStop();
    zService.reset();
  }

  // The server section points at the simulator with one retry and no gap, so finding it does not
  // wait. aWeb is appended raw and must end its own lines.
  void WriteSettings(const std::string& aWeb) {
    fs::create_directories(fs::path(gAppInfo->PRODini()).parent_path());
    std::ofstream(gAppInfo->PRODini(), std::ios::binary)
        << "[QX8server]\nHost=127.0.0.1\nPort=" << gSim->Port() << "\nTestRetries=1\nTestGap=0\n"
        << "[QX8_WWWservice]\nPort=" << zPort << "\n" << aWeb;
  }
  std::string Files() const {
    return "TLSCertFile=" + zCert.string() + "\nTLSKeyFile=" + zKey.string() + "\n";
  }
  // Only creates; each test calls ServiceStart itself, because a failing start throws.
  TQX8_WWWservice& Create() {
    zService = std::make_unique<TQX8_WWWservice>(zClock);
    zService->ServiceCreate();
    return *zService;
  }
  std::string Url(const std::string& aTarget) const {
    return "https://127.0.0.1:" + std::to_string(zPort) + aTarget;
  }

  static inline std::unique_ptr<TSimProcess> gSim;
  static inline std::unique_ptr<TTempDir> gFolder;
  static inline std::unique_ptr<TTestAuthority> gAuthority;
  static inline TTestPair gFirst, gSecond;
  TTempDir zDir{"qxsvctlsrun"};
  const fs::path zCert = zDir / "fullchain.pem";
  const fs::path zKey = zDir / "privkey.pem";
  // The clock reads one fixed time, so nothing here depends on a minute tick.
  TClock zClock{[] { return 46000.0; }, 0};
  std::unique_ptr<TQX8_WWWservice> zService;
  std::uint16_t zPort = 0;
  std::uint16_t zRedirectPort = 0;
};

// The same client serves every request, so NewConnections 0 shows the connection outlived the
// renewal.
TEST_F(ServiceTLSTest, ServesHTTPSWithHSTSAndTakesARenewedPairUp) {
  WriteSettings(Files());
  ASSERT_TRUE(Create().ServiceStart());
  EXPECT_TRUE(zService->Secure());
  EXPECT_EQ(zService->RedirectPort(), 0);

  TTLSClient kept(gAuthority->CA());
  kept.AcceptGzip();
  const auto page = kept.Get(Url("/"));
  EXPECT_EQ(page.Status, 200);
  EXPECT_NE(page.Body.find("<form"), std::string::npos);
  EXPECT_NE(page.Headers.find("Strict-Transport-Security: max-age=31536000"), std::string::npos) << page.Headers;
  EXPECT_EQ(page.Serial, gFirst.Serial);
  const auto file = kept.Get(Url("/css/style.css"));
  EXPECT_EQ(file.Status, 200);
  EXPECT_EQ(file.NewConnections, 0);
  EXPECT_NE(file.Headers.find("Strict-Transport-Security: max-age=31536000"), std::string::npos);
  // Pages (they show the reader's input) go uncompressed over HTTPS; files stay compressed.
  EXPECT_EQ(page.Headers.find("Content-Encoding"), std::string::npos) << page.Headers;
  EXPECT_NE(file.Headers.find("Content-Encoding: gzip"), std::string::npos) << file.Headers;

  // The renewal as certbot's hook does it; the minute check takes it up.
  ReplaceByRename(gSecond.Key, zKey);
  ReplaceByRename(gSecond.Cert, zCert);
  // Called directly with the current time instead of waiting for the minute tick.
  zService->CheckCertificates(std::chrono::system_clock::now());
  const auto across = kept.Get(Url("/health"));
  EXPECT_EQ(across.Status, 200);
  EXPECT_EQ(across.NewConnections, 0) << "the kept connection was dropped";
  // A fresh client makes a new handshake, so its serial shows the pair now served.
  EXPECT_EQ(TTLSClient(gAuthority->CA()).Get(Url("/")).Serial, gSecond.Serial);

  // Plain HTTP on the HTTPS port gets no HTTP answer.
  THttpClient plain(zPort);
  plain.SendRaw("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  // Status 0: nothing readable as an HTTP reply came back.
  EXPECT_EQ(plain.Read().Status, 0);
}

// One TEST_F runs SetUp and TearDown once, so the loop calls them for each case. SetUp restores
// the first pair a previous case's Spoil may have changed.
TEST_F(ServiceTLSTest, AnUnusablePairStopsTheStartWithTheReason) {
  struct TCase {
    const char* What;
    std::string Settings;
    std::function<void()> Spoil;
    const char* Reason;
  } const cases[] = {
      {"only the certificate", "TLSCertFile=" + zCert.string() + "\n", [] {}, "TLSKeyFile is not"},
      {"only the key", "TLSKeyFile=" + zKey.string() + "\n", [] {}, "TLSCertFile is not"},
      {"the key of another certificate", Files(), [&] { ReplaceByRename(gSecond.Key, zKey); }, "does not belong"},
      {"a key every user can read", Files(), [&] { fs::permissions(zKey, fs::perms::others_read, fs::perm_options::add); },
       "chmod 600"},
      {"no certificate file", Files(), [&] { fs::remove(zCert); }, "does not exist"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    SetUp();
    c.Spoil();
    WriteSettings(c.Settings);
    Create();
    // A start that returns at all, true or false, is a failure. The reason is matched as a
    // substring of the exception text.
    try {
      zService->ServiceStart();
      ADD_FAILURE() << "started";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
    }
    // Port 0 shows no listener was left open by the failed start.
    EXPECT_EQ(zService->ListenerPort(), 0);
    TearDown();
  }
}

TEST_F(ServiceTLSTest, TheRedirectPortSendsReadersToHTTPSAndAnswersHealth) {
  // The Host names the redirect port. The 308 Location swaps it for zPort and keeps the path and
  // the still-encoded query: a%20b stays a%20b.
  WriteSettings(Files() + "HTTPRedirectPort=" + std::to_string(zRedirectPort) + "\n");
  ASSERT_TRUE(Create().ServiceStart());
  ASSERT_EQ(zService->RedirectPort(), zRedirectPort);
  THttpClient client(zRedirectPort);
  client.SendRaw("GET /SEARCH?srchtext=a%20b HTTP/1.1\r\nHost: catalogue.school.example:" +
                 std::to_string(zRedirectPort) + "\r\n\r\n");
  const THttpReply moved = client.Read();
  EXPECT_EQ(moved.Status, 308);
  EXPECT_EQ(moved.Header("location"),
            "https://catalogue.school.example:" + std::to_string(zPort) + "/SEARCH?srchtext=a%20b");
  EXPECT_EQ(moved.Header("strict-transport-security"), "");  // not over plain HTTP
  // Sent on the same connection, so the redirect port keeps it open after the 308.
  client.SendRaw("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
  const THttpReply health = client.Read();
  EXPECT_EQ(health.Status, 200);
  EXPECT_NE(health.Body.find("\"version\""), std::string::npos) << health.Body;
}

// Without TLS files the redirect setting is ignored. The main port serves plain HTTP without HSTS.
TEST_F(ServiceTLSTest, WithoutHTTPSTheRedirectPortStaysClosed) {
  WriteSettings("HTTPRedirectPort=" + std::to_string(zRedirectPort) + "\n");
  ASSERT_TRUE(Create().ServiceStart());
  EXPECT_FALSE(zService->Secure());
  EXPECT_EQ(zService->RedirectPort(), 0);
  THttpClient client(zPort);
  client.SendRaw("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  const THttpReply page = client.Read();
  EXPECT_EQ(page.Status, 200);
  EXPECT_EQ(page.Header("strict-transport-security"), "");
}

}  // namespace
