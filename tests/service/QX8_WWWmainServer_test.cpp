// The QX8_WWW program against a main server that stalls, is down, comes
// back, or answers "info" with values left out: readers are told at once,
// files never wait, pages take turns by address, a stop is quick, and the
// health answer says how things stand. Each test prints its figures. Page
// requests get a 1 s limit and a 2 s pause through the settings, so the
// tests stay short.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "serviceTestHttp.h"
#include "serviceTestProcess.h"
#include "support/qxsimProcess.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using TSteady = std::chrono::steady_clock;

constexpr auto kPageLimit = 1000ms;  // PageTimeoutMs below

double Ms(TSteady::duration aSpan) { return std::chrono::duration<double, std::milli>(aSpan).count(); }

class MainServerTest : public ::testing::Test {
 protected:
  fs::path Base() const { return zData.Path() / "Quirolex" / "v8"; }

  void StartSim(std::vector<std::string> aArgs = {"--synthetic", "40"}, std::uint16_t aPort = 0) {
    zSim = std::make_unique<TSimProcess>(QXSIM_PATH, std::move(aArgs), "127.0.0.1", aPort);
  }
  void Sim(const std::string& aTarget) { EXPECT_EQ(THttpClient(zSim->Port()).Get(aTarget).Status, 200); }
  int SimCount(std::string_view aText) {
    const std::string log = THttpClient(zSim->Port()).Get("/_sim/requests").Body;
    int count = 0;
    for (std::size_t at = 0; (at = log.find(aText, at)) != std::string::npos; ++at) ++count;
    return count;
  }

  // Settings for the simulator, short page limits, then the service.
  void StartService(std::chrono::milliseconds aPageLimit = kPageLimit) {
    zWebPort = FreeLoopbackPort();
    fs::create_directories(Base() / "Image");
    std::ofstream(Base() / "Quirolex.ini")
        << "[QX8server]\nHost=127.0.0.1\nPort=" << zSim->Port() << "\nTestRetries=1\nTestGap=0\n"
        << "[QX8_WWWservice]\nPort=" << zWebPort
        << "\nPageConnectMs=500\nPageTimeoutMs=" << aPageLimit.count()
        << "\nRetryPauseSeconds=2\n"
        // The pages' own requests are counted and timed here; the copy holds
        // only what they saw (the harvest has tests of its own).
        << "HarvestEnabled=0\n";
    zService = std::make_unique<TServiceProcess>(zData.Path());
  }
  bool Answers() {
    try {
      return Get("/health").Reply.Status != 0;
    } catch (const std::exception&) {
      return false;
    }
  }
  void WaitRunning() { ASSERT_TRUE(zService->WaitForState("running")) << zService->Log(); }

  struct TTimed {
    THttpReply Reply;
    TSteady::duration Took;
  };
  TTimed Get(const std::string& aTarget, const char* aFrom = nullptr) {
    const auto start = TSteady::now();
    THttpClient client(zWebPort, aFrom);
    THttpReply reply = client.Get(aTarget);
    return {std::move(reply), TSteady::now() - start};
  }
  // Searches until one answers aStatus (at most aWithin); its answer.
  THttpReply SearchUntil(int aStatus, std::chrono::seconds aWithin) {
    const auto deadline = TSteady::now() + aWithin;
    THttpReply reply;
    do {
      reply = Get("/search?srchtext=history").Reply;
      if (reply.Status == aStatus) break;
      std::this_thread::sleep_for(200ms);
    } while (TSteady::now() < deadline);
    return reply;
  }
  // SIGTERM now: the process must end cleanly, ended by the stop and not by
  // the limit of the wait it interrupts (20 s for a page in these tests, 30 s
  // for the refresh and the start-up search), so it must be gone well
  // before that.
  void ExpectQuickCleanStop(const char* aWhile) {
    constexpr auto kBeforeAnyLimit = 10s;
    const auto sent = TSteady::now();
    zService->Signal(SIGTERM);
    const auto code = zService->WaitExit(kBeforeAnyLimit);
    ASSERT_TRUE(code) << "still running 10 s after SIGTERM " << aWhile;
    std::printf("SIGTERM %s: ended after %.0f ms, exit %d\n", aWhile, Ms(TSteady::now() - sent), *code);
    std::fflush(stdout);  // a child started later must not inherit the line
    EXPECT_EQ(*code, 0);
    EXPECT_NE(zService->Log().find("HTTP stopped"), std::string::npos) << zService->Log();
  }

