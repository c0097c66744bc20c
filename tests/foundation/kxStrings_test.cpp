/*
 * Checks the string helpers: trimming, case-insensitive comparison over all letters or ASCII only,
 * replacing and splitting, strict integer and float parsing, number-to-text formatting that
 * follows the process decimal separator, and UTF-8 validation and conversion. Tests that change
 * the separator use StringsTest, whose TearDown sets it back to '.'.
 */
#include "kxStrings.h"

#include <gtest/gtest.h>

#include "kxUnicode.h"

namespace {

class StringsTest : public ::testing::Test {
 protected:
  void TearDown() override { SetDecimalSeparator('.'); }
};

TEST_F(StringsTest, TrimAndCase) {
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  // Control characters such as 0x01 and 0x1F are trimmed like blanks.
  EXPECT_EQ(TrimView("\x01 a b \x1F"), "a b");
  EXPECT_EQ(TrimView(" \t "), "");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x "), "  x");
  EXPECT_TRUE(SameText("Host", "hOST"));
  EXPECT_FALSE(SameText("Host", "Hosts"));
  EXPECT_EQ(ReplaceAllText("a-X-x", "x", "y"), "a-y-y");
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");  // one left-to-right pass
  EXPECT_EQ(SplitString("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
  // An empty text still yields one empty piece.
  EXPECT_EQ(SplitString("", ","), (std::vector<std::string>{""}));
}

TEST(SameText, FoldsTheCaseOfEveryLetter) {
  const struct {
    const char* Left;
    const char* Right;
    bool Same;
  } cases[] = {
      {"B\xC3\xBC" "cher", "B\xC3\x9C" "CHER", true},                   // Bücher, BÜCHER
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", true},              // Été, éTÉ
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82", true},  // ΣΟΦΟΣ, σοφος (final sigma)
      {"\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB8", "\xD0\xBA\xD0\x9D\xD0\x98\xD0\x93\xD0\x98", true},  // Книги, кНИГИ
      {"\xE2\x84\xAA" "elvin", "kelvin", true},                        // Kelvin sign, other length
      {"B\xC3\xBC" "cher", "Bucher", false},
      {"Stra\xC3\x9F" "e", "STRASSE", false},                            // no multi-letter folding
      {"caf\xE9", "caf\xE9", true},                                      // malformed bytes: themselves
      {"caf\xE9", "caf\xE8", false},
      {"caf\xE9", "caf\xEF\xBF\xBD", false},                            // not the replacement character
      {"Host", "Hosts", false},
      {"", "", true},
  };
  // Folding goes letter by letter with no expansion, so ß never equals SS, and invalid UTF-8 bytes
  // match only the same bytes.
  for (const auto& c : cases) EXPECT_EQ(SameText(c.Left, c.Right), c.Same) << c.Left << " | " << c.Right;
}

TEST(SameAsciiText, OnlyAsciiLettersFold) {
  EXPECT_TRUE(SameAsciiText("TrUe", "true"));
  EXPECT_TRUE(SameAsciiText("", ""));
  EXPECT_FALSE(SameAsciiText("true", "tru"));
  EXPECT_FALSE(SameAsciiText("\xE2\x84\xAA" "elvin", "kelvin"));  // SameText matches these
  EXPECT_FALSE(SameAsciiText("B\xC3\xBC" "cher", "B\xC3\x9C" "cher"));
  // Non-ASCII bytes must match exactly, while the ASCII letters around them fold.
  EXPECT_TRUE(SameAsciiText("B\xC3\xBC" "CHER", "b\xC3\xBC" "cher"));
}

TEST_F(StringsTest, TextToBoolReadsAnyNumber) {
  const struct {
    const char* Text;
    bool WithFalse, WithTrue;  // the result for each default
  } cases[] = {
      {"true", true, true},  {"FALSE", false, false}, {"-1", true, true},  {"2.5", true, true},
      {"1e3", true, true},   {"0", false, false},     {"0.0", false, false}, {"-0", false, false},
      {"yes", false, true},  {"", false, true},       {" 1", false, true},   {"2,5", false, true},
  };
  // Any text that parses as a number gives true when non-zero and false when zero. Anything else,
  // including a number with a leading blank, gives the default.
  for (const auto& c : cases) {
    EXPECT_EQ(TextToBool(c.Text, false), c.WithFalse) << c.Text;
    EXPECT_EQ(TextToBool(c.Text, true), c.WithTrue) << c.Text;
  }
  // With ',' as the separator, 2,5 becomes a number and reads as true.
  SetDecimalSeparator(',');
  EXPECT_TRUE(TextToBool("2,5", false));
}

TEST_F(StringsTest, IntegersAreStrict) {
  struct {
    const char* text;
    bool ok;
    std::int32_t value;
  } cases[] = {{"12", true, 12},   {" 12", true, 12},  {"12 ", false, 0}, {"+7", true, 7},
               {"-7", true, -7},   {"+-7", false, 0},  {"", false, 0},    {"0x10", false, 0},
               {"2147483648", false, 0}};
  // A leading blank and a sign are accepted. A trailing blank, two signs and hex are not, and
  // 2147483648, one past the 32-bit maximum, fails.
  for (const auto& c : cases) {
    std::int32_t v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // Two to the 33rd, a value beyond 32 bits.
  EXPECT_EQ(StrToInt64Def("8589934592", 0), 8589934592LL);
}

TEST_F(StringsTest, GeneralFloatFormatFollowsTheProcessSeparator) {
  EXPECT_EQ(FloatToStr(0.1), "0.1");
  // A float is printed after widening to double, with 15 significant digits.
  EXPECT_EQ(FloatToStr(static_cast<float>(0.1)), "0.100000001490116");
  // Large and small values switch to an exponent with a capital E, no plus sign and no leading
  // zeros.
  EXPECT_EQ(FloatToStr(1e20), "1E20");
  EXPECT_EQ(FloatToStr(-2.5e-7), "-2.5E-7");
  EXPECT_EQ(FloatToStr(42), "42");
  double v = 0;
  EXPECT_TRUE(TryStrToFloat("2.5", v));
  // Unlike TryStrToInt, TryStrToFloat rejects a leading blank, and it also rejects inf.
  EXPECT_FALSE(TryStrToFloat(" 2.5", v));
  EXPECT_FALSE(TryStrToFloat("inf", v));
  SetDecimalSeparator(',');
  EXPECT_EQ(FloatToStr(2.5), "2,5");
  EXPECT_FALSE(TryStrToFloat("2.5", v));
  EXPECT_TRUE(TryStrToFloat("2,5", v));
  EXPECT_DOUBLE_EQ(v, 2.5);
}

TEST(Unicode, ConversionsIntoUTF8) {
  EXPECT_TRUE(IsValidUTF8("caf\xC3\xA9 \xE2\x82\xAC"));
  EXPECT_FALSE(IsValidUTF8("caf\xE9"));             // Latin-1 byte
  EXPECT_FALSE(IsValidUTF8("\xC0\xAF"));            // overlong
  EXPECT_FALSE(IsValidUTF8("\xED\xA0\x80"));        // surrogate
  EXPECT_EQ(CP1252ToUTF8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
  // With false, each unit's bytes are read low byte first, and the surrogate pair becomes one
  // four-byte UTF-8 sequence.
  EXPECT_EQ(UTF16ToUTF8(std::string("A\0\x3D\xD8\x00\xDE", 6), false), "A\xF0\x9F\x98\x80");
  // With true, each unit is read high byte first, and a high surrogate not followed by a low one
  // becomes the replacement character.
  EXPECT_EQ(UTF16ToUTF8(std::string("\xD8\x3D\0A", 4), true), "\xEF\xBF\xBD" "A");
  std::string out;
  // A value past the Unicode range is appended as the replacement character.
  AppendUTF8(out, 0x110000);
  EXPECT_EQ(out, "\xEF\xBF\xBD");
}

}  // namespace
