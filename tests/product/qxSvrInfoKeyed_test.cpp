// Keyed values, validation and the remote server list of TSvrInfo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qxConst.h"
#include "qxSvrInfo.h"

namespace {

// Parses the record's current XML text into aDoc so a test can look at the stored elements
// directly instead of through the record's accessors. The returned node belongs to aDoc, so the
// caller keeps that document alive while using it. A parse failure counts as a non-fatal
// expectation failure and yields an empty node, so later lookups read as absent.
pugi::xml_node ParsedRoot(pugi::xml_document& aDoc, TSvrInfo& aInfo) {
  EXPECT_TRUE(aDoc.load_string(aInfo.XML().c_str()));
  return aDoc.document_element();
}

TEST(TSvrInfoValidate, BarcodeModesOutsideOneToNineBecomeOne) {
  struct {
    const char* Stored;
    int Want;
  } const kCases[] = {{"0", 1}, {"10", 1}, {"9", 9}, {"1", 1}, {"-3", 1}, {"x", 1}, {nullptr, 1}};
  for (const auto& c : kCases) {
    TSvrInfo info;
    // The same BarcodeMode text goes under both Patron and Resource, so both accessors are checked
    // against one stored value. A null Stored leaves the element out: the reply is then
    // "<root><Patron></Patron><Resource></Resource></root>", and both modes still read 1 after
    // validation.
    const std::string value = c.Stored ? std::string("<BarcodeMode>") + c.Stored + "</BarcodeMode>" : "";
    info.SetXML("<root><Patron>" + value + "</Patron><Resource>" + value + "</Resource></root>");
    EXPECT_EQ(info.PatBarcodeMode(), c.Want) << (c.Stored ? c.Stored : "(absent)");
    EXPECT_EQ(info.ResBarcodeMode(), c.Want) << (c.Stored ? c.Stored : "(absent)");
  }
}

TEST(TSvrInfoValidate, FieldListsOfAReplyAreCleaned) {
  TSvrInfo info;
  // SetXML validates the whole reply. "title,searchable,,author" loses its empty entry and its
  // "searchable" entry, giving "title,author". A StopWords list holding only "user3" cleans to the
  // empty string.
  info.SetXML("<root><Fields><SearchResults>title,searchable,,author</SearchResults>"
              "<StopWords>user3</StopWords></Fields></root>");
  EXPECT_EQ(info.SearchResults(), "title,author");
  EXPECT_EQ(info.StopWords(), "");
}

TEST(TSvrInfoValidate, DisplayNamesAreDefaultedButAServersOwnAreKept) {
  TSvrInfo info;
  info.SetXML("<root><DisplayNames><resource><title>Book%20;Title</title>"
              "<author>author</author></resource></DisplayNames></root>");
  // Validation adds a default for every known field the server did not name, so dewey and ID read
  // their defaults.
  EXPECT_EQ(info.xxGetDispName("resource", "dewey"), "Dewey");
  EXPECT_EQ(info.xxGetDispName("resource", "ID"), "Acc.Num.");
  // The server's own title differs from its field name, so it is kept, and its "%20;" is read back
  // as a space.
  EXPECT_EQ(info.xxGetDispName("resource", "title"), "Book Title");  // the server's own
  // The server gave "author" for the author field; a name equal to its field is replaced by the
  // default "Author".
  EXPECT_EQ(info.xxGetDispName("resource", "author"), "Author");    // equal to the field: replaced
  EXPECT_EQ(info.xxGetDispName("reserves", "author"), "Author");    // trailing blanks trimmed
  EXPECT_EQ(info.xxGetDispName("group", "group"), "Group");
  EXPECT_EQ(info.xxGetDispName("patron", "user1"), "UserField");
  // An unknown field, or a field in an unknown table, reads back as the field name itself and is
  // not an error.
  EXPECT_EQ(info.xxGetDispName("resource", "nosuchfield"), "nosuchfield");
  EXPECT_EQ(info.xxGetDispName("nosuchtable", "dewey"), "dewey");

  pugi::xml_document doc;
  int stored = 0;
  // Only element children of each DisplayNames table are counted, skipping any text or comment
  // nodes. The total therefore measures what validation wrote into the document, not just the two
  // names the reply held.
  for (pugi::xml_node table : ParsedRoot(doc, info).child("DisplayNames").children())
    for (pugi::xml_node field : table.children()) stored += field.type() == pugi::node_element;
  // The expected total pins the size of the default display-name table, so adding or dropping a
  // default changes this number.
  EXPECT_EQ(stored, 169);

  TSvrInfo callNo;
  // A second record shows that a server value that differs from the default ("Call No" rather than
  // "Dewey") survives validation.
  callNo.SetXML("<root><DisplayNames><resource><dewey>Call%20;No</dewey></resource>"
                "</DisplayNames></root>");
  EXPECT_EQ(callNo.xxGetDispName("resource", "dewey"), "Call No");
}

TEST(TSvrInfoKeyed, CollectionNamesDefaultToTheirNumberAndAreStored) {
  TSvrInfo info;
  info.SetXML("<root><Collection><C3>Fiction</C3><C7>  </C7></Collection></root>");
  EXPECT_EQ(info.xxGetCollName(3), "Fiction");
  // C7 held only blanks, so the validation run by SetXML wrote the collection's number as its
  // name. The raw document is checked below as well, to show the repair was stored and not only
  // returned.
  EXPECT_EQ(info.xxGetCollName(7), "7");  // repaired by the replacement's validation
  pugi::xml_document doc;
  EXPECT_STREQ(ParsedRoot(doc, info).child("Collection").child("C7").text().get(), "7");

  info.SetSearchCollList("1,3");
  info.SetWebSearchCollList("3");
  info.xxSetCollName(7, "Reference");
  EXPECT_EQ(info.xxGetCollName(7), "Reference");
  // ClearCollNames resets each name to its own number and also empties both search collection
  // lists set just above.
  info.ClearCollNames();
  EXPECT_EQ(info.xxGetCollName(7), "7");
  EXPECT_EQ(info.xxGetCollName(3), "3");
  EXPECT_EQ(info.SearchCollList(), "");
  EXPECT_EQ(info.WebSearchCollList(), "");

  // A name read before any validation is stored by the read.
  info.SetXML("<root/>");
  pugi::xml_document blank;
  // Right after "<root/>" the document has no text for C33. The read below returns "33" and writes
  // it back, so the second parse finds the element filled.
  EXPECT_STREQ(ParsedRoot(blank, info).child("Collection").child("C33").text().get(), "");
  EXPECT_EQ(info.xxGetCollName(33), "33");
  pugi::xml_document after;
  EXPECT_STREQ(ParsedRoot(after, info).child("Collection").child("C33").text().get(), "33");
}

TEST(TSvrInfoKeyed, GroupLimitsAreNeverNegative) {
  TSvrInfo info;
  info.xxSetMaxDays("GROUP", -3);
  info.xxSetMaxRes("Group", -1);
  pugi::xml_document doc;
  const pugi::xml_node defaults = ParsedRoot(doc, info).child("Defaults");
  // Element names are built from the key exactly as given plus "_MaxDays" or "_MaxRes", so "GROUP"
  // and "Group" make separate elements. The negative values were replaced by the group defaults 14
  // and 5.
  EXPECT_STREQ(defaults.child("GROUP_MaxDays").text().get(), "14");
  EXPECT_STREQ(defaults.child("Group_MaxRes").text().get(), "5");
  EXPECT_EQ(info.xxGetMaxDays("GROUP"), 14);

  info.SetXML("<root><Defaults><group_MaxDays>-7</group_MaxDays><group_MaxRes>-2</group_MaxRes>"
              "<level_MaxDays>-7</level_MaxDays><level_MaxRes>12</level_MaxRes></Defaults></root>");
  // After a whole replacement, validation repairs the negative group limits to 14 and 5. Only the
  // group key is clamped: level keeps -7, which means no limit, and patron keeps the -5 set below.
  // A key with no element, such as "order", reads 0.
  EXPECT_EQ(info.xxGetMaxDays("group"), 14);
  EXPECT_EQ(info.xxGetMaxRes("group"), 5);
  EXPECT_EQ(info.xxGetMaxDays("level"), -7);  // no limit
  EXPECT_EQ(info.xxGetMaxRes("level"), 12);
  EXPECT_EQ(info.xxGetMaxRes("order"), 0);
  info.xxSetMaxDays("patron", -5);
  EXPECT_EQ(info.xxGetMaxDays("patron"), -5);
}

TEST(TSvrInfoKeyed, PatronMappingsDefaultOnlyForKnownTypesInExactCase) {
  TSvrInfo info;
  EXPECT_EQ(info.xxGetPatMapping("SAS"),
            "adminid=student_number,barcode=barcode,group=roll_class,level=scholastic_year,"
            "familyname=surname,givenname=given_name,gender=sex,address1=street_no;street_name,"
            "town=suburb,postcode=post_code,telephone=phone");
  // Defaults exist only for known import types whose case matches exactly, so "sas" and an unknown
  // type both read empty.
  EXPECT_EQ(info.xxGetPatMapping("sas"), "");
  EXPECT_EQ(info.xxGetPatMapping("Other"), "");
  EXPECT_EQ(info.xxGetPatMapping("CHESSv1").substr(0, 40), "adminid=ST.STKEY,group=ST.HOME_GROUP,lev");

  info.xxSetPatMapping("CASES796", "adminid=Z,,searchable,group=Y");
  // A mapping is cleaned like a field list on the way in: the empty entry and the "searchable"
  // entry are dropped. It is stored under PatronImport/CASES796, and the other types keep their
  // defaults.
  EXPECT_EQ(info.xxGetPatMapping("CASES796"), "adminid=Z,group=Y");
  pugi::xml_document doc;
  EXPECT_STREQ(ParsedRoot(doc, info).child("PatronImport").child("CASES796").text().get(),
               "adminid=Z,group=Y");
  EXPECT_EQ(info.xxGetPatMapping("SAS").substr(0, 22), "adminid=student_number");
}

TEST(TSvrInfoKeyed, ResourceMappingDefaultsForEveryType) {
  TSvrInfo info;
  const std::string def =
      "barcode=Barcode`,dewey=Dewey,title=Title,gmd=GMD,publisher=Publisher,"
      "pubplace=PubPlace,acqsup=Supplier,acqprice=Price";
  EXPECT_EQ(info.xxGetResMapping("MARC"), def);
  // Every resource type, known or not, falls back to the same default string. A mapping that has
  // been set replaces it word for word.
  EXPECT_EQ(info.xxGetResMapping("anything"), def);
  info.xxSetResMapping("MARC", "title=245a");
  EXPECT_EQ(info.xxGetResMapping("MARC"), "title=245a");
}

TEST(TSvrInfoKeyed, ViewsCircOptionsAndCalendarsRoundTrip) {
  TSvrInfo info;
  // The view text is trimmed when it is set. A view that was never set reads empty.
  info.xxSetView("Brief", " title,author ");
  EXPECT_EQ(info.xxGetView("Brief"), "title,author");
  EXPECT_EQ(info.xxGetView("Full"), "");
  info.xxSetCircOpt(5, "AllowLoans", true);
  EXPECT_TRUE(info.xxGetCircOpt(5, "AllowLoans"));
  info.xxSetCircOpt(3, "AllowLoans", false);
  EXPECT_FALSE(info.xxGetCircOpt(3, "AllowLoans"));
  info.xxSetCalendar(2031, "00FF");
  EXPECT_EQ(info.xxGetCalendar(2031), "00FF");
  pugi::xml_document doc;
  // Views are stored under ResourceViews/<name>, circulation options under
  // Circulation/L<level>/<option> as "1" or "0", and calendars under Calendar/Y<year>.
  const pugi::xml_node root = ParsedRoot(doc, info);
  EXPECT_STREQ(root.child("ResourceViews").child("Brief").text().get(), "title,author");
  EXPECT_STREQ(root.child("Circulation").child("L5").child("AllowLoans").text().get(), "1");
  EXPECT_STREQ(root.child("Calendar").child("Y2031").text().get(), "00FF");
}

// Keys name elements; a key that is no element name must not corrupt the
// document's text.
TEST(TSvrInfoKeyed, KeysThatAreNoElementNamesAreRefused) {
  TSvrInfo info;
  // A space, an empty name or angle brackets cannot form an element name, so each setter throws
  // invalid_argument before it writes anything.
  EXPECT_THROW(info.xxSetView("my view", "x"), std::invalid_argument);
  EXPECT_THROW(info.xxSetDispName("resource", "", "x"), std::invalid_argument);
  EXPECT_THROW(info.xxSetDispName("bad table", "dewey", "x"), std::invalid_argument);
  EXPECT_THROW(info.xxSetPatMapping("<SAS>", "a=b"), std::invalid_argument);
  EXPECT_THROW(info.xxSetMaxDays("a b", 3), std::invalid_argument);
  // After the refused calls, the reads find nothing stored under those keys, and the final parse
  // shows the text is still well-formed XML.
  EXPECT_EQ(info.xxGetView("my view"), "");
  EXPECT_EQ(info.xxGetDispName("bad table", "dewey"), "dewey");
  EXPECT_EQ(info.xxGetMaxRes("a b"), 0);
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(info.XML().c_str()));
}

