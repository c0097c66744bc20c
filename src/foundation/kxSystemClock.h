// TClock: the process's clock. It keeps a date-time that its pulse thread
// advances once a second, so reading the time costs a field read (the trace
// log and the change stamps read it on every line and write). The pulse
// thread sleeps until the next whole second of the system time, so pulses
// do not drift. Each pulse calls the second subscribers; the first pulse in
// a new minute also calls the minute subscribers, the first in a new hour
// the hour subscribers, and then the daily alarms whose time was reached
// since the previous pulse. A pulse that comes late (second 0 skipped, a
// busy machine) therefore never loses a minute's events or a day's alarm;
// a jump of the system time fires each list once, not once per minute.
//
// Ownership: the process-wide owner (TFoundationObjects) creates gClock; the
// clock owns its subscriber entries and alarms. Destroying the clock stops
// and joins its pulse thread first, so no pulse reaches a destroyed clock.
//
// Time source: the clock reads the system's local time only through the
// TTimeSource it was given (Now() by default), so a test can drive Tick()
// with any time it likes and needs no pulse thread and no waiting.
//
// Failures: a subscriber or alarm that throws is reported through the
// failure observer (the trace log, once it exists; standard error before)
// and the rest of the pulse runs as if it had returned.
//
// Thread-safety and lock order: every member may be called from any thread.
// Subscribers and alarms run on the pulse thread (or the thread calling
// Tick()); a subscriber that touches shared state guards it itself. The
// clock's lock is held for writing while a subscriber list is called (it
// comes second in the process's lock order, after the service's request
// lock). So a subscriber MAY read the time, log, add or remove subscribers
// and alarms (itself included; the lock is re-entrant), and take the locks
// that come later in the order (the server client's, the server record's,
// the XML lock). It MUST NOT take the service's request lock or wait for a
// thread that calls into the clock's lists. Alarms run without the clock's
// lock, each under its own mutex.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kxDateTime.h"
#include "kxLocks.h"

class TClock;
class TAlarm;

// A subscriber's notification; the sender is the clock.
using TClockEvent = std::function<void(TClock& aSender)>;
// An alarm's notification; the sender is the alarm.
using TAlarmEvent = std::function<void(TAlarm& aSender)>;
// Returns the system's current local time.
using TTimeSource = std::function<TDateTime()>;
// Told what failed when a subscriber or alarm throws.
using TClockFailureEvent = std::function<void(std::string_view aWhat)>;

// One named subscriber. A bound entry's event counts as unset once its owner
// is gone; the clock then drops the entry instead of calling into a dead
// object.
struct TOnEvent {
  std::string Name;
  TClockEvent Event;
  std::weak_ptr<const void> Owner;  // meaningful only when Bound
  bool Bound = false;
  bool Removed = false;  // set when taken off its list during a firing
};

// One daily alarm, due at Hour:Minute. Last (hour * 100 + minute of its last
// firing, 99 when it never fired) together with the date of that firing
// keeps it from firing twice in one minute while letting it fire every day.
class TAlarm {
 public:
  TAlarm(std::string_view aName, std::uint16_t aHour, std::uint16_t aMinute,
         TAlarmEvent aCallback);
  TAlarm(const TAlarm&) = delete;
  TAlarm& operator=(const TAlarm&) = delete;

  const std::string& Name() const { return zName; }
  std::uint16_t Last() const { return zLast.load(); }
  void SetLast(std::uint16_t aValue) { zLast.store(aValue); }
  std::uint16_t Minute() const { return zMinute; }
  std::uint16_t Hour() const { return zHour; }
  std::uint16_t Day() const { return zDay; }

  // Calls the callback, with this alarm as sender, under the alarm's own
  // mutex (one firing at a time). Exceptions of the callback propagate.
  void Trigger();

 private:
  friend class TClock;
  // True (and records the firing) unless it already fired at aStamp on aDate.
  bool xClaim(std::uint16_t aStamp, std::int64_t aDate);

