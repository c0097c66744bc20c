/*
 * Tests TCFG, a settings document held as pugixml nodes and addressed by key paths whose levels
 * are split on slashes or backslashes. Each test gets a fresh TCFG and its own temporary folder.
 * Values go in and out through the Get, Set and Ensure calls. The tests then look at the raw nodes
 * through KeyNode, or at the whole document as XML, hex text, or a plain or enciphered file.
 * Reading a missing key creates its elements, so several tests check the tree's shape afterwards.
 */
#include "kxCFG.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "kxCrypto.h"
#include "kxDateTime.h"
#include "kxFiles.h"
#include "kxStrings.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty TCFG and a folder for files that goes away with the test.
class CFGTest : public ::testing::Test {
 protected:
  // The decimal separator is process-wide, and one test switches it to ','; putting '.' back keeps
  // later tests from writing and reading "2,5".
  void TearDown() override { SetDecimalSeparator('.'); }
  // Builds a file name inside this test's temporary folder.
  std::string Path(const char* aName) const { return (zDir / aName).string(); }
  // Copies the node's text into a std::string, so EXPECT_EQ compares content rather than pointers.
  static std::string Text(IXMLNode aNode) { return aNode.text().get(); }

  TTempDir zTemp;
  // zDir is initialised from zTemp, so zTemp must stay declared above it: members are built in
  // declaration order.
  const fs::path zDir = zTemp.Path();
  TCFG zCFG;
};

TEST_F(CFGTest, KeyPathsWithEitherSeparatorAddressOneElement) {
  // A backslash-separated key creates one element per level, here Folders under the document
  // element and Data under Folders.
  zCFG.SetValue("Folders\\Data", "Path", "/srv/data");
  const IXMLNode data = zCFG.KeyNode("Folders/Data");
  EXPECT_EQ(Text(data.child("Path")), "/srv/data");
  EXPECT_STREQ(data.parent().name(), "Folders");
  EXPECT_STREQ(data.parent().parent().name(), "root");

  // Leading and trailing separators, blanks around a level, and doubled or mixed separators all
  // collapse to the same two levels.
  for (const char* key : {"Folders/Data", "Folders\\Data", "/Folders/Data/", "\\Folders\\Data\\",
                          " Folders / Data ", "Folders//Data", "Folders\\/ \\Data", "//Folders///Data//"}) {
    EXPECT_EQ(zCFG.KeyNode(key), data) << key;
    EXPECT_EQ(zCFG.GetValue(key, "Path", "none"), "/srv/data") << key;
  }
  // Level names are case-sensitive; the empty key is the document element.
  EXPECT_NE(zCFG.KeyNode("folders/Data"), data);
  // A level that differs only in case is a different element, so its value reads as the default.
  EXPECT_EQ(zCFG.GetValue("folders/Data", "Path", "none"), "none");
  for (const char* key : {"", "/", " \\ / "}) EXPECT_STREQ(zCFG.KeyNode(key).name(), "root");
  // Only one "Folders" and one "Data" were ever created; "folders" is a third.
  int count = 0;
  // Only element children are counted, so other node kinds under the document element do not
  // affect the count.
  for (IXMLNode n : zCFG.KeyNode("").children()) count += n.type() == pugi::node_element;
  EXPECT_EQ(count, 2);
}

TEST_F(CFGTest, ReadingCreatesThePathAndAutoSaveWritesTheDefault) {
  // With AutoSave off, the read returns the default and creates the path a/b, but not the value
  // element c.
  EXPECT_EQ(zCFG.GetValue("a/b", "c", "dflt"), "dflt");
  // Walks the tree with child() so this check does not itself go through TCFG's key handling.
  IXMLNode b = zCFG.KeyNode("")
                   .child("a")
                   .child("b");
  ASSERT_TRUE(b);
  EXPECT_FALSE(b.child("c"));

  // With AutoSave on, the same read stores the default, and an integer default is stored as its
  // decimal text.
  zCFG.SetAutoSave(true);
  EXPECT_EQ(zCFG.GetValue("a/b", "c", "dflt"), "dflt");
  EXPECT_EQ(Text(b.child("c")), "dflt");
  EXPECT_EQ(zCFG.GetValue("a/b", "i", 42), 42);
  EXPECT_EQ(Text(b.child("i")), "42");
}

