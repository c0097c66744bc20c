// TQRCode and DrawQRCode: the image the detail page gets.
#include <gtest/gtest.h>

#include <algorithm>

#include "kxQRCode.h"
#include "qr_test_support.h"

namespace {

std::string xRepeat(std::string_view aUnit, int aCount) {
  std::string text;
  for (int i = 0; i < aCount; ++i) text += aUnit;
  return text;
}

bool xSameImage(const TBitmap& aLeft, const TBitmap& aRight) {
  if (aLeft.Width() != aRight.Width() || aLeft.Height() != aRight.Height()) return false;
  for (int y = 0; y < aLeft.Height(); ++y)
    for (int x = 0; x < aLeft.Width(); ++x)
      if (aLeft.GetPixel(x, y) != aRight.GetPixel(x, y)) return false;
  return true;
}

TBitmap xDraw(std::string_view aText) {
  TBitmap bitmap;
  DrawQRCode(aText, bitmap);
  return bitmap;
}

}  // namespace

TEST(DrawQRCode, Version1ImageWithBorderAndFinder) {
  const TBitmap image = xDraw("01234567");
  ASSERT_EQ(image.Width(), 58);
  ASSERT_EQ(image.Height(), 58);
  for (int i = 0; i < 58; ++i)
    for (int border = 0; border < 8; ++border) {
      EXPECT_EQ(image.GetPixel(i, border), TBitmap::kWhite);
      EXPECT_EQ(image.GetPixel(i, 57 - border), TBitmap::kWhite);
      EXPECT_EQ(image.GetPixel(border, i), TBitmap::kWhite);
      EXPECT_EQ(image.GetPixel(57 - border, i), TBitmap::kWhite);
    }
  // Top-left finder, 14 x 14 pixels from (8, 8): 2 px dark ring, 2 px
  // light ring, 6 x 6 dark centre.
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 14; ++x) {
      const int ring = std::min({x, y, 13 - x, 13 - y}) / 2;
      const std::uint8_t expected = ring == 1 ? TBitmap::kWhite : TBitmap::kBlack;
      EXPECT_EQ(image.GetPixel(8 + x, 8 + y), expected) << x << "," << y;
    }
  // Its separator, then the dark module at column 8, row 13 of the symbol.
  EXPECT_EQ(image.GetPixel(8 + 14, 8 + 14), TBitmap::kWhite);
  EXPECT_EQ(image.GetPixel(8 + 2 * 8, 8 + 2 * 13), TBitmap::kBlack);
  EXPECT_EQ(image.GetPixel(8 + 2 * 8 + 1, 8 + 2 * 13 + 1), TBitmap::kBlack);
}

TEST(DrawQRCode, EmptyTextGivesNoImage) {
  TBitmap image(10, 10);
  DrawQRCode("", image);
  EXPECT_TRUE(image.Empty());
  EXPECT_EQ(image.Width(), 0);
  TBitmap withOptions;
  DrawQRCode("", withOptions, qrNumeric, 2);
  EXPECT_TRUE(withOptions.Empty());
  TQRCode code;
  code.SetData("");
  EXPECT_EQ(code.Rows(), 0);
  EXPECT_EQ(code.Columns(), 0);
}

TEST(DrawQRCode, EncodesTheFirst1000Characters) {
  const std::string first1000 = xRepeat("Lib", 333) + "x";
  ASSERT_EQ(first1000.size(), 1000u);
  const TBitmap expected = xDraw(first1000);
  EXPECT_TRUE(xSameImage(xDraw(first1000 + xRepeat("tail", 50)), expected));  // 1200 characters
  EXPECT_FALSE(xSameImage(xDraw(first1000.substr(0, 999) + "y"), expected));
  // Characters, not bytes, are counted, and a character beyond U+FFFF
  // (two UTF-16 units) that would straddle the limit is left out whole.
  const std::string accents = xRepeat("\u00E9", 1000);  // 2000 UTF-8 bytes
  EXPECT_TRUE(xSameImage(xDraw(accents + "\u00E9\u00E9"), xDraw(accents)));
  EXPECT_FALSE(xSameImage(xDraw(accents), xDraw(xRepeat("\u00E9", 500))));
  const std::string nearly = xRepeat("a", 999);
  EXPECT_TRUE(xSameImage(xDraw(nearly + "\U0001F600"), xDraw(nearly)));
  EXPECT_EQ(CutToUTF16Units(nearly + "\U0001F600", 1000), nearly);
  EXPECT_EQ(CutToUTF16Units("a\U0001F600b", 3), "a\U0001F600");
  // A malformed sequence is one replacement character, as the encoder reads it.
  EXPECT_EQ(CutToUTF16Units("\xE2\x82", 5), "\uFFFD");
  EXPECT_EQ(CutToUTF16Units("ab\xE2\x82\xFF", 3), "ab\uFFFD");
  const std::string malformedTail = xRepeat("a", 999) + "\xE2\x82" + "b";
  EXPECT_TRUE(xSameImage(xDraw(malformedTail), xDraw(xRepeat("a", 999) + "\uFFFD")));
}

