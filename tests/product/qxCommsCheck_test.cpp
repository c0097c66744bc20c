// Finding the main server at start (CheckComms with its address scan) and
// the minute refresh of gSvrInfo, against simulators on loopback addresses.
// The short-lived records of the scan list only loopback addresses here, so
// no test ever reaches this machine's other interfaces.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stop_token>
#include <thread>

#include "kxApplicationInfo.h"
#include "kxINI.h"
#include "qxComms.h"
#include "qxCommsTestSim.h"
#include "qxSvrInfo.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Peak resident memory of this process in KiB (each test runs in its own
// process under ctest).
long PeakRSSkiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// An "info" reply with sane ports, an owner and more sections.
std::string InfoReply(std::string_view aOwner, std::string_view aMore = "",
                      std::string_view aHostList = "127.0.0.1") {
  return "<root><Communications><HostList>" + std::string(aHostList) +
         "</HostList><QXcomms>16000</QXcomms><QXdb>16000</QXdb><XMLport>16001</XMLport>"
         "<HTTPport>8181</HTTPport></Communications><Licence><Owner>" +
         std::string(aOwner) + "</Owner></Licence>" + std::string(aMore) + "</root>";
}

class QXcommsCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    zIni = gAppInfo->PRODini();
    fs::create_directories(fs::path(zIni).parent_path());
    fs::remove(zIni);
    // A record that found no server lists a dead loopback address.
    gComms->SetRecordFactory([] {
      auto record = std::make_unique<TSvrInfo>();
      record->SetSVRiplist("127.0.0.8");
      return record;
    });
  }
  void TearDown() override {
    gComms->SetRecordFactory([] { return std::make_unique<TSvrInfo>(); });
    gComms->SetPassWait(nullptr);
  }

  void WriteScanSettings(int aRetries, int aGap) const {
    TINI ini(zIni);
    ini.SetInt("QX8server", "TestRetries", aRetries);
    ini.SetInt("QX8server", "TestGap", aGap);
    ini.UpdateFile();
  }
  std::string IniValue(std::string_view aKey) const {
    TINI ini(zIni);
    return ini.ReadString("QX8server", aKey, "<missing>");
  }

  std::string zIni;
};

TEST_F(QXcommsCheck, ConfiguredHostThatAnswersIsKept) {
  TTestSim sim({"--owner", "Configured Library"});
  TTestLog log("configured");
  gSvrInfo->SetSVRiplist("127.0.0.9");
  std::string ip = "127.0.0.1";
  std::uint16_t port = sim.Port();
  EXPECT_TRUE(gComms->CheckComms(ip, port));
  EXPECT_EQ(ip, "127.0.0.1");
  EXPECT_EQ(port, sim.Port());
  EXPECT_EQ(sim.Requests(), std::vector<std::string>{"/info"});
  EXPECT_EQ(gSvrInfo->Owner(), "Configured Library");
  EXPECT_EQ(gSvrInfo->SVRip(), "127.0.0.1");
  EXPECT_EQ(log.Count("Checking for server"), 0);
  EXPECT_EQ(log.Count("Quirolex Communications - OK"), 1);
  EXPECT_EQ(log.Count("Inter-Test Delay : 30"), 1);
  EXPECT_EQ(log.Count("Test Retries : 3"), 1);
  // Both keys now stand in the settings file with their defaults.
  EXPECT_EQ(IniValue("TestGap"), "30");
  EXPECT_EQ(IniValue("TestRetries"), "3");
}

