#include "kxSystemClock.h"

#include <algorithm>
#include <cmath>
#include <shared_mutex>

#include "kxStrings.h"

TClock* gClock = nullptr;

// ---- TAlarm ----------------------------------------------------------------

TAlarm::TAlarm(std::string_view aName, std::uint16_t aHour, std::uint16_t aMinute,
               TAlarmEvent aCallback)
    : zName(aName), zMinute(aMinute), zHour(aHour), zOnAlarm(std::move(aCallback)) {}

bool TAlarm::xClaim(std::uint16_t aStamp, std::int64_t aDate) {
  std::scoped_lock guard(zClaimLock);
  if (zLast.load() == aStamp && zLastDate == aDate) return false;
  zLast.store(aStamp);
  zLastDate = aDate;
  return true;
}

void TAlarm::Trigger() {
  std::scoped_lock guard(zAlarmCS);
  if (zOnAlarm) zOnAlarm(*this);
}

// ---- TPulseThread ----------------------------------------------------------

TPulseThread::TPulseThread(int aIntervalMs, std::function<void()> aPulse)
    : zInterval(aIntervalMs), zPulse(std::move(aPulse)) {
  zThread = std::jthread([this](std::stop_token aStop) { xRun(aStop); });
}

TPulseThread::~TPulseThread() {
  zThread.request_stop();  // wakes the sleep through its stop_token
  if (zThread.joinable()) zThread.join();
}

void TPulseThread::xRun(std::stop_token aStop) {
  if (!zPulse || zInterval < kMinIntervalMs) return;
  while (!aStop.stop_requested()) {
    {
      std::unique_lock sleep(zSleepLock);
      // Returns early only when a stop is requested.
      if (zWake.wait_for(sleep, aStop, std::chrono::milliseconds(zInterval),
                         [] { return false; }) ||
          aStop.stop_requested()) {
        return;
      }
    }
    zPulse();
  }
}

// ---- TClock ----------------------------------------------------------------

TClock::TClock(TTimeSource aTimeSource, int aIntervalMs)
    : zTimeSource(aTimeSource ? std::move(aTimeSource) : TTimeSource(Now)) {
  SetUTC(zTimeSource() + zTZB);
  zTicker = std::make_unique<TPulseThread>(aIntervalMs, [this] { Tick(); });
}

TClock::~TClock() {
  // Stop and join the pulse thread before the lists and locks go.
  zTicker.reset();
}

void TClock::SetUTC(TDateTime aValue) {
  std::scoped_lock guard(zTimeLock);
  zUTC.store(aValue);
  zPrev = zTimeSource();
}

int TClock::TZBmin() const {
  return -static_cast<int>(std::lround(1440.0 * static_cast<double>(zTZB)));
}

void TClock::Tick() {
  {
    // The clock follows every change of the system time, forward or back.
    std::scoped_lock guard(zTimeLock);
    const TDateTime now = zTimeSource();
    zUTC.store(zUTC.load() + (now - zPrev));
    zPrev = now;
  }
  if (zTickerBusy.exchange(true)) return;
  struct TBusyReset {
    std::atomic<bool>& Flag;
    ~TBusyReset() { Flag.store(false); }
  } busy{zTickerBusy};

  const TDateParts now = DecodeDateTime(UTC());
  try {
    xFire(zOnSecond);
    if (now.Second == 0) {
      xFire(zOnMinute);
      if (now.Minute == 0) xFire(zOnHour);
      xFireAlarms(static_cast<std::uint16_t>(now.Hour), static_cast<std::uint16_t>(now.Minute),
                  static_cast<std::int64_t>(EncodeDate(now.Year, now.Month, now.Day)));
    }
  } catch (...) {
    // A failing subscriber ends this pulse only; the next one proceeds.
  }
}

void TClock::xFire(TEventList& aList) {
  std::unique_lock guard(zLock);
  // A snapshot, walked from the last entry to the first, so subscribers may
  // change the list (the lock is re-entrant for this thread) while it runs.
  const TEventList snapshot = aList;
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    const std::shared_ptr<TOnEvent>& entry = *it;
    if (entry->Removed) continue;
    std::shared_ptr<const void> owner;  // keeps a bound subscriber alive during its call
    if (entry->Bound) owner = entry->Owner.lock();
    if (!entry->Event || (entry->Bound && !owner)) {
      entry->Removed = true;
      std::erase(aList, entry);
      continue;
    }
    entry->Event(*this);
  }
}

void TClock::xFireAlarms(std::uint16_t aHour, std::uint16_t aMinute, std::int64_t aDate) {
  std::vector<std::shared_ptr<TAlarm>> alarms;
  {
    std::shared_lock guard(zLock);
    alarms = zAlarms;
  }
  // Alarms run without the clock's lock, each under its own mutex. The date
  // is part of the check: Last alone would hold the alarm's own minute from
  // its first firing on and keep it from ever firing again.
  const auto stamp = static_cast<std::uint16_t>(aHour * 100 + aMinute);
  for (const auto& alarm : alarms) {
    if (alarm->Hour() == aHour && alarm->Minute() == aMinute && alarm->xClaim(stamp, aDate)) {
      alarm->Trigger();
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

std::uint16_t TClock::NextMonth() const {
  const int month = xLocalParts().Month;
  return static_cast<std::uint16_t>(month == 12 ? 1 : month + 1);
}

std::uint16_t TClock::NextDay() const {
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
  if (!aEvent || aHour > 23 || aMinute > 59) return;
  std::unique_lock guard(zLock);
  for (const auto& alarm : zAlarms) {
    if (SameText(alarm->Name(), aName)) return;
  }
  zAlarms.push_back(std::make_shared<TAlarm>(aName, aHour, aMinute, std::move(aEvent)));
}

void TClock::RemoveAlarm(std::string_view aName) {
  std::unique_lock guard(zLock);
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
TClockOwner::~TClockOwner() { gClock = nullptr; }
