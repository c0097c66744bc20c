/*
 * Runs a clock driven by a pulse thread. TPulseThread sleeps until just after each interval
 * boundary and then calls TClock::Tick. Tick advances the clock's UTC by the time elapsed on its
 * time source and fires the second list on every pulse. It fires the minute list and due alarms
 * when the minute number changes, and the hour list when the hour changes. Subscriber lists are
 * guarded by zLock and walked from a snapshot; alarms run outside that lock, each under its own
 * mutex. TClockOwner publishes one instance through gClock for its lifetime.
 */
#include "kxSystemClock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <shared_mutex>

#include "kxStrings.h"

TClock* gClock = nullptr;

// ---- TAlarm ----------------------------------------------------------------

TAlarm::TAlarm(std::string_view aName, std::uint16_t aHour, std::uint16_t aMinute,
               TAlarmEvent aCallback)
    : zName(aName), zMinute(aMinute), zHour(aHour), zOnAlarm(std::move(aCallback)) {}

// Compares and records under zClaimLock, so two pulses cannot both claim the same stamp on the
// same day. Returns false when this hour-minute stamp already fired on that day.
bool TAlarm::xClaim(std::uint16_t aStamp, std::int64_t aDate) {
  std::scoped_lock guard(zClaimLock);
  if (zLast.load() == aStamp && zLastDate == aDate) return false;
  zLast.store(aStamp);
  zLastDate = aDate;
  return true;
}

void TAlarm::Trigger() {
  // Serialises runs of one alarm's callback.
  std::scoped_lock guard(zAlarmCS);
  if (zOnAlarm) zOnAlarm(*this);
}

// ---- TPulseThread ----------------------------------------------------------

std::chrono::milliseconds PulseDelay(TDateTime aNow, int aIntervalMs) {
  // Just after the boundary, so a wake-up a little early still lands in
  // the new interval.
  constexpr std::int64_t kMarginMs = 2;
  // Gives the fraction of the day in milliseconds, rounded. Example with a 1000 ms interval: at
  // 12:00:00.300 the phase is 300, so the delay is 1000 - 300 + 2 = 702 ms.
  const double ms = std::floor((aNow - std::floor(aNow)) * 86400000.0 + 0.5);
  const std::int64_t phase = static_cast<std::int64_t>(ms) % aIntervalMs;
  return std::chrono::milliseconds(aIntervalMs - phase + kMarginMs);
}

TPulseThread::TPulseThread(int aIntervalMs, std::function<void()> aPulse, TPulseDelay aDelay)
    : zInterval(aIntervalMs), zPulse(std::move(aPulse)), zDelay(std::move(aDelay)) {
  // The thread is started last, in the body, so zInterval, zPulse and zDelay are already set when
  // xRun reads them.
  zThread = std::jthread([this](std::stop_token aStop) { xRun(aStop); });
}

TPulseThread::~TPulseThread() {
  zThread.request_stop();  // wakes the sleep through its stop_token
  if (zThread.joinable()) zThread.join();
}

void TPulseThread::xRun(std::stop_token aStop) {
  // With no pulse, or with an interval below kMinIntervalMs, the thread ends at once and never
  // pulses.
  if (!zPulse || zInterval < kMinIntervalMs) return;
  while (!aStop.stop_requested()) {
    // Without a delay function it waits the fixed interval, counted from the end of the previous
    // pulse rather than aligned to a boundary.
    const std::chrono::milliseconds wait = zDelay ? zDelay() : std::chrono::milliseconds(zInterval);
    {
      std::unique_lock sleep(zSleepLock);
      // Returns early only when a stop is requested.
      if (zWake.wait_for(sleep, aStop, wait, [] { return false; }) || aStop.stop_requested()) {
        return;
      }
    }
    zPulse();
  }
}

// ---- TClock ----------------------------------------------------------------

namespace {

// The minute of aTime counted from day 0.
std::int64_t MinuteNumber(TDateTime aTime) {
  const TDateParts p = DecodeDateTime(aTime);
  const auto day = static_cast<std::int64_t>(EncodeDate(p.Year, p.Month, p.Day));
  // Example: day 45000 at 07:30 gives 45000 * 1440 + 450 = 64800450. Consecutive minutes differ by
  // one, even across the end of a day.
  return day * 1440 + p.Hour * 60 + p.Minute;
}

}  // namespace

