// Text helpers shared by every unit: trimming and case rules, number
// conversions, and the process-wide number format (decimal separator).
// All functions are thread-safe; the decimal separator is an atomic that
// start-up sets from the locale and tests may change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Removes characters at or below the space (controls included) from the ends.
std::string Trim(std::string_view aText);
// What Trim keeps, as a view into aText (nothing copied). Inline: pages
// trim every value they read.
constexpr std::string_view TrimView(std::string_view aText) {
  std::size_t b = 0, e = aText.size();
  while (b < e && static_cast<unsigned char>(aText[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(aText[e - 1]) <= ' ') --e;
  return aText.substr(b, e - b);
}
std::string TrimLeft(std::string_view aText);
std::string TrimRight(std::string_view aText);

// ASCII case mapping; other bytes (UTF-8 sequences) are left as they are.
std::string LowerCase(std::string_view aText);
std::string UpperCase(std::string_view aText);
constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
// Equal ignoring ASCII case only: for words of a fixed ASCII vocabulary
// ("true", "&amp;"), which no other letter may stand in for (SameText
// matches "s" with the long s U+017F).
bool SameAsciiText(std::string_view aLeft, std::string_view aRight);
// Equal ignoring case, for every letter Unicode gives a case ("B\xC3\xBC" "cher"
// matches "B\xC3\x9C" "CHER"), whatever the process locale. Malformed bytes
// match only themselves.
bool SameText(std::string_view aLeft, std::string_view aRight);
bool StartsText(std::string_view aPrefix, std::string_view aText);
// Position of aNeedle in aText ignoring ASCII case, or npos.
std::size_t FindText(std::string_view aText, std::string_view aNeedle, std::size_t aFrom = 0);

// Replaces every occurrence of aFrom in one left-to-right pass.
std::string ReplaceAll(std::string_view aText, std::string_view aFrom, std::string_view aTo);
std::string ReplaceAllText(std::string_view aText, std::string_view aFrom, std::string_view aTo);

// Splits at every occurrence of aSeparator; an empty text gives one empty piece.
std::vector<std::string> SplitString(std::string_view aText, std::string_view aSeparator);

// Strict decimal integers: optional leading blanks and sign, then digits only.
bool TryStrToInt(std::string_view aText, std::int32_t& aValue);
bool TryStrToInt64(std::string_view aText, std::int64_t& aValue);
std::int32_t StrToIntDef(std::string_view aText, std::int32_t aDefault);
std::int64_t StrToInt64Def(std::string_view aText, std::int64_t aDefault);
std::string IntToStr(std::int64_t aValue);

// The process-wide decimal separator of "general" number formatting.
char DecimalSeparator();
void SetDecimalSeparator(char aSeparator);
// Sets the separator from the LC_NUMERIC locale (call after setlocale).
void LoadLocaleFormat();

// Shortest general form with up to 15 significant digits ("0.1", "2.5",
// "1E20"), using the process decimal separator.
std::string FloatToStr(double aValue);
// Parses a number written with the process decimal separator; the whole text
// must be the number (no blanks, no other separator, no inf/nan).
bool TryStrToFloat(std::string_view aText, double& aValue);
// The platform's text-to-Boolean conversion: "true" true and "false" false
// (letter case ignored), any number true unless it is 0 ("2.5" and "-1"
// true, "0" and "0.0" false), anything else aDefault.
bool TextToBool(std::string_view aText, bool aDefault);