  TTempDir zData{"qx8main"};
  std::unique_ptr<TSimProcess> zSim;
  std::unique_ptr<TServiceProcess> zService;
  std::uint16_t zWebPort = 0;
};

TEST_F(MainServerTest, AStallIsToldAtOnceFilesDoNotWaitAndTheServiceRecovers) {
  StartSim();
  StartService();
  WaitRunning();
  std::ofstream(Base() / "Image" / "QR_7.png") << "qr image";
  Sim("/_sim/fault?mode=stall&command=search");

  // The first search asks the main server and waits out its limit; the
  // next one is told at once, without asking.
  const int asked = SimCount("/search?");
  const TTimed first = Get("/search?srchtext=history");
  EXPECT_EQ(SimCount("/search?"), asked + 1);
  EXPECT_EQ(first.Reply.Status, 503);
  EXPECT_EQ(first.Reply.Header("retry-after"), "2");
  EXPECT_NE(first.Reply.Body.find("The library catalogue is not answering at the moment."),
            std::string::npos);
  const TTimed second = Get("/search?srchtext=garden");
  EXPECT_EQ(second.Reply.Status, 503);
  EXPECT_EQ(SimCount("/search?"), asked + 1) << "the second search asked the stalled main server";
  std::printf("stall: first search 503 after %.0f ms (limit %lld ms), next 503 after %.1f ms\n",
              Ms(first.Took), static_cast<long long>(kPageLimit.count()), Ms(second.Took));

  // Once the pause is over one search tries again and waits on the stall;
  // a style sheet and a QR image asked for meanwhile do not wait for it.
  std::this_thread::sleep_for(2100ms);
  THttpClient waiting(zWebPort);
  const int before = SimCount("/search?");
  waiting.Send("/search?srchtext=trial");
  for (int i = 0; i < 100 && SimCount("/search?") == before; ++i) std::this_thread::sleep_for(10ms);
  const TTimed style = Get("/css/style.css");
  const TTimed qr = Get("/cover/QR_7.png");
  EXPECT_EQ(style.Reply.Status, 200);
  EXPECT_EQ(qr.Reply.Body, "qr image");
  EXPECT_TRUE(waiting.Pending()) << "the files came only after the stalled search";
  EXPECT_EQ(waiting.Read().Status, 503);
  std::printf("stall: style sheet %.1f ms, QR image %.1f ms while a search waited\n", Ms(style.Took),
              Ms(qr.Took));

  Sim("/_sim/clear");
  const THttpReply back = SearchUntil(200, 10s);
  EXPECT_EQ(back.Status, 200);
  EXPECT_NE(back.Body.find("<article"), std::string::npos);
  // One line per change, not per request. A minute refresh (the stall is on
  // searches only) may close the pause in between, so count changes.
  const std::string log = zService->Log();
  std::vector<bool> changes;  // true: answering again
  for (std::size_t at = 0; (at = log.find("Main server ", at)) != std::string::npos; ++at) {
    if (log.compare(at, 25, "Main server NOT answering") == 0) changes.push_back(false);
    if (log.compare(at, 27, "Main server answering again") == 0) changes.push_back(true);
  }
  ASSERT_GE(changes.size(), 2u) << log;
  EXPECT_FALSE(changes.front()) << log;
  EXPECT_TRUE(changes.back()) << log;
  EXPECT_EQ(std::adjacent_find(changes.begin(), changes.end()), changes.end())
      << "a change was logged twice in a row\n" << log;
}

