#include "kxXMLutils.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

#include "kxStrings.h"
#include "kxXMLfields.h"
#include "support/orderedTableDecode.h"

namespace {

class XMLutilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XMLnewDoc(zDoc, "root");
    zRoot = zDoc->document_element();
  }
  void TearDown() override { SetDecimalSeparator('.'); }
  IXMLDocument zDoc;
  IXMLNode zRoot;
};

TEST(XMLescape, TableHasFortyRowsInStoredOrder) {
  for (int i = 0; i < 32; ++i) {
    char expect[8];
    std::snprintf(expect, sizeof expect, "#%02X;", i);
    EXPECT_EQ(HTMLpairs[i].B, expect);
    ASSERT_EQ(HTMLpairs[i].A.size(), 1u);
    EXPECT_EQ(HTMLpairs[i].A[0], static_cast<char>(i));
  }
  EXPECT_EQ(HTMLpairs[32].B, "%20;");
  EXPECT_EQ(HTMLpairs[33].B, "&amp;");
  EXPECT_EQ(HTMLpairs[39].A, "\xC2\xAE");  // the registered sign, not U+2122
  EXPECT_EQ(HTMLpairs[39].B, "&trade;");
}

TEST(XMLescape, EncodeAndDecode) {
  struct Case {
    std::string plain, stored;
  } cases[] = {
      {"Main Street", "Main%20;Street"},
      {"a\r\nb", "a#0D;#0A;b"},
      {"a&b<c", "a&amp;b&lt;c"},
      {"\"x\" 'y'", "&quot;x&quot;%20;&apos;y&apos;"},
      {"\xC2\xA9 \xC2\xAE", "&copy;%20;&trade;"},
      {std::string("\0z", 2), "#00;z"},
      {"100% #1", "100%%20;#1"},  // % and # themselves are never escaped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XMLencode(c.plain), c.stored) << c.plain;
    EXPECT_EQ(XMLdecode(c.stored), c.plain) << c.stored;
  }
}

TEST(XMLescape, DecodeOrderQuirksThatStoredDataRelyOn) {
  // Decoding runs the rows in escaping order, not reversed.
  EXPECT_EQ(XMLdecode(XMLencode("&lt;")), "<");
  EXPECT_EQ(XMLdecode(XMLencode("a%20;b")), "a b");
  EXPECT_EQ(XMLdecode("x#0a;y"), "x\ny");        // case-insensitive
  EXPECT_EQ(XMLdecode("&AMP;&Lt;"), "&<");       // also for the & forms
  EXPECT_EQ(XMLdecode("#0G; #1"), "#0G; #1");    // not an escaped form
}

// Random values built from pieces of the escaped forms (in both cases, cut
// short, doubled "&amp;" prefixes) and plain bytes, so that rows meet,
// overlap and build on each other's output: the single pass must give
// exactly what the row-by-row table gives.
TEST(XMLescape, DecodeMatchesTheOrderedTableOnRandomValues) {
  static constexpr std::string_view kPieces[] = {
      "&",     "&amp;", "&AmP;", "amp;", "lt;",  "LT;",   "gt;",   "quot;", "apos;",
      "copy;", "trade;", "TRADE;", "&lt",  "&tr", "#",    "#0",    "#1",    "#1F;",
      "#0a;",  "#0A;",  "#20;",  "#0G;", "%",    "%20;",  "%20",   "20;",   ";",
      "0",     "1",     "a",     "F",    "e",    " ",     "\xC2",  "\xA9",  "\xC2\xAE",
      "\xFF",  {"\0", 1},
      "\xC5\xBF" /* long s, folds to "s" */, "apo\xC5\xBF;", "\xE2\x84\xAA" /* Kelvin sign */};
  std::mt19937 random(20261213);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int round = 0; round < 100000; ++round) {
    std::string value;
    for (int n = length(random); n > 0; --n) value.append(kPieces[piece(random)]);
    ASSERT_EQ(XMLdecode(value), OrderedTableDecode(value)) << "value: " << value;
  }
  // Every value the encoder writes for a plain text, as it is stored.
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 20000; ++round) {
    std::string plain;
    for (int n = length(random); n > 0; --n) plain.push_back(static_cast<char>(byte(random)));
    const std::string stored = XMLencode(plain);
    ASSERT_EQ(XMLdecode(stored), OrderedTableDecode(stored)) << "stored: " << stored;
  }
}

