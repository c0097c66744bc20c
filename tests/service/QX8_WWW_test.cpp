// The QX8_WWW program as a child process with a private data folder,
// against a real simulator on loopback: start-up, settings file, finding
// the main server, stop signals, the state file, install and uninstall.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "serviceTestHttp.h"
#include "serviceTestProcess.h"
#include "support/qxsimProcess.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// The settings file as section -> key=value lines (section names in lower case).
std::map<std::string, std::set<std::string>> ReadINI(const fs::path& aPath) {
  // Lines before any section header land under the empty section name, and repeated sections merge
  // into one entry. Each section is a set, so a comparison checks which lines exist and ignores
  // their order and any duplicates.
  std::map<std::string, std::set<std::string>> result;
  std::string section;
  std::istringstream lines(TServiceProcess::Read(aPath));
  for (std::string line; std::getline(lines, line);) {
    // Strips a trailing CR so that a file written with CRLF line ends compares equal to one
    // written with LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[') {
      // Takes everything between the first and last character, so a header must end in ']'.
      // Lower-casing lets "[QXwwwSVC]" and "[qxwwwsvc]" meet in one entry; key lines keep their
      // case.
      section = line.substr(1, line.size() - 2);
      for (char& c : section) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Touching the map entry records a section even when it has no keys, so an empty section
      // still counts in a comparison.
      result[section];
    } else {
      result[section].insert(line);
    }
  }
  return result;
}

// The search resumes one character past each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
std::size_t Count(const std::string& aText, const std::string& aPart) {
  std::size_t count = 0;
  for (std::size_t at = aText.find(aPart); at != std::string::npos; at = aText.find(aPart, at + 1)) ++count;
  return count;
}

// Every line of aExpected appears in aLog, in this order.
void ExpectInOrder(const std::string& aLog, const std::vector<std::string>& aExpected) {
  // Each search starts just past the end of the previous match, so the lines must appear in the
  // given order without overlapping. Any text may sit between them, such as timestamps. A missing
  // line fails the test and prints the whole log.
  std::size_t at = 0;
  for (const std::string& text : aExpected) {
    const std::size_t found = aLog.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing after position " << at << ": " << text << "\n"
                                        << aLog;
    at = found + text.size();
  }
}

