// TAppInfo: who the running program is and where its files live: its
// version information, the product's folder tree below a base folder, the
// file names derived from the executable's name, the product settings file
// (PRODini), the start time and a stack of application states. Every value
// but the executable's path sits in a TCFG document, so the whole set can
// be handed out as XML text:
//
//   Start/UTC, VersionInfo/{Version,Build,Module,Product,Title,Company,
//   Copyright,Language}, Filename/{Command,Help,Log,Config,Product},
//   Folder/{base,Config,Temp,Backup,Restore,Data,Help,Image,Log,Sound,User}
//
// The base folder is <common data folder>/<Product>/v<Major>, so PRODini is
// <common data folder>/Quirolex/v8/Quirolex.ini for this build.
//
// Ownership: the process-wide owner creates gAppInfo after gClock and
// gSysInfo. Thread-safety: values are written at start-up on the main thread
// (the service also sets FolderImage once while it is created); the readers
// may then run on any thread, each read under XMLlock. The state stack has
// its own mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kxCFG.h"
#include "kxDateTime.h"
#include "kxVersionInfo.h"

// The application's state codes.
enum : std::uint16_t {
  asStarting = 2,
  asInitialising = 3,
  asConnecting = 4,
  asLoading = 5,
  asBackingUp = 6,
  asRestoring = 7,
  asReady = 8,
  asWorking = 9,
  asSearching = 10,
  asAborting = 11,
  asClosing = 12,
  asShutdown = 13,
};

// "Starting" ... "Shutdown" for the codes above, "Unknown" for any other.
std::string AppStateToStr(int aState);

// A stack of state codes; State is the top (1 when empty). Thread-safe.
class TAppState {
 public:
  TAppState();  // pushes asInitialising
  void Enter(std::uint16_t aAS);
  int Leave();  // pops and returns the top; 1 when empty
  int State() const;
  bool Ready() const { return State() == asReady; }
  bool Aborting() const { return State() == asAborting; }
  void Clear();
  std::string Text() const { return AppStateToStr(State()); }

 private:
  mutable std::mutex zLock;
  std::vector<int> zS;  // guarded by zLock
};

class TAppInfo {
 public:
  // aEXE: full path of the running executable; aVersion: its version
  // information; aCommonData: the machine's common data folder; aStartUTC:
  // the clock's reading at creation. Stores the version facts and the
  // folder names below <aCommonData>/<Product>/v<Major> (nothing is created).
  // Throws std::logic_error when aVersion has no version information.
  TAppInfo(std::string aEXE, const TVersionInfo& aVersion, const std::string& aCommonData,
           TDateTime aStartUTC);
  TAppInfo(const TAppInfo&) = delete;
  TAppInfo& operator=(const TAppInfo&) = delete;

  // Stores the folder tree below aBase and the file names derived from the
  // executable's name; with AutoCreate every folder is created (throws
  // std::filesystem::filesystem_error when that fails).
  void ResetFolders(const std::string& aBase, bool AutoCreate);
  // <FolderBase>/<Product>.ini: the product settings file.
  std::string PRODini() const;

  std::string FolderEXE() const;
  std::string FolderBase() const;
  std::string FolderConfig() const { return xFolder("Config"); }
  std::string FolderData() const { return xFolder("Data"); }
  std::string FolderHelp() const { return xFolder("Help"); }
  std::string FolderImage() const { return xFolder("Image"); }
  std::string FolderLog() const { return xFolder("Log"); }
  std::string FolderSound() const { return xFolder("Sound"); }
  std::string FolderBackup() const { return xFolder("Backup"); }
  std::string FolderRestore() const { return xFolder("Restore"); }
  std::string FolderTemp() const { return xFolder("Temp"); }
  std::string FolderUser() const { return xFolder("User"); }
  void SetFolderConfig(std::string_view aValue) { xSetFolder("Config", aValue); }
  void SetFolderData(std::string_view aValue) { xSetFolder("Data", aValue); }
  void SetFolderHelp(std::string_view aValue) { xSetFolder("Help", aValue); }
  void SetFolderImage(std::string_view aValue) { xSetFolder("Image", aValue); }
  void SetFolderLog(std::string_view aValue) { xSetFolder("Log", aValue); }
  void SetFolderSound(std::string_view aValue) { xSetFolder("Sound", aValue); }
  void SetFolderBackup(std::string_view aValue) { xSetFolder("Backup", aValue); }
  void SetFolderRestore(std::string_view aValue) { xSetFolder("Restore", aValue); }
  void SetFolderTemp(std::string_view aValue) { xSetFolder("Temp", aValue); }
  void SetFolderUser(std::string_view aValue) { xSetFolder("User", aValue); }