TEST_F(XMLutilsTest, ValueRoundTripThroughTheDom) {
  XMLsetStr(zRoot, "Street", "  Main Street  ");
  EXPECT_EQ(std::string(zRoot.child("Street").text().get()), "Main%20;Street");
  EXPECT_EQ(XMLgetStr(zRoot, "Street", "x"), "Main Street");
  XMLsetStr(zRoot, "Expr", "a&b<c");
  EXPECT_EQ(std::string(zRoot.child("Expr").text().get()), "a&amp;b&lt;c");
  EXPECT_NE(XMLdocText(zDoc).find("a&amp;amp;b&amp;lt;c"), std::string::npos);
  EXPECT_EQ(XMLgetStr(zRoot, "Expr", ""), "a&b<c");
  // The text survives serialisation and parsing.
  IXMLDocument copy;
  XMLnewDoc(copy);
  ASSERT_TRUE(XMLloadText(copy, XMLdocText(zDoc)));
  EXPECT_EQ(XMLgetStr(copy->document_element(), "expr", ""), "a&b<c");
}

TEST(XMLisName, XmlNamesWithoutAColon) {
  for (const char* name : {"root", "_x", "a-b.c9", "B\xC3\xBC" "cher", "\xE6\x97\xA5\xE6\x9C\xAC", "x\xC2\xB7y"})
    EXPECT_TRUE(XMLisName(name)) << name;
  for (const char* name : {"", "1abc", "-a", ".a", "a b", "a:b", "a<b", "a&b", "a\"b", "caf\xE9",
                           "\xC3\x97x" /* U+00D7 multiplication sign */, "\xEF\xBF\xBE" /* U+FFFE */})
    EXPECT_FALSE(XMLisName(name)) << name;
}

// A name the document could not hold is refused before anything changes,
// so the document still reads back; readers of such a name read defaults.
TEST_F(XMLutilsTest, WritersRefuseNamesTheDocumentCannotHold) {
  XMLsetStr(zRoot, "kept", "v");
  zRoot.attribute("changed").set_value("0");
  const std::string before = XMLdocText(zDoc);
  for (const char* name : {"1abc", "a b", "", "a:b"}) {
    EXPECT_THROW(XMLsetStr(zRoot, name, "x"), std::invalid_argument) << name;
    EXPECT_THROW(XMLsetAttrStr(zRoot, name, "x"), std::invalid_argument) << name;
    EXPECT_THROW(XMLfindNode(zRoot, name, true), std::invalid_argument) << name;
    EXPECT_EQ(XMLgetStr(zRoot, name, "dflt"), "dflt") << name;
  }
  EXPECT_EQ(XMLdocText(zDoc), before);
  IXMLDocument copy;
  XMLnewDoc(copy);
  EXPECT_TRUE(XMLloadText(copy, before));
}

TEST_F(XMLutilsTest, ReaderDefaults) {
  const IXMLNode nil;
  EXPECT_EQ(XMLgetStr(nil, "a", " d "), " d ");  // nil node: default untouched
  EXPECT_EQ(XMLgetStr(zRoot, "missing", " d "), "d");
  zRoot.append_child("Empty");
  EXPECT_EQ(XMLgetStr(zRoot, "Empty", " d "), "d");
  EXPECT_EQ(XMLgetInt(zRoot, "Empty", 7), 7);
  EXPECT_EQ(XMLgetAttrInt(nil, "a", 3), 3);
  EXPECT_FALSE(XMLgetBool(zRoot, "missing", false));
  // A child holding elements instead of text reads as missing.
  zRoot.append_child("Nested").append_child("Inner").text().set("1");
  EXPECT_EQ(XMLgetStr(zRoot, "Nested", "d"), "d");

  std::string v = "keep";
  EXPECT_FALSE(XMLreadValue(nil, "a", v, "d"));
  EXPECT_EQ(v, "keep");
  EXPECT_FALSE(XMLreadAttr(zRoot, "none", v));
  EXPECT_EQ(v, "");
  zRoot.append_attribute("blank").set_value("");
  EXPECT_TRUE(XMLreadAttr(zRoot, "blank", v));
}