TEST_F(QXcommsCheck, DeadHostScansThenGivesUp) {
  WriteScanSettings(2, 1);
  TTestLog log("dead");
  gSvrInfo->SetSVRiplist("127.0.0.9");
  const std::uint16_t deadPort = DeadLoopbackPort();
  std::string ip = "127.0.0.9";
  std::uint16_t port = deadPort;
  std::vector<std::chrono::seconds> gaps;
  gComms->SetPassWait([&gaps](std::chrono::seconds aGap, const std::stop_token&) {
    gaps.push_back(aGap);
    return false;
  });
  EXPECT_FALSE(gComms->CheckComms(ip, port));
  EXPECT_EQ(ip, "");
  EXPECT_EQ(port, deadPort);
  // Two passes, each followed by its one-second wait.
  EXPECT_EQ(gaps, (std::vector<std::chrono::seconds>{std::chrono::seconds(1), std::chrono::seconds(1)}));
  EXPECT_EQ(log.Count("Checking for server on port " + std::to_string(deadPort) +
                      " at 127.0.0.9,127.0.0.1,"),
            1);
  EXPECT_EQ(log.Count(">> [TestComms : 127.0.0.9]"), 2);  // one per pass
  EXPECT_EQ(log.Count(">> [TestComms : 127.0.0.8]"), 2);  // the record's own list, once per pass
  EXPECT_EQ(log.Count("Could NOT connect to Quirolex server"), 1);
  EXPECT_EQ(IniValue("TestRetries"), "2") << "existing values are not overwritten";
  EXPECT_EQ(IniValue("TestGap"), "1");
}

TEST_F(QXcommsCheck, ServerSteersTheScanToItsOwnAddress) {
  WriteScanSettings(1, 0);
  // Both simulators on one port, as one server's addresses would be.
  TTestSim steering({"--hostlist", "127.0.0.3", "--owner", "Wrong Door"}, "127.0.0.2");
  TTestSim server({"--hostlist", "127.0.0.3", "--owner", "Steered Library"}, "127.0.0.3",
                  steering.Port());
  gSvrInfo->SetSVRiplist("127.0.0.2");
  std::string ip = "127.0.0.9";
  std::uint16_t port = steering.Port();
  EXPECT_TRUE(gComms->CheckComms(ip, port));
  EXPECT_EQ(ip, "127.0.0.3");
  EXPECT_EQ(gSvrInfo->Owner(), "Steered Library");
  EXPECT_EQ(gSvrInfo->SVRip(), "127.0.0.3");
  EXPECT_EQ(steering.Requests().size(), 1u) << "asked once, not accepted there";
  EXPECT_EQ(server.Requests().size(), 2u) << "accepted, then read into gSvrInfo";
}

