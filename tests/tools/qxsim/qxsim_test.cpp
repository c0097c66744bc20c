// qxsim as its clients see it: the real binary started on 127.0.0.1 port 0,
// spoken to over HTTP with libcurl, its replies read back with the project's
// XML value helpers (the decoding the real client uses).
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kxXMLutils.h"
#include "support/qxsimProcess.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// The simulator under test; it must end cleanly when stopped, so a crash or
// a sanitizer report inside the server fails the test.
class TSim {
 public:
  // The binary comes from the build through QXSIM_BINARY; aArgs are its command-line options, such
  // as --marcxml files or --synthetic with a title count.
  explicit TSim(std::vector<std::string> aArgs) : zProcess(QXSIM_BINARY, std::move(aArgs)) {}
  ~TSim() {
    // Stop returns a wait status: death by a signal, such as a sanitizer abort, or a non-zero exit
    // fails whichever test owns this simulator.
    const int status = zProcess.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "qxsim ended with status " << status;
  }
  // Copying is refused so that the process is stopped, and its status checked, exactly once.
  TSim(const TSim&) = delete;
  TSim& operator=(const TSim&) = delete;
  // aTarget is appended as it is, so it must begin with "/" and already carry any
  // percent-encoding.
  std::string Url(const std::string& aTarget) const { return zProcess.Base() + aTarget; }
  int Port() const { return zProcess.Port(); }
  const std::string& Summary() const { return zProcess.Summary(); }

 private:
  TSimProcess zProcess;
};

// Result of one GET. Code is libcurl's own result and Status the HTTP code, 0 when no reply
// arrived. Bytes counts every body byte received, kept or not. Location is the redirect target
// curl reported, and Seconds the wall time of the whole transfer.
struct THttp {
  CURLcode Code = CURLE_OK;
  long Status = 0;
  std::string Body;
  std::size_t Bytes = 0;
  std::string Location;
  double Seconds = 0;
};

// libcurl calls this for each chunk; aUser is the (result, keep body) pair set up in Get.
// Returning the full chunk size is required, because any other value makes libcurl abort the
// transfer with a write error.
std::size_t OnBody(char* aData, std::size_t aSize, std::size_t aCount, void* aUser) {
  auto* r = static_cast<std::pair<THttp*, bool>*>(aUser);
  r->first->Bytes += aSize * aCount;
  if (r->second) r->first->Body.append(aData, aSize * aCount);
  return aSize * aCount;
}

// Redirects are not followed, so a 302 and its Location stay visible. A new handle for each call
// means no connection is reused between requests.
THttp Get(const std::string& aUrl, long aTimeoutMs = 10000, bool aKeepBody = true) {
  THttp result;
  std::pair<THttp*, bool> sink{&result, aKeepBody};
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, aUrl.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, aTimeoutMs);
  // CURLOPT_NOSIGNAL keeps libcurl from using signals for its timeouts inside the test process.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  // The timing covers connecting, the request and the whole body, which is what the slow-fault
  // check measures.
  const auto start = std::chrono::steady_clock::now();
  result.Code = curl_easy_perform(curl);
  result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.Status);
  char* location = nullptr;
  // The redirect string belongs to the handle, so it is copied before curl_easy_cleanup frees it.
  if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) result.Location = location;
  curl_easy_cleanup(curl);
  return result;
}

// A load failure becomes a test failure that shows the first 300 characters of the body, not an
// exception; the caller still gets a document and reads default values from it.
IXMLDocument Xml(const std::string& aBody) {
  IXMLDocument doc;
  XMLnewDoc(doc, "root");
  EXPECT_TRUE(XMLloadText(doc, aBody)) << aBody.substr(0, 300);
  return doc;
}

// The search query exactly as the client builds it (values percent-encoded).
struct TSearch {
  // Words for the four slots; SearchTarget puts one blank in front of each slot that is not empty,
  // as the client does.
  std::string W[4];
  // Field name for each slot; the tests show that an unknown name matches nothing instead of being
  // rejected.
  std::string F[4] = {"searchable", "searchable", "searchable", "searchable"};
  // B[k - 1] is the operator in front of slot k + 1; the tests use 1 for both, 2 for either and 3
  // for "but not".
  int B[3] = {1, 1, 1};
  // Matching method; the tests use 0 for whole word, 1 for start of word, 2 for anywhere, 3 for
  // start of line and 4 for exact.
  int M = 1;
  // SQ is the query's plain text, which is searched on its own when every slot is empty; CL is a
  // collection list such as "3".
  std::string SQ, CL;
  // Hide lost copies and hide ordered copies.
  bool HL = false, HO = false;
  // Title limit; it stays 0 in every search except the one that asks for 50.
  int N = 0;
};

// Percent-encodes every byte outside the unreserved set, so " HARRY" becomes "%20HARRY" and each
// UTF-8 byte becomes a %XX triplet; the buffer from libcurl is released with curl_free.
std::string Escape(const std::string& aText) {
  char* e = curl_easy_escape(nullptr, aText.c_str(), static_cast<int>(aText.size()));
  std::string s = e;
  curl_free(e);
  return s;
}

// Builds the target in the client's order: SQ; then for each slot its operator (slots 2 to 4
// only), words and field; then CL, HL, HO, V, N and M. With only W[0] = "x" it reads
// ...&W1=%20x&F1=searchable&B2=1&W2=&F2=searchable...
std::string SearchTarget(const TSearch& s) {
  std::string q = "/search?T=1&SQ=" + Escape(s.SQ);
  for (int k = 0; k < 4; ++k) {
    if (k > 0) q += "&B" + std::to_string(k + 1) + "=" + std::to_string(s.B[k - 1]);
    q += "&W" + std::to_string(k + 1) + "=" + Escape(s.W[k].empty() ? "" : " " + s.W[k]);
    q += "&F" + std::to_string(k + 1) + "=" + s.F[k];
  }
  // HL and HO go out as bare names with the value glued on, "HL-1" or "HL0", with no equals sign;
  // the request-log test shows the client sending them this way.
  q += "&CL=" + Escape(s.CL) + (s.HL ? "&HL-1" : "&HL0") + (s.HO ? "&HO-1" : "&HO0") + "&V=true&N=" +
       std::to_string(s.N) + "&M=" + std::to_string(s.M);
  return q;
}

// One resource element of a search reply, which is one copy. CC numbers the title and is shared by
// all its copies, ID numbers the copy and Match is the match code; a missing attribute reads as 0
// or "?".
struct TCopyHit {
  int CC, ID, Match;
  std::string LocID, LibID, Title;
};

struct TSearchReply {
  std::vector<TCopyHit> Copies;
  std::vector<std::string> Titles;        // distinct, in reply order
  std::vector<std::string> ChildNames;    // every child of root
  // Found stays -1 when the reply has no info element.
  int Found = -1;
};

// Walks the root's children once. info gives Found and each resource becomes a copy. A title is
// listed the first time its CC appears, so Titles keeps reply order and holds one entry per title,
// even when two titles share the same text.
TSearchReply DoSearch(const TSim& aSim, const TSearch& aSearch) {
  const THttp r = Get(aSim.Url(SearchTarget(aSearch)));
  EXPECT_EQ(r.Status, 200);
  TSearchReply reply;
  IXMLDocument doc = Xml(r.Body);
  std::set<int> seen;
  for (IXMLNode child : doc->document_element().children()) {
    reply.ChildNames.push_back(child.name());
    if (std::string_view(child.name()) == "info") reply.Found = XMLgetAttrInt(child, "found", -1);
    if (std::string_view(child.name()) != "resource") continue;
    TCopyHit hit{XMLgetAttrInt(child, "CC", 0), XMLgetAttrInt(child, "ID", 0), XMLgetAttrInt(child, "Match", 0),
                 XMLgetAttrStr(child, "LocID", "?"), XMLgetAttrStr(child, "LibID", "?"), XMLgetStr(child, "title", "")};
    // insert(...).second is true only for a CC not seen before.
    if (seen.insert(hit.CC).second) reply.Titles.push_back(hit.Title);
    reply.Copies.push_back(hit);
  }
  return reply;
}