TEST_F(XMLutilsTest, AttributeIsUntrimmedButChildIsTrimmed) {
  zRoot.append_attribute("n").set_value("12 ");
  zRoot.append_child("n").text().set("12 ");
  EXPECT_EQ(XMLgetAttrInt(zRoot, "n", -1), -1);
  EXPECT_EQ(XMLgetInt(zRoot, "n", -1), 12);
  EXPECT_EQ(XMLgetAttrStr(zRoot, "n", ""), "12");
}

TEST_F(XMLutilsTest, TypedWritersAndReaders) {
  const std::int64_t big = std::int64_t{1} << 33;
  XMLsetAttrInt64(zRoot, "big", big);
  EXPECT_EQ(XMLgetAttrInt64(zRoot, "big", 0), big);
  EXPECT_EQ(XMLgetAttrInt(zRoot, "big", -5), -5);  // out of 32-bit range
  XMLsetInt(zRoot, "i", -42);
  EXPECT_EQ(XMLgetInt(zRoot, "i", 0), -42);
  EXPECT_EQ(XMLgetInt64(zRoot, "i", 0), -42);
  XMLsetBool(zRoot, "b", true);
  EXPECT_EQ(XMLgetStr(zRoot, "b", ""), "1");
  EXPECT_TRUE(XMLgetBool(zRoot, "b", false));
  XMLsetAttrBool(zRoot, "ab", false);
  EXPECT_FALSE(XMLgetAttrBool(zRoot, "ab", true));
  XMLsetFloat(zRoot, "f", 2.25);
  EXPECT_DOUBLE_EQ(XMLgetFloat(zRoot, "f", 0), 2.25);
  XMLsetAttrFloat(zRoot, "af", 0.5);
  EXPECT_DOUBLE_EQ(XMLgetAttrFloat(zRoot, "af", 0), 0.5);
  const IXMLNode child = XMLsetStr(zRoot, "withattr", "v");
  XMLsetAttrStr(child, "id", " 7 ");
  EXPECT_EQ(XMLgetAttrStr(zRoot.child("withattr"), "id", ""), "7");
}

TEST(XMLconvert, BoolAndInt) {
  struct {
    const char* text;
    bool def, expect;
  } bools[] = {{" TRUE ", false, true}, {"0", true, false}, {"1", false, true},
               {"False", true, false}, {"yes", true, true}, {"yes", false, false},
               {"", true, true}};
  for (const auto& c : bools) EXPECT_EQ(XMLstrToBool(c.text, c.def), c.expect) << c.text;
  EXPECT_EQ(XMLstrToInt("2147483647", 0), 2147483647);
  EXPECT_EQ(XMLstrToInt("2147483648", 9), 9);
  EXPECT_EQ(XMLstrToInt("-12", 0), -12);
  EXPECT_EQ(XMLstrToInt("1x", 9), 9);
  EXPECT_EQ(XMLstrToInt("", 9), 9);
}

TEST(XMLconvert, FloatFormat) {
  struct {
    double value;
    const char* text;
  } cases[] = {{5, "5.0"},    {0.25, "0.25"},  {1.0 / 3, "0.333333333333"},
               {-1.5, "-1.5"}, {2.0 / 3, "0.666666666667"}, {1e-13, "0.0"},
               {123456789012.5, "123456789012.5"}};
  for (const auto& c : cases) EXPECT_EQ(XMLfloatToStr(c.value), c.text) << c.value;
  SetDecimalSeparator(',');
  EXPECT_EQ(XMLfloatToStr(2.5), "2,5");
  EXPECT_DOUBLE_EQ(XMLstrToFloat(" 2,5 ", 0), 2.5);
  EXPECT_DOUBLE_EQ(XMLstrToFloat("2.5", -1), -1);  // the other separator is no number
  SetDecimalSeparator('.');
  EXPECT_DOUBLE_EQ(XMLstrToFloat("2.5", -1), 2.5);
  EXPECT_DOUBLE_EQ(XMLstrToFloat("abc", -1), -1);
}

