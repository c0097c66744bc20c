/*
 * Turns UTF-8 text into a finished symbol in stages. PickMode and KeepEncodable choose one mode
 * and drop the characters it cannot carry, and xAppendDataBits packs what remains. BuildCodewords
 * then picks the smallest version and adds the header, padding and interleaved Reed-Solomon
 * blocks, and PickMaskPattern lays out and scores all eight masks. EncodeText runs these steps in
 * that order and writes into the TQRCodeX only at the end. Consistency failures do not stop the
 * run; they set FEncoderError, which nothing here clears.
 */
#include "kxQRCodeEncoder.h"

#include <algorithm>
#include <string>

#include "kxQRCodeGF.h"
#include "kxQRCodeMask.h"
#include "kxUnicode.h"

namespace {

constexpr int kHeaderBits = 4;  // the mode indicator

bool xIsDigit(char32_t aChar) { return aChar >= U'0' && aChar <= U'9'; }

}  // namespace

// ------------------------------------------------------------------- text

TMode TEncoder::PickMode(std::u32string_view Content, int& EncodeOptions) {
  // An explicit option fixes the mode without looking at the text; any option other than auto,
  // numeric and alphanumeric gives byte mode and leaves EncodeOptions as passed.
  switch (EncodeOptions) {
    case qrAuto: break;
    case qrNumeric: return qmNumeric;
    case qrAlphanumeric: return qmAlphanumeric;
    default: return qmByte;
  }
  // The flags start false for empty text, so an empty string falls through to byte mode with
  // qrUTF8NoBOM, because allLatin1 is false too.
  bool allDigits = !Content.empty();
  bool allAlphanumeric = !Content.empty();
  bool allLatin1 = !Content.empty();
  for (char32_t c : Content) {
    allDigits = allDigits && xIsDigit(c);
    allAlphanumeric = allAlphanumeric && GetAlphanumericCode(c) >= 0;
    allLatin1 = allLatin1 && c < 0x100;
  }
  // The narrowest mode wins: text of digits only gives numeric even though it would also qualify
  // for alphanumeric.
  if (allDigits) return qmNumeric;
  if (allAlphanumeric) return qmAlphanumeric;
  EncodeOptions = allLatin1 ? qrISO88591 : qrUTF8NoBOM;
  return qmByte;
}

// Characters the chosen mode cannot carry are dropped, not rejected: numeric mode on "12a3" keeps
// "123". In byte mode with a UTF-8 option every character is kept.
std::u32string TEncoder::KeepEncodable(std::u32string_view Content, TMode Mode,
                                       int EncodeOptions) {
  std::u32string kept;
  kept.reserve(Content.size());
  for (char32_t c : Content) {
    bool keep = true;
    if (Mode == qmNumeric)
      keep = xIsDigit(c);
    else if (Mode == qmAlphanumeric)
      keep = GetAlphanumericCode(c) >= 0;
    else if (EncodeOptions == qrISO88591)
      keep = c < 0x100;
    if (keep) kept.push_back(c);
  }
  return kept;
}

TByteArray TEncoder::ByteModeBytes(std::u32string_view Content, int EncodeOptions) {
  if (EncodeOptions == qrISO88591) {
    TByteArray bytes;
    bytes.reserve(Content.size());
    // After KeepEncodable every character is below 0x100 here, so the mask changes no value.
    for (char32_t c : Content) bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    return bytes;
  }
  const std::string utf8 = CodePointsToUTF8(Content);
  TByteArray bytes;
  if (EncodeOptions == qrUTF8NoBOM) bytes = {0xEF, 0xBB, 0xBF};
  bytes.insert(bytes.end(), utf8.begin(), utf8.end());
  return bytes;
}

