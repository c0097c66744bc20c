// The settings cipher: DecipherText on arbitrary stored text, and the round
// trip of arbitrary texts. Properties:
// - deciphering never throws; text that cannot be deciphered gives
//   kDecipherFailed;
// - an enciphered text uses only the cipher's alphabet and deciphers to
//   exactly what was enciphered.
#include <string>
#include <string_view>

#include "fuzzProcess.h"
#include "kxCrypto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  FuzzProcess();
  const std::string_view input(reinterpret_cast<const char*>(aData), aSize);

  DecipherText(input);

  const std::string cipher = EncipherText(input);
  for (const char c : cipher)
    FuzzCheck(kCipherAlphabet.find(c) != std::string_view::npos, "enciphered text outside the alphabet",
              cipher);
  FuzzCheck(DecipherText(cipher) == input, "encipher/decipher round trip", input);
  return 0;
}