TEST(TSvrInfoRedirecting, FollowsTheRootAttribute) {
  TSvrInfo info;
  EXPECT_FALSE(info.Redirecting());
  info.SetRedirecting(true);
  EXPECT_TRUE(info.Redirecting());
  pugi::xml_document doc;
  EXPECT_STREQ(ParsedRoot(doc, info).attribute("Redirecting").value(), "1");
  // The root's Redirecting attribute is parsed as a boolean: "TRUE" reads true, while "yes" reads
  // false.
  info.SetXML("<root Redirecting=\"TRUE\"/>");
  EXPECT_TRUE(info.Redirecting());
  info.SetXML("<root Redirecting=\"yes\"/>");
  EXPECT_FALSE(info.Redirecting());
}

// ---------------------------------------------------------------------------
// Remote servers

TEST(TSvrInfoRemote, AddingTheSameNameInOtherCaseUpdatesOneEngine) {
  TSvrInfo info;
  EXPECT_TRUE(info.AddRemoteSvr("North Campus", 1, "127.0.0.2", 16001));
  EXPECT_TRUE(info.AddRemoteSvr("Library2", 2, "127.0.0.3", 16002));
  // Names are compared without regard to case, so this call updates the first engine in place: it
  // keeps position 0 but takes the new spelling and values.
  EXPECT_TRUE(info.AddRemoteSvr("NORTH CAMPUS", 3, "127.0.0.4", 16003));
  std::vector<std::string> names{"stale"};
  // The list is replaced, not appended to, so the "stale" entry is gone.
  info.GetRemoteSvrList(names);
  EXPECT_EQ(names, (std::vector<std::string>{"NORTH CAMPUS", "Library2"}));
  EXPECT_EQ(info.RemoteSvrIdx("north campus"), 0);
  EXPECT_EQ(info.RemoteSvrIdx("library2"), 1);
  EXPECT_EQ(info.RemoteSvrIdx("South"), -1);

  std::uint16_t type = 0, port = 0;
  std::string host;
  ASSERT_TRUE(info.GetRemoteSvr("North Campus", type, host, port));
  EXPECT_EQ(type, 3);
  EXPECT_EQ(host, "127.0.0.4");
  EXPECT_EQ(port, 16003);

  pugi::xml_document doc;
  const pugi::xml_node engine = ParsedRoot(doc, info).child("RemoteSvr").child("Engine");
  EXPECT_EQ(engine.attribute("Expiry").as_double(), NeverDate);
  // A stored engine never expires, and the space in its name is held as "%20;" in the Name
  // attribute.
  EXPECT_STREQ(engine.attribute("Name").value(), "NORTH%20;CAMPUS");
}

