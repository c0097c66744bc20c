// Matrix layout, format and version information, masks and their penalty.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <random>

#include "kxBitmap.h"
#include "kxQRCodeEncoder.h"
#include "kxQRCodeMask.h"
#include "qr_test_support.h"

namespace {

const TErrorCorrectionLevel kLevelL(1);

// A matrix of aRows strings, '#' dark and anything else light.
TByteMatrix xMatrix(const std::vector<std::string>& aRows) {
  TByteMatrix matrix(static_cast<int>(aRows[0].size()), static_cast<int>(aRows.size()));
  for (int y = 0; y < matrix.Height(); ++y)
    for (int x = 0; x < matrix.Width(); ++x) matrix.SetBoolean(x, y, aRows[y][x] == '#');
  return matrix;
}

// A finished symbol of aText with a forced mask, as BuildMatrix makes it.
TByteMatrix xSymbol(const std::string& aText, int aMask, TMatrixUtil& aUtil) {
  TEncoder encoder;
  const TEncodedData data = encoder.BuildCodewords(aText, qrAuto, kLevelL);
  const int size = data.Version->GetDimensionForVersion();
  TByteMatrix matrix(size, size);
  aUtil.BuildMatrix(data.FinalBits, kLevelL, data.Version->GetVersionNumber(), aMask, matrix);
  return matrix;
}

// Reads 15 format bits back from the given positions.
int xFormatAt(const TByteMatrix& aMatrix, const std::vector<std::pair<int, int>>& aPositions) {
  int word = 0;
  for (std::size_t i = 0; i < aPositions.size(); ++i)
    word |= aMatrix.Get(aPositions[i].first, aPositions[i].second) << i;
  return word;
}

}  // namespace

TEST(TMatrixUtil, FormatWordsOfTheStandard) {
  // Level L with masks 0..7, then mask 0 of levels M, Q, H.
  const int levelL[8] = {0x77C4, 0x72F3, 0x7DAA, 0x789D, 0x662F, 0x6318, 0x6C41, 0x6976};
  for (int mask = 0; mask < 8; ++mask)
    EXPECT_EQ(TMatrixUtil::FormatInfoBits(kLevelL, mask), levelL[mask]) << mask;
  EXPECT_EQ(TMatrixUtil::FormatInfoBits(TErrorCorrectionLevel(0), 0), 0x5412);
  EXPECT_EQ(TMatrixUtil::FormatInfoBits(TErrorCorrectionLevel(3), 0), 0x355F);
  EXPECT_EQ(TMatrixUtil::FormatInfoBits(TErrorCorrectionLevel(2), 0), 0x1689);
  // All 32 words are at least 7 bits apart, the code's distance.
  for (int a = 0; a < 32; ++a)
    for (int b = a + 1; b < 32; ++b) {
      const int wordA = TMatrixUtil::FormatInfoBits(TErrorCorrectionLevel(a >> 3), a & 7);
      const int wordB = TMatrixUtil::FormatInfoBits(TErrorCorrectionLevel(b >> 3), b & 7);
      EXPECT_GE(std::bitset<15>(wordA ^ wordB).count(), 7u) << a << " " << b;
    }
}

TEST(TMatrixUtil, VersionWordsOfTheStandard) {
  EXPECT_EQ(TMatrixUtil::VersionInfoBits(7), 0x07C94);
  EXPECT_EQ(TMatrixUtil::VersionInfoBits(8), 0x085BC);
  EXPECT_EQ(TMatrixUtil::VersionInfoBits(40), 0x28C69);
  for (int a = 7; a <= 40; ++a)
    for (int b = a + 1; b <= 40; ++b)
      EXPECT_GE(std::bitset<18>(TMatrixUtil::VersionInfoBits(a) ^ TMatrixUtil::VersionInfoBits(b))
                    .count(),
                8u)
          << a << " " << b;
}

