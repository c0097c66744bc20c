/*
 * Implements the trace log. Each writing operation takes zLock for writing, builds its text and
 * passes it to xWrite. xWrite adds the time stamp, appends the line to a file opened for that line
 * alone, then hands the line to the observer. Errors never leave the noexcept operations; they
 * become one standard-error report, re-armed by the next successful line. Per thread, zTraceStacks
 * holds named start times: TraceInto pushes, TraceOutOf pops and writes the elapsed milliseconds,
 * and TTraceScope pairs the two. TLoggerOwner owns the process-wide logger, publishes it as
 * gLogger and routes clock failures into it.
 */
#include "kxLog.h"

#include "kxUnicode.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <system_error>

#include "kxDateTime.h"
#include "kxFiles.h"
#include "kxSystemClock.h"

TLogger* gLogger = nullptr;

namespace {

constexpr std::string_view kHyphens = "---------------------------------------------------------------";
constexpr std::string_view kEquals = "===============================================================";

bool IsAscii(std::string_view aText) {
  for (const char c : aText) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

[[noreturn]] void ThrowFileError(int aErrno, const std::string& aWhat) {
  throw std::system_error(aErrno, std::generic_category(), aWhat);
}

}  // namespace

TLogger::TLogger(const TClock& aClock, TElapsedSource aElapsed)
    : zClock(aClock),
      zElapsed(aElapsed ? std::move(aElapsed) : TElapsedSource(std::chrono::steady_clock::now)) {}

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
  const auto it = zTraceStacks.find(std::this_thread::get_id());
  return it == zTraceStacks.end() ? 0 : it->second.size();
}

// operator[] creates the empty stack on first use. TraceOutOf erases it again once it empties, so
// the map holds only threads with open operations.
TLogger::TTraceStack& TLogger::xStack() { return zTraceStacks[std::this_thread::get_id()]; }

std::string TLogger::xTimeStamp() const {
  const TDateParts p = DecodeDateTime(zClock.Local());
  char buf[40];
  // Fields are zero-padded to fixed widths, so a stamp is 24 characters, including the trailing
  // space that separates it from the text.
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d %02d %02d %04d ", p.Hour, p.Minute,
                p.Second, p.MSec, p.Day, p.Month, p.Year);
  return buf;
}

std::string TLogger::xIndent() const {
  const auto it = zTraceStacks.find(std::this_thread::get_id());
  // Two spaces per open operation. At depth 3 that gives six spaces, and Trace then adds two more.
  return std::string(it == zTraceStacks.end() ? 0 : it->second.size() * 2, ' ');
}

