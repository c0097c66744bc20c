// The text cipher that keeps passwords (and enciphered configuration files)
// out of plain sight. Its output uses only the 64 characters of kCipherAlphabet,
// so it survives INI files and XML unchanged; random noise characters make
// two encipherings of the same text differ. It is obfuscation under a key
// built into the program, not cryptography.
//
// The cipher works on the bytes of the UTF-8 text: every byte is one
// "character" of the nibble scheme, so any text, whatever its characters,
// deciphers to exactly what was enciphered.
//
// Thread-safety: all functions may run on any thread. The key is set once by
// the process-wide owner (TCipherKeyOwner) before any use; noise comes from
// a per-thread random generator seeded once per thread.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view kCipherAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/";

// The key of this build: 16 distinct characters of kCipherAlphabet. Texts
// enciphered under one key decipher only under the same key, so the service
// and the settings window share it.
inline constexpr std::string_view kBuildCipherKey = "Q7mX2kLp9ZbR4vTc";

// What DecipherText returns when it cannot decipher: the single character
// U+0001.
inline constexpr std::string_view kDecipherFailed = "\x01";

// The process-wide key; empty outside the owner's lifetime.
std::string CipherKey();
void SetCipherKey(std::string_view aKey);
// At least 16 characters, each from kCipherAlphabet, none twice.
bool IsValidCipherKey(std::string_view aKey);

// Empty when the key is not valid.
std::string EncipherText(std::string_view aPlain);
// kDecipherFailed when the key is not valid or the cipher text holds an odd
// number of key characters.
std::string DecipherText(std::string_view aCipher);
// aCount different characters of aAlphabet in random order (all of them, in
// random order, when aCount exceeds its length).
std::string PickNoise(std::string_view aAlphabet, int aCount);

// Installs kBuildCipherKey for the life of the process objects, then clears it.
class TCipherKeyOwner {
 public:
  TCipherKeyOwner();
  ~TCipherKeyOwner();
  TCipherKeyOwner(const TCipherKeyOwner&) = delete;
  TCipherKeyOwner& operator=(const TCipherKeyOwner&) = delete;
};
