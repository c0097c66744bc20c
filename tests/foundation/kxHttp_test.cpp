// HttpGet's kept connections against a real loopback HTTP/1.1 server that
// counts the connections it accepts and logs the requests it reads.
#include "kxHttp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "support/keepAliveServer.h"

namespace {

using namespace std::chrono_literals;

THttpLimits Kept() {
  THttpLimits limits;
  limits.KeepAlive = true;
  return limits;
}

// Runs aWork on a thread of its own, so it starts without a kept connection
// and its connection goes when it ends.
template <typename TWork>
void OnNewThread(TWork aWork) {
  std::jthread(std::move(aWork)).join();
}

TEST(HttpGetKeepAlive, OneConnectionServesTheThreadsRequests) {
  TKeepAliveServer server;
  OnNewThread([&] {
    for (const std::string target : {"/a", "/b?x=1&y=2", "/c"})
      EXPECT_EQ(HttpGet(server.URL(target), Kept()), "ok " + target);
  });
  EXPECT_EQ(server.Accepted(), 1);
  // Without the flag, a connection of its own for each request, as always.
  OnNewThread([&] {
    EXPECT_EQ(HttpGet(server.URL("/d"), THttpLimits{}), "ok /d");
    EXPECT_EQ(HttpGet(server.URL("/e"), THttpLimits{}), "ok /e");
  });
  EXPECT_EQ(server.Accepted(), 3);
  EXPECT_EQ(server.Targets(), (std::vector<std::string>{"/a", "/b?x=1&y=2", "/c", "/d", "/e"}));
}

TEST(HttpGetKeepAlive, EachThreadKeepsItsOwnConnection) {
  TKeepAliveServer server;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 3; ++t)
      threads.emplace_back([&server, t] {
        for (int i = 0; i < 20; ++i) {
          const std::string target = "/t" + std::to_string(t) + "-" + std::to_string(i);
          EXPECT_EQ(HttpGet(server.URL(target), Kept()), "ok " + target);
        }
      });
  }
  EXPECT_EQ(server.Accepted(), 3);
  EXPECT_EQ(server.Targets().size(), 60u);
}

TEST(HttpGetKeepAlive, AConnectionTheServerClosedIsReplaced) {
  TKeepAliveServer server;
  OnNewThread([&] {
    EXPECT_EQ(HttpGet(server.URL("/close"), Kept()), "ok /close");
    EXPECT_EQ(HttpGet(server.URL("/next"), Kept()), "ok /next");
  });
  EXPECT_EQ(server.Accepted(), 2);
  EXPECT_EQ(server.Targets(), (std::vector<std::string>{"/close", "/next"}));
}

// The server reads the request from the kept connection and closes it
// unanswered, as when an idle time-out strikes just as the request arrives:
// the request is sent once more, on a new connection, and answered.
TEST(HttpGetKeepAlive, ARequestLostOnAClosedKeptConnectionIsSentOnceMore) {
  for (const std::string lost : {"/drop", "/reset"}) {
    SCOPED_TRACE(lost);
    TKeepAliveServer server;
    OnNewThread([&] {
      EXPECT_EQ(HttpGet(server.URL("/first"), Kept()), "ok /first");
      EXPECT_EQ(HttpGet(server.URL(lost), Kept()), "ok " + lost);
    });
    EXPECT_EQ(server.Accepted(), 2);
    EXPECT_EQ(server.Targets(), (std::vector<std::string>{"/first", lost, lost}));
  }
}

// Only a request lost on a kept connection is sent again, and only once: the
// same loss on a new connection is the server's failure.
TEST(HttpGetKeepAlive, OnlyARequestLostOnAKeptConnectionIsRepeatedOnce) {
  TKeepAliveServer server;
  OnNewThread([&] {
    EXPECT_THROW(HttpGet(server.URL("/lost-on-new"), Kept()), THttpError);
    EXPECT_THROW(HttpGet(server.URL("/lost-unkept"), THttpLimits{}), THttpError);
    EXPECT_EQ(HttpGet(server.URL("/kept"), Kept()), "ok /kept");
    EXPECT_THROW(HttpGet(server.URL("/lost-on-kept"), Kept()), THttpError);
  });
  EXPECT_EQ(server.Count("/lost-on-new"), 1);
  EXPECT_EQ(server.Count("/lost-unkept"), 1);
  EXPECT_EQ(server.Count("/lost-on-kept"), 2);
}

// Every bound holds on a kept handle, whatever the requests before it
// set; a failure is never sent again, and the thread's next request works.
TEST(HttpGetKeepAlive, LimitsHoldOnAKeptHandleAndFailuresAreNotRepeated) {
  const struct {
    const char* Target;
    void (*Limit)(THttpLimits&);
    const char* Why;
    int Sent;  // times the server reads the target
    THttpError::TKind Kind;  // what the error says went wrong
  } cases[] = {
      {"/status500", [](THttpLimits&) {}, "HTTP error status", 1, THttpError::TKind::Status},
      {"/redirect", [](THttpLimits&) {}, "redirect not followed", 1, THttpError::TKind::Status},
      {"/huge", [](THttpLimits& l) { l.MaxBody = 1000; }, "body over the cap", 1, THttpError::TKind::Refused},
      {"/stall", [](THttpLimits& l) { l.TotalTimeout = 300ms; }, "overall time-out", 1,
       THttpError::TKind::TimeLimit},
      {"/other-scheme", [](THttpLimits& l) { l.Protocols = "https"; }, "scheme not allowed", 0,
       THttpError::TKind::NoAnswer},
  };
  TKeepAliveServer server;
  OnNewThread([&] {
    ASSERT_EQ(HttpGet(server.URL("/warm"), Kept()), "ok /warm");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Why);
      THttpLimits limits = Kept();
      c.Limit(limits);
      try {
        HttpGet(server.URL(c.Target), limits);
        ADD_FAILURE() << "no error";
      } catch (const THttpError& e) {
        EXPECT_EQ(e.Kind(), c.Kind) << e.what();
      }
      EXPECT_EQ(server.Count(c.Target), c.Sent);
      const std::string next = std::string("/after") + c.Target;
      EXPECT_EQ(HttpGet(server.URL(next), Kept()), "ok " + next);
    }
  });
}

// A stop request ends a transfer in progress on a kept connection (libcurl
// asks at least once a second), long before its 30-second limit: the error
// says stopped, not timed out.
TEST(HttpGetKeepAlive, AStopRequestEndsATransferInProgress) {
  TKeepAliveServer server;
  OnNewThread([&] {
    ASSERT_EQ(HttpGet(server.URL("/warm"), Kept()), "ok /warm");
    std::stop_source stop;
    std::jthread stopper([&stop] {
      std::this_thread::sleep_for(200ms);
      stop.request_stop();
    });
    try {
      HttpGet(server.URL("/stall"), Kept(), stop.get_token());
      ADD_FAILURE() << "a stalled request returned";
    } catch (const THttpError& e) {
      EXPECT_EQ(e.Kind(), THttpError::TKind::Stopped) << e.what();
    }
    EXPECT_THROW(HttpGet(server.URL("/late"), Kept(), stop.get_token()), THttpError);
    // The stopped request leaves nothing of itself in the thread's handle.
    EXPECT_EQ(HttpGet(server.URL("/after"), Kept()), "ok /after");
  });
  EXPECT_EQ(server.Count("/stall"), 1);
  EXPECT_EQ(server.Count("/late"), 0);  // a stopped caller sends nothing
}

}  // namespace
