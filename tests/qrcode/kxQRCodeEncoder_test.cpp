// Version table, bit array, mode choice, data bits, padding, blocks and
// interleaving.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "kxQRCodeEncoder.h"
#include "kxUnicode.h"
#include "kxQRCodeGF.h"

namespace {

const TErrorCorrectionLevel kLevelL(1);

// Packs the whole array into bytes from bit 0. Every call in this file passes an array whose size
// is a whole number of bytes: 40 bits, padded codewords, or interleaved output.
TByteArray xBytes(const TBitArray& aBits) {
  TByteArray bytes(aBits.GetSizeInBytes());
  aBits.ToBytes(0, bytes, 0, static_cast<int>(bytes.size()));
  return bytes;
}

// Reads aCount bits from aOffset as a number.
int xBitsAt(const TBitArray& aBits, int aOffset, int aCount) {
  // Reads most significant bit first, so bits 1, 0, 1, 1 give ((1*2+0)*2+1)*2+1 = 11.
  int value = 0;
  for (int i = 0; i < aCount; ++i) value = value * 2 + (aBits.Get(aOffset + i) ? 1 : 0);
  return value;
}

// Each call uses a fresh encoder at level L. The error flag is checked without stopping the test,
// so a failing text is reported and the caller still gets whatever data came back.
TEncodedData xEncode(const std::string& aText, int aOptions = qrAuto) {
  TEncoder encoder;
  TEncodedData data = encoder.BuildCodewords(aText, aOptions, kLevelL);
  EXPECT_FALSE(encoder.EncoderError()) << aText;
  return data;
}

// Unset modules left for data once every function pattern, the format and
// the version information are in place.
int xDataModules(int aVersion) {
  // The side grows by four modules per version, so version 1 is 21 by 21 and version 40 is 177 by
  // 177.
  const int size = 17 + 4 * aVersion;
  TByteMatrix matrix(size, size);
  TMatrixUtil util;
  // Every reserved cell is filled here. Cells still at -1 afterwards are the ones left for data.
  // Mask 0 only fills the format area; the count looks at which cells are occupied, not at their
  // values.
  util.EmbedBasicPatterns(aVersion, matrix);
  util.EmbedFormatInfo(kLevelL, 0, matrix);
  util.EmbedVersionInfo(aVersion, matrix);
  int unset = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) unset += matrix.Get(x, y) == -1 ? 1 : 0;
  EXPECT_FALSE(util.MatrixUtilError()) << aVersion;
  return unset;
}

}  // namespace

