#include "kxQRCodeMask.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace {

constexpr std::uint8_t kNotSet = 255;

// ------------------------------------------------------------ packed lines

// N words of one line; bit i of the line is bit i % 64 of word i / 64.
// Every bit past the line's length is 0.
template <int N>
struct TLine {
  std::uint64_t W[N];
};

template <int N>
TLine<N> xLoad(const std::uint64_t* aWords, int aCount) {
  TLine<N> line{};
  for (int i = 0; i < aCount; ++i) line.W[i] = aWords[i];
  return line;
}

// The first aLength bits set.
template <int N>
TLine<N> xFirstBits(int aLength) {
  TLine<N> line{};
  for (int i = 0; i < N; ++i) {
    const int bits = std::clamp(aLength - 64 * i, 0, 64);
    line.W[i] = bits == 64 ? ~0ULL : (1ULL << bits) - 1;
  }
  return line;
}

// Bit i becomes bit i + aShift of aLine (0 < aShift < 64): the module
// aShift further along.
template <int N>
TLine<N> xAhead(const TLine<N>& aLine, int aShift) {
  TLine<N> out;
  for (int i = 0; i < N; ++i)
    out.W[i] = (aLine.W[i] >> aShift) | (i + 1 < N ? aLine.W[i + 1] << (64 - aShift) : 0);
  return out;
}

// Bit i becomes bit i - aShift of aLine (0 for i < aShift): the module
// aShift back.
template <int N>
TLine<N> xBehind(const TLine<N>& aLine, int aShift) {
  TLine<N> out;
  for (int i = 0; i < N; ++i)
    out.W[i] = (aLine.W[i] << aShift) | (i > 0 ? aLine.W[i - 1] >> (64 - aShift) : 0);
  return out;
}

template <int N>
TLine<N> operator&(const TLine<N>& a, const TLine<N>& b) {
  TLine<N> out;
  for (int i = 0; i < N; ++i) out.W[i] = a.W[i] & b.W[i];
  return out;
}

template <int N>
TLine<N> operator|(const TLine<N>& a, const TLine<N>& b) {
  TLine<N> out;
  for (int i = 0; i < N; ++i) out.W[i] = a.W[i] | b.W[i];
  return out;
}

// Where a and b agree (1 for equal bits).
template <int N>
TLine<N> xSame(const TLine<N>& a, const TLine<N>& b) {
  TLine<N> out;
  for (int i = 0; i < N; ++i) out.W[i] = ~(a.W[i] ^ b.W[i]);
  return out;
}

template <int N>
TLine<N> xWithout(const TLine<N>& a, const TLine<N>& b) {
  TLine<N> out;
  for (int i = 0; i < N; ++i) out.W[i] = a.W[i] & ~b.W[i];
  return out;
}

