/*
 * Builds HTML5 pages and escapes and unescapes text for them. THTML5 collects head, header, body
 * and footer fragments, each appended after a CRLF, and ThePage wraps them in a fixed skeleton
 * with the title and description escaped. The escapers measure their output first, then fill a
 * buffer of exactly that size, with separate tables for element text and attribute values.
 * DecodeHTML turns back the named references the escapers write, plus numeric ones, and throws on
 * any other "&". URL component encoding and decoding work byte by byte. Decoding falls back to
 * CP-1252 when its result is not valid UTF-8.
 */
#include "kxHTML.h"

#include <array>
#include <cstdint>

#include "kxUnicode.h"

namespace {

constexpr std::string_view kCRLF = "\r\n";

// The skeleton around the title, description and the three parts. It loads
// only files of the web root: a page asks no other host for anything.
constexpr std::string_view kPageStart =
    "<!doctype html><!--[if lt IE 7]> <html class=\"no-js lt-ie9 lt-ie8 lt-ie7\" lang=\"en\"> "
    "<![endif]--><!--[if IE 7]>    <html class=\"no-js lt-ie9 lt-ie8\" lang=\"en\"> <![endif]-->"
    "<!--[if IE 8]>    <html class=\"no-js lt-ie9\" lang=\"en\"> <![endif]--><!--[if gt IE 8]>"
    "<!--> <html class=\"no-js\" lang=\"en\"> <!--<![endif]--><head><meta charset=\"utf-8\">"
    "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge,chrome=1\"><title>";
constexpr std::string_view kAfterTitle = "</title><meta name=\"description\" content=\"";
constexpr std::string_view kAfterDescription =
    "\"><meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">"
    "<meta name=\"format-detection\" content=\"telephone=no\">"
    "<link rel=\"stylesheet\" href=\"css/style.css\">";
constexpr std::string_view kAfterHead =
    "</head><body>"
    "<!--[if lt IE 7]><p class=chromeframe>Your browser is <em>ancient!</em> "
    "<a href=\"https://browsehappy.com/\">Upgrade to a different browser</a> or "
    "<a href=\"https://www.google.com/chromeframe/?redirect=true\">install Google Chrome "
    "Frame</a> to experience this site.</p><![endif]-->";
// Scripts load at the end of the body, from paths relative to the page.
constexpr std::string_view kPageEnd =
    "<!-- JavaScript at the bottom for fast page loading -->"
    "<!-- scripts concatenated and minified via build script -->"
    "<script src=\"js/plugins.js\"></script><script src=\"js/script.js\"></script>"
    "<!-- end scripts --></body></html>";

// UTF-16 units of a UTF-8 text: one per character, two above U+FFFF.
std::size_t UTF16Length(std::string_view aText) {
  // Serves the error positions of DecodeHTML. "é" (two bytes) counts 1. A four-byte character
  // counts 2: its lead byte adds both units and its continuation bytes add none.
  std::size_t units = 0;
  for (const char ch : aText) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c & 0xC0) != 0x80) ++units;  // a lead byte or ASCII
    if (c >= 0xF0) ++units;           // four-byte form: a surrogate pair
  }
  return units;
}

// The value of a numeric reference's text ("65" or "x41"); false when it
// is not a number.
bool ParseReference(std::string_view aDigits, std::uint32_t& aValue) {
  int base = 10;
  // A leading x or X switches to hex, so "x41" and "65" both give 65. "x" alone or "" fails.
  if (!aDigits.empty() && (aDigits[0] == 'x' || aDigits[0] == 'X')) {
    base = 16;
    aDigits.remove_prefix(1);
  }
  if (aDigits.empty()) return false;
  std::uint64_t value = 0;
  for (const char c : aDigits) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    value = value * base + digit;
    // Checking after each digit keeps value within 64 bits: before the check it is at most
    // 0xFFFFFFFF times 16 plus 15.
    if (value > 0xFFFFFFFFu) return false;
  }
  aValue = static_cast<std::uint32_t>(value);
  return true;
}

// Returns -1 for any other character, which makes URLdecode keep a malformed escape as literal
// text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes a URL component keeps as they are, one flag a byte: it is asked
// of every byte of every link a page writes.
constexpr std::array<bool, 256> kKeptInComponent = [] {
  // Built at compile time. Letters, digits and "-._~,:/@" pass through; every other byte,
  // including space and all non-ASCII bytes, is percent-encoded.
  std::array<bool, 256> kept{};
  for (int c = 0; c < 256; ++c)
    kept[static_cast<std::size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  for (const char c : std::string_view("-._~,:/@")) kept[static_cast<unsigned char>(c)] = true;
  return kept;
}();

bool IsKeptInComponent(unsigned char c) { return kKeptInComponent[c]; }

}  // namespace

THTML5::THTML5(std::string_view aTitle, std::string_view aDescription)
    : zTitle(aTitle), zDescrip(aDescription) {}

