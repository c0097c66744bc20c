// The service object in this process, with the real page builders, its
// listener on loopback and a test clock, under load while the minute refresh
// runs and while the main server (a real simulator) misbehaves in every way
// the simulator knows. Every request gets an answer; once the main server
// behaves again, every page and the server information are as before.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QXwwwSVCservice.h"
#include "kxApplicationInfo.h"
#include "kxDateTime.h"
#include "kxSystemClock.h"
#include "qxSvrInfo.h"
#include "service/serviceTestHttp.h"
#include "hostileSocket.h"
#include "support/qxsimProcess.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Pages, a file, and paths that are refused.
const std::vector<std::string> kTargets = {"/search?srchtext=history", "/detail?id=3", "/?srchtext=opera&method=2",
                                           "/detail?id=17", "/css/style.css", "/missing.gif"};

class HostileBackend : public ::testing::Test {
 protected:
  HostileBackend() : zClock([this] { return zTime.load(); }, 0) {}

  static void SetUpTestSuite() { gSim = std::make_unique<TSimProcess>(QXSIM_PATH, std::vector<std::string>{"--synthetic", "20"}); }
  static void TearDownTestSuite() { gSim.reset(); }

  void SetUp() override {
    std::error_code ec;
    fs::remove_all(gAppInfo->FolderBase(), ec);
    Simulator("/_sim/clear");
    const fs::path root = fs::path(gAppInfo->FolderBase()) / "Server" / "WWW";
    fs::create_directories(root / "css");
    std::ofstream(root / "css" / "style.css") << "body{}";
    // A port found free can be taken by another test's client before the
    // listener binds it; then another one is tried.
    for (int attempt = 0;; ++attempt) {
      zWebPort = FreeLoopbackPort();
      std::ofstream(gAppInfo->PRODini(), std::ios::trunc)
          << "[QX8server]\nHost=127.0.0.1\nPort=" << gSim->Port() << "\nTestRetries=1\nTestGap=0\n[QXwwwSVC]\nPort="
          << zWebPort << "\n";
      zService = std::make_unique<TQX8_WWWservice>(zClock);
      zService->ServiceCreate();
      try {
        ASSERT_TRUE(zService->ServiceStart());
        return;
      } catch (const std::runtime_error& e) {
        zService->ServiceDestroy();
        if (attempt == 2) FAIL() << e.what();
      }
    }
  }
  void TearDown() override {
    Simulator("/_sim/clear");
    if (!zService) return;
    zService->ServiceStop();
    zService->ServiceDestroy();
  }

  static std::string Simulator(const std::string& aTarget) {
    THttpClient client(gSim->Port());
    const THttpReply reply = client.Get(aTarget);
    EXPECT_EQ(reply.Status, 200) << aTarget << ": " << reply.Body;
    return reply.Body;
  }
  // Counted by the simulator: its request log keeps only the last 1,000
  // targets, which the pages' requests can push an info request out of.
  static int InfoRequests() { return std::stoi(Simulator("/_sim/count?command=info")); }

  // Moves the test clock to second 0 of the next minute and lets it fire.
  void NextMinute() {
    const int minute = ++zMinutes;
    zTime = EncodeDateTime({2026, 3, 2 + minute / 1440, minute / 60 % 24, minute % 60, 0, 0});
    zClock.Tick();
  }

  // aClients keep-alive connections send aRequests requests in all, cycling
  // through kTargets; the answers by status (0: none).
  TStatusCounts Load(int aClients, int aRequests) {
    std::vector<TStatusCounts> counts(aClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < aClients; ++c)
      clients.emplace_back([&, c] {
        std::unique_ptr<THttpClient> client;
        for (int i = 0; i < aRequests / aClients; ++i) {
          // A connection the listener closed (after a 500, say) is replaced.
          if (!client) client = std::make_unique<THttpClient>(zWebPort);
          const THttpReply reply = client->Get(kTargets[(c + i) % kTargets.size()]);
          ++counts[c][reply.Status];
          if (reply.Status == 0 || reply.Header("connection") == "close") client.reset();
        }
      });
    for (std::thread& t : clients) t.join();
    TStatusCounts all;
    for (const TStatusCounts& one : counts)
      for (const auto& [status, n] : one) all[status] += n;
    return all;
  }

  // Every target's body, fetched one at a time, with the footer's clock
  // time blanked: a slow run may cross a minute between two fetches.
  std::map<std::string, std::string> Pages() {
    std::map<std::string, std::string> pages;
    THttpClient client(zWebPort);
    for (const std::string& target : kTargets) {
      const THttpReply reply = client.Get(target);
      pages[target] = std::to_string(reply.Status) + "\n" + WithoutFooterTime(reply.Body);
    }
    return pages;
  }

  static std::string WithoutFooterTime(std::string aBody) {
    const std::size_t end = aBody.find("</td></tr></table></footer>");
    if (end == std::string::npos) return aBody;
    const std::size_t start = aBody.rfind("<td>", end);
    if (start == std::string::npos) return aBody;
    return aBody.replace(start + 4, end - start - 4, "(time)");
  }