TEST_F(XMLutilsTest, DateTimesOutsideTheYears1To9999ReadAsTheDefault) {
  const struct {
    const char* Stored;
    double Read;
  } cases[] = {
      {"45000.5", 45000.5},
      {"-693593.0", -693593.0},       // 1 January of the year 1
      {"2958465.99", 2958465.99},     // 31 December 9999
      {"2958466.0", 7.0},             // the year 10000
      {"99999999999999999999", 7.0},  // 10^20 days
      {"1e300", 7.0},
      {"-1e300", 7.0},
      {"1e999", 7.0},                 // no double at all
      {"soon", 7.0},
  };
  for (const auto& c : cases) {
    XMLsetStr(zRoot, "d", c.Stored);
    XMLsetAttrStr(zRoot, "d", c.Stored);
    EXPECT_EQ(XMLgetDateTime(zRoot, "d", 7.0), c.Read) << c.Stored;
    EXPECT_EQ(XMLgetAttrDateTime(zRoot, "d", 7.0), c.Read) << c.Stored;
  }
}

TEST_F(XMLutilsTest, ReaderLookupIgnoresCaseWriterDoesNot) {
  XMLsetStr(zRoot, "Host", "one");
  EXPECT_EQ(XMLgetStr(zRoot, "host", ""), "one");
  XMLsetStr(zRoot, "host", "two");
  int hosts = 0;
  for (IXMLNode c : zRoot.children()) hosts += SameText(c.name(), "host") ? 1 : 0;
  EXPECT_EQ(hosts, 2);
  EXPECT_EQ(XMLgetStr(zRoot, "HOST", ""), "one");
  EXPECT_EQ(XMLfindNode(zRoot, "HoSt", false), zRoot.child("Host"));
  EXPECT_FALSE(XMLfindNode(zRoot, "none", false));
  EXPECT_EQ(std::string(XMLfindNode(zRoot, "made", true).name()), "made");
  EXPECT_FALSE(XMLfindNode(IXMLNode(), "made", true));
  // Letters beyond ASCII too.
  XMLsetStr(zRoot, "B\xC3\xBC" "cher", "books");
  EXPECT_EQ(XMLgetStr(zRoot, "B\xC3\x9C" "CHER", ""), "books");
}

// The name search compares ASCII names byte by byte and hands anything
// else to SameText; the two must agree, also where Unicode's case rules
// match names of different byte lengths.
// The one-pass readers give what the value readers give, name by name, on
// elements whose children and attributes hold every case the look-up has.
TEST_F(XMLutilsTest, OnePassReadsAgreeWithTheValueReaders) {
  const char* elements[] = {
      // escaped values, untrimmed text, a name in other case, a later duplicate
      "<r CC=' 12' LibID=' 3 ' LocID='3' Match='2'><title> A%20;b &amp;amp;lt; c </title>"
      "<AUTHOR>Smith#09;</AUTHOR><author>second</author><dewey/><url>x&amp;y</url></r>",
      // an instruction named like a field hides it; a child holding elements
      // or only a comment reads as the default; a comment and text between
      "<r><?title no?><title>hidden</title><isbn><b>1</b></isbn><gmd><!--c--></gmd>"
      "words<!--n--><dewey>  </dewey></r>",
      // names beyond ASCII: the Kelvin sign matches "k", the long s matches "s"
      "<r \xE2\x84\xAA='kelvin'><\xE2\x84\xAA>kelvin</\xE2\x84\xAA><x\xC5\xBFy>long s</x\xC5\xBFy>"
      "<\xC3\xA9t\xC3\xA9>summer</\xC3\xA9t\xC3\xA9></r>",
      // an element holding only text has no children to find
      "<r>only text</r>",
      "<r/>",
      // attributes in another order, one given twice (the first counts)
      "<r Match='1' LocID=' 7' CC='5' CC='6' LibID='x' cc='9'/>",
  };
  const std::string_view names[] = {"title", "Author", "author", "dewey", "url", "isbn", "gmd",
                                    "#text", "#comment", "k", "XSY", "\xC3\x89T\xC3\x89", "missing"};
  const std::string_view attrs[] = {"CC", "LibID", "LocID", "Match", "cc", "\xE2\x84\xAA", "none"};
  for (const char* element : elements) {
    ASSERT_TRUE(XMLloadText(zDoc, element)) << element;
    const IXMLNode node = zDoc->document_element();
    const char* stored[std::size(names)];
    XMLstoredValues(node, names, stored);
    std::string scratch;
    for (std::size_t i = 0; i < std::size(names); ++i)
      EXPECT_EQ(XMLstoredValue(stored[i], scratch), XMLgetStr(node, names[i], ""))
          << element << ": " << names[i];
    const char* values[std::size(attrs)];
    XMLstoredAttrs(node, attrs, values);
    for (std::size_t i = 0; i < std::size(attrs); ++i) {
      EXPECT_EQ(XMLstoredValue(values[i], scratch), XMLgetAttrStr(node, attrs[i], ""))
          << element << ": " << attrs[i];
      EXPECT_EQ(XMLstrToInt(XMLstoredValue(values[i], scratch, false), -1), XMLgetAttrInt(node, attrs[i], -1))
          << element << ": " << attrs[i];
    }
  }
  // A null node finds nothing; too many names is refused.
  const char* stored[1] = {"x"};
  XMLstoredValues(IXMLNode(), std::span(names, 1), stored);
  EXPECT_EQ(stored[0], nullptr);
  std::vector<std::string_view> many(kXMLstoredValuesMax + 1, "a");
  std::vector<const char*> room(many.size());
  EXPECT_THROW(XMLstoredValues(zRoot, many, room), std::invalid_argument);
}

