// The version table: error-correction block structure of ISO/IEC 18004 for
// versions 1..40 and levels L, M, Q, H, and the alignment pattern centres.
#include <stdexcept>

#include "kxQRCodeData.h"

namespace {

// One level of one version: EC codewords per block, then (count, data
// codewords) of the shorter blocks and, when there are two sizes, of the
// longer ones (count 0 when absent).
struct TLevelRow {
  // Example: version 5, level Q has 18 EC codewords per block, two blocks of 15 data codewords and
  // two of 16, which makes 62 data codewords and 62 + 4 * 18 = 134 codewords in all.
  int ECPerBlock, Count1, Data1, Count2, Data2;
};

struct TVersionRow {
  // Indexed by TErrorCorrectionLevel::Ordinal, so column 0 is L and 3 is H, not by the format
  // bits.
  TLevelRow Levels[4];  // L, M, Q, H
};

// clang-format off
constexpr TVersionRow kVersionTable[40] = {
  {{{ 7,  1,  19,  0,   0}, {10,  1,  16,  0,  0}, {13,  1,  13,  0,  0}, {17,  1,   9,  0,  0}}},  // 1
  {{{10,  1,  34,  0,   0}, {16,  1,  28,  0,  0}, {22,  1,  22,  0,  0}, {28,  1,  16,  0,  0}}},  // 2
  {{{15,  1,  55,  0,   0}, {26,  1,  44,  0,  0}, {18,  2,  17,  0,  0}, {22,  2,  13,  0,  0}}},  // 3
  {{{20,  1,  80,  0,   0}, {18,  2,  32,  0,  0}, {26,  2,  24,  0,  0}, {16,  4,   9,  0,  0}}},  // 4
  {{{26,  1, 108,  0,   0}, {24,  2,  43,  0,  0}, {18,  2,  15,  2, 16}, {22,  2,  11,  2, 12}}},  // 5
  {{{18,  2,  68,  0,   0}, {16,  4,  27,  0,  0}, {24,  4,  19,  0,  0}, {28,  4,  15,  0,  0}}},  // 6
  {{{20,  2,  78,  0,   0}, {18,  4,  31,  0,  0}, {18,  2,  14,  4, 15}, {26,  4,  13,  1, 14}}},  // 7
  {{{24,  2,  97,  0,   0}, {22,  2,  38,  2, 39}, {22,  4,  18,  2, 19}, {26,  4,  14,  2, 15}}},  // 8
  {{{30,  2, 116,  0,   0}, {22,  3,  36,  2, 37}, {20,  4,  16,  4, 17}, {24,  4,  12,  4, 13}}},  // 9
  {{{18,  2,  68,  2,  69}, {26,  4,  43,  1, 44}, {24,  6,  19,  2, 20}, {28,  6,  15,  2, 16}}},  // 10
  {{{20,  4,  81,  0,   0}, {30,  1,  50,  4, 51}, {28,  4,  22,  4, 23}, {24,  3,  12,  8, 13}}},  // 11
  {{{24,  2,  92,  2,  93}, {22,  6,  36,  2, 37}, {26,  4,  20,  6, 21}, {28,  7,  14,  4, 15}}},  // 12
  {{{26,  4, 107,  0,   0}, {22,  8,  37,  1, 38}, {24,  8,  20,  4, 21}, {22, 12,  11,  4, 12}}},  // 13
  {{{30,  3, 115,  1, 116}, {24,  4,  40,  5, 41}, {20, 11,  16,  5, 17}, {24, 11,  12,  5, 13}}},  // 14
  {{{22,  5,  87,  1,  88}, {24,  5,  41,  5, 42}, {30,  5,  24,  7, 25}, {24, 11,  12,  7, 13}}},  // 15
  {{{24,  5,  98,  1,  99}, {28,  7,  45,  3, 46}, {24, 15,  19,  2, 20}, {30,  3,  15, 13, 16}}},  // 16
  {{{28,  1, 107,  5, 108}, {28, 10,  46,  1, 47}, {28,  1,  22, 15, 23}, {28,  2,  14, 17, 15}}},  // 17
  {{{30,  5, 120,  1, 121}, {26,  9,  43,  4, 44}, {28, 17,  22,  1, 23}, {28,  2,  14, 19, 15}}},  // 18
  {{{28,  3, 113,  4, 114}, {26,  3,  44, 11, 45}, {26, 17,  21,  4, 22}, {26,  9,  13, 16, 14}}},  // 19
  {{{28,  3, 107,  5, 108}, {26,  3,  41, 13, 42}, {30, 15,  24,  5, 25}, {28, 15,  15, 10, 16}}},  // 20
  {{{28,  4, 116,  4, 117}, {26, 17,  42,  0,  0}, {28, 17,  22,  6, 23}, {30, 19,  16,  6, 17}}},  // 21
  {{{28,  2, 111,  7, 112}, {28, 17,  46,  0,  0}, {30,  7,  24, 16, 25}, {24, 34,  13,  0,  0}}},  // 22
  {{{30,  4, 121,  5, 122}, {28,  4,  47, 14, 48}, {30, 11,  24, 14, 25}, {30, 16,  15, 14, 16}}},  // 23
  {{{30,  6, 117,  4, 118}, {28,  6,  45, 14, 46}, {30, 11,  24, 16, 25}, {30, 30,  16,  2, 17}}},  // 24
  {{{26,  8, 106,  4, 107}, {28,  8,  47, 13, 48}, {30,  7,  24, 22, 25}, {30, 22,  15, 13, 16}}},  // 25
  {{{28, 10, 114,  2, 115}, {28, 19,  46,  4, 47}, {28, 28,  22,  6, 23}, {30, 33,  16,  4, 17}}},  // 26
  {{{30,  8, 122,  4, 123}, {28, 22,  45,  3, 46}, {30,  8,  23, 26, 24}, {30, 12,  15, 28, 16}}},  // 27
  {{{30,  3, 117, 10, 118}, {28,  3,  45, 23, 46}, {30,  4,  24, 31, 25}, {30, 11,  15, 31, 16}}},  // 28
  {{{30,  7, 116,  7, 117}, {28, 21,  45,  7, 46}, {30,  1,  23, 37, 24}, {30, 19,  15, 26, 16}}},  // 29
  {{{30,  5, 115, 10, 116}, {28, 19,  47, 10, 48}, {30, 15,  24, 25, 25}, {30, 23,  15, 25, 16}}},  // 30
  {{{30, 13, 115,  3, 116}, {28,  2,  46, 29, 47}, {30, 42,  24,  1, 25}, {30, 23,  15, 28, 16}}},  // 31
  {{{30, 17, 115,  0,   0}, {28, 10,  46, 23, 47}, {30, 10,  24, 35, 25}, {30, 19,  15, 35, 16}}},  // 32
  {{{30, 17, 115,  1, 116}, {28, 14,  46, 21, 47}, {30, 29,  24, 19, 25}, {30, 11,  15, 46, 16}}},  // 33
  {{{30, 13, 115,  6, 116}, {28, 14,  46, 23, 47}, {30, 44,  24,  7, 25}, {30, 59,  16,  1, 17}}},  // 34
  {{{30, 12, 121,  7, 122}, {28, 12,  47, 26, 48}, {30, 39,  24, 14, 25}, {30, 22,  15, 41, 16}}},  // 35
  {{{30,  6, 121, 14, 122}, {28,  6,  47, 34, 48}, {30, 46,  24, 10, 25}, {30,  2,  15, 64, 16}}},  // 36
  {{{30, 17, 122,  4, 123}, {28, 29,  46, 14, 47}, {30, 49,  24, 10, 25}, {30, 24,  15, 46, 16}}},  // 37
  {{{30,  4, 122, 18, 123}, {28, 13,  46, 32, 47}, {30, 48,  24, 14, 25}, {30, 42,  15, 32, 16}}},  // 38
  {{{30, 20, 117,  4, 118}, {28, 40,  47,  7, 48}, {30, 43,  24, 22, 25}, {30, 10,  15, 67, 16}}},  // 39
  {{{30, 19, 118,  6, 119}, {28, 18,  47, 31, 48}, {30, 34,  24, 34, 25}, {30, 20,  15, 61, 16}}},  // 40
};

// Row and column coordinates of the alignment pattern centres (0 ends a row).
constexpr int kAlignmentCenters[40][7] = {
  {},                                 {6, 18},                           {6, 22},
  {6, 26},                            {6, 30},                           {6, 34},
  {6, 22, 38},                        {6, 24, 42},                       {6, 26, 46},
  {6, 28, 50},                        {6, 30, 54},                       {6, 32, 58},
  {6, 34, 62},                        {6, 26, 46, 66},                   {6, 26, 48, 70},
  {6, 26, 50, 74},                    {6, 30, 54, 78},                   {6, 30, 56, 82},
  {6, 30, 58, 86},                    {6, 34, 62, 90},                   {6, 28, 50, 72, 94},
  {6, 26, 50, 74, 98},                {6, 30, 54, 78, 102},              {6, 28, 54, 80, 106},
  {6, 32, 58, 84, 110},               {6, 30, 58, 86, 114},              {6, 34, 62, 90, 118},
  {6, 26, 50, 74, 98, 122},           {6, 30, 54, 78, 102, 126},         {6, 26, 52, 78, 104, 130},
  {6, 30, 56, 82, 108, 134},          {6, 34, 60, 86, 112, 138},         {6, 30, 58, 86, 114, 142},
  {6, 34, 62, 90, 118, 146},          {6, 30, 54, 78, 102, 126, 150},    {6, 24, 50, 76, 102, 128, 154},
  {6, 28, 54, 80, 106, 132, 158},     {6, 32, 58, 84, 110, 136, 162},    {6, 26, 54, 82, 110, 138, 166},
  {6, 30, 58, 86, 114, 142, 170},
};
// clang-format on

TECBlocks xMakeBlocks(const TLevelRow& aRow) {
  // The first group is always added, and the second only when its count is positive, so the block
  // list has one or two entries.
  TECBlocks blocks{aRow.ECPerBlock, {{aRow.Count1, aRow.Data1}}};
  if (aRow.Count2 > 0) blocks.ECBlocks.push_back({aRow.Count2, aRow.Data2});
  return blocks;
}

}  // namespace