TClock::TClock(TTimeSource aTimeSource, int aIntervalMs)
    : zTimeSource(aTimeSource ? std::move(aTimeSource) : TTimeSource(Now)) {
  // UTC is the source reading shifted by zTZB, in days. SetUTC also records that reading as zPrev
  // for the first Tick.
  SetUTC(zTimeSource() + zTZB);
  // Set before the pulse thread exists, so the first Tick sees no minute change unless the minute
  // really changed.
  zLastMinute = MinuteNumber(UTC());
  // Created last, because its callbacks call Tick and read zTimeSource.
  zTicker = std::make_unique<TPulseThread>(
      aIntervalMs, [this] { Tick(); },
      [this, aIntervalMs] { return PulseDelay(zTimeSource(), aIntervalMs); });
}

TClock::~TClock() {
  // Stop and join the pulse thread before the lists and locks go.
  zTicker.reset();
}

void TClock::SetUTC(TDateTime aValue) {
  std::scoped_lock guard(zTimeLock);
  zUTC.store(aValue);
  // Later Ticks add only the time elapsed since this reading, so the set value is kept and then
  // advanced.
  zPrev = zTimeSource();
}

int TClock::TZBmin() const {
  // zTZB is a fraction of a day, and the sign is flipped: zTZB = -1/24 gives 1440 * -1/24 = -60,
  // returned as 60.
  return -static_cast<int>(std::lround(1440.0 * static_cast<double>(zTZB)));
}

void TClock::SetOnFailure(TClockFailureEvent aEvent) {
  std::scoped_lock guard(zFailureLock);
  zOnFailure = std::move(aEvent);
}

void TClock::xReportFailure(std::string_view aWhere, std::string_view aName) noexcept {
  std::string what;
  try {
    // Rethrows the exception being handled, so this must only be called from inside a catch block.
    throw;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "unknown error";
  }
  try {
    const std::string text =
        "Clock: " + std::string(aWhere) + " \"" + std::string(aName) + "\" failed: " + what;
    TClockFailureEvent observer;
    {
      std::scoped_lock guard(zFailureLock);
      // The observer is copied under the lock and called after the lock is released, so it runs
      // without zFailureLock held.
      observer = zOnFailure;
    }
    if (observer) {
      observer(text);
    } else {
      std::fprintf(stderr, "%s\n", text.c_str());
    }
  } catch (...) {
    // The report itself failed; the pulse goes on regardless.
  }
}

void TClock::Tick() {
  {
    // The clock follows every change of the system time, forward or back.
    std::scoped_lock guard(zTimeLock);
    const TDateTime now = zTimeSource();
    // Adding the elapsed source time, instead of reading the source directly, keeps the offset of
    // a value set through SetUTC while carrying over any jump of the source.
    zUTC.store(zUTC.load() + (now - zPrev));
    zPrev = now;
  }
  // If an earlier pulse is still firing subscribers, this pulse only advances the time. TBusyReset
  // clears the flag on every exit, exceptions included.
  if (zTickerBusy.exchange(true)) return;
  struct TBusyReset {
    std::atomic<bool>& Flag;
    ~TBusyReset() { Flag.store(false); }
  } busy{zTickerBusy};

  const std::int64_t minute = MinuteNumber(UTC());
  const std::int64_t lastMinute = zLastMinute;
  // Swapped before firing; the old value bounds the range of minutes that xFireAlarms scans.
  zLastMinute = minute;
  xFire(zOnSecond, "second subscriber");
  if (minute != lastMinute) {
    xFire(zOnMinute, "minute subscriber");
    // Hours are detected from minute numbers: 07:59 to 08:00 is 479 to 480 within a day, and 479 /
    // 60 = 7 differs from 480 / 60 = 8. A day is 1440 = 24 * 60 minutes, so day offsets do not
    // disturb this.
    if (minute / 60 != lastMinute / 60) xFire(zOnHour, "hour subscriber");
    xFireAlarms(lastMinute, minute);
  }
}

