// Base64 coding (standard alphabet, "=" padding) of byte streams and texts,
// in the line layout of MIME bodies: CR LF right after every 76th output
// character, also when the output ends there. The folder inventory sends
// its XML through it. Texts are std::string holding UTF-8.
//
// TBase64 keeps no state, so one instance may be used from any number of
// threads at once. The process-wide instance gBase64 is created and cleared
// by the process-wide owner (TFoundationObjects).
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

class TBase64 {
 public:
  // Rewinds aIn, writes the Base64 form of all its bytes to aOut at its
  // current position, then rewinds aOut so that it can be read back.
  void Encode(std::istream& aIn, std::iostream& aOut) const;
  // The Base64 form of all bytes of aIn (rewound first).
  std::string Encode(std::istream& aIn) const;
  // The Base64 form of the bytes of aText (its UTF-8 form, no byte-order mark).
  std::string Encode(std::string_view aText) const;
  // As above, written to aOut, which is rewound before writing and after.
  void Encode(std::string_view aText, std::iostream& aOut) const;

  // Rewinds aIn and writes the bytes that its Base64 text stands for to aOut,
  // then rewinds aOut. Characters outside the alphabet (line breaks included)
  // are skipped; "=" closes a group. Never throws on malformed input.
  void Decode(std::istream& aIn, std::iostream& aOut) const;
  // The decoded bytes of aIn read as text: a leading UTF-8 byte-order mark
  // is dropped, a UTF-16 one selects UTF-16 and the text is converted to
  // UTF-8; without a mark the bytes are taken as UTF-8 unchanged.
  std::string Decode(std::istream& aIn) const;
  std::string Decode(std::string_view aText) const;
  // aText decoded into aOut as raw bytes; aOut is rewound before and after.
  void Decode(std::string_view aText, std::iostream& aOut) const;
};

// Raw byte conversions behind the overloads above.
std::string Base64EncodeBytes(std::string_view aBytes);
std::string Base64DecodeBytes(std::string_view aText);

// The process-wide instance; null outside the owner's lifetime.
extern const TBase64* gBase64;

// Owns the instance behind gBase64 and sets/clears the pointer.
class TBase64Owner {
 public:
  TBase64Owner();
  ~TBase64Owner();
  TBase64Owner(const TBase64Owner&) = delete;
  TBase64Owner& operator=(const TBase64Owner&) = delete;

 private:
  TBase64 zBase64;
};