TEST(TVersion, TableInvariantsForEveryVersionAndLevel) {
  // Numbers outside 1 to 40 give no version rather than throwing.
  EXPECT_FALSE(TVersion::GetVersionForNumber(0));
  EXPECT_FALSE(TVersion::GetVersionForNumber(41));
  for (int number = 1; number <= 40; ++number) {
    SCOPED_TRACE("version " + std::to_string(number));
    const auto version = TVersion::GetVersionForNumber(number);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->GetDimensionForVersion(), 17 + 4 * number);
    // The codewords fill the data area; what is left over is the few
    // remainder bits the layout leaves at the end (0, 3, 4 or 7).
    const int modules = xDataModules(number);
    // Version 1 has 208 data modules. That makes 26 codewords with remainder 0, which agrees with
    // the total in RowsOfTheStandard.
    EXPECT_EQ(version->GetTotalCodewords(), modules / 8);
    EXPECT_TRUE(std::set<int>({0, 3, 4, 7}).count(modules % 8)) << modules % 8;
    // Starts above any real count so that level 0 always passes the descending check.
    int previousData = 1 << 30;
    for (int level = 0; level < 4; ++level) {
      // Indexed by ordinal, so 0 to 3 are the L, M, Q and H columns.
      const TECBlocks& blocks = version->ECBlocks[level];
      int total = 0;
      for (const TECB& block : blocks.GetECBlocks())
        total += block.GetCount() * (block.GetDataCodewords() + blocks.GetECCodewordsPerBlock());
      // Version 10 at L gives 2*(68+18) + 2*(69+18) = 346, its total codeword count.
      EXPECT_EQ(total, version->GetTotalCodewords()) << "level " << level;
      // Two block sizes differ by one codeword, shorter ones first.
      if (blocks.GetECBlocks().size() == 2) {
        EXPECT_EQ(blocks.GetECBlocks()[1].DataCodewords, blocks.GetECBlocks()[0].DataCodewords + 1);
      }
      // Stronger levels keep fewer data codewords: columns L, M, Q, H.
      EXPECT_LT(blocks.GetTotalDataCodewords(), previousData) << "level " << level;
      previousData = blocks.GetTotalDataCodewords();
    }
    // Alignment centres: 6 first, the last 7 modules from the far edge,
    // evenly spaced after the first step (which may differ).
    const std::vector<int>& centres = version->AlignmentPatternCenters;
    if (number == 1) {
      EXPECT_TRUE(centres.empty());
      continue;
    }
    // Version 40 gives 40/7 + 2 = 7 centres. Version 2 gives 2, that is 6 and 25 - 7 = 18.
    ASSERT_EQ(static_cast<int>(centres.size()), number / 7 + 2);
    EXPECT_EQ(centres.front(), 6);
    EXPECT_EQ(centres.back(), version->GetDimensionForVersion() - 7);
    // The loop starts at 2 because only the first step may differ. For version 40 it is 30 - 6 =
    // 24, and every later step is 28.
    for (std::size_t i = 2; i < centres.size(); ++i) {
      EXPECT_EQ(centres[i] - centres[i - 1], centres.back() - centres[centres.size() - 2]);
      EXPECT_EQ((centres[i] - centres[i - 1]) % 2, 0);
    }
  }
}

TEST(TVersion, RowsOfTheStandard) {
  struct TRow {
    int Version;
    TECBArray Blocks;
    int ECPerBlock;
    int Total;
  };
  const TRow rows[] = {
      {1, {{1, 19}}, 7, 26},
      {5, {{1, 108}}, 26, 134},
      {10, {{2, 68}, {2, 69}}, 18, 346},
      {40, {{19, 118}, {6, 119}}, 30, 3706},
  };
  for (const TRow& row : rows) {
    const auto version = TVersion::GetVersionForNumber(row.Version);
    const TECBlocks& blocks = version->GetECBlocksForLevel(kLevelL);
    ASSERT_EQ(blocks.GetECBlocks().size(), row.Blocks.size()) << row.Version;
    for (std::size_t i = 0; i < row.Blocks.size(); ++i) {
      EXPECT_EQ(blocks.GetECBlocks()[i].Count, row.Blocks[i].Count);
      EXPECT_EQ(blocks.GetECBlocks()[i].DataCodewords, row.Blocks[i].DataCodewords);
    }
    EXPECT_EQ(blocks.GetECCodewordsPerBlock(), row.ECPerBlock);
    // At level L the version's own EC count is the same per-block EC count.
    EXPECT_EQ(version->ECCodewords, row.ECPerBlock);
    EXPECT_EQ(version->GetTotalCodewords(), row.Total);
  }
  EXPECT_EQ(TVersion::GetVersionForNumber(40)->AlignmentPatternCenters,
            (std::vector<int>{6, 30, 58, 86, 114, 142, 170}));
  EXPECT_EQ(TVersion::GetVersionForNumber(2)->AlignmentPatternCenters, (std::vector<int>{6, 18}));
}

