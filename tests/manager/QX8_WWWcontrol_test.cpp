// Service control of the real web service QX8_WWW through the pid-file
// backend, with a real main library server simulator behind it, and the
// window's save-and-restart end to end. Every address is 127.0.0.1; the
// service's systemd unit goes to a private folder (QX_SYSTEMD_DIR).
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QXwwwMGR_main.h"
#include "kxApplicationInfo.h"
#include "kxFiles.h"
#include "kxINI.h"
#include "kxLog.h"
#include "kxServiceManager.h"
#include "service/serviceTestHttp.h"
#include "support/qxsimProcess.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TSteady = std::chrono::steady_clock;

constexpr std::string_view kService = "QX8_WWWservice";

// A free port that no client socket of a test running beside this one can
// take before the service binds it.
std::uint16_t FreePort() { return FreeLoopbackPort(); }

// The status line of "GET /" on 127.0.0.1:aPort; "" when nothing answers.
std::string HttpStatusLine(std::uint16_t aPort) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(aPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buffer[512];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) reply.assign(buffer, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  return reply.substr(0, reply.find("\r\n"));
}

// Runs aExe with aArgument in this process's environment; its exit status,
// or -1 when it could not run or took longer than a minute (then killed).
int RunProgram(const std::string& aExe, const std::string& aArgument) {
  std::vector<char*> argv = {const_cast<char*>(aExe.c_str()), const_cast<char*>(aArgument.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, aExe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  const auto deadline = TSteady::now() + 60s;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (TSteady::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(20ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class WebServiceControl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(QX8WWW_PATH)) GTEST_SKIP() << "the web service " << QX8WWW_PATH << " has not been built";
    zRun = fs::path(gAppInfo->FolderBase()) / "run";
    zIni = gAppInfo->PRODini();
    fs::create_directories(zRun);
    fs::remove(zIni);
    zBackend = std::make_shared<TPidFileServices>(zRun, TSvcWaitLimits{.Stop = 30s, .Start = 60s, .Poll = 50ms});
    SetServiceBackend(zBackend);
    gLogger->SetOnLogEvent([this](TLogger&, const std::string& aLine) { zLog += aLine + "\n"; });
    gLogger->SetActive(true);
  }
  void TearDown() override {
    if (!zBackend) return;
    SvcStop("", kService);
    // A service that would not stop must not outlive the test.
    const long pid = ServicePid();
    std::error_code ec;
    if (pid > 0 && fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == fs::path(QX8WWW_PATH))
      kill(static_cast<pid_t>(pid), SIGKILL);
    RunProgram(QX8WWW_PATH, "--uninstall");
    SetServiceBackend(nullptr);
    gLogger->SetActive(false);
    gLogger->SetOnLogEvent(nullptr);
  }

  void Install() { ASSERT_EQ(RunProgram(QX8WWW_PATH, "--install"), 0) << "QX8_WWW --install failed"; }
  // Main server at aServerPort (no address scan when it does not answer),
  // web service on aWebPort.
  void Configure(std::uint16_t aServerPort, std::uint16_t aWebPort) {
    TINI ini(zIni);
    ini.SetStr("QX8server", "Host", "127.0.0.1");
    ini.SetInt("QX8server", "Port", aServerPort);
    ini.SetInt("QX8server", "TestRetries", 0);
    ini.SetInt("QX8server", "TestGap", 0);
    ini.SetInt("QX8_WWWservice", "Port", aWebPort);
    ini.UpdateFile();
  }
  long ServicePid() const {
    std::string text;
    if (!ReadFileText(zRun / "QX8_WWW.state", text)) return 0;
    const std::size_t at = text.find("pid=");
    return at == std::string::npos ? 0 : std::atol(text.c_str() + at + 4);
  }
  std::string Status() {
    std::string text;
    SvcGetStatus("", kService, text);
    return text;
  }

  fs::path zRun, zIni;
  std::shared_ptr<TPidFileServices> zBackend;
  std::string zLog;
};

TEST_F(WebServiceControl, InstallStartRestartAndStopTheRealService) {
  EXPECT_EQ(Status(), "Not Installed");
  EXPECT_FALSE(SvcStart("", kService));
  Install();
  EXPECT_EQ(Status(), "Stopped");

  TSimProcess server(QXSIM_PATH, {"--synthetic", "20"});
  const std::uint16_t web = FreePort();
  Configure(server.Port(), web);

  ASSERT_TRUE(SvcStart("", kService)) << zLog;
  EXPECT_EQ(Status(), "Running");
  EXPECT_THAT(HttpStatusLine(web), ::testing::StartsWith("HTTP/1."));
  const long first = ServicePid();

  ASSERT_TRUE(SvcStart("", kService)) << zLog;  // running: stopped, then started again
  EXPECT_EQ(Status(), "Running");
  EXPECT_NE(ServicePid(), first);
  EXPECT_THAT(HttpStatusLine(web), ::testing::StartsWith("HTTP/1."));

  ASSERT_TRUE(SvcStop("", kService)) << zLog;
  EXPECT_EQ(Status(), "Stopped");
  EXPECT_EQ(HttpStatusLine(web), "") << "the web port must be closed";
  EXPECT_TRUE(SvcStop("", kService));
}

TEST_F(WebServiceControl, ServiceWithoutMainServerFailsToStartWithinTheLimit) {
  Install();
  Configure(FreePort(), FreePort());  // nothing listens at the main server's address
  EXPECT_FALSE(SvcStart("", kService));
  // The service gave up and ended; the wait did not run out its limit.
  EXPECT_THAT(zLog, ::testing::HasSubstr("did not start")) << zLog;
  EXPECT_EQ(Status(), "Stopped");
}

// Staff change the web port and press the save-and-restart button.
TEST_F(WebServiceControl, WindowSavesRestartsAndTheServiceAnswersOnTheNewPort) {
  Install();
  TSimProcess server(QXSIM_PATH, {"--synthetic", "20"});
  const std::uint16_t before = FreePort();
  Configure(server.Port(), before);
  ASSERT_TRUE(SvcStart("", kService)) << zLog;
  ASSERT_THAT(HttpStatusLine(before), ::testing::StartsWith("HTTP/1."));

  std::vector<std::string> messages;
  const TMgrShowMessage saved = gMgrShowMessage;
  gMgrShowMessage = [&](QWidget*, const QString& aText) { messages.push_back(aText.toStdString()); };
  TfrmQXsmtpMGR form;
  form.show();
  EXPECT_EQ(form.eHTTPport->text().toStdString(), std::to_string(before));
  const std::uint16_t after = FreePort();
  form.eHTTPport->setText(QString::number(after));
  form.butRestartClick(form.butRestart);
  gMgrShowMessage = saved;

  EXPECT_THAT(messages, ::testing::ElementsAre(
                            "Service : QX8_WWWservice\r\rThe settings have been saved\r\rand the Service restarted"))
      << zLog;
  EXPECT_THAT(HttpStatusLine(after), ::testing::StartsWith("HTTP/1."));
  EXPECT_EQ(HttpStatusLine(before), "");
  form.TimerTimer(form.Timer);
  EXPECT_EQ(form.labStatus->text().toStdString(), "Quirolex WWW Search: running");
}

}  // namespace
