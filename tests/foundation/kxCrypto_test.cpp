#include "kxCrypto.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Installs another key for one test and restores the build key after it.
class KeyGuard {
 public:
  explicit KeyGuard(std::string_view aKey) { SetCipherKey(aKey); }
  ~KeyGuard() { SetCipherKey(kBuildCipherKey); }
};

std::size_t KeyCharacters(std::string_view aCipher, std::string_view aKey) {
  std::size_t n = 0;
  for (const char c : aCipher) n += aKey.find(c) != std::string_view::npos;
  return n;
}

TEST(Crypto, ProcessOwnerInstallsAValidKey) {
  EXPECT_EQ(CipherKey(), kBuildCipherKey);
  EXPECT_TRUE(IsValidCipherKey(kBuildCipherKey));
}

TEST(Crypto, KeyValidity) {
  struct Case {
    std::string_view Key;
    bool Valid;
  };
  const Case cases[] = {
      {"0123456789ABCDEF", true},
      {"0123456789ABCDEFGHIJ", true},         // longer is fine
      {"0123456789ABCDE", false},             // 15 characters
      {"0123456789ABCDEE", false},            // a character twice
      {"0123456789ABCDE-", false},            // outside the alphabet
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidCipherKey(c.Key), c.Valid) << c.Key;
}

// A stored password must stay readable: this cipher text was worked out by
// hand from the scheme under kBuildCipherKey "Q7mX2kLp9ZbR4vTc" (positions
// 0..15), so a change to the key or the scheme fails here, not in the field.
//   'A' 0x41: W[1]='7', rotate right -> "cQ7mX2kLp9ZbR4vT", W[4]='X', rotate
//   'b' 0x62: "TcQ7mX2kLp9ZbR4v"[2]='Q', rotate, "vTcQ7mX2kLp9ZbR4"[6]='X', rotate
//   0xC3 (first byte of e acute): "4vTcQ7mX2kLp9ZbR"[3]='c', rotate,
//        "R4vTcQ7mX2kLp9Zb"[12]='p', rotate
//   0xA9: "bR4vTcQ7mX2kLp9Z"[9]='X', rotate, "ZbR4vTcQ7mX2kLp9"[10]='X'
// Core "7XQXcpXX", with noise characters (none of them in the key) around
// and between, as the encipherer puts them.
TEST(Crypto, AFixedCipherTextDeciphers) {
  ASSERT_EQ(CipherKey(), "Q7mX2kLp9ZbR4vTc");
  EXPECT_EQ(DecipherText("0A17BX3CQ5XDE8Fc6pGXH1Xyz"), "Ab\xC3\xA9");
  EXPECT_EQ(DecipherText("7XQXcpXX"), "Ab\xC3\xA9") << "noise is optional";
}

TEST(Crypto, EveryByteRoundTripsAlone) {
  for (int c = 0; c < 256; ++c) {
    const std::string plain(1, static_cast<char>(c));
    const std::string cipher = EncipherText(plain);
    ASSERT_EQ(DecipherText(cipher), plain) << "byte " << c;
  }
}

TEST(Crypto, EveryCharacterUpToFFRoundTripsInOneText) {
  std::string bytes;  // all 256 byte values
  std::string text;   // U+0000 .. U+00FF as UTF-8
  for (int c = 0; c < 256; ++c) {
    bytes.push_back(static_cast<char>(c));
    if (c < 0x80) {
      text.push_back(static_cast<char>(c));
    } else {
      text.push_back(static_cast<char>(0xC0 | (c >> 6)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  EXPECT_EQ(DecipherText(EncipherText(bytes)), bytes);
  EXPECT_EQ(DecipherText(EncipherText(text)), text);
  // Characters beyond U+00FF survive as well, since the scheme runs on bytes.
  const std::string wide = "\xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";
  EXPECT_EQ(DecipherText(EncipherText(wide)), wide);
}

TEST(Crypto, OutputShapeAndLengthBounds) {
  const std::string key(kBuildCipherKey);
  for (int round = 0; round < 600; ++round) {
    const std::size_t n = static_cast<std::size_t>(round % 6);
    const std::string cipher = EncipherText(std::string(n, 'a'));
    for (const char c : cipher)
      ASSERT_NE(kCipherAlphabet.find(c), std::string_view::npos) << cipher;
    ASSERT_EQ(KeyCharacters(cipher, key), 2 * n) << cipher;
    ASSERT_GE(cipher.size(), 4 * n + 2) << cipher;
    ASSERT_LE(cipher.size(), 10 * n + 5) << cipher;
    if (n > 0) {  // 2 to 5 noise characters lead
      const std::size_t lead = cipher.find_first_of(key);
      ASSERT_GE(lead, 2u);
      ASSERT_LE(lead, 5u);
    }
  }
  // Both extremes of one character (6 and 15) occur, each with chance 1/64
  // a round, so neither noise bound is off by one.
  bool sawShortest = false, sawLongest = false;
  for (int round = 0; round < 3000 && !(sawShortest && sawLongest); ++round) {
    const std::size_t size = EncipherText("a").size();
    sawShortest |= size == 6;
    sawLongest |= size == 15;
  }
  EXPECT_TRUE(sawShortest);
  EXPECT_TRUE(sawLongest);
}

TEST(Crypto, EmptyTextGivesOnlyNoise) {
  const std::string cipher = EncipherText("");
  EXPECT_GE(cipher.size(), 2u);
  EXPECT_LE(cipher.size(), 5u);
  EXPECT_EQ(KeyCharacters(cipher, kBuildCipherKey), 0u);
  EXPECT_EQ(DecipherText(cipher), "");
}

TEST(Crypto, NoiseMakesEncipheringsDiffer) {
  const std::string a = EncipherText("secret password");
  const std::string b = EncipherText("secret password");
  EXPECT_NE(a, b);
  EXPECT_EQ(DecipherText(a), "secret password");
  EXPECT_EQ(DecipherText(b), "secret password");
}

TEST(Crypto, Failures) {
  const std::string key(kBuildCipherKey);
  // An odd number of key characters.
  EXPECT_EQ(DecipherText(key.substr(0, 3)), kDecipherFailed);
  // Dropping one key character from a real cipher text.
  std::string cipher = EncipherText("abc");
  cipher.erase(cipher.find_first_of(key), 1);
  EXPECT_EQ(DecipherText(cipher), kDecipherFailed);
  // Text made of noise only deciphers to the empty text.
  EXPECT_EQ(DecipherText("+/"), "");
  {
    KeyGuard bad("short");
    EXPECT_EQ(EncipherText("abc"), "");
    EXPECT_EQ(DecipherText("abcd"), kDecipherFailed);
  }
  {
    // Another valid key cannot read this build's cipher text.
    const std::string mine = EncipherText("password");
    KeyGuard other("fedcba9876543210");
    EXPECT_NE(DecipherText(mine), "password");
    EXPECT_EQ(DecipherText(EncipherText("password")), "password");
  }
}

TEST(Crypto, PickNoiseGivesDistinctCharactersOfTheAlphabet) {
  for (int count = 0; count <= 10; ++count) {
    const std::string noise = PickNoise("abcdefghij", count);
    ASSERT_EQ(noise.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < noise.size(); ++i) {
      ASSERT_NE(std::string_view("abcdefghij").find(noise[i]), std::string_view::npos);
      ASSERT_EQ(noise.find(noise[i], i + 1), std::string::npos) << noise;
    }
  }
  EXPECT_EQ(PickNoise("abc", 9).size(), 3u);
}

}  // namespace
