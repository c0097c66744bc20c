/*
 * Tests the UTF-8 helpers: decoding with replacement characters, validation, encoding round trips,
 * byte-order-mark detection with fallback conversion, normalization and search folding. Cases are
 * tables of input bytes and expected results. Each is checked in a loop with its description as
 * the failure message.
 */
#include "kxUnicode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

// Each malformed input must yield one replacement character per maximal ill-formed subpart, so the
// replacement count in Expected fixes how the decoder splits bad bytes. IsValidUTF8 is false
// exactly for inputs with ill-formed bytes; an encoded U+FFFD is still valid.
TEST(DecodeUTF8, OneReplacementPerMaximalSubpart) {
  const struct {
    const char* What;
    std::string Bytes;
    std::u32string Expected;
    bool Valid;
  } cases[] = {
      // The worked example of "U+FFFD Substitution of Maximal Subparts" in
      // chapter 3 of the Unicode standard.
      {"standard's example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       U"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd", false},
      {"well-formed 1 to 4 bytes", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"A\u00E9\u20AC\U0001F600", true},
      {"overlong 2 bytes", "\xC0\xAF", U"\uFFFD\uFFFD", false},
      {"overlong 3 bytes", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD", false},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"cut short by ASCII", "\xE2\x82" "A", U"\uFFFDA", false},
      {"cut short by the end", "x\xF0\x9F\x98", U"x\uFFFD", false},
      {"Latin-1 byte", "caf\xE9", U"caf\uFFFD", false},
      {"a real U+FFFD", "\xEF\xBF\xBD", U"\uFFFD", true},
      {"empty", "", U"", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeUTF8(c.Bytes), c.Expected) << c.What;
    EXPECT_EQ(IsValidUTF8(c.Bytes), c.Valid) << c.What;
  }
}

// Covers all 1,114,112 code points except the 2,048 surrogates, which have no UTF-8 form. ASSERT
// stops at the first failure instead of reporting a million.
TEST(DecodeUTF8, EveryCodePointRoundTrips) {
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    std::string bytes;
    AppendUTF8(bytes, code);
    std::size_t pos = 0;
    // NextUTF8 must return the code point and move pos past exactly the bytes AppendUTF8 wrote.
    ASSERT_EQ(NextUTF8(bytes, pos), code) << std::hex << static_cast<unsigned long>(code);
    ASSERT_EQ(pos, bytes.size());
  }
}

TEST(BytesToUTF8, TheByteOrderMarkDecidesElseUTF8ElseWindows1252) {
  const struct {
    const char* What;
    std::string Bytes;
    TTextEncoding Mark;
    std::string Expected;
  } cases[] = {
      {"UTF-8 mark dropped", "\xEF\xBB\xBF" "caf\xC3\xA9", TTextEncoding::UTF8, "caf\xC3\xA9"},
      {"UTF-8 mark on other bytes", "\xEF\xBB\xBF" "caf\xE9", TTextEncoding::UTF8, "caf\xC3\xA9"},
      {"UTF-16 LE", std::string("\xFF\xFE" "A\0\xE9\0", 6), TTextEncoding::UTF16LE, "A\xC3\xA9"},
      {"UTF-16 BE", std::string("\xFE\xFF\0A\0\xE9", 6), TTextEncoding::UTF16BE, "A\xC3\xA9"},
      {"unmarked UTF-8 kept", "caf\xC3\xA9", TTextEncoding::Unmarked, "caf\xC3\xA9"},
      {"unmarked other bytes", "caf\xE9 \x80", TTextEncoding::Unmarked, "caf\xC3\xA9 \xE2\x82\xAC"},
      {"half a mark is no mark", "\xEF\xBB", TTextEncoding::Unmarked, "\xC3\xAF\xC2\xBB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DetectBOM(c.Bytes).Encoding, c.Mark) << c.What;
    EXPECT_EQ(BytesToUTF8(c.Bytes), c.Expected) << c.What;
    // The view is given exactly when no byte changes, and lies in the input.
    const std::optional<std::string_view> view = BytesAsUTF8(c.Bytes);
    // The tail is the input after its mark. A view is expected only when the tail already equals
    // the converted text, so dropping a UTF-8 mark still gives a view, while any re-encoding gives
    // none.
    const std::string_view tail = std::string_view(c.Bytes).substr(DetectBOM(c.Bytes).Length);
    EXPECT_EQ(view.has_value(), tail == c.Expected) << c.What;
    if (view) {
      // An equal data pointer shows the view points into the input, not into a copy.
      EXPECT_EQ(view->data(), tail.data()) << c.What;
    }
  }
}

// Expected values from the Unicode character database: U+00F6 decomposes to
// o + U+0308 (a non-spacing mark); U+00DF and U+FB01 have no accent to drop
// and case-fold to themselves in the simple folding.
TEST(FoldForSearch, DropsAccentsAndCaseWhateverTheNormalForm) {
  const struct {
    std::string In, NFC, Folded;
  } cases[] = {
      {"K\xC3\xB6nigin", "K\xC3\xB6nigin", "konigin"},          // composed
      {"Ko\xCC\x88nigin", "K\xC3\xB6nigin", "konigin"},         // decomposed
      {"A\xC3\x8F" "DA", "A\xC3\x8F" "DA", "aida"},
      {"Stra\xC3\x9F" "e", "Stra\xC3\x9F" "e", "stra\xC3\x9F" "e"},
      {"\xC3\x85ngstr\xC3\xB6m \xE2\x80\x94 \xE2\x80\x9CLe\xE2\x80\x9D", "\xC3\x85ngstr\xC3\xB6m \xE2\x80\x94 \xE2\x80\x9CLe\xE2\x80\x9D",
       "angstrom \xE2\x80\x94 \xE2\x80\x9Cle\xE2\x80\x9D"},  // punctuation kept as it is
      {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", "\xCE\xB1\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1"},  // Greek tonos
      {"ASCII Only 123", "ASCII Only 123", "ascii only 123"},
      {"bad \xC3 byte", "bad \xEF\xBF\xBD byte", "bad \xEF\xBF\xBD byte"},
  };
  // Composed and decomposed inputs must give the same NFC form, and an ill-formed byte becomes
  // U+FFFD.
  for (const auto& c : cases) {
    EXPECT_EQ(ToNFC(c.In), c.NFC) << c.In;
    EXPECT_EQ(FoldForSearch(c.In), c.Folded) << c.In;
    // Folding the folded text again must change nothing.
    EXPECT_EQ(FoldForSearch(c.Folded), c.Folded) << "folding again: " << c.In;
  }
}

}  // namespace
