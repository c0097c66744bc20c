/*
 * Checks the HTML helpers against fixed expected text. THTML5 wraps a title, a description, a
 * language and any added header, body and footer parts in a fixed page skeleton. DecodeHTML turns
 * character references into UTF-8 and throws EConvertError on an ampersand that starts none.
 * HTMLtext, HTMLattr, URLencode and URLdecode each escape or unescape for one context. The
 * skeleton constants are joined around the parts that vary, so each page test compares a whole
 * page byte for byte.
 */
#include "kxHTML.h"

#include <gtest/gtest.h>

namespace {

// The skeleton of every page, written out here independently of the builder.
const std::string kHead =
    "<!doctype html><!--[if lt IE 7]> <html class=\"no-js lt-ie9 lt-ie8 lt-ie7\" lang=\"en\"> "
    "<![endif]--><!--[if IE 7]>    <html class=\"no-js lt-ie9 lt-ie8\" lang=\"en\"> <![endif]-->"
    "<!--[if IE 8]>    <html class=\"no-js lt-ie9\" lang=\"en\"> <![endif]--><!--[if gt IE 8]><!--> "
    "<html class=\"no-js\" lang=\"en\"> <!--<![endif]--><head><meta charset=\"utf-8\"><meta "
    "http-equiv=\"X-UA-Compatible\" content=\"IE=edge,chrome=1\"><title>";
// kMeta follows the description's value, so it starts by closing that attribute's quote, while
// kHead stops just inside the title element.
const std::string kMeta =
    "\"><meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\"><meta "
    "name=\"format-detection\" content=\"telephone=no\"><link rel=\"stylesheet\" "
    "href=\"css/style.css\"></head><body>"
    "<!--[if lt IE 7]><p class=chromeframe>Your browser is <em>ancient!</em> <a "
    "href=\"https://browsehappy.com/\">Upgrade to a different browser</a> or <a "
    "href=\"https://www.google.com/chromeframe/?redirect=true\">install Google Chrome Frame</a> to "
    "experience this site.</p><![endif]-->";
const std::string kTail =
    "<!-- JavaScript at the bottom for fast page loading --><!-- scripts concatenated and "
    "minified via build script --><script "
    "src=\"js/plugins.js\"></script><script src=\"js/script.js\"></script><!-- end scripts -->"
    "</body></html>";

// With no parts added, no header or footer element is written, but the main division is always
// there, empty.
TEST(THTML5Test, EmptyPartsGiveTheSkeletonWithTheMainDivisionOnly) {
  const THTML5 page("Search", "Quirolex Library System Search");
  EXPECT_EQ(page.ThePage(), kHead + "Search</title><meta name=\"description\" content=\"" +
                                "Quirolex Library System Search" + kMeta +
                                "<div role=\"main\"></div>" + kTail);
}

// Every part is preceded by CRLF and parts keep the order they were added, so "a" then "b" give
// "\r\na\r\nb" inside the main division.
TEST(THTML5Test, PartsAreLinesEachAfterCRLF) {
  THTML5 page("T", "D");
  page.AddToBody("a");
  page.AddToBody("b");
  page.AddToHeader("<h>");
  page.AddToFooter("<f>");
  EXPECT_EQ(page.ThePage(), kHead + "T</title><meta name=\"description\" content=\"D" + kMeta +
                                "<header>\r\n<h></header><div role=\"main\">\r\na\r\nb</div>"
                                "<footer>\r\n<f></footer>" +
                                kTail);
}

TEST(THTML5Test, TitleAndDescriptionCannotBreakOut) {
  // The title is escaped as text and the description as an attribute, so the double quote becomes
  // &quot; and cannot close the content attribute.
  const std::string page = THTML5("a</title><script>", "x\" onload=\"y").ThePage();
  EXPECT_NE(page.find("<title>a&lt;/title&gt;&lt;script&gt;</title>"), std::string::npos);
  EXPECT_NE(page.find("content=\"x&quot; onload=&quot;y\">"), std::string::npos);
}

TEST(THTML5Test, TheLanguageIsNamedInEveryFormOfTheHtmlElement) {
  THTML5 english("T", "D");
  english.AddToBody("lang=\"en\"");  // a body's text is not the skeleton's
  // The copy keeps the body, which shows that text in the body is left alone when the language
  // changes.
  THTML5 french = english;
  french.SetLanguage("pt-BR\"");
  std::string expected = english.ThePage();
  const std::size_t body = expected.find("<div role=");
  // Only matches before the main division are replaced, and find's npos is never below body, which
  // ends the loop. The assertion allows at most four replacements, one for each form of the html
  // element in the skeleton.
  for (std::size_t at = 0, n = 0; (at = expected.find("lang=\"en\"", at)) < body; ++n) {
    // The language is escaped as an attribute too, so its trailing quote becomes &quot;.
    expected.replace(at, 9, "lang=\"pt-BR&quot;\"");
    ASSERT_LT(n, 4u);
  }
  EXPECT_EQ(french.ThePage(), expected);
}

TEST(DecodeHTMLTest, References) {
  struct {
    const char* text;
    const char* decoded;
  } cases[] = {
      {"x &amp; y", "x & y"},
      {"&lt;b&gt; &quot;q&quot;", "<b> \"q\""},
      {"&#65;", "A"},
      {"&#65", "A"},                               // the text ends the reference
      {"&#x41;&#X42;", "AB"},                      // hexadecimal form
      {"&#233;t&#233;", "\xC3\xA9t\xC3\xA9"},      // one UTF-16 unit
      {"&#128512;", "\xF0\x9F\x98\x80"},           // above 65535: a surrogate pair
      {"&#55357;", "\xEF\xBF\xBD"},                // a lone surrogate is no character
      {"&#0;", "\xEF\xBF\xBD"},
      {"&#99999999;", "\xEF\xBF\xBD"},             // past U+10FFFF
      {"&#abc;x", "&#abc;x"},                      // not a number: kept as written
      {"&#;", "&#;"},
      {"&apos; &lx &g &q", "&apos; &lx &g &q"},    // letters that start no reference
      {"&amp", "&amp"},
      {"plain text", "plain text"},
      {"", ""},
  };
  // Streaming the input names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(DecodeHTML(c.text), c.decoded) << c.text;
}

// The message shows the ampersand with the character after it, if any, and a position counted in
// UTF-16 units.
TEST(DecodeHTMLTest, AnyOtherCharacterAfterAmpersandFails) {
  struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"a &b", "Invalid HTML encoded character (&b) at position 2"},
      {"x&", "Invalid HTML encoded character (&) at position 1"},
      {"&&", "Invalid HTML encoded character (&&) at position 0"},
      // Positions count UTF-16 units: "é" is one, the emoji two.
      {"\xC3\xA9\xF0\x9F\x98\x80&\xC3\xA9", "Invalid HTML encoded character (&\xC3\xA9) at position 3"},
  };
  for (const auto& c : cases) {
    try {
      DecodeHTML(c.text);
      // ADD_FAILURE records a missing throw without leaving the loop, so the remaining cases still
      // run.
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(EncodersTest, EachContextEscapesWhatCanEndIt) {
  const std::string nasty = "<a href='x'>\"T&J\"</a> javascript:\xC3\xA9";
  EXPECT_EQ(HTMLtext(nasty), "&lt;a href='x'&gt;\"T&amp;J\"&lt;/a&gt; javascript:\xC3\xA9");
  EXPECT_EQ(HTMLattr(nasty),
            "&lt;a href=&#39;x&#39;&gt;&quot;T&amp;J&quot;&lt;/a&gt; javascript:\xC3\xA9");
  EXPECT_EQ(URLencode(nasty),
            "%3Ca%20href%3D%27x%27%3E%22T%26J%22%3C/a%3E%20javascript:%C3%A9");
  EXPECT_EQ(URLencode("a+b=c#d%e?f;g"), "a%2Bb%3Dc%23d%25e%3Ff%3Bg");
  EXPECT_EQ(URLencode("Az09-._~,:/@"), "Az09-._~,:/@");
}

TEST(EncodersTest, URLdecodeReversesURLencodeForEveryByte) {
  std::string all;
  // Every byte from 1 to 127 is included, followed by two multibyte UTF-8 sequences, so each ASCII
  // byte must survive the round trip.
  for (int c = 1; c < 128; ++c) all.push_back(static_cast<char>(c));
  all += "\xC3\xA9\xE2\x82\xAC";
  EXPECT_EQ(URLdecode(URLencode(all)), all);
}

// Malformed or incomplete escapes stay as written, and "+" stays a plus rather than becoming a
// space.
TEST(EncodersTest, URLdecodeLeavesWhatIsNoEscape) {
  struct {
    const char* text;
    const char* decoded;
  } cases[] = {
      {"a+b", "a+b"},                  // "+" is the search page's business
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%41", "%zzA"},
      {"%e9t%E9", "\xC3\xA9t\xC3\xA9"},  // not UTF-8: read as Windows-1252
      {"%C3%A9", "\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(URLdecode(c.text), c.decoded) << c.text;
}

}  // namespace
