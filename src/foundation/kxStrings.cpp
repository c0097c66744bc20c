/*
 * Implements the text helpers: byte-level ASCII trimming and casing, case-insensitive comparison
 * that decodes UTF-8 only where a non-ASCII byte appears, strict integer and float parsing, and
 * number formatting. Float text goes through the decimal separator held in gDecimalSeparator,
 * which LoadLocaleFormat or SetDecimalSeparator set. FloatToStr and TryStrToFloat both translate
 * between that separator and the '.' that snprintf and from_chars use. FindText and ReplaceAllText
 * build on SameText.
 */
#include "kxStrings.h"

#include <locale.h>
#include <wctype.h>

#include <atomic>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwctype>

#include "kxUnicode.h"

namespace {

// Starts as '.' until LoadLocaleFormat or SetDecimalSeparator changes it; reads are relaxed
// because it is a single char with no other data tied to it.
std::atomic<char> gDecimalSeparator{'.'};

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
// The unsigned comparison keeps UTF-8 lead and continuation bytes (0x80 and above) from counting
// as blanks, while controls such as '\t', '\r' and '\n' do count.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

template <typename Int>
bool TryParseInt(std::string_view aText, Int& aValue) {
  // Only plain spaces are skipped, not tabs. One '+' is allowed because from_chars accepts only
  // '-'. Example: " +42" parses to 42, while "4 2" fails because ptr stops before the end.
  std::size_t i = 0;
  while (i < aText.size() && aText[i] == ' ') ++i;
  if (i < aText.size() && aText[i] == '+') ++i;
  const char* first = aText.data() + i;
  const char* last = aText.data() + aText.size();
  // An empty text, or one made only of spaces and a '+', is rejected here.
  if (first == last) return false;
  Int v{};
  const auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || ptr != last) return false;
  // from_chars accepts "-" only; reject "+-5".
  if (i > 0 && aText[i - 1] == '+' && *first == '-') return false;
  // aValue is written only on success, so a caller's prior value survives a failed parse.
  aValue = v;
  return true;
}

}  // namespace

std::string TrimLeft(std::string_view aText) {
  std::size_t b = 0;
  while (b < aText.size() && IsBlank(aText[b])) ++b;
  return std::string(aText.substr(b));
}

std::string TrimRight(std::string_view aText) {
  std::size_t e = aText.size();
  while (e > 0 && IsBlank(aText[e - 1])) --e;
  return std::string(aText.substr(0, e));
}

std::string Trim(std::string_view aText) { return std::string(TrimView(aText)); }

std::string LowerCase(std::string_view aText) {
  std::string s(aText);
  for (char& c : s) c = AsciiLower(c);
  return s;
}

std::string UpperCase(std::string_view aText) {
  std::string s(aText);
  for (char& c : s) c = AsciiUpper(c);
  return s;
}