// A key level or name that is no XML name: writers throw before anything
// changes (the document would not read back), readers read the default and
// store nothing, even with AutoSave and ForceDefault on.
TEST_F(CFGTest, KeysThatAreNoXMLNamesAreRefused) {
  zCFG.SetValue("Folders", "Data", "x");
  // Every refused call below must leave this text byte for byte the same, including the change
  // stamp.
  const std::string before = zCFG.XML();
  // Both switches are on, so a reader that accepted these names would store its default.
  zCFG.SetAutoSave(true);
  zCFG.SetForceDefault(true);
  const struct {
    const char* Key;
    const char* Name;
  } cases[] = {{"Folders/1st", "Data"}, {"My Folders", "Data"}, {"Folders", "bad name"}, {"Folders", "9"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Key) + " | " + c.Name);
    EXPECT_THROW(zCFG.SetValue(c.Key, c.Name, "v"), std::invalid_argument);
    EXPECT_THROW(zCFG.SetAttr(c.Key, c.Name, "v"), std::invalid_argument);
    EXPECT_THROW(zCFG.EnsureValue(c.Key, c.Name, "v"), std::invalid_argument);
    EXPECT_EQ(zCFG.GetValue(c.Key, c.Name, "dflt"), "dflt");
    // For these names the string GetAttr gives "", not the default, even with ForceDefault on.
    EXPECT_EQ(zCFG.GetAttr(c.Key, c.Name, "dflt"), "");
    EXPECT_EQ(zCFG.XML(), before);
  }
  TCFG copy;
  // After all the refused calls, the document still parses in a fresh TCFG.
  EXPECT_NO_THROW(copy.SetXML(zCFG.XML()));
}

TEST_F(CFGTest, EmptyOrBlankValuesReadAsMissing) {
  zCFG.SetValue("k", "blank", "   ");
  // Written straight through pugixml; "%20;" is the form TCFG uses for a stored blank, so this
  // element holds two blanks.
  zCFG.KeyNode("k").append_child("spaces").text().set("%20;%20;");  // stored blanks
  // An element with no text at all.
  zCFG.KeyNode("k").append_child("empty");
  for (const char* name : {"blank", "spaces", "empty", "absent"}) {
    EXPECT_EQ(zCFG.GetValue("k", name, "d"), "d") << name;
    EXPECT_EQ(zCFG.GetValue("k", name, 7), 7) << name;
    // Blank or empty text does not read as false: the Boolean default true comes back.
    EXPECT_TRUE(zCFG.GetValue("k", name, true)) << name;
  }
}