TEST(TSvrInfoRemote, UnknownNamesChangeNothing) {
  TSvrInfo info;
  info.AddRemoteSvr("A", 1, "127.0.0.2", 1);
  std::uint16_t type = 7, port = 8;
  std::string host = "unchanged";
  // A failed lookup returns false and leaves all three out-parameters untouched. A failed removal
  // returns -1, and the list stays as it was.
  EXPECT_FALSE(info.GetRemoteSvr("B", type, host, port));
  EXPECT_EQ(type, 7);
  EXPECT_EQ(host, "unchanged");
  EXPECT_EQ(port, 8);
  EXPECT_EQ(info.RemoveRemoteSvr("B"), -1);
  EXPECT_EQ(info.RemoteSvrIdx("A"), 0);
}

TEST(TSvrInfoRemote, QuirolexIsAnsweredWithoutTheList) {
  TSvrInfo info;
  info.SetXMLport(16555);
  info.AddRemoteSvr("Quirolex", 4, "127.0.0.9", 1234);
  std::uint16_t type = 9, port = 0;
  std::string host;
  // This exact spelling is answered from the record's own settings: type 0, the loopback host and
  // the XMLport set above. The list entry added under the same name is ignored.
  ASSERT_TRUE(info.GetRemoteSvr("Quirolex", type, host, port));
  EXPECT_EQ(type, 0);
  EXPECT_EQ(host, "127.0.0.1");
  EXPECT_EQ(port, 16555);
  ASSERT_TRUE(info.GetRemoteSvr("quirolex", type, host, port));  // other case: the list
  EXPECT_EQ(host, "127.0.0.9");
}