void TClock::xFire(TEventList& aList, std::string_view aKind) {
  std::unique_lock guard(zLock);
  // A snapshot, walked from the last entry to the first, so subscribers may
  // change the list (the lock is re-entrant for this thread) while it runs.
  const TEventList snapshot = aList;
  // The snapshot shares its entries with the live list, so the Removed flag set by xRemove still
  // reaches them. An entry removed by an earlier subscriber in this pulse is skipped.
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    const std::shared_ptr<TOnEvent>& entry = *it;
    if (entry->Removed) continue;
    std::shared_ptr<const void> owner;  // keeps a bound subscriber alive during its call
    if (entry->Bound) owner = entry->Owner.lock();
    // Entries whose owner has expired are erased from the live list, not just skipped.
    if (!entry->Event || (entry->Bound && !owner)) {
      entry->Removed = true;
      std::erase(aList, entry);
      continue;
    }
    try {
      entry->Event(*this);
    } catch (...) {
      // One failing subscriber must not silence the others of this pulse.
      xReportFailure(aKind, entry->Name);
    }
  }
}

void TClock::xFireAlarms(std::int64_t aAfterMinute, std::int64_t aMinute) {
  std::vector<std::shared_ptr<TAlarm>> alarms;
  {
    std::shared_lock guard(zLock);
    alarms = zAlarms;
  }
  // Alarms run without the clock's lock, each under its own mutex. An alarm
  // is due when its latest time at or before this pulse's minute came after
  // the previous pulse's minute; the claim (stamp and date) keeps it from
  // firing twice on one day when the system time is set back.
  const std::int64_t today = aMinute / 1440;
  for (const auto& alarm : alarms) {
    // Example: the previous minute is 07:29 and this one is 07:31 (a pulse was missed), with an
    // alarm at 07:30. due is 450 today, which is not after 451 and is after 449, so the alarm
    // fires.
    std::int64_t due = today * 1440 + alarm->Hour() * 60 + alarm->Minute();
    // An alarm later in the day than now is taken at yesterday's time, which lies at or before
    // aAfterMinute unless pulses stopped for about a day.
    if (due > aMinute) due -= 1440;
    if (due <= aAfterMinute) continue;
    // Example: 07:30 gives stamp 730; together with the day number it identifies one firing.
    const auto stamp = static_cast<std::uint16_t>(alarm->Hour() * 100 + alarm->Minute());
    if (!alarm->xClaim(stamp, due / 1440)) continue;
    try {
      alarm->Trigger();
    } catch (...) {
      xReportFailure("alarm", alarm->Name());
    }
  }
}

// ---- time readings ---------------------------------------------------------

std::uint16_t TClock::Year() const { return static_cast<std::uint16_t>(xLocalParts().Year); }
std::uint16_t TClock::Month() const { return static_cast<std::uint16_t>(xLocalParts().Month); }
std::uint16_t TClock::Day() const { return static_cast<std::uint16_t>(xLocalParts().Day); }
std::uint16_t TClock::Hour() const { return static_cast<std::uint16_t>(xLocalParts().Hour); }
std::uint16_t TClock::Minute() const { return static_cast<std::uint16_t>(xLocalParts().Minute); }

std::uint16_t TClock::NextYear() const { return static_cast<std::uint16_t>(Year() + 1); }

// Wraps December to January; the year is not changed.
std::uint16_t TClock::NextMonth() const {
  const int month = xLocalParts().Month;
  return static_cast<std::uint16_t>(month == 12 ? 1 : month + 1);
}

std::uint16_t TClock::NextDay() const {
  // Adds a day to the local time and decodes it, so the 31st of January gives 1.
  return static_cast<std::uint16_t>(DecodeDateTime(Local() + 1.0).Day);
}

std::uint16_t TClock::NextHour() const {
  return static_cast<std::uint16_t>(DecodeDateTime(Local() + 1.0 / 24).Hour);
}

std::uint16_t TClock::NextMinute() const {
  return static_cast<std::uint16_t>(DecodeDateTime(Local() + 1.0 / 1440).Minute);
}

TDateTime TClock::StartThisYear() const { return EncodeDate(xLocalParts().Year, 1, 1); }
TDateTime TClock::StartNextYear() const { return EncodeDate(xLocalParts().Year + 1, 1, 1); }
TDateTime TClock::StartThisMonth() const {
  const TDateParts p = xLocalParts();
  return EncodeDate(p.Year, p.Month, 1);
}
TDateTime TClock::StartNextMonth() const {
  const TDateParts p = xLocalParts();
  return p.Month == 12 ? EncodeDate(p.Year + 1, 1, 1) : EncodeDate(p.Year, p.Month + 1, 1);
}

