#include "kxQRCodeEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "kxQRCodeGF.h"

namespace {

constexpr int kHeaderBits = 4;  // the mode indicator
// Dark, light, dark, dark, dark, light, dark: what a finder pattern's centre
// line looks like.
constexpr std::uint8_t kFinderLike[7] = {1, 0, 1, 1, 1, 0, 1};

bool xIsDigit(char32_t aChar) { return aChar >= U'0' && aChar <= U'9'; }

}  // namespace

// ------------------------------------------------------------------- text

TMode TEncoder::PickMode(std::u32string_view Content, int& EncodeOptions) {
  switch (EncodeOptions) {
    case qrAuto: break;
    case qrNumeric: return qmNumeric;
    case qrAlphanumeric: return qmAlphanumeric;
    default: return qmByte;
  }
  bool allDigits = !Content.empty();
  bool allAlphanumeric = !Content.empty();
  bool allLatin1 = !Content.empty();
  for (char32_t c : Content) {
    allDigits = allDigits && xIsDigit(c);
    allAlphanumeric = allAlphanumeric && GetAlphanumericCode(c) >= 0;
    allLatin1 = allLatin1 && c < 0x100;
  }
  if (allDigits) return qmNumeric;
  if (allAlphanumeric) return qmAlphanumeric;
  EncodeOptions = allLatin1 ? qrISO88591 : qrUTF8NoBOM;
  return qmByte;
}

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
    for (; i + 2 <= Content.size(); i += 2)
      Bits.AppendBits(45 * GetAlphanumericCode(Content[i]) + GetAlphanumericCode(Content[i + 1]),
                      11);
    if (i < Content.size()) Bits.AppendBits(GetAlphanumericCode(Content[i]), 6);
  } else {
    for (std::uint8_t byte : ByteModeBytes(Content, EncodeOptions)) Bits.AppendBits(byte, 8);
  }
}

// ------------------------------------------------------------- codewords

TEncodedData TEncoder::BuildCodewords(std::string_view Content, int EncodeOptions,
                                      const TErrorCorrectionLevel& ECLevel) {
  if (EncodeOptions < qrAuto || EncodeOptions > qrUTF8BOM)
    throw std::invalid_argument("unknown QR code encoding " + std::to_string(EncodeOptions));
  TEncodedData result;
  const std::u32string text = UTF8ToCodePoints(Content);
  result.EncodeOptions = EncodeOptions;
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
  if (!version)
    throw EQRCodeError("text too long for a QR code: " + std::to_string(dataBits.GetSize()) +
                       " data bits exceed version 40");

  const int countBits = GetCharacterCountBits(result.Mode, version->GetVersionNumber());
  const int count = result.Mode == qmByte ? dataBits.GetSize() / 8 : static_cast<int>(kept.size());
  TBitArray& bits = result.HeaderAndData;
  bits.AppendBits(GetModeBits(result.Mode), kHeaderBits);
  if (count >= (1 << countBits))
    FEncoderError = true;
  else
    bits.AppendBits(count, countBits);
  bits.AppendBitArray(dataBits);

  const TECBlocks& blocks = version->GetECBlocksForLevel(ECLevel);
  const int numDataBytes = version->GetTotalCodewords() - blocks.GetTotalECCodewords();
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
  for (int i = 0; i < 4 && Bits.GetSize() < capacity; ++i) Bits.AppendBit(false);
  while (Bits.GetSize() % 8 != 0) Bits.AppendBit(false);
  for (int i = 0; Bits.GetSize() < capacity; ++i) Bits.AppendBits(i % 2 == 0 ? 0xEC : 0x11, 8);
  if (Bits.GetSize() != capacity) FEncoderError = true;
}

TBitArray TEncoder::InterleaveBlocks(const TBitArray& Bits, int NumTotalBytes, int NumDataBytes,
                                     int NumRSBlocks) {
  if (NumDataBytes != Bits.GetSizeInBytes() || NumRSBlocks <= 0) {
    FEncoderError = true;
    return {};
  }
  const int ecPerBlock = NumTotalBytes / NumRSBlocks - NumDataBytes / NumRSBlocks;
  const int firstLongBlock = NumRSBlocks - NumTotalBytes % NumRSBlocks;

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
    Bits.ToBytes(8 * dataOffset, data, 0, dataBytes);
    TIntegerArray toEncode(data.begin(), data.end());
    toEncode.resize(dataBytes + ecPerBlock, 0);
    {
      TGenericGF field = TGenericGF::CreateQRCodeField256();
      TReedSolomonEncoder encoder(field);
      encoder.Encode(toEncode, ecPerBlock);
    }
    TByteArray errorCorrection;
    errorCorrection.reserve(ecPerBlock);
    for (int i = dataBytes; i < dataBytes + ecPerBlock; ++i)
      errorCorrection.push_back(static_cast<std::uint8_t>(toEncode[i] & 0xFF));
    maxDataBytes = std::max(maxDataBytes, data.size());
    blocks.emplace_back(std::move(data), std::move(errorCorrection));
    dataOffset += dataBytes;
  }
  if (dataOffset != NumDataBytes) {
    FEncoderError = true;
    return {};
  }

  TBitArray result;
  for (std::size_t i = 0; i < maxDataBytes; ++i)
    for (const TBlockPair& block : blocks)
      if (i < block.GetDataBytes().size()) result.AppendBits(block.GetDataBytes()[i], 8);
  for (int i = 0; i < ecPerBlock; ++i)
    for (const TBlockPair& block : blocks)
      result.AppendBits(block.GetErrorCorrectionBytes()[i], 8);
  if (result.GetSizeInBytes() != NumTotalBytes) FEncoderError = true;
  return result;
}

