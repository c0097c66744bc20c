// The settings file survives a crash of whoever writes it: the manager's save
// (a saver process looping over two sets of settings) and the service's
// configuration page (the real QX8_WWW) are killed with SIGKILL at random
// moments, many times, and after each kill the file must be exactly the old
// or the new text and readable. The random seed is printed with the figures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kxFiles.h"
#include "kxINI.h"
#include "service/serviceTestHttp.h"
#include "service/serviceTestProcess.h"
#include "settingsCrashCases.h"
#include "support/qxsimProcess.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

std::string FileText(const fs::path& aPath) {
  std::string text;
  ReadFileText(aPath, text);
  return text;
}

// Keys that no one edits, so each write is tens of kilobytes and a kill has
// time to land in the middle of one.
std::string Padding() {
  std::string text = "[Circulation]\n";
  for (int i = 0; i < 2000; ++i) text += "Key" + std::to_string(i) + "=value number " + std::to_string(i) + "\n";
  return text;
}

// Where aText parts from each of aWhole, with a little context.
std::string Difference(const std::string& aText, const std::set<std::string>& aWhole) {
  std::string report;
  for (const std::string& whole : aWhole) {
    std::size_t at = 0;
    while (at < aText.size() && at < whole.size() && aText[at] == whole[at]) ++at;
    const std::size_t from = at < 80 ? 0 : at - 80;
    report += "at byte " + std::to_string(at) + " of " + std::to_string(whole.size()) + ": ..." +
              aText.substr(from, 160) + "... instead of ..." + whole.substr(from, 160) + "...\n";
  }
  return report;
}

bool TakesUnnamedFiles(const fs::path& aFolder) {
  const int fd = ::open(aFolder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Files left beside aFile by writes that were cut off; removed.
int RemoveLeftovers(const fs::path& aFile) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(aFile.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name != aFile.filename().string() && name.starts_with(aFile.filename().string())) {
      fs::remove(entry.path());
      ++count;
    }
  }
  return count;
}

// The saver process, with its standard output on a pipe.
class TSaver {
 public:
  explicit TSaver(const fs::path& aFile) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t parent = getpid();
    zPid = fork();
    if (zPid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(126);
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execl(SETTINGS_SAVER_PATH, SETTINGS_SAVER_PATH, aFile.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    zOut = fds[0];
  }
  ~TSaver() {
    Kill();
    close(zOut);
  }
  TSaver(const TSaver&) = delete;
  TSaver& operator=(const TSaver&) = delete;

  // Waits for the first finished save; false when none came within 10 s.
  bool WaitForASave() {
    pollfd p{zOut, POLLIN, 0};
    return poll(&p, 1, 10000) == 1 && (p.revents & POLLIN);
  }
  // Kills the saver; returns the saves it finished.
  long Kill() {
    if (zPid > 0) {
      kill(zPid, SIGKILL);
      waitpid(zPid, nullptr, 0);
      zPid = -1;
      char chunk[4096];
      for (ssize_t n; (n = read(zOut, chunk, sizeof chunk)) > 0;) zSaves += n;
    }
    return zSaves;
  }

 private:
  pid_t zPid = -1;
  int zOut = -1;
  long zSaves = 0;
};

TEST(SettingsCrash, TheManagersSaveKilledAtRandomMomentsLeavesTheOldOrTheNewFile) {
  TTempDir folder("qxcrash");
  const fs::path file = folder / "Quirolex.ini";
  std::ofstream(file) << "[QX8server]\nImages=/var/lib/Quirolex/v8/Image\nTestRetries=3\n" << Padding();
  // The two whole texts the file may hold, from saves that were not cut off.
  SavedSettings(1).Save(file);
  SavedSettings(0).Save(file);
  const std::string first = FileText(file);
  SavedSettings(1).Save(file);
  const std::string second = FileText(file);
  SavedSettings(0).Save(file);
  ASSERT_EQ(FileText(file), first);
  ASSERT_NE(first, second);
  ASSERT_GT(first.size(), 40000u);

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayUs(0, 8000);
  constexpr int kKills = 200;
  long saves = 0;
  int leftovers = 0, partial = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    long done = 0;
    {
      TSaver saver(file);
      ASSERT_TRUE(saver.WaitForASave());
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
      done = saver.Kill();
    }
    saves += done;
    const std::string text = FileText(file);
    if (text != first && text != second) {
      ++partial;
      ADD_FAILURE() << "kill " << kill << " (seed " << seed << ") left " << text.size() << " bytes";
      continue;
    }
    TMgrSettings loaded;
    loaded.Load(file, folder.Path().string());
    EXPECT_TRUE(loaded.QXhost == SavedSettings(0).QXhost || loaded.QXhost == SavedSettings(1).QXhost);
    leftovers += RemoveLeftovers(file);
  }
  std::cout << "manager save: seed " << seed << ", " << saves << " saves, " << kKills << " kills, " << kKills
            << " files checked, " << partial << " partial, " << leftovers
            << " temporary files left behind by killed saves\n";
  // Where the folder takes unnamed files, a save names its temporary file
  // only just before the rename; a file named from the start was left
  // behind by about four kills in ten.
  if (TakesUnnamedFiles(folder.Path())) {
    EXPECT_LT(leftovers, kKills / 10);
  }
}