void THTML5::AddToHeader(std::string_view aLine) {
  // Each added line is preceded by CRLF, so a section begins with a line break and lines are never
  // run together.
  zHeader.append(kCRLF).append(aLine);
}

void THTML5::AddToBody(std::string_view aLine) {
  zLines.append(kCRLF).append(aLine);
}

void THTML5::AddToFooter(std::string_view aLine) {
  zFooter.append(kCRLF).append(aLine);
}

std::string THTML5::ThePage() const {
  std::string page;
  // Reserves room for the fixed parts and fragments, plus 256 bytes of slack for the escaped
  // title, description and wrapping tags. A longer result simply grows the string.
  page.reserve(kPageStart.size() + kAfterDescription.size() + kPageEnd.size() + zHeader.size() +
               zLines.size() + zFooter.size() + zHead.size() + kAfterHead.size() + 256);
  // Only the exact value "en" uses the skeleton as written. Any other value, "" included, is
  // substituted.
  if (zLanguage == "en") {
    page.append(kPageStart);
  } else {
    // The skeleton names its language in each of its four <html> forms.
    const std::string lang = "lang=\"" + HTMLattr(zLanguage) + "\"";
    std::string_view rest = kPageStart;
    // Copies the text before each lang="en", then the replacement, then skips that attribute's 9
    // characters. With "de", all four occurrences become lang="de".
    for (std::size_t at; (at = rest.find("lang=\"en\"")) != std::string_view::npos;
         rest.remove_prefix(at + 9))
      page.append(rest.substr(0, at)).append(lang);
    page.append(rest);
  }
  // The title is element text and the description an attribute value, so each gets its matching
  // escape. zHead and the three fragments go in as given.
  page.append(HTMLtext(zTitle));
  page.append(kAfterTitle).append(HTMLattr(zDescrip));
  page.append(kAfterDescription).append(zHead).append(kAfterHead);
  // An empty header or footer is left out entirely, while the main div is always written, even
  // when empty.
  if (!zHeader.empty()) page.append("<header>").append(zHeader).append("</header>");
  page.append("<div role=\"main\">").append(zLines).append("</div>");
  if (!zFooter.empty()) page.append("<footer>").append(zFooter).append("</footer>");
  page.append(kPageEnd);
  return page;
}

// Only four named references are known. An "&" followed by anything other than '#', a, l, g or q
// throws EConvertError, so "&nbsp;" throws.
std::string DecodeHTML(std::string_view aText) {
  struct TNamed {
    std::string_view Ref;
    char Ch;
  };
  static constexpr std::array<TNamed, 4> kNamed = {
      {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}}};

  std::string out;
  out.reserve(aText.size());
  std::size_t i = 0;
  while (i < aText.size()) {
    const char c = aText[i];
    if (c != '&') {
      out.push_back(c);
      ++i;
      continue;
    }
    const char next = i + 1 < aText.size() ? aText[i + 1] : '\0';
    if (next == '#') {
      // A numeric reference runs to the next ';' anywhere ahead, or to the end of the text when
      // there is none; "&#65;B" gives "AB".
      const std::size_t end = aText.find(';', i + 2);
      const std::size_t stop = end == std::string_view::npos ? aText.size() : end;
      const std::string_view digits = aText.substr(i + 2, stop - i - 2);
      std::uint32_t value = 0;
      if (ParseReference(digits, value)) {
        // Zero, surrogates and values past Unicode are no characters.
        AppendUTF8(out, value == 0 || value > 0x10FFFF ? U'\uFFFD' : static_cast<char32_t>(value));
      } else {
        // A reference that does not parse is kept as text, with its ';' when one was found:
        // "&#zz;" stays "&#zz;".
        out.append(aText.substr(i, stop - i));
        if (end != std::string_view::npos) out.push_back(';');
      }
      i = end == std::string_view::npos ? aText.size() : end + 1;
      continue;
    }
    if (next == 'a' || next == 'l' || next == 'g' || next == 'q') {
      bool named = false;
      for (const TNamed& n : kNamed) {
        // Matches against the rest of the text, so "&amp" without ';' is no match. It comes out as
        // "&a" followed by the rest copied as is.
        if (aText.substr(i).starts_with(n.Ref)) {
          out.push_back(n.Ch);
          i += n.Ref.size();
          named = true;
          break;
        }
      }
      if (!named) {  // not a reference after all: keep "&" and the letter
        out.append(aText.substr(i, 2));
        i += 2;
      }
      continue;
    }
    // The "&" and the whole character after it (UTF-8), or "&" alone at the end.
    std::size_t len = 1;
    if (i + 1 < aText.size()) {
      ++len;
      // Continuation bytes (10xxxxxx) are included, so the message shows a whole UTF-8 character,
      // not part of one.
      while (i + len < aText.size() && (static_cast<unsigned char>(aText[i + len]) & 0xC0) == 0x80)
        ++len;
    }
    // The position counts the UTF-16 units before the "&", so "é&x" reports position 1.
    throw EConvertError("Invalid HTML encoded character (" + std::string(aText.substr(i, len)) +
                        ") at position " + std::to_string(UTF16Length(aText.substr(0, i))));
  }
  return out;
}