TEST_F(CFGTest, TypedValuesAreStoredAsText) {
  zCFG.SetValue("t", "int", -123);
  zCFG.SetValue("t", "true", true);
  zCFG.SetValue("t", "false", false);
  zCFG.SetValue("t", "single", 0.1f);
  // The day gives serial 45352 and noon adds 0.5.
  zCFG.SetValue("t", "date", EncodeDateTime({2024, 3, 1, 12, 0, 0, 0}));
  zCFG.SetValue("t", "str", "  a & b  ");
  // The list holds an item with quotes, an item containing the 0x1E item separator, and a trailing
  // empty item.
  zCFG.SetValue("t", "list", TStringList{"x", "say \"hi\"", "a\x1E" "b", ""});
  const IXMLNode t = zCFG.KeyNode("t");
  // Stored text carries TCFG's own escapes: a blank becomes "%20;", the separator becomes "#1E;",
  // and & and quotes become entities.
  const struct {
    const char* name;
    const char* stored;
  } rows[] = {
      {"int", "-123"},
      {"true", "1"},
      {"false", "0"},
      {"single", "0.100000001490116"},  // widened float shows its rounding
      {"date", "45352.5"},              // days since 1899-12-30
      {"str", "a%20;&amp;%20;b"},       // trimmed, then escaped
      {"list", "x#1E;&quot;say%20;&quot;&quot;hi&quot;&quot;&quot;#1E;&quot;a#1E;b&quot;"},
  };
  for (const auto& r : rows) EXPECT_EQ(Text(t.child(r.name)), r.stored) << r.name;

  EXPECT_EQ(zCFG.GetValue("t", "int", 0), -123);
  EXPECT_TRUE(zCFG.GetValue("t", "true", false));
  EXPECT_FALSE(zCFG.GetValue("t", "false", true));
  // The float is widened to double when it is written and narrowed again when it is read, so it
  // compares equal as a float.
  EXPECT_FLOAT_EQ(zCFG.GetValue("t", "single", 0.0f), 0.1f);
  EXPECT_DOUBLE_EQ(zCFG.GetValue("t", "date", 0.0), 45352.5);
  EXPECT_EQ(zCFG.GetValue("t", "str", ""), "a & b");
  // The target starts with an item, to show that GetList replaces the contents rather than
  // appending.
  TStringList list{"old"};
  zCFG.GetList("t", "list", list);
  // The trailing empty item is trimmed away with the stored text's end.
  EXPECT_EQ(list, (TStringList{"x", "say \"hi\"", "a\x1E" "b"}));
  zCFG.GetList("t", "nolist", list);
  EXPECT_TRUE(list.empty());

  // Text that does not convert gives the default; only "1" is true.
  zCFG.SetValue("t", "word", "12x");
  zCFG.SetValue("t", "yes", "true");
  EXPECT_EQ(zCFG.GetValue("t", "word", 5), 5);
  EXPECT_FLOAT_EQ(zCFG.GetValue("t", "word", 2.5f), 2.5f);
  EXPECT_DOUBLE_EQ(zCFG.GetValue("t", "word", 9.0), 9.0);
  // Non-blank text other than "1" reads false, not the default.
  EXPECT_FALSE(zCFG.GetValue("t", "yes", true));

  // Reals follow the process's decimal separator both ways.
  SetDecimalSeparator(',');
  // With ',' as the separator, 2.5 is written as "2,5" and parsed back from it.
  zCFG.SetValue("t", "comma", 2.5);
  EXPECT_EQ(Text(t.child("comma")), "2,5");
  EXPECT_DOUBLE_EQ(zCFG.GetValue("t", "comma", 0.0), 2.5);
}

TEST_F(CFGTest, EnsureNeverOverwrites) {
  zCFG.SetValue("e", "v", "keep");
  // None of the string, integer or Boolean Ensure calls replaces a value that is already there.
  zCFG.EnsureValue("e", "v", "new");
  zCFG.EnsureValue("e", "v", 5);
  zCFG.EnsureValue("e", "v", false);
  EXPECT_EQ(zCFG.GetValue("e", "v", ""), "keep");

  zCFG.SetValue("e", "blank", "");
  // An element with empty text counts as missing, so EnsureValue fills it.
  zCFG.EnsureValue("e", "blank", "filled");
  zCFG.EnsureValue("e", "flag", false);  // a missing Boolean is written as "0"
  zCFG.EnsureValue("e", "none", "");     // nothing to write
  EXPECT_EQ(zCFG.GetValue("e", "blank", ""), "filled");
  EXPECT_EQ(Text(zCFG.KeyNode("e").child("flag")), "0");
  EXPECT_FALSE(zCFG.KeyNode("e").child("none"));

  // Unlike an empty element, an attribute with an empty value counts as present for EnsureAttr.
  zCFG.KeyNode("e").append_attribute("empty");
  zCFG.SetAttr("e", "set", 1);
  zCFG.EnsureAttr("e", "empty", "x");
  zCFG.EnsureAttr("e", "set", 2);
  zCFG.EnsureAttr("e", "new", 0.5);
  const IXMLNode e = zCFG.KeyNode("e");
  EXPECT_STREQ(e.attribute("empty").value(), "");
  EXPECT_STREQ(e.attribute("set").value(), "1");
  EXPECT_STREQ(e.attribute("new").value(), "0.5");
}

