// The QX8_WWW program as a child process under hostile clients, over raw
// loopback sockets: malformed and oversized requests, hundreds of idle
// connections from many source addresses, and a request flood. The service
// must stay up, answer every request it can parse with a page or a 4xx/5xx,
// keep answering searches promptly, and keep its memory bounded. Each test
// prints its figures (requests, answers by status, latency, memory).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hostileSocket.h"
#include "service/serviceTestHttp.h"
#include "service/serviceTestProcess.h"
#include "support/qxsimProcess.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

class HostileClients : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gSim = std::make_unique<TSimProcess>(QXSIM_PATH, std::vector<std::string>{"--synthetic", "20"}); }
  static void TearDownTestSuite() { gSim.reset(); }

  void SetUp() override {
    const fs::path base = zData.Path() / "Quirolex" / "v8";
    fs::create_directories(base / "Server" / "WWW" / "css");
    std::ofstream(base / "Server" / "WWW" / "css" / "style.css") << "body{}";
    // Under AddressSanitizer freed memory is held back to catch late uses,
    // which would read as growth; the memory figures want it returned.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::map<std::string, std::string> env = {
        {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"}};
    // A port found free can be taken by another test's client before the
    // service binds it; then another one is tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
      zWebPort = FreeLoopbackPort();
      std::ofstream(base / "Quirolex.ini", std::ios::trunc)
          << "[QX8server]\nHost=127.0.0.1\nPort=" << gSim->Port() << "\nTestRetries=1\nTestGap=0\n[QXwwwSVC]\nPort="
          << zWebPort << "\n";
      zService = std::make_unique<TServiceProcess>(zData.Path(), std::vector<std::string>{}, env);
      if (zService->WaitForState("running")) return;
      if (zService->Stderr().find("Address already in use") == std::string::npos) break;
    }
    FAIL() << "QX8_WWW did not start:\n" << zService->Log() << zService->Stderr();
  }

  // The service is still the same running process and answers a search.
  void ExpectAlive() {
    EXPECT_FALSE(zService->WaitExit(0ms)) << "QX8_WWW ended:\n" << zService->Stderr();
    THttpClient probe(zWebPort);
    EXPECT_EQ(probe.Get("/search?srchtext=probe").Status, 200);
  }

  long Memory(const std::string& aField = "VmRSS") const { return ProcessMemoryKB(zService->Pid(), aField); }

  static inline std::unique_ptr<TSimProcess> gSim;
  TTempDir zData{"qxhostile"};
  std::uint16_t zWebPort = 0;
  std::unique_ptr<TServiceProcess> zService;
};

