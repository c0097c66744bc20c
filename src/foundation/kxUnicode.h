// The system's one home for Unicode text: decoding UTF-8 (one rule for
// malformed bytes everywhere), byte-order marks, and conversions into the
// one text form, UTF-8: from code points, from UTF-16 bytes (replies and
// files with a UTF-16 byte-order mark) and from Windows-1252 (older files
// and replies that are not valid UTF-8).
// Free functions; thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// --- UTF-8 decoding ---
// Malformed input: every maximal subpart of an ill-formed sequence (a lead
// byte with the continuation bytes that still fit it, or one stray byte)
// decodes to one U+FFFD, and decoding resumes at the first byte that does
// not fit; "\xE2\x82" + "A" gives U+FFFD then "A", "\xC0\xAF" two U+FFFD.
// Overlong forms, surrogates and values above U+10FFFF are malformed.

// The code point at aPos (REQUIRES: aPos < aText.size()); aPos moves past it.
char32_t NextUTF8(std::string_view aText, std::size_t& aPos);
// The whole text as code points.
std::u32string DecodeUTF8(std::string_view aText);
// True when aText holds no malformed sequence.
bool IsValidUTF8(std::string_view aText);

// --- Byte-order marks ---

inline constexpr std::string_view kUTF8BOM = "\xEF\xBB\xBF";

enum class TTextEncoding { Unmarked, UTF8, UTF16LE, UTF16BE };

// The byte-order mark that aBytes starts with and its length in bytes;
// {Unmarked, 0} without one.
struct TBOM {
  TTextEncoding Encoding = TTextEncoding::Unmarked;
  std::size_t Length = 0;
};
TBOM DetectBOM(std::string_view aBytes);

// Bytes of a file or reply as UTF-8 text: a UTF-16 byte-order mark selects
// that encoding; otherwise (a UTF-8 mark is dropped) the bytes are UTF-8
// when they are valid UTF-8, else Windows-1252.
std::string BytesToUTF8(std::string_view aBytes);
// What BytesToUTF8 gives when that is aBytes themselves (without a UTF-8
// mark): the text where it lies, with no copy; nullopt when it converts.
std::optional<std::string_view> BytesAsUTF8(std::string_view aBytes);

// --- Conversions ---

// Appends aCode as UTF-8; a surrogate or a value above U+10FFFF becomes U+FFFD.
void AppendUTF8(std::string& aOut, char32_t aCode);
// UTF-16 bytes (without byte-order mark) to UTF-8; an unpaired surrogate
// becomes U+FFFD and an odd last byte is dropped.
std::string UTF16ToUTF8(std::string_view aBytes, bool aBigEndian);
// Windows-1252 bytes to UTF-8; the five bytes the code page leaves
// unassigned keep their C1 code points (as Latin-1 reads them).
std::string CP1252ToUTF8(std::string_view aBytes);

// --- Search matching ---

// aText in Unicode normal form C (malformed bytes as U+FFFD): the form a
// search text is sent in, so a composed and a decomposed spelling ask the
// same.
std::string ToNFC(std::string_view aText);
// aText as catalogue searches compare it: in normal form C, without accents
// (non-spacing marks after decomposition) and case-folded, so "Königin",
// "KONIGIN" and "ko\u0308nigin" all give "konigin". Pure ASCII is only
// lower-cased (the common case costs no Unicode tables). Folding twice
// changes nothing more.
std::string FoldForSearch(std::string_view aText);
