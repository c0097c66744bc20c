/*
 * Gathers facts about the machine and the account it runs as, from POSIX calls, /proc,
 * /etc/os-release, the environment and the XDG files, and stores each under a key and a name in
 * the TCFG document zCFG. Reload writes every value; xReadMemory refreshes only the two memory
 * values, and SetXML replaces the whole document. Each public reader goes through xGet, so it sees
 * what the last Reload or SetXML stored and uses its default only for an entry that is missing.
 * The helpers give an empty string or zero instead of failing, except EffectiveUserName, whose
 * exception leaves the constructor.
 */
#include "kxSystemInfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "kxHttp.h"
#include "kxStrings.h"

TSysInfo* gSysInfo = nullptr;

namespace {

constexpr std::size_t kMaxAddressBody = 64;

std::string Env(const char* aName) {
  const char* v = std::getenv(aName);
  return v ? std::string(v) : std::string();
}

std::string EffectiveUserName() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // getpwuid_r returns the error number rather than setting errno, so rc itself goes into the
  // exception; found stays null when the effective uid has no account entry.
  const int rc = ::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "Cannot read the user name");
  if (!found)
    throw std::system_error(ENOENT, std::generic_category(),
                            "The effective user has no account name");
  return found->pw_name;
}

// HOME wins even when it names a folder that does not exist; the account database is asked only
// when HOME is unset or empty, and "" comes back when both give nothing.
std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found)
    return found->pw_dir;
  return "";
}

// An XDG base folder: the variable when it holds an absolute path, else
// the fallback below the home folder.
std::string XDGFolder(const char* aVar, const char* aFallback) {
  const std::string v = Env(aVar);
  // A relative value counts as unset: with XDG_DATA_HOME unset or relative and HOME=/home/u, the
  // result is /home/u/.local/share.
  if (!v.empty() && v[0] == '/') return v;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/" + aFallback;
}

// One entry of user-dirs.dirs (XDG_DOCUMENTS_DIR="$HOME/Documents"), "" when
// the file or the entry is missing.
std::string XDGUserDir(std::string_view aKey) {
  const std::string config = XDGFolder("XDG_CONFIG_HOME", ".config");
  if (config.empty()) return "";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    const std::size_t eq = line.find('=');
    // The first line whose key matches ends the search, even when its value is then rejected.
    if (eq == std::string::npos || Trim(line.substr(0, eq)) != aKey) continue;
    std::string value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // Example: "$HOME/Documents" with HOME=/home/u becomes /home/u/Documents; a value that is
    // still not absolute afterwards gives "".
    if (value.starts_with("$HOME")) value = HomeFolder() + value.substr(5);
    return value.empty() || value[0] != '/' ? std::string() : value;
  }
  return "";
}

std::string TempFolder() {
  std::string t = Env("TMPDIR");
  // TMPDIR counts only when absolute. weakly_canonical then resolves symlinks and dot segments of
  // the part that exists, and on error the text is kept as it was. The slash is always appended,
  // so "/tmp" comes back as "/tmp/".
  if (t.empty() || t[0] != '/') t = "/tmp";
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(t, ec);
  if (!ec) t = p.string();
  if (t.empty() || t.back() != '/') t += '/';
  return t;
}

std::string ExeFolder() {
  std::error_code ec;
  // /proc/self/exe links to the running binary, so its parent is the program folder; "" when the
  // link cannot be read.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

std::string LocalIPv4List() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return "";
  std::string out;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    // Only IPv4 interfaces that are up are listed, loopback included; entries that carry no
    // address are skipped.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
    char text[INET_ADDRSTRLEN];
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
    if (!out.empty()) out += ',';
    out += text;
  }
  ::freeifaddrs(list);
  return out;
}

std::string ProcessorText(std::string_view aMachine) {
  if (aMachine == "x86_64") return "x64 (AMD or Intel)";
  // Any four-character name of the form i?86, such as i386 or i686.
  if (aMachine.size() == 4 && aMachine[0] == 'i' && aMachine.substr(2) == "86") return "x86";
  if (aMachine == "ia64") return "Intel Itanium-based";
  // Both arm and aarch64 map to "ARM" here, while ArchitectureText below reports the arm prefix as
  // arm32 and aarch64 as "?".
  if (aMachine.starts_with("arm") || aMachine.starts_with("aarch64")) return "ARM";
  return "? CPU";
}

std::string ArchitectureText(std::string_view aMachine) {
  if (aMachine == "x86_64") return "x64";
  if (aMachine.size() == 4 && aMachine[0] == 'i' && aMachine.substr(2) == "86") return "x86";
  if (aMachine.starts_with("arm")) return "arm32";
  return "?";
}

