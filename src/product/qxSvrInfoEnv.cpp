/*
 * Answers the server information record's questions about this machine and program by forwarding
 * to the process-wide gSysInfo, gAppInfo and gClock objects, to TFolderInfo, or to the kernel's
 * uname. Only ArchitectureName makes a decision, mapping uname's machine string to a name.
 */
#include "qxSvrInfoEnv.h"

#include <sys/utsname.h>

#include "kxApplicationInfo.h"
#include "kxDateTime.h"
#include "kxFolderInfo.h"
#include "kxLog.h"
#include "kxSystemClock.h"
#include "kxSystemInfo.h"

std::string SvrEnvLocalIPlist() { return gSysInfo->LocalIPlist(); }

std::string SvrEnvVersion() { return gAppInfo->VersionBuild(); }

std::string SvrEnvArchitecture() {
  utsname un{};
  if (::uname(&un) != 0) return "UNKNOWN OS architecture";
  return ArchitectureName(un.machine);
}

std::string ArchitectureName(std::string_view aMachine) {
  if (aMachine == "x86_64" || aMachine == "amd64") return "IntelX64";
  // Matches any four-character "i?86": "i386" and "i686" pass, but "ia64" and "i86pc" do not.
  if (aMachine.size() == 4 && aMachine[0] == 'i' && aMachine.substr(2) == "86") return "IntelX86";
  // Tested before the "arm" prefix check below, which "arm64" would also pass.
  if (aMachine == "aarch64" || aMachine == "arm64") return "ARM 64";
  if (aMachine.starts_with("arm")) return "ARM 32";
  return "UNKNOWN OS architecture";
}

std::string SvrEnvOpSys() {
  return gSysInfo->OSname() + " (" + gSysInfo->OSplatform() + " " + gSysInfo->OSversion() + ")";
}

int SvrEnvYear() { return gClock->Year(); }

void SvrEnvWriteInventory(IXMLNode aParent, std::string_view aName,
                          const std::filesystem::path& aFolder, std::string_view aPattern) {
  const IXMLNode node = aParent.append_child(std::string(aName).c_str());
  TFolderInfo inventory;
  inventory.SetFileSpec(aPattern);
  inventory.SetFolder(aFolder.string());
  inventory.WriteToXMLnode(node);
}
