/*
 * Builds a QR symbol's module matrix in a TByteMatrix whose cells start as a "not set" marker.
 * BuildMatrix clears to that marker and places the finder, separator, dark-module, alignment and
 * timing patterns, then the format and version words, and last walks the data zigzag. That order
 * matters because the zigzag fills only cells still unset, so every reserved cell must already
 * hold a value. Failed checks (a pattern cell written twice, a word too wide, data bits left over)
 * set FMatrixUtilError and construction goes on; bad sizes, versions and mask numbers throw
 * instead.
 */
#include "kxQRCodeMatrix.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace {

// Marks cells no pattern has claimed yet; Get reports it as -1, and EmbedDataBits writes only into
// cells still holding it.
constexpr std::uint8_t kNotSet = 255;

// Remainder of aValue divided by aPolynomial over GF(2).
int xBCHRemainder(int aValue, int aPolynomial) {
  // Long division over GF(2): from aValue's top bit down to the divisor's degree, each set bit is
  // cleared by XORing in the shifted polynomial; for example, 8 divided by 3 goes 8^12=4, 4^6=2,
  // 2^3=1 and returns 1.
  const int polynomialBits = static_cast<int>(std::bit_width(static_cast<unsigned>(aPolynomial)));
  for (int bits = static_cast<int>(std::bit_width(static_cast<unsigned>(aValue)));
       bits >= polynomialBits; --bits)
    if (aValue & (1 << (bits - 1))) aValue ^= aPolynomial << (bits - polynomialBits);
  return aValue;
}

// Where format bit i (0 = least significant) goes around the top-left finder.
constexpr int kFormatPositions[15][2] = {
    {8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 7}, {8, 8},
    {7, 8}, {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8},
};

}  // namespace

// --------------------------------------------------------------- TByteMatrix

TByteMatrix::TByteMatrix(int Width, int Height)
    : Bytes(Height, std::vector<std::uint8_t>(Width, 0)), FWidth(Width), FHeight(Height) {
  if (Width < 0 || Height < 0) throw std::invalid_argument("negative matrix size");
}

// Bytes.at throws std::out_of_range for a cell outside the matrix; values other than 255 come back
// as stored, so a SetInteger of 7 reads as 7.
int TByteMatrix::Get(int X, int Y) const {
  const std::uint8_t cell = Bytes.at(Y).at(X);
  return cell == kNotSet ? -1 : cell;
}

void TByteMatrix::SetBoolean(int X, int Y, bool Value) { Bytes.at(Y).at(X) = Value ? 1 : 0; }

void TByteMatrix::SetInteger(int X, int Y, int Value) {
  // Only the low byte survives: 256 stores 0, and 255 or -1 stores the "not set" marker.
  Bytes.at(Y).at(X) = static_cast<std::uint8_t>(Value & 0xFF);
}

void TByteMatrix::Clear(std::uint8_t Value) {
  for (auto& row : Bytes) std::fill(row.begin(), row.end(), Value);
}

// ------------------------------------------------------------------ TQRCodeX

void TQRCodeX::SetECLevel(const TErrorCorrectionLevel& NewECLevel) {
  // The level is copied into an object owned here, so the caller's level may go away; assigning
  // the new pointer frees any earlier copy.
  auto copy = std::make_unique<TErrorCorrectionLevel>();
  copy->Assign(NewECLevel);
  FECLevel = std::move(copy);
}

// ----------------------------------------------------------------- TMaskUtil

bool TMaskUtil::GetDataMaskBit(int MaskPattern, int X, int Y) {
  // Example: mask 4 at X=5, Y=3 gives 5/3 + 3/2 = 2, which is even, so that data module is
  // inverted.
  switch (MaskPattern) {
    case 0: return (X + Y) % 2 == 0;
    case 1: return Y % 2 == 0;
    case 2: return X % 3 == 0;
    case 3: return (X + Y) % 3 == 0;
    case 4: return (X / 3 + Y / 2) % 2 == 0;
    case 5: return (X * Y) % 2 + (X * Y) % 3 == 0;
    case 6: return ((X * Y) % 2 + (X * Y) % 3) % 2 == 0;
    case 7: return ((X + Y) % 2 + (X * Y) % 3) % 2 == 0;
    default: throw std::invalid_argument("mask pattern out of range");
  }
}

// --------------------------------------------------------------- TMatrixUtil