// Replies are parsed with their values' text kept in the elements
// (pugi::parse_embed_pcdata); every reader must see them as it sees the same
// text parsed with text nodes, which the other tests cover.
TEST(XMLembeddedText, RepliesReadAsTheSameTextWithTextNodes) {
  const char* texts[] = {
      "<root><a>x</a><b> y%20;z </b><c/><d></d><e>a&amp;amp;lt;</e></root>",
      // text before, between and after elements; an element holding both
      "<root>lead<r CC='1'><v>1</v><m>t<b>2</b>u</m></r>tail<r><v>2</v></r></root>",
      // a section of character data before or after the text
      "<root><m>t<![CDATA[c]]></m><n><![CDATA[c]]>t</n><o><![CDATA[only]]></o></root>",
      // nesting: the text is a level of its own
      "<root><a><a><a>deep</a></a></a><b/></root>",
      "<root>only text</root>",
      "<root/>",
  };
  const std::string_view names[] = {"a", "b", "c", "d", "e", "r", "v", "m", "n", "o", "missing"};
  for (const char* text : texts) {
    IXMLDocument nodes = std::make_shared<pugi::xml_document>();
    IXMLDocument kept = std::make_shared<pugi::xml_document>();
    ASSERT_TRUE(nodes->load_string(text, pugi::parse_default)) << text;
    ASSERT_TRUE(kept->load_string(text, pugi::parse_default | pugi::parse_embed_pcdata)) << text;
    EXPECT_EQ(XMLdepth(*kept), XMLdepth(*nodes)) << text;
    // The elements of both, in document order, side by side.
    std::vector<IXMLNode> plain, embedded;
    for (const pugi::xpath_node& n : nodes->select_nodes("//*")) plain.push_back(n.node());
    for (const pugi::xpath_node& n : kept->select_nodes("//*")) embedded.push_back(n.node());
    ASSERT_EQ(plain.size(), embedded.size()) << text;
    std::string scratch;
    for (std::size_t e = 0; e < plain.size(); ++e) {
      const std::string where = std::string(text) + " at <" + plain[e].name() + "> #" + std::to_string(e);
      EXPECT_EQ(XMLdepth(embedded[e]), XMLdepth(plain[e])) << where;
      EXPECT_EQ(XMLhasContent(embedded[e]), XMLhasContent(plain[e])) << where;
      EXPECT_EQ(XMLcontentCount(embedded[e]), XMLcontentCount(plain[e])) << where;
      const char* stored[std::size(names)];
      XMLstoredValues(embedded[e], names, stored);
      for (std::size_t i = 0; i < std::size(names); ++i) {
        const std::string expected = XMLgetStr(plain[e], names[i], "dflt");
        EXPECT_EQ(XMLgetStr(embedded[e], names[i], "dflt"), expected) << where << ": " << names[i];
        EXPECT_EQ(stored[i] ? std::string(XMLstoredValue(stored[i], scratch)) : "dflt", expected)
            << where << ": " << names[i];
        EXPECT_EQ(static_cast<bool>(XMLfindNode(embedded[e], names[i], false)),
                  static_cast<bool>(XMLfindNode(plain[e], names[i], false)))
            << where << ": " << names[i];
      }
    }
    // Writing a value and emptying an element leave the same document.
    auto raw = [](const IXMLDocument& aDoc) {
      std::ostringstream out;
      aDoc->save(out, "", pugi::format_raw | pugi::format_no_declaration);
      return out.str();
    };
    for (std::size_t e = 0; e < plain.size(); ++e) {
      for (const std::string_view name : {"a", "v", "m", "new"}) {
        std::string afterPlain, afterKept;
        try { XMLsetStr(plain[e], name, "w"); afterPlain = raw(nodes); } catch (const std::exception&) { afterPlain = "threw"; }
        try { XMLsetStr(embedded[e], name, "w"); afterKept = raw(kept); } catch (const std::exception&) { afterKept = "threw"; }
        // The stamp differs between the two writes by the clock alone.
        nodes->document_element().remove_attribute("changed");
        kept->document_element().remove_attribute("changed");
        EXPECT_EQ(raw(kept), raw(nodes)) << text << " writing " << name;
        EXPECT_EQ(afterKept == "threw", afterPlain == "threw") << text << " writing " << name;
      }
    }
    for (const IXMLDocument& doc : {nodes, kept}) {
      XMLclear(doc->document_element());
      EXPECT_EQ(raw(doc), "<root/>") << text << " emptied";
    }
  }
}

