#include "kxBase64.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "kxFiles.h"

namespace {

std::string StripLineBreaks(std::string aText) {
  std::erase(aText, '\r');
  std::erase(aText, '\n');
  return aText;
}

TEST(Base64, KnownVectors) {
  struct Case {
    std::string_view Plain, Coded;
  };
  // RFC 4648 section 10, plus a UTF-8 text.
  const Case cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},    {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},   {"\xC3\xA9t\xC3\xA9", "w6l0w6k="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gBase64->Encode(c.Plain), c.Coded) << c.Plain;
    EXPECT_EQ(gBase64->Decode(c.Coded), c.Plain) << c.Coded;
  }
}

TEST(Base64, LineBreakAfterEvery76thCharacterAlsoAtTheEnd) {
  const std::string e57 = gBase64->Encode(std::string(57, 'x'));
  ASSERT_EQ(e57.size(), 78u);
  EXPECT_EQ(e57.substr(76), "\r\n");
  EXPECT_EQ(e57.substr(0, 76).find('\r'), std::string::npos);

  const std::string e58 = gBase64->Encode(std::string(58, 'x'));
  ASSERT_EQ(e58.size(), 82u);
  EXPECT_EQ(e58.substr(76, 2), "\r\n");
  EXPECT_EQ(e58.substr(80), "==");

  // 114 bytes: two full lines, each ending in CR LF.
  const std::string e114 = gBase64->Encode(std::string(114, 'x'));
  EXPECT_EQ(e114.size(), 156u);
  EXPECT_EQ(e114.substr(76, 2), "\r\n");
  EXPECT_EQ(e114.substr(154), "\r\n");
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
  std::mt19937 rng(7);
  for (std::size_t n = 0; n <= 200; ++n) {
    std::string bytes(n, '\0');
    for (char& b : bytes) b = static_cast<char>(rng() & 0xFF);
    const std::string coded = Base64EncodeBytes(bytes);
    ASSERT_EQ(Base64DecodeBytes(coded), bytes) << "length " << n;
    // 4 characters per started group of 3, plus CR LF per full line of 76.
    const std::size_t chars = (n + 2) / 3 * 4;
    ASSERT_EQ(coded.size(), chars + chars / 76 * 2) << "length " << n;
  }
}

// coreutils base64 is an independent encoder: same text once its line
// breaks (LF after 76) and ours (CR LF after 76) are removed.
TEST(Base64, AgreesWithCoreutilsOnRandomData) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("kxBase64_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::mt19937 rng(2024);
  for (const std::size_t n : {1u, 56u, 57u, 58u, 1000u, 65537u}) {
    std::string bytes(n, '\0');
    for (char& b : bytes) b = static_cast<char>(rng() & 0xFF);
    const auto in = dir / "in.bin";
    const auto out = dir / "out.txt";
    WriteFileAtomic(in, bytes);
    const std::string cmd = "base64 '" + in.string() + "' > '" + out.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::string theirs;
    ASSERT_TRUE(ReadFileText(out, theirs));
    const std::string ours = gBase64->Encode(bytes);
    EXPECT_EQ(StripLineBreaks(ours), StripLineBreaks(theirs)) << "length " << n;
    EXPECT_EQ(Base64DecodeBytes(theirs), bytes) << "length " << n;
  }
  std::filesystem::remove_all(dir);
}

TEST(Base64, DecodeSkipsForeignCharactersAndHandlesByteOrderMarks) {
  // Line breaks, blanks and other foreign characters are skipped.
  EXPECT_EQ(gBase64->Decode("Zm9v\r\nYm Fy!"), "foobar");
  // Concatenated padded groups each decode.
  EXPECT_EQ(gBase64->Decode("Zg==Zg=="), "ff");
  // A UTF-8 mark is dropped; UTF-16 LE and BE are converted to UTF-8.
  EXPECT_EQ(gBase64->Decode(Base64EncodeBytes("\xEF\xBB\xBFhi")), "hi");
  EXPECT_EQ(gBase64->Decode(Base64EncodeBytes(std::string("\xFF\xFEh\0\xE9\0", 6))),
            "h\xC3\xA9");
  EXPECT_EQ(gBase64->Decode(Base64EncodeBytes(std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6))),
            "\xF0\x9F\x98\x80");
  // Raw byte decoding keeps the mark.
  EXPECT_EQ(Base64DecodeBytes(Base64EncodeBytes("\xEF\xBB\xBFhi")), "\xEF\xBB\xBFhi");
}

TEST(Base64, StreamOverloadsRewind) {
  std::istringstream in("foobar");
  in.seekg(3);  // Encode rewinds its input first
  std::stringstream out;
  gBase64->Encode(in, out);
  EXPECT_EQ(out.str(), "Zm9vYmFy");
  std::string readBack;
  out >> readBack;  // rewound: reading starts at the beginning
  EXPECT_EQ(readBack, "Zm9vYmFy");

  std::istringstream coded("Zm9vYmFy\r\n");
  coded.seekg(4);
  EXPECT_EQ(gBase64->Decode(coded), "foobar");

  std::stringstream target("0123456789");
  gBase64->Decode(std::string_view("YWJj"), target);  // rewound before writing
  EXPECT_EQ(target.str(), "abc3456789");
  std::string first;
  target >> first;
  EXPECT_EQ(first, "abc3456789");

  std::stringstream raw;
  gBase64->Encode(std::string_view("abc"), raw);
  EXPECT_EQ(gBase64->Encode(raw), "WVdKag==");  // encoding the stream's content again
}

}  // namespace