namespace {

// The case rules of Unicode, independent of the locale the process runs
// in (glibc's built-in C.UTF-8); ASCII rules only if it is missing.
locale_t UnicodeCaseLocale() {
  // Created once through thread-safe static initialisation and never freed. A null result means
  // the locale is unavailable, and FoldCase then falls back to ASCII.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

// Upper then lower, so the forms of one letter (final and medial sigma)
// meet in one.
char32_t FoldCase(char32_t aCode) {
  const locale_t locale = UnicodeCaseLocale();
  if (!locale) return aCode < 0x80 ? static_cast<char32_t>(AsciiLower(static_cast<char>(aCode))) : aCode;
  return static_cast<char32_t>(
      towlower_l(towupper_l(static_cast<wint_t>(aCode), locale), locale));
}

}  // namespace

bool SameText(std::string_view aLeft, std::string_view aRight) {
  std::size_t i = 0, j = 0;
  while (i < aLeft.size() && j < aRight.size()) {
    const auto a = static_cast<unsigned char>(aLeft[i]);
    const auto b = static_cast<unsigned char>(aRight[j]);
    if (a < 0x80 && b < 0x80) {
      if (AsciiLower(static_cast<char>(a)) != AsciiLower(static_cast<char>(b))) return false;
      ++i, ++j;
      continue;
    }
    // Remembers where each code point starts, so a malformed sequence can be compared by its raw
    // bytes.
    const std::size_t fromI = i, fromJ = j;
    const char32_t x = NextUTF8(aLeft, i);
    const char32_t y = NextUTF8(aRight, j);
    // 0xFFFD marks bytes that NextUTF8 could not decode. Such spans must match byte for byte and
    // never fold to each other.
    if (x == 0xFFFD || y == 0xFFFD) {
      if (aLeft.substr(fromI, i - fromI) != aRight.substr(fromJ, j - fromJ)) return false;
    } else if (x != y && FoldCase(x) != FoldCase(y)) {
      return false;
    }
  }
  // Both texts must be used up together: "ab" against "abc" leaves the loop with j short, and the
  // result is false.
  return i == aLeft.size() && j == aRight.size();
}

bool SameAsciiText(std::string_view aLeft, std::string_view aRight) {
  if (aLeft.size() != aRight.size()) return false;
  for (std::size_t i = 0; i < aLeft.size(); ++i)
    if (AsciiLower(aLeft[i]) != AsciiLower(aRight[i])) return false;
  return true;
}

bool StartsText(std::string_view aPrefix, std::string_view aText) {
  // Only the first aPrefix.size() bytes of aText are compared, so the prefix is matched by its
  // byte length.
  return aText.size() >= aPrefix.size() && SameText(aText.substr(0, aPrefix.size()), aPrefix);
}

std::size_t FindText(std::string_view aText, std::string_view aNeedle, std::size_t aFrom) {
  // An empty needle matches at aFrom itself, provided aFrom is within the text.
  if (aNeedle.empty()) return aFrom <= aText.size() ? aFrom : std::string_view::npos;
  for (std::size_t i = aFrom; i + aNeedle.size() <= aText.size(); ++i)
    if (SameText(aText.substr(i, aNeedle.size()), aNeedle)) return i;
  return std::string_view::npos;
}

namespace {
template <typename Finder>
std::string ReplaceWith(std::string_view aText, std::string_view aFrom, std::string_view aTo,
                        Finder find) {
  // An empty search text would never advance pos, so the text is returned unchanged.
  if (aFrom.empty()) return std::string(aText);
  std::string out;
  out.reserve(aText.size());
  std::size_t pos = 0;
  for (std::size_t hit = find(aText, aFrom, 0); hit != std::string_view::npos;
       hit = find(aText, aFrom, pos)) {
    out.append(aText.substr(pos, hit - pos));
    out.append(aTo);
    // Searching resumes after each match, so matches never overlap and inserted text is never
    // rescanned: replacing "aa" with "b" in "aaa" gives "ba".
    pos = hit + aFrom.size();
  }
  out.append(aText.substr(pos));
  return out;
}
}  // namespace

std::string ReplaceAll(std::string_view aText, std::string_view aFrom, std::string_view aTo) {
  return ReplaceWith(aText, aFrom, aTo, [](std::string_view t, std::string_view n, std::size_t f) {
    return t.find(n, f);
  });
}

std::string ReplaceAllText(std::string_view aText, std::string_view aFrom, std::string_view aTo) {
  return ReplaceWith(aText, aFrom, aTo, [](std::string_view t, std::string_view n, std::size_t f) {
    return FindText(t, n, f);
  });
}

std::vector<std::string> SplitString(std::string_view aText, std::string_view aSeparator) {
  std::vector<std::string> parts;
  if (aSeparator.empty()) {
    parts.emplace_back(aText);
    return parts;
  }
  std::size_t pos = 0;
  // Example: "a,,b" split at "," gives "a", "", "b"; a trailing separator yields a trailing empty
  // piece.
  for (std::size_t hit = aText.find(aSeparator); hit != std::string_view::npos;
       hit = aText.find(aSeparator, pos)) {
    parts.emplace_back(aText.substr(pos, hit - pos));
    pos = hit + aSeparator.size();
  }
  parts.emplace_back(aText.substr(pos));
  return parts;
}

bool TryStrToInt(std::string_view aText, std::int32_t& aValue) { return TryParseInt(aText, aValue); }
bool TryStrToInt64(std::string_view aText, std::int64_t& aValue) { return TryParseInt(aText, aValue); }

std::int32_t StrToIntDef(std::string_view aText, std::int32_t aDefault) {
  std::int32_t v;
  return TryStrToInt(aText, v) ? v : aDefault;
}

std::int64_t StrToInt64Def(std::string_view aText, std::int64_t aDefault) {
  std::int64_t v;
  return TryStrToInt64(aText, v) ? v : aDefault;
}

std::string IntToStr(std::int64_t aValue) { return std::to_string(aValue); }

char DecimalSeparator() { return gDecimalSeparator.load(std::memory_order_relaxed); }
void SetDecimalSeparator(char aSeparator) { gDecimalSeparator.store(aSeparator); }

void LoadLocaleFormat() {
  const std::lconv* lc = std::localeconv();
  // Only the first byte of the locale's decimal point is used; a missing or empty one falls back
  // to '.'.
  const char sep = (lc && lc->decimal_point && lc->decimal_point[0]) ? lc->decimal_point[0] : '.';
  SetDecimalSeparator(sep);
}

std::string FloatToStr(double aValue) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", aValue);
  std::string s(buf);
  // "1.5E+020" style exponents become "1.5E20" / "1E-5".
  const std::size_t e = s.find('E');
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool neg = !exp.empty() && exp[0] == '-';
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
    while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
    s = mant + "E" + (neg ? "-" : "") + exp;
  }
  // snprintf may use the C locale's point; the process separator rules.
  for (char& c : s)
    if (c == '.' || c == ',') c = DecimalSeparator();
  return s;
}

bool TextToBool(std::string_view aText, bool aDefault) {
  if (SameText(aText, "true")) return true;
  if (SameText(aText, "false")) return false;
  double number = 0;
  // The numeric rule applies only after both words fail, so "yes", which is neither a word nor a
  // number, gives aDefault.
  if (TryStrToFloat(aText, number)) return number != 0;
  return aDefault;
}

bool TryStrToFloat(std::string_view aText, double& aValue) {
  const char sep = DecimalSeparator();
  std::string s;
  s.reserve(aText.size());
  for (char c : aText) {
    // The process separator becomes '.', the only point from_chars reads. With ',' as the
    // separator, "1,5" parses and "1.5" is rejected.
    if (c == sep) {
      s.push_back('.');
    } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E') {
      s.push_back(c);
    } else {
      return false;  // blanks, the other separator, inf/nan letters
    }
  }
  // from_chars rejects a leading '+', so one is skipped. A lone "+" or an empty text fails here.
  std::size_t i = (!s.empty() && s[0] == '+') ? 1 : 0;
  if (i == s.size()) return false;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  aValue = v;
  return true;
}