// One title as resourceget gives it: its values by element name, and the call
// number each of its copies carries.
struct TTitleRecord {
  // Each child element of the resource, keyed by its name; a repeated name keeps a single entry.
  std::map<std::string, std::string> Values;
  std::vector<std::string> CopyCallNumbers;
};

// Every title of the catalogue in load order: the record of each title's
// first copy; the next title's first copy follows its last one.
std::vector<TTitleRecord> AllTitles(const TSim& aSim) {
  // Starts at copy 1 and jumps past the highest copy ID in each record, so copies 1 to 3 make the
  // next request ID 4. The walk ends at the first ID whose reply holds no resource.
  std::vector<TTitleRecord> titles;
  for (int id = 1;;) {
    const IXMLDocument doc = Xml(Get(aSim.Url("/resourceget?id=" + std::to_string(id))).Body);
    const IXMLNode res = XMLfindNode(doc->document_element(), "resource", false);
    if (!res) break;
    TTitleRecord t;
    for (IXMLNode value : res.children()) t.Values[value.name()] = XMLgetStr(res, value.name(), "");
    int next = id;
    for (IXMLNode copy : doc->document_element().children("copy")) {
      t.CopyCallNumbers.push_back(XMLgetStr(copy, "dewey", ""));
      next = std::max(next, XMLgetAttrInt(copy, "id", 0) + 1);
    }
    titles.push_back(std::move(t));
    // If no listed copy reaches the requested ID, the walk cannot advance; failing and stopping
    // here keeps it from looping forever.
    if (next == id) {
      ADD_FAILURE() << "copy " << id << " is not among its title's copies";
      break;
    }
    id = next;
  }
  return titles;
}

// ---- fixtures --------------------------------------------------------------

std::string Field(const std::string& aPrefix, const std::string& aTag,
                  const std::vector<std::pair<char, std::string>>& aSubs) {
  // Builds one MARCXML data field. Values go in unescaped, so callers write "&amp;" themselves.
  // Field("", "245", {{'a', "X"}}) gives a datafield with tag 245 and one subfield a holding X.
  std::string f = "<" + aPrefix + "datafield tag=\"" + aTag + "\" ind1=\" \" ind2=\"0\">";
  for (const auto& [code, value] : aSubs)
    f += "<" + aPrefix + "subfield code=\"" + std::string(1, code) + "\">" + value + "</" + aPrefix + "subfield>";
  return f + "</" + aPrefix + "datafield>";
}

std::string Collection(const std::string& aPrefix, const std::vector<std::string>& aRecords) {
  // aPrefix must be empty or end in a colon: "marc:" declares xmlns:marc, while an empty prefix
  // declares the default namespace.
  const std::string ns = aPrefix.empty() ? "xmlns" : "xmlns:" + aPrefix.substr(0, aPrefix.size() - 1);
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + aPrefix + "collection " + ns +
                  "=\"http://www.loc.gov/MARC21/slim\">";
  for (const auto& r : aRecords) x += "<" + aPrefix + "record>" + r + "</" + aPrefix + "record>";
  return x + "</" + aPrefix + "collection>";
}