TEST(DrawQRCode, TooLongTextRaisesAndLeavesTheBitmap) {
  std::u32string wide;
  for (char32_t c = 0x800; c < 0x800 + 1000; ++c) wide.push_back(c);
  TBitmap image(3, 3, TBitmap::kWhite);
  image.SetPixel(1, 1, TBitmap::kBlack);
  EXPECT_THROW(DrawQRCode(CodePointsToUTF8(wide), image), EQRCodeError);
  EXPECT_EQ(image.Width(), 3);
  EXPECT_EQ(image.GetPixel(1, 1), TBitmap::kBlack);
  EXPECT_EQ(image.GetPixel(0, 0), TBitmap::kWhite);
}

TEST(TQRCode, QuietZoneAndModuleQueries) {
  TQRCode code;
  EXPECT_EQ(code.QuietZone(), 4);
  EXPECT_EQ(code.Encoding(), qrAuto);
  code.SetData("HELLO WORLD");
  ASSERT_EQ(code.Rows(), 21 + 8);
  code.SetQuietZone(101);
  code.SetQuietZone(-1);
  EXPECT_EQ(code.QuietZone(), 4);
  EXPECT_EQ(code.Columns(), 29);
  // Quiet zone and beyond the image are light; finder corners are dark.
  for (int i = -2; i < 31; ++i) {
    EXPECT_FALSE(code.GetIsBlack(i, 3));
    EXPECT_FALSE(code.GetIsBlack(3, i));
    EXPECT_FALSE(code.GetIsBlack(i, 25));
    EXPECT_FALSE(code.GetIsBlack(25, i));
    EXPECT_FALSE(code.GetIsBlack(i, 40));
  }
  EXPECT_TRUE(code.GetIsBlack(4, 4));
  EXPECT_TRUE(code.GetIsBlack(4, 24));    // top-right finder: row 0, column 20
  EXPECT_TRUE(code.GetIsBlack(24, 4));    // bottom-left finder: row 20, column 0
  EXPECT_TRUE(code.GetIsBlack(4 + 13, 4 + 8));  // dark module: row 13, column 8
  code.SetQuietZone(0);
  EXPECT_EQ(code.Rows(), 21);
  EXPECT_TRUE(code.GetIsBlack(0, 0));
  TBitmap image;
  DrawQRCode("HELLO WORLD", image, qrAuto, 0);
  EXPECT_EQ(image.Width(), 42);
  EXPECT_EQ(image.GetPixel(0, 0), TBitmap::kBlack);
}

TEST(TQRCode, ElementsFollowTheMatrixOrientation) {
  // Version 7 has asymmetric version information: a transposed image would
  // differ from the matrix.
  const std::string text = xRepeat("orientation ", 12);
  TEncoder encoder;
  TQRCodeX symbol;
  encoder.EncodeText(text, qrAuto, symbol, TErrorCorrectionLevel(1));
  ASSERT_EQ(symbol.Version(), 7);
  ASSERT_NE(symbol.Matrix(), nullptr);
  EXPECT_EQ(symbol.Mode(), qmByte);
  EXPECT_EQ(symbol.ECLevel()->Bits(), 1);
  EXPECT_EQ(symbol.NumTotalBytes(), -1);  // counts are not recorded
  const TByteMatrix& matrix = *symbol.Matrix();
  const T2DBooleanArray elements = BuildQRElements(text, qrAuto);
  TQRCode code;
  code.SetData(text);
  ASSERT_EQ(elements.size(), 45u);
  for (int x = 0; x < 45; ++x)
    for (int y = 0; y < 45; ++y) {
      EXPECT_EQ(elements[x][y], matrix.Get(x, y) == 1);
      EXPECT_EQ(code.GetIsBlack(y + 4, x + 4), matrix.Get(x, y) == 1);
    }
}

TEST(TQRCode, FailedEncodingLeavesNoStaleSymbol) {
  TQRCode code;
  code.SetData("short");
  ASSERT_GT(code.Rows(), 0);
  EXPECT_THROW(code.SetData(std::string(8000, '1')), EQRCodeError);
  EXPECT_EQ(code.Rows(), 0);
  EXPECT_FALSE(code.GetIsBlack(4, 4));
}
