// The HTTP listener over real sockets: methods, limits, one request at a
// time while others are still accepted and read, latency on keep-alive
// connections, and a stop that leaves no request hanging.
#include "QXwwwSVCserverHTTP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "serviceTestHttp.h"

namespace {

using namespace std::chrono_literals;
using TClockPoint = std::chrono::steady_clock::time_point;

// Echoes what the router would receive: method, raw target, peer, decoded args.
THTTPAnswer Echo(const THTTPRequest& aRequest) {
  THTTPAnswer answer;
  answer.ContentType = "text/plain";
  answer.Body = aRequest.Method + "|" + aRequest.Target + "|" + aRequest.Peer;
  for (const auto& [name, value] : aRequest.Args) answer.Body += "|" + name + "=" + value;
  return answer;
}

// Each test makes its own server on a port the system picks; a server still running at the end is
// stopped in TearDown.
class THTTPServerTest : public ::testing::Test {
 protected:
  void Listen(THTTPHandler aHandler, THTTPLimits aLimits = {}) {
    zServer = std::make_unique<THTTPServer>(std::move(aHandler), aLimits);
    // Port 0 lets the system choose, so Port() must be read afterwards; a 0 there means nothing is
    // listening.
    zServer->Start(0);
    ASSERT_TRUE(zServer->Active());
    zPort = zServer->Port();
    ASSERT_NE(zPort, 0);
  }
  void TearDown() override {
    if (zServer) zServer->Stop();
  }

  std::unique_ptr<THTTPServer> zServer;
  std::uint16_t zPort = 0;
};

TEST_F(THTTPServerTest, HandsTheRawTargetPeerAndDecodedArgumentsToTheHandler) {
  Listen(Echo);
  THttpClient client(zPort);
  // The %2F stays encoded because the target is passed on raw, while arguments are decoded:
  // "caf%C3%A9+au" becomes "café au", the empty piece between "&&" becomes an empty name and value
  // ("="), and "%2090" becomes " 90".
  const THttpReply reply = client.Get("/Cover/a%2Fb.jpg?srchtext=caf%C3%A9+au&&port=%2090");
  EXPECT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.Body, "GET|/Cover/a%2Fb.jpg?srchtext=caf%C3%A9+au&&port=%2090|127.0.0.1|srchtext=café au|=|port= 90");
}

TEST_F(THTTPServerTest, OnlyGetAndHeadReachTheHandler) {
  std::atomic<int> calls{0};
  Listen([&](const THTTPRequest& aRequest) {
    ++calls;
    return Echo(aRequest);
  });
  {
    THttpClient client(zPort);
    client.Send("/x", "HEAD");
    // Read(true) takes the headers only, since a HEAD answer carries no body.
    const THttpReply head = client.Read(true);
    EXPECT_EQ(head.Status, 200);
    EXPECT_EQ(head.Header("content-length"), std::to_string(std::string("GET|/x|127.0.0.1").size() + 1));
  }
  EXPECT_EQ(calls, 1);
  // Each of these methods must be refused with 405 and an Allow header; the check at the end shows
  // none of them reached the handler.
  for (const std::string method : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
    THttpClient client(zPort);
    // A body announced but never sent: the refusal must not wait for it.
    client.SendRaw(method + " /search HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n");
    // The 3 s read limit fails the test if the server waits for the 100000 announced bytes before
    // refusing.
    const THttpReply reply = client.Read(false, 3s);
    EXPECT_EQ(reply.Status, 405) << method;
    EXPECT_EQ(reply.Header("allow"), "GET, HEAD") << method;
  }
  EXPECT_EQ(calls, 1);
}

TEST_F(THTTPServerTest, AnExceptionGivesAPlain500AndTheListenerGoesOn) {
  Listen([](const THTTPRequest& aRequest) -> THTTPAnswer {
    if (aRequest.Target == "/boom") throw std::runtime_error("secret detail");
    return Echo(aRequest);
  });
  THttpClient client(zPort);
  const THttpReply failed = client.Get("/boom");
  EXPECT_EQ(failed.Status, 500);
  // The exception's text must not appear in the reply. The next request on the same connection
  // shows that the connection and the listener survived.
  EXPECT_EQ(failed.Body.find("secret"), std::string::npos);
  EXPECT_EQ(client.Get("/fine").Status, 200);
}

