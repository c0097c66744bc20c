// TLogger: the trace log, a plain text file that staff and support read to
// follow what the service did. Every line is "hh:nn:ss.zzz dd MM yyyy "
// (when LogTime is on; the time of the process clock, so lines between two
// pulses share a stamp) followed by the text and CR LF. The file is opened,
// appended to and closed for every line, so it can be read and copied while
// the service runs. A file without a byte-order mark stays plain as long as
// every line is ASCII; the first other line rewrites it as UTF-8 with a BOM
// (earlier lines kept; bytes that are not UTF-8 are read as Windows-1252).
//
// Verbose tracing: TraceInto / TraceOutOf write entry and exit lines with
// the elapsed milliseconds. Each thread has its own stack of open
// operations, so a request and the clock's minute refresh never pop each
// other's entries; Trace lines are indented two spaces per operation open
// on the calling thread. Use TTraceScope so the exit line is written on
// every way out.
//
// Ownership: the process-wide owner creates gLogger; only the service opens
// it. Until Open (or SetActive) the logger writes nothing. With Active set
// but no file name, lines go to the observer (and console) only.
//
// Failures: no operation throws. A line that cannot be written (full disk,
// removed folder, no permission) or an observer that throws is reported on
// standard error once; the logger stays active, every next line is tried
// again, and the first line written after a failure re-arms the report.
//
// Thread-safety: every operation holds the logger's lock for writing for its
// whole run (re-entrant for its holder, so an observer may log), so lines of
// different threads never mix.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kxLocks.h"

class TClock;
class TLogger;

// Observer of every line written: the line as in the file, time stamp
// included, without the line end. Called under the logger's lock.
using TLoggerEvent = std::function<void(TLogger& aSender, const std::string& aMsg)>;

// The monotonic time that traced durations are measured on; tests pass one
// they move by hand.
using TElapsedSource = std::function<std::chrono::steady_clock::time_point()>;

// One open traced operation.
struct TStackEntry {
  std::string Name;
  // Monotonic, so a change of the system time never gives a negative or
  // huge duration.
  std::chrono::steady_clock::time_point Start;
};

class TLogger {
 public:
  static constexpr std::string_view kNoMatchingTraceIn = "TRACE_OUT_OF with no matching TRACE_IN ??";

  // Time stamps come from aClock, durations from aElapsed.
  // REQUIRES: aClock outlives the logger.
  explicit TLogger(const TClock& aClock,
                   TElapsedSource aElapsed = std::chrono::steady_clock::now);
  ~TLogger();
  TLogger(const TLogger&) = delete;
  TLogger& operator=(const TLogger&) = delete;

  // Closes an active log, remembers aFilename (creating its folder), deletes
  // the file first when aOverWrite (unless KeepFile), then writes the opening
  // line and leaves verbose tracing off.
  void Open(const std::string& aFilename, bool aOverWrite) noexcept;
  // Writes "LOG closed" and deactivates (nothing when inactive).
  void Close() noexcept;
  void Log(std::string_view aMsg) noexcept;
  // A row of 63 hyphens / equals signs.
  void Line() noexcept;
  void DblLine() noexcept;
  // Switch verbose tracing on / off, saying so in the log.
  void TraceON() noexcept;
  void TraceOFF() noexcept;
  // A verbose line, indented by the open traced operations.
  void Trace(std::string_view aMsg) noexcept;
  void TraceInto(std::string_view aMethod) noexcept;
  void TraceOutOf() noexcept;

  std::string Filename() const;
  bool Active() const { return zActive.load(); }
  void SetActive(bool aValue) { zActive.store(aValue); }
  bool Tracing() const { return zTracing.load(); }
  void SetTracing(bool aValue) { zTracing.store(aValue); }
  bool LogTime() const { return zLogTime.load(); }
  void SetLogTime(bool aValue) { zLogTime.store(aValue); }
  // Also write each Log message (without time stamp) to standard output;
  // off after construction (the service runs as a daemon).
  bool Console() const { return zConsole.load(); }
  void SetConsole(bool aValue) { zConsole.store(aValue); }
  // Open appends even when asked to start the file afresh; off after
  // construction. A run that only installs or uninstalls sets it, so the
  // running service's log keeps its lines.
  bool KeepFile() const { return zKeepFile.load(); }
  void SetKeepFile(bool aValue) { zKeepFile.store(aValue); }
  TLoggerEvent OnLogEvent() const;
  void SetOnLogEvent(TLoggerEvent aEvent);
  // Number of traced operations open on the calling thread.
  std::size_t TraceDepth() const;

 private:
  using TTraceStack = std::vector<TStackEntry>;  // innermost last

  // Writes one line; never throws (a failure goes to xReportFailure).
  void xWrite(std::string_view aText) noexcept;
  void xAppendToFile(const std::string& aLine) const;
  // Says on standard error why a line was lost, once until a line succeeds.
  void xReportFailure(std::string_view aWhat) noexcept;
  // The calling thread's stack, created empty when needed.
  TTraceStack& xStack();
  std::string xIndent() const;
  std::string xTimeStamp() const;

  mutable TReentrantRWLock zLock;  // serialises every operation
  const TClock& zClock;
  const TElapsedSource zElapsed;
  std::string zFilename;                  // guarded by zLock
  bool zFailureReported = false;          // guarded by zLock
  std::atomic<bool> zActive{false};
  std::atomic<bool> zTracing{false};
  std::atomic<bool> zLogTime{true};
  std::atomic<bool> zConsole{false};
  std::atomic<bool> zKeepFile{false};
  // Per thread; an entry is dropped when its stack empties. Guarded by zLock.
  std::unordered_map<std::thread::id, TTraceStack> zTraceStacks;
  TLoggerEvent zOnLogEvent;               // guarded by zLock
};

// Writes the entry line of a traced operation now and its exit line when
// the scope ends, exceptions included. The one-argument form uses gLogger.
// REQUIRES: the logger outlives the scope, which is left on the thread
// that entered it.
class TTraceScope {
 public:
  explicit TTraceScope(std::string_view aMethod);
  TTraceScope(TLogger& aLogger, std::string_view aMethod);
  ~TTraceScope();
  TTraceScope(const TTraceScope&) = delete;
  TTraceScope& operator=(const TTraceScope&) = delete;

 private:
  TLogger& zLogger;
};

// The process-wide trace log; set while the process-wide owner exists.
extern TLogger* gLogger;

// Owns the process-wide logger (stamped by gClock) and publishes it as
// gLogger while it lives; meanwhile gClock reports failing subscribers to it.
// REQUIRES: gClock exists for the owner's whole life.
class TLoggerOwner {
 public:
  TLoggerOwner();
  ~TLoggerOwner();
  TLoggerOwner(const TLoggerOwner&) = delete;
  TLoggerOwner& operator=(const TLoggerOwner&) = delete;

 private:
  TLogger zLogger;
};