namespace {
// What escaping adds to each byte: for element content, and for attributes.
struct TGrowth {
  // Extra bytes each input byte needs, 0 for bytes copied as they are. The attribute table also
  // covers both quote characters.
  std::uint8_t Text[256] = {};
  std::uint8_t Attr[256] = {};
  constexpr TGrowth() {
    Text[std::uint8_t{'&'}] = Attr[std::uint8_t{'&'}] = 4;  // &amp;
    Text[std::uint8_t{'<'}] = Attr[std::uint8_t{'<'}] = 3;  // &lt;
    Text[std::uint8_t{'>'}] = Attr[std::uint8_t{'>'}] = 3;  // &gt;
    Attr[std::uint8_t{'"'}] = 5;                            // &quot;
    Attr[std::uint8_t{'\''}] = 4;                           // &#39;
  }
};
constexpr TGrowth kGrowth;

// Measures first, so text with nothing to escape (most values) is one copy
// and the rest is written into a buffer of the right size.
void xEscapeAppend(std::string& aOut, std::string_view aText, bool aQuotes) {
  // The size pass and the write pass read the same table, so the resized tail is filled exactly.
  // "a<b" needs 3 extra bytes and grows to the 6 bytes of "a&lt;b".
  const std::uint8_t* growth = aQuotes ? kGrowth.Attr : kGrowth.Text;
  std::size_t extra = 0;
  for (const char c : aText) extra += growth[static_cast<unsigned char>(c)];
  if (extra == 0) {
    aOut.append(aText);
    return;
  }
  const std::size_t start = aOut.size();
  aOut.resize(start + aText.size() + extra);
  char* o = aOut.data() + start;
  auto put = [&o](std::string_view aForm) {
    for (const char f : aForm) *o++ = f;
  };
  for (const char c : aText) {
    if (growth[static_cast<unsigned char>(c)] == 0) {
      *o++ = c;
      continue;
    }
    // Only bytes with nonzero growth reach the switch, so default is reached only by the
    // apostrophe, in attribute mode.
    switch (c) {
      case '&': put("&amp;"); break;
      case '<': put("&lt;"); break;
      case '>': put("&gt;"); break;
      case '"': put("&quot;"); break;
      default: put("&#39;"); break;  // "'"
    }
  }
}

std::string xEscape(std::string_view aText, bool aQuotes) {
  std::string out;
  xEscapeAppend(out, aText, aQuotes);
  return out;
}
}  // namespace

std::string HTMLtext(std::string_view aText) { return xEscape(aText, false); }

std::string HTMLattr(std::string_view aText) { return xEscape(aText, true); }

void AppendHTMLtext(std::string& aOut, std::string_view aText) { xEscapeAppend(aOut, aText, false); }

void AppendHTMLattr(std::string& aOut, std::string_view aText) { xEscapeAppend(aOut, aText, true); }

// Two passes, like xEscapeAppend: each byte that is not kept adds 2 to the size and is written as
// %XX in uppercase hex. A space becomes %20, and the two bytes of "é" become %C3%A9.
void AppendURLencoded(std::string& aOut, std::string_view aText) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t size = aText.size();
  for (const char ch : aText)
    if (!IsKeptInComponent(static_cast<unsigned char>(ch))) size += 2;
  const std::size_t start = aOut.size();
  aOut.resize(start + size);
  char* o = aOut.data() + start;
  for (const char ch : aText) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsKeptInComponent(c)) {
      *o++ = ch;
    } else {
      *o++ = '%';
      *o++ = kHex[c >> 4];
      *o++ = kHex[c & 0x0F];
    }
  }
}

std::string URLencode(std::string_view aText) {
  std::string out;
  AppendURLencoded(out, aText);
  return out;
}

std::string URLdecode(std::string_view aText) {
  std::string out;
  out.reserve(aText.size());
  for (std::size_t i = 0; i < aText.size(); ++i) {
    // A '%' needs two characters after it. With fewer, or with a non-hex pair, the '%' is kept as
    // text, so "%zz" and a trailing "%4" stay as they are.
    if (aText[i] == '%' && i + 2 < aText.size()) {
      const int hi = HexDigit(aText[i + 1]);
      const int lo = HexDigit(aText[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    // Every other byte, '+' included, is copied unchanged.
    out.push_back(aText[i]);
  }
  // Decoded bytes that are not valid UTF-8 are read as CP-1252 and converted, so "%E9" yields "é"
  // as two UTF-8 bytes.
  return IsValidUTF8(out) ? out : CP1252ToUTF8(out);
}