TEST(TVersion, ChooseVersionTakesTheSmallestThatHolds) {
  EXPECT_EQ(TVersion::ChooseVersion(0, kLevelL)->GetVersionNumber(), 1);
  // Version 1 at L holds 19 data codewords, 152 bits, so one more bit moves to version 2.
  EXPECT_EQ(TVersion::ChooseVersion(19 * 8, kLevelL)->GetVersionNumber(), 1);
  EXPECT_EQ(TVersion::ChooseVersion(19 * 8 + 1, kLevelL)->GetVersionNumber(), 2);
  // Version 40 at L holds 19*118 + 6*119 = 2956 data codewords. One bit beyond that gives no
  // version at all.
  EXPECT_EQ(TVersion::ChooseVersion(2956 * 8, kLevelL)->GetVersionNumber(), 40);
  EXPECT_FALSE(TVersion::ChooseVersion(2956 * 8 + 1, kLevelL));
  // Level ordinals follow the format bits: M (00) is the second column.
  EXPECT_EQ(TErrorCorrectionLevel(1).Ordinal(), 0);
  EXPECT_EQ(TErrorCorrectionLevel(0).Ordinal(), 1);
  EXPECT_EQ(TErrorCorrectionLevel(3).Ordinal(), 2);
  EXPECT_EQ(TErrorCorrectionLevel(2).Ordinal(), 3);
  // Only the four two-bit format values 0 to 3 are accepted.
  EXPECT_THROW(TErrorCorrectionLevel(4), std::invalid_argument);
  // 136 bits fit version 1 at L but not at M, so M moves to version 2.
  EXPECT_EQ(TVersion::ChooseVersion(17 * 8, TErrorCorrectionLevel(0))->GetVersionNumber(), 2);
}

TEST(TBitArray, AppendsReadsAndPacks) {
  TBitArray bits;
  bits.AppendBits(0b1011, 4);
  bits.AppendBit(true);
  bits.AppendBits(0xABCDEF01u, 32);
  bits.AppendBits(0, 0);
  ASSERT_EQ(bits.GetSize(), 37);
  // 37 bits round up to 5 bytes.
  EXPECT_EQ(bits.GetSizeInBytes(), 5);
  EXPECT_EQ(xBitsAt(bits, 0, 5), 0b10111);
  EXPECT_EQ(static_cast<unsigned>(xBitsAt(bits, 5, 16)), 0xABCDu);
  TBitArray more;
  more.AppendBitArray(bits);
  more.AppendBits(0b101, 3);
  EXPECT_EQ(more.GetSize(), 40);
  // The first byte 0xBD is 1011, then the single 1, then 101, the top of 0xA. The three appended
  // bits 101 end the last byte as 0x0D.
  EXPECT_EQ(xBytes(more), (TByteArray{0xBD, 0x5E, 0x6F, 0x78, 0x0D}));
  TByteArray target(3, 0);
  // Two bytes from bit 8 land in target[1] and target[2]. target[0] is left as it was.
  more.ToBytes(8, target, 1, 2);
  EXPECT_EQ(target, (TByteArray{0, 0x5E, 0x6F}));
  // One byte from bit 36 would need bits 36 to 43 of a 40-bit array.
  EXPECT_THROW(more.ToBytes(36, target, 0, 1), std::out_of_range);
  // Writing two bytes at target index 2 would pass the end of a three-byte target.
  EXPECT_THROW(more.ToBytes(0, target, 2, 2), std::out_of_range);
  EXPECT_THROW(more.Get(40), std::out_of_range);
  // At most 32 bits go in one append.
  EXPECT_THROW(more.AppendBits(0, 33), std::invalid_argument);

  TBitArray sized(70);
  sized.SetBit(69);
  EXPECT_TRUE(sized.Get(69));
  EXPECT_FALSE(sized.Get(68));
  TBitArray mask(70);
  mask.SetBit(69);
  mask.SetBit(0);
  // XOR clears bit 69, which was set in both, and sets bit 0.
  sized.XorOperation(mask);
  EXPECT_FALSE(sized.Get(69));
  EXPECT_TRUE(sized.Get(0));
  sized.XorOperation(TBitArray(10));  // different word count: nothing happens
  EXPECT_TRUE(sized.Get(0));
}

