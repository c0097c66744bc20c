/*
 * Checks TAppInfo, which is built from an executable path, a version record, a common data folder
 * and a start time. It checks the names it derives, the XML document it keeps, folder resets,
 * saving and loading, and single setters. VersionOf writes a file holding the version marker
 * around the given fields and reads it back as a TVersionInfo. The fixture does this in a fresh
 * temporary folder for each test. Further tests cover the TAppState stack, AppStateToStr, and the
 * process-wide gAppInfo and gSysInfo.
 */
#include "kxApplicationInfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kxSystemInfo.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Version information of a file carrying the marker with aFields.
TVersionInfo VersionOf(const fs::path& aDir, const std::string& aFields) {
  // Each call rewrites the same file, so a second call in one test replaces the first one's bytes.
  const fs::path file = aDir / "prog";
  std::ofstream(file, std::ios::binary)
      << std::string(kVersionMarkerHead) << aFields << std::string(kVersionMarkerEnd);
  return TVersionInfo(file.string());
}

class AppInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fourth number of FileVersion, 966, becomes Build; the first two give Major 8 and the
    // "8.8r" product version.
    zVersion = VersionOf(zDir,
                         "FileVersion=8.8.18.966\x1FProductName=Quirolex\x1FModule=ServerAddIn\x1F"
                         "CompanyName=Quirolex\x1F" "FileDescription=Web catalogue\x1F"
                         "Language=English (United States)\x1F");
  }

  TTempDir zTemp;
  // zTemp is declared first, so it exists before zDir is initialised from it.
  const fs::path zDir = zTemp.Path();
  // TVersionInfo needs a path, so this one starts from an empty path; SetUp assigns the one read
  // from the file.
  TVersionInfo zVersion{""};
};

TEST_F(AppInfoTest, DocumentHoldsVersionFoldersAndFileNames) {
  TAppInfo app("/opt/quirolex/bin/QX8_WWW", zVersion, "/data/common", 45123.25);
  EXPECT_EQ(app.VersionProduct(), "8.8r");
  EXPECT_EQ(app.VersionBuild(), "8.8r [966]");
  EXPECT_EQ(app.ModuleType(), "ServerAddIn");
  EXPECT_EQ(app.Product(), "Quirolex");
  EXPECT_EQ(app.Title(), "Web catalogue");
  EXPECT_EQ(app.Language(), "English (United States)");
  EXPECT_EQ(app.Company(), "Quirolex");
  EXPECT_TRUE(app.Copyright().starts_with("\xC2\xA9" "2012-"));
  EXPECT_EQ(app.Major(), 8);
  EXPECT_EQ(app.Build(), 966);
  EXPECT_DOUBLE_EQ(app.StartTime(), 45123.25);

  // Every folder and file name below derives from this base, except FolderEXE and EXEname, which
  // come from the executable path.
  const std::string base = "/data/common/Quirolex/v8";
  EXPECT_EQ(app.FolderBase(), base);
  EXPECT_EQ(app.PRODini(), base + "/Quirolex.ini");
  EXPECT_EQ(app.FolderEXE(), "/opt/quirolex/bin");
  EXPECT_EQ(app.EXEname(), "/opt/quirolex/bin/QX8_WWW");
  EXPECT_EQ(app.CMDname(), "QX8_WWW");
  EXPECT_EQ(app.LOGname(), base + "/Log/QX8_WWW.log");
  EXPECT_EQ(app.HELPname(), base + "/Help/QX8_WWW.htm");
  EXPECT_EQ(app.CFGname(), base + "/Config/QX8_WWW.cfg");
  // Pointers to member functions let one loop check each folder getter against its subfolder name.
  const struct {
    std::string (TAppInfo::*get)() const;
    const char* sub;
  } folders[] = {{&TAppInfo::FolderConfig, "Config"}, {&TAppInfo::FolderTemp, "Temp"},
                 {&TAppInfo::FolderBackup, "Backup"}, {&TAppInfo::FolderRestore, "Restore"},
                 {&TAppInfo::FolderData, "Data"},     {&TAppInfo::FolderHelp, "Help"},
                 {&TAppInfo::FolderImage, "Image"},   {&TAppInfo::FolderLog, "Log"},
                 {&TAppInfo::FolderSound, "Sound"},   {&TAppInfo::FolderUser, "User"}};
  for (const auto& f : folders) EXPECT_EQ((app.*f.get)(), base + "/" + f.sub);
  // The constructor only computes names; nothing is created on disk.
  EXPECT_FALSE(fs::exists(base));  // names only

  // The document's sections in the order they were first written.
  TCFG doc;
  doc.SetXML(app.XML());
  std::vector<std::string> sections;
  for (IXMLNode n : doc.KeyNode("").children()) sections.push_back(n.name());
  EXPECT_EQ(sections, (std::vector<std::string>{"Start", "VersionInfo", "Filename", "Folder"}));
  // The product's Filename entry sits in Config and ends in .cfg, while PRODini sits in the base
  // and ends in .ini.
  EXPECT_EQ(doc.GetValue("Filename", "Product", ""), base + "/Config/Quirolex.cfg");
}

