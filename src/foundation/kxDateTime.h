// Date-times as the whole system stores them: days since 1899-12-30 00:00
// local time, with the time of day as the fraction. All conversions between
// this form and the C/C++ clocks live here so that every unit agrees on them.
// Free functions; all are thread-safe (they use localtime_r/mktime only).
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

using TDateTime = double;

// Days between 1899-12-30 and 1970-01-01.
inline constexpr int kUnixEpochDays = 25569;
inline constexpr double kMSecsPerDay = 86400000.0;

struct TDateParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, MSec = 0;
};

// The date-times of the years 1 to 9999: from 0001-01-01 00:00 up to, not
// including, 10000-01-01. A stored value outside them (a huge number from a
// peer, say) is no date: readers answer their default for it.
inline constexpr TDateTime kMinDateTime = -693593.0;
inline constexpr TDateTime kMaxDateTime = 2958466.0;
// Whether aValue lies in [kMinDateTime, kMaxDateTime) (never NaN).
bool IsValidDateTime(TDateTime aValue);

// Calendar arithmetic (proleptic Gregorian); no validation beyond what the
// caller asks for with IsValidDate.
bool IsValidDate(int aYear, int aMonth, int aDay);
int DaysInMonth(int aYear, int aMonth);
TDateTime EncodeDate(int aYear, int aMonth, int aDay);
TDateTime EncodeTime(int aHour, int aMinute, int aSecond, int aMSec);
TDateTime EncodeDateTime(const TDateParts& aParts);
// Splits at the nearest millisecond, carrying 24:00:00.000 into the next day.
TDateParts DecodeDateTime(TDateTime aValue);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime aValue);

// Local wall-clock conversions.
TDateTime DateTimeFromTimePoint(std::chrono::system_clock::time_point aTime);
std::chrono::system_clock::time_point TimePointFromDateTime(TDateTime aValue);
TDateTime DateTimeFromUnix(std::time_t aTime);
std::time_t UnixFromDateTime(TDateTime aValue);
// The current local date and time, to the millisecond.
TDateTime Now();

// Whole seconds since 1899-12-30 00:00 of a date-time, truncated toward zero.
std::int64_t DateTimeToSeconds(TDateTime aValue);