TEST(TBitArray, WordWiseAppendsMatchBitByBit) {
  // Appends of every width at every position within a word, arrays
  // appended to others and to themselves, against a plain list of bits.
  std::mt19937 random(3);
  for (int round = 0; round < 40; ++round) {
    TBitArray bits;
    std::vector<bool> model;
    for (int step = 0; step < 60; ++step) {
      // Widths 0 to 32 inclusive, so empty and full-word appends both occur.
      const int width = static_cast<int>(random() % 33);
      const std::uint32_t value = static_cast<std::uint32_t>(random());
      // Case 0 appends one bit, case 1 appends through a separate array, and the other six cases
      // append directly.
      switch (random() % 8) {
        case 0:
          bits.AppendBit(value & 1);
          model.push_back(value & 1);
          break;
        case 1: {
          TBitArray other;
          other.AppendBits(value, width);
          bits.AppendBitArray(other);
          // The model takes the low width bits of value, most significant first, the same order
          // Get reads them back.
          for (int i = width - 1; i >= 0; --i) model.push_back((value >> i) & 1);
          break;
        }
        default:
          bits.AppendBits(value, width);
          for (int i = width - 1; i >= 0; --i) model.push_back((value >> i) & 1);
      }
    }
    // Every fourth round appends the array to itself. The model is doubled through a copy, because
    // inserting a vector's own range into it is not allowed.
    if (round % 4 == 0) {
      bits.AppendBitArray(bits);
      const std::vector<bool> copy = model;
      model.insert(model.end(), copy.begin(), copy.end());
    }
    ASSERT_EQ(bits.GetSize(), static_cast<int>(model.size()));
    for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(bits.Get(i), model[i]) << i;
    // The step 1 + offset % 5 gives offsets 0, 1, 3, 7, 10, 11, 13, and so on, so reads start at
    // many bit positions within a byte.
    for (int offset = 0; offset + 8 <= bits.GetSize(); offset += 1 + offset % 5) {
      // Only whole bytes that fit after the offset are read.
      const int count = (bits.GetSize() - offset) / 8;
      TByteArray bytes(count);
      bits.ToBytes(offset, bytes, 0, count);
      for (int i = 0; i < count; ++i) {
        int expected = 0;
        for (int j = 0; j < 8; ++j) expected = expected * 2 + (model[offset + 8 * i + j] ? 1 : 0);
        ASSERT_EQ(bytes[i], expected) << "offset " << offset << " byte " << i;
      }
    }
  }
}

TEST(TEncoder, WorkedExampleNumericVersion1) {
  const TEncodedData data = xEncode("01234567");
  EXPECT_EQ(data.Mode, qmNumeric);
  EXPECT_EQ(data.Version->GetVersionNumber(), 1);
  // 0001, count 8 in 10 bits, 012 345 in 10 bits each, 67 in 7 bits.
  const TBitArray& bits = data.HeaderAndData;
  // 4 mode bits, a 10-bit count, two 10-bit groups and a 7-bit pair make 41 bits.
  ASSERT_EQ(bits.GetSize(), 41);
  EXPECT_EQ(xBitsAt(bits, 0, 4), 1);
  EXPECT_EQ(xBitsAt(bits, 4, 10), 8);
  EXPECT_EQ(xBitsAt(bits, 14, 10), 12);
  EXPECT_EQ(xBitsAt(bits, 24, 10), 345);
  EXPECT_EQ(xBitsAt(bits, 34, 7), 67);
  // 19 data bytes come first. 41 bits plus a 4-bit terminator round up to 6 bytes, and alternating
  // 0xEC and 0x11 fill the rest. Then come the 7 EC bytes of version 1 at L.
  const TByteArray expected{0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC,
                            0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11,
                            0xEC, 0x53, 0x55, 0x97, 0x67, 0x10, 0x05, 0x84};
  EXPECT_EQ(xBytes(data.FinalBits), expected);
}

