/*
 * Tests the system-information class against facts read straight from the running Linux machine
 * and against values injected through SetXML. A small loopback HTTP server runs on its own thread
 * and answers each request with a fixed response, so the external-address lookup can be exercised
 * without the network. Before each test the fixture clears the proxy variables and the address URL
 * through an environment scope that restores them afterwards. Each test therefore starts with the
 * lookup switched off unless it sets the URL itself.
 */
#include "kxSystemInfo.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "kxStrings.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// An address-echo stand-in on 127.0.0.1 (port chosen by the system). Each
// connection gets aResponse verbatim; an empty response means: read the
// request and never answer. Stopped and joined by the destructor.
class TEchoStub {
 public:
  // The listener binds port 0 on loopback and reads the assigned port back with getsockname. The
  // serving thread is started last, after zPort is set, so URL() is usable as soon as the
  // constructor returns.
  explicit TEchoStub(std::string aResponse) : zResponse(std::move(aResponse)) {
    zListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(zListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(zListen, 8) != 0 ||
        ::getsockname(zListen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("stub cannot listen");
    zPort = ntohs(a.sin_port);
    zThread = std::thread([this] { xRun(); });
  }
  // Setting zStop first lets every poll loop in xRun end within about 50 ms, including the
  // silent-server wait, so join cannot hang. The listening socket is closed only once the thread
  // no longer touches it.
  ~TEchoStub() {
    zStop = true;
    zThread.join();
    ::close(zListen);
  }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(zPort) + "/ip"; }
  // Counted once per accepted connection, after the request has been read or its 2-second read
  // window has passed, whether or not a full header arrived.
  int Requests() const { return zRequests; }
  std::string LastRequestLine() const {
    std::scoped_lock lock(zLock);
    return zLastLine;
  }

 private:
  // Serves one connection at a time. It waits up to 50 ms for a client, reads until the blank line
  // that ends the headers and records the first line. It then sends zResponse and closes, or, for
  // an empty response, holds the connection until stop.
  void xRun() {
    // Bounded: every wait is short and re-checks the stop flag.
    while (!zStop) {
      pollfd p{zListen, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept4(zListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string request;
      char buf[1024];
      // A client that never finishes its headers is cut off after 2 seconds, so one bad request
      // cannot stall the loop.
      const auto until = std::chrono::steady_clock::now() + 2s;
      while (request.find("\r\n\r\n") == std::string::npos &&
             std::chrono::steady_clock::now() < until && !zStop) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        // Zero means the peer closed and negative means a receive error; either ends the read with
        // whatever arrived.
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      ++zRequests;
      {
        std::scoped_lock lock(zLock);
        // If no CRLF arrived, find returns npos and the whole received text is recorded.
        zLastLine = request.substr(0, request.find("\r\n"));
      }
      // The response goes out in a single send; MSG_NOSIGNAL keeps a client that already hung up
      // from raising SIGPIPE in the test process.
      if (!zResponse.empty()) {
        ::send(c, zResponse.data(), zResponse.size(), MSG_NOSIGNAL);
      } else {
        while (!zStop) std::this_thread::sleep_for(20ms);  // the silent server
      }
      ::close(c);
    }
  }

  const std::string zResponse;
  int zListen = -1;
  int zPort = 0;
  std::atomic<bool> zStop{false};
  // Atomic because the main thread reads it while xRun increments it.
  std::atomic<int> zRequests{0};
  mutable std::mutex zLock;
  std::string zLastLine;  // guarded by zLock
  std::thread zThread;
};

std::string Http(const std::string& aStatus, const std::string& aBody,
                 const std::string& aExtra = "") {
  return "HTTP/1.1 " + aStatus + "\r\nContent-Length: " + std::to_string(aBody.size()) +
         "\r\nConnection: close\r\n" + aExtra + "\r\n" + aBody;
}

// Sets or unsets environment variables for one scope and puts them back.
class TEnvScope {
 public:
  // Only the first Set of a name records its earlier value, so repeated Sets in one scope still
  // restore the value from before the scope. A nullopt value unsets the variable.
  void Set(const char* aName, std::optional<std::string> aValue) {
    if (!zSaved.count(aName)) {
      const char* old = std::getenv(aName);
      zSaved[aName] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (aValue) ::setenv(aName, aValue->c_str(), 1); else ::unsetenv(aName);
  }
  // Every touched variable is put back, and those that were unset at first are unset again.
  ~TEnvScope() {
    for (const auto& [name, value] : zSaved)
      if (value) ::setenv(name.c_str(), value->c_str(), 1); else ::unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> zSaved;
};

// A port on which nothing listens: bound once, then released.
int ClosedPort() {
  // Binding port 0 makes the kernel choose a free port; after close nothing listens there, so a
  // connection to it is normally refused.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// aParts decimal numbers joined by dots.
bool IsDottedNumber(const std::string& aText, std::size_t aParts) {
  // Each part must be a non-empty run of ASCII digits; "1.2.3" passes with aParts 3, while "1.2.x"
  // and "1.2" do not.
  const std::vector<std::string> parts = SplitString(aText, ".");
  if (parts.size() != aParts) return false;
  for (const std::string& p : parts)
    if (p.empty() || p.find_first_not_of("0123456789") != std::string::npos) return false;
  return true;
}

class SysInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stub is on loopback; no proxy of the environment may stand between.
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                          "ALL_PROXY"})
      zEnv.Set(v, std::nullopt);
    // Cleared so that construction makes no address request unless a test sets the URL itself.
    zEnv.Set("QX_EXTERNAL_IP_URL", std::nullopt);
  }
  // A fixture member, so its destructor restores the environment after every test, including
  // variables the tests set themselves.
  TEnvScope zEnv;
};

TEST_F(SysInfoTest, FactsOfThisMachine) {
  const TSysInfo info;
  const passwd* pw = ::getpwuid(::geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(info.UserName(), pw->pw_name);
  // One byte is held back so the name stays NUL-terminated even if gethostname truncates it.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_EQ(info.ComputerName(), host);
  EXPECT_EQ(info.OSplatform(), "Linux");
  EXPECT_TRUE(IsDottedNumber(info.OSversion(), 3)) << info.OSversion();
  EXPECT_NE(info.OSname(), "?");
  // The processor text must end with the online CPU count, e.g. " - 8 CPUs" on an eight-CPU
  // machine.
  const std::string cpus = " - " + std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs";
  EXPECT_TRUE(info.Processor().ends_with(cpus)) << info.Processor();
  utsname un{};
  ASSERT_EQ(::uname(&un), 0);
  // The exact processor and architecture texts are checked only on x86_64; elsewhere only the CPU
  // suffix is checked.
  if (std::string_view(un.machine) == "x86_64") {
    EXPECT_EQ(info.Processor(), "x64 (AMD or Intel)" + cpus);
    EXPECT_EQ(info.Architecture(), "x64");
  }

  struct sysinfo si {};
  ASSERT_EQ(::sysinfo(&si), 0);
  // Widened to 64 bits before the multiply so large memory cannot overflow. Integer division by
  // 1048576 gives whole MiB: 17179869184 bytes gives 16384.
  const auto total = static_cast<std::uint64_t>(si.totalram) * si.mem_unit / 1048576;
  EXPECT_EQ(info.MemoryTotalMB(), total);
  EXPECT_GT(info.MemoryAvailMB(), 0u);
  EXPECT_LE(info.MemoryAvailMB(), info.MemoryTotalMB());

  // The loopback interface is up on every machine; its address is listed.
  const std::string list = info.LocalIPlist();
  EXPECT_NE(("," + list + ",").find(",127.0.0.1,"), std::string::npos) << list;
  for (const std::string& ip : SplitString(list, ",")) EXPECT_TRUE(IsDottedNumber(ip, 4)) << list;

  EXPECT_EQ(info.LoggedInUserName(), "?");  // nothing stores it
  EXPECT_EQ(info.FolderTemp().back(), '/');
}

TEST_F(SysInfoTest, LocalIPSelection) {
  const struct {
    const char* list;
    const char* ip;
  } rows[] = {
      {"127.0.0.1,169.254.3.4,192.168.1.20", "192.168.1.20"},
      {"10.0.0.5", "10.0.0.5"},
      {"169.254.3.4,169.254.9.9", "127.0.0.1"},
      {"169.254.3.4", "169.254.3.4"},  // a single address is taken as it is
      {"127.0.0.1", "127.0.0.1"},
      {"10.1.1.1,10.2.2.2", "10.1.1.1"},
      {"127.0.1.1,172.17.0.2,10.0.0.9", "172.17.0.2"},
  };
  // One object serves all rows, so each SetXML must replace the list set by the row before.
  TSysInfo info;
  for (const auto& r : rows) {
    EXPECT_EQ(PickLocalIP(r.list), r.ip) << r.list;
    info.SetXML(std::string("<root><Computer><LocalIPv4>") + r.list + "</LocalIPv4></Computer></root>");
    EXPECT_EQ(info.LocalIP(), r.ip) << r.list;
  }
}

TEST_F(SysInfoTest, MissingValuesGiveTheDefaults) {
  TSysInfo info;
  info.SetXML("<root><Computer><name></name><ExternalIPv4>  </ExternalIPv4>"
              "<TotalMB>8192</TotalMB></Computer></root>");
  EXPECT_EQ(info.ComputerName(), "Unknown");
  EXPECT_EQ(info.ExternalIP(), "127.0.0.1");
  EXPECT_EQ(info.LocalIPlist(), "127.0.0.1");
  EXPECT_EQ(info.LocalIP(), "127.0.0.1");
  EXPECT_EQ(info.MemoryTotalMB(), 8192u);
  EXPECT_EQ(info.MemoryAvailMB(), 0u);
  for (const std::string& v : {info.OSname(), info.OSversion(), info.OSplatform(),
                               info.Architecture(), info.Processor()})
    EXPECT_EQ(v, "?");
  // Folders are not taken from this XML: the common folder equals CommonDataFolder(), and the
  // documents folder falls back to the user folder.
  EXPECT_EQ(info.FolderCommonData(), CommonDataFolder());
  EXPECT_EQ(info.FolderUserDocs(), info.FolderUser());
  // Reading XML refreshes the memory figures.
  EXPECT_NE(info.XML().find("<AvailMB>"), std::string::npos);
  // Available memory was 0 before XML() because the XML held none; after the refresh it must be
  // positive.
  EXPECT_GT(info.MemoryAvailMB(), 0u);
}

// A scratch home under the system temp folder, named with the process id so that parallel runs do
// not collide.
TEST_F(SysInfoTest, FoldersFromTheEnvironment) {
  const fs::path home = fs::temp_directory_path() / ("kxSystemInfo_home_" + std::to_string(::getpid()));
  fs::create_directories(home / "cfg");
  // The file shows both path forms: a $HOME-relative path is expanded against HOME, and an
  // absolute path is taken as written. The comment line must be ignored.
  std::ofstream(home / "cfg" / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                    "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                                                    "XDG_PICTURES_DIR=\"/srv/pictures\"\n";
  zEnv.Set("HOME", home.string());
  zEnv.Set("XDG_CONFIG_HOME", (home / "cfg").string());
  // With XDG_DATA_HOME unset, the user folder falls back to HOME/.local/share.
  zEnv.Set("XDG_DATA_HOME", std::nullopt);
  zEnv.Set("QX_DATA_DIR", (home / "shared").string());
  zEnv.Set("TMPDIR", home.string());
  {
    const TSysInfo info;
    EXPECT_EQ(info.FolderCommonData(), (home / "shared").string());
    EXPECT_EQ(info.FolderUser(), (home / ".local/share").string());
    EXPECT_EQ(info.FolderUserDocs(), (home / "Docs").string());
    EXPECT_EQ(info.FolderUserPictures(), "/srv/pictures");
    EXPECT_EQ(info.FolderUserMusic(), info.FolderUser());  // not named: the user folder
    // canonical resolves any symbolic links in the temp path, and the result gains a trailing
    // slash.
    EXPECT_EQ(info.FolderTemp(), fs::canonical(home).string() + "/");
  }
  zEnv.Set("QX_DATA_DIR", "");  // empty counts as unset
  zEnv.Set("XDG_DATA_HOME", "/srv/xdg");
  {
    const TSysInfo info;
    // With QX_DATA_DIR empty, the common data folder falls back to /var/lib, and a set
    // XDG_DATA_HOME becomes the user folder.
    EXPECT_EQ(info.FolderCommonData(), "/var/lib");
    EXPECT_EQ(info.FolderUser(), "/srv/xdg");
  }
  fs::remove_all(home);
}

// The stub would answer with an address, but SetUp cleared the URL, so construction must not
// connect at all.
TEST_F(SysInfoTest, NoAddressRequestWithoutTheURL) {
  TEchoStub stub(Http("200 OK", "203.0.113.7"));
  TSysInfo info;
  EXPECT_EQ(stub.Requests(), 0);
  EXPECT_EQ(info.ExternalIP(), "127.0.0.1");
  EXPECT_EQ(info.XML().find("<ExternalIPv4>"), std::string::npos);  // stored empty
}

TEST_F(SysInfoTest, AddressFromTheEchoService) {
  // The trailing CRLF in the body must be trimmed before the address is accepted.
  TEchoStub stub(Http("200 OK", "203.0.113.7\r\n"));
  zEnv.Set("QX_EXTERNAL_IP_URL", stub.URL());
  const TSysInfo info;
  EXPECT_EQ(info.ExternalIP(), "203.0.113.7");
  EXPECT_EQ(stub.Requests(), 1);
  // The URL's path is sent as the request target.
  EXPECT_EQ(stub.LastRequestLine(), "GET /ip HTTP/1.1");
}

// Each row is a response that must be rejected, so FetchExternalIPv4 returns the empty string. The
// stub must still have received exactly one request, which shows the refusal comes from the answer
// and not from a failed connection.
TEST_F(SysInfoTest, FailedRequestsStoreNothing) {
  const struct {
    const char* what;
    std::string response;
  } rows[] = {
      {"server error", Http("500 Internal Server Error", "203.0.113.7")},
      {"not an address", Http("200 OK", "<html>203.0.113.7</html>")},
      {"address and more", Http("200 OK", "203.0.113.7 extra")},
      {"IPv6", Http("200 OK", "2001:db8::1")},
      {"oversized body", Http("200 OK", std::string(100000, '1'))},
      {"redirect", Http("302 Found", "", "Location: http://127.0.0.1:9/\r\n")},
      {"garbage", "not http at all\r\n\r\n"},
  };
  for (const auto& r : rows) {
    // A fresh stub per row; its destructor stops the serving thread before the next row starts.
    TEchoStub stub(r.response);
    EXPECT_EQ(FetchExternalIPv4(stub.URL()), "") << r.what;
    EXPECT_EQ(stub.Requests(), 1) << r.what;
  }
  EXPECT_EQ(FetchExternalIPv4("file:///etc/hostname"), "");  // http and https only

  // A silent server (it keeps the connection open and never answers) is
  // given up after the time-out: only the time-out can end this call.
  TEchoStub silent("");
  EXPECT_EQ(FetchExternalIPv4(silent.URL(), 200, 300), "");

  // Start-up against a closed port goes on with an empty address.
  zEnv.Set("QX_EXTERNAL_IP_URL", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
  const TSysInfo info;
  EXPECT_EQ(info.ExternalIP(), "127.0.0.1");
  // Construction completes, and the other facts are still filled in.
  EXPECT_EQ(info.ComputerName().empty(), false);
}

}  // namespace
