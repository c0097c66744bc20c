/*
 * Checks TLogger against files in a temporary folder: line layout and stamps, the observer
 * callback, overwrite versus append and the keep-file setting, nested tracing with durations,
 * conversion to UTF-8, recovery from failed writes, and behaviour across threads. The fixture's
 * TClock takes the test's system time only on Tick, and the logger's steady time moves only
 * through Elapse, so stamps and trace durations are exact. Lines reads a file back split at CR LF,
 * and HasStamp checks a stamp's shape, which the concurrency test uses to show that lines never
 * interleave.
 */
#include "kxLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "kxSystemClock.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// The fixture's starting system time as the logger prints it: hour, minute, second and
// milliseconds, then day, month and year.
const std::string kStamp = "14:03:07.123 05 11 2019 ";
const std::string kOpened = "LOG opened - RELEASE mode";
const std::string kVerboseOff = "\"Verbose\" logging disabled";
const std::string kBOM = "\xEF\xBB\xBF";

std::string ReadAll(const fs::path& aPath) {
  std::ifstream in(aPath, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteAll(const fs::path& aPath, const std::string& aData) {
  std::ofstream(aPath, std::ios::binary) << aData;
}

// Lines of a log file without their CR LF; a missing CR LF shows as an
// unterminated last element.
std::vector<std::string> Lines(const std::string& aText) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < aText.size()) {
    const std::size_t end = aText.find("\r\n", from);
    if (end == std::string::npos) {
      lines.push_back(aText.substr(from) + "<unterminated>");
      break;
    }
    lines.push_back(aText.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

// True when aLine starts with a time stamp of the shape "hh:nn:ss.zzz dd MM yyyy ".
bool HasStamp(const std::string& aLine) {
  // Twenty-four characters, the length of kStamp. A 9 stands for any digit, and every other
  // character must match exactly.
  static const std::string kShape = "99:99:99.999 99 99 9999 ";
  if (aLine.size() < kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = aLine[i] >= '0' && aLine[i] <= '9';
    if (kShape[i] == '9' ? !digit : aLine[i] != kShape[i]) return false;
  }
  return true;
}

// A logger stamped by a clock that stands at 2019-11-05 14:03:07.123 and
// timing traced operations on a monotonic time that stands still, both until
// the test moves them, writing into a private folder.
class LogTest : public ::testing::Test {
 protected:
  // The clock is built with interval 0, so only the test's Tick calls move it. zClock is declared
  // before zLogger, which receives it in its constructor.
  LogTest()
      : zClock([this] { return zSystemTime.load(); }, 0),
        zLogger(zClock, [this] {
          return std::chrono::steady_clock::time_point(std::chrono::milliseconds(zMonotonicMs.load()));
        }) {
    zFile = zDir / "log" / "QX8_WWW.log";
  }

  void Elapse(int aMs) { zMonotonicMs += aMs; }

  std::atomic<TDateTime> zSystemTime{EncodeDateTime({2019, 11, 5, 14, 3, 7, 123})};
  std::atomic<long> zMonotonicMs{1000};
  TClock zClock;
  TLogger zLogger;
  TTempDir zTemp;
  const fs::path zDir = zTemp.Path();
  fs::path zFile;
};

TEST_F(LogTest, NothingIsWrittenBeforeOpen) {
  int observed = 0;
  zLogger.SetOnLogEvent([&](TLogger&, const std::string&) { ++observed; });
  zLogger.TraceON();
  zLogger.Log("early");
  zLogger.Line();
  zLogger.Trace("x");
  zLogger.Close();
  EXPECT_EQ(observed, 0);
  // Without Open, none of these calls writes anything or calls the observer, and not even the log
  // folder is created.
  EXPECT_FALSE(fs::exists(zDir / "log"));
}

TEST_F(LogTest, LineFormatAndObserver) {
  std::vector<std::string> observed;
  zLogger.SetOnLogEvent([&](TLogger& aSender, const std::string& aMsg) {
    EXPECT_EQ(aSender.Filename(), zFile.string());  // re-enters the held lock
    observed.push_back(aMsg);
  });
  zLogger.Open(zFile.string(), true);
  zLogger.Log("hello");
  zLogger.Line();
  zLogger.DblLine();
  // The stamp is the clock's, so it moves only with a pulse; fields are
  // zero-padded.
  zSystemTime.store(EncodeDateTime({2020, 1, 2, 3, 4, 5, 6}));
  zLogger.Log("same pulse");
  // Only a pulse copies the new system time into the clock, so the stamp changes from this line
  // on.
  zClock.Tick();
  zLogger.Log("next pulse");
  zLogger.SetLogTime(false);
  zLogger.Log("no stamp");

  // Line and DblLine write 63 dashes or equals signs. The observer gets each line exactly as
  // written, stamp included, without the CR LF.
  const std::vector<std::string> expected = {
      kStamp + kOpened,
      kStamp + kVerboseOff,
      kStamp + "hello",
      kStamp + std::string(63, '-'),
      kStamp + std::string(63, '='),
      kStamp + "same pulse",
      "03:04:05.006 02 01 2020 next pulse",
      "no stamp",
  };
  EXPECT_EQ(Lines(ReadAll(zFile)), expected);
  EXPECT_EQ(observed, expected);
}

TEST_F(LogTest, OverwriteStartsAfreshAppendKeepsOldContent) {
  fs::create_directories(zFile.parent_path());
  WriteAll(zFile, "old line\r\n");
  zLogger.SetLogTime(false);

  zLogger.Open(zFile.string(), false);
  EXPECT_EQ(Lines(ReadAll(zFile)),
            (std::vector<std::string>{"old line", kOpened, kVerboseOff}));

  // Closing the active log writes LOG closed, but the overwrite then empties the file, so only the
  // new header remains.
  zLogger.Open(zFile.string(), true);  // closes the active log first
  EXPECT_EQ(Lines(ReadAll(zFile)), (std::vector<std::string>{kOpened, kVerboseOff}));

  zLogger.Close();
  EXPECT_FALSE(zLogger.Active());
  // After Close, Log writes nothing, and the file ends with the closing line.
  zLogger.Log("after close");
  EXPECT_EQ(Lines(ReadAll(zFile)),
            (std::vector<std::string>{kOpened, kVerboseOff, "LOG closed"}));
}

// A run that only installs the service must not wipe the running one's log.
TEST_F(LogTest, KeepFileAppendsEvenWhenAskedToOverwrite) {
  fs::create_directories(zFile.parent_path());
  WriteAll(zFile, "service line\r\n");
  zLogger.SetLogTime(false);
  // KeepFile turns the overwrite request of the next Open into an append.
  zLogger.SetKeepFile(true);
  zLogger.Open(zFile.string(), true);
  zLogger.Log("installed");
  EXPECT_EQ(Lines(ReadAll(zFile)),
            (std::vector<std::string>{"service line", kOpened, kVerboseOff, "installed"}));
}

TEST_F(LogTest, TracingNestsAndIndents) {
  zLogger.SetLogTime(false);
  zLogger.Open(zFile.string(), true);
  // Open leaves tracing off, so these three calls write nothing and the depth stays 0.
  zLogger.TraceInto("ignored");  // tracing is off after Open
  zLogger.Trace("ignored");
  zLogger.TraceOutOf();
  EXPECT_EQ(zLogger.TraceDepth(), 0u);

  zLogger.TraceON();
  zLogger.TraceInto("A");
  Elapse(15);
  zLogger.TraceInto("B");
  zLogger.Trace("x");
  Elapse(30);
  zLogger.TraceOutOf();
  zLogger.TraceOutOf();
  // A TraceOutOf with nothing to leave writes kNoMatchingTraceIn instead of an exit line.
  zLogger.TraceOutOf();  // unbalanced
  zLogger.TraceInto("left open");
  // TraceOFF writes the verbose-off line, and the open entry stays on the stack.
  zLogger.TraceOFF();    // does not empty the stack
  EXPECT_EQ(zLogger.TraceDepth(), 1u);

  const std::vector<std::string> lines = Lines(ReadAll(zFile));
  // Eleven lines: two header lines, the verbose-on line, two entries, x, two exits, the unmatched
  // line, the last entry and the verbose-off line.
  ASSERT_EQ(lines.size(), 11u) << ReadAll(zFile);
  EXPECT_EQ(lines[2], "\"Verbose\" logging enabled");
  EXPECT_EQ(lines[3], ">> [A]");
  EXPECT_EQ(lines[4], ">> [B]");
  EXPECT_EQ(lines[5], "      x");
  // Durations are steady milliseconds from entry to exit. B entered at 1015 and left at 1045,
  // giving 30. A entered at 1000, giving 45. Trace text is indented six blanks with two operations
  // open and four with one.
  EXPECT_EQ(lines[6], "<< [B : 30]");
  EXPECT_EQ(lines[7], "<< [A : 45]");
  EXPECT_EQ(lines[8], TLogger::kNoMatchingTraceIn);
  EXPECT_EQ(lines[9], ">> [left open]");
  EXPECT_EQ(lines[10], kVerboseOff);
}

TEST_F(LogTest, TraceScopeWritesTheExitLineWhenAnExceptionLeaves) {
  zLogger.SetLogTime(false);
  zLogger.Open(zFile.string(), true);
  zLogger.SetTracing(true);
  EXPECT_THROW(
      {
        TTraceScope trace(zLogger, "Search");
        zLogger.Trace("inside");
        throw std::runtime_error("page failed");
      },
      std::runtime_error);
  const std::vector<std::string> lines = Lines(ReadAll(zFile));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], ">> [Search]");
  EXPECT_EQ(lines[3], "    inside");
  // Steady time did not move, so the duration is 0. The scope's destructor wrote this line while
  // the exception unwound.
  EXPECT_EQ(lines[4], "<< [Search : 0]");
  EXPECT_EQ(zLogger.TraceDepth(), 0u);
}

TEST_F(LogTest, FirstNonAsciiLineConvertsTheFileToUtf8WithBom) {
  struct Case {
    const char* What;
    std::string Existing;  // file content before Open (appending)
    std::string Expected;  // whole file after logging "plain", "naïve", "after"
  };
  const std::string ours = kOpened + "\r\n" + kVerboseOff + "\r\n";
  // Each case starts from a different existing file. The ASCII line leaves the file as it is. The
  // first line with a non-ASCII byte rewrites the file as UTF-8 behind a BOM, and older bytes that
  // are not valid UTF-8 are re-encoded from Windows-1252.
  const Case cases[] = {
      {"new file", "", kBOM + ours + "plain\r\nna\xC3\xAFve\r\nafter\r\n"},
      {"Windows-1252 lines re-encoded", "caf\xE9\r\n",
       kBOM + "caf\xC3\xA9\r\n" + ours + "plain\r\nna\xC3\xAFve\r\nafter\r\n"},
      {"UTF-8 without BOM kept", "caf\xC3\xA9\r\n",
       kBOM + "caf\xC3\xA9\r\n" + ours + "plain\r\nna\xC3\xAFve\r\nafter\r\n"},
      {"BOM already there", kBOM + "old\r\n",
       kBOM + "old\r\n" + ours + "plain\r\nna\xC3\xAFve\r\nafter\r\n"},
  };
  zLogger.SetLogTime(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    fs::create_directories(zFile.parent_path());
    fs::remove(zFile);
    if (!c.Existing.empty()) WriteAll(zFile, c.Existing);
    zLogger.Open(zFile.string(), false);
    zLogger.Log("plain");
    // rfind at position 0 is a starts-with test, so only files that did not already begin with a
    // BOM are checked.
    if (c.Existing.rfind(kBOM, 0) != 0) {
      EXPECT_FALSE(ReadAll(zFile).starts_with(kBOM)) << "ASCII lines keep a plain file";
    }
    zLogger.Log("na\xC3\xAFve");
    zLogger.Log("after");
    EXPECT_EQ(ReadAll(zFile), c.Expected);
    // Ends the log before the next case removes the file and opens it again.
    zLogger.SetActive(false);
  }
}

// A lost line never reaches the caller: it is said once on standard error,
// and the next line is tried again; a line that gets through re-arms the
// report for the next failure.
TEST_F(LogTest, FailedWriteIsReportedOnceAndTheNextLineIsTriedAgain) {
  zLogger.SetLogTime(false);
  zLogger.Open(zFile.string(), true);
  fs::remove(zFile);
  // With a folder at the log's path every write to it fails, while the logger stays active.
  fs::create_directory(zFile);  // the log's path is now a folder
  std::vector<std::string> observed;
  zLogger.SetOnLogEvent([&](TLogger&, const std::string& aMsg) { observed.push_back(aMsg); });
  zLogger.SetTracing(true);

  ::testing::internal::CaptureStderr();
  EXPECT_NO_THROW({
    zLogger.Log("lost 1");
    TTraceScope trace(zLogger, "lost 2");
    zLogger.Trace("lost 3");
  });
  const std::string first = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(zLogger.Active());
  EXPECT_EQ(zLogger.TraceDepth(), 0u) << "a lost entry line still pairs with its exit";
  EXPECT_NE(first.find(zFile.string()), std::string::npos) << first;
  // The first and last positions of the marker agree only if it occurs at most once, so three lost
  // lines produce a single report.
  EXPECT_EQ(first.find("Trace log:"), first.rfind("Trace log:")) << "reported once: " << first;
  // Four lines reach the observer: lost 1, the scope's entry, the Trace line and the scope's exit.
  EXPECT_EQ(observed.size(), 4u) << "the observer still sees every line";

  fs::remove(zFile);
  zLogger.SetTracing(false);
  zLogger.Log("back");
  // With the folder gone, the write succeeds and makes a new file holding only this line. That
  // success re-arms the report.
  EXPECT_EQ(ReadAll(zFile), "back\r\n");

  fs::remove(zFile);
  fs::create_directory(zFile);
  ::testing::internal::CaptureStderr();
  zLogger.Log("lost again");
  EXPECT_NE(::testing::internal::GetCapturedStderr(), "") << "a new failure is reported again";
}

TEST_F(LogTest, ObserverFailureIsReportedAndTheLineIsWritten) {
  zLogger.SetLogTime(false);
  zLogger.Open(zFile.string(), true);
  zLogger.SetOnLogEvent([](TLogger&, const std::string&) { throw std::runtime_error("observer"); });
  ::testing::internal::CaptureStderr();
  // The observer's exception is caught and reported on standard error, and the line still reaches
  // the file.
  EXPECT_NO_THROW(zLogger.Log("written"));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("observer"), std::string::npos);
  EXPECT_TRUE(ReadAll(zFile).ends_with("written\r\n"));
}