TEST_F(CFGTest, GetAttrWithAndWithoutForceDefault) {
  // A new TCFG starts with ForceDefault on.
  ASSERT_TRUE(zCFG.ForceDefault());
  // With ForceDefault on, reading a missing attribute stores the default, so the next read returns
  // the stored value.
  EXPECT_EQ(zCFG.GetAttr("g", "s", "dflt"), "dflt");
  EXPECT_STREQ(zCFG.KeyNode("g").attribute("s").value(), "dflt");
  EXPECT_EQ(zCFG.GetAttr("g", "s", "other"), "dflt");  // now present

  zCFG.SetForceDefault(false);
  // With ForceDefault off, a missing attribute reads "" for a string and false for a Boolean,
  // while integer and real reads return their defaults.
  EXPECT_EQ(zCFG.GetAttr("g", "missing", "dflt"), "");
  EXPECT_FALSE(zCFG.GetAttr("g", "missing", true));
  EXPECT_EQ(zCFG.GetAttr("g", "missing", 17), 17);
  EXPECT_DOUBLE_EQ(zCFG.GetAttr("g", "missing", 1.5), 1.5);
  EXPECT_FALSE(zCFG.KeyNode("g").attribute("missing"));

  // Items holding a comma and a quote come back intact through the attribute form.
  zCFG.SetAttr("g", "list", TStringList{"a", "b,c", "d\"e"});
  EXPECT_EQ(zCFG.GetAttr("g", "list"), (TStringList{"a", "b,c", "d\"e"}));
  EXPECT_TRUE(zCFG.GetAttr("g", "nolist").empty());
}

// Every write is seen in Changed, whether TCFG or the value helpers wrote
// last: both stamp whole seconds (beyond the 32-bit range today).
TEST_F(CFGTest, EveryWriteStampsChangedInSeconds) {
  // The stamp is compared in whole seconds from the same clock.
  const std::int64_t now = DateTimeToSeconds(Now());
  // A time past INT32_MAX means a stamp cut to 32 bits would fail the check.
  ASSERT_GT(now, std::int64_t{INT32_MAX});
  // Checks that the stamp is within five seconds of now, then resets it to "0", so the next writer
  // must stamp it again.
  const auto expectFresh = [&](const char* aWriter) {
    EXPECT_NEAR(static_cast<double>(zCFG.Changed()), static_cast<double>(now), 5) << aWriter;
    zCFG.KeyNode("").attribute("changed").set_value("0");
  };
  zCFG.SetValue("s", "v", 1);
  expectFresh("SetValue");
  zCFG.SetAttr("s", "a", "x");
  expectFresh("SetAttr");
  // The helper writes through the node, not through TCFG, and still stamps the document element.
  XMLsetStr(zCFG.KeyNode("s"), "helper", "y");
  expectFresh("XMLsetStr");
  // Replacing the document stamps the new document element as well.
  zCFG.SetXML("<root><k>1</k></root>");
  expectFresh("SetXML");

  // The document's own "UTC" attribute, when present, is what UTC reads.
  EXPECT_NEAR(zCFG.UTC(), Now(), 1.0 / 86400);
  zCFG.KeyNode("").append_attribute("UTC").set_value("45000.25");
  EXPECT_DOUBLE_EQ(zCFG.UTC(), 45000.25);
  zCFG.KeyNode("").attribute("UTC").set_value("soon");
  // Text that does not parse as a number reads 0.
  EXPECT_DOUBLE_EQ(zCFG.UTC(), 0);
}

