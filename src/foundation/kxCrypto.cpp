/*
 * Enciphers each byte of the text as two key characters, one per nibble. A working copy of the key
 * rotates one place after every character, so equal bytes give different characters at different
 * positions. Between them go noise characters drawn from the alphabet outside the key, which
 * deciphering drops by keeping only key characters. Each call copies the mutex-guarded process key
 * once, and noise comes from a per-thread generator.
 */
#include "kxCrypto.h"

#include <algorithm>
#include <mutex>
#include <random>

namespace {

constexpr int kNoiseLower = 1;
constexpr int kNoiseUpper = 5;
constexpr std::size_t kKeyLength = 16;

std::mutex gKeyMutex;
std::string gCipherKey;  // guarded by gKeyMutex

std::mt19937& Random() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return generator;
}

// Uniform in [0, aBound).
int RandomBelow(int aBound) {
  return std::uniform_int_distribution<int>(0, aBound - 1)(Random());
}

// The last character moves to the front.
void RotateRight(std::string& aKey) {
  std::rotate(aKey.rbegin(), aKey.rbegin() + 1, aKey.rend());
}

// With a 16-character valid key this leaves 48 characters, none of which deciphering keeps.
std::string NoiseAlphabet(std::string_view aKey) {
  std::string noise;
  for (const char c : kCipherAlphabet)
    if (aKey.find(c) == std::string_view::npos) noise.push_back(c);
  return noise;
}

}  // namespace

std::string CipherKey() {
  std::scoped_lock lock(gKeyMutex);
  return gCipherKey;
}

void SetCipherKey(std::string_view aKey) {
  std::scoped_lock lock(gKeyMutex);
  gCipherKey = aKey;
}

bool IsValidCipherKey(std::string_view aKey) {
  if (aKey.size() < kKeyLength) return false;
  for (std::size_t i = 0; i < aKey.size(); ++i) {
    if (kCipherAlphabet.find(aKey[i]) == std::string_view::npos) return false;
    // A repeated character would make find return only its first position, so a nibble could not
    // be recovered.
    if (aKey.find(aKey[i], i + 1) != std::string_view::npos) return false;
  }
  return true;
}

std::string PickNoise(std::string_view aAlphabet, int aCount) {
  std::string pool(aAlphabet);
  std::string result;
  // Each pick is removed from the pool, so no noise character repeats within one call, and the
  // loop stops when the pool runs out.
  for (int i = 0; i < aCount && !pool.empty(); ++i) {
    const auto at = static_cast<std::size_t>(RandomBelow(static_cast<int>(pool.size())));
    result.push_back(pool[at]);
    pool.erase(at, 1);
  }
  return result;
}

std::string EncipherText(std::string_view aPlain) {
  const std::string key = CipherKey();
  if (!IsValidCipherKey(key)) return {};
  // Only the first 16 key characters carry nibbles; a longer valid key
  // still works because positions are looked up, not assumed.
  std::string w = key;
  std::string core;
  core.reserve(aPlain.size() * 2);
  for (const char ch : aPlain) {
    const auto c = static_cast<unsigned char>(ch);
    // Byte 0x41 (65) gives w[1] for the low nibble, then, after one rotation, w[4] for the high
    // one; decipherment must rotate in this same order.
    core.push_back(w[c % 16]);
    RotateRight(w);
    core.push_back(w[c / 16]);
    RotateRight(w);
  }
  const std::string noise = NoiseAlphabet(key);
  const int span = kNoiseUpper - kNoiseLower;
  // RandomBelow(4) is 0 to 3, so the text starts with 2 to 5 noise characters, and each core
  // character is followed by 1 to 4.
  std::string result = PickNoise(noise, RandomBelow(span) + kNoiseLower + 1);
  for (const char d : core) {
    result.push_back(d);
    result += PickNoise(noise, RandomBelow(span) + kNoiseLower);
  }
  return result;
}

std::string DecipherText(std::string_view aCipher) {
  const std::string key = CipherKey();
  if (!IsValidCipherKey(key)) return std::string(kDecipherFailed);
  std::string f;
  for (const char c : aCipher)
    if (key.find(c) != std::string::npos) f.push_back(c);
  // An odd count means a nibble lost its partner.
  if (f.size() % 2 != 0) return std::string(kDecipherFailed);
  std::string w = key;
  std::string result;
  result.reserve(f.size() / 2);
  for (std::size_t i = 0; i < f.size(); i += 2) {
    const std::size_t lo = w.find(f[i]);
    RotateRight(w);
    const std::size_t hi = w.find(f[i + 1]);
    RotateRight(w);
    // With a key longer than 16 a position may exceed one nibble; the byte
    // keeps its low eight bits, as a character code would.
    result.push_back(static_cast<char>((lo + 16 * hi) & 0xFF));
  }
  return result;
}

// The constructor installs the build key and the destructor clears it, so enciphering outside the
// owner's lifetime returns empty text.
TCipherKeyOwner::TCipherKeyOwner() { SetCipherKey(kBuildCipherKey); }
TCipherKeyOwner::~TCipherKeyOwner() { SetCipherKey({}); }
