// The state file's text: what the writer writes the reader reads back, and
// a file that names no process is no record.
#include "kxServiceState.h"

#include <gtest/gtest.h>

#include "kxFiles.h"
#include "support/tempdir.h"

namespace {

TEST(ServiceState, WhatIsWrittenIsReadBack) {
  TTempDir dir("qxstate");
  const std::filesystem::path file = dir / "run" / "X.state";  // the folder is made
  for (const std::string_view state : {kServiceStarting, kServiceRunning, kServiceStopping}) {
    WriteServiceState(file, 4242, state);
    std::string text;
    ASSERT_TRUE(ReadFileText(file, text));
    const auto record = ParseServiceState(text);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Pid, 4242);
    EXPECT_EQ(record->State, state);
  }
}

TEST(ServiceState, TextsThatNameNoProcessAreNoRecord) {
  for (const char* text : {"", "state=running\n", "pid=0\nstate=running\n", "pid=x\n", "pid=-5\n"})
    EXPECT_FALSE(ParseServiceState(text)) << text;
  const auto spaced = ParseServiceState("  pid = 17 \r\nstate= stopping \n");
  EXPECT_FALSE(spaced);  // "pid " is not the key "pid"
  const auto other = ParseServiceState("pid=17\nstate=paused\n");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->State, "paused");  // the reader decides what it means
}

}  // namespace