// The leading "major.minor.patch" numbers of a kernel release ("6.1.0-18-amd64").
std::string KernelVersion(std::string_view aRelease) {
  // Parts that are missing stay 0: "6.1.0-18-amd64" gives 6.1.0, "5.15" gives 5.15.0, and a
  // release that does not start with a digit gives 0.0.0.
  int parts[3] = {0, 0, 0};
  std::size_t at = 0;
  for (int i = 0; i < 3 && at < aRelease.size(); ++i) {
    int v = 0;
    bool any = false;
    while (at < aRelease.size() && aRelease[at] >= '0' && aRelease[at] <= '9') {
      v = v * 10 + (aRelease[at++] - '0');
      any = true;
      // Stops taking digits once the value passes six digits, so the int cannot overflow; the next
      // character is then a digit rather than '.', so parsing ends there.
      if (v > 999999) break;
    }
    if (!any) break;
    parts[i] = v;
    if (at < aRelease.size() && aRelease[at] == '.') ++at; else break;
  }
  return IntToStr(parts[0]) + "." + IntToStr(parts[1]) + "." + IntToStr(parts[2]);
}

std::string OSPrettyName(const utsname& aUname) {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("PRETTY_NAME=")) continue;
    std::string v = Trim(line.substr(12));
    // Strips one matching pair of double or single quotes around the value.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    if (!v.empty()) return v;
  }
  // With no readable file or no non-empty PRETTY_NAME, the kernel's name and release are used,
  // such as "Linux 6.1.0-18-amd64".
  return std::string(aUname.sysname) + " " + aUname.release;
}

// MemAvailable and MemTotal of /proc/meminfo in whole MiB (0 when unknown).
void MemoryMB(std::uint64_t& aAvail, std::uint64_t& aTotal) {
  aAvail = aTotal = 0;
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::uint64_t kb = 0;
  std::string unit;
  // Each line is read as key and number, and getline swallows the rest (the unit); the loop ends
  // at the first line whose second field is not a number.
  while (in >> key >> kb) {
    std::getline(in, unit);
    // Truncated to whole MiB: 16384000 kB gives 16000.
    if (key == "MemTotal:") aTotal = kb / 1024;
    if (key == "MemAvailable:") aAvail = kb / 1024;
  }
}

}  // namespace

std::string CommonDataFolder() {
  // The value is used as given; only an unset or empty variable selects /var/lib.
  const std::string dir = Env("QX_DATA_DIR");
  return dir.empty() ? "/var/lib" : dir;
}

std::string FetchExternalIPv4(const std::string& aURL, long aConnectMs, long aTotalMs) {
  // An empty URL switches the lookup off, so no request is made.
  if (aURL.empty()) return "";
  THttpLimits limits;
  limits.ConnectTimeout = std::chrono::milliseconds(aConnectMs);
  limits.TotalTimeout = std::chrono::milliseconds(aTotalMs);
  limits.MaxBody = kMaxAddressBody;  // more is not an address
  limits.Protocols = "http,https";
  std::string body;
  try {
    body = HttpGet(aURL, limits);
  } catch (const THttpError&) {
    return "";
  }
  const std::string address = Trim(body);
  in_addr parsed{};
  // The trimmed body must parse in full as a dotted-decimal IPv4 address, so an HTML page or an
  // IPv6 reply gives "".
  return ::inet_pton(AF_INET, address.c_str(), &parsed) == 1 ? address : std::string();
}

std::string PickLocalIP(std::string_view aCommaList) {
  const std::vector<std::string> list = SplitString(aCommaList, ",");
  // A single entry is returned as it is, even a loopback one.
  if (list.size() == 1) return list[0];
  std::string result = "127.0.0.1";
  for (const std::string& ip : list) {
    if (result != "127.0.0.1") break;
    // Only the first four characters are compared, so "169." covers every 169.x address, not only
    // 169.254.
    const std::string_view head = std::string_view(ip).substr(0, 4);
    if (head != "127." && head != "169.") result = ip;
  }
  return result;
}

TSysInfo::TSysInfo() { Reload(); }

void TSysInfo::Reload() {
  // Runs first, so an unreadable account name aborts the reload before any other value is stored.
  zCFG.SetValue("User", "name", EffectiveUserName());
  zCFG.SetValue("User", "Mode", "user");

  char host[256] = {};
  // Passing one byte less than the buffer keeps the final zero in place, so host stays terminated
  // even when the name is cut short; on failure the name is empty.
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  zCFG.SetValue("Computer", "name", host);
  zCFG.SetValue("Computer", "LocalIPv4", LocalIPv4List());
  // Each Reload asks the network again when the variable is set, bounded by FetchExternalIPv4's
  // default time-outs.
  zCFG.SetValue("Computer", "ExternalIPv4", FetchExternalIPv4(Env("QX_EXTERNAL_IP_URL")));
  zCFG.SetValue("Computer", "ExternalIPv6", "1:1:1:1:1");

  utsname un{};
  // After a failed uname the zeroed struct gives empty machine and release strings, so the
  // processor reads "? CPU" and the version 0.0.0.
  if (::uname(&un) != 0) un = utsname{};
  // sysconf returns -1 on failure; the count then shows as 1. Example text: "x64 (AMD or Intel) -
  // 8 CPUs".
  const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
  zCFG.SetValue("Computer", "Processor",
                ProcessorText(un.machine) + " - " + IntToStr(cpus > 0 ? cpus : 1) + " CPUs");

  zCFG.SetValue("OpSys", "name", OSPrettyName(un));
  zCFG.SetValue("OpSys", "Architecture", ArchitectureText(un.machine));
  zCFG.SetValue("OpSys", "Platform", "Linux");
  zCFG.SetValue("OpSys", "Version", KernelVersion(un.release));

  zCFG.SetValue("Folder", "User", XDGFolder("XDG_DATA_HOME", ".local/share"));
  zCFG.SetValue("Folder", "Temp", TempFolder());
  zCFG.SetValue("Folder", "Program", ExeFolder());
  zCFG.SetValue("Folder", "AppData", CommonDataFolder());
  zCFG.SetValue("Folder", "MyDocs", XDGUserDir("XDG_DOCUMENTS_DIR"));
  zCFG.SetValue("Folder", "MyPictures", XDGUserDir("XDG_PICTURES_DIR"));
  zCFG.SetValue("Folder", "MyVideo", XDGUserDir("XDG_VIDEOS_DIR"));
  zCFG.SetValue("Folder", "MyMusic", XDGUserDir("XDG_MUSIC_DIR"));
  xReadMemory();
}

