#include "kxSystemClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kMs = 1.0 / 86400000.0;

TDateTime At(int aYear, int aMonth, int aDay, int aHour, int aMinute, int aSecond, int aMSec = 0) {
  return EncodeDateTime({aYear, aMonth, aDay, aHour, aMinute, aSecond, aMSec});
}

// A clock without pulse thread whose system time the test sets; Pulse(t)
// moves the system time to t and runs one pulse.
class ClockTest : public ::testing::Test {
 protected:
  ClockTest() : zClock([this] { return zSystemTime.load(); }, 0) {}

  void Pulse(TDateTime aSystemTime) {
    zSystemTime.store(aSystemTime);
    zClock.Tick();
  }

  std::atomic<TDateTime> zSystemTime{At(2019, 11, 5, 14, 3, 7, 123)};
  TClock zClock;
};

TEST_F(ClockTest, TimeStandsStillBetweenPulsesAndFollowsSystemChanges) {
  EXPECT_EQ(zClock.TZBmin(), 0);
  EXPECT_EQ(zClock.UTC(), zClock.Local());
  EXPECT_NEAR(zClock.Local(), At(2019, 11, 5, 14, 3, 7, 123), kMs);

  zSystemTime.store(At(2019, 11, 5, 14, 3, 7, 900));
  EXPECT_NEAR(zClock.Local(), At(2019, 11, 5, 14, 3, 7, 123), kMs) << "read without a pulse";

  Pulse(At(2019, 11, 5, 14, 3, 8, 950));
  EXPECT_NEAR(zClock.Local(), At(2019, 11, 5, 14, 3, 8, 950), kMs);

  // The system clock set forward by an hour: the next pulse follows it.
  Pulse(At(2019, 11, 5, 15, 3, 9, 960));
  EXPECT_NEAR(zClock.Local(), At(2019, 11, 5, 15, 3, 9, 960), kMs);

  // A time set on the clock advances by what the system time moves after it.
  zClock.SetLocal(At(2000, 1, 1, 0, 0, 0));
  Pulse(At(2019, 11, 5, 15, 3, 11, 960));
  EXPECT_NEAR(zClock.Local(), At(2000, 1, 1, 0, 0, 2), kMs);
}

TEST_F(ClockTest, DerivedReadings) {
  struct Case {
    TDateTime Now;
    int Year, Month, Day, Hour, Minute;
    int NextMonth, NextDay, NextHour, NextMinute;
    TDateTime ThisYear, NextYearStart, ThisMonth, NextMonthStart;
  };
  const Case cases[] = {
      // Every "next" value wraps on the last minute of the year.
      {At(2019, 12, 31, 23, 59, 30), 2019, 12, 31, 23, 59, 1, 1, 0, 0, At(2019, 1, 1, 0, 0, 0),
       At(2020, 1, 1, 0, 0, 0), At(2019, 12, 1, 0, 0, 0), At(2020, 1, 1, 0, 0, 0)},
      // Leap year: 28 February is followed by the 29th.
      {At(2020, 2, 28, 10, 15, 0), 2020, 2, 28, 10, 15, 3, 29, 11, 16, At(2020, 1, 1, 0, 0, 0),
       At(2021, 1, 1, 0, 0, 0), At(2020, 2, 1, 0, 0, 0), At(2020, 3, 1, 0, 0, 0)},
      {At(2021, 2, 28, 0, 0, 0), 2021, 2, 28, 0, 0, 3, 1, 1, 1, At(2021, 1, 1, 0, 0, 0),
       At(2022, 1, 1, 0, 0, 0), At(2021, 2, 1, 0, 0, 0), At(2021, 3, 1, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    zClock.SetLocal(c.Now);
    SCOPED_TRACE(c.Year * 10000 + c.Month * 100 + c.Day);
    EXPECT_EQ(zClock.Year(), c.Year);
    EXPECT_EQ(zClock.Month(), c.Month);
    EXPECT_EQ(zClock.Day(), c.Day);
    EXPECT_EQ(zClock.Hour(), c.Hour);
    EXPECT_EQ(zClock.Minute(), c.Minute);
    EXPECT_EQ(zClock.NextYear(), c.Year + 1);
    EXPECT_EQ(zClock.NextMonth(), c.NextMonth);
    EXPECT_EQ(zClock.NextDay(), c.NextDay);
    EXPECT_EQ(zClock.NextHour(), c.NextHour);
    EXPECT_EQ(zClock.NextMinute(), c.NextMinute);
    EXPECT_EQ(zClock.StartThisYear(), c.ThisYear);
    EXPECT_EQ(zClock.StartNextYear(), c.NextYearStart);
    EXPECT_EQ(zClock.StartThisMonth(), c.ThisMonth);
    EXPECT_EQ(zClock.StartNextMonth(), c.NextMonthStart);
  }
}

TEST_F(ClockTest, SubscribersFireOnTheirPulsesOnly) {
  int seconds = 0, minutes = 0, hours = 0;
  std::vector<std::string> order;
  zClock.AddOnSecond("s", [&](TClock& aSender) {
    EXPECT_EQ(&aSender, &zClock);
    ++seconds;
  });
  zClock.AddOnMinute("first", [&](TClock&) { order.push_back("first"); ++minutes; });
  zClock.AddOnMinute("second", [&](TClock&) { order.push_back("second"); });
  zClock.AddOnHour("h", [&](TClock&) { ++hours; });
  zClock.AddOnMinute("unset", TClockEvent());  // ignored
  EXPECT_EQ(zClock.CountOnMinute(), 2u);

  struct Step {
    TDateTime SystemTime;
    int Seconds, Minutes, Hours;
  };
  const Step steps[] = {
      {At(2019, 11, 5, 10, 59, 58, 900), 1, 0, 0},
      {At(2019, 11, 5, 10, 59, 59, 950), 2, 0, 0},
      {At(2019, 11, 5, 11, 0, 0, 980), 3, 1, 1},  // second 0 of minute 0
      {At(2019, 11, 5, 11, 0, 59, 990), 4, 1, 1},
      {At(2019, 11, 5, 11, 1, 1, 20), 5, 1, 1},   // second 0 skipped: no minute event
      {At(2019, 11, 5, 11, 2, 0, 10), 6, 2, 1},
  };
  for (const Step& s : steps) {
    Pulse(s.SystemTime);
    EXPECT_EQ(seconds, s.Seconds);
    EXPECT_EQ(minutes, s.Minutes);
    EXPECT_EQ(hours, s.Hours);
  }
  // The list is walked from its last entry to its first.
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], "second");
  EXPECT_EQ(order[1], "first");
}

