/*
 * Converts between TDateTime, which counts days since 1899-12-30 with the time of day as the
 * fraction, and calendar fields, system-clock time points and Unix time. Whole days pass through
 * the two day-count algorithms relative to 1970-01-01, then get shifted by kUnixEpochDays. Time
 * points are read and written in local time through localtime_r and mktime. The whole-second count
 * is a plain product of days and 86400.
 */
#include "kxDateTime.h"

#include <cmath>

namespace {

// Days from 1970-01-01 to a civil date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts the leap day at the end of the year. For 1970-01-01 the year
  // becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 − 719468 gives 0.
  y -= m <= 2;
  // Floors the division for negative years, so every year of an era shares it.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  // Inverts DaysFromCivil, flooring negative day counts into the earlier era.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

bool IsLeapYear(int aYear) {
  return (aYear % 4 == 0 && aYear % 100 != 0) || aYear % 400 == 0;
}

}  // namespace

int DaysInMonth(int aYear, int aMonth) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (aMonth < 1 || aMonth > 12) return 0;
  return aMonth == 2 && IsLeapYear(aYear) ? 29 : kDays[aMonth - 1];
}

bool IsValidDate(int aYear, int aMonth, int aDay) {
  // A month outside 1 to 12 gives 0 days, so every day fails.
  return aYear >= 1 && aYear <= 9999 && aDay >= 1 && aDay <= DaysInMonth(aYear, aMonth);
}

TDateTime EncodeDate(int aYear, int aMonth, int aDay) {
  return static_cast<double>(DaysFromCivil(aYear, static_cast<unsigned>(aMonth),
                                           static_cast<unsigned>(aDay)) +
                             kUnixEpochDays);
}

TDateTime EncodeTime(int aHour, int aMinute, int aSecond, int aMSec) {
  // For example, 12:00:00.000 gives 43,200,000 ms, half of a day's milliseconds.
  const double ms = ((aHour * 60.0 + aMinute) * 60.0 + aSecond) * 1000.0 + aMSec;
  return ms / kMSecsPerDay;
}

TDateTime EncodeDateTime(const TDateParts& aParts) {
  return EncodeDate(aParts.Year, aParts.Month, aParts.Day) +
         EncodeTime(aParts.Hour, aParts.Minute, aParts.Second, aParts.MSec);
}

TDateParts DecodeDateTime(TDateTime aValue) {
  // Rounding to the nearest millisecond keeps a value a hair under a whole second from truncating
  // to the millisecond before.
  const auto total_ms = static_cast<std::int64_t>(std::llround(aValue * kMSecsPerDay));
  const std::int64_t ms_per_day = 86400000;
  std::int64_t days = total_ms / ms_per_day;
  std::int64_t ms = total_ms % ms_per_day;
  // Division truncates toward zero. For −0.25, days is 0 and ms is −21,600,000, which becomes
  // 64,800,000 on day −1, that is 18:00 of the day before.
  if (ms < 0) {
    ms += ms_per_day;
    --days;
  }
  TDateParts p;
  CivilFromDays(days - kUnixEpochDays, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MSec = static_cast<int>(ms % 1000);
  return p;
}

int DayOfWeek(TDateTime aValue) {
  // 1899-12-30 was a Saturday.
  const auto days = static_cast<std::int64_t>(std::floor(aValue));
  // Day 0 (Saturday) gives 6, so the result runs from 1 for Sunday to 7 for Saturday; the second
  // modulo keeps negative days in range.
  const auto r = ((days + 6) % 7 + 7) % 7;  // 0 = Sunday
  return static_cast<int>(r) + 1;
}

TDateTime DateTimeFromTimePoint(std::chrono::system_clock::time_point aTime) {
  using namespace std::chrono;
  const auto ms_since = duration_cast<milliseconds>(aTime.time_since_epoch()).count();
  auto secs = static_cast<std::time_t>(ms_since / 1000);
  auto ms = static_cast<int>(ms_since % 1000);
  // Before 1970 the remainder is negative, so one second is borrowed to keep ms within 0 to 999.
  if (ms < 0) {
    ms += 1000;
    --secs;
  }
  std::tm tm{};
  localtime_r(&secs, &tm);
  return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
         EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

std::chrono::system_clock::time_point TimePointFromDateTime(TDateTime aValue) {
  const TDateParts p = DecodeDateTime(aValue);
  std::tm tm{};
  tm.tm_year = p.Year - 1900;
  tm.tm_mon = p.Month - 1;
  tm.tm_mday = p.Day;
  tm.tm_hour = p.Hour;
  tm.tm_min = p.Minute;
  tm.tm_sec = p.Second;
  // With −1, mktime decides whether daylight saving applies to the local wall-clock time.
  tm.tm_isdst = -1;
  const std::time_t t = mktime(&tm);
  return std::chrono::system_clock::from_time_t(t) + std::chrono::milliseconds(p.MSec);
}

TDateTime DateTimeFromUnix(std::time_t aTime) {
  return DateTimeFromTimePoint(std::chrono::system_clock::from_time_t(aTime));
}

std::time_t UnixFromDateTime(TDateTime aValue) {
  return std::chrono::system_clock::to_time_t(TimePointFromDateTime(aValue));
}

TDateTime Now() { return DateTimeFromTimePoint(std::chrono::system_clock::now()); }

std::int64_t DateTimeToSeconds(TDateTime aValue) {
  // Truncates toward zero, so 1.5 days gives 129600 and any fraction of a second is dropped.
  return static_cast<std::int64_t>(aValue * 86400.0);
}

// Half-open range: kMaxDateTime itself is invalid.
bool IsValidDateTime(TDateTime aValue) { return aValue >= kMinDateTime && aValue < kMaxDateTime; }