TEST_F(XMLutilsTest, NameSearchAgreesWithSameTextOnEveryPair) {
  const char* names[] = {"k",  "K", "\xE2\x84\xAA" /* Kelvin sign */, "s",  "\xC5\xBF" /* long s */,
                         "ab", "AbC", "abcd", "abc", "B\xC3\xBC" "cher", "b\xC3\x9C" "CHER", "Bucher",
                         "x\xC5\xBF" "y", "XSY", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", ""};
  for (const char* child : names) {
    if (*child == '\0') continue;  // no element has an empty name
    IXMLNode parent = zRoot.append_child("p");
    parent.append_child(child).text().set("v");
    for (const char* wanted : names)
      EXPECT_EQ(static_cast<bool>(XMLfindNode(parent, wanted, false)), SameText(child, wanted))
          << "child " << child << ", looked for " << wanted;
    zRoot.remove_child(parent);
  }
  // What the general rules give, written out.
  IXMLNode parent = zRoot.append_child("p");
  parent.append_child("\xE2\x84\xAA").text().set("kelvin");
  parent.append_child("x\xC5\xBF" "y").text().set("long s");
  parent.append_child("abc").text().set("ascii");
  EXPECT_EQ(XMLgetStr(parent, "K", ""), "kelvin");
  EXPECT_EQ(XMLgetStr(parent, "XSY", ""), "long s");
  EXPECT_EQ(XMLgetStr(parent, "ABC", ""), "ascii");
  EXPECT_EQ(XMLgetStr(parent, "AB", "none"), "none");
  EXPECT_EQ(XMLgetStr(parent, "abcd", "none"), "none");

  // Other nodes go by their DOM names, except the one text node of an
  // element holding only text: that is its value, not a child.
  IXMLNode mixed = zRoot.append_child("mixed");
  mixed.append_child(pugi::node_comment).set_value("note");
  mixed.append_child(pugi::node_pcdata).set_value("words");
  EXPECT_EQ(XMLfindNode(mixed, "#COMMENT", false), mixed.first_child());
  EXPECT_EQ(XMLfindNode(mixed, "#text", false), mixed.last_child());
  // A declaration has a name in the DOM ("xml") but goes by none; an
  // instruction goes by its own.
  pugi::xml_document doc;
  doc.append_child(pugi::node_declaration);
  doc.append_child(pugi::node_pi).set_name("xml-stylesheet");
  EXPECT_FALSE(XMLfindNode(doc, "xml", false));
  EXPECT_EQ(XMLfindNode(doc, "XML-Stylesheet", false), doc.last_child());
  const IXMLNode text = zRoot.append_child("text");
  text.text().set("only");
  EXPECT_FALSE(XMLfindNode(text, "#text", false));
}

// Values with nothing to decode or trim are read in place; the others are
// decoded, then trimmed. Both ways must give what decoding and trimming the
// stored text gives.
TEST_F(XMLutilsTest, ValuesReadInPlaceOrDecodedGiveTheSame) {
  const struct {
    const char* Stored;
    const char* Str;     // XMLgetStr and XMLgetAttrStr: decoded, trimmed
    std::int32_t Child;  // XMLgetInt: trimmed
    std::int32_t Attr;   // XMLgetAttrInt: untrimmed (leading blanks pass)
  } cases[] = {
      {"plain", "plain", -1, -1},
      {"12", "12", 12, 12},
      {"  12  ", "12", 12, -1},
      {"%20;12", "12", 12, 12},
      {"12%20;", "12", 12, -1},
      {"#09;12#0A;", "12", 12, -1},
      {"a%20;b", "a b", -1, -1},
      {"%20;%20;", "", -1, -1},
      {"&amp;lt;x&gt;", "<x>", -1, -1},
      {"#1", "#1", -1, -1},       // starts like an escape, is none
      {"50%", "50%", -1, -1},
      {"&", "&", -1, -1},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    zRoot.remove_child("v");
    zRoot.remove_attribute("v");
    zRoot.append_child("v").text().set(c.Stored);
    zRoot.append_attribute("v").set_value(c.Stored);
    EXPECT_EQ(Trim(XMLdecode(c.Stored)), c.Str);
    EXPECT_EQ(XMLgetStr(zRoot, "v", "d"), c.Str);
    EXPECT_EQ(XMLgetAttrStr(zRoot, "v", "d"), c.Str);
    EXPECT_EQ(XMLgetInt(zRoot, "v", -1), c.Child);
    EXPECT_EQ(XMLgetAttrInt(zRoot, "v", -1), c.Attr);
    std::string raw;
    EXPECT_TRUE(XMLreadAttr(zRoot, "v", raw));
    EXPECT_EQ(raw, XMLdecode(c.Stored));
    EXPECT_TRUE(XMLreadValue(zRoot, "v", raw, "d"));
    EXPECT_EQ(raw, XMLdecode(c.Stored));
  }
}

TEST(XMLconvert, BoolWordsIgnoreOnlyAsciiCase) {
  const struct {
    const char* Text;
    bool Default, Read;
  } cases[] = {
      {"TrUe", false, true},
      {"\tFALSE\n", true, false},
      {"fal\xC5\xBF" "e", true, true},  // the long s is no "s" here
      {"fal\xC5\xBF" "e", false, false},
      {"\xC5\xBF", true, true},
      {"true1", false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(XMLstrToBool(c.Text, c.Default), c.Read) << c.Text;
}

TEST_F(XMLutilsTest, EveryWriteStampsTheDocumentBeyond32Bits) {
  const IXMLNode deep = zRoot.append_child("a").append_child("b");
  XMLsetStr(deep, "c", "x");
  const std::int64_t stamp = XMLgetAttrInt64(zRoot, "changed", 0);
  EXPECT_GT(stamp, std::int64_t{INT32_MAX});
  EXPECT_NEAR(static_cast<double>(stamp), static_cast<double>(XMLchangeStamp()), 2);
  zRoot.remove_attribute("changed");
  XMLsetStr(deep, "c", "x");  // unchanged value still stamps
  EXPECT_TRUE(zRoot.attribute("changed"));
  EXPECT_THROW(XMLsetStr(IXMLNode(), "c", "x"), std::invalid_argument);
}

TEST_F(XMLutilsTest, ClearAndMalformedText) {
  XMLsetStr(zRoot, "a", "1");
  XMLclear(zRoot);
  EXPECT_FALSE(zRoot.first_child());
  EXPECT_FALSE(zRoot.first_attribute());
  EXPECT_FALSE(XMLloadText(zDoc, "<root><a></root>"));
  EXPECT_FALSE(zDoc->document_element());
  EXPECT_EQ(XMLgetStr(zDoc->document_element(), "a", "d"), "d");
}

// A document nested a million levels deep (what a hostile peer can send in
// 7 MB) is measured, written, emptied and reset without recursion: the
// DOM's own recursive freeing would overflow the stack here.
TEST(XMLdeep, MillionLevelsAreHandledWithoutRecursion) {
  constexpr std::size_t kLevels = 1'000'000;
  std::string text = "<root>";
  for (std::size_t i = 0; i < kLevels; ++i) text += "<a>";
  text += "x";
  for (std::size_t i = 0; i < kLevels; ++i) text += "</a>";
  text += "</root>";
  IXMLDocument doc;
  XMLnewDoc(doc);
  ASSERT_TRUE(XMLloadText(doc, text));
  EXPECT_EQ(XMLdepth(*doc), kLevels + 2);  // root, the a elements, the text

  // Indenting would write about 10^12 blanks; the text stays as long as
  // what was read.
  EXPECT_EQ(XMLdocText(doc).size(), text.size());

  XMLclear(doc->document_element());
  EXPECT_FALSE(doc->document_element().first_child());
  EXPECT_EQ(XMLdepth(*doc), 1u);

  ASSERT_TRUE(XMLloadText(doc, text));
  XMLresetDoc(doc);
  EXPECT_STREQ(doc->document_element().name(), "root");
  EXPECT_FALSE(doc->document_element().first_child());
}

TEST(XMLdeep, DepthAndTextOfOrdinaryDocuments) {
  const struct {
    std::string_view Text;
    std::size_t Depth;
  } cases[] = {
      {"<root/>", 1},
      {"<root a='1'>text</root>", 2},  // attributes are no level
      {"<root><a><b/></a><c>x</c></root>", 3},
      {"<root><a/><b><c><d/></c></b><e/></root>", 4},  // the deepest branch counts
  };
  for (const auto& c : cases) {
    IXMLDocument doc;
    XMLnewDoc(doc);
    ASSERT_TRUE(XMLloadText(doc, c.Text)) << c.Text;
    EXPECT_EQ(XMLdepth(*doc), c.Depth) << c.Text;
  }
  EXPECT_EQ(XMLdepth(pugi::xml_node()), 0u);

  IXMLDocument doc;
  XMLnewDoc(doc);
  ASSERT_TRUE(XMLloadText(doc, "<root><a><b>x</b></a></root>"));
  EXPECT_EQ(XMLdocText(doc), "<root>\n  <a>\n    <b>x</b>\n  </a>\n</root>\n");
  EXPECT_EQ(XMLdocText(doc, true).rfind("<?xml version=\"1.0\"?>\n<root>", 0), 0u);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Address space of this process in bytes.
std::size_t AddressSpaceBytes() {
  std::size_t pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%zu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Running out of memory while the text of a document is produced reaches
// the caller; it never comes back as a text cut short. (A child process
// with a capped address space; sanitizers reserve far too much of it.)
TEST(XMLdocTextDeathTest, OutOfMemoryIsAnErrorNotAShortText) {
  constexpr std::size_t kValue = 64 * 1024 * 1024;
  IXMLDocument doc;
  XMLnewDoc(doc);
  XMLsetStr(doc->document_element(), "big", std::string(kValue, 'x'));
  auto writeWithCappedMemory = [&] {
    rlimit cap{};
    cap.rlim_cur = AddressSpaceBytes() + 96 * 1024 * 1024;
    cap.rlim_max = RLIM_INFINITY;
    setrlimit(RLIMIT_AS, &cap);
    try {
      const std::string text = XMLdocText(doc);
      std::_Exit(text.size() > kValue ? 1 : 2);  // 2: a cut document
    } catch (const std::bad_alloc&) {
      std::_Exit(3);
    }
  };
  EXPECT_EXIT(writeWithCappedMemory(), ::testing::ExitedWithCode(3), "");
}
#endif

}  // namespace
