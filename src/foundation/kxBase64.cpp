/*
 * Converts between bytes and standard Base64 text. The encoder packs each three bytes into four
 * alphabet characters and breaks lines after every 76 characters; the decoder collects six bits
 * per alphabet character and emits a byte whenever eight are held. The TBase64 overloads read a
 * whole stream or text and call one of these two functions. They either return the result or write
 * it to a stream that is then rewound for reading, and string results are converted to UTF-8 when
 * a byte-order mark asks for it.
 */
#include "kxBase64.h"

#include "kxUnicode.h"

#include <array>
#include <cstdint>
#include <iostream>
#include <iterator>

const TBase64* gBase64 = nullptr;

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineLength = 76;

// Value of each alphabet character; -1 for every other byte.
constexpr std::array<int, 256> MakeDecodeTable() {
  // Built at compile time; every byte outside the alphabet maps to -1 so the decoder can skip it.
  std::array<int, 256> t{};
  for (int& v : t) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return t;
}
constexpr std::array<int, 256> kDecode = MakeDecodeTable();

std::string ReadAll(std::istream& aIn) {
  // Clears any end-of-file state left by an earlier read, then reads from the start whatever the
  // current position was.
  aIn.clear();
  aIn.seekg(0);
  return std::string(std::istreambuf_iterator<char>(aIn), std::istreambuf_iterator<char>());
}

void WriteRewound(std::iostream& aOut, std::string_view aData, bool aRewindFirst) {
  aOut.clear();
  if (aRewindFirst) aOut.seekp(0);
  aOut.write(aData.data(), static_cast<std::streamsize>(aData.size()));
  aOut.flush();
  aOut.seekp(0);
  aOut.seekg(0);
}

// Decoded text without a byte-order mark is taken as the UTF-8 it claims
// to be; only a mark selects another encoding.
std::string BytesToText(std::string aBytes) {
  if (DetectBOM(aBytes).Encoding == TTextEncoding::Unmarked) return aBytes;
  return BytesToUTF8(aBytes);
}

}  // namespace

std::string Base64EncodeBytes(std::string_view aBytes) {
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes give 8 characters, plus two
  // more for each CR LF the line breaks add.
  const std::size_t chars = (aBytes.size() + 2) / 3 * 4;
  out.reserve(chars + chars / kLineLength * 2);
  std::size_t column = 0;
  auto put = [&](char c) {
    out.push_back(c);
    if (++column == kLineLength) {
      out += "\r\n";
      column = 0;
    }
  };
  std::size_t i = 0;
  for (; i + 3 <= aBytes.size(); i += 3) {
    const std::uint32_t n = static_cast<unsigned char>(aBytes[i]) << 16 |
                            static_cast<unsigned char>(aBytes[i + 1]) << 8 |
                            static_cast<unsigned char>(aBytes[i + 2]);
    put(kAlphabet[n >> 18]);
    put(kAlphabet[(n >> 12) & 63]);
    put(kAlphabet[(n >> 6) & 63]);
    put(kAlphabet[n & 63]);
  }
  const std::size_t rest = aBytes.size() - i;
  // A final one or two bytes are padded with zero bits and "=": "Ma" gives n = 0x4D6100 and so
  // "TWE=".
  if (rest > 0) {
    std::uint32_t n = static_cast<unsigned char>(aBytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(aBytes[i + 1]) << 8;
    put(kAlphabet[n >> 18]);
    put(kAlphabet[(n >> 12) & 63]);
    put(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    put('=');
  }
  return out;
}

std::string Base64DecodeBytes(std::string_view aText) {
  std::string out;
  out.reserve(aText.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;  // bits held in `bits`
  // Decoding "TWE=": T and W give 12 bits, the top 8 are 'M' and 4 remain; E brings the count to
  // 10, the top 8 are 'a' and 2 remain; "=" then drops those 2 bits.
  for (const char ch : aText) {
    if (ch == '=') {
      // Padding ends the group: leftover bits are only filler.
      bits = 0;
      count = 0;
      continue;
    }
    const int v = kDecode[static_cast<unsigned char>(ch)];
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
      // Keeps only the bits not yet emitted, so fewer than 8 are held between characters.
      bits &= (1u << count) - 1;
    }
  }
  return out;
}

void TBase64::Encode(std::istream& aIn, std::iostream& aOut) const {
  WriteRewound(aOut, Base64EncodeBytes(ReadAll(aIn)), false);
}

std::string TBase64::Encode(std::istream& aIn) const { return Base64EncodeBytes(ReadAll(aIn)); }

std::string TBase64::Encode(std::string_view aText) const { return Base64EncodeBytes(aText); }

// Unlike the stream-to-stream form, aOut is rewound before writing, so its old content is
// overwritten from the start.
void TBase64::Encode(std::string_view aText, std::iostream& aOut) const {
  WriteRewound(aOut, Base64EncodeBytes(aText), true);
}

void TBase64::Decode(std::istream& aIn, std::iostream& aOut) const {
  WriteRewound(aOut, Base64DecodeBytes(ReadAll(aIn)), false);
}

std::string TBase64::Decode(std::istream& aIn) const {
  // Only the overloads that return a string pass through BytesToText; stream outputs keep the raw
  // decoded bytes.
  return BytesToText(Base64DecodeBytes(ReadAll(aIn)));
}

std::string TBase64::Decode(std::string_view aText) const {
  return BytesToText(Base64DecodeBytes(aText));
}

void TBase64::Decode(std::string_view aText, std::iostream& aOut) const {
  WriteRewound(aOut, Base64DecodeBytes(aText), true);
}

TBase64Owner::TBase64Owner() { gBase64 = &zBase64; }
TBase64Owner::~TBase64Owner() { gBase64 = nullptr; }