TEST_F(ClockTest, EntryWhoseOwnerIsGoneIsDroppedAtTheNextFiring) {
  auto owner = std::make_shared<int>(0);
  int calls = 0;
  zClock.AddOnMinute(
      "bound", [&](TClock&) { ++calls; }, owner);
  zClock.AddOnMinute("plain", [](TClock&) {});
  Pulse(At(2019, 11, 5, 12, 0, 0, 100));
  EXPECT_EQ(calls, 1);

  owner.reset();
  EXPECT_EQ(zClock.CountOnMinute(), 2u) << "kept until its list fires";
  Pulse(At(2019, 11, 5, 12, 0, 59, 100));
  EXPECT_EQ(zClock.CountOnMinute(), 2u) << "the minute list did not fire";
  Pulse(At(2019, 11, 5, 12, 1, 0, 100));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(zClock.CountOnMinute(), 1u);
}

TEST_F(ClockTest, RemoveTakesTheFirstOfThatNameInAnyCase) {
  std::vector<std::string> called;
  zClock.AddOnMinute("Refresh", [&](TClock&) { called.push_back("A"); });
  zClock.AddOnMinute("refresh", [&](TClock&) { called.push_back("B"); });
  zClock.AddOnMinute("Other", [&](TClock&) { called.push_back("C"); });
  zClock.RemoveOnMinute("REFRESH");
  zClock.RemoveOnMinute("nothing of that name");
  Pulse(At(2019, 11, 5, 12, 0, 0, 100));
  EXPECT_EQ(called, (std::vector<std::string>{"C", "B"}));
}

TEST_F(ClockTest, SubscriberMayChangeTheListsWhileItRuns) {
  int others = 0;
  zClock.AddOnMinute("other", [&](TClock&) { ++others; });
  zClock.AddOnMinute("once", [&](TClock& aClock) {
    aClock.RemoveOnMinute("once");   // itself, while it runs
    aClock.RemoveOnMinute("other");  // one not yet called in this firing
    aClock.AddOnMinute("later", [&](TClock&) { ++others; });
    aClock.AddAlarm("a", 1, 2, [](TAlarm&) {});
  });
  Pulse(At(2019, 11, 5, 12, 0, 0, 100));
  EXPECT_EQ(others, 0);
  EXPECT_EQ(zClock.CountOnMinute(), 1u);
  EXPECT_EQ(zClock.CountAlarms(), 1u);
  Pulse(At(2019, 11, 5, 12, 1, 0, 100));
  EXPECT_EQ(others, 1);
}

