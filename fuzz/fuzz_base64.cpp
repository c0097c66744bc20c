// Base64: decoding arbitrary text (raw and as text with byte-order marks),
// and the round trip of arbitrary bytes. Properties:
// - decoding never throws and yields at most 3 bytes per 4 alphabet
//   characters;
// - the encoded form uses only the alphabet, "=" and CR LF after every
//   76th character, and decodes back to the bytes;
// - a text without a byte-order mark comes back from the text coders as it
//   went in.
#include <sstream>
#include <string>
#include <string_view>

#include "fuzzProcess.h"
#include "kxBase64.h"

namespace {

bool IsAlphabet(char aChar) {
  return (aChar >= 'A' && aChar <= 'Z') || (aChar >= 'a' && aChar <= 'z') ||
         (aChar >= '0' && aChar <= '9') || aChar == '+' || aChar == '/';
}

void CheckEncodedLayout(std::string_view aEncoded, std::size_t aBytes) {
  std::size_t column = 0, symbols = 0;
  for (std::size_t i = 0; i < aEncoded.size(); ++i) {
    const char c = aEncoded[i];
    if (c == '\r') {
      FuzzCheck(column == 76 && i + 1 < aEncoded.size() && aEncoded[i + 1] == '\n', "line break not after 76",
                aEncoded);
      column = 0;
      ++i;
      continue;
    }
    FuzzCheck(IsAlphabet(c) || c == '=', "character outside the alphabet", aEncoded);
    FuzzCheck(++column <= 76, "line longer than 76", aEncoded);
    ++symbols;
  }
  FuzzCheck(symbols == (aBytes + 2) / 3 * 4, "encoded length", aEncoded);
}

bool StartsWithMark(std::string_view aBytes) {
  return aBytes.starts_with("\xEF\xBB\xBF") || aBytes.starts_with("\xFF\xFE") ||
         aBytes.starts_with("\xFE\xFF");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  FuzzProcess();
  const std::string_view input(reinterpret_cast<const char*>(aData), aSize);

  std::size_t alphabet = 0;
  for (const char c : input) alphabet += IsAlphabet(c);
  const std::string raw = Base64DecodeBytes(input);
  FuzzCheck(raw.size() <= alphabet / 4 * 3 + 2, "decoded more bytes than the text holds", input);
  gBase64->Decode(input);  // byte-order marks, UTF-16 with odd lengths and lone surrogates
  std::stringstream in{std::string(input)};
  std::stringstream out;
  gBase64->Decode(in, out);
  FuzzCheck(out.str() == raw, "stream decode differs from byte decode", input);

  const std::string encoded = Base64EncodeBytes(input);
  CheckEncodedLayout(encoded, input.size());
  FuzzCheck(Base64DecodeBytes(encoded) == input, "byte round trip", input);
  if (!StartsWithMark(input))
    FuzzCheck(gBase64->Decode(gBase64->Encode(input)) == input, "text round trip", input);
  return 0;
}
