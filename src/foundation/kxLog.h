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
// the elapsed milliseconds and keep one stack of open operations for the
// whole process; Trace lines are indented two spaces per open operation.
// Use TTraceScope so the exit line is written on every way out.
//
// Ownership: the process-wide owner creates gLogger; only the service opens
// it. Until Open (or SetActive) the logger writes nothing. With Active set
// but no file name, lines go to the observer (and console) only.
//
// Thread-safety: every operation holds the logger's lock for writing for its
// whole run (re-entrant for its holder, so an observer may log), so lines of
// different threads never mix. A failed write throws std::system_error to
// the caller; the logger stays active and tries the next line again.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kxLocks.h"

class TClock;
class TLogger;

// Observer of every line written: the line as in the file, time stamp
// included, without the line end. Called under the logger's lock.
using TLoggerEvent = std::function<void(TLogger& aSender, const std::string& aMsg)>;

// One open traced operation.
struct TStackEntry {
  std::string Name;
  // Elapsed time is measured on the monotonic clock, so a change of the
  // system time never gives a negative or huge duration.
  std::chrono::steady_clock::time_point Start;
};

class TLogger {
 public:
  static constexpr std::string_view kNoMatchingTraceIn = "TRACE_OUT_OF with no matching TRACE_IN ??";

  // Time stamps come from aClock; with none, from gClock when it exists,
  // else from the system time.
  explicit TLogger(const TClock* aClock = nullptr);
  ~TLogger();
  TLogger(const TLogger&) = delete;
  TLogger& operator=(const TLogger&) = delete;

  // Closes an active log, remembers aFilename (creating its folder), deletes
  // the file first when aOverWrite, then writes the opening line and leaves
  // verbose tracing off.
  void Open(const std::string& aFilename, bool aOverWrite);
  // Writes "LOG closed" and deactivates (nothing when inactive).
  void Close();
  void Log(std::string_view aMsg);
  // A row of 63 hyphens / equals signs.
  void Line();
  void DblLine();
  // Switch verbose tracing on / off, saying so in the log.
  void TraceON();
  void TraceOFF();
  // A verbose line, indented by the open traced operations.
  void Trace(std::string_view aMsg);
  void TraceInto(std::string_view aMethod);
  void TraceOutOf();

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
  TLoggerEvent OnLogEvent() const;
  void SetOnLogEvent(TLoggerEvent aEvent);
  // Number of open traced operations.
  std::size_t TraceDepth() const;

 private:
  void xWrite(std::string_view aText);
  void xAppendToFile(const std::string& aLine) const;
  std::string xIndent() const;
  std::string xTimeStamp() const;

  mutable TReentrantRWLock zLock;  // serialises every operation
  const TClock* const zClock;
  std::string zFilename;                  // guarded by zLock
  std::atomic<bool> zActive{false};
  std::atomic<bool> zTracing{false};
  std::atomic<bool> zLogTime{true};
  std::atomic<bool> zConsole{false};
  std::vector<TStackEntry> zTraceStack;   // guarded by zLock; innermost last
  TLoggerEvent zOnLogEvent;               // guarded by zLock
};

// Writes the entry line of a traced operation now and its exit line when
// the scope ends, exceptions included. The one-argument form uses gLogger
// (and does nothing when there is none).
class TTraceScope {
 public:
  explicit TTraceScope(std::string_view aMethod);
  TTraceScope(TLogger& aLogger, std::string_view aMethod);
  ~TTraceScope();
  TTraceScope(const TTraceScope&) = delete;
  TTraceScope& operator=(const TTraceScope&) = delete;

 private:
  TLogger* const zLogger;
};

// The process-wide trace log; set while the process-wide owner exists.
extern TLogger* gLogger;

// Owns the process-wide logger (stamped by gClock) and publishes it as
// gLogger while it lives.
class TLoggerOwner {
 public:
  TLoggerOwner();
  ~TLoggerOwner();
  TLoggerOwner(const TLoggerOwner&) = delete;
  TLoggerOwner& operator=(const TLoggerOwner&) = delete;

 private:
  TLogger zLogger;
};