TEST_F(ClockTest, FailingSubscriberEndsOnlyThatPulse) {
  int minutes = 0;
  bool fail = true;
  zClock.AddOnSecond("boom", [&](TClock&) {
    if (fail) throw std::runtime_error("subscriber failed");
  });
  zClock.AddOnMinute("m", [&](TClock&) { ++minutes; });
  EXPECT_NO_THROW(Pulse(At(2019, 11, 5, 12, 0, 0, 100)));
  EXPECT_EQ(minutes, 0) << "rest of the failing pulse skipped";
  fail = false;
  Pulse(At(2019, 11, 5, 12, 0, 0, 900));
  EXPECT_EQ(minutes, 1);
}

TEST_F(ClockTest, AlarmsFireOnceInTheirMinuteEveryDay) {
  std::vector<std::uint16_t> fired;  // Last of the alarm at each firing
  const auto record = [&](TAlarm& aAlarm) {
    EXPECT_EQ(aAlarm.Name(), "Backup");
    fired.push_back(aAlarm.Last());
  };
  zClock.AddAlarm("bad hour", 24, 0, record);
  zClock.AddAlarm("bad minute", 7, 60, record);
  zClock.AddAlarm("unset", 7, 30, TAlarmEvent());
  EXPECT_EQ(zClock.CountAlarms(), 0u);
  zClock.AddAlarm("Backup", 7, 30, record);
  zClock.AddAlarm("BACKUP", 8, 0, [](TAlarm&) { FAIL() << "a second alarm of one name"; });
  EXPECT_EQ(zClock.CountAlarms(), 1u);

  struct Step {
    TDateTime SystemTime;
    std::size_t Fired;
  };
  const Step steps[] = {
      {At(2019, 11, 5, 7, 29, 59, 600), 0},
      {At(2019, 11, 5, 7, 30, 0, 100), 1},
      {At(2019, 11, 5, 7, 30, 0, 900), 1},  // same minute: not again
      {At(2019, 11, 5, 8, 0, 0, 100), 1},   // the ignored alarm's minute
      {At(2019, 11, 6, 7, 30, 0, 200), 2},  // next day, though Last still says 730
      {At(2019, 11, 7, 7, 29, 59, 990), 2},
      {At(2019, 11, 7, 7, 30, 1, 10), 2},   // second 0 skipped: no alarm that day
      {At(2019, 11, 8, 7, 30, 0, 500), 3},
  };
  for (const Step& s : steps) {
    Pulse(s.SystemTime);
    EXPECT_EQ(fired.size(), s.Fired);
  }
  EXPECT_EQ(fired.front(), 730);

  zClock.RemoveAlarm("backup");
  EXPECT_EQ(zClock.CountAlarms(), 0u);
  zClock.AddAlarm("x", 1, 1, record);
  zClock.AddAlarm("y", 1, 1, record);
  zClock.ClearAlarms();
  EXPECT_EQ(zClock.CountAlarms(), 0u);
}

// ---- the real pulse thread -------------------------------------------------

TEST(ClockPulse, NoPulseReachesADestroyedClock) {
  auto pulses = std::make_shared<std::atomic<int>>(0);
  auto clock = std::make_unique<TClock>(Now, TPulseThread::kMinIntervalMs);
  clock->AddOnSecond("count", [pulses](TClock&) { ++*pulses; });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (*pulses < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(*pulses, 2) << "the pulse thread did not run";
  clock.reset();
  const int at_destruction = *pulses;
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * TPulseThread::kMinIntervalMs));
  EXPECT_EQ(*pulses, at_destruction);
}

TEST(ClockPulse, DestructionDoesNotWaitOutTheInterval) {
  const auto start = std::chrono::steady_clock::now();
  { TClock clock(Now, 60000); }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ClockPulse, IntervalBelowMinimumStartsNoPulses) {
  std::atomic<int> pulses{0};
  TClock clock(Now, TPulseThread::kMinIntervalMs - 1);
  clock.AddOnSecond("count", [&](TClock&) { ++pulses; });
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * TPulseThread::kMinIntervalMs));
  EXPECT_EQ(pulses, 0);
}

TEST(ClockPulse, ProcessClockIsPublished) {
  ASSERT_NE(gClock, nullptr);
  EXPECT_NEAR(gClock->Local(), Now(), 5.0 / 86400);
}

}  // namespace