int TMatrixUtil::FormatInfoBits(const TErrorCorrectionLevel& ECLevel, int MaskPattern) {
  // Two level bits and three mask bits make a 5-bit value; shifted left 10, it gets the 10-bit
  // remainder by 0x537 appended, forming 15 bits that are then XORed with the fixed 0x5412.
  const int value = (ECLevel.Bits() << 3) | (MaskPattern & 7);
  return ((value << 10) | xBCHRemainder(value << 10, 0x537)) ^ 0x5412;
}

int TMatrixUtil::VersionInfoBits(int Version) {
  // The 6-bit version shifted left 12 plus its 12-bit remainder by 0x1F25 gives 18 bits; version
  // 40 (101000) fills the top bit exactly.
  return (Version << 12) | xBCHRemainder(Version << 12, 0x1F25);
}

void TMatrixUtil::BuildMatrix(const TBitArray& DataBits, const TErrorCorrectionLevel& ECLevel,
                              int Version, int MaskPattern, TByteMatrix& Matrix) {
  EmbedBasicPatterns(Version, Matrix);
  EmbedFormatInfo(ECLevel, MaskPattern, Matrix);
  EmbedVersionInfo(Version, Matrix);
  EmbedDataBits(DataBits, MaskPattern, Matrix);
}

void TMatrixUtil::xSetEmpty(int aX, int aY, bool aValue, TByteMatrix& Matrix) {
  // A cell that already holds a value is an overlap and is flagged, but the new value still
  // overwrites it.
  if (Matrix.Get(aX, aY) != -1) FMatrixUtilError = true;
  Matrix.SetBoolean(aX, aY, aValue);
}

void TMatrixUtil::xEmbedPositionDetection(int aX, int aY, TByteMatrix& Matrix) {
  for (int dy = 0; dy < 7; ++dy)
    for (int dx = 0; dx < 7; ++dx) {
      // Dark outer ring, light ring at offset 1, dark 3 x 3 centre.
      const bool outerRing = dx == 0 || dx == 6 || dy == 0 || dy == 6;
      const bool centre = dx >= 2 && dx <= 4 && dy >= 2 && dy <= 4;
      xSetEmpty(aX + dx, aY + dy, outerRing || centre, Matrix);
    }
}

void TMatrixUtil::xEmbedAlignment(int aCenterX, int aCenterY, TByteMatrix& Matrix) {
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const bool outerRing = dx == -2 || dx == 2 || dy == -2 || dy == 2;
      xSetEmpty(aCenterX + dx, aCenterY + dy, outerRing || (dx == 0 && dy == 0), Matrix);
    }
}

void TMatrixUtil::EmbedBasicPatterns(int Version, TByteMatrix& Matrix) {
  const std::unique_ptr<TVersion> version = TVersion::GetVersionForNumber(Version);
  const int size = version ? version->GetDimensionForVersion() : -1;
  if (!version || Matrix.Width() != size || Matrix.Height() != size)
    throw std::invalid_argument("matrix does not fit the version");
  // Resets every cell to "not set", so a reused matrix keeps nothing from its last symbol.
  Matrix.Clear(kNotSet);

  xEmbedPositionDetection(0, 0, Matrix);
  xEmbedPositionDetection(size - 7, 0, Matrix);
  xEmbedPositionDetection(0, size - 7, Matrix);
  // Light separators: the 8-long rows next to the three finders, then the 7-long columns, which
  // together meet at each finder's inner corner without writing any cell twice.
  for (int i = 0; i < 8; ++i) {
    xSetEmpty(i, 7, false, Matrix);
    xSetEmpty(size - 8 + i, 7, false, Matrix);
    xSetEmpty(i, size - 8, false, Matrix);
  }
  for (int i = 0; i < 7; ++i) {
    xSetEmpty(7, i, false, Matrix);
    xSetEmpty(size - 8, i, false, Matrix);
    xSetEmpty(7, size - 7 + i, false, Matrix);
  }

  // Only a light value already there counts as a clash; the dark module is then set dark either
  // way.
  if (Matrix.Get(8, size - 8) == 0) FMatrixUtilError = true;
  Matrix.SetBoolean(8, size - 8, true);

  // Centres on a finder pattern are already set and so skipped.
  for (int y : version->AlignmentPatternCenters)
    for (int x : version->AlignmentPatternCenters)
      if (Matrix.Get(x, y) == -1) xEmbedAlignment(x, y, Matrix);

  for (int i = 8; i <= size - 9; ++i) {
    // Timing modules are dark at even indices; cells already set are skipped, such as an alignment
    // pattern centred on row 6 from version 7 up.
    if (Matrix.Get(i, 6) == -1) Matrix.SetBoolean(i, 6, i % 2 == 0);
    if (Matrix.Get(6, i) == -1) Matrix.SetBoolean(6, i, i % 2 == 0);
  }
}

