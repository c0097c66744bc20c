// The symbol corpus: texts made from a few parameters (kind, length, seed),
// so that a fixture of expected symbols only needs to store the parameters
// and the modules. Shared by the corpus test and the tool that writes its
// fixture (qr_corpus_dump).
//
// Fixture line: kind options length seed version mask mode texthash modules
// where modules is Base64 of the matrix bits, row after row, top row first,
// leftmost module in the most significant bit, zero bits padding the end.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kxQRCodeEncoder.h"
#include "kxUnicode.h"

namespace qrcorpus {

enum TKind : int {
  kDigits,    // numeric mode
  kAlnum,     // alphanumeric mode
  kLatin1,    // byte mode, one byte per character
  kAscii,     // URL-like lower-case text, byte mode
  kUnicode,   // byte mode, UTF-8 with the mark; 2-, 3- and 4-byte characters
  kRawBytes,  // arbitrary bytes, most of them malformed UTF-8
  kKindCount,
};

// The first aLength characters (bytes for kRawBytes) of kind aKind's stream
// for aSeed, as UTF-8; a longer length extends a shorter one.
inline std::string MakeText(int aKind, int aLength, std::uint64_t aSeed) {
  static const std::u32string kAlphabets[] = {
      U"0123456789",
      U"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:",
      U"abcdefghij KLMNOP 0123 .,;!?\u00A0\u00C4\u00D6\u00DC\u00DF\u00E0\u00E9\u00E8\u00F1\u00FF",
      U"abcdefghijklmnopqrstuvwxyz0123456789/:.?=&-_",
      U"abc XYZ 0123 \u00E9\u00DF\u20AC\u0416\u4E2D\u3042\U0001F600\U0001D11E",
  };
  std::uint64_t state = aSeed * 2 + 1;
  std::string text;
  for (int i = 0; i < aLength; ++i) {
    // Knuth's MMIX linear congruential generator; its high bits pick.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::uint32_t pick = static_cast<std::uint32_t>(state >> 33);
    if (aKind == kRawBytes) {
      text.push_back(static_cast<char>(1 + pick % 255));
    } else {
      const std::u32string& alphabet = kAlphabets[aKind];
      AppendUTF8(text, alphabet[pick % alphabet.size()]);
    }
  }
  return text;
}

// FNV-1a, 64 bits: tells a changed text generator from a changed encoder.
inline std::uint64_t TextHash(std::string_view aText) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : aText) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

struct TCase {
  int Kind = 0;
  int Options = qrAuto;
  int Length = 0;
  std::uint64_t Seed = 0;
  int Version = 0;
  int Mask = 0;
  int Mode = 0;
  std::uint64_t Hash = 0;
  std::string Modules;  // Base64
};

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The matrix's modules as packed bits in Base64 (see the file comment).
inline std::string PackModules(const TByteMatrix& aMatrix) {
  std::vector<std::uint8_t> bytes((aMatrix.Width() * aMatrix.Height() + 7) / 8, 0);
  int bit = 0;
  for (int y = 0; y < aMatrix.Height(); ++y)
    for (int x = 0; x < aMatrix.Width(); ++x, ++bit)
      if (aMatrix.Get(x, y) == 1) bytes[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t group = (bytes[i] << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    const std::size_t chars = std::min<std::size_t>(4, (bytes.size() - i) * 8 / 6 + 1);
    for (std::size_t c = 0; c < chars; ++c) out.push_back(kBase64[(group >> (18 - 6 * c)) & 63]);
  }
  return out;
}

// Module (x, y) of a packed matrix aWidth modules wide.
inline bool PackedModule(const std::vector<std::uint8_t>& aBytes, int aWidth, int aX, int aY) {
  const int bit = aY * aWidth + aX;
  return (aBytes[bit / 8] >> (7 - bit % 8)) & 1;
}

inline std::vector<std::uint8_t> UnpackBase64(std::string_view aText) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t group = 0;
  int bits = 0;
  for (char c : aText) {
    const std::size_t value = kBase64.find(c);
    if (value == std::string_view::npos) throw std::runtime_error("bad Base64 in QR corpus");
    group = (group << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<std::uint8_t>(group >> bits));
    }
  }
  return bytes;
}

inline std::string FormatCase(const TCase& aCase) {
  std::ostringstream line;
  line << aCase.Kind << ' ' << aCase.Options << ' ' << aCase.Length << ' ' << aCase.Seed << ' '
       << aCase.Version << ' ' << aCase.Mask << ' ' << aCase.Mode << ' ' << std::hex
       << aCase.Hash << ' ' << aCase.Modules;
  return line.str();
}

// Every case of a fixture file; lines starting with '#' are comments.
inline std::vector<TCase> ReadFixture(const std::string& aPath) {
  std::ifstream in(aPath);
  if (!in) throw std::runtime_error("cannot read QR corpus " + aPath);
  std::vector<TCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    TCase c;
    fields >> c.Kind >> c.Options >> c.Length >> c.Seed >> c.Version >> c.Mask >> c.Mode >>
        std::hex >> c.Hash >> c.Modules;
    if (!fields) throw std::runtime_error("bad QR corpus line: " + line.substr(0, 60));
    cases.push_back(c);
  }
  return cases;
}

}  // namespace qrcorpus