TEST(TSvrInfoRemote, OnlyNamedEnginesCountAndPositionsCountEveryChild) {
  TSvrInfo info;
  info.SetXML("<root><RemoteSvr><Note>x</Note><Engine Host=\"h\"/><engine Name=\"lower\"/>"
              "<Engine Name=\" Far%20;Away \" Port=\"70000\" Type=\"2\" Host=\"127.0.0.5\"/>"
              "</RemoteSvr></root>");
  std::vector<std::string> names;
  info.GetRemoteSvrList(names);
  EXPECT_EQ(names, std::vector<std::string>{"Far Away"});
  EXPECT_EQ(info.RemoteSvrIdx("lower"), -1);
  // Only elements spelled "Engine" that carry a Name are listed. Positions, however, count every
  // child: Note is 0, the unnamed Engine is 1 and the lowercase engine is 2, so the named engine
  // is at 3. Its Name is trimmed and decoded before it is compared.
  EXPECT_EQ(info.RemoteSvrIdx("far away"), 3);
  std::uint16_t type = 0, port = 0;
  std::string host;
  ASSERT_TRUE(info.GetRemoteSvr("Far Away", type, host, port));
  // The port text 70000 keeps its low 16 bits, 4464. RemoveRemoteSvr returns the position of the
  // engine it removed.
  EXPECT_EQ(port, 70000 & 0xFFFF);
  EXPECT_EQ(info.RemoveRemoteSvr("FAR AWAY"), 3);
  EXPECT_EQ(info.RemoteSvrIdx("Far Away"), -1);
  info.ClearRemoteSvr();
  pugi::xml_document doc;
  EXPECT_FALSE(ParsedRoot(doc, info).child("RemoteSvr").first_child());
}

}  // namespace
