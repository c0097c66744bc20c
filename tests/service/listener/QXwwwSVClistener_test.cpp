// The HTTP listener over real sockets: methods, limits, one page at a time
// while others are still accepted and read, turns by client address, the
// dispatcher's answers that never wait behind a page, keep-alive
// connections, and a stop that leaves no request hanging.
#include "listener/QXwwwSVClistener.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kxFiles.h"
#include "service/serviceTestHttp.h"

namespace {

using namespace std::chrono_literals;
using TClockPoint = std::chrono::steady_clock::time_point;

// Echoes what the router would receive: method, raw target, peer, and the
// header X-Echo when the request has one.
THTTPAnswer Echo(const THTTPRequest& aRequest, std::stop_token = {}) {
  THTTPAnswer answer;
  answer.ContentType = "text/plain";
  answer.Body = aRequest.Method + "|" + aRequest.Target + "|" + aRequest.Peer;
  if (aRequest.HasHeader("x-echo")) answer.Body += "|" + aRequest.Header("X-ECHO");
  return answer;
}

class THTTPServerTest : public ::testing::Test {
 protected:
  void Listen(THTTPHandler aHandler, THTTPLimits aLimits = {}, THTTPDispatcher aDispatcher = {}) {
    zServer = std::make_unique<THTTPServer>(std::move(aDispatcher), std::move(aHandler), aLimits);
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

TEST_F(THTTPServerTest, HandsTheRawTargetPeerAndHeadersToTheHandler) {
  Listen(Echo);
  THttpClient client(zPort);
  client.SendRaw("GET /Cover/a%2Fb.jpg?srchtext=caf%C3%A9+au&&port=%2090 HTTP/1.1\r\n"
                 "Host: x\r\nX-Echo: caf\xC3\xA9\r\n\r\n");
  const THttpReply reply = client.Read();
  EXPECT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.Body,
            "GET|/Cover/a%2Fb.jpg?srchtext=caf%C3%A9+au&&port=%2090|127.0.0.1|caf\xC3\xA9");
}

TEST_F(THTTPServerTest, AnswersAndHeadersOfTheHandlerAreSentAsTheyAre) {
  Listen([](const THTTPRequest&, std::stop_token) {
    THTTPAnswer answer;
    answer.Status = 503;
    answer.ContentType = "application/json";
    answer.AddHeader("Retry-After", "15");
    answer.AddHeader("X-One", "1");
    answer.Body = "{}";
    return answer;
  });
  THttpClient client(zPort);
  const THttpReply reply = client.Get("/any");
  EXPECT_EQ(reply.Status, 503);
  EXPECT_EQ(reply.Header("content-type"), "application/json");
  EXPECT_EQ(reply.Header("retry-after"), "15");
  EXPECT_EQ(reply.Header("x-one"), "1");
  EXPECT_EQ(reply.Body, "{}");
}

TEST_F(THTTPServerTest, OnlyGetAndHeadReachTheHandler) {
  std::atomic<int> calls{0};
  Listen([&](const THTTPRequest& aRequest, std::stop_token) {
    ++calls;
    return Echo(aRequest);
  });
  {
    THttpClient client(zPort);
    client.Send("/x", "HEAD");
    const THttpReply head = client.Read(true);
    EXPECT_EQ(head.Status, 200);
    EXPECT_EQ(head.Header("content-length"),
              std::to_string(std::string("GET|/x|127.0.0.1").size() + 1));
  }
  EXPECT_EQ(calls, 1);
  for (const std::string method : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
    THttpClient client(zPort);
    // A body announced but never sent: the refusal must not wait for it.
    client.SendRaw(method + " /search HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n");
    const THttpReply reply = client.Read(false, 3s);
    EXPECT_EQ(reply.Status, 405) << method;
    EXPECT_EQ(reply.Header("allow"), "GET, HEAD") << method;
  }
  EXPECT_EQ(calls, 1);
}

// Small files go out from memory (headers and body in one send), larger
// ones from the file: either way the reader gets the file whole, and HEAD
// its length, on both sides of the limit.
TEST_F(THTTPServerTest, FileAnswersAreSentWholeAtEverySize) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("listener_files_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  Listen([&](const THTTPRequest& aRequest, std::stop_token) {
    THTTPAnswer answer;
    answer.ContentType = "application/octet-stream";
    const std::string path = (folder / aRequest.Target.substr(1)).string();
    answer.File = TFileHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    answer.FileSize = std::filesystem::file_size(path);
    return answer;
  });
  THttpClient client(zPort);
  for (const std::size_t size : {0, 1, 65535, 65536, 65537, 300000}) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    const std::string name = std::to_string(size) + ".bin";
    WriteFileAtomic(folder / name, content);
    const THttpReply reply = client.Get("/" + name);
    EXPECT_EQ(reply.Status, 200) << size;
    EXPECT_TRUE(reply.Body == content) << size << " bytes, got " << reply.Body.size();
    client.Send("/" + name, "HEAD");
    EXPECT_EQ(client.Read(true).Header("content-length"), std::to_string(size));
  }
  std::filesystem::remove_all(folder);
}