// A stop request (the service's SIGTERM during start-up) ends the search,
// whether it comes during a gap between passes or while a request waits for
// a server that does not answer; CheckComms is false then. Gaps and request
// limits of an hour: only the stop can end the search within the test's
// time limit.
TEST_F(QXcommsCheck, StopRequestEndsTheSearch) {
  TTestSim stalling;
  stalling.Fault("stall", "info");
  struct Case {
    const char* What;
    std::uint16_t Port;
    std::string IP;
  };
  const Case cases[] = {
      // 5 passes an hour apart.
      {"gap between passes", DeadLoopbackPort(), "127.0.0.9"},
      // The configured server takes the headers and never sends the body.
      {"request that stalls", stalling.Port(), "127.0.0.1"},
  };
  WriteScanSettings(5, 3600);
  const TQXlimits limits = gComms->Limits();
  TQXlimits patient = limits;
  patient.TotalTimeout = std::chrono::hours(1);
  gComms->SetLimits(patient);
  std::atomic<int> stoppedRequests{0};  // requests that ended by the stop, not their limit
  gComms->SetTransport([&](const std::string& aURL, const TQXlimits& aLimits, std::stop_token aStop) {
    try {
      return QXhttpGet(aURL, aLimits, aStop);
    } catch (const TQXcommsError& e) {
      if (e.Kind() == TQXstatus::TKind::Stopped) ++stoppedRequests;
      throw;
    }
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TTestLog log("stop");
    std::stop_source stop;
    std::string ip = c.IP;
    std::uint16_t port = c.Port;
    std::atomic<bool> result{true};
    std::atomic<bool> done{false};
    std::thread start([&] {
      result = gComms->CheckComms(ip, port, stop.get_token());
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // well inside the search
    EXPECT_FALSE(done) << "the search should still be running";
    const int stoppedBefore = stoppedRequests;
    stop.request_stop();
    start.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(stoppedRequests - stoppedBefore, c.Port == stalling.Port() ? 1 : 0);
    EXPECT_EQ(log.Count("Search for the Quirolex server stopped"), 1);
    EXPECT_EQ(log.Count("Quirolex Communications - OK"), 0);
  }
  gComms->SetTransport(QXhttpGet);
  gComms->SetLimits(limits);
}

TEST_F(QXcommsCheck, LoopbackIsAcceptedWhateverTheServerLists) {
  TTestSim sim({"--hostlist", "127.0.0.3"});
  EXPECT_EQ(gComms->xxFindQXserver(sim.Port(), 1, 0, "127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(gComms->xxFindQXserver(sim.Port(), 0, 0, "127.0.0.1"), "") << "no attempt";
}

TEST_F(QXcommsCheck, UpdateSvrInfoReplacesOnlyOnAGoodReply) {
  TTestSim sim({"--owner", "Minute Library"});
  TTestLog log("update");
  gSvrInfo->SetSVRip("kept");
  gSvrInfo->SetOwner("Before");
  EXPECT_TRUE(gComms->UpdateSvrInfo(sim.Address(), sim.Port()));
  EXPECT_EQ(gSvrInfo->Owner(), "Minute Library");
  EXPECT_EQ(gSvrInfo->SVRip(), "kept") << "the minute refresh leaves SVRip alone";

  gSvrInfo->SetOwner("Before");
  const std::string before = gSvrInfo->XML();
  const TQXlimits limits = gComms->Limits();
  TQXlimits brief = limits;
  brief.TotalTimeout = std::chrono::milliseconds(700);
  // Each way a refresh fails, and the line the log gets for it: "failed to
  // respond" only when nothing answered, with what happened.
  const struct {
    std::string Mode;  // a simulator fault; "dead": nothing listens
    std::string Line;
  } cases[] = {
      {"status500", "failed to return configuration details : HTTP status"},
      {"redirect", "failed to return configuration details : HTTP status"},
      {"empty", "failed to return configuration details : unreadable (empty reply)"},
      {"malformed", "failed to return configuration details : unreadable (reply is not well-formed XML)"},
      {"huge", "failed to return configuration details : refused"},
      {"reset", "failed to respond : no answer"},
      {"stall", "failed to respond : time limit"},
      {"dead", "failed to respond : no answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mode);
    sim.Clear();
    std::uint16_t port = sim.Port();
    if (c.Mode == "dead")
      port = DeadLoopbackPort();
    else
      sim.Fault(c.Mode, "info");
    // Only the stall waits out a (short) limit; the others keep the default,
    // so a busy machine cannot turn their reason into a time limit.
    gComms->SetLimits(c.Mode == "stall" ? brief : limits);
    const int before = log.Count("QXv8 Server " + c.Line);
    EXPECT_FALSE(gComms->UpdateSvrInfo(sim.Address(), port));
    EXPECT_EQ(gSvrInfo->Owner(), "Before");
    EXPECT_EQ(log.Count("QXv8 Server " + c.Line), before + 1) << log.Text();
  }
  gComms->SetLimits(limits);
  EXPECT_EQ(gSvrInfo->XML(), before);
  EXPECT_EQ(log.Count("QXv8 Server failed to return configuration details"), 5);
  EXPECT_EQ(log.Count("QXv8 Server failed to respond"), 3);
}

// Replies nested 5,000 to 1,000,000 levels deep (34 KB to 7 MB): refused
// by the reply loader before they reach the record, with little memory (the
// time each took is printed).
TEST_F(QXcommsCheck, DeepInfoReplyIsRefusedCheaply) {
  TTestSim sim;
  ASSERT_TRUE(gComms->UpdateSvrInfo(sim.Address(), sim.Port()));
  const std::string before = gSvrInfo->XML();
  for (const std::size_t levels : {5'000, 20'000, 1'000'000}) {
    std::string reply = "<root>";
    for (std::size_t i = 0; i < levels; ++i) reply += "<a>";
    for (std::size_t i = 0; i < levels; ++i) reply += "</a>";
    reply += "</root>";
    sim.Serve(reply, "info");
    const long rss = PeakRSSkiB();
    const auto start = Clock::now();
    EXPECT_FALSE(gComms->UpdateSvrInfo(sim.Address(), sim.Port())) << levels;
    const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const long grewKiB = PeakRSSkiB() - rss;
    std::printf("deep info reply: %zu levels, %zu bytes: refused in %.1f ms, peak memory +%ld KiB\n",
                levels, reply.size(), ms, grewKiB);
    if (levels <= 20'000) {
      EXPECT_LT(grewKiB, 4 * 1024) << levels;
    }
    EXPECT_EQ(gSvrInfo->XML(), before) << levels;
  }
}

// A field list of 64 MiB (just under the transport's cap) is refused before
// it is split, and the record is the one before.
TEST_F(QXcommsCheck, HugeListIsRefusedWithTheRecordUnchanged) {
  TTestSim sim({"--owner", "Minute Library"});
  ASSERT_TRUE(gComms->UpdateSvrInfo(sim.Address(), sim.Port()));
  const std::string before = gSvrInfo->XML();
  const std::string head = InfoReply("Runaway", "<Fields><Searchable>");
  const std::string tail = "</Searchable></Fields></root>";
  std::string reply = head.substr(0, head.size() - 7);  // without "</root>"
  const std::size_t listBytes = 64 * 1024 * 1024 - reply.size() - tail.size() - 1024;
  reply.reserve(reply.size() + listBytes + tail.size());
  while (reply.size() < head.size() - 7 + listBytes) reply += "title,";
  reply += tail;
  sim.Serve(reply, "info");
  const long rss = PeakRSSkiB();
  const auto start = Clock::now();
  EXPECT_FALSE(gComms->UpdateSvrInfo(sim.Address(), sim.Port()));
  const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("64 MiB list (%zu bytes): refused in %.1f ms, peak memory +%ld MiB\n", reply.size(),
              ms, (PeakRSSkiB() - rss) / 1024);
  EXPECT_EQ(gSvrInfo->XML(), before);
  EXPECT_EQ(gSvrInfo->Owner(), "Minute Library");
}

// Well-formed replies that are no server information, or hostile ones,
// leave the last good record, through the minute refresh and through the
// check at start; the good reply that follows (a UTF-8 mark before
// Windows-1252 text) is taken.
TEST_F(QXcommsCheck, OnlyASaneInfoReplyReplacesTheRecord) {
  WriteScanSettings(1, 0);
  TTestSim sim({"--owner", "Minute Library"});
  TTestLog log("hostile");
  ASSERT_TRUE(gComms->UpdateSvrInfo(sim.Address(), sim.Port()));
  const std::string before = gSvrInfo->XML();
  const struct {
    std::string Reply;
    std::string_view Why;
  } hostile[] = {
      {"<root>text</root>", "text, no element"},
      {"<!DOCTYPE html><html><head><title>502</title></head><body>Bad Gateway</body></html>",
       "a proxy's page"},
      {"<root><Communications><HostList>10.9.9.9</HostList><QXcomms>0</QXcomms><QXdb>0</QXdb>"
       "<XMLport>0</XMLport><HTTPport>0</HTTPport></Communications></root>",
       "ports 0 and a HostList that would steer the next scan"},
      {InfoReply("Steered", "", "10.0.0.1/info#"), "URL text in HostList"},
  };
  int refused = 0;
  for (const auto& h : hostile) {
    sim.Serve(h.Reply, "info");
    EXPECT_FALSE(gComms->UpdateSvrInfo(sim.Address(), sim.Port())) << h.Why;
    EXPECT_EQ(gSvrInfo->XML(), before) << h.Why;
    ++refused;
    std::string ip = "127.0.0.1";
    std::uint16_t port = sim.Port();
    EXPECT_FALSE(gComms->CheckComms(ip, port)) << h.Why;
    EXPECT_EQ(gSvrInfo->XML(), before) << h.Why;
  }
  EXPECT_EQ(log.Count("QXv8 Server failed to return configuration details : "), refused);
  // The check at start names what it did not take, and why: at the
  // configured address and again in its one pass of the search.
  EXPECT_EQ(log.Count("QXv8 Server information from 127.0.0.1 not taken : refused"), 2 * refused);

  sim.Serve("\xEF\xBB\xBF" + InfoReply("Caf\xE9 Library \x96 Annex"), "info");
  EXPECT_TRUE(gComms->UpdateSvrInfo(sim.Address(), sim.Port()));
  EXPECT_EQ(gSvrInfo->Owner(), "Caf\xC3\xA9 Library \xE2\x80\x93 Annex");
}

}  // namespace