  static inline std::unique_ptr<TSimProcess> gSim;
  std::atomic<int> zMinutes{600};
  std::atomic<TDateTime> zTime{EncodeDateTime({2026, 3, 2, 10, 0, 30, 0})};
  TClock zClock;
  std::unique_ptr<TQX8_WWWservice> zService;
  std::uint16_t zWebPort = 0;
};

// The router holds its lock for each request while the clock's thread
// refreshes the server information: 2,000 requests from 16 connections with
// one minute after another passing as fast as the refresh allows.
TEST_F(HostileBackend, AFloodDuringMinuteRefreshesIsAnsweredInFull) {
  const std::map<std::string, std::string> before = Pages();
  std::atomic<bool> done{false};
  int minutes = 0;
  std::thread clock([&] {
    while (!done || minutes < 3) {
      NextMinute();
      ++minutes;
    }
  });
  const auto start = std::chrono::steady_clock::now();
  const TStatusCounts answers = Load(16, 2000);
  const auto took = std::chrono::steady_clock::now() - start;
  done = true;
  clock.join();

  int total = 0;
  for (const auto& [status, n] : answers) {
    EXPECT_TRUE(status == 200 || status == 404) << "status " << status << " x " << n;
    total += n;
  }
  EXPECT_EQ(total, 2000);
  // The refresh still works afterwards.
  Simulator("/_sim/clear");
  NextMinute();
  EXPECT_EQ(InfoRequests(), 1);
  EXPECT_EQ(gSvrInfo->Owner(), "Quirolex Demo School");
  EXPECT_EQ(Pages(), before);
  std::cout << "flood with refreshes: 2000 requests from 16 connections in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms; answers "
            << Counts(answers) << "; minute refreshes during it: " << minutes << "\n";
}

// Each fault of the simulator in turn, for every command, switched on and
// off while 4 connections keep loading the pages; the minute refresh meets
// each fault. Then everything must be as it was.
TEST_F(HostileBackend, EveryMainServerFaultIsSurvivedAndThePagesComeBack) {
  const std::map<std::string, std::string> before = Pages();
  ASSERT_EQ(gSvrInfo->Owner(), "Quirolex Demo School");
  std::atomic<bool> done{false};
  std::vector<TStatusCounts> counts(4);
  std::vector<std::thread> clients;
  for (int c = 0; c < 4; ++c)
    clients.emplace_back([&, c] {
      std::unique_ptr<THttpClient> client;
      for (int i = 0; !done; ++i) {
        // A connection the listener closed (after a 500, say) is replaced.
        if (!client) client = std::make_unique<THttpClient>(zWebPort);
        const THttpReply reply = client->Get(kTargets[(c + i) % kTargets.size()]);
        ++counts[c][reply.Status];
        if (reply.Status == 0 || reply.Header("connection") == "close") client.reset();
      }
    });
  // "stall" holds a reply for two minutes, longer than the client's own
  // 30-second limit; "slow" stands for it here so the test stays short.
  const std::vector<std::string> faults = {"status500", "empty", "malformed", "redirect",
                                           "reset",     "huge",  "slow&ms=300"};
  for (const std::string& fault : faults) {
    SCOPED_TRACE(fault);
    const int infoBefore = InfoRequests();
    Simulator("/_sim/fault?mode=" + fault);
    NextMinute();
    EXPECT_EQ(InfoRequests() - infoBefore, 1) << "the refresh did not meet the fault";
    // A refresh that failed keeps the last good record.
    EXPECT_EQ(gSvrInfo->Owner(), "Quirolex Demo School");
    std::this_thread::sleep_for(50ms);  // pages meet the fault too
    Simulator("/_sim/clear");
    NextMinute();
    EXPECT_EQ(InfoRequests(), 1);  // clearing emptied the simulator's request log
    EXPECT_EQ(gSvrInfo->Owner(), "Quirolex Demo School");
  }
  done = true;
  for (std::thread& t : clients) t.join();
  TStatusCounts all;
  int total = 0;
  for (const TStatusCounts& one : counts)
    for (const auto& [status, n] : one) {
      all[status] += n;
      total += n;
    }
  EXPECT_EQ(all.count(0), 0u) << all[0] << " requests got no answer";
  EXPECT_EQ(Pages(), before);
  std::cout << "faults: " << faults.size() << " modes switched on and off under load; " << total
            << " requests, answers by status " << Counts(all) << "\n";
}

// The main server goes away while readers load the pages, and comes back on
// the same port: no request goes unanswered, the record is kept meanwhile,
// and afterwards every page is as before.
TEST_F(HostileBackend, AMainServerThatIsDownAndComesBackIsSurvived) {
  const std::map<std::string, std::string> before = Pages();
  const std::uint16_t port = gSim->Port();
  gSim.reset();
  const TStatusCounts answers = Load(4, 400);
  NextMinute();
  EXPECT_EQ(gSvrInfo->Owner(), "Quirolex Demo School");
  EXPECT_EQ(answers.count(0), 0u) << "requests without an answer: " << Counts(answers);

  gSim = std::make_unique<TSimProcess>(QXSIM_PATH, std::vector<std::string>{"--synthetic", "20"}, "127.0.0.1", port);
  NextMinute();
  EXPECT_EQ(InfoRequests(), 1);
  EXPECT_EQ(Pages(), before);
  std::cout << "main server down: 400 requests, answers " << Counts(answers) << "\n";
}

}  // namespace