TEST(TMatrixUtil, Version1Layout) {
  TMatrixUtil util;
  const TByteMatrix m = xSymbol("01234567", 0, util);
  EXPECT_FALSE(util.MatrixUtilError());
  ASSERT_EQ(m.Width(), 21);
  // Finder patterns: dark outer ring, light ring, dark 3x3 centre.
  for (const auto& [left, top] : {std::pair{0, 0}, std::pair{14, 0}, std::pair{0, 14}}) {
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(m.Get(left + i, top), 1);
      EXPECT_EQ(m.Get(left + i, top + 6), 1);
      EXPECT_EQ(m.Get(left, top + i), 1);
      EXPECT_EQ(m.Get(left + 6, top + i), 1);
    }
    for (int i = 1; i < 6; ++i) {
      EXPECT_EQ(m.Get(left + i, top + 1), 0);
      EXPECT_EQ(m.Get(left + 1, top + i), 0);
    }
    for (int y = 2; y <= 4; ++y)
      for (int x = 2; x <= 4; ++x) EXPECT_EQ(m.Get(left + x, top + y), 1);
  }
  EXPECT_EQ(m.Get(7, 7), 0);    // separator corner
  EXPECT_EQ(m.Get(13, 7), 0);   // separator of the top-right finder
  EXPECT_EQ(m.Get(7, 20), 0);   // separator of the bottom-left finder
  EXPECT_EQ(m.Get(8, 13), 1);   // the dark module
  for (int i = 8; i <= 12; ++i) {
    EXPECT_EQ(m.Get(i, 6), i % 2 == 0 ? 1 : 0);
    EXPECT_EQ(m.Get(6, i), i % 2 == 0 ? 1 : 0);
  }
  // Both copies of the format word.
  std::vector<std::pair<int, int>> first, second;
  const int firstPositions[15][2] = {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 7}, {8, 8},
                                     {7, 8}, {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8}};
  for (int i = 0; i < 15; ++i) {
    first.emplace_back(firstPositions[i][0], firstPositions[i][1]);
    second.push_back(i < 8 ? std::pair{20 - i, 8} : std::pair{8, 21 - 15 + i});
  }
  EXPECT_EQ(xFormatAt(m, first), 0x77C4);
  EXPECT_EQ(xFormatAt(m, second), 0x77C4);
}

TEST(TMatrixUtil, AlignmentAndVersionInformation) {
  TMatrixUtil util;
  TByteMatrix v2(25, 25);
  util.EmbedBasicPatterns(2, v2);
  EXPECT_FALSE(util.MatrixUtilError());
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const bool dark = std::max(std::abs(dx), std::abs(dy)) != 1;
      EXPECT_EQ(v2.Get(18 + dx, 18 + dy), dark ? 1 : 0) << dx << "," << dy;
    }
  // No pattern around (6, 18) or (18, 6), whose centres lie on finders:
  // cells that such a pattern would cover outside the finder stay unset.
  EXPECT_EQ(v2.Get(16, 4), -1);
  EXPECT_EQ(v2.Get(4, 16), -1);
  EXPECT_EQ(v2.Get(6, 16), 1);   // timing, even row
  EXPECT_EQ(v2.Get(6, 17), 0);

  TByteMatrix v1(21, 21);
  util.EmbedBasicPatterns(1, v1);
  util.EmbedVersionInfo(1, v1);
  int set = 0;
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x) set += v1.Get(x, y) != -1 ? 1 : 0;
  EXPECT_EQ(set, 3 * 64 + 2 * 5 + 1);  // finders with separators, timing, dark module

  const TByteMatrix v7 = xSymbol(std::string(140, 'x'), 3, util);
  ASSERT_EQ(v7.Width(), 45);
  int lowerLeft = 0, upperRight = 0;
  for (int k = 0; k < 18; ++k) {
    lowerLeft |= v7.Get(k / 3, 45 - 11 + k % 3) << k;
    upperRight |= v7.Get(45 - 11 + k % 3, k / 3) << k;
  }
  EXPECT_EQ(lowerLeft, 0x7C94);
  EXPECT_EQ(upperRight, 0x7C94);
  EXPECT_FALSE(util.MatrixUtilError());
}