TEST_F(THTTPServerTest, OversizedRequestLinesAndHeadersAreRefused) {
  Listen(Echo);
  {
    THttpClient client(zPort);
    // A target of 40000 characters must give 414, and a header of the same size 431. A fresh
    // connection afterwards still gets 200.
    client.Send("/" + std::string(40000, 'a'));
    EXPECT_EQ(client.Read().Status, 414);
  }
  {
    THttpClient client(zPort);
    client.SendRaw("GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(40000, 'b') + "\r\n\r\n");
    EXPECT_EQ(client.Read().Status, 431);
  }
  THttpClient client(zPort);
  EXPECT_EQ(client.Get("/after").Status, 200);
}

TEST_F(THTTPServerTest, OneClientCannotTakeEverySlotAndIdleConnectionsAreClosed) {
  THTTPLimits limits;
  // At most four connections from one address, each closed after one idle second.
  limits.PerClient = 4;
  limits.IdleSeconds = 1;
  Listen(Echo, limits);
  std::vector<std::unique_ptr<THttpClient>> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(std::make_unique<THttpClient>(zPort));
    ASSERT_EQ(held.back()->Get("/hold").Status, 200);
  }
  THttpClient fifth(zPort);
  fifth.Send("/fifth");
  // Status 0 means no answer came within 2 s: the fifth connection from the same address is not
  // served.
  EXPECT_EQ(fifth.Read(false, 2s).Status, 0);
  // The held connections go quiet and are closed after the idle time.
  EXPECT_TRUE(held.front()->ClosedByPeer(3s));
}

// Requests run one at a time; while one runs, others are accepted and read.
TEST_F(THTTPServerTest, RequestsRunOneAtATimeWhileOthersAreAcceptedAndRead) {
  std::mutex spansLock;
  // The handler's start and end times, kept under the lock because the handler runs on the
  // server's thread.
  std::vector<std::pair<TClockPoint, TClockPoint>> spans;
  Listen([&](const THTTPRequest& aRequest) {
    const TClockPoint start = std::chrono::steady_clock::now();
    if (aRequest.Target == "/slow") std::this_thread::sleep_for(300ms);
    std::scoped_lock lock(spansLock);
    spans.emplace_back(start, std::chrono::steady_clock::now());
    return Echo(aRequest);
  });
  THttpClient first(zPort), second(zPort), third(zPort);
  const TClockPoint sent = std::chrono::steady_clock::now();
  first.Send("/slow");
  // The pause lets the first /slow start before the other two arrive.
  std::this_thread::sleep_for(50ms);
  second.Send("/slow");
  third.Send("/fast");
  // Both waiting requests were read while the first one ran.
  bool bothRead = false;
  for (int i = 0; i < 40 && !bothRead; ++i) {
    // Two waiting means both later requests were accepted and parsed while the first was still in
    // its 300 ms sleep.
    bothRead = zServer->Waiting() == 2;
    if (!bothRead) std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(bothRead);
  const THttpReply r1 = first.Read();
  const TClockPoint firstDone = std::chrono::steady_clock::now();
  const THttpReply r2 = second.Read();
  const TClockPoint secondDone = std::chrono::steady_clock::now();
  const THttpReply r3 = third.Read();
  EXPECT_EQ(r1.Status, 200);
  EXPECT_EQ(r2.Status, 200);
  EXPECT_EQ(r3.Status, 200);
  EXPECT_LT(firstDone - sent, 550ms);
  // The second /slow can only start after the first ends (300 ms), and it sleeps 300 ms itself, so
  // it cannot finish before 600 ms; with both run at once it would finish near 350 ms.
  EXPECT_GE(secondDone - sent, 600ms);
  std::scoped_lock lock(spansLock);
  ASSERT_EQ(spans.size(), 3u);
  // No handler run begins before the previous one has ended.
  for (std::size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].second, spans[i].first);
}

