#include "kxLog.h"

#include "kxUnicode.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <shared_mutex>
#include <system_error>

#include "kxDateTime.h"
#include "kxFiles.h"
#include "kxSystemClock.h"

TLogger* gLogger = nullptr;

namespace {

constexpr std::string_view kBOM = "\xEF\xBB\xBF";

bool IsAscii(std::string_view aText) {
  for (const char c : aText) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The earlier content of a log without BOM as UTF-8: kept as it is when it
// already is UTF-8, else read as Windows-1252.
std::string ContentAsUtf8(std::string_view aContent) {
  return IsValidUTF8(aContent) ? std::string(aContent) : CP1252ToUTF8(aContent);
}

[[noreturn]] void ThrowFileError(int aErrno, const std::string& aWhat) {
  throw std::system_error(aErrno, std::generic_category(), aWhat);
}

class TFd {
 public:
  explicit TFd(int aFd) : zFd(aFd) {}
  ~TFd() {
    if (zFd >= 0) ::close(zFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return zFd; }
  // Closes now so that a failing close reaches the caller.
  int Close() {
    const int rc = ::close(zFd);
    zFd = -1;
    return rc;
  }

 private:
  int zFd;
};

}  // namespace

TLogger::TLogger(const TClock* aClock) : zClock(aClock) {}

TLogger::~TLogger() = default;

std::string TLogger::Filename() const {
  std::shared_lock guard(zLock);
  return zFilename;
}

TLoggerEvent TLogger::OnLogEvent() const {
  std::shared_lock guard(zLock);
  return zOnLogEvent;
}

void TLogger::SetOnLogEvent(TLoggerEvent aEvent) {
  std::unique_lock guard(zLock);
  zOnLogEvent = std::move(aEvent);
}

std::size_t TLogger::TraceDepth() const {
  std::shared_lock guard(zLock);
  return zTraceStack.size();
}

std::string TLogger::xTimeStamp() const {
  const TClock* clock = zClock ? zClock : gClock;
  const TDateParts p = DecodeDateTime(clock ? clock->Local() : Now());
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d %02d %02d %04d ", p.Hour, p.Minute,
                p.Second, p.MSec, p.Day, p.Month, p.Year);
  return buf;
}

std::string TLogger::xIndent() const { return std::string(zTraceStack.size() * 2, ' '); }

void TLogger::xAppendToFile(const std::string& aLine) const {
  TFd fd(::open(zFilename.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (fd.Get() < 0) ThrowFileError(errno, "cannot open log file " + zFilename);
  if (!IsAscii(aLine)) {
    char head[3] = {0, 0, 0};
    const ssize_t got = ::pread(fd.Get(), head, sizeof head, 0);
    if (got < 0) ThrowFileError(errno, "cannot read log file " + zFilename);
    if (std::string_view(head, static_cast<std::size_t>(got)) != kBOM) {
      // First line beyond ASCII: the whole file becomes UTF-8 with a BOM.
      // Rewritten through a temporary file, so a failure keeps the old log.
      std::string content;
      if (!ReadFileText(zFilename, content)) ThrowFileError(EIO, "cannot read log file " + zFilename);
      WriteFileAtomic(zFilename, std::string(kBOM) + ContentAsUtf8(content) + aLine);
      return;
    }
  }
  std::size_t done = 0;
  while (done < aLine.size()) {
    const ssize_t n = ::write(fd.Get(), aLine.data() + done, aLine.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, "cannot write log file " + zFilename);
    }
    done += static_cast<std::size_t>(n);
  }
  if (fd.Close() != 0) ThrowFileError(errno, "cannot close log file " + zFilename);
}

void TLogger::xWrite(std::string_view aText) {
  if (!Active()) return;
  std::string line = LogTime() ? xTimeStamp() : std::string();
  line.append(aText);
  if (!zFilename.empty()) xAppendToFile(line + "\r\n");
  if (zOnLogEvent) {
    const TLoggerEvent observer = zOnLogEvent;  // it may replace itself
    observer(*this, line);
  }
}

void TLogger::Open(const std::string& aFilename, bool aOverWrite) {
  std::unique_lock guard(zLock);
  if (Active()) Close();
  zFilename = aFilename;
  namespace fs = std::filesystem;
  const fs::path path(aFilename);
  if (aOverWrite) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) ThrowFileError(ec.value(), "cannot delete log file " + aFilename);
  }
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  SetActive(true);
  xWrite("LOG opened - RELEASE mode");
  TraceOFF();
}

void TLogger::Close() {
  std::unique_lock guard(zLock);
  if (!Active()) return;
  xWrite("LOG closed");
  SetActive(false);
}

void TLogger::Log(std::string_view aMsg) {
  std::unique_lock guard(zLock);
  xWrite(aMsg);
  if (Active() && Console()) std::cout << aMsg << '\n' << std::flush;
}

void TLogger::Line() {
  std::unique_lock guard(zLock);
  xWrite(std::string(63, '-'));
}

void TLogger::DblLine() {
  std::unique_lock guard(zLock);
  xWrite(std::string(63, '='));
}

void TLogger::TraceON() {
  std::unique_lock guard(zLock);
  SetTracing(true);
  xWrite("\"Verbose\" logging enabled");
}

void TLogger::TraceOFF() {
  std::unique_lock guard(zLock);
  xWrite("\"Verbose\" logging disabled");
  SetTracing(false);
}

void TLogger::Trace(std::string_view aMsg) {
  std::unique_lock guard(zLock);
  if (!Tracing()) return;
  std::string line = xIndent();
  line.append("  ").append(aMsg);
  xWrite(line);
}

void TLogger::TraceInto(std::string_view aMethod) {
  std::unique_lock guard(zLock);
  if (!Tracing()) return;
  std::string line = ">> [";
  line.append(aMethod).append("]");
  // Pushed only once the line is written: a TTraceScope whose entry line
  // threw is never constructed and so never pops.
  xWrite(line);
  zTraceStack.push_back({std::string(aMethod), std::chrono::steady_clock::now()});
}

void TLogger::TraceOutOf() {
  std::unique_lock guard(zLock);
  if (!Tracing()) return;
  if (zTraceStack.empty()) {
    xWrite(kNoMatchingTraceIn);
    return;
  }
  const TStackEntry entry = std::move(zTraceStack.back());
  zTraceStack.pop_back();
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - entry.Start;
  xWrite("<< [" + entry.Name + " : " + std::to_string(std::llround(elapsed.count())) + "]");
}

// ---- TTraceScope -----------------------------------------------------------

TTraceScope::TTraceScope(std::string_view aMethod) : zLogger(gLogger) {
  if (zLogger) zLogger->TraceInto(aMethod);
}

TTraceScope::TTraceScope(TLogger& aLogger, std::string_view aMethod) : zLogger(&aLogger) {
  zLogger->TraceInto(aMethod);
}

TTraceScope::~TTraceScope() {
  if (!zLogger) return;
  try {
    zLogger->TraceOutOf();
  } catch (...) {
    // An unwritable log must not turn a scope exit into termination.
  }
}

// ---- process-wide instance -------------------------------------------------

TLoggerOwner::TLoggerOwner() : zLogger(gClock) { gLogger = &zLogger; }
TLoggerOwner::~TLoggerOwner() { gLogger = nullptr; }
