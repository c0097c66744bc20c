/*
 * Checks TIntegerList, a list of 32-bit integers that keeps first-insertion order and ignores
 * repeats, and the pair DelimitedText and SplitDelimited, which join and split string lists on a
 * chosen delimiter in a strict or a loose form. Table cases run through each function, and the
 * strict cases also check that splitting a joined text gives the list back.
 */
#include "kxLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Items = std::vector<std::string>;

// Copies the list through Count and xxGetItem so a whole list can be compared with one vector.
std::vector<std::int32_t> Values(const TIntegerList& aList) {
  std::vector<std::int32_t> v;
  for (int i = 0; i < aList.Count(); ++i) v.push_back(aList.xxGetItem(i));
  return v;
}

TEST(IntegerList, AddKeepsOrderAndDropsRepeats) {
  TIntegerList list;
  EXPECT_EQ(list.Text(), "");
  list.Add(3);
  list.Add(1);
  list.Add(3);
  list.Add(-7);
  EXPECT_EQ(list.Text(), "3,1,-7");
  EXPECT_EQ(list.Count(), 3);
  EXPECT_TRUE(list.Contains(1));
  EXPECT_FALSE(list.Contains(2));
  // Indexes outside 0..Count-1 give 0, not an error.
  EXPECT_EQ(list.xxGetItem(-1), 0);
  EXPECT_EQ(list.xxGetItem(3), 0);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(IntegerList, SetTextFollowsCommaTextRules) {
  struct Case {
    std::string_view Text;
    std::vector<std::int32_t> Values;
  };
  // Example: "1, 2,,x" splits into 1, 2, an empty piece and x. The last two both read as 0, and
  // the second 0 is a repeat, which leaves {1, 2, 0}.
  const Case cases[] = {
      {"1, 2,,x", {1, 2, 0}},       // blanks and empty pieces; "x" is 0 like ""
      {"", {}},
      {"5", {5}},
      {"4 5\t6", {4, 5, 6}},        // blanks separate too
      {"\"7\",\" 8\",9,7", {7, 8, 9}},  // quotes group; repeats once
      {"1,", {1, 0}},               // a trailing comma holds an empty piece
      {"  12  ,  -3  ", {12, -3}},
      {"99999999999", {0}},         // out of range is not a number
  };
  for (const auto& c : cases) {
    TIntegerList list;
    list.Add(42);  // replaced, not appended to
    list.SetText(c.Text);
    EXPECT_EQ(Values(list), c.Values) << c.Text;
  }
}

TEST(DelimitedText, StrictFormsAndRoundTrips) {
  constexpr char d = '\x16';
  struct Case {
    Items List;
    std::string Text;
  };
  const Case cases[] = {
      {{}, ""},
      {{""}, "\"\""},  // one empty item differs from no items
      {{"", ""}, "\x16"},
      {{"a", "b,c", "say \"hi\""}, "a\x16" "b,c\x16\"say \"\"hi\"\"\""},
      {{"x\x16y", " lead", "trail "}, "\"x\x16y\"\x16 lead\x16trail "},
      {{"\"", "a"}, "\"\"\"\"\x16" "a"},
  };
  // Each case is checked both ways. Joining must give exactly Text and splitting Text must give
  // List back, so every strict form reads back as one list only.
  for (const auto& c : cases) {
    EXPECT_EQ(DelimitedText(c.List, d, true), c.Text);
    EXPECT_EQ(SplitDelimited(c.Text, d, true), c.List) << c.Text;
  }
}

TEST(DelimitedText, LooseFormQuotesBlanks) {
  const Items items = {"a b", "c", ""};
  const std::string text = DelimitedText(items, ',', false);
  EXPECT_EQ(text, "\"a b\",c,");
  EXPECT_EQ(SplitDelimited(text, ',', false), items);
  // In the loose form blanks split items too, and runs of blanks around the delimiter yield no
  // empty items.
  EXPECT_EQ(SplitDelimited(" a  b , c", ',', false), (Items{"a", "b", "c"}));
}

}  // namespace
