// Conversions into the system's one text form, UTF-8: from code points,
// from UTF-16 bytes (replies and files with a UTF-16 byte-order mark) and
// from Windows-1252 (older files and replies that are not valid UTF-8).
// Free functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

// Appends aCode as UTF-8; a surrogate or a value above U+10FFFF becomes U+FFFD.
void AppendUTF8(std::string& aOut, char32_t aCode);
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUTF8(std::string_view aText);
// UTF-16 bytes (without byte-order mark) to UTF-8; an unpaired surrogate
// becomes U+FFFD and an odd last byte is dropped.
std::string UTF16ToUTF8(std::string_view aBytes, bool aBigEndian);
// Windows-1252 bytes to UTF-8; the five bytes the code page leaves
// unassigned keep their C1 code points (as Latin-1 reads them).
std::string CP1252ToUTF8(std::string_view aBytes);
