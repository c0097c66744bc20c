#include "kxFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void Fail(const std::string& aWhat, const std::filesystem::path& aPath, int aErr) {
  throw std::runtime_error(aWhat + " " + aPath.string() + ": " + std::strerror(aErr));
}

// -1 until the owner read it.
std::atomic<int> storedUmask{-1};

// The "Umask:" line of /proc/self/status (Linux 4.7 and later), or -1.
int UmaskFromProc() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    try {
      return static_cast<int>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
    } catch (const std::exception&) {
      return -1;
    }
  }
  return -1;
}

void SyncFolderOf(const std::filesystem::path& aPath) {
  std::filesystem::path folder = aPath.parent_path();
  if (folder.empty()) folder = ".";
  TFileHandle fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() < 0 || ::fsync(fd.Get()) != 0) Fail("cannot flush the folder of", aPath, errno);
}

// Links the unnamed file open at aFd into aPath's folder under a fresh
// temporary name beside aPath, and returns that name.
std::string NameUnnamedFile(int aFd, const std::filesystem::path& aPath) {
  static std::atomic<unsigned> counter{0};
  const std::string source = "/proc/self/fd/" + std::to_string(aFd);
  for (int attempt = 0;; ++attempt) {
    // Unique within the process by the counter, across processes by the pid.
    std::string name = aPath.string() + ".tmp" + std::to_string(::getpid()) + "." +
                       std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return name;
    // A name left by an earlier process with the same pid: take the next.
    if (errno != EEXIST || attempt == 100) Fail("cannot name the new content of", aPath, errno);
  }
}

}  // namespace

TFileHandle::~TFileHandle() {
  if (zFd >= 0) ::close(zFd);
}

TFileHandle& TFileHandle::operator=(TFileHandle&& aOther) noexcept {
  if (this != &aOther) {
    if (zFd >= 0) ::close(zFd);
    zFd = aOther.Release();
  }
  return *this;
}

bool TFileHandle::Close() {
  const int fd = zFd;
  zFd = -1;
  return ::close(fd) == 0;
}

void LoadProcessUmask() {
  int mask = UmaskFromProc();
  if (mask < 0) {
    // An old kernel: reading means setting, safe only because no other
    // thread exists yet.
    const mode_t old = ::umask(022);
    ::umask(old);
    mask = static_cast<int>(old);
  }
  storedUmask.store(mask);
}

mode_t ProcessUmask() {
  int mask = storedUmask.load();
  if (mask < 0) {
    // A tool without the process objects: the kernel's report is as good,
    // it only costs a read; flipping the mask is never safe here.
    mask = UmaskFromProc();
    if (mask < 0) throw std::logic_error("the umask is used before the process objects exist");
    storedUmask.store(mask);
  }
  return static_cast<mode_t>(mask);
}

void WriteFileAtomic(const std::filesystem::path& aPath, std::string_view aData, TFileSync aSync) {
  const mode_t mode = 0666 & ~ProcessUmask();
  std::filesystem::path folder = aPath.parent_path();
  if (folder.empty()) folder = ".";
  // The content goes into an unnamed file first, which vanishes by itself
  // when the process is killed while writing or flushing. It gets a name
  // just before the rename, so a kill leaves a stray file only in that
  // short gap. File systems without unnamed files, and systems without
  // /proc (through which the file is named), get a named file at once.
  static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
  TFileHandle fd(canName ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode) : -1);
  const bool unnamed = fd.Valid();
  std::string name;
  if (!unnamed) {
    name = aPath.string() + ".tmpXXXXXX";
    fd = TFileHandle(mkstemp(name.data()));
    if (!fd.Valid()) Fail("cannot create", name, errno);
  }
  // Removes the temporary name unless it was renamed into place.
  struct TTmpGuard {
    const std::string& Name;
    bool Keep = false;
    ~TTmpGuard() {
      if (!Keep && !Name.empty()) ::unlink(Name.c_str());
    }
  } tmpGuard{name};

  const char* p = aData.data();
  std::size_t left = aData.size();
  while (left > 0) {
    const ssize_t n = ::write(fd.Get(), p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("cannot write", aPath, n < 0 ? errno : ENOSPC);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // mkstemp makes the file private; settings and images are meant to be
  // readable like any file the process creates.
  if (::fchmod(fd.Get(), mode) != 0) Fail("cannot set the mode of", aPath, errno);
  if (aSync == TFileSync::Durable && ::fsync(fd.Get()) != 0) Fail("cannot write", aPath, errno);
  if (unnamed) name = NameUnnamedFile(fd.Get(), aPath);
  if (!fd.Close()) Fail("cannot write", aPath, errno);
  if (::rename(name.c_str(), aPath.c_str()) != 0) Fail("cannot replace", aPath, errno);
  tmpGuard.Keep = true;
  // The rename itself is durable only once the folder is on disk.
  if (aSync == TFileSync::Durable) SyncFolderOf(aPath);
}

namespace {

bool IsDigit(char aChar) { return aChar >= '0' && aChar <= '9'; }
// The letters and digits mkstemp puts in a name.
bool IsNameChar(char aChar) {
  return IsDigit(aChar) || (aChar >= 'a' && aChar <= 'z') || (aChar >= 'A' && aChar <= 'Z');
}

bool AllOf(std::string_view aText, bool (*aClass)(char)) {
  for (const char c : aText)
    if (!aClass(c)) return false;
  return !aText.empty();
}

// Whether aEntry is a temporary file left by a cut-off WriteFileAtomic.
bool IsStaleTemporaryFile(const std::filesystem::directory_entry& aEntry) {
  const std::string name = aEntry.path().filename().string();
  const std::size_t at = name.rfind(".tmp");
  if (at == std::string::npos || at == 0) return false;
  const std::string_view suffix = std::string_view(name).substr(at + 4);
  // ".tmp<pid>.<n>": stale once no process has that pid (a reused pid only
  // keeps the file until a later start).
  if (const std::size_t dot = suffix.find('.'); dot != std::string_view::npos) {
    const std::string_view pid = suffix.substr(0, dot);
    if (pid.size() > 9 || !AllOf(pid, IsDigit) || !AllOf(suffix.substr(dot + 1), IsDigit))
      return false;
    return ::kill(static_cast<pid_t>(std::stol(std::string(pid))), 0) != 0 && errno == ESRCH;
  }
  // ".tmpXXXXXX" from mkstemp: no writer named, so only an old one is stale.
  if (suffix.size() != 6 || !AllOf(suffix, IsNameChar)) return false;
  std::error_code ec;
  const auto written = aEntry.last_write_time(ec);
  return !ec && std::filesystem::file_time_type::clock::now() - written > std::chrono::hours(1);
}

}  // namespace

int RemoveStaleTemporaryFiles(const std::filesystem::path& aFolder) noexcept {
  int removed = 0;
  try {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(aFolder, ec)) {
      if (!entry.is_regular_file(ec) || !IsStaleTemporaryFile(entry)) continue;
      if (std::filesystem::remove(entry.path(), ec)) ++removed;
    }
  } catch (const std::exception&) {
    // A folder that cannot be read (or memory that ran out) keeps its files.
  }
  return removed;
}

std::string LastNamePart(std::string_view aName) {
  const std::size_t cut = aName.find_last_of("\\/:");
  std::string name(cut == std::string_view::npos ? aName : aName.substr(cut + 1));
  if (name == "." || name == "..") name.clear();
  return name;
}

bool ReadFileText(const std::filesystem::path& aPath, std::string& aData) {
  aData.clear();
  std::ifstream in(aPath, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return false;
  aData = std::move(ss).str();
  return true;
}
