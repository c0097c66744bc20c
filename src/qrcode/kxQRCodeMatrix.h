// The module matrix of a QR symbol and its construction: function patterns
// (finders, separators, timing, alignment), format and version information,
// the data zigzag and the eight data masks. TQRCodeX holds a finished symbol.
//
// Every object here belongs to one encoding call on one thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kxQRCodeData.h"

using T2DByteArray = std::vector<std::vector<std::uint8_t>>;

// Modules addressed (x, y), x the column and y the row; a cell is 0 light,
// 1 dark or 255 not yet set.
class TByteMatrix {
 public:
  TByteMatrix(int Width, int Height);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // The cell, with "not set" read as -1. REQUIRES (also for the setters):
  // 0 <= X < Width, 0 <= Y < Height.
  int Get(int X, int Y) const;
  void SetBoolean(int X, int Y, bool Value);
  // Stores the low byte of Value.
  void SetInteger(int X, int Y, int Value);
  const T2DByteArray& GetArray() const { return Bytes; }
  // Row Y's cells, for writing a whole row. REQUIRES: 0 <= Y < Height; unchecked.
  std::uint8_t* Row(int Y) { return Bytes[Y].data(); }
  void Clear(std::uint8_t Value);

 private:
  T2DByteArray Bytes;  // Bytes[y][x]
  int FWidth;
  int FHeight;
};

// A finished symbol: level, mode, version, mask and the module matrix.
class TQRCodeX {
 public:
  TQRCodeX() = default;

  TMode Mode() const { return FMode; }
  void SetMode(TMode aMode) { FMode = aMode; }
  // The level copy; nullptr until SetECLevel.
  const TErrorCorrectionLevel* ECLevel() const { return FECLevel.get(); }
  void SetECLevel(const TErrorCorrectionLevel& NewECLevel);
  int Version() const { return FVersion; }
  void SetVersion(int aVersion) { FVersion = aVersion; }
  int MatrixWidth() const { return FMatrixWidth; }
  int MaskPattern() const { return FMaskPattern; }
  void SetMaskPattern(int aMask) { FMaskPattern = aMask; }
  int NumTotalBytes() const { return FNumTotalBytes; }
  int NumDataBytes() const { return FNumDataBytes; }
  int NumECBytes() const { return FNumECBytes; }
  int NumRSBlocks() const { return FNumRSBlocks; }
  // The module matrix; nullptr until SetMatrix.
  const TByteMatrix* Matrix() const { return FMatrix.get(); }
  // Takes ownership; the previous matrix is freed.
  void SetMatrix(std::unique_ptr<TByteMatrix> NewMatrix) { FMatrix = std::move(NewMatrix); }
  bool QRCodeError() const { return FQRCodeError; }

 private:
  TMode FMode = qmTerminator;
  std::unique_ptr<TErrorCorrectionLevel> FECLevel;
  int FVersion = -1;
  int FMatrixWidth = -1;
  int FMaskPattern = -1;
  int FNumTotalBytes = -1;
  int FNumDataBytes = -1;
  int FNumECBytes = -1;
  int FNumRSBlocks = -1;
  std::unique_ptr<TByteMatrix> FMatrix;
  bool FQRCodeError = false;
};

class TMaskUtil {
 public:
  // True where mask MaskPattern (0..7) inverts the data module at (X, Y).
  // REQUIRES: 0 <= MaskPattern <= 7 (else std::invalid_argument).
  static bool GetDataMaskBit(int MaskPattern, int X, int Y);
};

class TMatrixUtil {
 public:
  // Fills Matrix completely: function patterns, format information for the
  // level and mask (none for a mask outside 0..7), version information, and
  // DataBits in the zigzag, masked. REQUIRES: Matrix is 17 + 4 * Version
  // modules square and Version is 1..40 (else std::invalid_argument).
  void BuildMatrix(const TBitArray& DataBits, const TErrorCorrectionLevel& ECLevel, int Version,
                   int MaskPattern, TByteMatrix& Matrix);

  // Steps of BuildMatrix, usable on their own: clear to "not set" and place
  // the finder, separator, dark module, alignment and timing patterns.
  void EmbedBasicPatterns(int Version, TByteMatrix& Matrix);
  void EmbedFormatInfo(const TErrorCorrectionLevel& ECLevel, int MaskPattern, TByteMatrix& Matrix);
  void EmbedVersionInfo(int Version, TByteMatrix& Matrix);
  void EmbedDataBits(const TBitArray& DataBits, int MaskPattern, TByteMatrix& Matrix);

  // The 15-bit format word and the 18-bit version word.
  static int FormatInfoBits(const TErrorCorrectionLevel& ECLevel, int MaskPattern);
  static int VersionInfoBits(int Version);
  // The two cells (x, y) of format bit aBit (0 = least significant, .. 14)
  // in a symbol aDimension modules wide: around the top-left finder, and
  // beside the top-right or the bottom-left one.
  static std::array<std::pair<int, int>, 2> FormatInfoCells(int aBit, int aDimension);

  // Set when a construction check failed (a pattern cell already set,
  // data bits left over); construction goes on regardless.
  bool MatrixUtilError() const { return FMatrixUtilError; }

 private:
  void xEmbedPositionDetection(int aX, int aY, TByteMatrix& Matrix);
  void xEmbedAlignment(int aCenterX, int aCenterY, TByteMatrix& Matrix);
  void xSetEmpty(int aX, int aY, bool aValue, TByteMatrix& Matrix);

  bool FMatrixUtilError = false;
};