// ---- subscribers and alarms ------------------------------------------------

void TClock::xAdd(TEventList& aList, std::string_view aName, TClockEvent aEvent,
                  std::weak_ptr<const void> aOwner, bool aBound) {
  if (!aEvent) return;
  auto entry = std::make_shared<TOnEvent>();
  entry->Name = std::string(aName);
  entry->Event = std::move(aEvent);
  entry->Owner = std::move(aOwner);
  entry->Bound = aBound;
  std::unique_lock guard(zLock);
  aList.push_back(std::move(entry));
}

void TClock::xRemove(TEventList& aList, std::string_view aName) {
  std::unique_lock guard(zLock);
  const auto it = std::find_if(aList.begin(), aList.end(),
                               [&](const auto& e) { return SameText(e->Name, aName); });
  // Only the first entry with the name is removed. Its Removed flag stops an in-flight snapshot
  // from calling it.
  if (it == aList.end()) return;
  (*it)->Removed = true;
  aList.erase(it);
}

std::size_t TClock::xCount(const TEventList& aList) const {
  std::shared_lock guard(zLock);
  return aList.size();
}

void TClock::AddOnSecond(std::string_view aName, TClockEvent aEvent) {
  xAdd(zOnSecond, aName, std::move(aEvent), {}, false);
}
void TClock::AddOnMinute(std::string_view aName, TClockEvent aEvent) {
  xAdd(zOnMinute, aName, std::move(aEvent), {}, false);
}
void TClock::AddOnHour(std::string_view aName, TClockEvent aEvent) {
  xAdd(zOnHour, aName, std::move(aEvent), {}, false);
}
void TClock::AddOnSecond(std::string_view aName, TClockEvent aEvent,
                         std::weak_ptr<const void> aOwner) {
  xAdd(zOnSecond, aName, std::move(aEvent), std::move(aOwner), true);
}
void TClock::AddOnMinute(std::string_view aName, TClockEvent aEvent,
                         std::weak_ptr<const void> aOwner) {
  xAdd(zOnMinute, aName, std::move(aEvent), std::move(aOwner), true);
}
void TClock::AddOnHour(std::string_view aName, TClockEvent aEvent,
                       std::weak_ptr<const void> aOwner) {
  xAdd(zOnHour, aName, std::move(aEvent), std::move(aOwner), true);
}

void TClock::RemoveOnSecond(std::string_view aName) { xRemove(zOnSecond, aName); }
void TClock::RemoveOnMinute(std::string_view aName) { xRemove(zOnMinute, aName); }
void TClock::RemoveOnHour(std::string_view aName) { xRemove(zOnHour, aName); }

std::size_t TClock::CountOnSecond() const { return xCount(zOnSecond); }
std::size_t TClock::CountOnMinute() const { return xCount(zOnMinute); }
std::size_t TClock::CountOnHour() const { return xCount(zOnHour); }

void TClock::AddAlarm(std::string_view aName, std::uint16_t aHour, std::uint16_t aMinute,
                      TAlarmEvent aEvent) {
  // Out-of-range times, a null callback and an existing name (case ignored through SameText) are
  // all dropped without notice.
  if (!aEvent || aHour > 23 || aMinute > 59) return;
  std::unique_lock guard(zLock);
  for (const auto& alarm : zAlarms) {
    if (SameText(alarm->Name(), aName)) return;
  }
  zAlarms.push_back(std::make_shared<TAlarm>(aName, aHour, aMinute, std::move(aEvent)));
}

void TClock::RemoveAlarm(std::string_view aName) {
  std::unique_lock guard(zLock);
  // Removes every alarm whose name matches, case ignored.
  std::erase_if(zAlarms, [&](const auto& a) { return SameText(a->Name(), aName); });
}

void TClock::ClearAlarms() {
  std::unique_lock guard(zLock);
  zAlarms.clear();
}

std::size_t TClock::CountAlarms() const {
  std::shared_lock guard(zLock);
  return zAlarms.size();
}

void TClock::SyncSNTP() { std::scoped_lock guard(zSNTPCS); }

// ---- process-wide instance -------------------------------------------------

TClockOwner::TClockOwner() { gClock = &zClock; }
// Clears the pointer, so later users see no clock once the owned one is gone.
TClockOwner::~TClockOwner() { gClock = nullptr; }
