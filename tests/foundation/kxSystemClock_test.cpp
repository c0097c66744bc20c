#include "kxSystemClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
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

  // Sets the system time and lets one pulse pass there before the test
  // registers anything, so the first pulse of the test is compared with it.
  void StartAt(TDateTime aSystemTime) { Pulse(aSystemTime); }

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
  StartAt(At(2019, 11, 5, 10, 59, 57, 900));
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
      {At(2019, 11, 5, 11, 1, 1, 20), 5, 2, 1},   // second 0 skipped: the minute still fires
      {At(2019, 11, 5, 11, 1, 2, 20), 6, 2, 1},   // but only once
      {At(2019, 11, 5, 11, 2, 0, 10), 7, 3, 1},
      {At(2019, 11, 5, 12, 0, 1, 10), 8, 4, 2},   // a late pulse in a new hour
      {At(2019, 11, 5, 15, 30, 0, 0), 9, 5, 3},   // the system time set forward: once each
  };
  for (const Step& s : steps) {
    Pulse(s.SystemTime);
    EXPECT_EQ(seconds, s.Seconds);
    EXPECT_EQ(minutes, s.Minutes);
    EXPECT_EQ(hours, s.Hours);
  }
  // The list is walked from its last entry to its first.
  ASSERT_EQ(order.size(), 10u);
  EXPECT_EQ(order[0], "second");
  EXPECT_EQ(order[1], "first");
}

TEST_F(ClockTest, EntryWhoseOwnerIsGoneIsDroppedAtTheNextFiring) {
  StartAt(At(2019, 11, 5, 11, 59, 59, 100));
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
  StartAt(At(2019, 11, 5, 11, 59, 59, 100));
  std::vector<std::string> called;
  zClock.AddOnMinute("Refresh", [&](TClock&) { called.push_back("A"); });
  zClock.AddOnMinute("refresh", [&](TClock&) { called.push_back("B"); });
  zClock.AddOnMinute("Other", [&](TClock&) { called.push_back("C"); });
  zClock.AddOnMinute("B\xC3\xBC" "cher", [&](TClock&) { called.push_back("D"); });
  zClock.RemoveOnMinute("REFRESH");
  zClock.RemoveOnMinute("B\xC3\x9C" "CHER");  // letters beyond ASCII fold too
  zClock.RemoveOnMinute("nothing of that name");
  Pulse(At(2019, 11, 5, 12, 0, 0, 100));
  EXPECT_EQ(called, (std::vector<std::string>{"C", "B"}));

  zClock.AddAlarm("\xC3\x89t\xC3\xA9", 7, 0, [](TAlarm&) {});       // Été
  zClock.AddAlarm("\xC3\xA9T\xC3\x89", 8, 0, [](TAlarm&) {});       // éTÉ: the same name
  EXPECT_EQ(zClock.CountAlarms(), 1u);
  zClock.RemoveAlarm("\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(zClock.CountAlarms(), 0u);
}

TEST_F(ClockTest, SubscriberMayChangeTheListsWhileItRuns) {
  StartAt(At(2019, 11, 5, 11, 59, 59, 100));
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

// A subscriber or alarm that throws is reported by name and the rest of
// the pulse runs: the other subscribers of its list, the minute list after
// a failing second subscriber, and the alarms after a failing minute one.
TEST_F(ClockTest, ThrowingSubscriberDoesNotSilenceTheRestOfThePulse) {
  StartAt(At(2019, 11, 5, 6, 59, 59, 100));
  std::vector<std::string> reports;
  zClock.SetOnFailure([&](std::string_view aWhat) { reports.emplace_back(aWhat); });
  std::vector<std::string> called;
  zClock.AddOnSecond("Refresh", [&](TClock&) { called.push_back("second"); });
  zClock.AddOnSecond("boom", [](TClock&) { throw std::runtime_error("second failed"); });
  zClock.AddOnMinute("OnMinute", [&](TClock&) { called.push_back("minute"); });
  zClock.AddOnMinute("bad minute", [](TClock&) { throw 42; });
  zClock.AddAlarm("bad alarm", 7, 0, [](TAlarm&) { throw std::runtime_error("alarm failed"); });
  zClock.AddAlarm("Backup", 7, 0, [&](TAlarm&) { called.push_back("alarm"); });

  EXPECT_NO_THROW(Pulse(At(2019, 11, 5, 7, 0, 0, 100)));
  EXPECT_EQ(called, (std::vector<std::string>{"second", "minute", "alarm"}));
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_NE(reports[0].find("\"boom\""), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("second failed"), std::string::npos) << reports[0];
  EXPECT_NE(reports[1].find("\"bad minute\""), std::string::npos) << reports[1];
  EXPECT_NE(reports[2].find("alarm failed"), std::string::npos) << reports[2];
  zClock.SetOnFailure({});
}

// The pulse thread's wait: simulate an hour of pulses, each one taking
// between 0 and 300 ms of work plus a late wake-up of up to 40 ms, and check
// that every pulse lands early in its own second and no second is skipped.
TEST(ClockPulseDelay, PulsesStayOnWholeSecondsOverAnHour) {
  constexpr double kMsDay = 1.0 / 86400000.0;
  TDateTime now = At(2019, 11, 5, 13, 59, 58, 377);
  std::uint32_t seed = 12345;  // a fixed linear congruential sequence
  auto next = [&](int aBound) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(aBound));
  };
  std::int64_t lastSecond = -1;
  for (int i = 0; i < 3600; ++i) {
    const std::chrono::milliseconds wait = PulseDelay(now, TClock::kPulseIntervalMs);
    ASSERT_GT(wait.count(), 0);
    ASSERT_LE(wait.count(), TClock::kPulseIntervalMs + 2);
    now += static_cast<double>(wait.count() + next(40)) * kMsDay;  // the pulse
    const TDateParts p = DecodeDateTime(now);
    ASSERT_LT(p.MSec, 50) << "pulse " << i << " landed late in its second";
    const auto day = static_cast<std::int64_t>(EncodeDate(p.Year, p.Month, p.Day));
    const std::int64_t second = ((day * 24 + p.Hour) * 60 + p.Minute) * 60 + p.Second;
    if (lastSecond >= 0) {
      ASSERT_EQ(second, lastSecond + 1) << "pulse " << i;
    }
    lastSecond = second;
    now += static_cast<double>(next(300)) * kMsDay;  // the pulse's own work
  }
  // Other intervals keep their own grid.
  EXPECT_EQ(PulseDelay(At(2019, 11, 5, 13, 0, 0, 240), 250).count(), 10 + 2);
}