// A listening socket on 127.0.0.1 that holds a port for the test.
class TPortHolder {
 public:
  // The zero-filled address leaves the port at 0, so bind lets the kernel pick a free one, and
  // getsockname reads it back. The socket keeps listening until the holder is destroyed, so the
  // port stays taken for the whole test.
  TPortHolder() {
    zFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(zFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(zFd, 4) != 0 ||
        getsockname(zFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot hold a port");
    zPort = ntohs(address.sin_port);
  }
  ~TPortHolder() { close(zFd); }
  std::uint16_t Port() const { return zPort; }

 private:
  int zFd = -1;
  std::uint16_t zPort = 0;
};

// Any std::exception from connecting or reading counts as not answering. That lets the tests poll
// a port where nothing listens yet, or nothing should.
bool Answers(std::uint16_t aPort) {
  try {
    THttpClient client(aPort);
    return client.Get("/").Status == 200;
  } catch (const std::exception&) {
    return false;
  }
}

class QX8_WWWTest : public ::testing::Test {
 protected:
  // One simulator process serves every test of the suite. It starts before the first test and
  // stops after the last, so each test only creates its own data folder.
  static void SetUpTestSuite() {
    gSim = std::make_unique<TSimProcess>(QXSIM_PATH, std::vector<std::string>{"--synthetic", "20"});
  }
  static void TearDownTestSuite() { gSim.reset(); }

  // Every path hangs off the test's private temporary folder, so the settings, logs, state and web
  // root of one test never reach another.
  fs::path Base() const { return zData.Path() / "Quirolex" / "v8"; }
  fs::path WebRoot() const { return Base() / "Server" / "WWW"; }

  // The simulator's address, a one-pass server search, a free web port.
  void WriteSettings(const std::string& aMore = "", const std::string& aHost = "127.0.0.1") {
    // Each call takes a new free port. Loops that start the service more than once therefore give
    // each start a port of its own. aMore follows the [QXwwwSVC] Port line, so its keys join that
    // section unless it opens another.
    zWebPort = FreeLoopbackPort();
    fs::create_directories(Base());
    std::ofstream(Base() / "Quirolex.ini")
        << "[QX8server]\nHost=" << aHost << "\nPort=" << gSim->Port()
        << "\nTestRetries=1\nTestGap=0\n"
        << "[QXwwwSVC]\nPort=" << zWebPort << "\n"
        << aMore;
  }

  static inline std::unique_ptr<TSimProcess> gSim;
  TTempDir zData{"qx8www"};
  std::uint16_t zWebPort = 0;
};

TEST_F(QX8_WWWTest, FirstStartWithoutSettingsWritesTheCreationKeys) {
  TServiceProcess service(zData.Path());
  // The server search has begun once it recorded its own two keys.
  ASSERT_TRUE(TServiceProcess::WaitForText(service.Settings(), "TestRetries=3"));
  service.Signal(SIGTERM);
  ASSERT_TRUE(service.WaitExit(5s));
  // The whole file must hold exactly these two sections and lines. The empty Token= and Trace=
  // lines are part of what the first start writes.
  const auto ini = ReadINI(service.Settings());
  const std::map<std::string, std::set<std::string>> expected = {
      {"qxwwwsvc", {"Port=8181"}},
      {"qx8server",
       {"Port=16001", "Host=127.0.0.1", "Images=" + (Base() / "Image").string(),
        "Token=", "Trace=", "TestGap=30", "TestRetries=3"}},
  };
  EXPECT_EQ(ini, expected);
  // Only substrings are matched, in order, so prefixes the logger adds before each line do not
  // matter.
  ExpectInOrder(
      service.Log(),
      {"INI : " + (Base() / "Quirolex.ini").string(), "=====", "Quirolex ...",
       "  host    : 127.0.0.1", "  port    : 16001", "  images  : " + (Base() / "Image").string(),
       "-----", "Service ...", "  port    : 8181", "-----", "Service Initialised", "====="});
}

TEST_F(QX8_WWWTest, StartsServesAndStopsOnSIGTERMWithItsStateFile) {
  WriteSettings();
  fs::create_directories(WebRoot() / "css");
  std::ofstream(WebRoot() / "css" / "style.css") << "body{}";
  TServiceProcess service(zData.Path());
  ASSERT_TRUE(service.WaitForState("running")) << service.Log() << service.Stderr();
  // While running, the state file holds just these two lines. After a clean stop it must be gone,
  // which the check after the exit below shows.
  EXPECT_EQ(TServiceProcess::Read(service.StateFile()),
            "pid=" + std::to_string(service.Pid()) + "\nstate=running\n");
  THttpClient client(zWebPort);
  const THttpReply css = client.Get("/css/style.css");
  EXPECT_EQ(css.Status, 200);
  EXPECT_EQ(css.Body, "body{}");
  EXPECT_EQ(css.Header("content-type"), "text/css; charset=utf-8");
  EXPECT_FALSE(css.Header("last-modified").empty());
  const THttpReply page = client.Get("/");
  EXPECT_EQ(page.Status, 200);
  EXPECT_EQ(page.Header("content-type"), "text/html; charset=utf-8");

  service.Signal(SIGTERM);
  EXPECT_EQ(service.WaitExit(5s), 0);
  EXPECT_FALSE(fs::exists(service.StateFile()));
  ExpectInOrder(service.Log(), {"Service Initialised", "Quirolex Communications - OK",
                                "Using QX server at 127.0.0.1 : " + std::to_string(gSim->Port()),
                                "Owner  : Quirolex Demo School",
                                "HTTP Active on port " + std::to_string(zWebPort), "HTTP stopped"});
  // Restart adds the search settings in memory only.
  const std::string ini = TServiceProcess::Read(service.Settings());
  for (const std::string key : {"HideLost", "HideOrdered", "MaxResults", "CollList"})
    EXPECT_EQ(ini.find(key), std::string::npos) << key;
}

TEST_F(QX8_WWWTest, TellsSystemdWhenItIsReadyAndWhenItStops) {
  const fs::path socketPath = zData.Path() / "notify.sock";
  // A datagram socket at the path given in NOTIFY_SOCKET takes systemd's part and receives the
  // service's notifications.
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Waits up to 20 s for one datagram. A timeout or a failed read yields an empty string, which
  // fails the comparisons below instead of hanging the test.
  auto receive = [fd] {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) return std::string();
    char text[512] = {};
    const ssize_t n = recv(fd, text, sizeof text - 1, 0);
    return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
  };
  WriteSettings();
  // NOTIFY_SOCKET reaches the child through its environment, the way systemd passes it.
  TServiceProcess service(zData.Path(), {}, {{"NOTIFY_SOCKET", socketPath.string()}});
  // First what it waits for (staff see it in systemd's status), then ready.
  const std::string looking = receive();
  EXPECT_EQ(looking, "STATUS=Looking for the main library server at 127.0.0.1:" +
                         std::to_string(gSim->Port()));
  const std::string ready = receive();
  EXPECT_NE(ready.find("READY=1"), std::string::npos) << ready;
  EXPECT_NE(ready.find("STATUS=Listening on port " + std::to_string(zWebPort)), std::string::npos) << ready;
  // Ready means listening: the state file says so and the port answers.
  EXPECT_NE(TServiceProcess::Read(service.StateFile()).find("state=running"), std::string::npos);
  EXPECT_TRUE(Answers(zWebPort));
  service.Signal(SIGTERM);
  // STOPPING=1 is read before waiting for the exit, because the service sends it while shutting
  // down.
  EXPECT_NE(receive().find("STOPPING=1"), std::string::npos);
  EXPECT_EQ(service.WaitExit(5s), 0);
  close(fd);
}

TEST_F(QX8_WWWTest, AServerFoundAtAnotherAddressIsRecordedAsHost) {
  WriteSettings("", "127.0.0.9");
  TServiceProcess service(zData.Path());
  ASSERT_TRUE(service.WaitForState("running")) << service.Log();
  EXPECT_TRUE(ReadINI(service.Settings())["qx8server"].contains("Host=127.0.0.1"));
  EXPECT_NE(service.Log().find("Using QX server at 127.0.0.1"), std::string::npos);
  service.Signal(SIGTERM);
  EXPECT_EQ(service.WaitExit(5s), 0);
}

TEST_F(QX8_WWWTest, NoMainServerMeansNoStartAndNoPort) {
  // Nothing listens on this port, so every attempt to reach the main server fails. One try with no
  // gap ends the search well inside the 30-second wait below.
  const std::uint16_t dead = FreeLoopbackPort();
  zWebPort = FreeLoopbackPort();
  fs::create_directories(Base());
  std::ofstream(Base() / "Quirolex.ini")
      << "[QX8server]\nHost=127.0.0.1\nPort=" << dead
      << "\nTestRetries=1\nTestGap=0\n[QXwwwSVC]\nPort=" << zWebPort << "\n";
  TServiceProcess service(zData.Path());
  const auto code = service.WaitExit(30s);
  ASSERT_TRUE(code);
  EXPECT_NE(*code, 0);
  std::string log = service.Log();
  while (!log.empty() && (log.back() == '\n' || log.back() == '\r')) log.pop_back();
  EXPECT_TRUE(log.ends_with("QX server NOT found : ABORTING")) << log;
  EXPECT_NE(log.find("Looking for the main library server at 127.0.0.1:" + std::to_string(dead)),
            std::string::npos) << log;
  EXPECT_EQ(log.find("HTTP Active"), std::string::npos);
  EXPECT_FALSE(Answers(zWebPort));
  EXPECT_FALSE(fs::exists(service.StateFile()));
}

TEST_F(QX8_WWWTest, AWebPortInUseFailsTheStartWithTheHTTPLayersError) {
  TPortHolder holder;
  WriteSettings();
  // This section comes after [QXwwwSVC] and names the port the holder keeps busy. The test expects
  // the service to try that port, fail, and pass on the socket layer's error text.
  std::ofstream(Base() / "Quirolex.ini", std::ios::app)
      << "[QX8_WWWservice]\nPort=" << holder.Port() << "\n";
  TServiceProcess service(zData.Path());
  const auto code = service.WaitExit(30s);
  ASSERT_TRUE(code);
  EXPECT_NE(*code, 0);
  EXPECT_NE(service.Stderr().find("Address already in use"), std::string::npos) << service.Stderr();
  EXPECT_NE(service.Log().find("HTTP failed to start"), std::string::npos);
  EXPECT_FALSE(fs::exists(service.StateFile()));
}

// A stop is a clean end whenever it comes: during the search for the main
// server too, ended by the stop rather than by the search's 30-second gaps.
TEST_F(QX8_WWWTest, SIGTERMDuringTheServerSearchEndsTheProcessCleanly) {
  const std::uint16_t dead = FreeLoopbackPort();
  fs::create_directories(Base());
  // Three retries against a dead port keep the search running long enough for the signal to arrive
  // in the middle of it.
  std::ofstream(Base() / "Quirolex.ini")
      << "[QX8server]\nHost=127.0.0.1\nPort=" << dead
      << "\nTestRetries=3\nTestGap=30\n[QXwwwSVC]\nPort=" << FreeLoopbackPort() << "\n";
  TServiceProcess service(zData.Path());
  // Waiting first for a logged check and for the "starting" state makes sure SIGTERM lands during
  // the search, not before it began or after it ended.
  ASSERT_TRUE(TServiceProcess::WaitForText(service.LogFile(), "Checking for server on port"));
  ASSERT_TRUE(service.WaitForState("starting", 1s));
  const auto sent = std::chrono::steady_clock::now();
  service.Signal(SIGTERM);
  const auto code = service.WaitExit(10s);
  const auto took = std::chrono::steady_clock::now() - sent;
  ASSERT_TRUE(code) << "still running 10 s after SIGTERM: the search's gap was waited out";
  // The measured time is printed for information only; only the exit code, the log and the state
  // file are checked.
  std::printf("SIGTERM during the start-up search: ended after %.0f ms, exit %d\n",
              std::chrono::duration<double, std::milli>(took).count(), *code);
  EXPECT_EQ(*code, 0);
  EXPECT_NE(service.Log().find("HTTP stopped"), std::string::npos) << service.Log();
  EXPECT_FALSE(fs::exists(service.StateFile()));
}

TEST_F(QX8_WWWTest, ConfigFromLoopbackMovesTheListenerWithinSeconds) {
  WriteSettings();
  TServiceProcess service(zData.Path());
  ASSERT_TRUE(service.WaitForState("running")) << service.Log();
  const std::uint16_t newPort = FreeLoopbackPort();
  {
    THttpClient client(zWebPort);
    const THttpReply reply = client.Get("/config?port=" + std::to_string(newPort));
    EXPECT_NE(reply.Body.find("<p>Configuration updated</p>"), std::string::npos) << reply.Body;
  }
  // The new port is expected as a lower-case "port" line under [QX8_WWWservice]. ReadINI
  // lower-cases only the section name, so the key must be written exactly as "port".
  EXPECT_TRUE(
      ReadINI(service.Settings())["qx8_wwwservice"].contains("port=" + std::to_string(newPort)));
  bool moved = false;
  // Polls up to 50 times, 100 ms apart, so the listener has about five seconds to move. Afterwards
  // the old port must not answer.
  for (int i = 0; i < 50 && !moved; ++i) {
    moved = Answers(newPort);
    if (!moved) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(moved);
  EXPECT_FALSE(Answers(zWebPort));
  service.Signal(SIGTERM);
  EXPECT_EQ(service.WaitExit(5s), 0);
}

// The logger never raises: lines it cannot write fail no request.
TEST_F(QX8_WWWTest, ALogThatCannotBeWrittenFailsNoRequest) {
  WriteSettings("", "127.0.0.1");
  // Trace=1 goes into a second [QX8server] section, after the service's own section.
  std::ofstream(Base() / "Quirolex.ini", std::ios::app) << "[QX8server]\nTrace=1\n";
  fs::create_directories(WebRoot());
  std::ofstream(WebRoot() / "logo.jpg") << "logo";
  TServiceProcess service(zData.Path());
  ASSERT_TRUE(service.WaitForState("running")) << service.Log();
  // The log folder becomes a plain file: every later line fails to open.
  fs::rename(Base() / "Log", Base() / "Log.moved");
  std::ofstream(Base() / "Log") << "not a folder";
  THttpClient client(zWebPort);
  // Three rounds of a file, a search and a configuration request run the logging path again and
  // again after it has started to fail.
  for (int i = 0; i < 3; ++i) {
    const THttpReply file = client.Get("/logo.jpg");
    EXPECT_EQ(file.Status, 200);
    EXPECT_EQ(file.Body, "logo");
    EXPECT_EQ(client.Get("/search?srchtext=x").Status, 200);
    EXPECT_EQ(client.Get("/config?port=1").Status, 200);
  }
  service.Signal(SIGTERM);
  EXPECT_EQ(service.WaitExit(5s), 0);
}

// A start-up step that fails ends the process with its reason, instead of
// a service that answers pages but logs nowhere and never refreshes.
TEST_F(QX8_WWWTest, AFailedStartUpStepEndsTheProcessAndSaysWhy) {
  WriteSettings();
  // A plain file where the log folder belongs exists before the start, so the "open the log" step
  // fails at once.
  std::ofstream(Base() / "Log") << "a file where the log folder belongs";
  TServiceProcess service(zData.Path());
  const auto code = service.WaitExit(30s);
  ASSERT_TRUE(code.has_value()) << "the service kept running half set up";
  EXPECT_NE(*code, 0);
  EXPECT_NE(service.Stderr().find("start-up step \"open the log\" failed"), std::string::npos)
      << service.Stderr();
}

TEST_F(QX8_WWWTest, DefaultWebContentIsCopiedIntoAWebRootWithoutAStyleSheet) {
  // Copies of the program in the package's layout and in the build's.
  struct TLayout {
    const char* Program;  // below the prefix
    const char* Content;
  };
  // The default content sits at a path relative to the program's copy. Each round gives the
  // program its own prefix, so it can only find the content of that layout.
  for (const TLayout& layout : {TLayout{"sbin/QX8_WWW", "share/quirolex-www/www"},
                                TLayout{"bin/QX8_WWW", "share/quirolex/www"}}) {
    SCOPED_TRACE(layout.Program);
    const fs::path prefix = zData.Path() / "prefix";
    // The prefix and the web root are wiped at the start of each round, so the second layout
    // cannot pass on files the first one copied.
    fs::remove_all(prefix);
    fs::remove_all(WebRoot());
    const fs::path program = prefix / layout.Program;
    fs::create_directories(program.parent_path());
    fs::copy_file(QX8_WWW_PATH, program);
    const fs::path content = prefix / layout.Content;
    fs::create_directories(content / "css");
    fs::create_directories(content / "js");
    std::ofstream(content / "css" / "style.css") << "default style";
    std::ofstream(content / "js" / "script.js") << "default script";

    WriteSettings();
    TServiceProcess service(zData.Path(), {}, {}, program.string());
    ASSERT_TRUE(service.WaitForState("running")) << service.Log();
    THttpClient client(zWebPort);
    EXPECT_EQ(client.Get("/css/style.css").Body, "default style");
    EXPECT_EQ(client.Get("/js/script.js").Body, "default script");
    // Staff in the service's group edit what was copied; nobody else may.
    EXPECT_EQ(fs::status(WebRoot() / "css" / "style.css").permissions() & fs::perms::all,
              fs::perms(0664));
    EXPECT_EQ(fs::status(WebRoot() / "js").permissions() & fs::perms::all, fs::perms(0775));
    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(5s), 0);
  }
  // Staff edits stay: a web root with a style sheet is left alone.
  std::ofstream(WebRoot() / "css" / "style.css") << "staff style";
  fs::remove(WebRoot() / "js" / "script.js");
  WriteSettings();
  TServiceProcess service(zData.Path(), {}, {}, (zData.Path() / "prefix" / "bin" / "QX8_WWW").string());
  ASSERT_TRUE(service.WaitForState("running")) << service.Log();
  EXPECT_EQ(TServiceProcess::Read(WebRoot() / "css" / "style.css"), "staff style");
  EXPECT_FALSE(fs::exists(WebRoot() / "js" / "script.js"));
}

TEST_F(QX8_WWWTest, InstallWritesTheUnitAndUninstallRemovesIt) {
  // QX_SYSTEMD_DIR sends the unit file to a folder inside the test's data, so no system folder is
  // touched.
  const fs::path units = zData.Path() / "units";
  const std::map<std::string, std::string> env = {{"QX_SYSTEMD_DIR", units.string()}};
  const fs::path unit = units / "QX8_WWWservice.service";
  const fs::path installed = Base() / "run" / "QX8_WWW.installed";
  // The running service's log: installing and uninstalling append to it.
  const fs::path log = Base() / "Log" / "QX8_WWW.log";
  fs::create_directories(log.parent_path());
  // The log is seeded with one CRLF line, so the checks at the end can tell appending from
  // rewriting.
  std::ofstream(log) << "line of the running service\r\n";
  {
    TServiceProcess install(zData.Path(), {"--install"}, env);
    ASSERT_EQ(install.WaitExit(20s), 0) << install.Stderr();
    EXPECT_NE(install.Stdout().find(unit.string()), std::string::npos) << install.Stdout();
  }
  const std::string text = TServiceProcess::Read(unit);
  const std::string exe = fs::canonical(QX8_WWW_PATH).string();
  // Each expected line is searched with a newline on both sides. It must be a whole line of the
  // unit, not part of a longer one.
  for (const std::string& line : std::vector<std::string>{
           "Description=Quirolex - provides a browser base interface", "Type=notify",
           "ExecStart=" + exe, "Restart=on-failure", "User=quirolex", "ProtectSystem=strict",
           "ReadWritePaths=" + (zData.Path() / "Quirolex").string(),
           "Environment=QX_DATA_DIR=" + zData.Path().string(), "NoNewPrivileges=yes",
           "WantedBy=multi-user.target"})
    EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(TServiceProcess::Read(installed), "exe=" + exe + "\n");
  // Installing creates the service object too: the settings file is written.
  EXPECT_TRUE(ReadINI(Base() / "Quirolex.ini")["qxwwwsvc"].contains("Port=8181"));

  // The unit is checked with systemd-analyze only where that tool is installed. Its output goes to
  // a file that is printed when the check fails.
  if (fs::exists("/usr/bin/systemd-analyze")) {
    const std::string command = "systemd-analyze verify --man=no '" + unit.string() + "' > '" +
                                (zData.Path() / "verify.txt").string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0)
        << TServiceProcess::Read(zData.Path() / "verify.txt");
  }