TErrorCorrectionLevel::TErrorCorrectionLevel(int aBits) : FBits(aBits) {
  // aBits is the 2-bit format code, so all four values 0..3 are accepted; anything else throws
  // before an object exists.
  if (aBits < 0 || aBits > 3) throw std::invalid_argument("error-correction level bits out of range");
}

int TErrorCorrectionLevel::Ordinal() const {
  // Format bits in level order L, M, Q, H are 01, 00, 11, 10.
  constexpr int kOrdinalOfBits[4] = {1, 0, 3, 2};
  // Example: bits 00 give ordinal 1 (M) and bits 01 give ordinal 0 (L), matching the table's
  // column order.
  return kOrdinalOfBits[FBits];
}

int TECBlocks::GetNumBlocks() const {
  int total = 0;
  // Example: version 5, level Q has groups of 2 and 2 blocks, giving 4.
  for (const TECB& block : ECBlocks) total += block.Count;
  return total;
}

int TECBlocks::GetTotalDataCodewords() const {
  int total = 0;
  // Example: version 5, level Q gives 2 * 15 + 2 * 16 = 62.
  for (const TECB& block : ECBlocks) total += block.Count * block.DataCodewords;
  return total;
}

std::unique_ptr<TVersion> TVersion::GetVersionForNumber(int VersionNum) {
  // Numbers outside 1..40 give nullptr rather than throwing, and callers such as
  // EmbedBasicPatterns test for it.
  if (VersionNum < 1 || VersionNum > 40) return nullptr;
  auto version = std::make_unique<TVersion>();
  version->VersionNumber = VersionNum;
  // Zeros are only the padding of each 7-slot row, since every listed centre is at least 6;
  // version 1's row is all zeros and so has no alignment patterns.
  for (int centre : kAlignmentCenters[VersionNum - 1])
    if (centre != 0) version->AlignmentPatternCenters.push_back(centre);
  const TVersionRow& row = kVersionTable[VersionNum - 1];
  for (int level = 0; level < 4; ++level) version->ECBlocks[level] = xMakeBlocks(row.Levels[level]);
  const TECBlocks& levelL = version->ECBlocks[0];
  version->TotalCodewords = 0;
  // The total is taken from the level L row; for version 1 that is 1 * (19 + 7) = 26, and version
  // 5 gives 1 * (108 + 26) = 134, the same as its Q row.
  for (const TECB& block : levelL.ECBlocks)
    version->TotalCodewords += block.Count * (block.DataCodewords + levelL.ECCodewordsPerBlock);
  // Holds level L's per-block EC count only; the other levels' counts live in ECBlocks.
  version->ECCodewords = levelL.ECCodewordsPerBlock;
  return version;
}

std::unique_ptr<TVersion> TVersion::ChooseVersion(int NumInputBits,
                                                  const TErrorCorrectionLevel& ecLevel) {
  // Rounds up to whole bytes: 9 bits need 2.
  const int neededBytes = (NumInputBits + 7) / 8;
  // Read the table directly; only the version chosen is built.
  for (int number = 1; number <= 40; ++number) {
    const TLevelRow& row = kVersionTable[number - 1].Levels[ecLevel.Ordinal()];
    // Returns the smallest version whose data codewords at this level hold the input; for example,
    // 150 bits at M need 19 bytes, and version 1 M holds 16, so version 2 M with 28 is chosen.
    if (row.Count1 * row.Data1 + row.Count2 * row.Data2 >= neededBytes)
      return GetVersionForNumber(number);
  }
  // Reached when even version 40 at this level is too small for the input.
  return nullptr;
}
