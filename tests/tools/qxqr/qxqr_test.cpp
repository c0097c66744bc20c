// qxqr end to end: every symbol it writes must be read back by zbarimg, an
// independent decoder, for every version 1..40 in numeric, alphanumeric and
// byte mode (Latin-1 and UTF-8 beyond Latin-1); plus the tool's errors.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "kxQRCode.h"
#include "qr_test_support.h"

namespace {

// Path of the qxqr binary, fixed at build time through QXQR_PATH; every test starts it as a
// separate process through qrtest::Run and judges it only by exit code, standard streams and the
// PNG it leaves.
const std::string kQxqr = QXQR_PATH;

// How a text is written in a symbol and read back.
enum class TKind { Numeric, Alphanumeric, Latin1, UTF8Mark };

// The name becomes part of each PNG's file name, the trace text and the per-version summary; the
// return after the switch is reached only for a value outside the four enumerators.
const char* xKindName(TKind aKind) {
  switch (aKind) {
    case TKind::Numeric: return "numeric";
    case TKind::Alphanumeric: return "alphanumeric";
    case TKind::Latin1: return "latin1";
    case TKind::UTF8Mark: return "utf8";
  }
  return "?";
}

// Characters (bytes for byte mode, mark included) that version aVersion
// holds at level L.
int xCapacity(TKind aKind, int aVersion) {
  const auto version = TVersion::GetVersionForNumber(aVersion);
  const TErrorCorrectionLevel level(1);
  // Data bits are the codewords left after error correction, times 8. For version 1 the QR
  // standard gives 26 codewords, 7 of them for error correction at level L, so 19 * 8 = 152 bits.
  const int dataBits =
      8 * (version->GetTotalCodewords() - version->GetECBlocksForLevel(level).GetTotalECCodewords());
  const TMode mode = aKind == TKind::Numeric        ? qmNumeric
                     : aKind == TKind::Alphanumeric ? qmAlphanumeric
                                                    : qmByte;
  // A 4-bit mode indicator and the character count field come off first; for version 1 that field
  // is 10 bits numeric, 9 alphanumeric and 8 byte, leaving 138, 139 and 140 bits.
  const int bits = dataBits - 4 - GetCharacterCountBits(mode, aVersion);
  switch (aKind) {
    // Digits pack three to 10 bits, with 7 bits for a trailing pair and 4 for a single digit: 138
    // bits give 13 * 3 + 2 = 41 digits for version 1.
    case TKind::Numeric: return bits / 10 * 3 + (bits % 10 >= 7 ? 2 : bits % 10 >= 4 ? 1 : 0);
    // Alphanumeric characters pack two to 11 bits and one to 6 bits: 139 bits give 12 * 2 + 1 =
    // 25.
    case TKind::Alphanumeric: return bits / 11 * 2 + (bits % 11 >= 6 ? 1 : 0);
    case TKind::Latin1: return bits / 8;
    // Byte mode holds one byte per 8 bits, 140 / 8 = 17 for version 1; three of them go to the
    // UTF-8 mark, which leaves 14 bytes of text.
    case TKind::UTF8Mark: return bits / 8 - 3;
  }
  return 0;
}

// A text that fills the capacity exactly (UTF-8 for the command line).
std::u32string xFullText(TKind aKind, int aCapacity, std::mt19937& aRandom) {
  std::u32string text;
  // The caller seeds the shared generator once, so each text depends on every earlier call;
  // reordering the test's loops changes all later texts.
  auto pick = [&](std::u32string_view aSet) { return aSet[aRandom() % aSet.size()]; };
  switch (aKind) {
    case TKind::Numeric:
      while (static_cast<int>(text.size()) < aCapacity) text += pick(U"0123456789");
      break;
    case TKind::Alphanumeric:
      // The fixed prefix is 28 characters, more than the 25 that version 1 holds, so the resize
      // after the loop cuts it back to exactly the capacity.
      text = U"HTTP://QX.EXAMPLE/DETAIL/ID-";
      while (static_cast<int>(text.size()) < aCapacity)
        text += pick(U"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:");
      text.resize(aCapacity);
      break;
    case TKind::Latin1:
      // Every character here is at most U+00FF, so each is one byte in a Latin-1 symbol and the
      // capacity counts characters; on the command line the accented ones still travel as two
      // UTF-8 bytes.
      text = U"caf\u00E9 ";
      while (static_cast<int>(text.size()) < aCapacity)
        text += pick(U"abcdefghijklmnopqrstuvwxyz /?=&\u00E9\u00FC\u00DF\u00A9\u00F1\u00C5");
      text.resize(aCapacity);
      break;
    case TKind::UTF8Mark: {
      // Mostly three-byte characters so that even version 40 stays within
      // the 1000 characters the detail page encodes.
      int bytes = 0;
      // The four opening characters take 2, 2, 4 and 3 UTF-8 bytes, and each is added only while
      // it fits. For version 1's 14 bytes: 2 + 2 + 4 + 3 = 11, one three-byte character makes 14,
      // and no 'z' is needed.
      for (char32_t c : std::u32string_view(U"\u00FC\u0416\U0001F600\u20AC")) {
        if (bytes + static_cast<int>(CodePointsToUTF8(std::u32string(1, c)).size()) > aCapacity)
          break;
        text += c;
        bytes += static_cast<int>(CodePointsToUTF8(std::u32string(1, c)).size());
      }
      while (bytes + 3 <= aCapacity) {
        text += pick(U"\u6F22\u5B57\u20AC\u3042\uAC00\u0E01");
        bytes += 3;
      }
      // Single-byte padding fills the one or two bytes the three-byte loop cannot use, so the byte
      // count ends at exactly aCapacity.
      while (bytes < aCapacity) {
        text += U'z';
        ++bytes;
      }
      break;
    }
  }
  return text;
}

// UTF-16 units of a text.
std::size_t xUnits(std::u32string_view aText) {
  std::size_t units = 0;
  // A character above U+FFFF takes a surrogate pair, so the emoji in a UTF-8 text counts twice
  // against the 1000-unit limit.
  for (char32_t c : aText) units += c > 0xFFFF ? 2 : 1;
  return units;
}

// The text a reader gets from the symbol's bytes: Latin-1 bytes are
// characters; UTF-8 loses its leading mark.
std::string xReadBack(TKind aKind, const std::string& aBytes) {
  if (aKind == TKind::Latin1) {
    std::u32string text;
    // Each byte becomes the code point of the same value, and the result is re-encoded as UTF-8 so
    // that it compares with the UTF-8 text given to the tool.
    for (unsigned char c : aBytes) text += static_cast<char32_t>(c);
    return CodePointsToUTF8(text);
  }
  // rfind at position 0 only tests for a leading mark; without one the bytes come back unchanged
  // and the comparison in the test fails.
  if (aKind == TKind::UTF8Mark && aBytes.rfind("\xEF\xBB\xBF", 0) == 0) return aBytes.substr(3);
  return aBytes;
}

// The width is read as 2 pixels per module, over 17 + 4 * version modules plus aQuietZone modules
// on each side: version 1 with zone 4 is 29 modules or 58 pixels, and (29 - 8 - 17) / 4 = 1.
int xVersionOf(const std::string& aPng, int aQuietZone = 4) {
  return (qrtest::PngWidth(aPng) / 2 - 2 * aQuietZone - 17) / 4;
}

}  // namespace