TEST_F(ClockTest, AlarmsFireOnceInTheirMinuteEveryDay) {
  StartAt(At(2019, 11, 5, 7, 29, 0, 0));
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
      {At(2019, 11, 7, 7, 30, 1, 10), 3},   // second 0 skipped: it still fires
      {At(2019, 11, 7, 7, 30, 2, 10), 3},
      {At(2019, 11, 8, 7, 29, 59, 600), 3},
      {At(2019, 11, 8, 7, 31, 2, 500), 4},  // a pulse late by a whole minute
      {At(2019, 11, 8, 7, 0, 0, 0), 4},     // the system time set back an hour:
      {At(2019, 11, 8, 7, 30, 0, 0), 4},    // not twice on one day
      {At(2019, 11, 10, 9, 0, 0, 0), 5},    // two days passed at once: fires once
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

// The pulse thread waits until the next whole second of the time source;
// a source that stands 1 ms before a whole second makes it pulse every few
// milliseconds, so these tests wait for pulses without a second of waiting.
TDateTime JustBeforeASecond() { return At(2019, 11, 5, 12, 0, 0) - 1.0 / 86400000.0; }

TEST(ClockPulse, NoPulseReachesADestroyedClock) {
  auto pulses = std::make_shared<std::atomic<int>>(0);
  auto clock = std::make_unique<TClock>(JustBeforeASecond, TClock::kPulseIntervalMs);
  clock->AddOnSecond("count", [pulses](TClock&) { ++*pulses; });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (*pulses < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_GE(*pulses, 3) << "the pulse thread did not run";
  clock.reset();  // joins the thread; under ASan a late pulse would be a use after free
  const int at_destruction = *pulses;
  EXPECT_EQ(*pulses, at_destruction);
}

// The thread is destroyed while it sleeps towards a pulse an hour away; a
// destructor that waited for it would still be waiting at the deadline.
TEST(ClockPulse, DestructionDoesNotWaitOutTheInterval) {
  std::promise<void> asleep;
  std::future<void> isAsleep = asleep.get_future();
  std::atomic<bool> told{false};
  auto destroyed = std::async(std::launch::async, [&] {
    TPulseThread pulses(TPulseThread::kMinIntervalMs, [] {}, [&] {
      if (!told.exchange(true)) asleep.set_value();
      return std::chrono::milliseconds(std::chrono::hours(1));
    });
    isAsleep.wait();
  });
  EXPECT_EQ(destroyed.wait_for(std::chrono::minutes(1)), std::future_status::ready);
}

TEST(ClockPulse, IntervalBelowMinimumStartsNoPulses) {
  std::atomic<int> pulses{0};
  // 249 ms: a running thread would pulse 3 ms after the source's time.
  const auto source = [] { return At(2019, 11, 5, 12, 0, 0, 245); };
  TClock clock(source, TPulseThread::kMinIntervalMs - 1);
  clock.AddOnSecond("count", [&](TClock&) { ++pulses; });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(pulses, 0);
}

TEST(ClockPulse, ProcessClockIsPublished) {
  ASSERT_NE(gClock, nullptr);
  EXPECT_NEAR(gClock->Local(), Now(), 5.0 / 86400);
}

}  // namespace