  TServiceProcess uninstall(zData.Path(), {"--uninstall"}, env);
  ASSERT_EQ(uninstall.WaitExit(20s), 0) << uninstall.Stderr();
  EXPECT_FALSE(fs::exists(unit));
  EXPECT_FALSE(fs::exists(installed));
  EXPECT_TRUE(fs::exists(Base() / "Quirolex.ini"));  // the data stays
  const std::string logText = TServiceProcess::Read(log);
  EXPECT_TRUE(logText.starts_with("line of the running service\r\n")) << logText;
  EXPECT_EQ(Count(logText, "LOG opened"), 2u) << "one opening line each for install and uninstall";
}

// The search settings as they reach the main server: the search request
// that the simulator received for one page request.
TEST_F(QX8_WWWTest, SearchSettingsReachTheMainServer) {
  // Each case adds Settings to the service's section, or opens [QX8_WWWservice]. Expected holds
  // two name=value parameters that must appear in the search request the simulator received. In
  // the first case MaxResults=abc still gives N=50. In the second, HideLost=yes gives HL-1. In the
  // third, N=12 comes from [QX8_WWWservice], not the 30 set earlier.
  struct TCase {
    std::string Settings, Expected[2];
  } cases[] = {
      {"MaxResults=abc\nHideLost=0\n", {"HL0", "N=50"}},
      {"HideLost=yes\nHideOrdered=0\nMaxResults=7\n", {"HL-1", "HO0"}},
      {"MaxResults=30\n[QX8_WWWservice]\nMaxResults=12\nCollections=2,3\n", {"N=12", "CL=2,3"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Settings);
    WriteSettings(c.Settings);  // continues the service's own section
    TServiceProcess service(zData.Path());
    ASSERT_TRUE(service.WaitForState("running")) << service.Log();
    // Clearing the simulator's request record first leaves only the requests caused by this page.
    THttpClient(gSim->Port()).Get("/_sim/clear");
    THttpClient client(zWebPort);
    EXPECT_EQ(client.Get("/search?srchtext=history&srchfield=searchable").Status, 200);
    const std::string requests = THttpClient(gSim->Port()).Get("/_sim/requests").Body;
    const std::size_t search = requests.find("/search?");
    ASSERT_NE(search, std::string::npos) << requests;
    const std::string line = requests.substr(search, requests.find('\n', search) - search);
    // Putting '&' around both the line and the pair means only a whole parameter matches, so N=12
    // would not match N=120.
    for (const std::string& pair : c.Expected)
      EXPECT_NE(("&" + line + "&").find("&" + pair + "&"), std::string::npos)
          << pair << " in " << line;
    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(5s), 0);
  }
}