// ASSERT_NE in a void helper returns only from the helper; the calling test goes on.
void WriteGzip(const fs::path& aPath, const std::string& aData) {
  gzFile f = gzopen(aPath.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  gzwrite(f, aData.data(), static_cast<unsigned>(aData.size()));
  gzclose(f);
}

// Eight titles whose words tell the methods, fields and operators apart.
std::string SearchFixture() {
  // Each record has a 245 title, a 100 author and a 650 subject, plus any extra fields the case
  // needs.
  const auto rec = [](const std::string& aTitle, const std::string& aAuthor, const std::string& aSubject,
                      std::vector<std::string> aMore = {}) {
    std::string r = Field("", "245", {{'a', aTitle}}) + Field("", "100", {{'a', aAuthor}}) +
                    Field("", "650", {{'a', aSubject}});
    for (const auto& m : aMore) r += m;
    return r;
  };
  // The search tests depend on where each word sits: "Potter" as a word in a subject, "Potters" in
  // a title, and Harrison as the only author starting with "Harr".
  return Collection("", {
      rec("Harry Potter", "Rowling, J. K.", "Wizards", {Field("", "082", {{'a', "823.914"}})}),
      rec("Harry Potter and the goblet of fire", "Rowling, J. K.", "Wizards", {Field("", "490", {{'a', "Harry Potter ;"}, {'v', "4"}})}),
      rec("The life of Harry Houdini", "Brandon, Ruth", "Magicians", {Field("", "082", {{'a', "793.8092"}})}),
      rec("Potters and their craft", "Leach, Bernard", "Pottery", {Field("", "082", {{'a', "738"}})}),
      rec("Cats &amp; dogs", "Harrison, Anne", "Pets",
          {Field("", "655", {{'a', "Picture books"}}), Field("", "260", {{'b', "Penguin,"}})}),
      rec("Understanding cats", "Fogle, Bruce", "Cats", {Field("", "490", {{'a', "Pet care ;"}})}),
      rec("Wizard stories", "Grey, Ann", "Potter, Harry (Fictitious character)"),
      rec("Studies of Potter and Harry", "Lane, Tom", "Criticism"),
      // Accents as records write them (a letter and a combining mark) and as
      // keyboards type them (one composed letter).
      rec("Die Ko\xCC\x88nigin von Saba", "Goldmark, Karl", "Op\xC3\xA9ras"),
      rec("A\xC3\xAF" "da", "Verdi, Giuseppe", "Operas"),
  });
}

class SimSearchTest : public ::testing::Test {
 protected:
  // One simulator serves every test of the suite; gtest builds a new fixture object for each test,
  // so the shared objects are static.
  static void SetUpTestSuite() {
    gDir = new TTempDir;
    std::ofstream(gDir->Path() / "search.xml") << SearchFixture();
    gSim = new TSim({"--marcxml", (gDir->Path() / "search.xml").string()});
  }
  static void TearDownTestSuite() {
    // The simulator stops, and its exit status is checked, before its input folder is removed.
    delete gSim;
    delete gDir;
  }
  // Returns a set, so these comparisons ignore order and repeated copies; order is checked by a
  // separate test.
  static std::set<std::string> Titles(const TSearch& aSearch) {
    const auto reply = DoSearch(*gSim, aSearch);
    return {reply.Titles.begin(), reply.Titles.end()};
  }
  static inline TTempDir* gDir = nullptr;
  static inline TSim* gSim = nullptr;
};

// kKonigin keeps the record's decomposed spelling, because replies return titles as they are
// stored.
const std::string kKonigin = "Die Ko\xCC\x88nigin von Saba", kAida = "A\xC3\xAF" "da";
const std::string kHP = "Harry Potter", kGoblet = "Harry Potter and the goblet of fire",
                  kHoudini = "The life of Harry Houdini", kPotters = "Potters and their craft", kCats = "Cats & dogs",
                  kUnderstanding = "Understanding cats", kWizard = "Wizard stories", kStudies = "Studies of Potter and Harry";

// ---- tests -----------------------------------------------------------------

TEST_F(SimSearchTest, MethodsAndFieldsSelectTheRightTitles) {
  struct TCase {
    int Method;
    std::string Words, Field;
    std::set<std::string> Expected;
  };
  // Within one slot every word must match, in any position ("goblet fire" skips "of"). "harr" as
  // the start of an author finds only Harrison, and "cats" as a subject finds only the title whose
  // subject is Cats.
  const TCase cases[] = {
      {0, "potter", "searchable", {kHP, kGoblet, kWizard, kStudies}},             // whole word: not "Potters"
      {1, "potter", "searchable", {kHP, kGoblet, kPotters, kWizard, kStudies}},   // start of word
      {2, "otter", "searchable", {kHP, kGoblet, kPotters, kWizard, kStudies}},    // anywhere
      {2, "ry pot", "title", {kHP, kGoblet}},                                      // anywhere, across words
      {3, "harry potter", "title", {kHP, kGoblet}},                                // start of line
      {3, "potter", "title", {kPotters}},
      {4, "harry potter", "title", {kHP}},                                         // exact
      {4, "pets", "subject", {kCats}},
      {1, "harr", "author", {kCats}},
      {1, "cats", "subject", {kUnderstanding}},
      {1, "picture", "genre", {kCats}},
      {1, "738", "dewey", {kPotters}},
      {1, "penguin", "publisher", {kCats}},
      {1, "pet care", "series", {kUnderstanding}},
      {1, "goblet fire", "searchable", {kGoblet}},  // all words of one slot
      {1, "potter", "nosuchfield", {}},
      {1, "zebra", "searchable", {}},
  };
  for (const auto& c : cases) {
    TSearch s;
    // Only slot 1 carries words; the other slots stay empty.
    s.M = c.Method;
    s.W[0] = c.Words;
    s.F[0] = c.Field;
    EXPECT_EQ(Titles(s), c.Expected) << "method " << c.Method << " '" << c.Words << "' in " << c.Field;
  }
}

// Matching ignores normal form, case and accents; records come back as
// they are written, and the match codes compare the folded words too.
TEST_F(SimSearchTest, AccentsMatchHoweverTheyAreWritten) {
  struct TCase {
    int Method;
    std::string Words, Field;
    std::set<std::string> Expected;
  };
  // The same word typed composed, without the accent, decomposed or in capitals must each find the
  // title stored decomposed; "opéra" finds both the composed "Opéras" and the unaccented "Operas".
  const TCase cases[] = {
      {1, "k\xC3\xB6nigin", "searchable", {kKonigin}},    // composed, as typed
      {1, "konigin", "searchable", {kKonigin}},              // no accent
      {1, "ko\xCC\x88nigin", "searchable", {kKonigin}},    // decomposed, as stored
      {0, "K\xC3\x96NIGIN", "title", {kKonigin}},          // capital composed
      {1, "aida", "title", {kAida}},
      {1, "A\xC3\xAF" "da", "title", {kAida}},
      {1, "ai\xCC\x88" "da", "title", {kAida}},
      {2, "ONIG", "title", {kKonigin}},
      {1, "op\xC3\xA9ra", "subject", {kKonigin, kAida}},
      {4, "die konigin von saba", "title", {kKonigin}},
      {3, "die k\xC3\xB6n", "title", {kKonigin}},
  };
  for (const auto& c : cases) {
    TSearch s;
    s.M = c.Method;
    s.W[0] = c.Words;
    s.F[0] = c.Field;
    EXPECT_EQ(Titles(s), c.Expected) << "method " << c.Method << " '" << c.Words << "' in " << c.Field;
  }
  TSearch exact;
  // Capitals with a lower-case composed ö, using the default start-of-word method. The title comes
  // back in its stored decomposed form, and Match 1 shows that the title equals the words once
  // both are folded.
  exact.W[0] = "DIE K\xC3\xB6NIGIN VON SABA";
  const auto reply = DoSearch(*gSim, exact);
  // Copies.front() below needs a hit, so the test stops here when there is none.
  ASSERT_EQ(reply.Copies.size() > 0, true);
  EXPECT_EQ(reply.Copies.front().Title, kKonigin);
  EXPECT_EQ(reply.Copies.front().Match, 1);
}

TEST_F(SimSearchTest, OperatorsCombineSlots) {
  struct TCase {
    std::string W1, W2, F2;
    int B2;
    std::set<std::string> Expected;
  };
  // The operator goes into s.B[0]: 1 keeps titles with both words, 2 titles with either, and 3
  // titles with the first word but not the second; a word searched in a field that lacks it rules
  // the title out.
  const TCase cases[] = {
      {"harry", "potter", "searchable", 1, {kHP, kGoblet, kWizard, kStudies}},
      {"houdini", "cats", "searchable", 2, {kHoudini, kCats, kUnderstanding}},
      {"harry", "potter", "searchable", 3, {kHoudini}},
      {"cats", "fogle", "author", 1, {kUnderstanding}},
      {"cats", "fogle", "title", 1, {}},
  };
  for (const auto& c : cases) {
    TSearch s;
    s.W[0] = c.W1;
    s.W[1] = c.W2;
    s.F[1] = c.F2;
    s.B[0] = c.B2;
    EXPECT_EQ(Titles(s), c.Expected) << c.W1 << " " << c.B2 << " " << c.W2;
  }
  // Slot 4 after two empty slots; and the plain text when every slot is empty.
  TSearch later;
  later.W[0] = "harry";
  later.W[3] = "houdini";
  // B[2] joins slot 4. With slots 2 and 3 empty, "harry but not houdini" leaves every Harry title
  // except Houdini's.
  later.B[2] = 3;
  EXPECT_EQ(Titles(later), (std::set<std::string>{kHP, kGoblet, kWizard, kStudies}));
  TSearch plain;
  plain.SQ = "houdini";
  // SQ alone, with every W slot empty, is searched as the query.
  EXPECT_EQ(Titles(plain), std::set<std::string>{kHoudini});
}

TEST_F(SimSearchTest, ReplyGroupsTitlesByMatchInTitleOrder) {
  TSearch s;
  s.SQ = "harry potter";
  s.W[0] = "HARRY";
  s.W[1] = "POTTER";
  const auto reply = DoSearch(*gSim, s);
  // Titles come back ordered by match code, best first, as the Match checks below spell out.
  ASSERT_EQ(reply.Titles, (std::vector<std::string>{kHP, kGoblet, kStudies, kWizard}));
  std::map<std::string, int> match;
  for (const auto& c : reply.Copies) match[c.Title] = c.Match;
  EXPECT_EQ(match[kHP], 1);       // the title is the words
  EXPECT_EQ(match[kGoblet], 2);   // starts with them
  EXPECT_EQ(match[kStudies], 3);  // holds them
  EXPECT_EQ(match[kWizard], 4);   // only the subject does
  // Shape: "info", one more child, then one resource per copy.
  ASSERT_GE(reply.ChildNames.size(), 2u);
  EXPECT_EQ(reply.ChildNames[0], "info");
  EXPECT_EQ(reply.ChildNames[1], "query");
  EXPECT_EQ(reply.ChildNames.size() - 2, reply.Copies.size());
  // Found counts titles, here 4, while the resources after info and query count copies; each copy
  // ID appears once, and every copy names a location and a library.
  EXPECT_EQ(reply.Found, 4);
  std::set<int> ids;
  for (const auto& c : reply.Copies) {
    EXPECT_GT(c.CC, 0);
    EXPECT_TRUE(ids.insert(c.ID).second) << "copy " << c.ID << " twice";
    EXPECT_NE(c.LocID, "?");
    EXPECT_NE(c.LibID, "?");
  }
}

TEST(SimMarcTest, MapsFieldsAndEscapesValuesLikeTheMainServer) {
  TTempDir dir;
  // Prefixed namespace, gzip; the CR LF and "&" must travel escaped.
  std::string f008(40, ' ');
  // Field 008 is 40 characters: positions 0 to 17 hold fixed data and 35 to 37 the language code
  // "fre", which the record reports as French.
  f008.replace(0, 18, "790321s1952    fr ");
  f008.replace(35, 3, "fre");
  // Only the first of the two 020s survives as the ISBN. 110 supplies the author when there is no
  // 100. 245 $h becomes the material type and leaves the title. 830 gives series and number. 650
  // subfields join with "-", and the 651 follows after ";".
  const std::string record =
      "<marc:controlfield tag=\"008\">" + f008 + "</marc:controlfield>" +
      Field("marc:", "020", {{'a', "9780141036144 (pbk.)"}}) + Field("marc:", "020", {{'a', "0000000000"}}) +
      Field("marc:", "082", {{'a', "782.1"}}) +
      Field("marc:", "110", {{'a', "Main Street Players."}}) +
      Field("marc:", "245", {{'a', "Carmen :"}, {'h', "[sound recording] /"}, {'b', "op&#233;ra &amp; more"}}) +
      Field("marc:", "250", {{'a', "2nd ed.&#13;&#10;revised"}}) +
      Field("marc:", "264", {{'a', "Paris :"}, {'b', "Gallimard,"}, {'c', "1999."}}) +
      Field("marc:", "830", {{'a', "Opera classics ;"}, {'v', "12"}}) +
      Field("marc:", "650", {{'a', "Operas"}, {'x', "Stories, plots, etc."}, {'z', "France"}}) +
      Field("marc:", "651", {{'a', "Seville (Spain)"}}) + Field("marc:", "856", {{'u', "http://opera.example/carmen"}});
  // Two files, one gzip-compressed with the marc: prefix and one plain in the default namespace,
  // each given by its own --marcxml, make one catalogue of two titles.
  WriteGzip(dir.Path() / "one.xml.gz", Collection("marc:", {record}));
  std::ofstream(dir.Path() / "two.xml") << Collection("", {Field("", "245", {{'a', "Second"}})});
  TSim sim({"--marcxml", (dir.Path() / "one.xml.gz").string(), "--marcxml", (dir.Path() / "two.xml").string()});
  // The first 21 characters of the start-up summary, up to and including the title count.
  EXPECT_EQ(sim.Summary().substr(0, 21), "catalogue: 2 titles, ");

  TSearch s;
  s.W[0] = "carmen";
  const auto hits = DoSearch(sim, s);
  ASSERT_FALSE(hits.Copies.empty());
  // resourceget takes a copy ID, here the ID of the first hit.
  const THttp r = Get(sim.Url("/resourceget?id=" + std::to_string(hits.Copies[0].ID)));
  // In the raw body a blank is written as %20; and CR LF as #0D;#0A;. The ampersand arrives as
  // &amp;amp;, escaped once in the value text on top of the XML escaping, while é passes through
  // unchanged. The XMLgetStr reads below undo all of this.
  EXPECT_NE(r.Body.find("Carmen%20;:%20;opéra%20;&amp;amp;%20;more"), std::string::npos) << r.Body;
  EXPECT_NE(r.Body.find("2nd%20;ed.#0D;#0A;revised"), std::string::npos) << r.Body;
  const IXMLDocument reply = Xml(r.Body);  // keeps res alive
  IXMLNode res = XMLfindNode(reply->document_element(), "resource", false);
  const std::map<std::string, std::string> expected = {
      {"title", "Carmen : opéra & more"},
      {"gmd", "Sound recording"},
      {"author", "Main Street Players"},
      {"isbn", "9780141036144 (pbk.)"},
      {"dewey", "782.1"},
      {"edition", "2nd ed.\r\nrevised"},
      {"publisher", "Gallimard"},
      {"pubplace", "Paris"},
      {"pubdate", "1999."},
      {"series", "Opera classics"},
      {"seriesno", "12"},
      {"subject", "Operas-Stories, plots, etc.-France;Seville (Spain)"},
      {"url", "http://opera.example/carmen"},
      {"language", "French"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(XMLgetStr(res, name, "<none>"), value) << name;
}

TEST(SimMarcTest, ServesTheOperaCollection) {
  const fs::path opera = "/usr/share/doc/idzebra-2.0/examples/marcxml/collection-opera-43.xml.gz";
  // The test is skipped, not failed, when the example catalogue is not installed.
  if (!fs::exists(opera)) GTEST_SKIP() << "idzebra-2.0-examples is not installed";
  TSim sim({"--marcxml", opera.string()});
  EXPECT_EQ(sim.Summary().substr(0, 22), "catalogue: 43 titles, ");
  TSearch s;
  s.SQ = "OPERA";
  s.W[0] = "OPERA";
  const auto reply = DoSearch(sim, s);
  ASSERT_GE(reply.Titles.size(), 5u);
  // Match codes never decrease along the reply, so better matches come first.
  for (std::size_t i = 1; i < reply.Copies.size(); ++i) EXPECT_LE(reply.Copies[i - 1].Match, reply.Copies[i].Match);
  // The record of a hit holds the same title and every copy of its CC.
  const TCopyHit& first = reply.Copies.front();
  IXMLDocument doc = Xml(Get(sim.Url("/resourceget?id=" + std::to_string(first.ID))).Body);
  EXPECT_EQ(XMLgetStr(XMLfindNode(doc->document_element(), "resource", false), "title", ""), first.Title);
  int copies = 0;
  for (IXMLNode c : doc->document_element().children("copy")) {
    ++copies;
    EXPECT_FALSE(XMLgetStr(c, "barcode", "").empty());
  }
  int sameCC = 0;
  for (const auto& c : reply.Copies) sameCC += c.CC == first.CC;
  // The record lists as many copies as the search returned for the same CC, so the unfiltered
  // search reports every copy of each title it finds.
  EXPECT_EQ(copies, sameCC);
}

// The import's clean-up, one record per case: cataloguing punctuation off
// the ends of titles, authors, publishers, places and series (abbreviations
// and initials keep their full stop), the material type as a name, and the
// call number from 082, else 090, else 050.
TEST(SimMarcTest, ImportCleansValuesAndBuildsCallNumbers) {
  // titled makes a record with only a 245 $a; with adds one field to a record titled "Case", so
  // the checked value comes from that field alone.
  const auto titled = [](const std::string& aTitle) { return Field("", "245", {{'a', aTitle}}); };
  const auto with = [&](const std::string& aTag, char aCode, const std::string& aValue) {
    return titled("Case") + Field("", aTag, {{aCode, aValue}});
  };
  struct TCase {
    std::string Record, Value, Expected;
  };
  // In the call-number cases, 082 wins over 050 and 090 wins over 050, slashes are dropped from a
  // Dewey number, 050 $a and $b are joined by a blank, and a 050 without $a is passed over for the
  // next one.
  const TCase cases[] = {
      // Separators go, with the blank before them.
      {titled("10 operatic masterpieces;"), "title", "10 operatic masterpieces"},
      {titled("Alceste et l'absolutisme /"), "title", "Alceste et l'absolutisme"},
      {titled("Parallel title ="), "title", "Parallel title"},
      {with("100", 'a', "Goldmark, Karl,"), "author", "Goldmark, Karl"},
      {with("260", 'b', "Editora Vozes ;"), "publisher", "Editora Vozes"},
      {with("260", 'a', "Rimini :"), "pubplace", "Rimini"},
      {with("490", 'a', "Politeama ;"), "series", "Politeama"},
      {with("830", 'a', "Quaderni per la ricerca (Milan, Italy) ;"), "series", "Quaderni per la ricerca (Milan, Italy)"},
      // A final full stop goes, also behind a separator and after a number...
      {titled("La morte d'Orfeo. "), "title", "La morte d'Orfeo"},
      {titled("Die Königin von Saba. /"), "title", "Die Königin von Saba"},
      {titled("Symphony no. 5."), "title", "Symphony no. 5"},
      {with("100", 'a', "Tosca, Pino."), "author", "Tosca, Pino"},
      {with("110", 'a', "Main Street Players."), "author", "Main Street Players"},
      // ...unless it ends an initial, an abbreviation or an ellipsis.
      {with("100", 'a', "Bach, J. S."), "author", "Bach, J. S."},
      {with("100", 'a', "Bach, J. S.,"), "author", "Bach, J. S."},
      {with("100", 'a', "Ibsen, Å.,"), "author", "Ibsen, Å."},
      {with("100", 'a', "Ibsen, A\u030A.,"), "author", "Ibsen, A\u030A."},  // the same, decomposed
      {with("100", 'a', "King, Martin Luther, Jr.,"), "author", "King, Martin Luther, Jr."},
      {with("260", 'b', "Walker &amp; Co.,"), "publisher", "Walker & Co."},
      {with("260", 'a', "New York, N.Y. :"), "pubplace", "New York, N.Y."},
      {with("260", 'a', "[S.l.] :"), "pubplace", "[S.l.]"},
      {titled("Songs, 2nd ed."), "title", "Songs, 2nd ed."},
      {titled("Lisa Buchmann ..."), "title", "Lisa Buchmann ..."},
      {titled("Traicionero aguardiente! /"), "title", "Traicionero aguardiente!"},
      // Inside a value, punctuation stays; the mark that ends the medium
      // joins the title to its remainder.
      {Field("", "245", {{'a', "Carmen :"}, {'b', "opéra /"}}), "title", "Carmen : opéra"},
      {Field("", "245", {{'a', "Règne Amour"}, {'h', "[sound recording] :"}, {'b', "love songs from the operas /"}}),
       "title", "Règne Amour : love songs from the operas"},
      {Field("", "245", {{'a', "Danton's death"}, {'h', "[sound recording] /"}, {'b', "Büchner"}}), "title",
       "Danton's death Büchner"},
      // The material type: the medium's words alone, first letter upper case.
      {with("245", 'h', "[sound recording] :"), "gmd", "Sound recording"},
      {with("245", 'h', "[sound recording] ; La forza del destino. La Vergine degli angeli /"), "gmd", "Sound recording"},
      {with("245", 'h', "sound recording"), "gmd", "Sound recording"},
      {with("245", 'h', "[Sound  recording]"), "gmd", "Sound recording"},
      {with("245", 'h', "[computer file]."), "gmd", "Computer file"},
      // The call number.
      {with("082", 'a', "782.1/092/4"), "dewey", "782.10924"},
      {titled("Case") + Field("", "082", {{'a', "811/.52"}}) + Field("", "050", {{'a', "PS3537.A618"}}), "dewey", "811.52"},
      {titled("Case") + Field("", "050", {{'a', "MT95"}, {'b', ".T36"}}), "dewey", "MT95 .T36"},
      {titled("Case") + Field("", "050", {{'a', "QA76"}, {'b', ".J3"}}) + Field("", "090", {{'a', "005.13"}, {'b', "JAV"}}),
       "dewey", "005.13 JAV"},
      {titled("Case") + Field("", "050", {{'b', "K6"}}) + Field("", "050", {{'a', "SDB 33644"}}), "dewey", "SDB 33644"},
  };
  std::vector<std::string> records;
  // All records go into one file in case order, so the i-th title AllTitles returns belongs to the
  // i-th case.
  for (const auto& c : cases) records.push_back(c.Record);
  TTempDir dir;
  std::ofstream(dir.Path() / "cases.xml") << Collection("", records);
  TSim sim({"--marcxml", (dir.Path() / "cases.xml").string()});
  const auto titles = AllTitles(sim);
  // A count mismatch means a record was lost or split, which would make the pairing by index
  // compare the wrong records.
  ASSERT_EQ(titles.size(), std::size(cases));
  for (std::size_t i = 0; i < titles.size(); ++i) {
    const auto& values = titles[i].Values;
    const auto it = values.find(cases[i].Value);
    EXPECT_EQ(it == values.end() ? "<none>" : it->second, cases[i].Expected) << cases[i].Record;
  }
}

// The demo catalogue (the 46 Library of Congress records of scripts/demo):
// values checked against the records themselves (which spell accented
// letters decomposed: a letter, then its combining mark), and every copy
// carries its title's call number.
TEST(SimMarcTest, DemoRecordsReadAsAMainServerHoldsThem) {
  const fs::path examples = "/usr/share/doc/idzebra-2.0/examples/marcxml";
  if (!fs::exists(examples / "collection-opera-43.xml.gz")) GTEST_SKIP() << "idzebra-2.0-examples is not installed";
  // The three example files together hold the 46 titles, and load order gives them CC 1 to 46.
  TSim sim({"--marcxml", (examples / "collection-opera-43.xml.gz").string(), "--marcxml",
            (examples / "collection-2.xml.gz").string(), "--marcxml", (examples / "collection-sandburg-1.xml").string()});
  const auto titles = AllTitles(sim);
  ASSERT_EQ(titles.size(), 46u);
  struct TCase {
    int CC;
    std::string Value, Expected;
  };
  const TCase cases[] = {
      {1, "title", "10 operatic masterpieces"},  // 245 $a "10 operatic masterpieces;"
      {1, "dewey", "782.08"},                    // 082 $a
      {3, "dewey", "PT8876 .P65 1998"},          // no 082; 050 $a "PT8876" $b ".P65 1998"
      {4, "dewey", "RWD 5185-RWD 5188"},         // 050 $a only
      {4, "gmd", "Sound recording"},             // 245 $h "[sound recording]."
      {10, "title", "Die ko\u0308nigin von Saba---The queen of Sheba; opera in four acts"},  // $b "... acts. "
      {10, "author", "Goldmark, Karl"},          // 100 $a "Goldmark, Karl,"
      {17, "title", "Re\u0300gne Amour : love songs from the operas"},  // $h "[sound recording] :" $b "... operas /"
      {17, "publisher", "Hyperion"},             // 260 $b "Hyperion,"
      {17, "pubplace", "London, England"},       // 260 $a "London, England :"
      {19, "dewey", "RGA 5216 (playback copy)"}, // the first of two 050s
      {20, "pubplace", "New York, N.Y."},        // 260 $a "New York, N.Y. :"
      {23, "publisher", "Aprelevskii\u0306 zavod pami\u0361ati 1905 g."},  // 260 $b "... 1905 g.,"
      {25, "dewey", "<none>"},                   // neither 082 nor 050 nor 090
      {33, "dewey", "782.10924"},                // 082 $a "782.1/092/4"
      {33, "series", "Politeama"},               // 490 $a "Politeama ;"
      {39, "gmd", "Sound recording"},            // 245 $h "sound recording"
      {42, "title", "Ai\u0308da"},                   // 245 $a "Aïda."
      {42, "gmd", "Sound recording"},            // "[sound recording] ; La forza del destino. La Vergine degli angeli /"
      {45, "gmd", "Computer file"},              // "[computer file]."
      {45, "pubplace", "Washington, D.C."},      // "Washington, D.C. :"
      {46, "title", "Arithmetic"},               // "Arithmetic /"
      {46, "author", "Sandburg, Carl"},          // "Sandburg, Carl,"
      {46, "dewey", "811.52"},                   // "811/.52"
  };
  for (const auto& c : cases) {
    const auto& values = titles[c.CC - 1].Values;
    // This ties titles[CC - 1] to its CC, so a change in load order fails here instead of
    // comparing the wrong record.
    ASSERT_EQ(values.at("cc"), std::to_string(c.CC));
    const auto it = values.find(c.Value);
    EXPECT_EQ(it == values.end() ? "<none>" : it->second, c.Expected) << "CC " << c.CC << " " << c.Value;
  }
  int withCallNumber = 0;
  for (const auto& t : titles) {
    const auto it = t.Values.find("dewey");
    const std::string callNumber = it == t.Values.end() ? "" : it->second;
    withCallNumber += !callNumber.empty();
    // Every copy carries its title's call number, or an empty one when the title has none.
    for (const auto& copy : t.CopyCallNumbers) EXPECT_EQ(copy, callNumber) << t.Values.at("title");
    // No value ends in a separator; no material type keeps its brackets.
    for (const char* name : {"title", "author", "publisher", "pubplace", "series", "gmd"}) {
      const auto value = t.Values.find(name);
      if (value == t.Values.end() || value->second.empty()) continue;
      // The full stop is not in this list, because abbreviations and initials keep theirs.
      EXPECT_EQ(std::string_view("/:;,=").find(value->second.back()), std::string_view::npos)
          << name << " '" << value->second << "'";
    }
    if (const auto gmd = t.Values.find("gmd"); gmd != t.Values.end()) {
      EXPECT_EQ(gmd->second.find_first_of("[]"), std::string::npos) << gmd->second;
    }
  }
  // All titles but one have a call number; CC 25 is the one without.
  EXPECT_EQ(withCallNumber, 45);
}

TEST(SimSyntheticTest, FiltersLimitAndCollections) {
  // --seed fixes the generated catalogue; the same options rebuild it at the end of the test.
  TSim sim({"--synthetic", "3000", "--seed", "7"});
  TSearch all;
  all.W[0] = "the";
  const auto unfiltered = DoSearch(sim, all);
  const auto count = [](const TSearchReply& aReply, const std::string& aLoc) {
    return std::count_if(aReply.Copies.begin(), aReply.Copies.end(), [&](const TCopyHit& c) { return c.LocID == aLoc; });
  };
  // Both locations must occur, otherwise the filter checks below would pass without testing
  // anything.
  ASSERT_GE(unfiltered.Titles.size(), 50u) << "common words must match many titles";
  ASSERT_GT(count(unfiltered, "98"), 0);  // lost copies
  ASSERT_GT(count(unfiltered, "99"), 0);  // ordered copies
  TSearch hideLost = all, hideOrdered = all;
  hideLost.HL = true;
  hideOrdered.HO = true;
  const auto noLost = DoSearch(sim, hideLost), noOrdered = DoSearch(sim, hideOrdered);
  EXPECT_EQ(count(noLost, "98"), 0);
  // Each filter removes only its own location; the copies at the other location stay the same in
  // number.
  EXPECT_EQ(count(noLost, "99"), count(unfiltered, "99"));
  EXPECT_EQ(count(noOrdered, "99"), 0);
  EXPECT_EQ(count(noOrdered, "98"), count(unfiltered, "98"));
  // Hiding lost copies removes exactly the lost ones and nothing else.
  EXPECT_EQ(noLost.Copies.size() + count(unfiltered, "98"), unfiltered.Copies.size());
  // A title whose only copies are lost disappears: it is neither counted
  // nor listed.
  EXPECT_LT(noLost.Found, unfiltered.Found);
  // Found equals the number of distinct titles listed whenever no limit is set.
  EXPECT_EQ(static_cast<std::size_t>(noLost.Found), noLost.Titles.size());
  EXPECT_EQ(static_cast<std::size_t>(noOrdered.Found), noOrdered.Titles.size());
  EXPECT_EQ(static_cast<std::size_t>(unfiltered.Found), unfiltered.Titles.size());

  // N counts titles, not copies, and keeps the best matches.
  TSearch limited = all;
  limited.N = 50;
  const auto fifty = DoSearch(sim, limited);
  EXPECT_EQ(fifty.Titles.size(), 50u);
  // At least one of the fifty titles has several copies, so the copies outnumber the titles.
  EXPECT_GT(fifty.Copies.size(), 50u);
  // Found counts every matching title, not only those returned.
  EXPECT_EQ(fifty.Found, unfiltered.Found);
  // The limited list is the head of the unlimited one, so the limit keeps the best matches in the
  // same order.
  EXPECT_TRUE(std::equal(fifty.Titles.begin(), fifty.Titles.end(), unfiltered.Titles.begin()));

  // coll inherits N = 50 from limited.
  TSearch coll = limited;
  coll.CL = "3";
  const auto inThree = DoSearch(sim, coll);
  ASSERT_FALSE(inThree.Copies.empty());
  EXPECT_LT(inThree.Found, unfiltered.Found);
  // Only every tenth copy's record is fetched to check its collection, which keeps the number of
  // requests down.
  for (std::size_t i = 0; i < inThree.Copies.size(); i += 10) {
    IXMLDocument doc = Xml(Get(sim.Url("/resourceget?id=" + std::to_string(inThree.Copies[i].ID))).Body);
    EXPECT_EQ(XMLgetInt(XMLfindNode(doc->document_element(), "resource", false), "collection", 0), 3);
  }
  // The same seed gives the same catalogue.
  TSim again({"--synthetic", "3000", "--seed", "7"});
  // A second process with the same seed must give the same copy IDs and locations in the same
  // order.
  const auto replay = DoSearch(again, limited);
  ASSERT_EQ(replay.Copies.size(), fifty.Copies.size());
  for (std::size_t i = 0; i < replay.Copies.size(); ++i) {
    EXPECT_EQ(replay.Copies[i].ID, fifty.Copies[i].ID);
    EXPECT_EQ(replay.Copies[i].LocID, fifty.Copies[i].LocID);
  }
}

TEST(SimFaultTest, EachModeMisbehavesAsAsked) {
  TSim sim({"--synthetic", "200"});
  // ASSERT_EQ inside this lambda ends only the lambda, so a refused setting is reported but the
  // test goes on.
  const auto setFault = [&](const std::string& aQuery) {
    ASSERT_EQ(Get(sim.Url("/_sim/fault?" + aQuery)).Status, 200) << aQuery;
  };
  // An unknown mode is refused with 400.
  EXPECT_EQ(Get(sim.Url("/_sim/fault?mode=bogus")).Status, 400);

  setFault("mode=status500");
  EXPECT_EQ(Get(sim.Url("/info")).Status, 500);

  setFault("mode=empty");
  THttp empty = Get(sim.Url("/info"));
  EXPECT_EQ(empty.Status, 200);
  // Bytes, not Body, shows that no body bytes arrived at all.
  EXPECT_EQ(empty.Bytes, 0u);

  setFault("mode=malformed");
  THttp bad = Get(sim.Url("/info"));
  EXPECT_EQ(bad.Status, 200);
  EXPECT_GT(bad.Bytes, 0u);
  pugi::xml_document parsed;
  // The body is parsed with pugixml directly, because Xml would record its own test failure for
  // it.
  EXPECT_FALSE(parsed.load_string(bad.Body.c_str()));

  setFault("mode=redirect");
  THttp moved = Get(sim.Url("/info"));
  EXPECT_EQ(moved.Status, 302);
  EXPECT_EQ(moved.Location, sim.Url("/_sim/redirected"));
  // Paths under /_sim/ are answered normally while a fault is set, which is also what lets
  // setFault switch modes.
  EXPECT_EQ(Get(moved.Location).Status, 200);

  setFault("mode=slow&ms=400");
  THttp slow = Get(sim.Url("/levelget?level=7"));
  EXPECT_EQ(slow.Status, 200);
  // The delay adds at least 400 ms, yet the reply is still complete and correct.
  EXPECT_GE(slow.Seconds, 0.4);
  EXPECT_EQ(XMLgetStr(XMLfindNode(Xml(slow.Body)->document_element(), "level", false), "level", ""), "Year 7");

  setFault("mode=stall");
  // A 2-second timeout keeps the stalled body from holding the test for the default 10 seconds.
  THttp stall = Get(sim.Url("/info"), 2000);
  EXPECT_EQ(stall.Code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(stall.Status, 200);  // the headers came, the body never does
  EXPECT_EQ(stall.Bytes, 0u);

  setFault("mode=huge");
  // The body is counted, not kept, so 100 MiB never sits in memory; the timeout is raised to 60
  // seconds for the transfer.
  THttp huge = Get(sim.Url("/info"), 60000, false);
  EXPECT_EQ(huge.Code, CURLE_OK);
  EXPECT_EQ(huge.Bytes, 100u * 1024 * 1024);

  setFault("mode=reset");
  THttp reset = Get(sim.Url("/info"));
  // CURLE_GOT_NOTHING means the connection closed without any reply.
  EXPECT_EQ(reset.Code, CURLE_GOT_NOTHING);

  // A fault for one command leaves the others alone and beats the global one.
  ASSERT_EQ(Get(sim.Url("/_sim/clear")).Status, 200);
  setFault("mode=status500&command=search");
  EXPECT_EQ(Get(sim.Url("/search?W1=the")).Status, 500);
  EXPECT_EQ(Get(sim.Url("/info")).Status, 200);
  setFault("mode=empty");
  // The command fault still applies to search, and the global empty mode reaches only the other
  // commands.
  EXPECT_EQ(Get(sim.Url("/search?W1=the")).Status, 500);
  EXPECT_EQ(Get(sim.Url("/info")).Bytes, 0u);
  ASSERT_EQ(Get(sim.Url("/_sim/clear")).Status, 200);
  EXPECT_GT(Get(sim.Url("/info")).Bytes, 0u);
}

TEST(SimRequestLogTest, KeepsTheLastThousandTargetsExactlyAsSent) {
  TSim sim({"--synthetic", "10"});
  // Targets with a bare "|", a backslash and percent escapes must be logged byte for byte as sent,
  // not decoded.
  const std::vector<std::string> targets = {
      "/search?T=1&SQ=harry%20potter&W1=%20HARRY&F1=searchable&CL=1,2&HL-1&HO0&V=true&N=100",
      "/fileget?sft=M|file=covers\\123.jpg",
      "/iniget?W=S&S=QX8server&P=Host&V=a%7Cb",
  };
  for (const auto& t : targets) Get(sim.Url(t));
  Get(sim.Url("/_sim/fault?mode=reset"));  // control requests are not logged
  Get(sim.Url("/info"));                   // a reset request is
  std::string expected;
  for (const auto& t : targets) expected += t + "\n";
  expected += "/info\n";
  EXPECT_EQ(Get(sim.Url("/_sim/requests")).Body, expected);

  // Clearing also empties the log and the counts, as the checks below show, and removes the reset
  // fault so that the next requests are answered.
  Get(sim.Url("/_sim/clear"));
  EXPECT_EQ(Get(sim.Url("/_sim/requests")).Body, "");
  for (int i = 0; i < 1005; ++i) Get(sim.Url("/levelget?level=" + std::to_string(i)));
  const std::string log = Get(sim.Url("/_sim/requests")).Body;
  // Only the last 1000 of the 1005 targets stay: levels 5 to 1004.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1000);
  EXPECT_TRUE(log.starts_with("/levelget?level=5\n"));
  EXPECT_TRUE(log.ends_with("/levelget?level=1004\n"));
  // The counts lose nothing the log dropped.
  EXPECT_EQ(Get(sim.Url("/_sim/count?command=levelget")).Body, "1005\n");
  // Command names in a count query ignore case.
  EXPECT_EQ(Get(sim.Url("/_sim/count?command=LevelGet")).Body, "1005\n");
  EXPECT_EQ(Get(sim.Url("/_sim/count?command=info")).Body, "0\n");
  Get(sim.Url("/_sim/clear"));
  // Clearing resets the counts as well.
  EXPECT_EQ(Get(sim.Url("/_sim/count?command=levelget")).Body, "0\n");
}

TEST(SimCommandTest, InfoDocument) {
  // An owner with a blank, an apostrophe and an ampersand exercises the escaping.
  TSim sim({"--synthetic", "20", "--owner", "St Mary's School & College", "--hostlist", "127.0.0.1,127.0.0.2"});
  const THttp r = Get(sim.Url("/info"));
  // In the raw body the blank becomes %20; and the apostrophe is escaped once more inside the XML
  // escaping; Owner reads back unchanged below.
  EXPECT_NE(r.Body.find("St%20;Mary&amp;apos;s"), std::string::npos);
  const IXMLDocument doc = Xml(r.Body);
  IXMLNode root = doc->document_element();
  EXPECT_EQ(XMLgetStr(XMLfindNode(root, "Licence", false), "Owner", ""), "St Mary's School & College");
  IXMLNode comms = XMLfindNode(root, "Communications", false);
  EXPECT_EQ(XMLgetStr(comms, "HostList", ""), "127.0.0.1,127.0.0.2");
  // XMLport equals the port the test is actually talking to.
  EXPECT_EQ(XMLgetInt(comms, "XMLport", 0), sim.Port());
  IXMLNode names = XMLfindNode(XMLfindNode(root, "DisplayNames", false), "resource", false);
  EXPECT_EQ(XMLgetStr(names, "dewey", ""), "Call No.");
  EXPECT_EQ(XMLgetStr(XMLfindNode(root, "Collection", false), "C1", ""), "Fiction");
  // The lost-copy location 98, seen in the search filter tests, is announced here.
  EXPECT_EQ(XMLgetInt(XMLfindNode(root, "Library", false), "LibIDLost", 0), 98);

  // A registered engine shows up in the remote server list.
  EXPECT_EQ(XMLgetAttrInt(Xml(Get(sim.Url("/externalengine?type=2&name=Z%20Server&port=210")).Body)->document_element(), "ok", 0), 1);
  // An empty name is refused; the default of 1 makes a missing ok attribute fail too.
  EXPECT_EQ(XMLgetAttrInt(Xml(Get(sim.Url("/externalengine?type=2&name=&port=210")).Body)->document_element(), "ok", 1), 0);
  const IXMLDocument info = Xml(Get(sim.Url("/info")).Body);
  IXMLNode remote = XMLfindNode(info->document_element(), "RemoteSvr", false);
  IXMLNode engine = XMLfindNode(remote, "Engine", false);
  EXPECT_EQ(XMLgetAttrStr(engine, "Name", ""), "Z Server");
  EXPECT_EQ(XMLgetAttrInt(engine, "Port", 0), 210);
}

TEST(SimCommandTest, CirculationChangesWhatSearchAndRecordsShow) {
  TSim sim({"--synthetic", "50"});
  // Returns the location and due value of the copy with ID aID as its record lists it, or (-1,
  // -1.0) when the record does not list that copy.
  const auto copy = [&](int aID) {
    IXMLDocument doc = Xml(Get(sim.Url("/resourceget?id=" + std::to_string(aID))).Body);
    for (IXMLNode c : doc->document_element().children("copy"))
      if (XMLgetAttrInt(c, "id", 0) == aID) return std::make_pair(XMLgetAttrInt(c, "location", -1), XMLgetAttrFloat(c, "due", -1));
    return std::make_pair(-1, -1.0);
  };
  // Find a copy on the shelf; lend it, then return it.
  int id = 0, library = -1;
  // A copy is on the shelf when its location equals its library; the different defaults -1 and -2
  // keep a missing attribute from counting as a match. Copy IDs 1 to 99 are tried.
  for (int i = 1; i < 100 && !id; ++i) {
    IXMLDocument doc = Xml(Get(sim.Url("/resourceget?id=" + std::to_string(i))).Body);
    for (IXMLNode c : doc->document_element().children("copy"))
      if (XMLgetAttrInt(c, "id", 0) == i && XMLgetAttrInt(c, "library", -1) == XMLgetAttrInt(c, "location", -2)) {
        id = i;
        library = XMLgetAttrInt(c, "library", -1);
      }
  }
  ASSERT_GT(id, 0);
  const IXMLDocument loanDoc = Xml(Get(sim.Url("/circ?A=L&R=" + std::to_string(id) + "&P=17&D=46000.5")).Body);
  IXMLNode loan = loanDoc->document_element();
  EXPECT_EQ(XMLgetAttrInt(loan, "ok", 0), 1);
  // After the loan to patron 17 with due value 46000.5, the copy's location reads 1017 and its due
  // value is the one sent.
  EXPECT_EQ(copy(id), std::make_pair(1017, 46000.5));
  const IXMLDocument againDoc = Xml(Get(sim.Url("/circ?A=L&R=" + std::to_string(id) + "&P=17")).Body);
  IXMLNode again = againDoc->document_element();
  EXPECT_EQ(XMLgetAttrInt(again, "ok", 1), 0);
  // A copy on loan cannot be lent again; ok defaults to 1 here so that a missing attribute fails.
  EXPECT_EQ(XMLgetStr(again, "msg", ""), "Copy is not on the shelf");
  // The patron's record lists the loan; the search shows the new location.
  IXMLDocument patron = Xml(Get(sim.Url("/patronget?id=17")).Body);
  bool listed = false;
  for (IXMLNode l : patron->document_element().children("loan")) listed = listed || XMLgetAttrInt(l, "id", 0) == id;
  EXPECT_TRUE(listed);
  const std::string title =
      XMLgetStr(XMLfindNode(Xml(Get(sim.Url("/resourceget?id=" + std::to_string(id))).Body)->document_element(),
                            "resource", false),
                "title", "");
  // An exact-title search in the title field; the copy is picked by ID, so other titles with the
  // same text do not matter.
  const auto locationInSearch = [&] {
    TSearch exact;
    exact.W[0] = title;
    exact.F[0] = "title";
    exact.M = 4;
    const auto reply = DoSearch(sim, exact);
    for (const auto& c : reply.Copies)
      if (c.ID == id) return c.LocID;
    return std::string("absent");
  };
  EXPECT_EQ(locationInSearch(), "1017");
  EXPECT_EQ(XMLgetAttrInt(Xml(Get(sim.Url("/circ?A=R&R=" + std::to_string(id))).Body)->document_element(), "ok", 0), 1);
  // Returning puts the copy back at its library and sets its due value to 0.
  EXPECT_EQ(copy(id), std::make_pair(library, 0.0));
  EXPECT_EQ(locationInSearch(), std::to_string(library));
}

TEST(SimCommandTest, LookupsBarcodesPatronsAndServices) {
  TSim sim({"--synthetic", "100"});
  // Checks for status 200 and parses the reply.
  const auto root = [&](const std::string& aTarget) {
    const THttp r = Get(sim.Url(aTarget));
    EXPECT_EQ(r.Status, 200) << aTarget;
    return Xml(r.Body);
  };
  // The barcode's letter gives the type and its digits the ID, leading zeros ignored: R000003 is
  // resource 3 and P00012 patron 12; an unknown letter gives an empty root.
  IXMLDocument bc = root("/barcode?bc=R000003");
  EXPECT_EQ(XMLgetStr(bc->document_element(), "type", ""), "R");
  EXPECT_EQ(XMLgetInt(bc->document_element(), "id", 0), 3);
  EXPECT_FALSE(XMLgetStr(bc->document_element(), "txt", "").empty());
  IXMLDocument pbc = root("/barcode?bc=P00012");
  EXPECT_EQ(XMLgetStr(pbc->document_element(), "type", ""), "P");
  EXPECT_EQ(XMLgetInt(pbc->document_element(), "id", 0), 12);
  EXPECT_TRUE(root("/barcode?bc=X1")->document_element().first_child().empty());

  // Author lookup for "s": every item must start with a capital S, so the prefix ignores case, and
  // must carry a positive k.
  IXMLDocument authors = root("/textlookup?W=1&S=s");
  int items = 0;
  for (IXMLNode item : authors->document_element().children()) {
    ++items;
    EXPECT_EQ(XMLgetAttrStr(item, "s", "").substr(0, 1), "S");
    EXPECT_GT(XMLgetAttrInt(item, "k", 0), 0);
  }
  EXPECT_GT(items, 0);

  const IXMLDocument patronDoc = root("/patronget?id=12");
  IXMLNode patron = XMLfindNode(patronDoc->document_element(), "patron", false);
  EXPECT_EQ(XMLgetStr(patron, "barcode", ""), "P00012");
  // The patron's group name is looked up in turn and must come back the same.
  const std::string group = XMLgetStr(patron, "group", "");
  const IXMLDocument groupDoc = root("/groupget?group=" + group);
  IXMLNode g = XMLfindNode(groupDoc->document_element(), "group", false);
  EXPECT_EQ(XMLgetStr(g, "group", ""), group);
  // Unknown patron, level and resource IDs answer 200 with an empty root, not an error status.
  EXPECT_TRUE(root("/patronget?id=999")->document_element().first_child().empty());
  EXPECT_TRUE(root("/levelget?level=3")->document_element().first_child().empty());
  EXPECT_TRUE(root("/resourceget?id=0")->document_element().first_child().empty());

  EXPECT_EQ(XMLgetAttrStr(root("/service?A=R&C=Web")->document_element(), "msg", ""), "Web restarted");
  // Status counts the restart made just before.
  EXPECT_EQ(XMLgetAttrStr(root("/service?A=S&C=Web")->document_element(), "msg", ""), "Web running, restarted 1 times");
  EXPECT_EQ(Get(sim.Url("/nosuchcommand")).Status, 404);
}

TEST(SimCommandTest, RemoteSettingsStore) {
  TSim sim({"--synthetic", "10"});
  const auto root = [&](const std::string& aTarget) { return Xml(Get(sim.Url(aTarget)).Body); };
  // V acts as the default: a name never set reads back as the V sent with the request.
  EXPECT_EQ(XMLgetAttrStr(root("/iniget?W=S&S=Web&P=Port&V=8181")->document_element(), "Value", ""), "8181");
  EXPECT_TRUE(XMLgetAttrBool(root("/iniset?W=S&S=Web&P=Port&V=9000")->document_element(), "OK", false));
  EXPECT_TRUE(XMLgetAttrBool(root("/iniset?W=S&S=Web&P=Title&V=Main%20Street%20Library")->document_element(), "OK", false));
  // Sections ignore case; files (W) are separate.
  EXPECT_EQ(XMLgetAttrStr(root("/iniget?W=S&S=WEB&P=port&V=1")->document_element(), "Value", ""), "9000");
  EXPECT_EQ(XMLgetAttrStr(root("/iniget?W=T&S=Web&P=Port&V=1")->document_element(), "Value", ""), "1");
  // A section answers every name with its stored (still escaped) text.
  IXMLDocument section = root("/inisection?W=S&S=Web");
  EXPECT_TRUE(XMLgetAttrBool(section->document_element(), "OK", false));
  std::vector<std::string> lines;
  // Each child element is one setting, written as name=text in stored order.
  for (IXMLNode c : section->document_element().children()) lines.push_back(std::string(c.name()) + "=" + c.text().get());
  // The stored text keeps the %20; form of the blanks, although the value arrived as %20 in the
  // URL.
  EXPECT_EQ(lines, (std::vector<std::string>{"Port=9000", "Title=Main%20;Street%20;Library"}));
  EXPECT_TRUE(XMLgetAttrBool(root("/iniclear?W=S&S=Web")->document_element(), "OK", false));
  // After iniclear the name is unset again, so the default comes back.
  EXPECT_EQ(XMLgetAttrStr(root("/iniget?W=S&S=Web&P=Port&V=7")->document_element(), "Value", ""), "7");
  // An empty name is refused; the default of true makes a missing OK attribute fail too.
  EXPECT_FALSE(XMLgetAttrBool(root("/iniset?W=S&S=Web&P=&V=1")->document_element(), "OK", true));
}

TEST(SimCommandTest, FileAreasStayInsideTheirFolder) {
  TTempDir dir;
  // Areas are folders under --files: M with a subfolder, and U with a tool and its .ver file;
  // secret.txt lies outside every area.
  fs::create_directories(dir.Path() / "files" / "M" / "sub");
  fs::create_directories(dir.Path() / "files" / "U");
  std::ofstream(dir.Path() / "files" / "M" / "_5.jpg") << "JPEGDATA";
  std::ofstream(dir.Path() / "files" / "U" / "tool.exe") << "0123456789AB";
  std::ofstream(dir.Path() / "files" / "U" / "tool.exe.ver") << "8.1.2\n";
  std::ofstream(dir.Path() / "secret.txt") << "secret";
  TSim sim({"--synthetic", "10", "--files", (dir.Path() / "files").string()});
  std::vector<IXMLDocument> replies;  // keeps the returned roots alive
  const auto root = [&](const std::string& aTarget) {
    replies.push_back(Xml(Get(sim.Url(aTarget)).Body));
    return replies.back()->document_element();
  };

  IXMLNode info = root("/fileinfo?sft=U&fn=tool.exe");
  EXPECT_EQ(XMLgetStr(info, "exists", ""), "True");
  // ver is the contents of tool.exe.ver without its newline, and size is the file's 12 bytes.
  EXPECT_EQ(XMLgetStr(info, "ver", ""), "8.1.2");
  EXPECT_EQ(XMLgetInt(info, "size", 0), 12);
  EXPECT_GT(XMLgetFloat(info, "dt", 0), 40000);
  EXPECT_EQ(XMLgetStr(root("/fileinfo?sft=U&fn=none.exe"), "exists", ""), "False");

  IXMLNode list = root("/filelist?sft=M");
  // Subfolders are listed as Folder entries and files as Files entries.
  EXPECT_EQ(XMLgetStr(XMLfindNode(list, "Folder", false), "Name", ""), "sub");
  EXPECT_EQ(XMLgetStr(XMLfindNode(list, "Files", false), "Name", ""), "_5.jpg");

  // The client sends "|" between the pairs of a download.
  THttp got = Get(sim.Url("/fileget?sft=M|file=covers%5C_5.jpg"));
  EXPECT_EQ(got.Status, 404);  // no such folder "covers"
  // The same download, with the file at the top of M, succeeds and returns the bytes unchanged.
  got = Get(sim.Url("/fileget?sft=M|file=_5.jpg"));
  EXPECT_EQ(got.Status, 200);
  EXPECT_EQ(got.Body, "JPEGDATA");
  // Each target tries to leave the M folder, by backslash, by slash, by absolute path or by a
  // detour through sub, and each must answer 404.
  for (const char* escape : {"..%5C..%5Csecret.txt", "../../secret.txt", "%2Fetc%2Fpasswd", "sub/..%2F_5.jpg"})
    EXPECT_EQ(Get(sim.Url(std::string("/fileget?sft=M&file=") + escape)).Status, 404) << escape;

  // The cover for title 5 points into area M at _5.jpg, the file made above; no photo file exists
  // for 5, so photo answers none.
  IXMLNode cover = root("/cover?id=5&ISBN=123");
  EXPECT_EQ(XMLgetAttrStr(cover, "sft", ""), "M");
  EXPECT_EQ(XMLgetAttrStr(cover, "file", ""), "_5.jpg");
  EXPECT_EQ(XMLgetAttrStr(root("/photo?id=5"), "file", "none"), "none");
}

}  // namespace