void TEncoder::xAppendDataBits(std::u32string_view Content, TMode Mode, int EncodeOptions,
                               TBitArray& Bits) {
  if (Mode == qmNumeric) {
    std::size_t i = 0;
    // Groups of three digits take 10 bits, a leftover pair 7 bits and a single digit 4 bits:
    // "12345" gives 123 in 10 bits, then 45 in 7 bits, 17 bits in all.
    for (; i + 3 <= Content.size(); i += 3)
      Bits.AppendBits((Content[i] - U'0') * 100 + (Content[i + 1] - U'0') * 10 +
                          (Content[i + 2] - U'0'),
                      10);
    if (Content.size() - i == 2)
      Bits.AppendBits((Content[i] - U'0') * 10 + (Content[i + 1] - U'0'), 7);
    else if (Content.size() - i == 1)
      Bits.AppendBits(Content[i] - U'0', 4);
  } else if (Mode == qmAlphanumeric) {
    std::size_t i = 0;
    // Pairs pack as 45 * first + second into 11 bits and an odd last character into 6 bits, so
    // five characters take 2 * 11 + 6 = 28 bits.
    for (; i + 2 <= Content.size(); i += 2)
      Bits.AppendBits(45 * GetAlphanumericCode(Content[i]) + GetAlphanumericCode(Content[i + 1]),
                      11);
    if (i < Content.size()) Bits.AppendBits(GetAlphanumericCode(Content[i]), 6);
  } else {
    // Byte mode writes whatever ByteModeBytes returns, mark bytes included, at eight bits each.
    for (std::uint8_t byte : ByteModeBytes(Content, EncodeOptions)) Bits.AppendBits(byte, 8);
  }
}

// ------------------------------------------------------------- codewords

TEncodedData TEncoder::BuildCodewords(std::string_view Content, int EncodeOptions,
                                      const TErrorCorrectionLevel& ECLevel) {
  // The range check treats the encodings as consecutive ordinals from qrAuto to qrUTF8BOM.
  if (EncodeOptions < qrAuto || EncodeOptions > qrUTF8BOM)
    throw std::invalid_argument("unknown QR code encoding " + std::to_string(EncodeOptions));
  TEncodedData result;
  const std::u32string text = DecodeUTF8(Content);
  result.EncodeOptions = EncodeOptions;
  // PickMode may rewrite result.EncodeOptions, so KeepEncodable and xAppendDataBits below see the
  // substituted byte encoding.
  result.Mode = PickMode(text, result.EncodeOptions);
  const std::u32string kept = KeepEncodable(text, result.Mode, result.EncodeOptions);

  TBitArray dataBits;
  xAppendDataBits(kept, result.Mode, result.EncodeOptions, dataBits);

  // The count width depends on the version, which depends on the count
  // width: estimate with version 1's width, then with the estimate's.
  const int firstEstimate =
      GetCharacterCountBits(result.Mode, 1) + kHeaderBits + dataBits.GetSize();
  std::unique_ptr<TVersion> version = TVersion::ChooseVersion(firstEstimate, ECLevel);
  if (version) {
    const int secondEstimate =
        GetCharacterCountBits(result.Mode, version->GetVersionNumber()) + kHeaderBits +
        dataBits.GetSize();
    version = TVersion::ChooseVersion(secondEstimate, ECLevel);
  }
  // A null result from either pass ends here.
  if (!version)
    throw EQRCodeError("text too long for a QR code: " + std::to_string(dataBits.GetSize()) +
                       " data bits exceed version 40");

  const int countBits = GetCharacterCountBits(result.Mode, version->GetVersionNumber());
  // In byte mode the count is in bytes, not characters: "é" in UTF-8 counts 2, plus any mark bytes
  // that ByteModeBytes added.
  const int count = result.Mode == qmByte ? dataBits.GetSize() / 8 : static_cast<int>(kept.size());
  TBitArray& bits = result.HeaderAndData;
  bits.AppendBits(GetModeBits(result.Mode), kHeaderBits);
  if (count >= (1 << countBits))
    FEncoderError = true;
  else
    bits.AppendBits(count, countBits);
  bits.AppendBitArray(dataBits);

  const TECBlocks& blocks = version->GetECBlocksForLevel(ECLevel);
  // Data capacity is the version's total codewords minus those its level spends on error
  // correction.
  const int numDataBytes = version->GetTotalCodewords() - blocks.GetTotalECCodewords();
  // Padding works on a copy, so HeaderAndData keeps the unpadded header and data.
  TBitArray padded = bits;
  PadToCapacity(numDataBytes, padded);
  result.FinalBits = InterleaveBlocks(padded, version->GetTotalCodewords(), numDataBytes,
                                      blocks.GetNumBlocks());
  result.Version = std::move(version);
  return result;
}

