// The encoder makes the same symbols, module for module, as the recorded
// corpus (data/qr_corpus.txt, written by qr_corpus_dump), and the mask
// penalty scores as a plain cell-by-cell reading of the four rules does.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>
#include <set>

#include "qr_corpus.h"

namespace {

// The four penalty rules read cell by cell, straight from their
// definitions: the reference the encoder's packed scoring must match.
std::array<int, 4> xReferencePenalty(const TByteMatrix& aMatrix) {
  const int width = aMatrix.Width();
  const int height = aMatrix.Height();
  auto at = [&](int x, int y) { return aMatrix.Get(x, y); };
  std::array<int, 4> rules{};
  // Rule 1: runs of five or more in rows, then in columns.
  auto scoreRuns = [&](int aLines, int aLength, auto aCell) {
    for (int line = 0; line < aLines; ++line) {
      int run = 1;
      for (int i = 1; i <= aLength; ++i) {
        if (i < aLength && aCell(line, i) == aCell(line, i - 1)) {
          ++run;
          continue;
        }
        if (run >= 5) rules[0] += 3 + (run - 5);
        run = 1;
      }
    }
  };
  scoreRuns(height, width, [&](int y, int x) { return at(x, y); });
  scoreRuns(width, height, [&](int x, int y) { return at(x, y); });
  // Rule 2: every 2 x 2 square of one colour.
  for (int y = 0; y + 1 < height; ++y)
    for (int x = 0; x + 1 < width; ++x)
      if (at(x, y) == at(x + 1, y) && at(x, y) == at(x, y + 1) && at(x, y) == at(x + 1, y + 1))
        rules[1] += 3;
  // Rule 3: dark light dark dark dark light dark, four light modules (inside
  // the matrix) after or else before; rows, then columns.
  auto scoreFinders = [&](int aLines, int aLength, auto aCell) {
    static constexpr int kPattern[7] = {1, 0, 1, 1, 1, 0, 1};
    auto light4 = [&](int aLine, int aFrom) {
      if (aFrom < 0 || aFrom + 4 > aLength) return false;
      for (int i = aFrom; i < aFrom + 4; ++i)
        if (aCell(aLine, i) != 0) return false;
      return true;
    };
    for (int line = 0; line < aLines; ++line)
      for (int start = 0; start + 7 <= aLength; ++start) {
        bool match = true;
        for (int i = 0; i < 7; ++i) match = match && aCell(line, start + i) == kPattern[i];
        if (match && (light4(line, start + 7) || light4(line, start - 4))) rules[2] += 40;
      }
  };
  scoreFinders(height, width, [&](int y, int x) { return at(x, y); });
  scoreFinders(width, height, [&](int x, int y) { return at(x, y); });
  // Rule 4: whole 5 % steps of the dark share away from 50 %.
  long long dark = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) dark += at(x, y) == 1 ? 1 : 0;
  const long long total = static_cast<long long>(width) * height;
  if (total > 0) rules[3] = static_cast<int>(std::llabs(100 * dark - 50 * total) / total / 5 * 10);
  return rules;
}

}  // namespace

TEST(QRCodeCorpus, SymbolsMatchTheRecordedOnes) {
  const std::vector<qrcorpus::TCase> cases = qrcorpus::ReadFixture(QX_QR_CORPUS);
  std::set<int> versions, masks, modes;
  for (const qrcorpus::TCase& c : cases) {
    const std::string text = qrcorpus::MakeText(c.Kind, c.Length, c.Seed);
    SCOPED_TRACE("kind " + std::to_string(c.Kind) + " options " + std::to_string(c.Options) +
                 " length " + std::to_string(c.Length) + " seed " + std::to_string(c.Seed));
    ASSERT_EQ(qrcorpus::TextHash(text), c.Hash) << "the corpus text generator changed";
    TEncoder encoder;
    TQRCodeX symbol;
    encoder.EncodeText(text, c.Options, symbol, TErrorCorrectionLevel(1));
    EXPECT_FALSE(encoder.EncoderError());
    ASSERT_NE(symbol.Matrix(), nullptr);
    EXPECT_EQ(symbol.Version(), c.Version);
    EXPECT_EQ(symbol.MaskPattern(), c.Mask);
    EXPECT_EQ(symbol.Mode(), c.Mode);
    const TByteMatrix& matrix = *symbol.Matrix();
    const int size = 17 + 4 * c.Version;
    ASSERT_EQ(matrix.Width(), size);
    ASSERT_EQ(matrix.Height(), size);
    const std::vector<std::uint8_t> expected = qrcorpus::UnpackBase64(c.Modules);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>((size * size + 7) / 8));
    int differing = 0;
    std::string first;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        if ((matrix.Get(x, y) == 1) != qrcorpus::PackedModule(expected, size, x, y) &&
            differing++ == 0)
          first = " first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    EXPECT_EQ(differing, 0) << "modules differ from the recorded symbol" << first;
    versions.insert(c.Version);
    masks.insert(c.Mask);
    modes.insert(c.Mode);
  }
  // The corpus still covers what it is meant to.
  EXPECT_EQ(versions.size(), 40u);
  EXPECT_EQ(masks.size(), 8u);
  EXPECT_EQ(modes, (std::set<int>{qmNumeric, qmAlphanumeric, qmByte}));
}

TEST(QRCodeCorpus, PenaltyMatchesTheRulesOnRandomMatrices) {
  // Every square size from 1 to 180 modules and oblong ones up to the widest
  // line the scoring takes, at several dark shares, so that every rule has
  // something to score.
  std::mt19937 random(20261213);
  std::array<long long, 4> exercised{};
  auto check = [&](int aWidth, int aHeight, int aDarkPercent) {
    TByteMatrix matrix(aWidth, aHeight);
    for (int y = 0; y < aHeight; ++y)
      for (int x = 0; x < aWidth; ++x)
        matrix.SetBoolean(x, y, static_cast<int>(random() % 100) < aDarkPercent);
    const std::array<int, 4> expected = xReferencePenalty(matrix);
    SCOPED_TRACE(std::to_string(aWidth) + " x " + std::to_string(aHeight) + ", " +
                 std::to_string(aDarkPercent) + " % dark");
    EXPECT_EQ(TEncoder::MaskPenaltyRule1(matrix), expected[0]);
    EXPECT_EQ(TEncoder::MaskPenaltyRule2(matrix), expected[1]);
    EXPECT_EQ(TEncoder::MaskPenaltyRule3(matrix), expected[2]);
    EXPECT_EQ(TEncoder::MaskPenaltyRule4(matrix), expected[3]);
    EXPECT_EQ(TEncoder::MaskPenalty(matrix), expected[0] + expected[1] + expected[2] + expected[3]);
    for (int rule = 0; rule < 4; ++rule) exercised[rule] += expected[rule];
  };
  for (int size = 1; size <= 180; ++size)
    for (int dark : {50, 30, 70}) check(size, size, dark);
  for (const auto& [width, height] : {std::pair{1, 177}, std::pair{177, 3}, std::pair{64, 65},
                                      std::pair{128, 129}, std::pair{100, 7}, std::pair{300, 9},
                                      std::pair{9, 1024}, std::pair{0, 4}})
    check(width, height, 50);
  for (int rule = 0; rule < 4; ++rule) EXPECT_GT(exercised[rule], 0) << "rule " << rule + 1;
  EXPECT_THROW(TEncoder::MaskPenalty(TByteMatrix(1025, 2)), std::invalid_argument);
}