// Set bits of a word. Written out because the baseline x86-64 target has
// no popcount instruction and std::popcount becomes a library call there.
inline int xPopCount(std::uint64_t aWord) {
  aWord -= (aWord >> 1) & 0x5555555555555555ULL;
  aWord = (aWord & 0x3333333333333333ULL) + ((aWord >> 2) & 0x3333333333333333ULL);
  aWord = (aWord + (aWord >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((aWord * 0x0101010101010101ULL) >> 56);
}

template <int N>
int xCount(const TLine<N>& aLine) {
  int count = 0;
  for (int i = 0; i < N; ++i) count += xPopCount(aLine.W[i]);
  return count;
}

// ---------------------------------------------------------- penalty rules

// Rule 1 on one line: 3 for a run of five modules of one colour, 1 more for
// each module beyond. With same[i] "module i has the colour of module i-1",
// a run of r modules is r - 1 consecutive same bits; it scores r - 2, that
// is (its windows of four same bits) + 2 once per run that has one.
template <int N>
int xRunPenalty(const TLine<N>& aLine, const TLine<N>& aInside) {
  TLine<N> same = xSame(aLine, xBehind(aLine, 1)) & aInside;
  same.W[0] &= ~1ULL;  // module 0 has no predecessor
  const TLine<N> four = same & xAhead(same, 1) & xAhead(same, 2) & xAhead(same, 3);
  const TLine<N> firstOfRun = xWithout(four, xBehind(four, 1));
  return xCount(four) + 2 * xCount(firstOfRun);
}

// Rule 3 on one line: 40 for each dark-light-dark-dark-dark-light-dark that
// has four light modules (inside the line) after it or else before it.
template <int N>
int xFinderPenalty(const TLine<N>& aLine, const TLine<N>& aInside) {
  const TLine<N> light = xWithout(aInside, aLine);
  const TLine<N> dark3 = xAhead(aLine, 2) & xAhead(aLine, 3) & xAhead(aLine, 4);
  const TLine<N> starts =
      aLine & xAhead(light, 1) & dark3 & xAhead(light, 5) & xAhead(aLine, 6);
  if (xCount(starts) == 0) return 0;
  const TLine<N> lightAfter = xAhead(light, 7) & xAhead(light, 8) & xAhead(light, 9) &
                              xAhead(light, 10);
  const TLine<N> lightBefore = xBehind(light, 1) & xBehind(light, 2) & xBehind(light, 3) &
                               xBehind(light, 4);
  return 40 * xCount(starts & (lightAfter | lightBefore));
}

// Rule 2 on two neighbouring rows: 3 for each 2 x 2 square of one colour
// whose top-left module is at a position of aPairs.
template <int N>
int xBlockPenalty(const TLine<N>& aTop, const TLine<N>& aBottom, const TLine<N>& aPairs) {
  const TLine<N> vertical = xSame(aTop, aBottom);
  const TLine<N> horizontal = xSame(aTop, xAhead(aTop, 1));
  return 3 * xCount(vertical & xAhead(vertical, 1) & horizontal & aPairs);
}

template <int N>
std::array<int, 4> xPenaltyRules(const std::vector<std::uint64_t>& aRows, int aRowWords,
                                 const std::vector<std::uint64_t>& aColumns, int aColumnWords,
                                 int aWidth, int aHeight) {
  std::array<int, 4> rules{};
  const TLine<N> insideRow = xFirstBits<N>(aWidth);
  const TLine<N> insideColumn = xFirstBits<N>(aHeight);
  const TLine<N> blockStarts = xFirstBits<N>(aWidth - 1);
  int dark = 0;
  TLine<N> previous{};
  for (int y = 0; y < aHeight; ++y) {
    const TLine<N> row =
        xLoad<N>(aRows.data() + static_cast<std::size_t>(y) * aRowWords, aRowWords);
    rules[0] += xRunPenalty(row, insideRow);
    rules[2] += xFinderPenalty(row, insideRow);
    if (y > 0) rules[1] += xBlockPenalty(previous, row, blockStarts);
    dark += xCount(row);
    previous = row;
  }
  for (int x = 0; x < aWidth; ++x) {
    const TLine<N> column =
        xLoad<N>(aColumns.data() + static_cast<std::size_t>(x) * aColumnWords, aColumnWords);
    rules[0] += xRunPenalty(column, insideColumn);
    rules[2] += xFinderPenalty(column, insideColumn);
  }
  // Rule 4: 10 for every whole 5 % step of the dark share away from 50 %.
  const long long total = static_cast<long long>(aWidth) * aHeight;
  if (total > 0)
    rules[3] = static_cast<int>(std::llabs(100LL * dark - 50 * total) / total / 5 * 10);
  return rules;
}

// ------------------------------------------------------------ mask tables

// The mask patterns are periodic with a period dividing 12 both across and
// down, so each mask's rows (and columns) repeat every 12 lines.
constexpr int kPeriod = 12;
constexpr int kSymbolWords = 3;  // 177 modules fit in three words

struct TMaskTables {
  // [mask][line % 12][word]: the modules the mask inverts in that row
  // (Rows) or column (Columns), over the widest symbol.
  std::uint64_t Rows[8][kPeriod][kSymbolWords];
  std::uint64_t Columns[8][kPeriod][kSymbolWords];
};

const TMaskTables& xMaskTables() {
  static const TMaskTables kTables = [] {
    TMaskTables tables{};
    for (int mask = 0; mask < 8; ++mask)
      for (int line = 0; line < kPeriod; ++line)
        for (int i = 0; i < 64 * kSymbolWords; ++i) {
          if (TMaskUtil::GetDataMaskBit(mask, i, line))
            tables.Rows[mask][line][i / 64] |= 1ULL << (i % 64);
          if (TMaskUtil::GetDataMaskBit(mask, line, i))
            tables.Columns[mask][line][i / 64] |= 1ULL << (i % 64);
        }
    return tables;
  }();
  return kTables;
}

}  // namespace

// ----------------------------------------------------------- TPackedModules

TPackedModules::TPackedModules(int Width, int Height)
    : FWidth(Width), FHeight(Height), FRowWords((Width + 63) / 64),
      FColumnWords((Height + 63) / 64) {
  if (Width < 0 || Height < 0 || Width > kMaxLine || Height > kMaxLine)
    throw std::invalid_argument("packed modules: size out of range");
  FRows.assign(static_cast<std::size_t>(Height) * FRowWords, 0);
  FColumns.assign(static_cast<std::size_t>(Width) * FColumnWords, 0);
}

TPackedModules TPackedModules::FromByteMatrix(const TByteMatrix& Matrix) {
  TPackedModules modules(Matrix.Width(), Matrix.Height());
  const T2DByteArray& cells = Matrix.GetArray();
  for (int y = 0; y < Matrix.Height(); ++y)
    for (int x = 0; x < Matrix.Width(); ++x)
      if (cells[y][x] == 1) modules.Set(x, y, true);
  return modules;
}

void TPackedModules::Set(int X, int Y, bool Dark) {
  std::uint64_t& rowWord = FRows[static_cast<std::size_t>(Y) * FRowWords + X / 64];
  std::uint64_t& columnWord = FColumns[static_cast<std::size_t>(X) * FColumnWords + Y / 64];
  const std::uint64_t rowBit = 1ULL << (X % 64);
  const std::uint64_t columnBit = 1ULL << (Y % 64);
  if (Dark) {
    rowWord |= rowBit;
    columnWord |= columnBit;
  } else {
    rowWord &= ~rowBit;
    columnWord &= ~columnBit;
  }
}

std::array<int, 4> TPackedModules::PenaltyRules() const {
  // One instance per line width keeps the word loops unrolled.
  const int words = std::max(FRowWords, FColumnWords);
  if (words <= 1)
    return xPenaltyRules<1>(FRows, FRowWords, FColumns, FColumnWords, FWidth, FHeight);
  if (words == 2)
    return xPenaltyRules<2>(FRows, FRowWords, FColumns, FColumnWords, FWidth, FHeight);
  if (words == 3)
    return xPenaltyRules<3>(FRows, FRowWords, FColumns, FColumnWords, FWidth, FHeight);
  return xPenaltyRules<kMaxLine / 64>(FRows, FRowWords, FColumns, FColumnWords, FWidth, FHeight);
}

int TPackedModules::Penalty() const {
  const std::array<int, 4> rules = PenaltyRules();
  return rules[0] + rules[1] + rules[2] + rules[3];
}

// ------------------------------------------------------------ TMaskedSymbol

// The size is clamped so that the members can be built before the version
// check below throws.
TMaskedSymbol::TMaskedSymbol(const TBitArray& DataBits, int Version)
    : FDimension(17 + 4 * std::clamp(Version, 1, 40)),
      FBase(FDimension, FDimension),
      FDataArea(FDimension, FDimension) {
  if (Version < 1 || Version > 40) throw std::invalid_argument("QR version out of range");
  // The function patterns exactly as TMatrixUtil lays them out; the format
  // cells are reserved here and written by each mask.
  TByteMatrix layout(FDimension, FDimension);
  TMatrixUtil util;
  util.EmbedBasicPatterns(Version, layout);
  util.EmbedFormatInfo(TErrorCorrectionLevel(1), 0, layout);
  util.EmbedVersionInfo(Version, layout);
  FConstructionError = util.MatrixUtilError();

  const T2DByteArray& cells = layout.GetArray();
  for (int y = 0; y < FDimension; ++y)
    for (int x = 0; x < FDimension; ++x) {
      if (cells[y][x] == kNotSet)
        FDataArea.Set(x, y, true);
      else if (cells[y][x] == 1)
        FBase.Set(x, y, true);
    }

  // The data path: two-column strips from the right, alternately upward
  // and downward, right module before left; the vertical timing column is
  // skipped. Modules past the last bit stay light.
  const int bitCount = DataBits.GetSize();
  int bitIndex = 0;
  bool upward = true;
  for (int right = FDimension - 1; right >= 1; right -= 2) {
    if (right == 6) right = 5;
    for (int step = 0; step < FDimension; ++step) {
      const int y = upward ? FDimension - 1 - step : step;
      for (int x = right; x >= right - 1; --x) {
        if (cells[y][x] != kNotSet || bitIndex >= bitCount) continue;
        if ((DataBits.Bits[bitIndex / 32] >> (bitIndex % 32)) & 1u) FBase.Set(x, y, true);
        ++bitIndex;
      }
    }
    upward = !upward;
  }
  if (bitIndex != bitCount) FConstructionError = true;
}

void TMaskedSymbol::ApplyMask(const TErrorCorrectionLevel& ECLevel, int MaskPattern,
                              TPackedModules& Into) const {
  const TMaskTables& tables = xMaskTables();
  const int words = FBase.FRowWords;  // square: the same for columns
  for (int line = 0; line < FDimension; ++line) {
    const std::size_t at = static_cast<std::size_t>(line) * words;
    const std::uint64_t* rowMask = tables.Rows[MaskPattern][line % kPeriod];
    const std::uint64_t* columnMask = tables.Columns[MaskPattern][line % kPeriod];
    for (int i = 0; i < words; ++i) {
      Into.FRows[at + i] = FBase.FRows[at + i] ^ (rowMask[i] & FDataArea.FRows[at + i]);
      Into.FColumns[at + i] =
          FBase.FColumns[at + i] ^ (columnMask[i] & FDataArea.FColumns[at + i]);
    }
  }
  const int word = TMatrixUtil::FormatInfoBits(ECLevel, MaskPattern);
  for (int bit = 0; bit < 15; ++bit) {
    const bool dark = (word >> bit) & 1;
    for (const auto& [x, y] : TMatrixUtil::FormatInfoCells(bit, FDimension)) Into.Set(x, y, dark);
  }
}

void CopyModules(const TPackedModules& From, TByteMatrix& To) {
  if (To.Width() != From.Width() || To.Height() != From.Height())
    throw std::invalid_argument("CopyModules: sizes differ");
  for (int y = 0; y < From.Height(); ++y) {
    std::uint8_t* row = To.Row(y);
    for (int x = 0; x < From.Width(); ++x) row[x] = From.Get(x, y) ? 1 : 0;
  }
}
