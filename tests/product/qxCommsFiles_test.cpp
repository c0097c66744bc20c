// File lists and the upgrade of local files from the main server's file
// areas, against a simulator serving a fixture folder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>

#include "kxDateTime.h"
#include "kxFolderInfo.h"
#include "qxComms.h"
#include "qxCommsTestSim.h"

namespace {

namespace fs = std::filesystem;

class QXcommsFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gServer = fs::path(gTestDataDir) / "upgrade-server";
    WriteTestFile(gServer / "U" / "app.bin", std::string(100, 'n'));
    WriteTestFile(gServer / "U" / "app.bin.ver", "8.1.2\n");
    WriteTestFile(gServer / "U" / "same.bin", std::string(20, 's'));
    WriteTestFile(gServer / "U" / "tiny.bin", "7 bytes");
    fs::create_directories(gServer / "U" / "sub");
    gSim = new TTestSim({"--files", gServer.string()});
  }
  static void TearDownTestSuite() {
    delete gSim;
    gSim = nullptr;
  }
  void SetUp() override {
    gSim->Clear();
    zLocal = fs::path(gTestDataDir) / ("local-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(zLocal);
    fs::create_directories(zLocal);
  }

  // The modification time of a file as a date-time.
  static TDateTime MTime(const fs::path& aPath) {
    struct stat st {};
    stat(aPath.c_str(), &st);
    return DateTimeFromUnix(st.st_mtime);
  }
  int Downloads() const {
    int n = 0;
    for (const auto& r : gSim->Requests()) n += r.starts_with("/fileget?") ? 1 : 0;
    return n;
  }

  static inline TTestSim* gSim = nullptr;
  static inline fs::path gServer;
  fs::path zLocal;
  TQXcomms zComms;
};

TEST_F(QXcommsFiles, FileListFillsTheInventory) {
  TFolderInfo list;
  list.AddFolder("stale");
  EXPECT_TRUE(zComms.FileList(gSim->Address(), gSim->Port(), 'U', list));
  EXPECT_EQ(gSim->LastRequest(), "/filelist?sft=U");
  ASSERT_EQ(list.FolderCount(), 1);
  EXPECT_EQ(list.Folders(0), "sub");
  ASSERT_EQ(list.FileCount(), 3);
  const TFileInfo* app = list.Files(list.FileIndex("app.bin"));
  ASSERT_NE(app, nullptr);
  EXPECT_TRUE(app->Exists());
  EXPECT_EQ(app->Ver(), "8.1.2");
  EXPECT_EQ(app->Size(), 100);
  EXPECT_NEAR(app->DT(), MTime(gServer / "U" / "app.bin"), 1.0 / 86400);
  EXPECT_TRUE(list.Exists("tiny.bin"));

  EXPECT_FALSE(zComms.FileList(gSim->Address(), DeadLoopbackPort(), 'U', list));
  EXPECT_EQ(list.FileCount(), 0);
  EXPECT_EQ(list.FolderCount(), 0);
}

