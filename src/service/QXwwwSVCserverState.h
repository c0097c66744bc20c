// What the service leaves on disk for those who control it: the state file
// of the running process and the records of an installation (the systemd
// unit and the installed executable's path), read by the manager's pid-file
// backend where systemd does not run. All of it lives in the run folder
// <FolderBase>/run, apart from the unit, which goes to $QX_SYSTEMD_DIR
// (default /etc/systemd/system).
//
// Thread-safety: main() uses these on its own thread.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

class TQX8_WWWservice;

// <FolderBase>/run
std::filesystem::path ServiceRunFolder();
// run/QX8_WWW.state: "pid=<pid>" and "state=<starting|running|stopping>".
std::filesystem::path ServiceStateFile();
// run/QX8_WWW.installed: "exe=<absolute path of QX8_WWW>".
std::filesystem::path ServiceInstalledFile();
// $QX_SYSTEMD_DIR/QX8_WWWservice.service
std::filesystem::path ServiceUnitFile();

// The running process's state file: each Write replaces it atomically; the
// destructor removes it. A file that cannot be written is reported once in
// the log and never stops the service.
class TServiceStateFile {
 public:
  TServiceStateFile();
  ~TServiceStateFile();
  TServiceStateFile(const TServiceStateFile&) = delete;
  TServiceStateFile& operator=(const TServiceStateFile&) = delete;

  void Write(std::string_view aState);
  // Removes the file now (the destructor then has nothing to do).
  void Remove();

 private:
  const std::filesystem::path zPath;
  bool zWritten = false;
  bool zReported = false;
};

// The unit text for executable aExe (the template with its fields filled).
std::string ServiceUnitText(const std::string& aExe);

// Creates the product's folder tree (group-writable for "quirolex" when
// that group exists), writes the unit and the installed record, then runs
// ServiceAfterInstall; says on aOut what it did. Throws on failure.
void InstallService(TQX8_WWWservice& aService, std::ostream& aOut);
// Removes what InstallService wrote (not the data); says what it removed.
void UninstallService(std::ostream& aOut);