TEST_F(CFGTest, FilesPlainAndEnciphered) {
  zCFG.SetValue("Folder", "Data", "/var/lib/x y");
  zCFG.SetAttr("Folder", "n", 3);
  // The reference that both reloads must reproduce exactly.
  const std::string xml = zCFG.XML();

  for (const bool encrypt : {false, true}) {
    const std::string name = Path(encrypt ? "c.cfg.enc" : "c.cfg");
    zCFG.SaveAs(name, encrypt);
    EXPECT_EQ(zCFG.FileName(), name);
    std::string raw;
    ASSERT_TRUE(ReadFileText(name, raw));
    if (encrypt) {
      ASSERT_FALSE(raw.empty());
      EXPECT_EQ(raw[0], '~');
      EXPECT_EQ(raw.find("Folder"), std::string::npos);
      // After the leading '~', every character comes from the cipher alphabet.
      EXPECT_EQ(raw.find_first_not_of(std::string(kCipherAlphabet), 1), std::string::npos);
    } else {
      // The blank in the path is stored as "%20;".
      EXPECT_NE(raw.find("<Data>/var/lib/x%20;y</Data>"), std::string::npos) << raw;
    }
    TCFG other;
    // Loading recognises either file form by its content and remembers the file name.
    other.LoadFromFile(name);
    EXPECT_EQ(other.XML(), xml) << (encrypt ? "enciphered" : "plain");
    EXPECT_EQ(other.FileName(), name);
  }
}

TEST_F(CFGTest, LoadFailuresLeaveAnEmptyDocument) {
  const std::string good = Path("good.cfg");
  zCFG.SetValue("k", "v", "x");
  // Saved plainly so that each round below can restore a known document.
  zCFG.SaveAs(good, false);

  // A missing file empties the document and keeps the previous name.
  zCFG.LoadFromFile(Path("missing.cfg"));
  EXPECT_EQ(zCFG.FileName(), good);
  EXPECT_FALSE(zCFG.KeyNode("").first_child());
  EXPECT_FALSE(zCFG.KeyNode("").first_attribute());

  const struct {
    const char* name;
    const char* content;
  } bad[] = {{"broken.cfg", "<root><a></root>"},
             {"noelement.cfg", "<!-- nothing -->"},
             {"badcipher.cfg", "~Q"}};  // one key character: odd
  for (const auto& b : bad) {
    WriteFileAtomic(Path(b.name), b.content);
    // Reloading the good file first shows that a failed load empties the document rather than
    // keeping it.
    zCFG.LoadFromFile(good);
    ASSERT_EQ(zCFG.GetValue("k", "v", ""), "x");
    EXPECT_THROW(zCFG.LoadFromFile(Path(b.name)), std::runtime_error) << b.name;
    EXPECT_EQ(zCFG.GetValue("k", "v", "gone"), "gone") << b.name;
  }
}

TEST_F(CFGTest, SaveFailuresThrowAndKeepTheOldFile) {
  TCFG unnamed;
  // A TCFG that was never saved or loaded has no file name, so Save throws.
  EXPECT_THROW(unnamed.Save(false), std::runtime_error);
  // A missing folder makes the write fail.
  EXPECT_THROW(zCFG.SaveAs(Path("no/such/folder/c.cfg"), false), std::runtime_error);

  const std::string name = Path("keep.cfg");
  zCFG.SetValue("k", "v", "first");
  zCFG.SaveAs(name, false);
  // The cipher key is process-wide, so it is kept here and put back for later tests.
  const std::string key = CipherKey();
  SetCipherKey("");  // no key: an enciphered save must not write a file that reads back empty
  zCFG.SetValue("k", "v", "second");
  // The failed enciphered save leaves the earlier plain file in place, which the reload below
  // checks.
  EXPECT_THROW(zCFG.Save(true), std::runtime_error);
  SetCipherKey(key);
  TCFG other;
  other.LoadFromFile(name);
  EXPECT_EQ(other.GetValue("k", "v", ""), "first");
}