TEST_F(AppInfoTest, ProductSettingsFileBelowTheSharedDataFolder) {
  // The chain the service and the manager both follow: QX_DATA_DIR ->
  // FolderCommonData -> FolderBase -> PRODini.
  const char* old = std::getenv("QX_DATA_DIR");
  // The value is copied because setenv may invalidate the pointer getenv returned.
  const std::string saved = old ? old : "";
  const std::string data = (zDir / "shared").string();
  ::setenv("QX_DATA_DIR", data.c_str(), 1);
  const TSysInfo sys;
  TAppInfo app("/usr/bin/QX8_WWWmgr", zVersion, sys.FolderCommonData(), 1.0);
  EXPECT_EQ(app.PRODini(), data + "/Quirolex/v8/Quirolex.ini");
  ::unsetenv("QX_DATA_DIR");
  // With the variable unset, FolderCommonData falls back to its default folder.
  EXPECT_EQ(TAppInfo("/x/y", zVersion, TSysInfo().FolderCommonData(), 1.0).PRODini(),
            "/var/lib/Quirolex/v8/Quirolex.ini");
  // The variable is restored only if it was set before; otherwise it stays unset.
  if (old) ::setenv("QX_DATA_DIR", saved.c_str(), 1);
}

TEST_F(AppInfoTest, ResetFoldersRenamesOrCreates) {
  TAppInfo app("/bin/QX8_WWW", zVersion, "/data", 1.0);
  const fs::path base = zDir / "tree";
  // With false only the names change; no folder is created.
  app.ResetFolders(base.string(), false);
  EXPECT_FALSE(fs::exists(base));
  EXPECT_EQ(app.FolderBase(), base.string());
  EXPECT_EQ(app.FolderImage(), (base / "Image").string());
  EXPECT_EQ(app.LOGname(), (base / "Log" / "QX8_WWW.log").string());
  EXPECT_EQ(app.PRODini(), (base / "Quirolex.ini").string());

  app.SetFolderImage("/srv/images");
  // With true every subfolder is created, and names set earlier, such as FolderImage, are replaced
  // by the defaults.
  app.ResetFolders(base.string(), true);  // overwrites what was set
  EXPECT_EQ(app.FolderImage(), (base / "Image").string());
  for (const char* sub : {"Config", "Temp", "Backup", "Restore", "Data", "Help", "Image", "Log",
                          "Sound", "User"})
    EXPECT_TRUE(fs::is_directory(base / sub)) << sub;

  // A folder that cannot be created raises.
  std::ofstream(zDir / "file").close();
  // A regular file stands at the base path, so creating the subfolders fails with
  // filesystem_error.
  EXPECT_THROW(app.ResetFolders((zDir / "file").string(), true), fs::filesystem_error);
}

