// TEncoder turns a text into a finished QR symbol: one segment in one mode,
// the smallest version that holds it, padding, Reed-Solomon blocks,
// interleaving, and the mask with the lowest penalty. It writes no ECI,
// structured-append or FNC1 header.
//
// A TEncoder and everything it creates belong to one call on one thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kxQRCodeData.h"
#include "kxQRCodeMatrix.h"

// The codewords of a text, ready for the matrix.
struct TEncodedData {
  TMode Mode = qmTerminator;
  int EncodeOptions = qrAuto;         // after PickMode's substitution for qrAuto
  std::unique_ptr<TVersion> Version;  // never null once built
  TBitArray HeaderAndData;            // mode indicator, count and data bits
  TBitArray FinalBits;                // all codewords, interleaved
};

class TEncoder {
 public:
  TEncoder() = default;

  // Encodes Content (UTF-8) with EncodeOptions (a TQRCodeEncoding ordinal)
  // into QRCode: level copy, mode, version, mask and module matrix.
  // Throws EQRCodeError when no version holds the text; QRCode is then
  // left as it was.
  void EncodeText(std::string_view Content, int EncodeOptions, TQRCodeX& QRCode,
                  const TErrorCorrectionLevel& ECLevel);

  // Steps of EncodeText, in order.

  // Everything up to the interleaved codewords. Throws EQRCodeError.
  TEncodedData BuildCodewords(std::string_view Content, int EncodeOptions,
                              const TErrorCorrectionLevel& ECLevel);
  // The mode for the options; for qrAuto also replaces EncodeOptions by the
  // byte encoding when byte mode is chosen.
  static TMode PickMode(std::u32string_view Content, int& EncodeOptions);
  // The characters the mode (and byte encoding) can carry, order kept.
  static std::u32string KeepEncodable(std::u32string_view Content, TMode Mode, int EncodeOptions);
  // The bytes that byte mode writes for the options (mark included).
  static TByteArray ByteModeBytes(std::u32string_view Content, int EncodeOptions);
  // Terminator, bit padding and pad bytes up to NumDataBytes.
  void PadToCapacity(int NumDataBytes, TBitArray& Bits);
  // Splits the padded data into blocks, adds their error correction, and
  // interleaves; an empty result when the checks fail.
  TBitArray InterleaveBlocks(const TBitArray& Bits, int NumTotalBytes, int NumDataBytes,
                             int NumRSBlocks);
  // The mask (0..7) with the lowest penalty, the lower number on a tie;
  // Matrix ends as the finished symbol with that mask. REQUIRES: Matrix is
  // 17 + 4 * Version modules square, Version 1..40 (else
  // std::invalid_argument).
  int PickMaskPattern(const TBitArray& Bits, const TErrorCorrectionLevel& ECLevel,
                      TByteMatrix& Matrix, int Version);
  // Sum of the four penalty rules on a filled matrix (a cell other than 1
  // counts as light). REQUIRES: at most 1024 modules each way (else
  // std::invalid_argument).
  static int MaskPenalty(const TByteMatrix& Matrix);
  static int MaskPenaltyRule1(const TByteMatrix& Matrix);
  static int MaskPenaltyRule2(const TByteMatrix& Matrix);
  static int MaskPenaltyRule3(const TByteMatrix& Matrix);
  static int MaskPenaltyRule4(const TByteMatrix& Matrix);

  // Set when an internal consistency check failed; encoding carries on.
  bool EncoderError() const { return FEncoderError; }

 private:
  void xAppendDataBits(std::u32string_view Content, TMode Mode, int EncodeOptions,
                       TBitArray& Bits);

  bool FEncoderError = false;
};
