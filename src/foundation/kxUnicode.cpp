/*
 * Converts between text encodings: AppendUTF8 and NextUTF8 encode and decode one code point,
 * putting U+FFFD in place of anything malformed, and DecodeUTF8 and IsValidUTF8 build on NextUTF8.
 * BytesAsUTF8 and BytesToUTF8 turn bytes of unknown encoding into UTF-8, choosing by byte-order
 * mark, then by UTF-8 validity, and falling back to Windows-1252. ToNFC and FoldForSearch use
 * ICU's normalizers for a canonical form and for a case- and accent-free form used in matching,
 * and return the input unchanged when ICU gives no normalizer.
 */
#include "kxUnicode.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

void AppendUTF8(std::string& aOut, char32_t aCode) {
  // Surrogates and values past U+10FFFF cannot be encoded, so they become U+FFFD. Example: U+00E9
  // takes the two-byte branch, giving 0xC3 then 0xA9.
  if ((aCode >= 0xD800 && aCode <= 0xDFFF) || aCode > 0x10FFFF) aCode = 0xFFFD;
  if (aCode < 0x80) {
    aOut.push_back(static_cast<char>(aCode));
  } else if (aCode < 0x800) {
    aOut.push_back(static_cast<char>(0xC0 | (aCode >> 6)));
    aOut.push_back(static_cast<char>(0x80 | (aCode & 0x3F)));
  } else if (aCode < 0x10000) {
    aOut.push_back(static_cast<char>(0xE0 | (aCode >> 12)));
    aOut.push_back(static_cast<char>(0x80 | ((aCode >> 6) & 0x3F)));
    aOut.push_back(static_cast<char>(0x80 | (aCode & 0x3F)));
  } else {
    aOut.push_back(static_cast<char>(0xF0 | (aCode >> 18)));
    aOut.push_back(static_cast<char>(0x80 | ((aCode >> 12) & 0x3F)));
    aOut.push_back(static_cast<char>(0x80 | ((aCode >> 6) & 0x3F)));
    aOut.push_back(static_cast<char>(0x80 | (aCode & 0x3F)));
  }
}

char32_t NextUTF8(std::string_view aText, std::size_t& aPos) {
  constexpr char32_t kReplacement = 0xFFFD;
  // Precondition: aPos < aText.size(). The lead byte is always consumed, so a caller's loop always
  // advances.
  const auto lead = static_cast<unsigned char>(aText[aPos++]);
  if (lead < 0x80) return lead;
  // The length the lead byte announces, and the range its second byte
  // must fall in to exclude overlong forms, surrogates and values above
  // U+10FFFF (the table of well-formed sequences in the Unicode standard).
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
    // Example: E0 80 80 would be an overlong form; 0x80 lies below the low bound 0xA0, so U+FFFD
    // comes back with aPos on the second byte.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kReplacement;  // a stray continuation byte or an impossible lead
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (aPos >= aText.size()) return kReplacement;
    const auto next = static_cast<unsigned char>(aText[aPos]);
    // Leaving the bad byte unconsumed lets the next call read it as the start of a new character.
    if (next < low || next > high) return kReplacement;  // not consumed
    code = (code << 6) | (next & 0x3F);
    ++aPos;
    // Only the second byte has a narrowed range; later ones are plain continuation bytes.
    low = 0x80, high = 0xBF;
  }
  return code;
}

std::u32string DecodeUTF8(std::string_view aText) {
  std::u32string out;
  // Each code point takes at least one byte, so the reserve is never too small.
  out.reserve(aText.size());
  std::size_t pos = 0;
  while (pos < aText.size()) out.push_back(NextUTF8(aText, pos));
  return out;
}

bool IsValidUTF8(std::string_view aText) {
  std::size_t pos = 0;
  while (pos < aText.size()) {
    // Replies are mostly ASCII: 32 bytes at a time, then eight, while none
    // has its high bit set.
    while (pos + 32 <= aText.size()) {
      std::uint64_t words[4];
      std::memcpy(words, aText.data() + pos, sizeof words);
      if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) break;
      pos += 32;
    }
    while (pos + 8 <= aText.size()) {
      std::uint64_t word;
      std::memcpy(&word, aText.data() + pos, sizeof word);
      if (word & 0x8080808080808080ull) break;
      pos += 8;
    }
    if (pos >= aText.size()) break;
    const auto c = static_cast<unsigned char>(aText[pos]);
    if (c < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t from = pos;
    // A real U+FFFD in the text is three bytes; a replacement is fewer or
    // does not start with its bytes.
    if (NextUTF8(aText, pos) == 0xFFFD && aText.substr(from, pos - from) != "\xEF\xBF\xBD")
      return false;
  }
  return true;
}

TBOM DetectBOM(std::string_view aBytes) {
  // The result's Length is how many bytes of mark the callers skip.
  if (aBytes.starts_with(kUTF8BOM)) return {TTextEncoding::UTF8, 3};
  if (aBytes.starts_with("\xFF\xFE")) return {TTextEncoding::UTF16LE, 2};
  if (aBytes.starts_with("\xFE\xFF")) return {TTextEncoding::UTF16BE, 2};
  return {};
}