TEST(TMatrixUtil, DataZigzagAndLeftOverBits) {
  TMatrixUtil util;
  TByteMatrix m(21, 21);
  util.EmbedBasicPatterns(1, m);
  util.EmbedFormatInfo(kLevelL, 0, m);
  // Unmasked (mask outside 0..7): bits go right, left, then one row up.
  TBitArray bits;
  bits.AppendBits(0b1001'1100, 8);
  util.EmbedDataBits(bits, -1, m);
  EXPECT_EQ(m.Get(20, 20), 1);
  EXPECT_EQ(m.Get(19, 20), 0);
  EXPECT_EQ(m.Get(20, 19), 0);
  EXPECT_EQ(m.Get(19, 19), 1);
  EXPECT_EQ(m.Get(20, 18), 1);
  EXPECT_EQ(m.Get(19, 18), 1);
  EXPECT_EQ(m.Get(20, 17), 0);
  EXPECT_EQ(m.Get(19, 17), 0);
  EXPECT_EQ(m.Get(20, 9), 0);  // past the end of the bits: light
  EXPECT_FALSE(util.MatrixUtilError());
  // 26 codewords fill version 1 exactly; one more bit is left over.
  TBitArray tooMany(26 * 8 + 1);
  util.EmbedBasicPatterns(1, m);
  util.EmbedFormatInfo(kLevelL, 0, m);
  util.EmbedDataBits(tooMany, 0, m);
  EXPECT_TRUE(util.MatrixUtilError());
  TByteMatrix wrongSize(20, 20);
  EXPECT_THROW(util.BuildMatrix(bits, kLevelL, 1, 0, wrongSize), std::invalid_argument);
}

TEST(TMaskedSymbol, EveryMaskEqualsBuildMatrix) {
  // Random codewords filling each version exactly; each mask applied to the
  // packed symbol gives the matrix that BuildMatrix builds cell by cell.
  std::mt19937 random(17);
  for (int version : {1, 2, 6, 7, 13, 14, 27, 28, 40}) {
    const int totalBits = 8 * TVersion::GetVersionForNumber(version)->GetTotalCodewords();
    TBitArray bits;
    for (int i = 0; i < totalBits; i += 8) bits.AppendBits(random() & 0xFF, 8);
    const int size = 17 + 4 * version;
    const TMaskedSymbol symbol(bits, version);
    EXPECT_FALSE(symbol.ConstructionError()) << version;
    TPackedModules packed = symbol.Blank();
    for (int mask = 0; mask < 8; ++mask) {
      TByteMatrix expected(size, size);
      TMatrixUtil util;
      util.BuildMatrix(bits, kLevelL, version, mask, expected);
      symbol.ApplyMask(kLevelL, mask, packed);
      TByteMatrix actual(size, size);
      CopyModules(packed, actual);
      EXPECT_EQ(actual.GetArray(), expected.GetArray())
          << "version " << version << " mask " << mask;
      EXPECT_EQ(packed.Penalty(), TEncoder::MaskPenalty(expected));
    }
  }
  // Bits beyond the data area are reported, as BuildMatrix does.
  EXPECT_TRUE(TMaskedSymbol(TBitArray(26 * 8 + 1), 1).ConstructionError());
  EXPECT_THROW(TMaskedSymbol(TBitArray(8), 41), std::invalid_argument);
}

TEST(TEncoder, PickMaskPatternLeavesTheWinningSymbol) {
  TEncoder encoder;
  const TEncodedData data = encoder.BuildCodewords("PICK THE MASK 42", qrAuto, kLevelL);
  const int version = data.Version->GetVersionNumber();
  const int size = data.Version->GetDimensionForVersion();
  TByteMatrix picked(size, size);
  const int mask = encoder.PickMaskPattern(data.FinalBits, kLevelL, picked, version);
  TByteMatrix built(size, size);
  TMatrixUtil util;
  util.BuildMatrix(data.FinalBits, kLevelL, version, mask, built);
  EXPECT_EQ(picked.GetArray(), built.GetArray());
  EXPECT_FALSE(encoder.EncoderError());
  TByteMatrix wrongSize(size + 4, size + 4);
  EXPECT_THROW(encoder.PickMaskPattern(data.FinalBits, kLevelL, wrongSize, version),
               std::invalid_argument);
}

TEST(TEncoder, PenaltyRules) {
  // Rule 4: the share of dark modules, in whole steps of 5 % away from 50 %.
  const std::pair<int, int> balance[] = {{50, 0}, {44, 10}, {39, 20}, {45, 10},
                                         {46, 0}, {55, 10}, {61, 20}, {0, 100}};
  for (const auto& [dark, penalty] : balance) {
    TByteMatrix m(10, 10);
    for (int i = 0; i < dark; ++i) m.SetBoolean(i % 10, i / 10, true);
    EXPECT_EQ(TEncoder::MaskPenaltyRule4(m), penalty) << dark << " % dark";
  }
  // Rule 1: runs of five or more, rows and columns.
  EXPECT_EQ(TEncoder::MaskPenaltyRule1(xMatrix({"#####.#.#.#"})), 3 + 0 + 0 + 11 * 0);
  EXPECT_EQ(TEncoder::MaskPenaltyRule1(xMatrix({"#######.##."})), 5);
  EXPECT_EQ(TEncoder::MaskPenaltyRule1(xMatrix({"#", "#", "#", "#", "#", "#"})), 4);
  // Rule 2: each 2x2 square of one colour, overlaps counted.
  EXPECT_EQ(TEncoder::MaskPenaltyRule2(xMatrix({"###.", "###.", "#.#."})), 3 * 2 + 0);
  EXPECT_EQ(TEncoder::MaskPenaltyRule2(xMatrix({"....", "....", "...."})), 3 * 6);
  // Rule 3: a finder-like line with four light modules on one side.
  struct TLine {
    std::string Row;
    int Penalty;
  };
  const TLine lines[] = {
      {"#.###.#....", 40},    // light after
      {"....#.###.#", 40},    // light before
      {"....#.###.#....", 40},  // both sides: still 40 once
      {"#.###.#...", 0},      // only three after, nothing before
      {"...#.###.#...", 0},   // three on each side
      {"#.###.#.#.###.#....", 40},
  };
  for (const TLine& line : lines) {
    EXPECT_EQ(TEncoder::MaskPenaltyRule3(xMatrix({line.Row})), line.Penalty) << line.Row;
    std::vector<std::string> column;
    for (char c : line.Row) column.push_back(std::string(1, c));
    EXPECT_EQ(TEncoder::MaskPenaltyRule3(xMatrix(column)), line.Penalty) << line.Row;
  }
  const TByteMatrix mixed = xMatrix({"#.###.#....", "....#.###.#"});
  EXPECT_EQ(TEncoder::MaskPenalty(mixed),
            TEncoder::MaskPenaltyRule1(mixed) + TEncoder::MaskPenaltyRule2(mixed) + 80 +
                TEncoder::MaskPenaltyRule4(mixed));
}

TEST(TEncoder, EqualPenaltiesChooseTheLowerMask) {
  // Find texts where two masks tie for the lowest penalty; the lower wins.
  int ties = 0;
  for (int n = 0; n < 3000 && ties < 3; ++n) {
    const std::string text = "TIE" + std::to_string(n);
    TEncoder encoder;
    const TEncodedData data = encoder.BuildCodewords(text, qrAuto, kLevelL);
    const int size = data.Version->GetDimensionForVersion();
    const int version = data.Version->GetVersionNumber();
    int penalties[8];
    for (int mask = 0; mask < 8; ++mask) {
      TByteMatrix m(size, size);
      TMatrixUtil util;
      util.BuildMatrix(data.FinalBits, kLevelL, version, mask, m);
      penalties[mask] = TEncoder::MaskPenalty(m);
    }
    const int best = *std::min_element(penalties, penalties + 8);
    const int lowestBest = static_cast<int>(std::find(penalties, penalties + 8, best) - penalties);
    TByteMatrix scratch(size, size);
    EXPECT_EQ(encoder.PickMaskPattern(data.FinalBits, kLevelL, scratch, version), lowestBest)
        << text;
    if (std::count(penalties, penalties + 8, best) > 1) ++ties;
  }
  EXPECT_EQ(ties, 3) << "no tie found to check";
}

TEST(TMatrixUtil, EveryMaskDecodes) {
  // zbarimg reads the symbol under each mask: mask conditions, format and
  // version information agree with what a reader expects.
  qrtest::TTempDir dir;
  const std::string texts[] = {"HELLO MASK", std::string(100, 'q') + "-7"};
  for (const std::string& text : texts)
    for (int mask = 0; mask < 8; ++mask) {
      TMatrixUtil util;
      const TByteMatrix m = xSymbol(text, mask, util);
      const int quiet = 4;
      TBitmap bitmap((m.Width() + 2 * quiet) * 2, (m.Height() + 2 * quiet) * 2);
      for (int y = 0; y < m.Height(); ++y)
        for (int x = 0; x < m.Width(); ++x)
          if (m.Get(x, y) == 1)
            for (int d = 0; d < 4; ++d)
              bitmap.SetPixel(2 * (x + quiet) + d % 2, 2 * (y + quiet) + d / 2, TBitmap::kBlack);
      const auto png = dir / "mask.png";
      bitmap.SaveToFile(png);
      EXPECT_EQ(qrtest::DecodeWithZbar(png, dir).value_or("<no symbol>"), text)
          << "mask " << mask << " version " << (m.Width() - 17) / 4;
    }
}