TEST(qxqr, EveryVersionDecodesWithZbar) {
  qrtest::TTempDir dir;
  // With a fixed seed the same texts are written on every run, so a failure reproduces.
  std::mt19937 random(2024);
  std::map<int, std::set<std::string>> covered;  // version -> kinds that landed on it
  int sample = 0;
  for (int version = 1; version <= 40; ++version)
    for (TKind kind : {TKind::Numeric, TKind::Alphanumeric, TKind::Latin1, TKind::UTF8Mark}) {
      const std::u32string wide = xFullText(kind, xCapacity(kind, version), random);
      // The skip comes before sample is incremented, so the every-third choice below counts only
      // texts that are actually written.
      if (xUnits(wide) > 1000) continue;  // beyond what the detail page encodes
      const std::string text = CodePointsToUTF8(wide);
      SCOPED_TRACE(std::string(xKindName(kind)) + " for version " + std::to_string(version) +
                   ", " + std::to_string(wide.size()) + " characters");
      const auto png = dir / ("v" + std::to_string(version) + xKindName(kind) + ".png");
      // Every third text goes through standard input.
      qrtest::TRunResult run;
      // The text goes to a file that becomes the tool's standard input, and "-" tells qxqr to read
      // from there.
      if (++sample % 3 == 0) {
        qrtest::WriteFile(dir / "text.in", text);
        run = qrtest::Run({kQxqr, "-", png.string()}, dir, dir / "text.in");
      } else {
        run = qrtest::Run({kQxqr, text, png.string()}, dir);
      }
      ASSERT_EQ(run.ExitCode, 0) << run.Err;
      // The version is measured from the image, not taken from the request, and coverage is keyed
      // on the measured version, so the summary loop notices any version that no text produced.
      const int produced = xVersionOf(qrtest::ReadFile(png));
      EXPECT_EQ(produced, version);
      covered[produced].insert(xKindName(kind));
      const std::optional<std::string> bytes = qrtest::DecodeWithZbar(png, dir);
      ASSERT_TRUE(bytes.has_value()) << "zbarimg found no symbol in " << png;
      if (kind == TKind::UTF8Mark) {
        // The mark is checked on the raw bytes, before xReadBack strips it.
        EXPECT_EQ(bytes->substr(0, 3), "\xEF\xBB\xBF");
      }
      EXPECT_EQ(xReadBack(kind, *bytes), text);
    }
  std::string summary;
  for (int version = 1; version <= 40; ++version) {
    // The EXPECT fails for any version that no text reached; the summary prints four versions per
    // line.
    EXPECT_TRUE(covered.count(version)) << "no text produced version " << version;
    summary += "v" + std::to_string(version) + ":";
    for (const std::string& kind : covered[version]) summary += " " + kind;
    summary += version % 4 == 0 ? "\n" : "; ";
  }
  std::cout << "versions produced (" << sample << " symbols):\n" << summary;
}