// Two threads with overlapping traced operations: each exit line names the
// thread's own operation with its own duration, and each Trace line is
// indented by the calling thread's depth only.
TEST_F(LogTest, TraceStacksArePerThread) {
  zLogger.SetLogTime(false);
  zLogger.Open(zFile.string(), true);
  zLogger.SetTracing(true);
  std::mutex m;
  std::condition_variable cv;
  int step = 0;
  auto waitFor = [&](int aStep) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return step >= aStep; });
  };
  auto advance = [&] {
    {
      std::scoped_lock lock(m);
      ++step;
    }
    cv.notify_all();
  };

  // The two threads take turns through step. Request enters Search, pulse enters its two
  // operations, request leaves, and then pulse leaves both.
  std::thread request([&] {
    zLogger.TraceInto("Search");
    Elapse(10);
    advance();
    waitFor(2);
    Elapse(100);
    zLogger.TraceOutOf();
    advance();
  });
  std::thread pulse([&] {
    waitFor(1);
    zLogger.TraceInto("OnMinute");
    Elapse(5);
    zLogger.TraceInto("UpdateSvrInfo");
    zLogger.Trace("inner");
    Elapse(20);
    advance();
    waitFor(3);
    zLogger.TraceOutOf();
    zLogger.TraceOutOf();
  });
  request.join();
  pulse.join();
  EXPECT_EQ(zLogger.TraceDepth(), 0u);

  // Times counted from 1000: Search runs from 1000 to 1135, giving 135. OnMinute was entered at
  // 1010 and UpdateSvrInfo at 1015, and both were left at 1135, giving 125 and 120. inner is
  // indented for pulse's own depth of two, not for the three operations open across both threads.
  const std::vector<std::string> expected = {
      kOpened,         kVerboseOff,          ">> [Search]",
      ">> [OnMinute]", ">> [UpdateSvrInfo]", "      inner",
      "<< [Search : 135]", "<< [UpdateSvrInfo : 120]", "<< [OnMinute : 125]",
  };
  EXPECT_EQ(Lines(ReadAll(zFile)), expected);
}

