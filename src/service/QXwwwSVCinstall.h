// Installing from a build (QX8_WWW --install / --uninstall): the product's
// folder tree (group-writable for the service's account), the systemd unit
// written from its template, the record of the installed executable, and
// the hand-over of what the run created to the service's account. The
// Debian package does the same through its own files; this is for a build
// from source.
//
// Thread-safety: main() uses these on its own thread.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

class TQX8_WWWservice;

// The account the installed unit runs the service as; its group is staff's.
inline constexpr const char* kServiceAccount = "quirolex";

// $QX_SYSTEMD_DIR/QX8_WWWservice.service (default folder /etc/systemd/system)
std::filesystem::path ServiceUnitFile();

// The unit text for executable aExe (the template with its fields filled).
std::string ServiceUnitText(const std::string& aExe);

// Creates the product's folder tree (group-writable for "quirolex" when
// that group exists), writes the unit and the installed record, then runs
// ServiceAfterInstall; says on aOut what it did. Throws on failure.
void InstallService(TQX8_WWWservice& aService, std::ostream& aOut);
// Stops and disables the unit when a running systemd has it, then removes
// what InstallService wrote (not the data); says what it did. Throws when
// the unit cannot be stopped (nothing is removed then) or a file cannot be
// removed.
void UninstallService(std::ostream& aOut);

// Modes of the data tree: the group may write everything (staff run the
// settings window), and new entries inherit the group from their folder.
inline constexpr mode_t kTreeFolderMode = 02775;
inline constexpr mode_t kTreeFileMode = 0664;

// What --install and --uninstall leave in the data tree must stay writable
// by the service, which runs as its own account: each file or folder that
// this run created or replaced (the settings file, a new log, the web root)
// is handed to that account with the tree's modes. Entries already there
// and unchanged keep their owner.
class TDataTreeHandOver {
 public:
  explicit TDataTreeHandOver(std::filesystem::path aTree);

  // Hands over what changed since construction; says on aOut what it did.
  // Does nothing unless this process runs as root and the account exists.
  void Finish(std::ostream& aOut) const;

 private:
  struct TEntry {
    ino_t Inode = 0;
    timespec Modified{};
    uid_t Uid = 0;
    bool Folder = false;
    bool Same(const TEntry& aOther) const;
  };

  // Regular files and folders of the tree (its root included); links are
  // never followed.
  void xScan(std::map<std::string, TEntry>& aEntries) const;
  static void xAdd(const std::filesystem::path& aPath, std::map<std::string, TEntry>& aEntries);

  const std::filesystem::path zTree;
  std::map<std::string, TEntry> zBefore;
};
