// Building blocks of QR data encoding: the caller's encoding choice, the
// modes, the error-correction level, the version table (block structure of
// every version and level, alignment pattern centres) and the bit array that
// collects a symbol's bits.
//
// All of these are plain values owned by whoever creates them; none is shared
// between threads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Raised when a text cannot be made into a QR symbol (too long for version 40).
class EQRCodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The caller's choice of mode and byte encoding; the ordinals are the
// EncodeOptions values of TEncoder::EncodeText.
enum TQRCodeEncoding : int {
  qrAuto = 0,          // the encoder picks (see TEncoder::PickMode)
  qrNumeric = 1,
  qrAlphanumeric = 2,
  qrISO88591 = 3,      // byte mode, one byte per character below U+0100
  qrUTF8NoBOM = 4,     // byte mode, EF BB BF then UTF-8 (despite its name)
  qrUTF8BOM = 5,       // byte mode, UTF-8 alone (despite its name)
};

enum TMode : int {
  qmTerminator,
  qmNumeric,
  qmAlphanumeric,
  qmStructuredAppend,
  qmByte,
  qmECI,
  qmKanji,
  qmFNC1FirstPosition,
  qmFNC1SecondPosition,
  qmHanzi,
};

// The 4-bit mode indicator.
int GetModeBits(TMode aMode);
// Width of the character count field for a version (1..40).
int GetCharacterCountBits(TMode aMode, int aVersion);
// Value of a character in alphanumeric mode, or -1 when it has none.
int GetAlphanumericCode(char32_t aChar);

// Error-correction level, known by its two format-information bits:
// L = 1, M = 0, Q = 3, H = 2.
class TErrorCorrectionLevel {
 public:
  // REQUIRES: 0 <= aBits <= 3 (else std::invalid_argument).
  explicit TErrorCorrectionLevel(int aBits = 1);
  void Assign(const TErrorCorrectionLevel& Source) { FBits = Source.FBits; }
  int Bits() const { return FBits; }
  // Column of the version table: 0 L, 1 M, 2 Q, 3 H.
  int Ordinal() const;

 private:
  int FBits;
};

// Count blocks of DataCodewords data codewords each.
struct TECB {
  int Count;
  int DataCodewords;
  int GetCount() const { return Count; }
  int GetDataCodewords() const { return DataCodewords; }
};
using TECBArray = std::vector<TECB>;

// The block structure of one version at one level; shorter blocks first.
struct TECBlocks {
  int ECCodewordsPerBlock;
  TECBArray ECBlocks;
  int GetECCodewordsPerBlock() const { return ECCodewordsPerBlock; }
  const TECBArray& GetECBlocks() const { return ECBlocks; }
  int GetNumBlocks() const;
  int GetTotalECCodewords() const { return GetNumBlocks() * ECCodewordsPerBlock; }
  int GetTotalDataCodewords() const;
};

class TVersion {
 public:
  int VersionNumber;
  std::vector<int> AlignmentPatternCenters;  // empty for version 1
  std::array<TECBlocks, 4> ECBlocks;         // levels L, M, Q, H
  int TotalCodewords;
  int ECCodewords;  // per block, level L

  // A version 1..40; nullptr for any other number.
  static std::unique_ptr<TVersion> GetVersionForNumber(int VersionNum);
  // The smallest version whose data codewords at the level hold NumInputBits;
  // nullptr when none does.
  static std::unique_ptr<TVersion> ChooseVersion(int NumInputBits,
                                                 const TErrorCorrectionLevel& ecLevel);

  int GetVersionNumber() const { return VersionNumber; }
  int GetTotalCodewords() const { return TotalCodewords; }
  const TECBlocks& GetECBlocksForLevel(const TErrorCorrectionLevel& ECLevel) const {
    return ECBlocks[ECLevel.Ordinal()];
  }
  int GetDimensionForVersion() const { return 17 + 4 * VersionNumber; }
};

using TByteArray = std::vector<std::uint8_t>;

// Data and error-correction codewords of one block.
class TBlockPair {
 public:
  TBlockPair(TByteArray aData, TByteArray aErrorCorrection)
      : FDataBytes(std::move(aData)), FErrorCorrectionBytes(std::move(aErrorCorrection)) {}
  const TByteArray& GetDataBytes() const { return FDataBytes; }
  const TByteArray& GetErrorCorrectionBytes() const { return FErrorCorrectionBytes; }

 private:
  TByteArray FDataBytes;
  TByteArray FErrorCorrectionBytes;
};

// A growable sequence of bits; bit i lives in word i / 32 at bit i % 32.
class TBitArray {
 public:
  TBitArray() : Bits(1, 0) {}
  // aSize bits, all 0.
  explicit TBitArray(int aSize);

  int GetSize() const { return Size; }
  int GetSizeInBytes() const { return (Size + 7) / 8; }
  // REQUIRES: 0 <= I < GetSize() (else std::out_of_range), also for SetBit.
  bool Get(int I) const;
  void SetBit(int Index);
  void AppendBit(bool Bit);
  // The NumBits (0..32) low bits of Value, most significant first.
  void AppendBits(std::uint32_t Value, int NumBits);
  void AppendBitArray(const TBitArray& NewBitArray);
  // NumBytes bytes from bit BitOffset on into Source[Offset...], the first
  // bit of each eight becoming the byte's most significant bit.
  // REQUIRES: the bits exist and Source has room (else std::out_of_range).
  void ToBytes(int BitOffset, TByteArray& Source, int Offset, int NumBytes) const;
  // Word-wise XOR; does nothing unless both hold the same number of words.
  void XorOperation(const TBitArray& Other);

  std::vector<std::uint32_t> Bits;
  int Size = 0;

 private:
  void xEnsureCapacity(int aBits);
  // Appends the aCount (0..32) low bits of aStored, lowest first.
  void xAppendStored(std::uint32_t aStored, int aCount);
};

// Code points back to UTF-8 (reading goes through kxUnicode's DecodeUTF8).
std::string CodePointsToUTF8(std::u32string_view aText);