TEST_F(AppInfoTest, SettingOneFolderChangesOnlyThatValue) {
  TAppInfo app("/bin/QX8_WWW", zVersion, "/data", 1.0);
  TCFG before;
  before.SetXML(app.XML());
  app.SetFolderTemp("/scratch");
  TCFG after;
  after.SetXML(app.XML());
  EXPECT_EQ(after.GetValue("Folder", "Temp", ""), "/scratch");
  // Temp is copied back and the "changed" attribute is dropped on both documents, so equal XML
  // proves that the setter touched nothing else.
  after.SetValue("Folder", "Temp", before.GetValue("Folder", "Temp", ""));
  after.KeyNode("").remove_attribute("changed");
  before.KeyNode("").remove_attribute("changed");
  EXPECT_EQ(after.XML(), before.XML());
}

TEST_F(AppInfoTest, RequiresVersionInformation) {
  const TVersionInfo none((zDir / "missing").string());
  try {
    // Without version information the constructor throws logic_error with this text.
    TAppInfo app("/bin/x", none, "/data", 1.0);
    FAIL() << "created without version information";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "The application does NOT have Version Information");
  }
}

TEST_F(AppInfoTest, DocumentSurvivesAnEncipheredFile) {
  TAppInfo app("/bin/QX8_WWW", zVersion, "/data", 2.0);
  const std::string file = (zDir / "app.cfg").string();
  // The true argument writes the enciphered form that the test name refers to.
  app.SaveToFile(file, true);
  TAppInfo other("/bin/other", VersionOf(zDir, "FileVersion=1.2.3.4\x1F"), "/elsewhere", 3.0);
  // Loading replaces the values other got from its own constructor: PRODini, VersionBuild and
  // StartTime all come from app.
  other.LoadFromFile(file);
  EXPECT_EQ(other.PRODini(), "/data/Quirolex/v8/Quirolex.ini");
  EXPECT_EQ(other.VersionBuild(), "8.8r [966]");
  EXPECT_DOUBLE_EQ(other.StartTime(), 2.0);
}

TEST(AppState, Stack) {
  TAppState s;
  // A new stack starts at state 3, "Initialising".
  EXPECT_EQ(s.State(), 3);
  EXPECT_EQ(s.Text(), "Initialising");
  s.Enter(asReady);
  EXPECT_TRUE(s.Ready());
  s.Enter(asAborting);
  EXPECT_TRUE(s.Aborting());
  EXPECT_FALSE(s.Ready());
  // Leave pops the top state and returns it; Ready then shows again.
  EXPECT_EQ(s.Leave(), asAborting);
  EXPECT_EQ(s.Text(), "Ready");
  s.Clear();
  EXPECT_EQ(s.State(), 1);
  // On an empty stack Leave returns 1 and Text reads "Unknown".
  EXPECT_EQ(s.Leave(), 1);  // empty: nothing to pop
  EXPECT_EQ(s.Text(), "Unknown");

  const char* texts[] = {"Unknown",   "Unknown",  "Starting", "Initialising", "Connecting",
                         "Loading",   "Backing Up", "Restoring", "Ready",      "Working",
                         "Searching", "Aborting", "Closing",  "Shutdown",     "Unknown"};
  // Codes 0, 1 and 14 all give "Unknown"; codes 2 to 13 each have their own text.
  for (int code = 0; code <= 14; ++code) EXPECT_EQ(AppStateToStr(code), texts[code]) << code;
}

TEST(AppInfoProcess, ProcessWideInstanceFromTheRunningProgram) {
  ASSERT_NE(gAppInfo, nullptr);
  ASSERT_NE(gSysInfo, nullptr);
  // gAppInfo describes the running test binary, so its command name is the test executable's name
  // and its version is the marker built into it.
  EXPECT_EQ(gAppInfo->CMDname(), "kxApplicationInfo_test");
  EXPECT_EQ(gAppInfo->VersionBuild(), "8.8r [966]");
  EXPECT_EQ(gAppInfo->ModuleType(), "Unknown");  // the test main declares no module
  EXPECT_EQ(gAppInfo->FolderBase(), gSysInfo->FolderCommonData() + "/Quirolex/v8");
  EXPECT_GT(gAppInfo->StartTime(), 40000);
  EXPECT_EQ(gAppInfo->State(), asInitialising);
}

}  // namespace
