/*
 * Tests kxDateTime's serial dates, where the whole part counts days from day zero and the fraction
 * is the time of day. The tests cover known days with their weekdays, the valid range, rounding to
 * the millisecond with a carry over midnight, and conversion to and from Unix time and seconds.
 */
#include "kxDateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(DateTime, EncodeDecodeKnownDays) {
  struct {
    int y, m, d;
    double serial;
    int weekday;  // 1 = Sunday
  } cases[] = {
      {1899, 12, 30, 0, 7},      // day zero, a Saturday
      {1900, 3, 1, 61, 5},       // no 29 February 1900 in the Gregorian calendar
      {1950, 1, 1, 18264, 1},    // the system's "no date"
      {2000, 2, 29, 36585, 3},
      {2299, 12, 30, 146097, 7}, // the system's "never", 400 years on
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
    const TDateParts p = DecodeDateTime(c.serial);
    EXPECT_EQ(p.Year * 10000 + p.Month * 100 + p.Day, c.y * 10000 + c.m * 100 + c.d);
    // Adding 0.75 checks that the weekday comes from the whole day, not from rounding the serial.
    EXPECT_EQ(DayOfWeek(c.serial + 0.75), c.weekday);
  }
  EXPECT_FALSE(IsValidDate(2023, 2, 29));
  EXPECT_TRUE(IsValidDate(2024, 2, 29));
}

TEST(DateTime, ValidDateTimesAreTheYears1To9999) {
  EXPECT_EQ(kMinDateTime, EncodeDate(1, 1, 1));
  // kMaxDateTime lies one day past the start of the last valid day, so it is itself invalid.
  EXPECT_EQ(kMaxDateTime, EncodeDate(9999, 12, 31) + 1);
  const struct {
    double Value;
    bool Valid;
  } cases[] = {
      {kMinDateTime, true},
      {std::nextafter(kMinDateTime, -1e9), false},
      {std::nextafter(kMaxDateTime, 0.0), true},
      {kMaxDateTime, false},
      {0.0, true},
      {1e20, false},
      {-1e300, false},
      {std::numeric_limits<double>::infinity(), false},
      {std::numeric_limits<double>::quiet_NaN(), false},
  };
  // Infinity and NaN are refused along with out-of-range values.
  for (const auto& c : cases) EXPECT_EQ(IsValidDateTime(c.Value), c.Valid) << c.Value;
}

TEST(DateTime, TimeOfDayRoundsToTheMillisecondAndCarries) {
  const TDateTime t = EncodeDate(2024, 12, 31) + EncodeTime(13, 5, 7, 250);
  const TDateParts p = DecodeDateTime(t);
  EXPECT_EQ(p.Hour, 13);
  EXPECT_EQ(p.Minute, 5);
  EXPECT_EQ(p.Second, 7);
  EXPECT_EQ(p.MSec, 250);
  // Half a millisecond before midnight decodes as the next day's 00:00.
  const TDateParts q = DecodeDateTime(EncodeDate(2024, 12, 31) + (kMSecsPerDay - 0.4) / kMSecsPerDay);
  EXPECT_EQ(q.Year, 2025);
  EXPECT_EQ(q.Month, 1);
  EXPECT_EQ(q.Day, 1);
  EXPECT_EQ(q.Hour + q.Minute + q.Second + q.MSec, 0);
}

TEST(DateTime, LocalClockRoundTripsThroughUnixTime) {
  const std::time_t t = 1767225600;  // 2026-01-01 00:00 UTC
  EXPECT_EQ(UnixFromDateTime(DateTimeFromUnix(t)), t);
  const double now = Now();
  EXPECT_NEAR(now, DateTimeFromUnix(std::time(nullptr)), 2.0 / 86400);
  // 1.5 days is 1.5 × 86400 = 129600 seconds.
  EXPECT_EQ(DateTimeToSeconds(1.5), 129600);
}
