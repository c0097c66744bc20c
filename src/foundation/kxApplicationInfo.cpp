/*
 * Fills a TAppInfo's settings document once, at construction, with the start time, the version
 * facts and a folder tree, after which almost every getter is a look-up in that document by
 * section and name. ResetFolders lays out the folder tree and must run after the product name is
 * stored, because the product file name is built from it. TAppInfoOwner builds the instance from
 * the running executable and publishes it through gAppInfo.
 */
#include "kxApplicationInfo.h"

#include <filesystem>
#include <stdexcept>

#include "kxStrings.h"
#include "kxSystemClock.h"
#include "kxSystemInfo.h"

namespace fs = std::filesystem;

TAppInfo* gAppInfo = nullptr;

namespace {

// Folder names stored under "Folder": "base" is the base folder itself, and every other entry is a
// subfolder of it with the same name.
constexpr std::string_view kFolders[] = {"base", "Config", "Temp",  "Backup", "Restore", "Data",
                                         "Help", "Image",  "Log",   "Sound",  "User"};

std::string Join(std::string_view aFolder, std::string_view aName) {
  return (fs::path(aFolder) / fs::path(aName)).string();
}

// Path of the running executable, read from the Linux /proc link; it is empty when the link cannot
// be read, and the derived command name is then empty too.
std::string RunningExe() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

}  // namespace

std::string AppStateToStr(int aState) {
  static constexpr std::string_view kTexts[] = {
      "Starting", "Initialising", "Connecting", "Loading",  "Backing Up", "Restoring",
      "Ready",    "Working",      "Searching",  "Aborting", "Closing",    "Shutdown"};
  // Codes map onto the table by their offset from asStarting, so asReady (8) gives index 6,
  // "Ready"; 1, the code an empty stack reports, gives "Unknown".
  if (aState < asStarting || aState > asShutdown) return "Unknown";
  return std::string(kTexts[aState - asStarting]);
}

TAppState::TAppState() { zS.push_back(asInitialising); }

void TAppState::Enter(std::uint16_t aAS) {
  std::scoped_lock lock(zLock);
  zS.push_back(aAS);
}

// An empty stack stays empty and reports 1, which is not one of the state codes.
int TAppState::Leave() {
  std::scoped_lock lock(zLock);
  if (zS.empty()) return 1;
  const int top = zS.back();
  zS.pop_back();
  return top;
}

int TAppState::State() const {
  std::scoped_lock lock(zLock);
  return zS.empty() ? 1 : zS.back();
}

void TAppState::Clear() {
  std::scoped_lock lock(zLock);
  zS.clear();
}

TAppInfo::TAppInfo(std::string aEXE, const TVersionInfo& aVersion, const std::string& aCommonData,
                   TDateTime aStartUTC)
    : zEXE(std::move(aEXE)) {
  zCFG.SetValue("Start", "UTC", aStartUTC);
  if (!aVersion.HasVerInfo())
    throw std::logic_error("The application does NOT have Version Information");
  zMajor = aVersion.Major();
  zMinor = aVersion.Minor();
  zRelease = aVersion.Release();
  zBuild = aVersion.Build();
  zCFG.SetValue("VersionInfo", "Version", aVersion.Version());
  zCFG.SetValue("VersionInfo", "Build", aVersion.BuildVersion());
  zCFG.SetValue("VersionInfo", "Module", ModuleTypeToStr(aVersion.ModuleType()));
  zCFG.SetValue("VersionInfo", "Product", aVersion.Product());
  zCFG.SetValue("VersionInfo", "Title", aVersion.Title());
  zCFG.SetValue("VersionInfo", "Company", aVersion.Company());
  zCFG.SetValue("VersionInfo", "Copyright", aVersion.Copyright());
  zCFG.SetValue("VersionInfo", "Language", aVersion.Language());
  // With a common data folder "/srv/common", product "P" and major version 8, the base becomes
  // "/srv/common/P/v8"; nothing is created on disk here.
  ResetFolders(Join(Join(aCommonData, aVersion.Product()), "v" + IntToStr(zMajor)), false);
}

void TAppInfo::ResetFolders(const std::string& aBase, bool AutoCreate) {
  const std::string command = fs::path(zEXE).stem().string();
  zCFG.SetValue("Filename", "Command", command);
  for (const std::string_view name : kFolders) {
    const std::string path = name == "base" ? aBase : Join(aBase, name);
    zCFG.SetValue("Folder", name, path);
    if (AutoCreate) fs::create_directories(path);
  }
  // These read the folders the loop has just stored, so they follow any new base; for example,
  // executable "/opt/x/server" gives "<base>/Log/server.log".
  zCFG.SetValue("Filename", "Help", Join(FolderHelp(), command + ".htm"));
  zCFG.SetValue("Filename", "Log", Join(FolderLog(), command + ".log"));
  zCFG.SetValue("Filename", "Config", Join(FolderConfig(), command + ".cfg"));
  zCFG.SetValue("Filename", "Product", Join(FolderConfig(), Product() + ".cfg"));
}

std::string TAppInfo::PRODini() const { return Join(FolderBase(), Product() + ".ini"); }

std::string TAppInfo::FolderEXE() const { return fs::path(zEXE).parent_path().string(); }

std::string TAppInfo::FolderBase() const {
  return zCFG.GetValue("Folder", "base", gSysInfo->FolderCommonData());
}

TDateTime TAppInfo::StartTime() const { return zCFG.GetValue("Start", "UTC", 0.0); }

std::string TAppInfo::xGet(std::string_view aKey, std::string_view aName) const {
  return zCFG.GetValue(aKey, aName, std::string_view());
}

void TAppInfo::xSetFolder(std::string_view aName, std::string_view aValue) {
  zCFG.SetValue("Folder", aName, aValue);
}

TAppInfoOwner::TAppInfoOwner()
    : zAppInfo(RunningExe(), TVersionInfo(), gSysInfo->FolderCommonData(), gClock->UTC()) {
  // Published only once the member is built, so a constructor that throws leaves gAppInfo null.
  gAppInfo = &zAppInfo;
}

TAppInfoOwner::~TAppInfoOwner() { gAppInfo = nullptr; }