TEST_F(CFGTest, XMLAndAsTextRoundTrips) {
  // Characters up to U+00FF and beyond, in values and attributes.
  zCFG.SetValue("Texts", "latin", "Caf\xC3\xA9 \xC3\xBF");
  zCFG.SetAttr("Texts", "other", "\xE2\x82\xAC \xF0\x9F\x93\x9A");
  // AsText writes two uppercase hex digits for each byte of the XML.
  const std::string hex = zCFG.AsText();
  EXPECT_EQ(hex.size(), zCFG.XML().size() * 2);
  EXPECT_EQ(hex.substr(0, 10), "3C726F6F74");  // "<root"
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);

  TCFG other;
  other.SetAsText(hex);
  EXPECT_EQ(other.GetValue("Texts", "latin", ""), "Caf\xC3\xA9 \xC3\xBF");
  EXPECT_EQ(other.GetAttr("Texts", "other", ""), "\xE2\x82\xAC \xF0\x9F\x93\x9A");
  // Setting stamps the new document, so only "changed" may differ.
  EXPECT_EQ(other.KeyNode("Texts").text().get(), zCFG.KeyNode("Texts").text().get());
  // Copying the "changed" attribute over makes the whole XML comparable.
  other.SetAsText(zCFG.AsText());
  other.KeyNode("").attribute("changed").set_value(zCFG.KeyNode("").attribute("changed").value());
  EXPECT_EQ(other.XML(), zCFG.XML());

  // Bad input throws and keeps the document that was there.
  EXPECT_THROW(other.SetAsText(hex.substr(1)), std::runtime_error);  // odd length
  EXPECT_THROW(other.SetXML("<root><unclosed></root>"), std::runtime_error);
  EXPECT_THROW(other.SetXML(""), std::runtime_error);
  EXPECT_EQ(other.GetValue("Texts", "latin", ""), "Caf\xC3\xA9 \xC3\xBF");

  // Any document element name is accepted, and the empty key addresses that element.
  other.SetXML("<config><a>1</a></config>");
  EXPECT_EQ(other.GetValue("", "a", 0), 1);
  // SetXML adds a "changed" stamp to the new document element.
  EXPECT_NE(std::string(other.KeyNode("").attribute("changed").value()), "");
}

TEST(CFGList, DelimitedTextRoundTrips) {
  // Empty lists, a single empty item and two empty items must each come back unchanged.
  const TStringList lists[] = {
      {},
      {"one"},
      {""},
      {"a", "", "c"},
      {"\"quoted\"", "x\x1Ey", "plain", " spaced "},
      {"", ""},
  };
  for (const TStringList& list : lists) {
    const std::string text = ListToDelimited(list);
    EXPECT_EQ(DelimitedToList(text), list) << text;
  }
  // Items are joined with 0x1E; an item holding a quote is quoted, with its inner quote doubled.
  EXPECT_EQ(ListToDelimited({"a", "b\"c"}), "a\x1E\"b\"\"c\"");
  // A custom separator works the same way, and a quoted item may contain it.
  EXPECT_EQ(DelimitedToList("a,\"b,c\",d", ','), (TStringList{"a", "b,c", "d"}));
}

TEST_F(CFGTest, ConcurrentReadersCreatingPathsDoNotCorruptTheDocument) {
  // Process-wide documents are read from many threads; reading a missing
  // key creates its elements, which must not race with other readers.
  zCFG.SetValue("shared", "v", "value");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 200; ++i) {
        // i % 50 over 200 rounds gives each of 50 first levels four times per thread, under a
        // second level unique to that thread.
        const std::string key = "k" + std::to_string(i % 50) + "/t" + std::to_string(t);
        EXPECT_EQ(zCFG.GetValue(key, "v", "d"), "d");
        EXPECT_EQ(zCFG.GetValue("shared", "v", ""), "value");
      }
    });
  }
  for (std::thread& th : threads) th.join();
  // A lost or duplicated element from a race would show as other than 50 first levels, each with 4
  // children.
  int levels = 0;
  for (IXMLNode n : zCFG.KeyNode("").children()) {
    if (std::string(n.name()) == "shared") continue;
    ++levels;
    int inner = 0;
    for (IXMLNode c : n.children()) inner += c.type() == pugi::node_element;
    EXPECT_EQ(inner, 4) << n.name();
  }
  EXPECT_EQ(levels, 50);
}

}  // namespace
