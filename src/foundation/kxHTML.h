// The page builder of the catalogue (THTML5: one fixed HTML5 skeleton around
// a header, a body and a footer), the decoding of HTML character references,
// and the one set of output encoders that every page uses: HTML text, HTML
// attribute values and URL query components. No value reaches a page except
// through these encoders; the builder's lines themselves are markup.
//
// Thread-safety: a THTML5 belongs to one page request and is not
// synchronised; the free functions keep no state and are thread-safe.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

class THTML5 {
 public:
  // Title and description are plain text (they are escaped into the page).
  THTML5(std::string_view aTitle, std::string_view aDescription);

  // Each appends CR LF and the line (markup, inserted as it is).
  void AddToHeader(std::string_view aLine);
  void AddToBody(std::string_view aLine);
  void AddToFooter(std::string_view aLine);
  // A title known only once the page's content is (a record's own title).
  void SetTitle(std::string_view aTitle) { zTitle = aTitle; }
  // Appends aLine (markup) to the head, after the style sheet's link.
  void AddToHead(std::string_view aLine) { zHead.append(aLine); }
  // The language of the page's texts for <html lang> ("en" until set).
  void SetLanguage(std::string_view aLanguage) { zLanguage = aLanguage; }
  // The body so far, for a long listing written into it in place (each of
  // its lines after CR LF, as AddToBody writes them).
  std::string& Body() { return zLines; }

  // The whole page: the skeleton with the three parts; a part that is empty
  // leaves out its element, except the main division, which is always there.
  std::string ThePage() const;

 private:
  std::string zTitle;
  std::string zDescrip;
  std::string zHeader;
  std::string zFooter;
  std::string zLines;
  std::string zHead;    // extra head elements; none by default
  std::string zScript;  // not part of the page
  std::string zLanguage = "en";
};

// A text that does not convert (DecodeHTML's invalid references).
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Replaces the character references of a UTF-8 text: "&amp;", "&lt;",
// "&gt;", "&quot;" and numeric ones ("&#65;", "&#x41;"), the last one ending
// with the text when no ";" follows. A numeric reference to a surrogate, to
// a value above U+10FFFF or to 0 gives U+FFFD; one whose digits do not form a
// number, and an "&" followed by "a", "l", "g" or "q" that starts no known
// reference, are copied unchanged. Throws EConvertError "Invalid HTML
// encoded character (&x) at position N" for "&" followed by any other
// character or by the end (N counts UTF-16 units from 0).
std::string DecodeHTML(std::string_view aText);

// Escapes "&", "<" and ">" for element content.
std::string HTMLtext(std::string_view aText);
// Escapes "&", "<", ">", '"' and "'" for a quoted attribute value.
std::string HTMLattr(std::string_view aText);
// Percent-encodes a URL query component: ASCII letters, digits and
// "-._~,:/@" stay, every other byte (UTF-8 included) becomes %XX, so "&",
// "=", "#", "+", "%" and spaces stay inside the value.
std::string URLencode(std::string_view aText);
// The three encoders appending to aOut, for markup built in one buffer.
void AppendHTMLtext(std::string& aOut, std::string_view aText);
void AppendHTMLattr(std::string& aOut, std::string_view aText);
void AppendURLencoded(std::string& aOut, std::string_view aText);
// Reverses URLencode: every "%XX" becomes its byte ("+" stays a "+"); a "%"
// without two hex digits stays as it is. Bytes that do not form UTF-8 are
// read as Windows-1252, so the result is always valid UTF-8.
std::string URLdecode(std::string_view aText);