TEST_F(THTTPServerTest, KeepAliveRequestsAreAnsweredWithoutStalls) {
  THTTPAnswer file;
  Listen([](const THTTPRequest& aRequest) {
    THTTPAnswer answer = Echo(aRequest);
    // Each answer is padded with 20 KiB; the length check below expects the echo plus this
    // padding.
    answer.Body += std::string(20 * 1024, 'x');
    return answer;
  });
  std::vector<std::unique_ptr<THttpClient>> idle;
  // Twenty open keep-alive connections stay idle, and the timed requests must not slow down
  // because of them.
  for (int i = 0; i < 20; ++i) {
    idle.push_back(std::make_unique<THttpClient>(zPort));
    ASSERT_EQ(idle.back()->Get("/idle").Status, 200);
  }
  THttpClient client(zPort);
  std::vector<double> ms;
  for (int i = 0; i < 20; ++i) {
    const TClockPoint start = std::chrono::steady_clock::now();
    const THttpReply reply = client.Get("/page?n=" + std::to_string(i));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    ASSERT_EQ(reply.Status, 200);
    ASSERT_EQ(reply.Body.size(), std::string("GET|/page?n=" + std::to_string(i) + "|127.0.0.1|n=" + std::to_string(i)).size() + 20 * 1024);
  }
  std::sort(ms.begin(), ms.end());
  // A Nagle-style stall costs 40 ms or more; these must stay far below it,
  // also under ThreadSanitizer, which makes every request several times slower.
#ifdef __SANITIZE_THREAD__
  constexpr double kSlower = 5;
#else
  constexpr double kSlower = 1;
#endif
  // The median must stay under 2 ms and the slowest under 5 ms, five times that under
  // ThreadSanitizer.
  EXPECT_LT(ms[ms.size() / 2], 2.0 * kSlower);
  EXPECT_LT(ms.back(), 5.0 * kSlower) << "median " << ms[ms.size() / 2];
}

TEST_F(THTTPServerTest, StopLetsTheRunningRequestFinishAndRefusesTheWaitingOnes) {
  // This promise is set once the slow handler is running, so that Stop arrives while it runs.
  std::promise<void> running;
  Listen([&](const THTTPRequest& aRequest) {
    if (aRequest.Target == "/slow") {
      running.set_value();
      std::this_thread::sleep_for(300ms);
    }
    return Echo(aRequest);
  });
  THttpClient first(zPort), second(zPort);
  first.Send("/slow");
  running.get_future().wait();
  second.Send("/queued");
  // This waits at most about 200 ms for the queued request to be read.
  for (int i = 0; i < 40 && zServer->Waiting() == 0; ++i) std::this_thread::sleep_for(5ms);
  zServer->Stop();
  EXPECT_FALSE(zServer->Active());
  EXPECT_EQ(first.Read(false, 2s).Status, 200);
  const int second_status = second.Read(false, 2s).Status;
  // The queued request gets either 503 or a closed connection with no reply (status 0).
  EXPECT_TRUE(second_status == 503 || second_status == 0) << second_status;
}

// The answer being sent when the stop comes reaches its reader whole, large
// as it is, even though its connection was resumed just before the stop.
TEST_F(THTTPServerTest, StopDeliversTheWholeAnswerOfTheRunningRequest) {
  const std::string big(4 * 1024 * 1024, 'b');
  std::promise<void> running;
  Listen([&](const THTTPRequest&) {
    running.set_value();
    std::this_thread::sleep_for(100ms);
    THTTPAnswer answer;
    answer.Body = big;
    return answer;
  });
  THttpClient client(zPort);
  client.Send("/big");
  THttpReply reply;
  // The reply is read on its own thread so that the 4 MiB body can be drained while Stop blocks
  // this one; a body that large may not fit in the socket buffers at once.
  std::thread reader([&] { reply = client.Read(false, 5s); });
  running.get_future().wait();
  zServer->Stop();
  reader.join();
  EXPECT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.Body.size(), big.size());
}

TEST_F(THTTPServerTest, APortInUseFailsTheStartWithTheLayersError) {
  Listen(Echo);
  // This second server is given the port the first one holds. Start must throw a runtime_error
  // whose text contains "in use", and the server must stay inactive.
  THTTPServer other(Echo);
  try {
    other.Start(zPort);
    FAIL() << "started on a port in use";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(other.Active());
}

}  // namespace
