// What the running service leaves on disk for those who control it: the
// state file of the running process and the record of an installation (the
// installed executable's path), read by the manager's pid-file backend
// where systemd does not run. All of it lives in the run folder
// <FolderBase>/run.
//
// Thread-safety: main() uses these on its own thread.
#pragma once

#include <filesystem>
#include <string_view>

// <FolderBase>/run
std::filesystem::path ServiceRunFolder();
// run/QX8_WWW.state: "pid=<pid>" and "state=<starting|running|stopping>".
std::filesystem::path ServiceStateFile();
// run/QX8_WWW.installed: "exe=<absolute path of QX8_WWW>".
std::filesystem::path ServiceInstalledFile();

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