TEST_F(THTTPServerTest, RangeRequestsGetTheWholeBody) {
  Listen(Echo);
  THttpClient client(zPort);
  client.SendRaw("GET /file HTTP/1.1\r\nHost: x\r\nRange: bytes=0-1\r\n\r\n");
  const THttpReply reply = client.Read();
  EXPECT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.Body, "GET|/file|127.0.0.1");
}

TEST_F(THTTPServerTest, AnExceptionGivesAPlain500AndTheListenerGoesOn) {
  Listen([](const THTTPRequest& aRequest, std::stop_token) -> THTTPAnswer {
    if (aRequest.Target == "/boom") throw std::runtime_error("secret detail");
    return Echo(aRequest);
  });
  THttpClient client(zPort);
  const THttpReply failed = client.Get("/boom");
  EXPECT_EQ(failed.Status, 500);
  EXPECT_EQ(failed.Body.find("secret"), std::string::npos);
  EXPECT_EQ(client.Get("/fine").Status, 200);
}

TEST_F(THTTPServerTest, OversizedRequestLinesAndHeadersAreRefused) {
  Listen(Echo);
  {
    THttpClient client(zPort);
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
  EXPECT_EQ(fifth.Read(false, 2s).Status, 0);
  // The held connections go quiet and are closed after the idle time.
  EXPECT_TRUE(held.front()->ClosedByPeer(3s));
}

// Pages run one at a time; while one runs, others are accepted and read.
TEST_F(THTTPServerTest, RequestsRunOneAtATimeWhileOthersAreAcceptedAndRead) {
  std::mutex spansLock;
  std::vector<std::pair<TClockPoint, TClockPoint>> spans;
  Listen([&](const THTTPRequest& aRequest, std::stop_token) {
    const TClockPoint start = std::chrono::steady_clock::now();
    if (aRequest.Target == "/slow") std::this_thread::sleep_for(300ms);
    std::scoped_lock lock(spansLock);
    spans.emplace_back(start, std::chrono::steady_clock::now());
    return Echo(aRequest);
  });
  THttpClient first(zPort), second(zPort), third(zPort);
  first.Send("/slow");
  std::this_thread::sleep_for(50ms);
  second.Send("/slow");
  third.Send("/fast");
  // Both waiting requests were read while the first one ran.
  bool bothRead = false;
  for (int i = 0; i < 40 && !bothRead; ++i) {
    bothRead = zServer->Waiting() == 2;
    if (!bothRead) std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(bothRead);
  EXPECT_EQ(first.Read().Status, 200);
  EXPECT_EQ(second.Read().Status, 200);
  EXPECT_EQ(third.Read().Status, 200);
  std::scoped_lock lock(spansLock);
  ASSERT_EQ(spans.size(), 3u);
  for (std::size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].second, spans[i].first);
}

// A client address that sends many pages at once waits its turn: another
// address's page comes after at most one more of the first one's.
TEST_F(THTTPServerTest, PagesTakeTurnsByClientAddress) {
  std::promise<void> running;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex orderLock;
  std::vector<std::string> order;
  Listen(
      [&](const THTTPRequest& aRequest, std::stop_token) {
        if (aRequest.Target == "/a1") {
          running.set_value();
          released.wait();
        }
        std::scoped_lock lock(orderLock);
        order.push_back(aRequest.Target.substr(1));
        return Echo(aRequest);
      },
      {},
      [](THTTPRequest& aRequest) -> std::optional<THTTPAnswer> {
        aRequest.Client = aRequest.Header("X-Client");  // stands for the address
        return std::nullopt;
      });
  std::vector<std::unique_ptr<THttpClient>> clients;
  auto send = [&](const std::string& aPage, const std::string& aClient) {
    clients.push_back(std::make_unique<THttpClient>(zPort));
    clients.back()->SendRaw("GET /" + aPage + " HTTP/1.1\r\nHost: x\r\nX-Client: " + aClient +
                            "\r\n\r\n");
  };
  // Each request is queued before the next is sent: requests on different
  // connections may be read by different polling threads, in any order.
  auto sendQueued = [&](const std::string& aPage, const std::string& aClient) {
    const std::size_t before = zServer->Waiting();
    send(aPage, aClient);
    for (int i = 0; i < 400 && zServer->Waiting() == before; ++i) std::this_thread::sleep_for(5ms);
  };
  send("a1", "A");
  running.get_future().wait();
  for (const char* page : {"a2", "a3", "a4"}) sendQueued(page, "A");
  sendQueued("b1", "B");
  ASSERT_EQ(zServer->Waiting(), 4u);
  release.set_value();
  for (auto& client : clients) EXPECT_EQ(client->Read().Status, 200);
  std::scoped_lock lock(orderLock);
  EXPECT_EQ(order, (std::vector<std::string>{"a1", "a2", "b1", "a3", "a4"}));
}

// What the dispatcher answers (files) does not wait for a page being built.
TEST_F(THTTPServerTest, DispatcherAnswersDoNotWaitBehindAPage) {
  std::promise<void> running;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Listen(
      [&](const THTTPRequest& aRequest, std::stop_token) {
        running.set_value();
        released.wait();
        return Echo(aRequest);
      },
      {},
      [](THTTPRequest& aRequest) -> std::optional<THTTPAnswer> {
        if (aRequest.Target != "/style.css") return std::nullopt;
        THTTPAnswer answer;
        answer.Body = "file";
        return answer;
      });
  THttpClient page(zPort);
  page.Send("/page");
  running.get_future().wait();
  THttpClient file(zPort);
  const THttpReply reply = file.Get("/style.css");
  EXPECT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.Body, "file");
  release.set_value();
  EXPECT_EQ(page.Read().Status, 200);
}