void TEncoder::PadToCapacity(int NumDataBytes, TBitArray& Bits) {
  const int capacity = NumDataBytes * 8;
  if (Bits.GetSize() > capacity) {
    FEncoderError = true;
    return;
  }
  // Up to four zero bits of terminator, fewer if capacity is closer, then zeros up to the next
  // byte boundary.
  for (int i = 0; i < 4 && Bits.GetSize() < capacity; ++i) Bits.AppendBit(false);
  while (Bits.GetSize() % 8 != 0) Bits.AppendBit(false);
  // Pad bytes alternate, starting with 0xEC, until capacity is reached; a gap of 3 bytes gives EC
  // 11 EC.
  for (int i = 0; Bits.GetSize() < capacity; ++i) Bits.AppendBits(i % 2 == 0 ? 0xEC : 0x11, 8);
  if (Bits.GetSize() != capacity) FEncoderError = true;
}

TBitArray TEncoder::InterleaveBlocks(const TBitArray& Bits, int NumTotalBytes, int NumDataBytes,
                                     int NumRSBlocks) {
  if (NumDataBytes != Bits.GetSizeInBytes() || NumRSBlocks <= 0) {
    FEncoderError = true;
    return {};
  }
  // With 134 total, 62 data and 4 blocks: ecPerBlock = 33 - 15 = 18 and firstLongBlock = 4 - 2 =
  // 2, so blocks 0 and 1 get 15 data bytes, blocks 2 and 3 get 16, and 2 * 15 + 2 * 16 = 62.
  const int ecPerBlock = NumTotalBytes / NumRSBlocks - NumDataBytes / NumRSBlocks;
  const int firstLongBlock = NumRSBlocks - NumTotalBytes % NumRSBlocks;
  if (ecPerBlock < 0) {
    FEncoderError = true;
    return {};
  }

  std::vector<TBlockPair> blocks;
  blocks.reserve(NumRSBlocks);
  int dataOffset = 0;
  std::size_t maxDataBytes = 0;
  for (int b = 0; b < NumRSBlocks; ++b) {
    const int dataBytes = NumDataBytes / NumRSBlocks + (b >= firstLongBlock ? 1 : 0);
    if (dataOffset + dataBytes > NumDataBytes) {
      FEncoderError = true;
      return {};
    }
    TByteArray data(dataBytes);
    // Reading from bit 8 * dataOffset gives the blocks consecutive slices of the padded data.
    Bits.ToBytes(8 * dataOffset, data, 0, dataBytes);
    TByteArray errorCorrection(ecPerBlock);
    QRCodeECCodewords(data, errorCorrection);
    maxDataBytes = std::max(maxDataBytes, data.size());
    blocks.emplace_back(std::move(data), std::move(errorCorrection));
    dataOffset += dataBytes;
  }
  if (dataOffset != NumDataBytes) {
    FEncoderError = true;
    return {};
  }

  TBitArray result;
  // Data bytes are taken column by column across blocks, and a shorter block is skipped in the
  // last column; in the example above, column 15 holds only blocks 2 and 3.
  for (std::size_t i = 0; i < maxDataBytes; ++i)
    for (const TBlockPair& block : blocks)
      if (i < block.GetDataBytes().size()) result.AppendBits(block.GetDataBytes()[i], 8);
  // Every block has exactly ecPerBlock EC bytes, so this loop needs no length check.
  for (int i = 0; i < ecPerBlock; ++i)
    for (const TBlockPair& block : blocks)
      result.AppendBits(block.GetErrorCorrectionBytes()[i], 8);
  if (result.GetSizeInBytes() != NumTotalBytes) FEncoderError = true;
  return result;
}