// The service writes the file at its first start (its creation keys) and on
// every /config request; it is killed at a random moment from its start
// while a client keeps asking for /config.
TEST(SettingsCrash, TheServiceKilledDuringConfigurationWritesLeavesTheOldOrTheNewFile) {
  TSimProcess sim(QXSIM_PATH, {"--synthetic", "5"});
  TTempDir data("qxcrashsvc");
  const fs::path base = data.Path() / "Quirolex" / "v8";
  const fs::path file = base / "Quirolex.ini";
  std::uint16_t webPort = 0;
  fs::create_directories(base / "Server" / "WWW" / "css");
  std::ofstream(base / "Server" / "WWW" / "css" / "style.css") << "body{}";
  // Every key the service adds at its start is there already, so its own
  // writes change only the web port's line.
  auto originalText = [&] {
    return "[QX8server]\nHost=127.0.0.1\nPort=" + std::to_string(sim.Port()) + "\nImages=" + (base / "Image").string() +
           "\nToken=\nTrace=\nTestGap=0\nTestRetries=1\n[QXwwwSVC]\nPort=" + std::to_string(webPort) + "\n" + Padding();
  };
  std::string original;

  // A clean run gives the whole texts the file may hold: as written here,
  // as the service's start rewrites it, and after a configuration.
  std::set<std::string> allowed;
  // One keep-alive connection at a time, so the test does not use up the
  // ports that other tests' servers are about to bind.
  auto configLoop = [&](std::atomic<bool>& aStop, std::atomic<int>& aAnswered) {
    std::unique_ptr<THttpClient> client;
    while (!aStop) {
      try {
        if (!client) client = std::make_unique<THttpClient>(webPort);
        if (client->Get("/config?port=" + std::to_string(webPort)).Status == 200)
          ++aAnswered;
        else
          client.reset();  // closed by the listener's restart
      } catch (const std::exception&) {
        std::this_thread::sleep_for(2ms);  // not listening (yet, or for a moment during its restart)
      }
    }
  };
  {
    // A port found free can be taken by another test's client before the
    // service binds it; then another one is tried.
    std::unique_ptr<TServiceProcess> service;
    for (int attempt = 0; attempt < 3 && !service; ++attempt) {
      webPort = FreeLoopbackPort();
      original = originalText();
      std::ofstream(file, std::ios::trunc) << original;
      service = std::make_unique<TServiceProcess>(data.Path());
      if (!service->WaitForState("running")) service.reset();
    }
    ASSERT_TRUE(service) << "QX8_WWW did not start";
    allowed = {original, FileText(file)};  // the latter as the start rewrote it
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::thread client(configLoop, std::ref(stop), std::ref(answered));
    while (answered < 3) std::this_thread::sleep_for(5ms);
    stop = true;
    client.join();
    service->Signal(SIGTERM);
    ASSERT_EQ(service->WaitExit(10s), 0);
    const std::string configured = FileText(file);
    ASSERT_FALSE(allowed.contains(configured)) << "the configuration page did not change the file";
    allowed.insert(configured);
  }

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMs(0, 400);
  constexpr int kKills = 20;
  int partial = 0, leftovers = 0, configs = 0, running = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    std::ofstream(file, std::ios::trunc) << original;
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    {
      TServiceProcess service(data.Path());
      std::thread client(configLoop, std::ref(stop), std::ref(answered));
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
      running += TServiceProcess::Read(service.StateFile()).find("state=running") != std::string::npos;
      service.Signal(SIGKILL);
      service.WaitExit(10s);
      stop = true;
      client.join();
    }
    configs += answered;
    const std::string text = FileText(file);
    if (!allowed.contains(text)) {
      ++partial;
      ADD_FAILURE() << "kill " << kill << " (seed " << seed << ") left " << text.size() << " bytes:\n"
                    << Difference(text, allowed);
      continue;
    }
    TINI ini(file);
    EXPECT_EQ(ini.GetStr("QX8server", "Port", ""), std::to_string(sim.Port()));
    leftovers += RemoveLeftovers(file);
  }
  std::cout << "service /config: seed " << seed << ", " << configs << " configuration writes answered, " << kKills
            << " kills (" << running << " while running), " << kKills << " files checked, " << partial
            << " partial, " << leftovers << " temporary files left behind\n";
}

}  // namespace