TEST(qxqr, EncodingOptionsDecode) {
  qrtest::TTempDir dir;
  struct TCase {
    std::vector<std::string> Options;
    std::string Text;
    std::string Decoded;  // bytes zbarimg reads
  };
  // Each encoding drops what it cannot hold instead of failing: numeric loses the letter,
  // alphanumeric the lower-case letters, and Latin-1 the euro sign, with é read back as the single
  // byte 0xE9. "--" ends the options, so a text may begin with a dash.
  const TCase cases[] = {
      {{"--encoding", "numeric"}, "12a3", "123"},
      {{"--encoding", "alphanumeric"}, "qx-8 WWW", "-8 WWW"},
      {{"--encoding", "latin1"}, "Caf\u00E9 \u20AC", "Caf\xE9 "},
      {{"--encoding", "utf8mark"}, "Caf\u00E9", "\xEF\xBB\xBF" "Caf\u00E9"},
      {{"--encoding", "utf8"}, "\u20AC 5", "\u20AC 5"},
      {{"--encoding", "auto", "--quiet-zone", "6"}, "HELLO WORLD", "HELLO WORLD"},
      {{"--", }, "-dash first", "-dash first"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args{kQxqr};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const auto png = dir / "out.png";
    args.push_back(c.Text);
    args.push_back(png.string());
    const qrtest::TRunResult run = qrtest::Run(args, dir);
    ASSERT_EQ(run.ExitCode, 0) << c.Text << ": " << run.Err;
    // value_or turns a missing symbol into a visible mismatch instead of an exception from an
    // empty optional.
    EXPECT_EQ(qrtest::DecodeWithZbar(png, dir).value_or("<no symbol>"), c.Decoded) << c.Text;
  }
  // The quiet zone sets the border; 0 leaves none.
  const auto png = dir / "zone.png";
  ASSERT_EQ(qrtest::Run({kQxqr, "--quiet-zone", "0", "01234567", png.string()}, dir).ExitCode, 0);
  // Eight digits fit version 1, which has 21 modules; at 2 pixels per module, zone 0 gives 42
  // pixels and zone 6 gives (21 + 12) * 2 = 66.
  EXPECT_EQ(qrtest::PngWidth(qrtest::ReadFile(png)), 42);
  ASSERT_EQ(qrtest::Run({kQxqr, "--quiet-zone", "6", "01234567", png.string()}, dir).ExitCode, 0);
  EXPECT_EQ(qrtest::PngWidth(qrtest::ReadFile(png)), 66);
}

TEST(qxqr, TextFromStandardInputAndTheDetailPageLimit) {
  qrtest::TTempDir dir;
  const auto png = dir / "out.png";
  qrtest::WriteFile(dir / "in.txt", "https://example.org/title?id=42\n");
  qrtest::TRunResult run = qrtest::Run({kQxqr, "-", png.string()}, dir, dir / "in.txt");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // The trailing newline of the input does not reach the symbol.
  EXPECT_EQ(qrtest::DecodeWithZbar(png, dir).value_or(""), "https://example.org/title?id=42");
  EXPECT_NE(run.Out.find("version"), std::string::npos);
  // 1200 characters: the symbol holds the first 1000.
  std::string text;
  // These are plain ASCII letters, so the cut at 1000 is the same whether counted in characters,
  // bytes or UTF-16 units.
  for (int i = 0; i < 1200; ++i) text += static_cast<char>('a' + i % 26);
  run = qrtest::Run({kQxqr, text, png.string()}, dir);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(qrtest::DecodeWithZbar(png, dir).value_or(""), text.substr(0, 1000));
}

TEST(qxqr, TextsWithoutImageFailWithOneLine) {
  qrtest::TTempDir dir;
  const auto png = dir / "out.png";
  std::u32string wide;
  // Each of the 1000 characters from U+0800 up takes three UTF-8 bytes, 3000 bytes in all. That is
  // too many for a byte-mode symbol, so this text fails with exit 1 although it stays within 1000
  // units.
  for (char32_t c = 0x800; c < 0x800 + 1000; ++c) wide.push_back(c);
  qrtest::WriteFile(dir / "empty.txt", "");
  struct TCase {
    std::vector<std::string> Args;
    std::optional<std::filesystem::path> Stdin;
    int ExitCode;
  };
  // Exit 1 is for a text that yields no image; exit 2 is for a command line the tool rejects:
  // missing output, unknown encoding, quiet zone out of range, an unknown option or a third
  // positional argument.
  const TCase cases[] = {
      {{kQxqr, "", png.string()}, std::nullopt, 1},
      {{kQxqr, "-", png.string()}, dir / "empty.txt", 1},
      {{kQxqr, CodePointsToUTF8(wide), png.string()}, std::nullopt, 1},
      {{kQxqr, "text"}, std::nullopt, 2},
      {{kQxqr}, std::nullopt, 2},
      {{kQxqr, "--encoding", "kanji", "text", png.string()}, std::nullopt, 2},
      {{kQxqr, "--quiet-zone", "101", "text", png.string()}, std::nullopt, 2},
      {{kQxqr, "--quiet-zone", "-1", "text", png.string()}, std::nullopt, 2},
      {{kQxqr, "--size", "3", "text", png.string()}, std::nullopt, 2},
      {{kQxqr, "a", "b", "c"}, std::nullopt, 2},
  };
  for (const TCase& c : cases) {
    const qrtest::TRunResult run = qrtest::Run(c.Args, dir, c.Stdin);
    const std::string label = c.Args.size() > 1 ? c.Args[1].substr(0, 20) : "(none)";
    EXPECT_EQ(run.ExitCode, c.ExitCode) << label;
    // No failure may leave an image behind, not even an empty or partial one.
    EXPECT_FALSE(std::filesystem::exists(png)) << label;
    ASSERT_FALSE(run.Err.empty()) << label;
    // The first newline must be the last character, so the message is exactly one
    // newline-terminated line; a message without a newline gives npos and fails as well.
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << label << ": " << run.Err;
  }
  // An image already there stays as it was.
  qrtest::WriteFile(png, "previous image");
  // The failing run writes nothing, so the earlier contents survive byte for byte.
  EXPECT_EQ(qrtest::Run({kQxqr, CodePointsToUTF8(wide), png.string()}, dir).ExitCode, 1);
  EXPECT_EQ(qrtest::ReadFile(png), "previous image");
  // A folder that does not exist: an error, not a crash.
  const qrtest::TRunResult run = qrtest::Run({kQxqr, "x", (dir / "no" / "x.png").string()}, dir);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find("qxqr:"), std::string::npos);
}