std::optional<std::string_view> BytesAsUTF8(std::string_view aBytes) {
  const TBOM bom = DetectBOM(aBytes);
  // A UTF-16 mark rules out UTF-8 even when the rest happens to be valid UTF-8.
  const bool utf16 = bom.Encoding == TTextEncoding::UTF16LE || bom.Encoding == TTextEncoding::UTF16BE;
  const std::string_view rest = aBytes.substr(bom.Length);
  if (utf16 || !IsValidUTF8(rest)) return std::nullopt;
  // The view points into aBytes, past any UTF-8 mark, and lives only as long as aBytes.
  return rest;
}

std::string BytesToUTF8(std::string_view aBytes) {
  if (const std::optional<std::string_view> text = BytesAsUTF8(aBytes)) return std::string(*text);
  const TBOM bom = DetectBOM(aBytes);
  const std::string_view rest = aBytes.substr(bom.Length);
  switch (bom.Encoding) {
    case TTextEncoding::UTF16LE:
      return UTF16ToUTF8(rest, false);
    case TTextEncoding::UTF16BE:
      return UTF16ToUTF8(rest, true);
    case TTextEncoding::UTF8:  // promises UTF-8 but does not make it so
    case TTextEncoding::Unmarked:
      break;
  }
  // Every byte maps to some code point here, so this last step cannot fail; unmarked text that is
  // not valid UTF-8 ends up here.
  return CP1252ToUTF8(rest);
}

namespace {
// Windows-1252 0x80..0x9F; the five unassigned bytes keep their C1 code
// point, as Windows itself converts them.
constexpr std::array<char16_t, 32> kCP1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

std::string CP1252ToUTF8(std::string_view aBytes) {
  std::string out;
  // Bytes from 0x80 up take two or three bytes in UTF-8; the reserve is only a starting size and
  // the string grows beyond it as needed.
  out.reserve(aBytes.size() + aBytes.size() / 4);
  for (char ch : aBytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out.push_back(ch);
    else if (c < 0xA0)
      AppendUTF8(out, kCP1252High[c - 0x80]);
    else
      AppendUTF8(out, c);
  }
  return out;
}

std::string UTF16ToUTF8(std::string_view aBytes, bool aBigEndian) {
  std::string out;
  out.reserve(aBytes.size());
  // An odd trailing byte is ignored.
  const std::size_t units = aBytes.size() / 2;
  auto unit = [&](std::size_t k) -> char16_t {
    const auto b0 = static_cast<unsigned char>(aBytes[2 * k]);
    const auto b1 = static_cast<unsigned char>(aBytes[2 * k + 1]);
    return static_cast<char16_t>(aBigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
  };
  for (std::size_t k = 0; k < units; ++k) {
    const char16_t u = unit(k);
    // A high surrogate joins the next unit only when that one is a low surrogate. Example: D83D
    // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, written as four UTF-8 bytes.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const char16_t low = unit(k + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUTF8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
        ++k;
        continue;
      }
    }
    // A lone high or low surrogate becomes U+FFFD; the unit after an unpaired high surrogate is
    // read on its own.
    AppendUTF8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t{0xFFFD} : char32_t{u});
  }
  return out;
}

// --- Search matching ---

namespace {

bool IsASCII(std::string_view aText) {
  // ASCII text is already in NFC, and folds by lowercasing A to Z alone, so callers skip ICU for
  // it.
  return std::all_of(aText.begin(), aText.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ICU works in UTF-16; its UTF-8 reader turns malformed bytes into U+FFFD.
icu::UnicodeString Normalized(const icu::Normalizer2& aForm, std::string_view aText) {
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(aText.data(), static_cast<int32_t>(aText.size())));
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = aForm.normalize(text, status);
  // When normalizing fails, the converted but unnormalized text is returned.
  return U_SUCCESS(status) ? out : text;
}

const icu::Normalizer2* Form(bool aComposed) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* form =
      aComposed ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
  // The instances belong to ICU, not to the caller; null makes the callers return their input
  // unchanged.
  return U_SUCCESS(status) ? form : nullptr;
}

}  // namespace

std::string ToNFC(std::string_view aText) {
  if (IsASCII(aText)) return std::string(aText);
  const icu::Normalizer2* nfc = Form(true);
  std::string out;
  if (!nfc) return out.assign(aText);
  Normalized(*nfc, aText).toUTF8String(out);
  return out;
}

std::string FoldForSearch(std::string_view aText) {
  if (IsASCII(aText)) {
    std::string out(aText);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
  }
  const icu::Normalizer2* nfd = Form(false);
  const icu::Normalizer2* nfc = Form(true);
  std::string out;
  if (!nfd || !nfc) return out.assign(aText);
  const icu::UnicodeString decomposed = Normalized(*nfd, aText);
  icu::UnicodeString bare;
  // The index moves by one or two UTF-16 units, so a supplementary character is always taken
  // whole.
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    // After NFD, accents are separate non-spacing marks, so dropping them turns "é" into "e".
    // u_foldCase maps one code point to one, so foldings that would lengthen the text, such as ß
    // to ss, are not applied.
    if (u_charType(c) == U_NON_SPACING_MARK) continue;
    bare.append(u_foldCase(c, U_FOLD_CASE_DEFAULT));
  }
  UErrorCode status = U_ZERO_ERROR;
  // Recomposing to NFC makes folded text compare equal however its source was composed.
  nfc->normalize(bare, status).toUTF8String(out);
  return out;
}