void TLogger::xAppendToFile(const std::string& aLine) const {
  // With O_APPEND, each write lands at the current end of the file. O_CREAT recreates a file
  // removed since the last line.
  TFileHandle fd(::open(zFilename.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (fd.Get() < 0) ThrowFileError(errno, "cannot open log file " + zFilename);
  if (!IsAscii(aLine)) {
    char head[3] = {0, 0, 0};
    // pread at offset 0 reads the head without moving the append position. A shorter file yields
    // fewer bytes, which are checked as they are.
    const ssize_t got = ::pread(fd.Get(), head, sizeof head, 0);
    if (got < 0) ThrowFileError(errno, "cannot read log file " + zFilename);
    // An empty or new file has no BOM, so its first non-ASCII line starts it afresh with one.
    if (DetectBOM(std::string_view(head, static_cast<std::size_t>(got))).Encoding !=
        TTextEncoding::UTF8) {
      // First line beyond ASCII: the whole file becomes UTF-8 with a BOM.
      // Rewritten through a temporary file, so a failure keeps the old log;
      // earlier lines that are not UTF-8 are read as Windows-1252.
      std::string content;
      if (!ReadFileText(zFilename, content)) ThrowFileError(EIO, "cannot read log file " + zFilename);
      WriteFileAtomic(zFilename, std::string(kUTF8BOM) + BytesToUTF8(content) + aLine);
      return;
    }
  }
  std::size_t done = 0;
  // write may store fewer bytes than asked or be interrupted by a signal. The loop resumes from
  // done until the whole line is out.
  while (done < aLine.size()) {
    const ssize_t n = ::write(fd.Get(), aLine.data() + done, aLine.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, "cannot write log file " + zFilename);
    }
    done += static_cast<std::size_t>(n);
  }
  if (!fd.Close()) ThrowFileError(errno, "cannot close log file " + zFilename);
}

void TLogger::xReportFailure(std::string_view aWhat) noexcept {
  // The next successful xWrite clears zFailureReported, so a run of failures gives a single
  // message.
  if (zFailureReported) return;
  zFailureReported = true;
  // stdio, not iostreams: it allocates nothing and cannot throw.
  std::fprintf(stderr, "Trace log: %.*s (lines are lost until a write succeeds again)\n",
               static_cast<int>(aWhat.size()), aWhat.data());
  std::fflush(stderr);
}

void TLogger::xWrite(std::string_view aText) noexcept {
  if (!Active()) return;
  std::string line;
  try {
    // The line is complete before the file is touched. After a file failure it still reaches the
    // observer below. Only a failure while building the line ends the method.
    line = LogTime() ? xTimeStamp() : std::string();
    line.append(aText);
    if (!zFilename.empty()) xAppendToFile(line + "\r\n");
    zFailureReported = false;
  } catch (const std::exception& e) {
    xReportFailure(e.what());
    if (line.empty()) return;
  } catch (...) {
    xReportFailure("cannot write a line");
    if (line.empty()) return;
  }
  try {
    if (zOnLogEvent) {
      // The function is copied first so that an observer calling SetOnLogEvent, which the
      // re-entrant zLock allows, does not destroy the function while it runs.
      const TLoggerEvent observer = zOnLogEvent;  // it may replace itself
      observer(*this, line);
    }
  } catch (const std::exception& e) {
    xReportFailure(std::string("the log observer failed: ") + e.what());
  } catch (...) {
    xReportFailure("the log observer failed");
  }
}

void TLogger::Open(const std::string& aFilename, bool aOverWrite) noexcept {
  std::unique_lock guard(zLock);
  if (Active()) Close();
  try {
    zFilename = aFilename;
    namespace fs = std::filesystem;
    const fs::path path(aFilename);
    std::error_code ec;
    // Errors here are reported but do not stop Open. The logger still becomes active, and each
    // later line retries the file.
    if (aOverWrite && !KeepFile()) {
      fs::remove(path, ec);
      if (ec) xReportFailure("cannot delete " + aFilename + ": " + ec.message());
    }
    if (path.has_parent_path()) {
      fs::create_directories(path.parent_path(), ec);
      if (ec) xReportFailure("cannot create the folder of " + aFilename + ": " + ec.message());
    }
  } catch (const std::exception& e) {
    xReportFailure(e.what());
  }
  SetActive(true);
  xWrite("LOG opened - RELEASE mode");
  TraceOFF();
}

void TLogger::Close() noexcept {
  std::unique_lock guard(zLock);
  if (!Active()) return;
  xWrite("LOG closed");
  SetActive(false);
}

void TLogger::Log(std::string_view aMsg) noexcept {
  std::unique_lock guard(zLock);
  xWrite(aMsg);
  if (Active() && Console()) {
    std::fwrite(aMsg.data(), 1, aMsg.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
}

void TLogger::Line() noexcept {
  std::unique_lock guard(zLock);
  xWrite(kHyphens);
}

void TLogger::DblLine() noexcept {
  std::unique_lock guard(zLock);
  xWrite(kEquals);
}

void TLogger::TraceON() noexcept {
  std::unique_lock guard(zLock);
  SetTracing(true);
  xWrite("\"Verbose\" logging enabled");
}

void TLogger::TraceOFF() noexcept {
  std::unique_lock guard(zLock);
  xWrite("\"Verbose\" logging disabled");
  SetTracing(false);
}

void TLogger::Trace(std::string_view aMsg) noexcept {
  // Most of the time tracing is off: no lock is taken to find that out.
  if (!Tracing()) return;
  std::unique_lock guard(zLock);
  try {
    std::string line = xIndent();
    line.append("  ").append(aMsg);
    xWrite(line);
  } catch (const std::exception& e) {
    xReportFailure(e.what());
  }
}

void TLogger::TraceInto(std::string_view aMethod) noexcept {
  if (!Tracing()) return;
  std::unique_lock guard(zLock);
  try {
    std::string line = ">> [";
    line.append(aMethod).append("]");
    xWrite(line);
    // The start time is taken after the entry line is written, so writing that line is not counted
    // in the duration.
    xStack().push_back({std::string(aMethod), zElapsed()});
  } catch (const std::exception& e) {
    xReportFailure(e.what());
  }
}

void TLogger::TraceOutOf() noexcept {
  if (!Tracing()) return;
  std::unique_lock guard(zLock);
  try {
    const auto it = zTraceStacks.find(std::this_thread::get_id());
    if (it == zTraceStacks.end() || it->second.empty()) {
      xWrite(kNoMatchingTraceIn);
      return;
    }
    const TStackEntry entry = std::move(it->second.back());
    it->second.pop_back();
    if (it->second.empty()) zTraceStacks.erase(it);
    // Example: 1234.6 ms elapsed is rounded by llround to 1235, giving "<< [Name : 1235]".
    const std::chrono::duration<double, std::milli> elapsed = zElapsed() - entry.Start;
    xWrite("<< [" + entry.Name + " : " + std::to_string(std::llround(elapsed.count())) + "]");
  } catch (const std::exception& e) {
    xReportFailure(e.what());
  }
}

// ---- TTraceScope -----------------------------------------------------------

TTraceScope::TTraceScope(std::string_view aMethod) : TTraceScope(*gLogger, aMethod) {}

TTraceScope::TTraceScope(TLogger& aLogger, std::string_view aMethod) : zLogger(aLogger) {
  zLogger.TraceInto(aMethod);
}

TTraceScope::~TTraceScope() { zLogger.TraceOutOf(); }

// ---- process-wide instance -------------------------------------------------

TLoggerOwner::TLoggerOwner() : zLogger(*gClock) {
  gLogger = &zLogger;
  // A failing clock subscriber is worth a line in the log from now on.
  gClock->SetOnFailure([this](std::string_view aWhat) { zLogger.Log(aWhat); });
}

TLoggerOwner::~TLoggerOwner() {
  // The hook captures this owner. It is removed first so that a clock failure never logs into a
  // logger being destroyed.
  gClock->SetOnFailure({});
  gLogger = nullptr;
}