TEST_F(MainServerTest, DownIsToldAtOnceAndUpAgainIsNoticedByItself) {
  StartSim();
  StartService();
  WaitRunning();
  const std::uint16_t simPort = zSim->Port();
  EXPECT_EQ(Get("/health").Reply.Status, 200);
  zSim.reset();  // stopped: connections are refused
  const TTimed down = Get("/search?srchtext=history");
  EXPECT_EQ(down.Reply.Status, 503);
  const TTimed health = Get("/health");
  EXPECT_EQ(health.Reply.Status, 503);
  EXPECT_NE(health.Reply.Body.find("\"mainServer\":\"not answering\""), std::string::npos);
  std::printf("down: search 503 after %.1f ms; health %d %s", Ms(down.Took), health.Reply.Status,
              health.Reply.Body.c_str());

  StartSim({"--synthetic", "40"}, simPort);
  const THttpReply back = SearchUntil(200, 10s);
  EXPECT_EQ(back.Status, 200);
  const TTimed up = Get("/health");
  EXPECT_EQ(up.Reply.Status, 200);
  EXPECT_NE(up.Reply.Body.find("\"mainServer\":\"answering\""), std::string::npos);
  std::printf("up again: health %d %s", up.Reply.Status, up.Reply.Body.c_str());
}

TEST_F(MainServerTest, AFileNamedHealthDoesNotHideTheHealthAnswer) {
  StartSim();
  fs::create_directories(Base() / "Server" / "WWW");
  std::ofstream(Base() / "Server" / "WWW" / "health") << "a file";
  StartService();
  WaitRunning();
  const THttpReply health = Get("/health").Reply;
  EXPECT_EQ(health.Header("content-type"), "application/json");
  EXPECT_NE(health.Body.find("\"version\":\""), std::string::npos);
}

TEST_F(MainServerTest, AStopIsQuickWhateverTheMainServerDoes) {
  // During a page's stalled request, with a page limit long enough that
  // the stop, not the limit, ends the wait.
  StartSim();
  StartService(20s);
  WaitRunning();
  Sim("/_sim/fault?mode=stall&command=search");
  {
    THttpClient reader(zWebPort);
    const int before = SimCount("/search?");
    reader.Send("/search?srchtext=history");
    for (int i = 0; i < 100 && SimCount("/search?") == before; ++i) std::this_thread::sleep_for(10ms);
    ExpectQuickCleanStop("during a stalled search");
  }
}