  const std::string& EXEname() const { return zEXE; }
  std::string CMDname() const { return xGet("Filename", "Command"); }
  std::string LOGname() const { return xGet("Filename", "Log"); }
  std::string HELPname() const { return xGet("Filename", "Help"); }
  std::string CFGname() const { return xGet("Filename", "Config"); }
  TDateTime StartTime() const;

  std::string VersionProduct() const { return xGet("VersionInfo", "Version"); }
  std::string VersionBuild() const { return xGet("VersionInfo", "Build"); }
  std::string Product() const { return xGet("VersionInfo", "Product"); }
  std::string Company() const { return xGet("VersionInfo", "Company"); }
  std::string Copyright() const { return xGet("VersionInfo", "Copyright"); }
  std::string Language() const { return xGet("VersionInfo", "Language"); }
  std::string Title() const { return xGet("VersionInfo", "Title"); }
  std::string ModuleType() const { return xGet("VersionInfo", "Module"); }
  std::uint16_t Major() const { return zMajor; }
  std::uint16_t Minor() const { return zMinor; }
  std::uint16_t Release() const { return zRelease; }
  std::uint16_t Build() const { return zBuild; }

  // The whole document as XML text; setting replaces it (throws
  // std::runtime_error for bad XML).
  std::string XML() const { return zCFG.XML(); }
  void SetXML(std::string_view aXML) { zCFG.SetXML(aXML); }

  void Enter(std::uint16_t aAS) { zAppState.Enter(aAS); }
  int Leave() { return zAppState.Leave(); }
  int State() const { return zAppState.State(); }
  bool Ready() const { return zAppState.Ready(); }
  bool Aborting() const { return zAppState.Aborting(); }
  TAppState& AppState() { return zAppState; }

  void LoadFromFile(const std::string& aFilename) { zCFG.LoadFromFile(aFilename); }
  void SaveToFile(const std::string& aFilename, bool aEncrypt) { zCFG.SaveAs(aFilename, aEncrypt); }

 private:
  std::string xGet(std::string_view aKey, std::string_view aName) const;
  std::string xFolder(std::string_view aName) const { return xGet("Folder", aName); }
  void xSetFolder(std::string_view aName, std::string_view aValue);

  TAppState zAppState;
  const std::string zEXE;
  std::uint16_t zMajor = 0, zMinor = 0, zRelease = 0, zBuild = 0;
  mutable TCFG zCFG;  // readers only create missing key elements, under XMLlock
};

// The process-wide instance; null outside the owner's lifetime.
extern TAppInfo* gAppInfo;

// Owns the instance behind gAppInfo: the running program's version
// information (see SetRunningVersion), the base folder below gSysInfo's
// common data folder and the start time from gClock.
// REQUIRES: gSysInfo and gClock exist.
class TAppInfoOwner {
 public:
  TAppInfoOwner();
  ~TAppInfoOwner();
  TAppInfoOwner(const TAppInfoOwner&) = delete;
  TAppInfoOwner& operator=(const TAppInfoOwner&) = delete;

 private:
  TAppInfo zAppInfo;
};