std::array<std::pair<int, int>, 2> TMatrixUtil::FormatInfoCells(int aBit, int aDimension) {
  const std::pair<int, int> nearFinder{kFormatPositions[aBit][0], kFormatPositions[aBit][1]};
  // Bits 0..7 run leftwards along row 8 from the right edge, and bits 8..14 down column 8 to the
  // bottom; with 21 modules, bit 0 goes to (20,8), bit 8 to (8,14) and bit 14 to (8,20).
  if (aBit < 8) return {nearFinder, std::pair{aDimension - 1 - aBit, 8}};
  return {nearFinder, std::pair{8, aDimension - 15 + aBit}};
}

void TMatrixUtil::EmbedFormatInfo(const TErrorCorrectionLevel& ECLevel, int MaskPattern,
                                  TByteMatrix& Matrix) {
  // An out-of-range mask writes nothing, so these cells keep whatever they held.
  if (MaskPattern < 0 || MaskPattern > 7) return;
  const int word = FormatInfoBits(ECLevel, MaskPattern);
  if (word >> 15 != 0) FMatrixUtilError = true;
  // The cells match FormatInfoCells; SetBoolean is used rather than xSetEmpty, so no overlap check
  // is made here.
  for (int i = 0; i < 15; ++i) {
    const bool bit = (word >> i) & 1;
    Matrix.SetBoolean(kFormatPositions[i][0], kFormatPositions[i][1], bit);
    if (i < 8)
      Matrix.SetBoolean(Matrix.Width() - 1 - i, 8, bit);
    else
      Matrix.SetBoolean(8, Matrix.Height() - 15 + i, bit);
  }
}

void TMatrixUtil::EmbedVersionInfo(int Version, TByteMatrix& Matrix) {
  // Versions 1..6 have no version area, so their cells stay for data.
  if (Version < 7) return;
  const int word = VersionInfoBits(Version);
  if (word >> 18 != 0) FMatrixUtilError = true;
  const int height = Matrix.Height();
  for (int k = 0; k < 18; ++k) {
    const bool bit = (word >> k) & 1;
    // Bit k goes to a 6 x 3 block beside the bottom-left finder and, transposed, to one beside the
    // top-right finder; k=17 lands at (5, height-9) and (height-9, 5).
    Matrix.SetBoolean(k / 3, height - 11 + k % 3, bit);
    Matrix.SetBoolean(height - 11 + k % 3, k / 3, bit);
  }
}

void TMatrixUtil::EmbedDataBits(const TBitArray& DataBits, int MaskPattern, TByteMatrix& Matrix) {
  const int width = Matrix.Width();
  const int height = Matrix.Height();
  int bitIndex = 0;
  bool upward = true;
  for (int right = width - 1; right >= 1; right -= 2) {
    // Strips pair columns right and right-1; for 21 wide they start at 20, 18, ..., 8, then 5, 3
    // and 1, because moving 6 to 5 shifts every later strip by one.
    if (right == 6) right = 5;  // the vertical timing column holds no data
    for (int step = 0; step < height; ++step) {
      // The first strip runs bottom to top, and each following strip reverses direction.
      const int y = upward ? height - 1 - step : step;
      for (int x = right; x >= right - 1; --x) {
        if (Matrix.Get(x, y) != -1) continue;
        bool bit = false;
        // Once DataBits runs out, the remaining cells get light bits, which the mask may still
        // invert.
        if (bitIndex < DataBits.GetSize()) bit = DataBits.Get(bitIndex++);
        if (MaskPattern >= 0 && MaskPattern <= 7 && TMaskUtil::GetDataMaskBit(MaskPattern, x, y))
          bit = !bit;
        Matrix.SetBoolean(x, y, bit);
      }
    }
    upward = !upward;
  }
  // bitIndex never passes the size, so a mismatch only means the matrix had too few free cells for
  // the data.
  if (bitIndex != DataBits.GetSize()) FMatrixUtilError = true;
}