TEST_F(LogTest, ActiveWithoutFileFeedsOnlyTheObserver) {
  std::vector<std::string> observed;
  zLogger.SetOnLogEvent([&](TLogger&, const std::string& aMsg) { observed.push_back(aMsg); });
  zLogger.SetActive(true);
  zLogger.Log("to the observer");
  EXPECT_EQ(observed, std::vector<std::string>{kStamp + "to the observer"});
  EXPECT_TRUE(fs::is_empty(zDir));
}

TEST_F(LogTest, LinesOfConcurrentThreadsNeverMix) {
  constexpr int kThreads = 4;
  constexpr int kLines = 10000;
  zLogger.Open(zFile.string(), true);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      // A letter per thread fills the payload, so a line mixing two threads fails the payload
      // check.
      const std::string payload(40, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) {
        zLogger.Log("T" + std::to_string(t) + " " + std::to_string(i) + " " + payload);
      }
    });
  }
  // Pulses meanwhile change the stamp; each line still carries one whole stamp.
  std::thread ticker([this] {
    for (int i = 0; i < 50; ++i) {
      // Adds one second, since the date-time value counts in days.
      zSystemTime.store(zSystemTime.load() + 1.0 / 86400);
      zClock.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  for (auto& th : threads) th.join();
  ticker.join();

  const std::vector<std::string> lines = Lines(ReadAll(zFile));
  ASSERT_EQ(lines.size(), 2u + kThreads * kLines);
  std::vector<int> next(kThreads, 0);
  for (std::size_t n = 2; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    ASSERT_TRUE(HasStamp(line)) << "line " << n << ": " << line;
    std::istringstream rest(line.substr(24));
    std::string thread, payload;
    int seq = -1;
    rest >> thread >> seq >> payload;
    // eof means nothing follows the payload, and the thread tag must be T followed by one digit.
    ASSERT_TRUE(rest.eof() && thread.size() == 2 && thread[0] == 'T') << "line " << n << ": " << line;
    const int t = thread[1] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    // Each thread's numbers must appear in order, so none of its lines is reordered or dropped.
    ASSERT_EQ(seq, next[t]) << "line " << n;
    ASSERT_EQ(payload, std::string(40, static_cast<char>('a' + t))) << "line " << n;
    ++next[t];
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

// gLogger is the process-wide logger. It starts inactive, with tracing off and stamps on, and the
// test switches tracing off again at the end so later tests see it off.
TEST(ProcessLogger, PublishedInactiveAndTraceScopeUsesIt) {
  ASSERT_NE(gLogger, nullptr);
  EXPECT_FALSE(gLogger->Active());
  EXPECT_FALSE(gLogger->Tracing());
  EXPECT_TRUE(gLogger->LogTime());
  gLogger->SetTracing(true);
  {
    // Without a logger argument the scope traces into gLogger, and the depth is counted even
    // though gLogger is inactive.
    TTraceScope trace("Scoped");
    EXPECT_EQ(gLogger->TraceDepth(), 1u);
  }
  EXPECT_EQ(gLogger->TraceDepth(), 0u);
  gLogger->SetTracing(false);
}

}  // namespace