// ------------------------------------------------------------------ masks

int TEncoder::MaskPenaltyRule1(const TByteMatrix& Matrix) {
  // Each rule call packs the matrix afresh; MaskPenalty packs it once for all four rules.
  return TPackedModules::FromByteMatrix(Matrix).PenaltyRules()[0];
}

int TEncoder::MaskPenaltyRule2(const TByteMatrix& Matrix) {
  return TPackedModules::FromByteMatrix(Matrix).PenaltyRules()[1];
}

int TEncoder::MaskPenaltyRule3(const TByteMatrix& Matrix) {
  return TPackedModules::FromByteMatrix(Matrix).PenaltyRules()[2];
}

int TEncoder::MaskPenaltyRule4(const TByteMatrix& Matrix) {
  return TPackedModules::FromByteMatrix(Matrix).PenaltyRules()[3];
}

int TEncoder::MaskPenalty(const TByteMatrix& Matrix) {
  return TPackedModules::FromByteMatrix(Matrix).Penalty();
}

int TEncoder::PickMaskPattern(const TBitArray& Bits, const TErrorCorrectionLevel& ECLevel,
                              TByteMatrix& Matrix, int Version) {
  // Function patterns and the data path are laid out once here; each mask then only XORs the data
  // area and rewrites the format cells.
  const TMaskedSymbol symbol(Bits, Version);
  // Version 1 needs a 21-module square and version 40 a 177-module one.
  const int dimension = 17 + 4 * Version;
  if (Matrix.Width() != dimension || Matrix.Height() != dimension)
    throw std::invalid_argument("matrix does not fit the version");
  if (symbol.ConstructionError()) FEncoderError = true;
  TPackedModules candidate = symbol.Blank();
  TPackedModules best = symbol.Blank();
  int bestMask = 0;
  int bestPenalty = -1;
  for (int mask = 0; mask < 8; ++mask) {
    symbol.ApplyMask(ECLevel, mask, candidate);
    const int penalty = candidate.Penalty();
    // Strict < keeps the earlier mask on equal penalties; bestPenalty is negative only on the
    // first pass.
    if (bestPenalty < 0 || penalty < bestPenalty) {
      bestPenalty = penalty;
      bestMask = mask;
      std::swap(best, candidate);  // the next mask overwrites all of candidate
    }
  }
  // Matrix is written only here, after all eight masks are scored.
  CopyModules(best, Matrix);
  return bestMask;
}

// -------------------------------------------------------------- EncodeText

void TEncoder::EncodeText(std::string_view Content, int EncodeOptions, TQRCodeX& QRCode,
                          const TErrorCorrectionLevel& ECLevel) {
  // This throws before any setter runs, so a failed encode leaves QRCode unchanged.
  const TEncodedData data = BuildCodewords(Content, EncodeOptions, ECLevel);
  const int version = data.Version->GetVersionNumber();
  const int dimension = data.Version->GetDimensionForVersion();

  auto matrix = std::make_unique<TByteMatrix>(dimension, dimension);
  const int mask = PickMaskPattern(data.FinalBits, ECLevel, *matrix, version);

  QRCode.SetECLevel(ECLevel);
  QRCode.SetMode(data.Mode);
  QRCode.SetVersion(version);
  QRCode.SetMaskPattern(mask);
  // The matrix goes last by move; the local pointer is empty afterwards.
  QRCode.SetMatrix(std::move(matrix));
}