// Each request goes on its own connection. Status 0 means "closed without
// an answer", allowed only where no request line can be read at all.
TEST_F(HostileClients, MalformedRequestsGetAnAnswerAndTheServiceStaysUp) {
  const std::string host = "Host: 127.0.0.1\r\n";
  std::mt19937 noise(7);
  std::string binary(4096, '\0');
  for (char& c : binary) c = static_cast<char>(noise() & 0xff);
  struct TCase {
    std::string Name, Bytes;
    std::string Classes;  // the allowed first digits of the status; 0: closed without an answer
    int Replies = 1;      // replies to wait for before the connection is given up
  } cases[] = {
      // No request line can be read: the HTTP layer closes without a word.
      {"request line of one word", "GARBAGE\r\n\r\n", "04"},
      {"method without target", "GET\r\n\r\n", "04"},
      {"unknown version", "GET / HTTP/9.9\r\n" + host + "\r\n", "5"},
      // The HTTP layer is lenient here; the service reads no Host header.
      {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", "24"},
      {"HTTP/1.0 without Host", "GET /search?srchtext=x HTTP/1.0\r\n\r\n", "2"},
      {"HTTP/0.9 simple request", "GET /\r\n\r\n", "4"},
      {"bare LF line ends", "GET /search HTTP/1.1\nHost: 127.0.0.1\n\n", "2"},
      {"header line without colon", "GET / HTTP/1.1\r\n" + host + "NoColonHere\r\n\r\n", "4"},
      {"one 64 KB header", "GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(64 * 1024, 'a') + "\r\n\r\n", "4"},
      {"3000 small headers", "GET / HTTP/1.1\r\n" + host + [] {
         std::string many;
         for (int i = 0; i < 3000; ++i) many += "X-" + std::to_string(i) + ": v\r\n";
         return many;
       }() + "\r\n", "4"},
      {"100 KB query string", "GET /search?srchtext=" + std::string(100 * 1024, 'q') + " HTTP/1.1\r\n" + host + "\r\n", "4"},
      {"8 KB query string", "GET /search?srchtext=" + std::string(8 * 1024, 'q') + " HTTP/1.1\r\n" + host + "\r\n", "2"},
      {"invalid percent-encoding", "GET /search?srchtext=%zz%4&x=%&%%=%G1 HTTP/1.1\r\n" + host + "\r\n", "2"},
      {"non-UTF-8 bytes in the query", "GET /search?srchtext=\xff\xfe\xc3(\x80 HTTP/1.1\r\n" + host + "\r\n", "2"},
      {"non-UTF-8 bytes in a header", "GET / HTTP/1.1\r\n" + host + "X-Name: \xc0\xaf\xff\r\n\r\n", "2"},
      {"a body on GET", "GET /search?srchtext=x HTTP/1.1\r\n" + host + "Content-Length: 11\r\n\r\nhello world", "2"},
      {"a chunked body on GET", "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "2"},
      {"negative Content-Length", "GET / HTTP/1.1\r\n" + host + "Content-Length: -1\r\n\r\n", "4"},
      {"POST with a body", "POST /config?port=2000 HTTP/1.1\r\n" + host + "Content-Length: 4\r\n\r\nport", "4"},
      // Its path is no command word the router knows: the not-found page.
      {"absolute-form target", "GET http://example.invalid/search HTTP/1.1\r\n" + host + "\r\n", "4"},
      {"dot-dot path", "GET /../../../../etc/passwd HTTP/1.1\r\n" + host + "\r\n", "4"},
      {"encoded dot-dot path", "GET /%2e%2e/%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n" + host + "\r\n", "4"},
      // The HTTP layer ends the target at the NUL, so what is served is the
      // file named before it, inside the web root.
      {"NUL in the path", std::string("GET /css/style.css") + '\0' + ".txt HTTP/1.1\r\n" + host + "\r\n", "24"},
      {"pipelined garbage after a good request",
       "GET /search?srchtext=a HTTP/1.1\r\n" + host + "\r\n\x01\x02GARBAGE \x7f\r\n\r\n", "2", 2},
      {"binary noise", binary, "04"},
  };
  TStatusCounts answers;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRawSocket socket(zWebPort);
    socket.Send(c.Bytes);
    const std::string reply = socket.ReadReplies(c.Replies, 3s);
    const int status = FirstStatus(reply);
    ++answers[status];
    EXPECT_NE(c.Classes.find(static_cast<char>('0' + status / 100)), std::string::npos)
        << status << "\n" << reply.substr(0, 200);
    EXPECT_EQ(reply.find("root:"), std::string::npos) << "a file outside the web root was served";
  }
  std::cout << "malformed requests: " << std::size(cases) << " sent; first answers by status: " << Counts(answers)
            << "\n";
  ExpectAlive();
}

// 200 connections from ten source addresses (20 each, below the per-address
// limit) sit idle or send half a request and stop; meanwhile searches on a
// fresh connection are answered, long before the idle ones are dropped (the
// latency is printed).
TEST_F(HostileClients, TwoHundredIdleConnectionsDoNotDelayASearch) {
  const long rssBefore = Memory();
  std::vector<std::unique_ptr<TRawSocket>> idle;
  for (int i = 0; i < 200; ++i) {
    idle.push_back(std::make_unique<TRawSocket>(zWebPort, "127.0.0." + std::to_string(2 + i % 10)));
    if (i % 2 == 1) idle.back()->Send("GET /search?srchtext=slow HTTP/1.1\r\nHost: 127.");  // and nothing more
  }
  std::this_thread::sleep_for(200ms);  // lets the listener accept and read every one
  std::chrono::microseconds worst{0};
  int answered = 0;
  for (int i = 0; i < 20; ++i) {
    const auto start = std::chrono::steady_clock::now();
    THttpClient probe(zWebPort);
    const THttpReply reply = probe.Get("/search?srchtext=probe" + std::to_string(i), false);
    worst = std::max(worst, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
    answered += reply.Status == 200;
  }
  const long rssHeld = Memory();
  EXPECT_EQ(answered, 20);
  // Every probe was answered while every idle connection was still open and
  // unanswered: none waited for them to be answered or dropped.
  const auto stillIdle = std::count_if(idle.begin(), idle.end(), [](const auto& s) { return s->OpenAndSilent(); });
  EXPECT_EQ(stillIdle, static_cast<long>(idle.size()));
  idle.clear();
  ExpectAlive();
  std::cout << "idle connections: 200 from 127.0.0.2-11, probe searches: " << answered << "/20 answered, max latency "
            << worst.count() / 1000.0 << " ms; VmRSS before " << rssBefore << " kB, while held " << rssHeld
            << " kB, VmHWM " << Memory("VmHWM") << " kB\n";
}

// 2,000 requests from 16 keep-alive connections, a mix of pages, files and
// refused paths: every one is answered, and the process does not grow with
// the number of requests.
TEST_F(HostileClients, AFloodOfRequestsIsAnsweredInFullWithBoundedMemory) {
  const std::vector<std::string> targets = {"/search?srchtext=flood", "/detail?id=3", "/css/style.css",
                                            "/missing.png", "/../etc/passwd", "/?srchtext=%ff%fe"};
  const long rssBefore = Memory();
  auto flood = [&](int aRequests) {
    std::vector<TStatusCounts> counts(16);
    std::vector<std::thread> clients;
    for (int c = 0; c < 16; ++c)
      clients.emplace_back([&, c] {
        THttpClient client(zWebPort);
        for (int i = 0; i < aRequests / 16; ++i) ++counts[c][client.Get(targets[(c + i) % targets.size()]).Status];
      });
    for (std::thread& t : clients) t.join();
    TStatusCounts all;
    for (const TStatusCounts& one : counts)
      for (const auto& [status, n] : one) all[status] += n;
    return all;
  };
  const TStatusCounts first = flood(2000);
  const long rssAfterFirst = Memory();
  const TStatusCounts second = flood(2000);
  const long rssAfterSecond = Memory();

  for (const TStatusCounts& counts : {first, second}) {
    EXPECT_EQ(counts.count(0), 0u) << "requests without an answer: " << Counts(counts);
    int total = 0;
    for (const auto& [status, n] : counts) {
      EXPECT_TRUE(status == 200 || status == 404) << status;
      total += n;
    }
    EXPECT_EQ(total, 2000);
  }
  // 500 requests written in one go on one connection are answered in order.
  TRawSocket pipelined(zWebPort);
  std::string burst;
  for (int i = 0; i < 500; ++i)
    burst += "GET " + targets[i % targets.size()] + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // Sent from a thread: the replies may outgrow the socket buffers before
  // the last request is written.
  std::thread writer([&] { pipelined.Send(burst); });
  const std::string replies = pipelined.ReadReplies(500, 20s);
  writer.join();
  EXPECT_EQ(TRawSocket::WholeReplies(replies), 500);
  // A second flood as large as the first must not add to what the first left.
  EXPECT_LT(rssAfterSecond - rssAfterFirst, 8 * 1024) << "kB";
  ExpectAlive();
  std::cout << "flood: 2 x 2000 requests from 16 connections, 500 pipelined on one; answers " << Counts(first) << " / " << Counts(second)
            << "; VmRSS before " << rssBefore << " kB, after first " << rssAfterFirst << " kB, after second "
            << rssAfterSecond << " kB, VmHWM " << Memory("VmHWM") << " kB\n";
}

}  // namespace