TEST_F(MainServerTest, AStopDuringAStalledRefreshOrStartIsQuick) {
  StartSim();
  // The minute refresh runs whenever the listener comes on: moving the
  // listener through /config starts one, which meets the stall.
  StartService();
  WaitRunning();
  Sim("/_sim/fault?mode=stall&command=info");
  const int before = SimCount("/info");
  EXPECT_EQ(Get("/config?port=" + std::to_string(FreeLoopbackPort())).Reply.Status, 200);
  for (int i = 0; i < 300 && SimCount("/info") == before; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GT(SimCount("/info"), before);
  ExpectQuickCleanStop("during a stalled minute refresh");

  // The start-up search for the main server meets the same stall.
  zService.reset();
  StartService();
  for (int i = 0; i < 300 && SimCount("/info") <= before + 1; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(zService->WaitForState("starting", 2s));
  ExpectQuickCleanStop("during a stalled start-up search");
}

// One address keeps 16 connections of searches busy; another address's
// searches are answered after at most about one of the first one's.
TEST_F(MainServerTest, AnotherReadersSearchWaitsAtMostAboutOnePage) {
  StartSim({"--synthetic", "40", "--latency-ms", "20"});
  StartService();
  WaitRunning();
  auto latencies = [&](int aCount) {
    std::vector<double> ms;
    for (int i = 0; i < aCount; ++i) {
      const TTimed t = Get("/search?srchtext=b" + std::to_string(i), "127.0.0.2");
      EXPECT_EQ(t.Reply.Status, 200);
      ms.push_back(Ms(t.Took));
    }
    std::sort(ms.begin(), ms.end());
    return ms;
  };
  const std::vector<double> idle = latencies(10);

  std::atomic<bool> stop{false};
  std::atomic<int> loadPages{0};
  std::vector<std::jthread> load;
  for (int c = 0; c < 16; ++c)
    load.emplace_back([&, c] {
      while (!stop) {
        try {
          THttpClient client(zWebPort);
          for (int i = 0; i < 50 && !stop; ++i)
            if (client.Get("/search?srchtext=a" + std::to_string(c)).Status == 200) ++loadPages;
        } catch (const std::exception&) {
        }
      }
    });
  std::this_thread::sleep_for(300ms);  // every load connection has a search waiting
  // Order, not time: between sending a search from 127.0.0.2 and its
  // arrival at the main server, at most three of the busy address's reach
  // it: the one running, one that may start before ours is read, and one
  // whose turn comes first. Without turns it would be up to sixteen.
  int worstAhead = 0;
  std::vector<double> busy;
  for (int i = 0; i < 10; ++i) {
    const std::string log0 = THttpClient(zSim->Port()).Get("/_sim/requests").Body;
    const std::size_t lines0 = std::count(log0.begin(), log0.end(), '\n');
    const TTimed t = Get("/search?srchtext=mine" + std::to_string(i), "127.0.0.2");
    EXPECT_EQ(t.Reply.Status, 200);
    busy.push_back(Ms(t.Took));
    const std::string log = THttpClient(zSim->Port()).Get("/_sim/requests").Body;
    std::size_t at = 0;
    for (std::size_t n = 0; n < lines0 && at != std::string::npos; ++n) at = log.find('\n', at) + 1;
    const std::size_t mine = log.find("MINE" + std::to_string(i), at);
    ASSERT_NE(mine, std::string::npos);
    // Searches only: a minute refresh ("info") may fall in between.
    int ahead = 0;
    for (std::size_t p = at; (p = log.find("/search?", p)) != std::string::npos && p < mine; ++p) ++ahead;
    worstAhead = std::max(worstAhead, ahead);
  }
  stop = true;
  load.clear();
  std::sort(busy.begin(), busy.end());
  std::printf("turns: 127.0.0.2 search p50 %.1f ms p95 %.1f ms with 16 busy connections (%d pages "
              "for them), p50 %.1f ms alone; at most %d of the busy address's searches went first\n",
              busy[busy.size() / 2], busy[busy.size() * 95 / 100], loadPages.load(),
              idle[idle.size() / 2], worstAhead);
  EXPECT_LE(worstAhead, 3);
  EXPECT_GT(loadPages, 0);
}

// An "info" reply that leaves ports out is taken at start-up and at the
// minute refresh; one with a port of 70000 is refused and the record kept.
TEST_F(MainServerTest, InfoRepliesLeavingValuesOutAreCompletedNotRefused) {
  StartSim();
  const fs::path reply = zData.Path() / "info.xml";
  auto writeInfo = [&](const std::string& aOwner, const std::string& aComms) {
    std::ofstream(reply) << "<root><Licence><Owner>" << aOwner << "</Owner></Licence><Communications>"
                         << aComms << "</Communications></root>";
  };
  writeInfo("Hill School", "<QXcomms>16000</QXcomms><XMLport>16001</XMLport>");
  Sim("/_sim/fault?mode=file&command=info&path=" + reply.string());
  StartService();
  WaitRunning();  // the start-up search took it
  EXPECT_NE(Get("/").Reply.Body.find("Hill School"), std::string::npos);

  auto move = [&] {  // a listener move runs the refresh at once
    const int before = SimCount("/info");
    const std::uint16_t moved = FreeLoopbackPort();
    Get("/config?port=" + std::to_string(moved));
    for (int i = 0; i < 300 && SimCount("/info") == before; ++i) std::this_thread::sleep_for(10ms);
    zWebPort = moved;
    for (int i = 0; i < 300 && !Answers(); ++i) std::this_thread::sleep_for(10ms);
  };
  // The refresh follows the new listener, so the first move's reply may be
  // unread when its port answers; moves run one after the other, so the
  // second move's request says the first refresh is done.
  auto refresh = [&] {
    move();
    move();
  };
  writeInfo("Vale School", "<XMLport>16001</XMLport>");
  refresh();
  EXPECT_NE(Get("/").Reply.Body.find("Vale School"), std::string::npos);
  writeInfo("Bad School", "<QXdb>70000</QXdb>");
  refresh();
  const std::string page = Get("/").Reply.Body;
  EXPECT_NE(page.find("Vale School"), std::string::npos);
  EXPECT_EQ(page.find("Bad School"), std::string::npos);
}

}  // namespace
