// TSysInfo: facts about this machine and the account the program runs as,
// gathered once at start (user, host name, IPv4 addresses, processor, OS,
// standard folders, memory) and kept in a TCFG document whose text the XML
// property hands out. gSysInfo is the process-wide instance; the
// application information takes the product's base folder from its
// FolderCommonData.
//
// Folders: FolderCommonData is $QX_DATA_DIR when set and non-empty, else
// /var/lib, whoever runs the program, so the service and the manager share
// one settings file. The user's own folders follow XDG: FolderUser is
// $XDG_DATA_HOME (~/.local/share), the documents, pictures, videos and
// music folders come from $XDG_CONFIG_HOME/user-dirs.dirs.
//
// External address: asked only when $QX_EXTERNAL_IP_URL is set and not
// empty, with one bounded HTTP GET (see FetchExternalIPv4); otherwise no
// request is made and the stored address stays empty.
//
// Ownership: the process-wide owner creates gSysInfo after gClock and before
// gAppInfo. Thread-safety: filled on the main thread at start; afterwards
// the property readers may run on any thread (each read holds XMLlock).
// Reload and SetXML must not run beside other calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kxCFG.h"

// The folder shared by every user of the machine: $QX_DATA_DIR, else /var/lib.
std::string CommonDataFolder();

// One GET of aURL whose whole body (trimmed) must be an IPv4 address.
// Connect time-out aConnectMs, whole transfer aTotalMs; redirects are not
// followed; HTTP errors, bodies over 64 bytes and anything that is not an
// IPv4 address give "". Never throws.
std::string FetchExternalIPv4(const std::string& aURL, long aConnectMs = 2000,
                              long aTotalMs = 3000);

// The address to present as this machine's: the only one of a list, else
// the first that starts with neither "127." nor "169.", else "127.0.0.1".
std::string PickLocalIP(std::string_view aCommaList);

class TSysInfo {
 public:
  // Creates the document and gathers everything (Reload). Throws
  // std::system_error when the user's account name cannot be read.
  TSysInfo();
  TSysInfo(const TSysInfo&) = delete;
  TSysInfo& operator=(const TSysInfo&) = delete;

  // Gathers every value again.
  void Reload();

  std::string ComputerName() const;      // "Unknown" when the host name is unknown
  std::string LoggedInUserName() const;  // "?": nothing stores it
  std::string UserName() const;          // the effective user's account name
  std::string Architecture() const;
  std::string Processor() const;
  std::string OSplatform() const;
  std::string OSname() const;
  std::string OSversion() const;
  std::uint32_t MemoryAvailMB() const;
  std::uint32_t MemoryTotalMB() const;
  std::string LocalIP() const;      // PickLocalIP of LocalIPlist
  std::string LocalIPlist() const;  // comma-separated, "127.0.0.1" when none
  std::string ExternalIP() const;   // "127.0.0.1" when unknown
  std::string FolderTemp() const;   // ends with "/"
  std::string FolderCommonData() const;
  std::string FolderData() const;
  std::string FolderUser() const;
  std::string FolderUserDocs() const;
  std::string FolderUserPictures() const;
  std::string FolderUserVideo() const;
  std::string FolderUserMusic() const;

  // The document's text after refreshing the two memory values; setting
  // replaces the document (throws std::runtime_error for bad XML).
  std::string XML();
  void SetXML(std::string_view aXML);

 private:
  void xReadMemory();
  std::string xGet(std::string_view aKey, std::string_view aName, std::string_view aDefault) const;

  mutable TCFG zCFG;  // readers only create missing key elements, under XMLlock
};

// The process-wide instance; null outside the owner's lifetime.
extern TSysInfo* gSysInfo;

// Owns the instance behind gSysInfo and sets/clears the pointer.
class TSysInfoOwner {
 public:
  TSysInfoOwner();
  ~TSysInfoOwner();
  TSysInfoOwner(const TSysInfoOwner&) = delete;
  TSysInfoOwner& operator=(const TSysInfoOwner&) = delete;

 private:
  TSysInfo zSysInfo;
};