// Two searches at once against a main server that takes 300 ms: the second
// goes to the main server only after the first was answered, and a file
// asked for meanwhile does not wait for either.
TEST_F(QX8_WWWTest, PagesRunOneAtATimeAndFilesDoNotWait) {
  // A separate simulator that waits 300 ms per request, apart from the suite's shared one.
  TSimProcess slowSim(QXSIM_PATH, {"--synthetic", "20", "--latency-ms", "300"});
  zWebPort = FreeLoopbackPort();
  fs::create_directories(Base());
  fs::create_directories(WebRoot());
  std::ofstream(WebRoot() / "logo.jpg") << "logo";
  std::ofstream(Base() / "Quirolex.ini")
      << "[QX8server]\nHost=127.0.0.1\nPort=" << slowSim.Port()
      << "\nTestRetries=1\nTestGap=0\n[QXwwwSVC]\nPort=" << zWebPort << "\n";
  TServiceProcess service(zData.Path());
  ASSERT_TRUE(service.WaitForState("running")) << service.Log();
  // Counts the "/search?" requests that have reached the slow simulator so far.
  auto searches = [&] {
    const std::string log = THttpClient(slowSim.Port()).Get("/_sim/requests").Body;
    int count = 0;
    for (std::size_t at = 0; (at = log.find("/search?", at)) != std::string::npos; ++at) ++count;
    return count;
  };
  // All three requests are sent before any reply is read, so they are in flight at the same time.
  THttpClient first(zWebPort), second(zWebPort), third(zWebPort);
  first.Send("/search?srchtext=history");
  second.Send("/search?srchtext=garden");
  third.Send("/logo.jpg");
  EXPECT_EQ(third.Read().Body, "logo");
  // The file's reply arrived while at most one search had reached the main server.
  EXPECT_LE(searches(), 1);  // the file came while the searches still waited
  EXPECT_EQ(first.Read().Status, 200);
  EXPECT_EQ(second.Read().Status, 200);
  // Both searches did reach the main server, but only after the file had been answered.
  EXPECT_EQ(searches(), 2);
  service.Signal(SIGTERM);
  EXPECT_EQ(service.WaitExit(5s), 0);
}

TEST_F(QX8_WWWTest, CommandLine) {
  struct TCase {
    std::vector<std::string> Args;
    int Code;
    std::string Output;
  } cases[] = {
      {{"--help"}, 0, "usage: QX8_WWW"},
      {{"--port", "80"}, 2, "usage: QX8_WWW"},
      {{"--install", "--uninstall"}, 2, "usage: QX8_WWW"},
  };
  for (const TCase& c : cases) {
    TServiceProcess run(zData.Path(), c.Args);
    EXPECT_EQ(run.WaitExit(10s), c.Code) << c.Args[0];
    EXPECT_NE((run.Stdout() + run.Stderr()).find(c.Output), std::string::npos);
  }
  // No settings file exists, so none of these runs created the service object; even the rejected
  // command lines exit before that point.
  EXPECT_FALSE(fs::exists(Base() / "Quirolex.ini"));  // nothing was started
}

}  // namespace
