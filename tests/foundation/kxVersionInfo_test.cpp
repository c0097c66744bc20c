/*
 * Tests the reading of version markers: field lists built by MakeVersionMarker, embedded in an
 * executable and found by scanning its bytes. The test binary embeds its own marker through
 * kTestMarker, so reading /proc/self/exe yields real values. VersionFileTest writes files with
 * hand-built markers buried in filler bytes to check field parsing, the version texts and the
 * rejection of malformed candidates. SetRunningVersion changes the marker a default-constructed
 * TVersionInfo uses and is reset with an empty argument.
 */
#include "kxVersionInfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kxDateTime.h"
#include "kxStrings.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

// This test program's own marker, as every one of our programs embeds one.
[[gnu::used]] constinit const auto kTestMarker =
    MakeVersionMarker("Tool", "kxVersionInfo_test", "Version marker test");

namespace {

// A marker text assembled at run time, so that the test binary itself holds
// no second well-formed marker.
std::string Marker(std::string_view aFields) {
  // Fields are NAME=VALUE pairs, each ended by the 0x1F separator as the callers write them,
  // between the head and end constants.
  return std::string(kVersionMarkerHead) + std::string(aFields) + std::string(kVersionMarkerEnd);
}

class VersionFileTest : public ::testing::Test {
 protected:
  // A binary-looking file with aContent between two blocks of noise.
  std::string File(const std::string& aName, const std::string& aContent) const {
    // The header bytes and 5000 filler bytes on each side place the marker deep inside the file,
    // so the reader must search rather than read at a fixed offset.
    const fs::path p = zDir / aName;
    std::ofstream out(p, std::ios::binary);
    const std::string noise(5000, '\x7F');
    out << std::string("\x7F" "ELF\0\0", 6) << noise << aContent << noise;
    return p.string();
  }
  // Declared before zDir so it is constructed first; zDir takes its path during member
  // initialisation.
  TTempDir zTemp;
  const fs::path zDir = zTemp.Path();
};

TEST(VersionInfo, ModuleTypeTexts) {
  const char* texts[] = {"Unknown", "Server", "ServerAddIn", "Client",
                         "Utility", "Tool",   "Admin",       "Internal"};
  // Relies on the enum running consecutively from mtUnknown to mtInternal, so that t indexes
  // texts.
  for (int t = mtUnknown; t <= mtInternal; ++t)
    EXPECT_EQ(ModuleTypeToStr(static_cast<TModuleType>(t)), texts[t]);
  // Parsing ignores case but not surrounding spaces, and "Internal" does not parse back, giving
  // mtUnknown.
  const struct {
    const char* text;
    TModuleType type;
  } parsed[] = {{"serveraddin", mtServerAddin}, {"UTILITY", mtUtility}, {"Admin", mtAdmin},
                {"Internal", mtUnknown},        {"", mtUnknown},        {"Server ", mtUnknown}};
  for (const auto& p : parsed) EXPECT_EQ(StrToModuleType(p.text), p.type) << p.text;
}

TEST(VersionInfo, OurOwnExecutableCarriesItsMarker) {
  const TVersionInfo v("/proc/self/exe");
  ASSERT_TRUE(v.HasVerInfo());
  EXPECT_EQ(v.FileName(), "/proc/self/exe");
  EXPECT_EQ(v.Major(), 8);
  EXPECT_EQ(v.Minor(), 8);
  EXPECT_EQ(v.Release(), 18);
  EXPECT_EQ(v.Build(), 966);
  EXPECT_EQ(v.Version(), "8.8r");
  EXPECT_EQ(v.BuildVersion(), "8.8r [966]");
  EXPECT_EQ(v.Caption(), "Quirolex v8.8r [966]");
  EXPECT_EQ(v.Product(), "Quirolex");
  EXPECT_EQ(v.ModuleType(), mtTool);
  EXPECT_EQ(v.Title(), "Version marker test");
  EXPECT_EQ(v.InternalName(), "kxVersionInfo_test");
  EXPECT_EQ(v.VerStrings("CompanyName"), "Quirolex");
  EXPECT_EQ(v.VerStrings("NoSuchString"), "");
  EXPECT_EQ(v.TranslationCount(), 1);
  const int year = DecodeDateTime(Now()).Year;
  EXPECT_EQ(v.Copyright(), "\xC2\xA9" "2012-" + std::to_string(year) + " Quirolex");
}

TEST(VersionInfo, RunningProgramUsesTheDeclaredMarker) {
  const TVersionInfo plain;  // the test main declares no marker
  ASSERT_TRUE(plain.HasVerInfo());
  EXPECT_EQ(plain.BuildVersion(), "8.8r [966]");
  EXPECT_EQ(plain.Product(), "Quirolex");
  EXPECT_EQ(plain.ModuleType(), mtUnknown);
  EXPECT_EQ(fs::path(plain.FileName()).filename(), "kxVersionInfo_test");

  SetRunningVersion(kTestMarker.Text());
  const TVersionInfo declared;
  // Resetting at once keeps the declared marker away from later tests; the object built in between
  // keeps its values.
  SetRunningVersion({});
  EXPECT_EQ(declared.ModuleType(), mtTool);
  EXPECT_EQ(declared.Title(), "Version marker test");
}

TEST_F(VersionFileTest, VersionTextsFromTheFileVersion) {
  // The release number is added to the character before 'a': 1 gives a, 18 gives r, 26 gives z and
  // 0 gives a backtick. From 27 on there is no letter. The build number follows in brackets, and
  // parts missing from the FileVersion count as 0.
  const struct {
    const char* file_version;
    const char* version;
    const char* build_version;
  } rows[] = {
      {"8.8.18.966", "8.8r", "8.8r [966]"},
      {"8.8.1.0", "8.8a", "8.8a [0]"},
      {"8.8.26.3", "8.8z", "8.8z [3]"},
      {"8.8.27.3", "8.8", "8.8 [3]"},  // no letter from 27 on
      {"8.8.0.4", "8.8`", "8.8` [4]"},  // the character before "a"
      {"65535.0.300.65535", "65535.0", "65535.0 [65535]"},
      {"9.1", "9.1`", "9.1` [0]"},  // missing parts are 0
  };
  for (const auto& r : rows) {
    const TVersionInfo v(File("app", Marker("ProductName=Quirolex\x1F" "FileVersion=" +
                                            std::string(r.file_version) + "\x1F")));
    ASSERT_TRUE(v.HasVerInfo()) << r.file_version;
    EXPECT_EQ(v.Version(), r.version) << r.file_version;
    EXPECT_EQ(v.BuildVersion(), r.build_version) << r.file_version;
  }
}

TEST_F(VersionFileTest, ModuleStringOfAFile) {
  // The Module value matches regardless of case.
  const TVersionInfo lower(File("svc", Marker("FileVersion=8.8.18.966\x1FModule=serveraddin\x1F")));
  EXPECT_EQ(lower.ModuleType(), mtServerAddin);
  const TVersionInfo none(File("none", Marker("FileVersion=8.8.18.966\x1F")));
  ASSERT_TRUE(none.HasVerInfo());
  EXPECT_EQ(none.ModuleType(), mtUnknown);
  EXPECT_EQ(ModuleTypeToStr(none.ModuleType()), "Unknown");
  // A marker without ProductName leaves Product empty; a file with no marker reads Unknown
  // instead.
  EXPECT_EQ(none.Product(), "");
}

TEST_F(VersionFileTest, FilesWithoutVersionInformation) {
  const std::string head(kVersionMarkerHead);
  const struct {
    const char* name;
    std::string content;
  } rows[] = {
      {"plain", "just some bytes"},
      {"nul", head + std::string("\0", 1)},  // the head as a C string literal
      {"badversion", Marker("FileVersion=8.x.1.1\x1F")},
      {"toolarge", Marker("FileVersion=8.70000.1.1\x1F")},
      {"noversion", Marker("ProductName=Quirolex\x1F")},
      {"noequals", Marker("FileVersion=8.8.18.966\x1FModule\x1F")},
      {"unterminated", Marker("FileVersion=8.8.18.966")},
      {"noend", head + "FileVersion=8.8.18.966\x1F" + std::string(kMaxMarkerSize, 'x')},
  };
  for (const auto& r : rows) {
    const TVersionInfo v(File(r.name, r.content));
    EXPECT_FALSE(v.HasVerInfo()) << r.name;
    EXPECT_EQ(v.Product(), "Unknown") << r.name;
    EXPECT_EQ(v.Major() * 1000 + v.Minor() * 100 + v.Release() * 10 + v.Build(), 1111) << r.name;
    EXPECT_EQ(v.FileName(), "") << r.name;
    EXPECT_EQ(v.ModuleType(), mtUnknown) << r.name;
    EXPECT_THROW(v.VerStrings("ProductName"), std::logic_error) << r.name;
  }
  // Missing files, folders and empty files also give no information, and none of them throws.
  EXPECT_FALSE(TVersionInfo((zDir / "missing").string()).HasVerInfo());
  EXPECT_FALSE(TVersionInfo(zDir.string()).HasVerInfo());  // a folder
  std::ofstream(zDir / "empty").close();
  EXPECT_FALSE(TVersionInfo((zDir / "empty").string()).HasVerInfo());

  // A broken candidate does not hide a good marker after it.
  const TVersionInfo second(File("second", head + std::string("\0", 1) +
                                               Marker("FileVersion=2.3.4.5\x1F")));
  // The NUL cuts the first candidate short; the scan must go on to the full marker after it, whose
  // release 4 gives the letter d.
  EXPECT_TRUE(second.HasVerInfo());
  EXPECT_EQ(second.BuildVersion(), "2.3d [5]");
}

}  // namespace