  std::mutex zAlarmCS;  // held while the callback runs
  std::mutex zClaimLock;  // guards the check-and-set of zLast with zLastDate
  const std::string zName;
  std::atomic<std::uint16_t> zLast{99};
  std::int64_t zLastDate = -1;  // guarded by zClaimLock; day number of the last firing
  const std::uint16_t zMinute;
  const std::uint16_t zHour;
  const std::uint16_t zDay = 0;
  const TAlarmEvent zOnAlarm;
};

// How long the pulse thread sleeps before its next pulse.
using TPulseDelay = std::function<std::chrono::milliseconds()>;

// The wait from aNow until just after the next whole multiple of aIntervalMs
// of the time of day (the next whole second for 1000 ms), so pulses keep
// their place in the second however long each one took.
std::chrono::milliseconds PulseDelay(TDateTime aNow, int aIntervalMs);

// A thread that calls aPulse after each wait that aDelay gives (aIntervalMs
// each time when aDelay is unset) until it is destroyed. With no pulse or an
// interval below 250 ms it ends at once. The destructor wakes it from its
// sleep and joins it.
class TPulseThread {
 public:
  static constexpr int kMinIntervalMs = 250;

  TPulseThread(int aIntervalMs, std::function<void()> aPulse, TPulseDelay aDelay = {});
  ~TPulseThread();
  TPulseThread(const TPulseThread&) = delete;
  TPulseThread& operator=(const TPulseThread&) = delete;

 private:
  void xRun(std::stop_token aStop);

  const int zInterval;
  const std::function<void()> zPulse;
  const TPulseDelay zDelay;
  std::mutex zSleepLock;  // only for the sleep's condition variable
  std::condition_variable_any zWake;
  std::jthread zThread;  // last member: started after, stopped before the rest
};

class TClock {
 public:
  static constexpr int kPulseIntervalMs = 1000;

  // Sets the time from aTimeSource and starts the pulse thread, which pulses
  // on whole multiples of aIntervalMs of the source's time of day. An
  // interval below 250 ms starts no pulse thread (tests then call Tick()
  // themselves).
  explicit TClock(TTimeSource aTimeSource = Now, int aIntervalMs = kPulseIntervalMs);
  ~TClock();
  TClock(const TClock&) = delete;
  TClock& operator=(const TClock&) = delete;

  // One pulse: advances the time by what the time source moved since the
  // last update, calls the second list, and when the minute differs from
  // the previous pulse's the minute list, when the hour differs the hour
  // list, then each alarm whose latest due time lies after the previous
  // pulse's minute. A pulse that starts while another one runs only
  // advances the time.
  void Tick();

  // Who hears of a subscriber or alarm that threw; unset = standard error.
  void SetOnFailure(TClockFailureEvent aEvent);

  // The clock's time as of the last pulse (no system call).
  TDateTime UTC() const { return zUTC.load(); }
  // Stores aValue; the next pulse advances it from the source's time now.
  void SetUTC(TDateTime aValue);
  TDateTime Local() const { return UTC() - zTZB; }
  void SetLocal(TDateTime aValue) { SetUTC(aValue + zTZB); }
  // The time-zone bias in minutes (always 0: the clock keeps local time).
  int TZBmin() const;

  // Parts of Local.
  std::uint16_t Year() const;
  std::uint16_t Month() const;
  std::uint16_t Day() const;
  std::uint16_t Hour() const;
  std::uint16_t Minute() const;
  // The year, month (1 after 12), day of month, hour (0 after 23) and
  // minute (0 after 59) that follow the current ones.
  std::uint16_t NextYear() const;
  std::uint16_t NextMonth() const;
  std::uint16_t NextDay() const;
  std::uint16_t NextHour() const;
  std::uint16_t NextMinute() const;
  // Midnight at the start of this / next year and this / next month.
  TDateTime StartThisYear() const;
  TDateTime StartNextYear() const;
  TDateTime StartThisMonth() const;
  TDateTime StartNextMonth() const;