// ------------------------------------------------------------------ masks

int TEncoder::MaskPenaltyRule1(const TByteMatrix& Matrix) {
  const T2DByteArray& cells = Matrix.GetArray();
  const int width = Matrix.Width();
  const int height = Matrix.Height();
  int penalty = 0;
  auto scoreRun = [&penalty](int aRun) {
    if (aRun >= 5) penalty += 3 + (aRun - 5);
  };
  for (int y = 0; y < height; ++y) {
    int run = 0;
    for (int x = 0; x < width; ++x) {
      if (x > 0 && cells[y][x] == cells[y][x - 1]) {
        ++run;
      } else {
        scoreRun(run);
        run = 1;
      }
    }
    scoreRun(run);
  }
  for (int x = 0; x < width; ++x) {
    int run = 0;
    for (int y = 0; y < height; ++y) {
      if (y > 0 && cells[y][x] == cells[y - 1][x]) {
        ++run;
      } else {
        scoreRun(run);
        run = 1;
      }
    }
    scoreRun(run);
  }
  return penalty;
}

int TEncoder::MaskPenaltyRule2(const TByteMatrix& Matrix) {
  const T2DByteArray& cells = Matrix.GetArray();
  int penalty = 0;
  for (int y = 0; y + 1 < Matrix.Height(); ++y)
    for (int x = 0; x + 1 < Matrix.Width(); ++x) {
      const std::uint8_t value = cells[y][x];
      if (value == cells[y][x + 1] && value == cells[y + 1][x] && value == cells[y + 1][x + 1])
        penalty += 3;
    }
  return penalty;
}

int TEncoder::MaskPenaltyRule3(const TByteMatrix& Matrix) {
  const T2DByteArray& cells = Matrix.GetArray();
  const int width = Matrix.Width();
  const int height = Matrix.Height();
  // aAt(i) is the module i steps along the line; outside the matrix is not light.
  auto scoreLine = [](int aLength, auto aAt) {
    int penalty = 0;
    auto lightRun = [&](int aFrom) {
      if (aFrom < 0 || aFrom + 4 > aLength) return false;
      for (int i = aFrom; i < aFrom + 4; ++i)
        if (aAt(i) != 0) return false;
      return true;
    };
    for (int start = 0; start + 7 <= aLength; ++start) {
      bool match = true;
      for (int i = 0; i < 7 && match; ++i) match = aAt(start + i) == kFinderLike[i];
      if (match && (lightRun(start + 7) || lightRun(start - 4))) penalty += 40;
    }
    return penalty;
  };
  int penalty = 0;
  for (int y = 0; y < height; ++y)
    penalty += scoreLine(width, [&cells, y](int aX) { return cells[y][aX]; });
  for (int x = 0; x < width; ++x)
    penalty += scoreLine(height, [&cells, x](int aY) { return cells[aY][x]; });
  return penalty;
}

int TEncoder::MaskPenaltyRule4(const TByteMatrix& Matrix) {
  long long dark = 0;
  for (const auto& row : Matrix.GetArray())
    for (std::uint8_t cell : row) dark += cell == 1 ? 1 : 0;
  const long long total = static_cast<long long>(Matrix.Width()) * Matrix.Height();
  if (total == 0) return 0;
  const long long deviationPercent = std::llabs(100 * dark - 50 * total) / total;
  return static_cast<int>(deviationPercent / 5 * 10);
}

int TEncoder::MaskPenalty(const TByteMatrix& Matrix) {
  return MaskPenaltyRule1(Matrix) + MaskPenaltyRule2(Matrix) + MaskPenaltyRule3(Matrix) +
         MaskPenaltyRule4(Matrix);
}

int TEncoder::PickMaskPattern(const TBitArray& Bits, const TErrorCorrectionLevel& ECLevel,
                              TByteMatrix& Matrix, int Version) {
  int bestMask = 0;
  int bestPenalty = -1;
  for (int mask = 0; mask < 8; ++mask) {
    TMatrixUtil util;
    util.BuildMatrix(Bits, ECLevel, Version, mask, Matrix);
    const int penalty = MaskPenalty(Matrix);
    if (bestPenalty < 0 || penalty < bestPenalty) {
      bestPenalty = penalty;
      bestMask = mask;
    }
  }
  return bestMask;
}

// -------------------------------------------------------------- EncodeText

void TEncoder::EncodeText(std::string_view Content, int EncodeOptions, TQRCodeX& QRCode,
                          const TErrorCorrectionLevel& ECLevel) {
  const TEncodedData data = BuildCodewords(Content, EncodeOptions, ECLevel);
  const int version = data.Version->GetVersionNumber();
  const int dimension = data.Version->GetDimensionForVersion();

  TByteMatrix scratch(dimension, dimension);
  const int mask = PickMaskPattern(data.FinalBits, ECLevel, scratch, version);
  auto matrix = std::make_unique<TByteMatrix>(dimension, dimension);
  TMatrixUtil util;
  util.BuildMatrix(data.FinalBits, ECLevel, version, mask, *matrix);
  if (util.MatrixUtilError()) FEncoderError = true;

  QRCode.SetECLevel(ECLevel);
  QRCode.SetMode(data.Mode);
  QRCode.SetVersion(version);
  QRCode.SetMaskPattern(mask);
  QRCode.SetMatrix(std::move(matrix));
}
