/*
 * Builds the run folder's paths and keeps the running process's state file: Write records this
 * process's id and a state through WriteServiceState, and Remove, or the destructor, deletes the
 * file only after a write succeeded.
 */
#include "QXwwwSVCstateFile.h"

#include <unistd.h>

#include "kxApplicationInfo.h"
#include "kxLog.h"
#include "kxServiceState.h"

namespace fs = std::filesystem;

fs::path ServiceRunFolder() { return fs::path(gAppInfo->FolderBase()) / "run"; }
fs::path ServiceStateFile() { return ServiceRunFolder() / "QX8_WWW.state"; }
fs::path ServiceInstalledFile() { return ServiceRunFolder() / "QX8_WWW.installed"; }

TServiceStateFile::TServiceStateFile() : zPath(ServiceStateFile()) {}

TServiceStateFile::~TServiceStateFile() { Remove(); }

void TServiceStateFile::Remove() {
  // Without a successful write, a file already at the path is left alone.
  if (!zWritten) return;
  std::error_code ec;
  fs::remove(zPath, ec);
  zWritten = false;
}

void TServiceStateFile::Write(std::string_view aState) {
  try {
    WriteServiceState(zPath, getpid(), aState);
    zWritten = true;
  } catch (const std::exception& e) {
    // Each Write tries again, but only the first failure reaches the log.
    if (zReported) return;
    zReported = true;
    gLogger->Log("State file NOT written : " + std::string(e.what()));
  }
}