  // Append a subscriber (names need not be unique); an unset event is
  // ignored. The forms with aOwner bind the entry to that object's lifetime:
  // once it is gone the entry is dropped at the next firing of its list.
  void AddOnSecond(std::string_view aName, TClockEvent aEvent);
  void AddOnMinute(std::string_view aName, TClockEvent aEvent);
  void AddOnHour(std::string_view aName, TClockEvent aEvent);
  void AddOnSecond(std::string_view aName, TClockEvent aEvent, std::weak_ptr<const void> aOwner);
  void AddOnMinute(std::string_view aName, TClockEvent aEvent, std::weak_ptr<const void> aOwner);
  void AddOnHour(std::string_view aName, TClockEvent aEvent, std::weak_ptr<const void> aOwner);
  // Remove the first subscriber of that name (ignoring case), if any.
  void RemoveOnSecond(std::string_view aName);
  void RemoveOnMinute(std::string_view aName);
  void RemoveOnHour(std::string_view aName);
  std::size_t CountOnSecond() const;
  std::size_t CountOnMinute() const;
  std::size_t CountOnHour() const;

  // Adds a daily alarm unless aEvent is unset, aHour > 23, aMinute > 59, or
  // an alarm of that name (ignoring case) exists, which stays as it is.
  void AddAlarm(std::string_view aName, std::uint16_t aHour, std::uint16_t aMinute,
                TAlarmEvent aEvent);
  // Removes every alarm of that name.
  void RemoveAlarm(std::string_view aName);
  void ClearAlarms();
  std::size_t CountAlarms() const;

  // Serialises time synchronisation; sets no time.
  void SyncSNTP();

 private:
  // Shared so that a firing keeps an entry alive while a subscriber removes it.
  using TEventList = std::vector<std::shared_ptr<TOnEvent>>;

  void xAdd(TEventList& aList, std::string_view aName, TClockEvent aEvent,
            std::weak_ptr<const void> aOwner, bool aBound);
  void xRemove(TEventList& aList, std::string_view aName);
  std::size_t xCount(const TEventList& aList) const;
  void xFire(TEventList& aList, std::string_view aKind);
  // Fires the alarms due in (aAfterMinute, aMinute], both minutes counted
  // from the clock's day 0.
  void xFireAlarms(std::int64_t aAfterMinute, std::int64_t aMinute);
  void xReportFailure(std::string_view aWhere, std::string_view aName) noexcept;
  TDateParts xLocalParts() const { return DecodeDateTime(Local()); }

  const TTimeSource zTimeSource;
  mutable TReentrantRWLock zLock;  // guards the three lists and zAlarms
  std::mutex zSNTPCS;
  std::mutex zTimeLock;             // guards zPrev and the update of zUTC
  std::atomic<bool> zTickerBusy{false};
  TDateTime zPrev = 0;              // guarded by zTimeLock
  // The minute (counted from day 0) of the last pulse that fired; only the
  // pulse in progress (zTickerBusy) reads or writes it.
  std::int64_t zLastMinute = 0;
  mutable std::mutex zFailureLock;
  TClockFailureEvent zOnFailure;    // guarded by zFailureLock
  const float zTZB = 0.0f;          // time-zone bias in days
  std::atomic<TDateTime> zUTC{0};
  std::vector<std::shared_ptr<TAlarm>> zAlarms;  // guarded by zLock
  TEventList zOnMinute;                          // guarded by zLock
  TEventList zOnSecond;                          // guarded by zLock
  TEventList zOnHour;                            // guarded by zLock
  std::unique_ptr<TPulseThread> zTicker;  // last: stopped before the rest goes
};

// The process-wide clock; set while the process-wide owner exists.
extern TClock* gClock;

// Owns the process-wide clock and publishes it as gClock while it lives.
class TClockOwner {
 public:
  TClockOwner();
  ~TClockOwner();
  TClockOwner(const TClockOwner&) = delete;
  TClockOwner& operator=(const TClockOwner&) = delete;

 private:
  TClock zClock;
};
