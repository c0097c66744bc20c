#include <gtest/gtest.h>

#include "qxVars.h"

namespace {

TEST(QXvarsTextTest, Underscored) {
  struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {" Sound  recording ", "Sound_recording"},
      {"a    b", "a__b"},  // one pass: four spaces become two
      {"a   b", "a__b"},
      {"Book", "Book"},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Underscored(c.text), c.expected) << c.text;
}

// Publisher, place and date values as catalogued (MARC 260 punctuation).
TEST(QXvarsTextTest, StripTailAndEnds) {
  struct {
    const char* text;
    const char* tail;
    const char* ends;
    const char* dateEnds;
  } cases[] = {
      {"[London] :", "[London", "London", "London"},
      {"Penguin,", "Penguin", "Penguin", "Penguin"},
      {"1999.", "", "", "1999"},
      {"c1998]", "c", "c", "c1998"},
      {"[199-?]", "[199-", "-", "199-"},
      {"  New York :  ", "New York", "New York", "New York"},
      {"St. Paul-", "St. Paul-", "St. Paul-", "St. Paul-"},
      // Only ASCII letters count: accented letters at the ends go too.
      {"\xC3\x89" "dition \xC3\xA9t\xC3\xA9", "\xC3\x89" "dition \xC3\xA9t", "dition \xC3\xA9t",
       "dition \xC3\xA9t"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StripTail(c.text), c.tail) << c.text;
    EXPECT_EQ(StripEnds(c.text), c.ends) << c.text;
    EXPECT_EQ(StripDateEnds(c.text), c.dateEnds) << c.text;
  }
}

}  // namespace