void TSysInfo::xReadMemory() {
  std::uint64_t avail = 0, total = 0;
  MemoryMB(avail, total);
  zCFG.SetValue("Computer", "AvailMB", static_cast<TDateTime>(avail));
  zCFG.SetValue("Computer", "TotalMB", static_cast<TDateTime>(total));
}

std::string TSysInfo::xGet(std::string_view aKey, std::string_view aName,
                           std::string_view aDefault) const {
  return zCFG.GetValue(aKey, aName, aDefault);
}

std::string TSysInfo::ComputerName() const { return xGet("Computer", "name", "Unknown"); }
std::string TSysInfo::LoggedInUserName() const { return xGet("User", "LoggedIn", "?"); }
std::string TSysInfo::UserName() const { return xGet("User", "name", "?"); }
std::string TSysInfo::Architecture() const { return xGet("OpSys", "Architecture", "?"); }
std::string TSysInfo::Processor() const { return xGet("Computer", "Processor", "?"); }
std::string TSysInfo::OSplatform() const { return xGet("OpSys", "Platform", "?"); }
std::string TSysInfo::OSname() const { return xGet("OpSys", "name", "?"); }
std::string TSysInfo::OSversion() const { return xGet("OpSys", "Version", "?"); }

std::uint32_t TSysInfo::MemoryAvailMB() const {
  const std::int64_t v = StrToInt64Def(xGet("Computer", "AvailMB", "0"), 0);
  // Zero, negative values and values beyond 32 bits all read as 0, so 0 means unknown.
  return v > 0 && v <= 0xFFFFFFFF ? static_cast<std::uint32_t>(v) : 0;
}
std::uint32_t TSysInfo::MemoryTotalMB() const {
  const std::int64_t v = StrToInt64Def(xGet("Computer", "TotalMB", "0"), 0);
  return v > 0 && v <= 0xFFFFFFFF ? static_cast<std::uint32_t>(v) : 0;
}

std::string TSysInfo::LocalIP() const { return PickLocalIP(LocalIPlist()); }
std::string TSysInfo::LocalIPlist() const { return xGet("Computer", "LocalIPv4", "127.0.0.1"); }
std::string TSysInfo::ExternalIP() const { return xGet("Computer", "ExternalIPv4", "127.0.0.1"); }

std::string TSysInfo::FolderTemp() const { return xGet("Folder", "Temp", TempFolder()); }
std::string TSysInfo::FolderCommonData() const {
  return xGet("Folder", "AppData", CommonDataFolder());
}
// Reads the same AppData entry as FolderCommonData; the program folder is used only when that
// entry is missing.
std::string TSysInfo::FolderData() const { return xGet("Folder", "AppData", ExeFolder()); }
std::string TSysInfo::FolderUser() const {
  return xGet("Folder", "User", XDGFolder("XDG_DATA_HOME", ".local/share"));
}
// FolderUser is the fallback only for a missing entry; an entry that Reload stored as "" stays "".
std::string TSysInfo::FolderUserDocs() const { return xGet("Folder", "MyDocs", FolderUser()); }
std::string TSysInfo::FolderUserPictures() const {
  return xGet("Folder", "MyPictures", FolderUser());
}
std::string TSysInfo::FolderUserVideo() const { return xGet("Folder", "MyVideo", FolderUser()); }
std::string TSysInfo::FolderUserMusic() const { return xGet("Folder", "MyMusic", FolderUser()); }

std::string TSysInfo::XML() {
  // Memory is refreshed first so the returned text carries current values; every other value is
  // from the last Reload or SetXML.
  xReadMemory();
  return zCFG.XML();
}

void TSysInfo::SetXML(std::string_view aXML) { zCFG.SetXML(aXML); }

// zSysInfo is fully built before the body runs, so gSysInfo never points to a half-made object;
// the destructor clears the pointer before the member is destroyed.
TSysInfoOwner::TSysInfoOwner() { gSysInfo = &zSysInfo; }
TSysInfoOwner::~TSysInfoOwner() { gSysInfo = nullptr; }
