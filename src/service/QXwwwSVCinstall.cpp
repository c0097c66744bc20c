/*
 * Installs and uninstalls the service from a build. InstallService creates the product folders,
 * writes the systemd unit from its template and a record of the executable, then runs the
 * service's own after-install step. UninstallService uses systemctl to stop and disable the unit,
 * then deletes those two files. TDataTreeHandOver takes a snapshot of the data tree when it is
 * built, and Finish hands each entry that changed since then to the service account. The hand-over
 * must therefore be built before the install work starts and finished after it.
 */
#include "QXwwwSVCinstall.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "QXwwwSVCservice.h"
#include "QXwwwSVCstateFile.h"
#include "QXwwwSVCunit.h"
#include "kxApplicationInfo.h"
#include "kxFiles.h"
#include "kxLog.h"
#include "kxServiceState.h"
#include "kxStrings.h"

namespace fs = std::filesystem;

namespace {

// An unset variable and an empty one both give "", so every caller treats them alike.
std::string Env(const char* aName) {
  const char* value = std::getenv(aName);
  return value ? value : "";
}

// systemd's quoting for one word of a command line or an assignment.
std::string UnitQuoted(std::string_view aText) {
  // Words without space, tab, quote or backslash stay bare; any other word is wrapped in double
  // quotes, with quote and backslash escaped, so a b"c becomes "a b\"c".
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

// Runs systemctl with aArgs and waits for it; its messages go to our
// standard streams. True when it succeeded.
bool Systemctl(const std::vector<std::string>& aArgs, std::ostream& aOut) {
  std::vector<std::string> words{"systemctl"};
  words.insert(words.end(), aArgs.begin(), aArgs.end());
  std::vector<char*> argv;
  // argv points into words, which must stay alive and unchanged until the spawn has run.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  // std::endl flushes, so this line comes out before systemctl writes to the same descriptors.
  aOut << line << std::endl;  // before systemctl's own lines
  pid_t child = 0;
  if (posix_spawnp(&child, "systemctl", nullptr, nullptr, argv.data(), environ) != 0) {
    aOut << "  could not run systemctl\n";
    return false;
  }
  int status = 0;
  // Retries only a wait that a signal interrupted.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal or ending nonzero counts as a failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether the unit that --install wrote is under a running systemd's care
// (not a test's unit folder, and systemd runs the machine).
bool UnitUnderSystemd() {
  // A set QX_SYSTEMD_DIR means a test folder. /run/systemd/system exists only under a running
  // systemd. Any filesystem error gives false.
  std::error_code ec;
  return Env("QX_SYSTEMD_DIR").empty() && fs::is_directory("/run/systemd/system", ec) &&
         fs::exists(ServiceUnitFile(), ec);
}

// Removes what InstallService wrote.
void RemoveInstalledFiles(std::ostream& aOut) {
  // The unit goes first. A file that is not there is only reported; any other error throws and
  // leaves the later files in place.
  for (const fs::path& file : {ServiceUnitFile(), ServiceInstalledFile()}) {
    std::error_code ec;
    if (fs::remove(file, ec))
      aOut << "Removed " << file.string() << "\n";
    else if (ec)
      throw std::runtime_error("cannot remove " + file.string() + ": " + ec.message());
    else
      aOut << "Not present: " << file.string() << "\n";
  }
}

}  // namespace

fs::path ServiceUnitFile() {
  const std::string folder = Env("QX_SYSTEMD_DIR");
  return fs::path(folder.empty() ? "/etc/systemd/system" : folder) /
         (std::string(TQX8_WWWservice::kName) + ".service");
}

std::string ServiceUnitText(const std::string& aExe) {
  std::string environment;
  // Only non-empty variables get a line, quoted as one whole assignment: QX_DATA_DIR=/srv/q x
  // becomes Environment="QX_DATA_DIR=/srv/q x".
  for (const char* name : {"QX_DATA_DIR", "QX_EXTERNAL_IP_URL"}) {
    const std::string value = Env(name);
    if (!value.empty())
      environment += "Environment=" + UnitQuoted(std::string(name) + "=" + value) + "\n";
  }
  std::string text(kServiceUnitTemplate);
  text = ReplaceAll(text, "{{DISPLAY_NAME}}", TQX8_WWWservice::kDisplayName);
  text = ReplaceAll(text, "{{EXEC}}", UnitQuoted(aExe));
  text = ReplaceAll(text, "{{ENVIRONMENT}}", environment);
  // The data placeholder gets the parent of the base folder, not the base folder itself.
  text = ReplaceAll(text, "{{DATA}}",
                    UnitQuoted(fs::path(gAppInfo->FolderBase()).parent_path().string()));
  return text;
}

void InstallService(TQX8_WWWservice& aService, std::ostream& aOut) {
  // A relative executable name is resolved against the current directory.
  const std::string exe = fs::absolute(gAppInfo->EXEname()).string();
  // Without the group, the folders are still created but keep their default owner and mode. The
  // mode is set only after a chown succeeds.
  const group* staff = getgrnam(kServiceAccount);
  for (const fs::path& folder : ProductFolders()) {
    fs::create_directories(folder);
    // Staff in the group run the manager without being root; new files
    // inherit the group from the folder.
    if (staff && chown(folder.c_str(), static_cast<uid_t>(-1), staff->gr_gid) == 0)
      chmod(folder.c_str(), kTreeFolderMode);
  }
  aOut << "Folders created below " << gAppInfo->FolderBase()
       << (staff ? ", writable by group quirolex\n" : "\n");

  const fs::path unit = ServiceUnitFile();
  fs::create_directories(unit.parent_path());
  // The unit is complete on disk before ServiceAfterInstall receives its path.
  WriteFileAtomic(unit, ServiceUnitText(exe));
  aService.ServiceAfterInstall(unit);
  aOut << "Unit written: " << unit.string() << "\n";

  WriteFileAtomic(ServiceInstalledFile(), "exe=" + exe + "\n");
  aOut << "Executable recorded in " << ServiceInstalledFile().string() << "\n";

  // A missing account only produces advice; the install itself still succeeds.
  if (!getpwnam(kServiceAccount))
    aOut << "The service runs as account quirolex, which does not exist yet; create it with\n"
            "  useradd --system --user-group --no-create-home --shell /usr/sbin/nologin quirolex\n"
            "and give it the folders: chown -R quirolex:quirolex "
         << gAppInfo->FolderBase() << "\n";
  aOut << "Start it with: systemctl daemon-reload && systemctl enable --now "
       << TQX8_WWWservice::kName << "\n";
}

// A unit file removed while its unit runs or is enabled leaves a service
// without a unit and a dangling link: stop and disable it first, and make
// systemd forget it afterwards.
void UninstallService(std::ostream& aOut) {
  // Taken before anything is removed, because UnitUnderSystemd checks that the unit file exists
  // and would be false afterwards.
  const bool systemd = UnitUnderSystemd();
  const std::string unit = std::string(TQX8_WWWservice::kName) + ".service";
  // A failed stop throws before any file is removed.
  if (systemd && !Systemctl({"disable", "--now", unit}, aOut))
    throw std::runtime_error("could not stop and disable " + unit + "; nothing removed");
  RemoveInstalledFiles(aOut);
  // The result of daemon-reload is not checked; the files are already gone.
  if (systemd) Systemctl({"daemon-reload"}, aOut);
}

TDataTreeHandOver::TDataTreeHandOver(fs::path aTree) : zTree(std::move(aTree)) { xScan(zBefore); }

void TDataTreeHandOver::Finish(std::ostream& aOut) const {
  const passwd* account = getpwnam(kServiceAccount);
  // Hands nothing over unless running as root with the account present.
  if (geteuid() != 0 || !account) return;
  std::map<std::string, TEntry> after;
  xScan(after);
  int handed = 0;
  for (const auto& [path, entry] : after) {
    // Only entries owned by this process's user are candidates; entries with any other owner are
    // left alone.
    if (entry.Uid != geteuid()) continue;
    const auto before = zBefore.find(path);
    // Unchanged means the same inode and modification time, so a file replaced by an atomic write
    // (new inode) counts as changed.
    if (before != zBefore.end() && before->second.Same(entry)) continue;
    const mode_t mode = entry.Folder ? kTreeFolderMode : kTreeFileMode;
    // On failure the path is reported and the loop goes on to the next entry.
    if (lchown(path.c_str(), account->pw_uid, account->pw_gid) != 0 || chmod(path.c_str(), mode) != 0) {
      aOut << "Could not give " << path << " to " << kServiceAccount << ": " << std::strerror(errno) << "\n";
      continue;
    }
    ++handed;
  }
  if (handed > 0)
    aOut << "Given to " << kServiceAccount << ":" << kServiceAccount << " below " << zTree.string() << ": "
         << handed << (handed == 1 ? " file or folder\n" : " files and folders\n");
}

// Owner and kind are not compared, only identity and modification time.
bool TDataTreeHandOver::TEntry::Same(const TEntry& aOther) const {
  return Inode == aOther.Inode && Modified.tv_sec == aOther.Modified.tv_sec &&
         Modified.tv_nsec == aOther.Modified.tv_nsec;
}

void TDataTreeHandOver::xScan(std::map<std::string, TEntry>& aEntries) const {
  std::error_code ec;
  // The root is added first. An error ends the walk quietly, so the map may hold only part of the
  // tree.
  xAdd(zTree, aEntries);
  for (fs::recursive_directory_iterator it(zTree, ec), end; !ec && it != end; it.increment(ec))
    xAdd(it->path(), aEntries);
}

void TDataTreeHandOver::xAdd(const fs::path& aPath, std::map<std::string, TEntry>& aEntries) {
  struct stat st {};
  // lstat does not follow links, so links, devices and sockets are skipped.
  if (lstat(aPath.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return;
  aEntries[aPath.string()] = {st.st_ino, st.st_mtim, st.st_uid, S_ISDIR(st.st_mode)};
}
