// The catalogue copy: what goes in comes back in the shape of the main
// server's replies, searches keep the form's field, method and joins, a
// reader's text never reaches SQLite as syntax, the copy stays bounded, and
// a damaged file or a full disk never reaches a reader.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>

#include "copy/QXwwwSVCstore.h"
#include "copy/QXwwwSVCstoreQuery.h"
#include "copy/QXwwwSVCstoreWriter.h"
#include "storeReplies.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kSeen = 1765634520;  // 13 Dec 2025 14:02 UTC, a whole minute

std::string FileBytes(const fs::path& aFile) {
  std::ifstream in(aFile, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The CC values of a search reply's resources, once each.
std::set<std::int32_t> Titles(const IXMLDocument& aReply) {
  std::set<std::int32_t> out;
  for (IXMLNode r = aReply->document_element().child("resource"); r; r = r.next_sibling("resource"))
    out.insert(XMLgetAttrInt(r, "CC", 0));
  return out;
}

// A reply's elements, without the root's own attributes (a time stamp).
std::string Body(const IXMLDocument& aReply) {
  std::ostringstream out;
  for (IXMLNode n = aReply->document_element().first_child(); n; n = n.next_sibling()) n.print(out);
  return out.str();
}

TStoreQuery Query(std::string aWords, std::string aField = "searchable", std::int32_t aMethod = 1) {
  TStoreQuery q;
  q.Words[0] = std::move(aWords);
  q.Fields.fill(std::move(aField));
  q.Method = aMethod;
  return q;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zFile = zDir / "Store" / "catalogue.sqlite";
    zWriter = std::make_unique<TQXstore>(Options(TStoreRole::Write));
    zReader = std::make_unique<TQXstore>(Options(TStoreRole::Read));
  }
  TStoreOptions Options(TStoreRole aRole, std::int64_t aMax = 200000) {
    TStoreOptions o;
    o.File = zFile;
    o.Role = aRole;
    o.MaxTitles = aMax;
    o.Log = [this](std::string_view aLine) { zLog.emplace_back(aLine); };
    return o;
  }
  // A small catalogue: three titles with list and record data.
  void FillCatalogue() {
    zWriter->PutList(ListReply({{1, 11, "1", "1", "The Magic Flute", "Mozart, Wolfgang Amadeus", "782.1", "", "", "Sound recording"},
                                {1, 12, "1", "1007", "The Magic Flute", "Mozart, Wolfgang Amadeus", "782.1", "", "", "Sound recording"},
                                {2, 21, "2", "2", "Flute music of the Baroque", "Bach, J. S.", "788.3"},
                                {3, 31, "0", "98", "Volcanoes & Earthquakes", "O'Brien, Kate", "551.21", "https://library.example/v", "9780140449136"}}),
                     kSeen);
    zWriter->PutRecord(21, RecordReply(21, 2, {{"title", "Flute music of the Baroque"}, {"author", "Bach, J. S."},
                                               {"subject", "Flute music;Baroque-Germany"}, {"publisher", "Penguin,"},
                                               {"series", "Early music ;"}, {"language", "German"}},
                                       {{21, 2, 2, 0, "788.3", "R000021", "Junior Library"},
                                        {22, 2, 1005, 45800.0, "788.3", "R000022", "Junior Library"}}),
                       kSeen + 60);
  }

  TTempDir zDir{"qxstore"};
  fs::path zFile;
  std::vector<std::string> zLog;
  std::unique_ptr<TQXstore> zWriter, zReader;
};

// A record comes back with every field and copy it was stored with, its
// values (with "&", "'", ";" and "%") as the main server sent them.
TEST_F(StoreTest, RecordRoundTrip) {
  const std::map<std::string, std::string> fields = {
      {"title", "Tom & Jerry's 100% \"best\" <b>"}, {"author", "Hanna; Barbera"}, {"isbn", "9780000000001"},
      {"dewey", "791.43"}, {"gmd", "Videorecording"}, {"url", "https://x.example/?a=1&b=2"},
      {"edition", "2nd ed."}, {"publisher", "MGM,"}, {"pubplace", "Culver City :"}, {"pubdate", "c1999."},
      {"series", "Cartoons"}, {"seriesno", "4"}, {"subject", "Cats;Mice-Humor"}, {"genre", "Animation"},
      {"tags", "fun;classic"}, {"language", "English"}, {"collection", "3"}};
  zWriter->PutRecord(7, RecordReply(7, 70, fields, {{7, 1, 1, 0, "791.43", "R000007", "Main Library"},
                                                    {8, 1, 1003, 45800.5, "791.43", "R000008", "Main Library"}}),
                     kSeen + 59);
  IXMLDocument reply;
  XMLnewDoc(reply);
  for (const std::int32_t id : {7, 8}) {  // asked by the record's ID or any copy's
    const TStoreAnswer answer = zReader->Record(id, reply);
    ASSERT_TRUE(answer.Found) << id;
    EXPECT_EQ(answer.Newest, kSeen);  // kept to the minute
    const IXMLNode res = reply->document_element().child("resource");
    for (const auto& [name, value] : fields) EXPECT_EQ(XMLgetStr(res, name, ""), value) << name;
    std::vector<IXMLNode> copies;
    for (IXMLNode c = reply->document_element().child("copy"); c; c = c.next_sibling("copy")) copies.push_back(c);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(XMLgetAttrInt(copies[1], "library", 0), 1);
    EXPECT_EQ(XMLgetAttrInt(copies[1], "location", 0), 1003);
    EXPECT_DOUBLE_EQ(XMLgetAttrFloat(copies[1], "due", 0), 45800.5);
    EXPECT_EQ(XMLgetStr(copies[1], "barcode", ""), "R000008");
    EXPECT_EQ(XMLgetStr(copies[1], "library", ""), "Main Library");
  }
  EXPECT_FALSE(zReader->Record(9, reply).Found);
  EXPECT_FALSE(reply->document_element().first_child());
}

// A title seen only in a list answers its record with what the list showed;
// a list seen after the record keeps the record's other fields and copies'
// details, and moves a copy whose location changed.
TEST_F(StoreTest, ListAndRecordMerge) {
  FillCatalogue();
  IXMLDocument reply;
  XMLnewDoc(reply);
  ASSERT_TRUE(zReader->Record(31, reply).Found);
  IXMLNode res = reply->document_element().child("resource");
  EXPECT_EQ(XMLgetStr(res, "title", ""), "Volcanoes & Earthquakes");
  EXPECT_EQ(XMLgetStr(res, "isbn", ""), "9780140449136");
  EXPECT_EQ(XMLgetStr(res, "subject", ""), "");
  EXPECT_EQ(XMLgetAttrStr(reply->document_element().child("copy"), "location", ""), "98");

  // Copy 22 comes back to the shelf; the list says nothing of subjects.
  zWriter->PutList(ListReply({{2, 22, "2", "2", "Flute music of the Baroque", "Bach, J. S.", "788.3"}}), kSeen + 120);
  ASSERT_TRUE(zReader->Record(21, reply).Found);
  res = reply->document_element().child("resource");
  EXPECT_EQ(XMLgetStr(res, "subject", ""), "Flute music;Baroque-Germany");
  EXPECT_EQ(XMLgetStr(res, "language", ""), "German");
  IXMLNode second = reply->document_element().child("copy").next_sibling("copy");
  EXPECT_EQ(XMLgetAttrStr(second, "location", ""), "2");
  EXPECT_DOUBLE_EQ(XMLgetAttrFloat(second, "due", -1), 0);  // its old due date no longer holds
  EXPECT_EQ(XMLgetStr(second, "barcode", ""), "R000022");
}

// Readers repeat searches: a list stored again in the same minute changes
// nothing and is left out, but only while nothing else was written. After a
// record retitled its title, the same list is stored again.
TEST_F(StoreTest, AListSeenAgainIsStoredAgainAfterOtherWrites) {
  const auto whales = [] { return ListReply({{1, 11, "1", "1", "Whales"}}); };
  IXMLDocument reply;
  XMLnewDoc(reply);
  zWriter->PutList(whales(), kSeen);
  zWriter->PutList(whales(), kSeen + 10);
  zWriter->PutRecord(11, RecordReply(11, 1, {{"title", "Dolphins"}}, {{11, 1, 1, 0, "", "", ""}}), kSeen + 20);
  ASSERT_TRUE(zReader->Record(11, reply).Found);
  EXPECT_EQ(XMLgetStr(reply->document_element().child("resource"), "title", ""), "Dolphins");
  zWriter->PutList(whales(), kSeen + 30);
  ASSERT_TRUE(zReader->Record(11, reply).Found);
  EXPECT_EQ(XMLgetStr(reply->document_element().child("resource"), "title", ""), "Whales");
}

// A search answer is a main-server reply: info, query, one resource per
// copy with CC, ID, LocID, LibID, Match and the list fields.
TEST_F(StoreTest, SearchAnswersInReplyShape) {
  FillCatalogue();
  IXMLDocument reply;
  XMLnewDoc(reply);
  const TStoreAnswer answer = zReader->Search(Query(" FLUTE"), reply);
  ASSERT_TRUE(answer.Found);
  EXPECT_EQ(answer.Newest, kSeen + 60);
  const IXMLNode root = reply->document_element();
  EXPECT_TRUE(root.child("info"));
  int resources = 0;
  for (IXMLNode r = root.child("resource"); r; r = r.next_sibling("resource")) {
    ++resources;
    if (XMLgetAttrInt(r, "ID", 0) == 12) {
      EXPECT_EQ(XMLgetAttrInt(r, "CC", 0), 1);
      EXPECT_EQ(XMLgetAttrStr(r, "LocID", ""), "1007");
      EXPECT_EQ(XMLgetAttrStr(r, "LibID", ""), "1");
      EXPECT_EQ(XMLgetStr(r, "author", ""), "Mozart, Wolfgang Amadeus");
      EXPECT_EQ(XMLgetStr(r, "gmd", ""), "Sound recording");
      EXPECT_EQ(XMLgetAttrStr(r, "Match", ""), "3");
    }
  }
  EXPECT_EQ(resources, 4);  // copies 11, 12, 21, 22
  EXPECT_EQ(Titles(reply), (std::set<std::int32_t>{1, 2}));
}

// Field, method and joins as the main server applies them.
TEST_F(StoreTest, SearchKeepsFieldMethodAndJoins) {
  FillCatalogue();
  struct TCase {
    std::array<std::string, 4> Words;
    std::string Field;
    std::int32_t Method;
    std::array<std::uint8_t, 3> Joins;
    std::set<std::int32_t> Expected;
  } cases[] = {
      {{" FLUTE"}, "searchable", 1, {1, 1, 1}, {1, 2}},
      {{" FLU"}, "searchable", 1, {1, 1, 1}, {1, 2}},          // start of word
      {{" FLU"}, "searchable", 0, {1, 1, 1}, {}},              // whole word
      {{" LUT"}, "searchable", 2, {1, 1, 1}, {1, 2}},          // anywhere in a word
      {{" LUT"}, "searchable", 1, {1, 1, 1}, {}},
      {{" MOZART"}, "author", 1, {1, 1, 1}, {1}},
      {{" MOZART"}, "title", 1, {1, 1, 1}, {}},
      {{" GERMANY"}, "subject", 1, {1, 1, 1}, {2}},            // a field only the record has
      {{" 782"}, "dewey", 1, {1, 1, 1}, {1}},
      {{" THE MAGIC"}, "title", 3, {1, 1, 1}, {1}},            // start of line
      {{" MAGIC FLUTE"}, "title", 3, {1, 1, 1}, {}},
      {{" FLUTE", " BAROQUE"}, "searchable", 1, {1, 1, 1}, {2}},      // and
      {{" MAGIC", " VOLCANOES"}, "searchable", 1, {2, 1, 1}, {1, 3}}, // or
      {{" FLUTE", "", "", " BACH"}, "searchable", 1, {1, 1, 3}, {1}}, // not
      {{"", "", "", " FLUTE"}, "searchable", 1, {1, 1, 3}, {3}},      // a leading not
      {{" FLUTE"}, "nosuchfield", 1, {1, 1, 1}, {}},
      {{" O'BRIEN"}, "author", 0, {1, 1, 1}, {3}},             // an apostrophe separates
      {{" EARTHQUAKES"}, "title", 0, {1, 1, 1}, {3}},
  };
  IXMLDocument reply;
  XMLnewDoc(reply);
  for (const TCase& c : cases) {
    TStoreQuery q;
    q.Words = c.Words;
    q.Fields.fill(c.Field);
    q.Method = c.Method;
    q.Joins = c.Joins;
    const TStoreAnswer answer = zReader->Search(q, reply);
    EXPECT_FALSE(answer.Failed) << c.Words[0] << " in " << c.Field;
    EXPECT_EQ(Titles(reply), c.Expected) << c.Words[0] << c.Words[1] << c.Words[3] << " in " << c.Field
                                         << " method " << c.Method;
  }
}

// A line search settles where lines start and end from the index alone:
// each value of a list field (subject, genre, tags: ";" between them) is a
// line, a one-line field is one however it is punctuated, and several
// words anywhere stay within one line.
TEST_F(StoreTest, LineSearchesKeepToOneLine) {
  zWriter->PutList(ListReply({{1, 11, "1", "1", "Cats; dogs", "Lee, Ann"}, {2, 21, "1", "1", "Birds", "Ng, Bo"}}), kSeen);
  zWriter->PutRecord(21, RecordReply(21, 2, {{"title", "Birds"}, {"author", "Ng, Bo"}, {"subject", "Cats;Dogs and mice"}},
                                     {{21, 1, 1, 0, "598", "R000021", "Main Library"}}),
                     kSeen);
  const struct {
    const char* Words;
    const char* Field;
    std::int32_t Method;
    std::set<std::int32_t> Expected;
  } cases[] = {
      {" DOGS", "title", 3, {}},               // a ";" in a title starts no line
      {" CATS DOGS", "title", 4, {1}},         // the title is one line, its ";" a separator
      {" CATS", "title", 4, {}},
      {" DOGS", "subject", 3, {2}},            // the second value starts a line
      {" DOGS AN", "subject", 3, {2}},         // its last word a prefix
      {" DOGS", "subject", 4, {}},
      {" DOGS AND MICE", "subject", 4, {2}},
      {" CATS", "subject", 4, {2}},
      {" CATS DOGS", "subject", 4, {}},        // two lines are not one
      {" CATS DOGS", "subject", 3, {}},
      {" ATS DOG", "subject", 2, {}},
      {" ATS DOG", "title", 2, {1}},
      {" GS AND MI", "subject", 2, {2}},       // ends a word, whole words, starts one
      {" DOGS", "searchable", 3, {2}},
      {" CATS", "searchable", 3, {1, 2}},
  };
  IXMLDocument reply;
  XMLnewDoc(reply);
  for (const auto& c : cases) {
    EXPECT_FALSE(zReader->Search(Query(c.Words, c.Field, c.Method), reply).Failed);
    EXPECT_EQ(Titles(reply), c.Expected) << c.Words << " in " << c.Field << " method " << c.Method;
  }
}

// The reader keeps the title order between searches; a title the writer
// adds after one search takes its place in the next.
TEST_F(StoreTest, KeptTitleOrderFollowsTheCopy) {
  std::vector<TListRow> rows;
  for (std::int32_t i = 1; i <= 30; ++i) rows.emplace_back(i, 100 + i, "1", "1", "Whales " + std::to_string(100 + i));
  zWriter->PutList(ListReply(rows), kSeen);
  TStoreOptions o = Options(TStoreRole::Read);
  o.WalkFrom = 1;  // every search takes the kept order
  TQXstore reader(o);
  TStoreQuery q = Query(" WHALES");
  q.MaxTitles = 1;
  IXMLDocument reply;
  XMLnewDoc(reply);
  reader.Search(q, reply);
  EXPECT_EQ(Titles(reply), (std::set<std::int32_t>{1}));
  zWriter->PutList(ListReply({{1, 101, "1", "1", "Whales 999"}}), kSeen + 60);  // retitled: it moves to the end
  reader.Search(q, reply);
  EXPECT_EQ(Titles(reply), (std::set<std::int32_t>{2}));
  zWriter->PutList(ListReply({{31, 131, "1", "1", "Whales 000"}}), kSeen + 120);
  reader.Search(q, reply);
  EXPECT_EQ(Titles(reply), (std::set<std::int32_t>{31}));
}

// Reader text that is FTS5 syntax is searched for as words (or is no word
// at all): never an error.
TEST_F(StoreTest, FtsSyntaxInReaderTextIsOnlyText) {
  zWriter->PutList(ListReply({{1, 1, "1", "1", "Near the sea or not", "Said, Edward"},
                              {2, 2, "1", "1", "AND then there were none", "Christie"}}),
                   kSeen);
  struct TCase {
    std::string Text;
    std::set<std::int32_t> Expected;
  } cases[] = {
      {"\"", {}}, {"\"\"", {}}, {"*", {}}, {"NEAR(", {1}}, {"NEAR(sea", {1}}, {"OR", {1}},
      {"AND", {2}}, {"NOT", {1}}, {"-", {}}, {":", {}}, {"title:sea", {}}, {"said:", {1}},
      {"^sea", {1}}, {"{title}", {}}, {"sea\"*", {1}}, {"(sea) OR (none)", {}}, {"a\"b", {}},
      {"\xC2\xAB\xC2\xBB", {}}, {"\xE2\x80\x94sea", {}} /* a dash is part of a word, as the main server reads it */, {"rowid", {}}, {"'; DROP TABLE title; --", {}},
  };
  IXMLDocument reply;
  XMLnewDoc(reply);
  for (const std::int32_t method : {0, 1, 2, 3, 4}) {
    for (const TCase& c : cases) {
      const TStoreAnswer answer = zReader->Search(Query(c.Text, "searchable", method), reply);
      EXPECT_FALSE(answer.Failed) << c.Text << " method " << method;
      if (method == 1) {
        EXPECT_EQ(Titles(reply), c.Expected) << c.Text;
      }
    }
  }
  EXPECT_EQ(zReader->Stats().Titles, 2);
}

// A search of thousands of words (a 16 KB query) sends only the first 32
// of each slot to the copy: the 33rd word no longer narrows the search,
// and the answer comes at once (the bound has a wide margin for a busy
// machine; the time is printed).
TEST_F(StoreTest, ThousandsOfWordsAreCutToThirtyTwo) {
  FillCatalogue();
  std::string words;
  for (int i = 0; i < 32; ++i) words += " flute";
  const std::string cut = words;
  while (words.size() < 16 * 1024) words += " zzz" + std::to_string(words.size());
  TStoreQuery q = Query(words);
  ASSERT_EQ(StorePlan(q).size(), 1u);
  EXPECT_EQ(StorePlan(q)[0].Words.size(), kStoreSlotWords);
  IXMLDocument reply;
  XMLnewDoc(reply);
  for (const std::int32_t method : {0, 1, 2, 3, 4}) {
    q.Method = method;
    const auto start = std::chrono::steady_clock::now();
    const TStoreAnswer answer = zReader->Search(q, reply);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_FALSE(answer.Failed) << method;
    const std::set<std::int32_t> found = Titles(reply);
    zReader->Search([&] { TStoreQuery c = q; c.Words[0] = cut; return c; }(), reply);
    EXPECT_EQ(found, Titles(reply)) << "method " << method;
    EXPECT_LT(took.count(), 500) << "method " << method;
    std::printf("16 KB search, method %d: %lld ms, %zu titles\n", method, static_cast<long long>(took.count()),
                found.size());
  }
}

// Title sort: exact title 1, start 2, in title 3, elsewhere 4; the limit
// counts titles and keeps the best.
TEST_F(StoreTest, MatchRanksAndLimit) {
  zWriter->PutList(ListReply({{1, 1, "1", "1", "Whales", ""},
                              {2, 2, "1", "1", "Whales of the world", ""},
                              {3, 3, "1", "1", "Blue whales", ""},
                              {4, 4, "1", "1", "Oceans", "Whales, Jon"},
                              {4, 5, "1", "1", "Oceans", "Whales, Jon"}}),
                   kSeen);
  IXMLDocument reply;
  XMLnewDoc(reply);
  TStoreQuery q = Query(" WHALES");
  zReader->Search(q, reply);
  std::map<std::int32_t, std::string> match;
  for (IXMLNode r = reply->document_element().child("resource"); r; r = r.next_sibling("resource"))
    match[XMLgetAttrInt(r, "CC", 0)] = XMLgetAttrStr(r, "Match", "");
  EXPECT_EQ(match, (std::map<std::int32_t, std::string>{{1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}}));
  q.MaxTitles = 2;
  zReader->Search(q, reply);
  EXPECT_EQ(Titles(reply), (std::set<std::int32_t>{1, 2}));
  q.MaxTitles = 1;
  q.SortOrder = "author";  // "" sorts first
  zReader->Search(q, reply);
  EXPECT_EQ(Titles(reply).size(), 1u);
  EXPECT_NE(*Titles(reply).begin(), 4);
}

// A search that matches many titles walks its order's index and stops at
// the page's end; one that matches few sorts its matches itself. Both must
// give SQLite's own page: ranks, ties (equal titles, by case too), titles
// ranked 1 or 2 wherever they stand in title order, hidden copies, limits;
// whether the ranks come from the kept titles' word lists or from each
// title's words, and whether the copy codes are a run (a title placed by
// its code) or scattered (placed by a search of the order).
TEST_F(StoreTest, WalkAndSortGiveTheSamePages) {
  // Ranked 1, 2, 3 and 4 for "whales", with equal titles and keys that sort
  // apart from their title ("'Whales'" has the key of "Whales").
  const char* const titles[] = {"Whales", "whales", "'Whales'", "Whales of the world", "WHALES: a guide",
                                "Blue whales", "The whale's tale", "Oceans", "A year at sea", "\xC3\x89lan of whales",
                                "Whalers", "Sea", ""};
  const char* const authors[] = {"Whales, Jon", "Adams, B.", "", "adams, b.", "Zed, A."};
  const char* const deweys[] = {"599.5", "", "599.50", "001", "599.5"};
  struct TCase {
    std::array<std::string, 4> Words;
    std::string Field;
    std::int32_t Method;
    std::array<std::uint8_t, 3> Joins;
  } cases[] = {
      {{" WHALES"}, "searchable", 1, {1, 1, 1}},
      {{" WHALE"}, "searchable", 0, {1, 1, 1}},
      {{" WHALES OF"}, "title", 3, {1, 1, 1}},
      {{" HALE"}, "searchable", 2, {1, 1, 1}},            // anywhere: reads the rows
      {{" A"}, "searchable", 2, {1, 1, 1}},               // in most titles' words, some twice
      {{" SONG"}, "searchable", 1, {1, 1, 1}},            // in a few titles only
      {{" WHALES OF"}, "title", 0, {1, 1, 1}},            // whole words, in the title only
      {{" WHALES", " SEA"}, "searchable", 1, {2, 1, 1}},  // or
      {{" WHALES", " BLUE"}, "searchable", 1, {3, 1, 1}},  // and not
      {{"", " OCEANS"}, "searchable", 1, {3, 1, 1}},       // every title but these
      {{" ADAMS"}, "author", 1, {1, 1, 1}},
      {{" 599"}, "dewey", 1, {1, 1, 1}},
  };
  struct TCodes {
    const char* Name;
    std::int32_t (*Of)(std::int32_t);
  } const codes[] = {
      {"a run", [](std::int32_t i) { return i % 11 == 0 ? -i : i; }},  // some known by their ID only
      {"scattered", [](std::int32_t i) { return i % 11 == 0 ? -i : i * 7919 + (i % 3) * 1000003; }},
  };
  for (const TCodes& code : codes) {
    const fs::path file = zDir / code.Name / "catalogue.sqlite";
    TStoreOptions write = Options(TStoreRole::Write);
    write.File = file;
    TQXstore writer(write);
    std::vector<TListRow> rows;
    for (std::int32_t i = 1; i <= 300; ++i)
      rows.emplace_back(code.Of(i), 1000 + i, "1", i % 7 == 0 ? "98" : "1",
                        i % 50 == 0 ? "A guide to whale song" : titles[i % std::size(titles)],
                        authors[i % std::size(authors)], deweys[i % std::size(deweys)]);
    writer.PutList(ListReply(rows), kSeen);
    TStoreOptions walk = Options(TStoreRole::Read), sort = walk, plan = walk, check = walk;
    walk.WalkFrom = 1;
    sort.WalkFrom = std::numeric_limits<std::int64_t>::max();
    plan.WalkFrom = 0;
    check.TitleWords = false;
    for (TStoreOptions* o : {&walk, &sort, &plan, &check}) o->File = file;
    TQXstore walker(walk), sorter(sort), planner(plan), checker(check);
    IXMLDocument walked, sorted, planned, checked;
    for (IXMLDocument* d : {&walked, &sorted, &planned, &checked}) XMLnewDoc(*d);
    for (const TCase& c : cases) {
      for (const char* order : {"title", "author", "dewey"}) {
        for (const std::int32_t max : {1, 3, 20, 200}) {
          TStoreQuery q;
          q.Words = c.Words;
          q.Fields.fill(c.Field);
          q.Method = c.Method;
          q.Joins = c.Joins;
          q.SortOrder = order;
          q.MaxTitles = max;
          q.HiddenLocations = {"98"};
          const std::string what = c.Words[0] + c.Words[1] + " in " + c.Field + " method " + std::to_string(c.Method) +
                                   " by " + order + " max " + std::to_string(max) + ", codes " + code.Name;
          walker.Search(q, walked);
          sorter.Search(q, sorted);
          checker.Search(q, checked);
          EXPECT_TRUE(planner.Search(q, planned).Found) << what;
          const std::string expected = Body(planned);
          EXPECT_EQ(Body(walked), expected) << what;
          EXPECT_EQ(Body(sorted), expected) << what;
          EXPECT_EQ(Body(checked), expected) << what;
        }
      }
    }
  }
}

// Copies at hidden locations are not listed, and a title left without one
// is not listed at all.
TEST_F(StoreTest, HiddenLocations) {
  FillCatalogue();
  IXMLDocument reply;
  XMLnewDoc(reply);
  TStoreQuery q = Query(" FLUTE VOLCANOES");
  q.Joins = {2, 1, 1};
  q.Words = {" FLUTE", " VOLCANOES", "", ""};
  q.HiddenLocations = {"98", "99", "1007"};
  zReader->Search(q, reply);
  EXPECT_EQ(Titles(reply), (std::set<std::int32_t>{1, 2}));
  for (IXMLNode r = reply->document_element().child("resource"); r; r = r.next_sibling("resource"))
    EXPECT_NE(XMLgetAttrInt(r, "ID", 0), 12);
}

// Beyond the bound the least recently seen titles go, with their copies and
// IDs; a title seen again stays.
TEST_F(StoreTest, EvictsLeastRecentlySeen) {
  zWriter = std::make_unique<TQXstore>(Options(TStoreRole::Write, 3));
  for (std::int32_t t = 1; t <= 3; ++t)
    zWriter->PutList(ListReply({{t, t * 10, "1", "1", "Title " + std::to_string(t)}}), kSeen + t * 60);
  zWriter->PutList(ListReply({{1, 10, "1", "1", "Title 1"}}), kSeen + 600);  // seen again
  zWriter->PutRecord(40, RecordReply(40, 4, {{"title", "Title 4"}}, {{40}, {41}}), kSeen + 660);
  zWriter->PutList(ListReply({{5, 50, "1", "1", "Title 5"}}), kSeen + 720);
  EXPECT_EQ(zReader->Stats().Titles, 3);
  IXMLDocument reply;
  XMLnewDoc(reply);
  for (const std::int32_t id : {20, 30}) EXPECT_FALSE(zReader->Record(id, reply).Found) << id;
  for (const std::int32_t id : {10, 41, 50}) EXPECT_TRUE(zReader->Record(id, reply).Found) << id;
  zReader->Search(Query(" TITLE"), reply);
  EXPECT_EQ(Titles(reply), (std::set<std::int32_t>{1, 4, 5}));
  // Nothing of an evicted title is left behind.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(zFile.c_str(), &db), SQLITE_OK);
  ASSERT_TRUE(RegisterStoreFunctions(db));  // the index's tokenizer
  for (const char* sql : {"SELECT count(*) FROM copy WHERE cc IN (2, 3)", "SELECT count(*) FROM alias WHERE cc IN (2, 3)",
                          "SELECT count(*) FROM title_fts WHERE title_fts MATCH 'title' AND rowid IN (2, 3)"}) {
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sql;
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 0) << sql;
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
}

// A file that is not a database, or a database of another schema version,
// is moved aside once with one log line and a new copy starts; a reader
// follows to the new file.
TEST_F(StoreTest, DamagedOrOtherFileMovedAside) {
  FillCatalogue();
  IXMLDocument reply;
  XMLnewDoc(reply);
  ASSERT_TRUE(zReader->Record(21, reply).Found);
  zWriter.reset();  // as at a stop: the last connection folds the WAL into the file
  zReader.reset();
  {
    std::ofstream garbage(zFile, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 4096; ++i) garbage << "garbage!";
  }
  zLog.clear();
  zWriter = std::make_unique<TQXstore>(Options(TStoreRole::Write));
  zReader = std::make_unique<TQXstore>(Options(TStoreRole::Read));
  ASSERT_EQ(zLog.size(), 1u);
  EXPECT_NE(zLog[0].find("moved aside"), std::string::npos) << zLog[0];
  EXPECT_TRUE(fs::exists(zFile.string() + ".bad"));
  EXPECT_EQ(FileBytes(zFile.string() + ".bad").substr(0, 8), "garbage!");
  EXPECT_FALSE(zReader->Record(21, reply).Found);  // the reader is on the new, empty copy
  EXPECT_FALSE(zReader->Record(21, reply).Failed);
  zWriter->PutList(ListReply({{5, 50, "1", "1", "Fresh start"}}), kSeen);
  EXPECT_TRUE(zReader->Record(50, reply).Found);

  // Another schema version.
  zWriter.reset();
  zReader.reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(zFile.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  zLog.clear();
  zWriter = std::make_unique<TQXstore>(Options(TStoreRole::Write));
  EXPECT_EQ(zLog.size(), 1u);
  EXPECT_EQ(TQXstore(Options(TStoreRole::Read)).Stats().Titles, 0);

  // Our own file opens without a word.
  zWriter.reset();
  zLog.clear();
  zWriter = std::make_unique<TQXstore>(Options(TStoreRole::Write));
  EXPECT_TRUE(zLog.empty());
}

// A reader of a file that is not there holds nothing and fails nothing.
TEST(StoreReaderTest, NoFileHoldsNothing) {
  TTempDir dir("qxstore");
  TStoreOptions o;
  o.File = dir / "none.sqlite";
  TQXstore reader(o);
  IXMLDocument reply;
  XMLnewDoc(reply);
  EXPECT_FALSE(reader.Search(Query(" CATS"), reply).Found);
  EXPECT_FALSE(reader.Record(1, reply).Found);
  EXPECT_EQ(reader.Stats().Titles, 0);
  EXPECT_FALSE(fs::exists(o.File));
}

// --- The writer ---

class StoreWriterTest : public StoreTest {
 protected:
  void SetUp() override { zFile = zDir / "Store" / "catalogue.sqlite"; }
};

// Replies queued by pages land in the copy; the copy never holds the
// search text (the reply's own echo of the query included), nor does the
// log: the privacy promise, checked on the bytes of the file and its WAL.
TEST_F(StoreWriterTest, PrivacyNoSearchTextOnDisk) {
  const std::string secret = "zqxprivacy4711";
  const fs::path logFile = zDir / "service.log";
  TStoreOptions options = Options(TStoreRole::Write);
  options.Log = [&](std::string_view aLine) { std::ofstream(logFile, std::ios::app) << aLine << "\n"; };
  TQXstoreWriter writer(options, 64, [] { return kSeen; });
  ASSERT_TRUE(writer.OfferList(ListReply({{1, 1, "1", "1", "Catalogue word aardvarkian"}}, secret)));
  ASSERT_TRUE(writer.OfferRecord(1, RecordReply(1, 1, {{"title", "Catalogue word aardvarkian"}}, {{1}})));
  writer.Flush();
  TQXstore reader(Options(TStoreRole::Read));
  IXMLDocument reply;
  XMLnewDoc(reply);
  EXPECT_FALSE(reader.Search(Query(" " + secret), reply).Found);
  EXPECT_FALSE(reader.Search(Query(secret, "title", 2), reply).Found);
  EXPECT_TRUE(reader.Search(Query(" AARDVARK"), reply).Found);
  std::string bytes;
  for (const char* suffix : {"", "-wal", "-shm"}) bytes += FileBytes(zFile.string() + suffix);
  bytes += FileBytes(logFile);
  EXPECT_NE(bytes.find("aardvarkian"), std::string::npos);  // the check sees what is written
  EXPECT_EQ(bytes.find(secret), std::string::npos);
  std::cout << "privacy: " << bytes.size() << " bytes of the copy, its WAL and log searched; "
            << "\"" << secret << "\" found " << (bytes.find(secret) == std::string::npos ? 0 : 1)
            << " times\n";
}

// A full disk (here the file's own bound) stops the writing with one log
// line; what is in the copy still answers, and offers are refused at once.
TEST_F(StoreWriterTest, FullStopsWritingOnce) {
  TStoreOptions options = Options(TStoreRole::Write);
  options.MaxPageCount = 40;  // injected: SQLite reports SQLITE_FULL beyond 40 pages
  TQXstoreWriter writer(options, 1024, [] { return kSeen; });
  ASSERT_TRUE(writer.OfferList(ListReply({{1, 1, "1", "1", "First title"}})));
  writer.Flush();
  std::int32_t cc = 2;
  while (writer.Writing() && cc < 5000) {
    std::vector<TListRow> rows;
    for (int i = 0; i < 20; ++i, ++cc) rows.push_back({cc, cc, "1", "1", "Filler title number " + std::to_string(cc) + std::string(200, 'x')});
    writer.OfferList(ListReply(rows));
    writer.Flush();
  }
  EXPECT_FALSE(writer.Writing());
  EXPECT_FALSE(writer.OfferList(ListReply({{9999, 9999, "1", "1", "Late"}})));
  ASSERT_EQ(zLog.size(), 1u);
  EXPECT_NE(zLog[0].find("disk is full"), std::string::npos) << zLog[0];
  TQXstore reader(Options(TStoreRole::Read));
  IXMLDocument reply;
  XMLnewDoc(reply);
  EXPECT_TRUE(reader.Record(1, reply).Found);
}

// The same with a real full file system: a 256 KiB tmpfs (root only).
TEST_F(StoreWriterTest, FullTmpfsStopsWritingOnce) {
  const fs::path mount = zDir / "tmpfs";
  fs::create_directories(mount);
  if (geteuid() != 0 || ::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "needs root and mount(2); FullStopsWritingOnce injects the failure instead";
  {
    zFile = mount / "Store" / "catalogue.sqlite";
    TQXstoreWriter writer(Options(TStoreRole::Write), 1024, [] { return kSeen; });
    ASSERT_TRUE(writer.OfferList(ListReply({{1, 1, "1", "1", "First title"}})));
    writer.Flush();
    std::int32_t cc = 2;
    while (writer.Writing() && cc < 20000) {
      std::vector<TListRow> rows;
      for (int i = 0; i < 20; ++i, ++cc) rows.push_back({cc, cc, "1", "1", "Filler title number " + std::to_string(cc) + std::string(200, 'x')});
      writer.OfferList(ListReply(rows));
      writer.Flush();
    }
    EXPECT_FALSE(writer.Writing());
    ASSERT_EQ(zLog.size(), 1u);
    EXPECT_NE(zLog[0].find("disk is full"), std::string::npos) << zLog[0];
    TQXstore reader(Options(TStoreRole::Read));
    IXMLDocument reply;
    XMLnewDoc(reply);
    EXPECT_TRUE(reader.Record(1, reply).Found);
  }
  ::umount2(mount.c_str(), MNT_DETACH);
}

// A page's offer never waits: beyond the queue's bound replies are
// dropped and counted; every accepted one is written.
TEST_F(StoreWriterTest, BoundedQueueDropsNeverBlocks) {
  constexpr int kOffers = 400;
  std::set<std::int32_t> accepted;
  {
    TQXstoreWriter writer(Options(TStoreRole::Write), 4, [] { return kSeen; });
    for (std::int32_t i = 1; i <= kOffers; ++i)
      if (writer.OfferList(ListReply({{i, i, "1", "1", "Offered " + std::to_string(i)}}))) accepted.insert(i);
    writer.Flush();
    EXPECT_EQ(accepted.size() + writer.Dropped(), static_cast<std::size_t>(kOffers));
  }
  TQXstore reader(Options(TStoreRole::Read));
  EXPECT_EQ(reader.Stats().Titles, static_cast<std::int64_t>(accepted.size()));
  IXMLDocument reply;
  XMLnewDoc(reply);
  for (const std::int32_t i : accepted) ASSERT_TRUE(reader.Record(i, reply).Found) << i;
}

// Garbage written over the file while the writer runs: the next write
// finds it, moves it aside (one line) and goes on in a new file.
TEST_F(StoreWriterTest, DamageWhileRunningMovesAside) {
  TQXstoreWriter writer(Options(TStoreRole::Write), 64, [] { return kSeen; });
  std::vector<TListRow> rows;
  for (std::int32_t i = 1; i <= 200; ++i) rows.push_back({i, i, "1", "1", "Title " + std::to_string(i)});
  writer.OfferList(ListReply(rows));
  writer.Flush();
  {
    // Fold the WAL into the file first, so the damage is what SQLite reads.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(zFile.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    std::fstream f(zFile, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0);
    for (int i = 0; i < 2048; ++i) f << "garbage!";
  }
  for (int i = 0; i < 3; ++i) {
    writer.OfferList(ListReply({{1000 + i, 1000 + i, "1", "1", "After"}}));
    writer.Flush();
  }
  EXPECT_TRUE(writer.Writing());
  ASSERT_EQ(zLog.size(), 2u);
  EXPECT_NE(zLog[0].find("a write failed"), std::string::npos) << zLog[0];
  EXPECT_NE(zLog[1].find("moved aside"), std::string::npos) << zLog[1];
  EXPECT_TRUE(fs::exists(zFile.string() + ".bad"));
  TQXstore reader(Options(TStoreRole::Read));
  IXMLDocument reply;
  XMLnewDoc(reply);
  EXPECT_TRUE(reader.Record(1002, reply).Found);
}

// A file that checks out but refuses every write (here a trigger stands in
// for a broken index) is said once, then moved aside for a new copy, instead
// of failing silently on every reply.
TEST_F(StoreWriterTest, WritesThatKeepFailingOnAFileThatChecksOutStartANewCopy) {
  TQXstoreWriter writer(Options(TStoreRole::Write), 64, [] { return kSeen; });
  writer.OfferList(ListReply({{1, 1, "1", "1", "Before"}}));
  writer.Flush();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(zFile.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER broken BEFORE INSERT ON title BEGIN SELECT RAISE(ABORT, 'broken'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  for (std::int32_t i = 0; i < 4; ++i) {
    writer.OfferList(ListReply({{100 + i, 100 + i, "1", "1", "After"}}));
    writer.Flush();
  }
  EXPECT_TRUE(writer.Writing());
  ASSERT_EQ(zLog.size(), 2u);
  EXPECT_NE(zLog[0].find("a write failed"), std::string::npos) << zLog[0];
  EXPECT_NE(zLog[1].find("keeps refusing writes"), std::string::npos) << zLog[1];
  EXPECT_TRUE(fs::exists(zFile.string() + ".bad"));
  TQXstore reader(Options(TStoreRole::Read));
  IXMLDocument reply;
  XMLnewDoc(reply);
  EXPECT_TRUE(reader.Record(103, reply).Found);
}

}  // namespace