// The stop token a page receives is requested by Stop, so a page waiting on
// the main server gives up at once.
TEST_F(THTTPServerTest, StopRequestsTheRunningPagesStopToken) {
  std::promise<void> running;
  Listen([&](const THTTPRequest& aRequest, std::stop_token aStop) {
    running.set_value();
    std::mutex m;
    std::condition_variable_any wake;
    std::unique_lock lock(m);
    wake.wait(lock, aStop, [] { return false; });  // returns once stop is requested
    return Echo(aRequest);
  });
  THttpClient client(zPort);
  client.Send("/waits");
  running.get_future().wait();
  zServer->Stop();  // would never return if the page's wait were not ended
  EXPECT_FALSE(zServer->Active());
}

// Keep-alive requests are answered on the same connection; the time each
// takes is printed (a Nagle-style stall would show as 40 ms or more), not
// asserted: speed figures belong to the benchmarks.
TEST_F(THTTPServerTest, KeepAliveRequestsAreAnsweredOnOneConnection) {
  Listen([](const THTTPRequest& aRequest, std::stop_token) {
    THTTPAnswer answer = Echo(aRequest);
    answer.Body += std::string(20 * 1024, 'x');
    return answer;
  });
  std::vector<std::unique_ptr<THttpClient>> idle;
  for (int i = 0; i < 20; ++i) {
    idle.push_back(std::make_unique<THttpClient>(zPort));
    ASSERT_EQ(idle.back()->Get("/idle").Status, 200);
  }
  THttpClient client(zPort);
  std::vector<double> ms;
  for (int i = 0; i < 20; ++i) {
    const TClockPoint start = std::chrono::steady_clock::now();
    const THttpReply reply = client.Get("/page?n=" + std::to_string(i));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    ASSERT_EQ(reply.Status, 200);
    ASSERT_EQ(reply.Body.size(),
              std::string("GET|/page?n=" + std::to_string(i) + "|127.0.0.1")
                      .size() +
                  20 * 1024);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("keep-alive requests: median %.3f ms, slowest %.3f ms\n", ms[ms.size() / 2],
              ms.back());
}

// Whether a new connection to aPort is refused (the port no longer listens).
bool ConnectionRefused(std::uint16_t aPort) {
  try {
    THttpClient probe(aPort);
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

// A rolling restart loses no reader: once the stop begins the port takes
// no new connection, but the page being built and the one queued behind it
// are both answered, and their connections are closed, not kept.
TEST_F(THTTPServerTest, StopFinishesThePagesItAcceptedAndTakesNoNewConnection) {
  std::promise<void> running;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Listen([&](const THTTPRequest& aRequest, std::stop_token) {
    if (aRequest.Target == "/slow") {
      running.set_value();
      released.wait();
    }
    return Echo(aRequest);
  });
  THttpClient first(zPort), second(zPort);
  first.Send("/slow");
  running.get_future().wait();
  second.Send("/queued");
  while (zServer->Waiting() == 0) std::this_thread::sleep_for(5ms);
  std::thread stopper([&] { zServer->Stop(); });
  // The port stops listening at the start of the stop, while both pages
  // are still unanswered.
  bool refused = false;
  for (int i = 0; i < 400 && !refused; ++i) {
    refused = ConnectionRefused(zPort);
    if (!refused) std::this_thread::sleep_for(5ms);
  }
  release.set_value();
  const THttpReply slow = first.Read(false, 5s);
  const THttpReply queued = second.Read(false, 5s);
  stopper.join();
  EXPECT_TRUE(refused) << "the port still took connections during the stop";
  EXPECT_EQ(slow.Status, 200);
  EXPECT_EQ(queued.Status, 200);
  EXPECT_EQ(queued.Body, "GET|/queued|127.0.0.1");
  EXPECT_EQ(slow.Header("connection"), "close");
  EXPECT_FALSE(zServer->Active());
}

// A page still waiting on the main server when the budget is spent is
// asked to stop (its stop token), and the pages queued behind it get 503.
TEST_F(THTTPServerTest, StopEndsAPageStillWaitingAfterItsBudget) {
  std::promise<void> running;
  std::atomic<bool> stopSeen{false};
  Listen([&](const THTTPRequest& aRequest, std::stop_token aStop) {
    if (aRequest.Target == "/stall") {
      running.set_value();
      std::mutex lock;
      std::condition_variable_any wake;
      std::unique_lock hold(lock);
      wake.wait(hold, aStop, [] { return false; });  // only the stop ends it
      stopSeen = aStop.stop_requested();
    }
    return Echo(aRequest);
  });
  THttpClient first(zPort), second(zPort);
  first.Send("/stall");
  running.get_future().wait();
  second.Send("/queued");
  while (zServer->Waiting() == 0) std::this_thread::sleep_for(5ms);
  zServer->Stop();
  EXPECT_TRUE(stopSeen);
  EXPECT_EQ(first.Read(false, 5s).Status, 200);
  const THttpReply queued = second.Read(false, 5s);
  EXPECT_TRUE(queued.Status == 503 || queued.Status == 0) << queued.Status;
  // A reader told to come back is told when.
  if (queued.Status == 503) {
    EXPECT_EQ(queued.Header("retry-after"), "5") << "503 seen";
  }
}

// The answer being sent when the stop comes reaches its reader whole, large
// as it is, even though its connection was resumed just before the stop.
TEST_F(THTTPServerTest, StopDeliversTheWholeAnswerOfTheRunningRequest) {
  const std::string big(4 * 1024 * 1024, 'b');
  std::promise<void> running;
  Listen([&](const THTTPRequest&, std::stop_token) {
    running.set_value();
    std::this_thread::sleep_for(100ms);
    THTTPAnswer answer;
    answer.Body = big;
    return answer;
  });
  THttpClient client(zPort);
  client.Send("/big");
  THttpReply reply;
  std::thread reader([&] { reply = client.Read(false, 5s); });
  running.get_future().wait();
  zServer->Stop();
  reader.join();
  EXPECT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.Body.size(), big.size());
}

TEST_F(THTTPServerTest, APortInUseFailsTheStartWithTheLayersError) {
  Listen(Echo);
  THTTPServer other({}, Echo);
  try {
    other.Start(zPort);
    FAIL() << "started on a port in use";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(other.Active());
}

// A stop while connections come and go must never bring the process down:
// the listener's polling thread and the stop both take the port out of the
// poll set, and with epoll the loser of that race aborted the process.
TEST_F(THTTPServerTest, StopsWhileConnectionsArriveNeverAbortTheProcess) {
  for (int round = 0; round < 150; ++round) {
    Listen(Echo);
    std::atomic<bool> done{false};
    std::thread caller([&] {
      while (!done) {
        try {
          THttpClient client(zPort);
          client.SendRaw("GET /x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        } catch (const std::runtime_error&) {
          return;  // refused: the stop has begun, and the port may soon be another's
        }
      }
    });
    std::this_thread::sleep_for(2ms);
    zServer->Stop();
    done = true;
    caller.join();
    ASSERT_FALSE(zServer->Active());
  }
}

}  // namespace