TEST_F(QXcommsFiles, UpgradeFileDownloadsOnlyWhatDiffers) {
  TTestLog log("upgrade");
  // Missing locally: fetched, dated as on the server; doubled separators
  // in the path are tolerated.
  const fs::path app = zLocal / "app.bin";
  EXPECT_TRUE(zComms.UpgradeFile(gSim->Address(), gSim->Port(), 'U', zLocal.string() + "//app.bin"));
  EXPECT_EQ(fs::file_size(app), 100u);
  EXPECT_NEAR(MTime(app), MTime(gServer / "U" / "app.bin"), 2.5 / 86400);
  EXPECT_EQ(log.Count("Upgrading File \"U\" " + app.string()), 1);

  // Same size and the same (no) version: nothing is downloaded.
  WriteTestFile(zLocal / "same.bin", std::string(20, 'o'));
  gSim->Clear();
  EXPECT_FALSE(zComms.UpgradeFile(gSim->Address(), gSim->Port(), 'U', (zLocal / "same.bin").string()));
  EXPECT_EQ(Downloads(), 0);
  EXPECT_EQ(gSim->LastRequest(), "/fileinfo?sft=U&fn=same.bin");

  // A download of 10 bytes or fewer (7 here) is the server's error text:
  // logged, and the good local file stays byte for byte as it was.
  const std::string good(300, 'g');
  WriteTestFile(zLocal / "tiny.bin", good);
  EXPECT_FALSE(zComms.UpgradeFile(gSim->Address(), gSim->Port(), 'U', (zLocal / "tiny.bin").string()));
  std::string kept;
  EXPECT_TRUE(ReadFileText(zLocal / "tiny.bin", kept));
  EXPECT_EQ(kept, good);
  EXPECT_EQ(log.Count("File did NOT download"), 1);
  // With no local file, nothing is left behind either.
  fs::remove(zLocal / "tiny.bin");
  EXPECT_FALSE(zComms.UpgradeFile(gSim->Address(), gSim->Port(), 'U', (zLocal / "tiny.bin").string()));
  EXPECT_TRUE(fs::is_empty(zLocal) || !fs::exists(zLocal / "tiny.bin"));

  // The server has no such file: its error reaches the caller, and the
  // local file is untouched.
  WriteTestFile(zLocal / "none.bin", good);
  EXPECT_THROW(zComms.UpgradeFile(gSim->Address(), gSim->Port(), 'U', (zLocal / "none.bin").string()),
               TQXcommsError);
  EXPECT_TRUE(ReadFileText(zLocal / "none.bin", kept));
  EXPECT_EQ(kept, good);
  for (const auto& entry : fs::directory_iterator(zLocal))
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(QXcommsFiles, UpgradeFolderCountsTheUpgrades) {
  WriteTestFile(zLocal / "app.bin", "old");                  // differs: upgraded
  WriteTestFile(zLocal / "same.bin", std::string(20, 'o'));  // up to date
  WriteTestFile(zLocal / "notes.txt", "not matched by the pattern");
  EXPECT_EQ(zComms.UpgradeFolder(gSim->Address(), gSim->Port(), 'U', zLocal.string(), "*.bin", false), 1);
  EXPECT_EQ(fs::file_size(zLocal / "app.bin"), 100u);
  gSim->Clear();
  EXPECT_EQ(zComms.UpgradeFolder(gSim->Address(), gSim->Port(), 'U', zLocal.string(), "*.bin", true), 2);
  EXPECT_EQ(Downloads(), 2);
  std::string same;
  ReadFileText(zLocal / "same.bin", same);
  EXPECT_EQ(same, std::string(20, 's'));
}

// Lowers the largest file this process may write to aBytes (a full disk for
// every file past that size) and ignores SIGXFSZ, so an oversized write
// fails with EFBIG instead of killing the process; both restored at the end.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t aBytes) {
    getrlimit(RLIMIT_FSIZE, &zOld);
    zOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = zOld;
    limit.rlim_cur = aBytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &zOld);
    std::signal(SIGXFSZ, zOldHandler);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit zOld{};
  void (*zOldHandler)(int) = SIG_DFL;
};

// A log that can take no more lines changes no result: the connection
// check, a folder upgrade and traced requests complete as documented, and
// the lost lines are reported once on standard error.
TEST_F(QXcommsFiles, FullDiskLogChangesNoResult) {
  WriteTestFile(zLocal / "app.bin", "old");
  WriteTestFile(zLocal / "same.bin", std::string(20, 'o'));
  TTestLog log("full");
  for (int i = 0; i < 100; ++i) gLogger->Log(std::string(80, 'x'));  // about 10 KB
  const std::string before = log.Text();
  ASSERT_GT(before.size(), 8192u);

  std::string ip = gSim->Address();
  std::uint16_t port = gSim->Port();
  bool checked = false;
  std::int32_t upgraded = -1;
  bool infoFound = false;
  ::testing::internal::CaptureStderr();
  {
    // The log is past the limit; the files the operations write are not.
    const TFileSizeLimit full(8192);
    EXPECT_NO_THROW({
      checked = gComms->CheckComms(ip, port);
      upgraded = zComms.UpgradeFolder(gSim->Address(), gSim->Port(), 'U', zLocal.string(), "*.bin", false);
      TTraceScope trace("Traced operation");
      std::int64_t size = 0;
      std::string ver;
      TDateTime dt = 0;
      infoFound = zComms.FileInfo(gSim->Address(), gSim->Port(), 'U', "app.bin", size, ver, dt);
    });
  }
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(checked);
  EXPECT_EQ(ip, gSim->Address());
  EXPECT_EQ(upgraded, 1);
  EXPECT_EQ(fs::file_size(zLocal / "app.bin"), 100u);
  EXPECT_TRUE(infoFound);
  EXPECT_EQ(log.Text(), before) << "no line got through the limit";
  EXPECT_NE(errors.find("Trace log:"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("Trace log:"), errors.rfind("Trace log:")) << "reported once: " << errors;
  EXPECT_EQ(gLogger->TraceDepth(), 0u);
  gLogger->Log("after");
  EXPECT_TRUE(log.Text().ends_with("after\r\n")) << "the next line is tried again";
}

}  // namespace
