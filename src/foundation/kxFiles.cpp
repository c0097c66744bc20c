#include "kxFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

[[noreturn]] void Fail(const std::string& aWhat, const std::filesystem::path& aPath, int aErr) {
  throw std::runtime_error(aWhat + " " + aPath.string() + ": " + std::strerror(aErr));
}

}  // namespace

void WriteFileAtomic(const std::filesystem::path& aPath, std::string_view aData) {
  std::filesystem::path tmp = aPath;
  tmp += ".tmpXXXXXX";
  std::string name = tmp.string();
  const int fd = mkstemp(name.data());
  if (fd < 0) Fail("cannot create", tmp, errno);
  const char* p = aData.data();
  std::size_t left = aData.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      ::unlink(name.c_str());
      Fail("cannot write", aPath, err);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // mkstemp makes the file private; settings and images are meant to be
  // readable like any file the process creates.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int err = errno;
    ::unlink(name.c_str());
    Fail("cannot write", aPath, err);
  }
  if (::rename(name.c_str(), aPath.c_str()) != 0) {
    const int err = errno;
    ::unlink(name.c_str());
    Fail("cannot replace", aPath, err);
  }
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
