#include "kxFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/endedProcess.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

mode_t ModeOf(const fs::path& aPath) {
  struct stat st {};
  if (::stat(aPath.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Both kinds of write replace the content whole, give the file the mode a
// new file gets from the umask (not mkstemp's private 0600), and leave no
// temporary file behind.
TEST(WriteFileAtomic, ReplacesTheFileWithTheUmaskMode) {
  TTempDir dir;
  const fs::path path = dir / "settings.ini";
  for (const TFileSync sync : {TFileSync::Durable, TFileSync::None}) {
    WriteFileAtomic(path, "old content, longer than the new");
    WriteFileAtomic(path, "new", sync);
    std::string text;
    ASSERT_TRUE(ReadFileText(path, text));
    EXPECT_EQ(text, "new");
    EXPECT_EQ(ModeOf(path), 0666 & ~ProcessUmask());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
  }
}

TEST(WriteFileAtomic, AFailureLeavesTheOldFileAndNoTemporaryFile) {
  TTempDir dir;
  const fs::path path = dir / "keep.xml";
  WriteFileAtomic(path, "<root/>");
  // The target is now a non-empty folder: the rename must fail.
  fs::remove(path);
  fs::create_directories(path / "inside");
  EXPECT_THROW(WriteFileAtomic(path, "<root>new</root>"), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(path / "inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
  // A missing folder fails before anything is written.
  EXPECT_THROW(WriteFileAtomic(dir / "no" / "such.ini", "x"), std::runtime_error);
}

// What crashed saves left behind goes; what a running writer, a recent
// fallback save or anyone else owns stays.
TEST(RemoveStaleTemporaryFiles, RemovesOnlyTheFilesOfWritersThatAreGone) {
  TTempDir dir;
  const std::string me = std::to_string(getpid()), dead = std::to_string(EndedProcessId());
  const struct {
    std::string Name;
    bool Old;  // written two hours ago
    bool Stays;
  } files[] = {
      {"Quirolex.ini.tmp" + dead + ".7", false, false},
      {"QR12.png.tmp" + dead + ".0", false, false},
      {"Quirolex.ini.tmp" + me + ".3", true, true},  // its writer is running
      {"Quirolex.ini.tmpAb3xZ9", true, false},
      {"Quirolex.ini.tmpAb3xZ8", false, true},       // may still be written
      {"Quirolex.ini", true, true},
      {"notes.tmp", true, true},
      {".tmp" + dead + ".1", true, true},
      {"data.tmp" + dead + ".x", true, true},
      {"data.tmpAb3xZ", true, true},
  };
  for (const auto& f : files) {
    WriteFileAtomic(dir / f.Name, "x");
    if (f.Old)
      fs::last_write_time(dir / f.Name, fs::file_time_type::clock::now() - std::chrono::hours(2));
  }
  fs::create_directory(dir / ("folder.tmp" + dead + ".2"));

  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.Path()), 3);
  for (const auto& f : files) EXPECT_EQ(fs::exists(dir / f.Name), f.Stays) << f.Name;
  EXPECT_TRUE(fs::is_directory(dir / ("folder.tmp" + dead + ".2")));
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir / "no such folder"), 0);
}

TEST(LastNamePart, KeepsOnlyAUsableLastPart) {
  const struct {
    const char* Given;
    const char* Expected;
  } cases[] = {
      {"cover.jpg", "cover.jpg"},
      {"images/2024/cover.jpg", "cover.jpg"},
      {"C:\\Quirolex\\Images\\_17.jpg", "_17.jpg"},
      {"C:photo.png", "photo.png"},
      // Nothing usable: refused alike wherever a server's name is saved.
      {"", ""},
      {".", ""},
      {"..", ""},
      {"images/..", ""},
      {"..\\..\\", ""},
      {"folder/", ""},
      // Dots that are part of a name stay.
      {"...", "..."},
      {"..hidden", "..hidden"},
  };
  for (const auto& c : cases) EXPECT_EQ(LastNamePart(c.Given), c.Expected) << c.Given;
}

}  // namespace
