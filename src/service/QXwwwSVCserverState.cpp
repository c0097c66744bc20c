/*
 * Places the service's run-time files in the base folder's "run" subfolder, and installs or
 * removes its systemd unit. TServiceStateFile writes the process id and a state word to the state
 * file, and removes that file on destruction only after one of its writes succeeded.
 * InstallService creates the product folders and writes the unit from ServiceUnitText. It then has
 * the service object rewrite the unit's Description line and records the executable's path in the
 * installed file. UninstallService removes the unit and that record, reporting on each file.
 */
#include "QXwwwSVCserverState.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "QXwwwSVCserver.h"
#include "QXwwwSVCunit.h"
#include "kxApplicationInfo.h"
#include "kxFiles.h"
#include "kxLog.h"
#include "kxServiceState.h"
#include "kxStrings.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kServiceAccount = "quirolex";

std::string Env(const char* aName) {
  const char* value = std::getenv(aName);
  return value ? value : "";
}

// systemd's quoting for one word of a command line or an assignment.
std::string UnitQuoted(std::string_view aText) {
  // A word with no space, tab, quote or backslash is left as it is; otherwise each quote and
  // backslash gets a backslash before it and the whole is wrapped in quotes, so a b"c becomes "a
  // b\"c".
  if (aText.find_first_of(" \t\"\\") == std::string_view::npos) return std::string(aText);
  std::string text = "\"";
  for (const char c : aText) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text + "\"";
}

// The folders the service and the manager write.
std::vector<fs::path> ProductFolders() {
  return {gAppInfo->FolderBase(),   gAppInfo->FolderConfig(),
          gAppInfo->FolderData(),   gAppInfo->FolderImage(),
          gAppInfo->FolderLog(),    gAppInfo->FolderTemp(),
          gAppInfo->FolderBackup(), gAppInfo->FolderRestore(),
          ServiceRunFolder(),       fs::path(gAppInfo->FolderBase()) / "Server"};
}

}  // namespace

fs::path ServiceRunFolder() { return fs::path(gAppInfo->FolderBase()) / "run"; }
fs::path ServiceStateFile() { return ServiceRunFolder() / "QX8_WWW.state"; }
fs::path ServiceInstalledFile() { return ServiceRunFolder() / "QX8_WWW.installed"; }

fs::path ServiceUnitFile() {
  // An unset or empty QX_SYSTEMD_DIR falls back to the system unit folder.
  const std::string folder = Env("QX_SYSTEMD_DIR");
  return fs::path(folder.empty() ? "/etc/systemd/system" : folder) /
         (std::string(TQX8_WWWservice::kName) + ".service");
}

TServiceStateFile::TServiceStateFile() : zPath(ServiceStateFile()) {}

TServiceStateFile::~TServiceStateFile() { Remove(); }

void TServiceStateFile::Remove() {
  // Nothing is removed unless a write succeeded; a failing removal is ignored and still clears the
  // flag.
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
    // Only the first failure is logged, so repeated writes cannot flood the log; zWritten keeps
    // its last value.
    if (zReported) return;
    zReported = true;
    gLogger->Log("State file NOT written : " + std::string(e.what()));
  }
}

std::string ServiceUnitText(const std::string& aExe) {
  std::string environment;
  // Each of these variables that is set and not empty becomes one Environment= line, quoted whole
  // as name=value.
  for (const char* name : {"QX_DATA_DIR", "QX_EXTERNAL_IP_URL"}) {
    const std::string value = Env(name);
    if (!value.empty())
      environment += "Environment=" + UnitQuoted(std::string(name) + "=" + value) + "\n";
  }
  std::string text(kServiceUnitTemplate);
  text = ReplaceAll(text, "{{DISPLAY_NAME}}", TQX8_WWWservice::kDisplayName);
  text = ReplaceAll(text, "{{EXEC}}", UnitQuoted(aExe));
  text = ReplaceAll(text, "{{ENVIRONMENT}}", environment);
  // The placeholder gets the parent of the base folder, quoted as one word.
  text = ReplaceAll(text, "{{DATA}}",
                    UnitQuoted(fs::path(gAppInfo->FolderBase()).parent_path().string()));
  return text;
}

void InstallService(TQX8_WWWservice& aService, std::ostream& aOut) {
  const std::string exe = fs::absolute(gAppInfo->EXEname()).string();
  // Without a quirolex group the folders are still created but keep their owner and mode; 02775
  // adds the setgid bit and group write.
  const group* staff = getgrnam(kServiceAccount);
  for (const fs::path& folder : ProductFolders()) {
    fs::create_directories(folder);
    // Staff in the group run the manager without being root; new files
    // inherit the group from the folder.
    if (staff && chown(folder.c_str(), static_cast<uid_t>(-1), staff->gr_gid) == 0)
      chmod(folder.c_str(), 02775);
  }
  aOut << "Folders created below " << gAppInfo->FolderBase()
       << (staff ? ", writable by group quirolex\n" : "\n");

  const fs::path unit = ServiceUnitFile();
  fs::create_directories(unit.parent_path());
  WriteFileAtomic(unit, ServiceUnitText(exe));
  // This runs after the template is written, so the unit file is written a second time with the
  // service's description.
  aService.ServiceAfterInstall(unit);
  aOut << "Unit written: " << unit.string() << "\n";

  WriteFileAtomic(ServiceInstalledFile(), "exe=" + exe + "\n");
  aOut << "Executable recorded in " << ServiceInstalledFile().string() << "\n";

  // Only advice is printed; the account is neither created nor checked again.
  if (!getpwnam(kServiceAccount))
    aOut << "The service runs as account quirolex, which does not exist yet; create it with\n"
            "  useradd --system --user-group --no-create-home --shell /usr/sbin/nologin quirolex\n"
            "and give it the folders: chown -R quirolex:quirolex "
         << gAppInfo->FolderBase() << "\n";
  aOut << "Start it with: systemctl daemon-reload && systemctl enable --now "
       << TQX8_WWWservice::kName << "\n";
}

void UninstallService(std::ostream& aOut) {
  for (const fs::path& file : {ServiceUnitFile(), ServiceInstalledFile()}) {
    std::error_code ec;
    // fs::remove gives false without an error code when the file is absent; a real failure throws
    // and leaves the second file untouched.
    if (fs::remove(file, ec))
      aOut << "Removed " << file.string() << "\n";
    else if (ec)
      throw std::runtime_error("cannot remove " + file.string() + ": " + ec.message());
    else
      aOut << "Not present: " << file.string() << "\n";
  }
}