TEST(TEncoder, ModeChoiceAndBytes) {
  struct TCase {
    std::string Text;
    int Options;
    TMode Mode;
    int ChosenOptions;
    int Count;
    TByteArray Data;  // the data bytes of byte mode
  };
  // Auto picks numeric or alphanumeric where every character fits. Otherwise it picks ISO-8859-1
  // when every character is Latin-1, else qrUTF8NoBOM, whose data begins EF BB BF. A forced mode
  // drops characters it cannot hold, and a byte that is not valid UTF-8 becomes EF BF BD.
  const TCase cases[] = {
      {"HELLO WORLD", qrAuto, qmAlphanumeric, qrAuto, 11, {}},
      {"12345", qrAuto, qmNumeric, qrAuto, 5, {}},
      {"Hello", qrAuto, qmByte, qrISO88591, 5, {'H', 'e', 'l', 'l', 'o'}},
      {"Caf\u00E9", qrAuto, qmByte, qrISO88591, 4, {'C', 'a', 'f', 0xE9}},
      {"5 \u20AC", qrAuto, qmByte, qrUTF8NoBOM, 8, {0xEF, 0xBB, 0xBF, '5', ' ', 0xE2, 0x82, 0xAC}},
      {"", qrAuto, qmByte, qrUTF8NoBOM, 3, {0xEF, 0xBB, 0xBF}},
      {"12a3", qrNumeric, qmNumeric, qrNumeric, 3, {}},
      {"ab-C:1", qrAlphanumeric, qmAlphanumeric, qrAlphanumeric, 4, {}},
      {"\u00E9\u20AC", qrISO88591, qmByte, qrISO88591, 1, {0xE9}},
      {"\u20AC", qrUTF8BOM, qmByte, qrUTF8BOM, 3, {0xE2, 0x82, 0xAC}},
      {"A", qrUTF8NoBOM, qmByte, qrUTF8NoBOM, 4, {0xEF, 0xBB, 0xBF, 'A'}},
      {"\xFF", qrAuto, qmByte, qrUTF8NoBOM, 6, {0xEF, 0xBB, 0xBF, 0xEF, 0xBF, 0xBD}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("'" + c.Text + "' options " + std::to_string(c.Options));
    const TEncodedData data = xEncode(c.Text, c.Options);
    EXPECT_EQ(data.Mode, c.Mode);
    EXPECT_EQ(data.EncodeOptions, c.ChosenOptions);
    EXPECT_EQ(data.Version->GetVersionNumber(), 1);
    const TBitArray& bits = data.HeaderAndData;
    // The first four bits are the mode indicator.
    EXPECT_EQ(xBitsAt(bits, 0, 4), GetModeBits(c.Mode));
    // The count width depends on the mode and on version 1.
    const int countBits = GetCharacterCountBits(c.Mode, 1);
    EXPECT_EQ(xBitsAt(bits, 4, countBits), c.Count);
    if (c.Mode != qmByte) continue;
    // Byte mode at version 1 is 4 mode bits, an 8-bit count and 8 bits per byte.
    ASSERT_EQ(bits.GetSize(), 4 + 8 + 8 * static_cast<int>(c.Data.size()));
    for (std::size_t i = 0; i < c.Data.size(); ++i)
      EXPECT_EQ(xBitsAt(bits, 12 + 8 * static_cast<int>(i), 8), c.Data[i]) << i;
  }
  // '12a3' keeps 123: one group of three digits.
  EXPECT_EQ(xBitsAt(xEncode("12a3", qrNumeric).HeaderAndData, 14, 10), 123);
  // 'AB-C:1' pairs: AB = 10*45+11, -C = 41*45+12, :1 = 44*45+1.
  const TBitArray alpha = xEncode("ab-C:1", qrAlphanumeric).HeaderAndData;
  // The count of 4 and two 11-bit pairs show that only '-C:1' is encoded. The first pair starts at
  // bit 13, after the 4-bit mode and the 9-bit count.
  EXPECT_EQ(alpha.GetSize(), 4 + 9 + 2 * 11);
  EXPECT_EQ(xBitsAt(alpha, 13, 11), 41 * 45 + 12);
  EXPECT_EQ(xBitsAt(alpha, 24, 11), 44 * 45 + 1);
  // Option value 6 is outside the accepted set.
  EXPECT_THROW(xEncode("x", 6), std::invalid_argument);
}

TEST(TEncoder, CapacityLimitsOfVersions1And40) {
  struct TCase {
    std::string Unit;  // one character of the mode
    int Version1;      // most characters version 1 holds
    int Version40;     // most characters version 40 holds
  };
  const TCase cases[] = {
      {"7", 41, 7089},
      {"Z", 25, 4296},
      {"z", 17, 2953},
  };
  for (const TCase& c : cases) {
    auto text = [&](int aCount) {
      std::string s;
      for (int i = 0; i < aCount; ++i) s += c.Unit;
      return s;
    };
    EXPECT_EQ(xEncode(text(c.Version1)).Version->GetVersionNumber(), 1) << c.Unit;
    EXPECT_EQ(xEncode(text(c.Version1 + 1)).Version->GetVersionNumber(), 2) << c.Unit;
    EXPECT_EQ(xEncode(text(c.Version40)).Version->GetVersionNumber(), 40) << c.Unit;
    TEncoder encoder;
    // One character past the version 40 limit throws instead of returning data.
    EXPECT_THROW(encoder.BuildCodewords(text(c.Version40 + 1), qrAuto, kLevelL), EQRCodeError)
        << c.Unit;
  }
  // 1000 characters from U+0800 on take 3000 UTF-8 bytes.
  std::u32string wide;
  // Every code point from U+0800 up to here takes three UTF-8 bytes, so the text is 3000 bytes.
  // That is above the 2953 byte-mode characters version 40 holds.
  for (char32_t c = 0x800; c < 0x800 + 1000; ++c) wide.push_back(c);
  TEncoder encoder;
  EXPECT_THROW(encoder.BuildCodewords(CodePointsToUTF8(wide), qrAuto, kLevelL), EQRCodeError);
}

TEST(TEncoder, CountWidthFollowsTheChosenVersion) {
  // 552 digits fill version 9 with a 10-bit count; 553 need version 10,
  // whose count is 12 bits wide.
  for (const auto& [digits, version, countBits] :
       {std::tuple{552, 9, 10}, std::tuple{553, 10, 12}}) {
    const TEncodedData data = xEncode(std::string(digits, '3'));
    EXPECT_EQ(data.Version->GetVersionNumber(), version);
    EXPECT_EQ(xBitsAt(data.HeaderAndData, 4, countBits), digits);
    // 552 digits give 4 + 10 + 184*10 = 1854 bits. 553 digits give 4 + 12 + 1840 + 4 = 1860, since
    // the lone last digit takes 4 bits.
    EXPECT_EQ(data.HeaderAndData.GetSize(), 4 + countBits + digits / 3 * 10 +
                                                (digits % 3 == 1 ? 4 : digits % 3 == 2 ? 7 : 0));
  }
}

TEST(TEncoder, PaddingFillsTheCapacity) {
  TEncoder encoder;
  TBitArray bits;
  bits.AppendBits(0b101, 3);
  // 101 plus the terminator zeros gives 0xA0. The remaining three of the four bytes take the pad
  // bytes 0xEC, 0x11, 0xEC.
  encoder.PadToCapacity(4, bits);
  EXPECT_EQ(xBytes(bits), (TByteArray{0xA0, 0xEC, 0x11, 0xEC}));
  // Full but for two bits: the terminator is cut short.
  TBitArray nearlyFull;
  nearlyFull.AppendBits(0x3FFF, 14);
  // 14 bits leave room for only two of the terminator zeros, so the result is 0xFF 0xFC with no
  // pad byte.
  encoder.PadToCapacity(2, nearlyFull);
  EXPECT_EQ(xBytes(nearlyFull), (TByteArray{0xFF, 0xFC}));
  EXPECT_FALSE(encoder.EncoderError());
  TBitArray tooLong(17);
  // 17 bits already exceed two bytes, so the array is left alone and the error flag is set.
  encoder.PadToCapacity(2, tooLong);
  EXPECT_EQ(tooLong.GetSize(), 17);
  EXPECT_TRUE(encoder.EncoderError());
}

TEST(TEncoder, InterleavesBlocksOfTwoSizes) {
  // Version 5 at level Q: two blocks of 15 and two of 16 data codewords,
  // 18 EC codewords each, 134 in all.
  TEncoder encoder;
  TBitArray bits;
  // Data byte i holds i, so each output byte shows where it came from.
  for (int i = 0; i < 62; ++i) bits.AppendBits(i, 8);
  // Arguments are the array, 134 total codewords, 62 data codewords and 4 blocks.
  const TByteArray out = xBytes(encoder.InterleaveBlocks(bits, 134, 62, 4));
  ASSERT_EQ(out.size(), 134u);
  EXPECT_FALSE(encoder.EncoderError());
  const int blockStart[] = {0, 15, 30, 46};
  const int blockLength[] = {15, 15, 16, 16};
  // Data: column by column over the blocks; the last column only has the
  // longer blocks.
  std::size_t next = 0;
  // The 16th column exists only for blocks 2 and 3, which hold 16 codewords.
  for (int i = 0; i < 16; ++i)
    for (int b = 0; b < 4; ++b)
      if (i < blockLength[b]) {
        EXPECT_EQ(out[next++], blockStart[b] + i) << i << "/" << b;
      }
  ASSERT_EQ(next, 62u);
  // Each block with its de-interleaved EC codewords is a valid codeword.
  TGenericGF field = TGenericGF::CreateQRCodeField256();
  for (int b = 0; b < 4; ++b) {
    TIntegerArray codeword;
    for (int i = 0; i < blockLength[b]; ++i) codeword.push_back(blockStart[b] + i);
    // EC codeword i of block b sits at 62 + 4i + b, after all data, interleaved the same way.
    for (int i = 0; i < 18; ++i) codeword.push_back(out[62 + 4 * i + b]);
    // Each block is evaluated as a polynomial by Horner's rule at field.Exp(root) for roots 0 to
    // 17, and every value must be zero.
    for (int root = 0; root < 18; ++root) {
      int value = 0;
      for (int c : codeword) value = field.Multiply(value, field.Exp(root)) ^ c;
      EXPECT_EQ(value, 0) << "block " << b << " root " << root;
    }
  }
  // Data of the wrong size produces nothing.
  TEncoder other;
  // 61 is not the 62 data codewords that version 5 at Q expects, so the result is empty and the
  // error flag is set.
  EXPECT_EQ(other.InterleaveBlocks(bits, 134, 61, 4).GetSize(), 0);
  EXPECT_TRUE(other.EncoderError());
}

TEST(CodePointsToUTF8, RoundTripsWhatTheDecoderReads) {
  for (const std::string_view text : {"", "a\u00E9\u20AC\U0001F600", "\u00FF\u0100"})
    EXPECT_EQ(CodePointsToUTF8(DecodeUTF8(text)), text);
  // A lead byte with its continuation missing decodes to U+FFFD.
  EXPECT_EQ(CodePointsToUTF8(DecodeUTF8("a\xC3")), "a\uFFFD");  // cut short
}
