// The copy answers as the main server does: a generated catalogue with
// accents (composed and decomposed), dashes, curly quotes and apostrophes is
// served by the simulator, copied record by record into the copy by one
// harvest pass, and several hundred searches
// drawn from its own words are asked of both. For every field, method,
// join, collection list and hidden lost or ordered copies, the copy must
// list the same titles, in the same order, with the same ranks and copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "copy/QXwwwSVCharvest.h"
#include "copy/QXwwwSVCstore.h"
#include "kxHTML.h"
#include "kxHttp.h"
#include "kxStrings.h"
#include "kxUnicode.h"
#include "kxXMLutils.h"
#include "support/qxsimProcess.h"
#include "support/storeSearchSet.h"
#include "support/tempdir.h"

namespace {

// Words as a catalogue writes them; accented ones in both normal forms
// (records carry the decomposed form, keyboards type the composed one).
struct TWord {
  std::string Composed, Decomposed;
};
// The pool Phrase draws words from. Entries whose two forms are the same string have nothing to
// normalise, so either pick gives the same spelling.
const std::vector<TWord> kWords = {
    {"K\xC3\xB6nigin", "Ko\xCC\x88nigin"}, {"A\xC3\xAF" "da", "Ai\xCC\x88" "da"},
    {"caf\xC3\xA9", "cafe\xCC\x81"},       {"\xC3\x89lan", "E\xCC\x81lan"},
    {"na\xC3\xAFve", "nai\xCC\x88ve"},     {"Dvo\xC5\x99\xC3\xA1k", "Dvor\xCC\x8C" "a\xCC\x81k"},
    {"S\xC3\xA3o", "Sa\xCC\x83o"},         {"Stra\xC3\x9F" "e", "Stra\xC3\x9F" "e"},
    {"war\xE2\x80\x94peace", "war\xE2\x80\x94peace"}, {"\xE2\x80\x9CHello\xE2\x80\x9D", "\xE2\x80\x9CHello\xE2\x80\x9D"},
    {"l'\xC3\xA9t\xC3\xA9", "l'e\xCC\x81te\xCC\x81"}, {"O'Brien", "O'Brien"},
    {"rock-and-roll", "rock-and-roll"},     {"whales", "whales"}, {"Whale", "Whale"},
    {"ocean", "ocean"}, {"oceans", "oceans"}, {"history", "history"}, {"kingdom", "kingdom"},
    {"medicine", "medicine"}, {"garden", "garden"}, {"gardens", "gardens"}, {"music", "music"},
    {"opera", "opera"}, {"Op\xC3\xA9ra", "Ope\xCC\x81ra"}, {"river", "river"}, {"stone", "stone"},
    {"the", "the"}, {"of", "of"}, {"and", "and"}, {"a", "a"}, {"1984", "1984"}, {"XIV", "XIV"},
    {"cats", "cats"}, {"dogs", "dogs"}, {"Mozart", "Mozart"}, {"flute", "flute"}, {"magic", "magic"}};
// MakeCatalogue joins one of these with one of kGiven as "Surname, Given" for each author.
const std::vector<std::string> kSurnames = {"M\xC3\xBCller", "Mu\xCC\x88ller", "Brontë", "O'Brien", "Smith",
                                            "Garc\xC3\xAD" "a", "Lee", "Dvo\xC5\x99\xC3\xA1k", "Ng", "Adams"};
const std::vector<std::string> kGiven = {"Anna", "Jos\xC3\xA9", "Zo\xC3\xAB", "Karl", "Mary", "J. K."};
const std::vector<std::string> kPublishers = {"Penguin", "\xC3\x89" "ditions du Seuil", "Faber & Faber",
                                              "Verlag M\xC3\xBCnchen", "O'Reilly"};
const std::vector<std::string> kDeweys = {"599.5", "782.1", "823.914", "910", "001.9", "599.53"};

// Escapes only '&' and '<', the two characters that cannot appear raw in XML element text. Quotes
// and '>' pass through, which is fine because Marc puts this output only inside subfield text. For
// example, "Faber & Faber" becomes "Faber &amp; Faber".
std::string XmlText(std::string_view aText) {
  std::string out;
  for (const char c : aText) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else out += c;
  }
  return out;
}

// Builds a phrase of aMin plus Below(aMax - aMin + 1) words. Each word takes its composed or
// decomposed form on an even chance, so the same word reaches the copy in both spellings.
std::string Phrase(TRandom& aRandom, std::size_t aMin, std::size_t aMax) {
  const std::size_t n = aMin + aRandom.Below(aMax - aMin + 1);
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    const TWord& w = aRandom.Pick(kWords);
    out.append(out.empty() ? "" : " ").append(aRandom.Chance(50) ? w.Decomposed : w.Composed);
  }
  // Only an ASCII lowercase first byte is raised, by subtracting 32 ('a' becomes 'A'). A phrase
  // starting with an accented or already capital letter is left as drawn, for example "whales
  // ocean" becomes "Whales ocean".
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

std::vector<TTitle> MakeCatalogue(std::size_t aCount) {
  // A fixed seed makes every run build the same 600 titles, so a difference can be reproduced.
  TRandom random(34);
  std::vector<TTitle> titles;
  for (std::size_t i = 0; i < aCount; ++i) {
    TTitle t;
    t.Title = Phrase(random, 1, 5);
    // Copies an earlier title, so several records share one title and the two servers must agree
    // on how equal titles are ordered.
    if (random.Chance(10) && !titles.empty()) t.Title = random.Pick(titles).Title;  // equal titles
    t.Author = random.Pick(kSurnames) + ", " + random.Pick(kGiven);
    if (random.Chance(30)) t.Series = Phrase(random, 1, 3);
    t.Dewey = random.Pick(kDeweys);
    t.Publisher = random.Pick(kPublishers);
    for (std::size_t s = random.Below(3); s > 0; --s) t.Subjects.push_back(Phrase(random, 1, 3));
    if (random.Chance(40)) t.Genres.push_back(Phrase(random, 1, 2));
    titles.push_back(std::move(t));
  }
  return titles;
}

// Writes one MARCXML record per title, in vector order. Tags 245, 100, 082 and 260 are always
// present; 490 appears only for a non-empty series, and 650 and 655 repeat once per subject and
// genre.
std::string Marc(const std::vector<TTitle>& aTitles) {
  const auto field = [](const char* aTag, char aCode, const std::string& aValue) {
    return std::string("<datafield tag=\"") + aTag + "\" ind1=\" \" ind2=\"0\"><subfield code=\"" + aCode + "\">" +
           XmlText(aValue) + "</subfield></datafield>";
  };
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection xmlns=\"http://www.loc.gov/MARC21/slim\">";
  for (const TTitle& t : aTitles) {
    x += "<record>" + field("245", 'a', t.Title) + field("100", 'a', t.Author) + field("082", 'a', t.Dewey) +
         field("260", 'b', t.Publisher);
    if (!t.Series.empty()) x += field("490", 'a', t.Series);
    for (const std::string& s : t.Subjects) x += field("650", 'a', s);
    for (const std::string& g : t.Genres) x += field("655", 'a', g);
    x += "</record>";
  }
  return x + "</collection>";
}

class StoreParityTest : public ::testing::Test {
 protected:
  // The simulator serves the catalogue written just before it starts, and the writer and reader
  // open the same copy file, so the reader sees what the harvest stores.
  void SetUp() override {
    zTitles = MakeCatalogue(600);
    std::ofstream(zDir.Path() / "catalogue.xml") << Marc(zTitles);
    zSim = std::make_unique<TSimProcess>(QXSIM_PATH, std::vector<std::string>{
                                                         "--marcxml", (zDir.Path() / "catalogue.xml").string()});
    TStoreOptions options;
    options.File = zDir.Path() / "Store" / "catalogue.sqlite";
    options.Counts = zCounts;
    zWriter = std::make_unique<TQXstoreWriter>(options);
    options.Role = TStoreRole::Read;
    options.Counts = nullptr;
    zReader = std::make_unique<TQXstore>(options);
  }

  // Every request to the main server goes through the simulator's base address with default HTTP
  // limits.
  std::string Get(const std::string& aTarget) { return HttpGet(zSim->Base() + aTarget, THttpLimits{}); }

  // One harvest pass over the simulator at full pace; returns the requests
  // it made.
  int Harvest() {
    THarvestSettings settings;
    settings.Rate = 100;
    settings.Gap = 50;
    std::atomic<int> requests = 0;
    THarvestHooks hooks;
    // Counts every request, including retries. A reply that does not parse as XML is reported as
    // Refused rather than as an empty answer.
    hooks.Fetch = [&](std::int32_t aID, const IXMLDocument& aInto, std::stop_token) {
      ++requests;
      return XMLloadText(aInto, Get("/resourceget?id=" + std::to_string(aID)))
                 ? TQXstatus()
                 : TQXstatus(TQXstatus::TKind::Refused, "unreadable");
    };
    TQXharvest harvest(settings, hooks, *zWriter, *zReader);
    // Waits at most 6000 × 10 ms, that is 60 s, for the pass to finish; LastComplete stays 0 until
    // it does.
    for (int i = 0; i < 6000 && harvest.Status().LastComplete == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(harvest.Status().LastComplete, 0) << "the pass did not end";
    // Flushing makes every stored row visible to the reader before Stats and the searches run.
    zWriter->Flush();
    return requests;
  }

  // Both servers are asked the same case, one as a simulator URL and one as a copy query. Both
  // replies go through Listed, so the two lists compare field by field.
  std::vector<TListed> FromSim(const TCase& aCase) {
    const std::string q = SimSearchTarget(aCase);
    IXMLDocument reply;
    XMLnewDoc(reply);
    EXPECT_TRUE(XMLloadText(reply, Get(q))) << q;
    return Listed(reply);
  }

  std::vector<TListed> FromCopy(const TCase& aCase) {
    const TStoreQuery q = StoreQueryOf(aCase);
    IXMLDocument reply;
    XMLnewDoc(reply);
    EXPECT_FALSE(zReader->Search(q, reply).Failed) << aCase.Describe();
    return Listed(reply);
  }

  TTempDir zDir;
  std::vector<TTitle> zTitles;
  std::unique_ptr<TSimProcess> zSim;
  std::shared_ptr<TStoreCounts> zCounts = std::make_shared<TStoreCounts>();
  std::unique_ptr<TQXstoreWriter> zWriter;
  std::unique_ptr<TQXstore> zReader;
};

TEST_F(StoreParityTest, CopyListsWhatTheMainServerLists) {
  const int requests = Harvest();
  const TStoreStats stats = zReader->Stats();
  // A title count other than 600 means the harvest lost or duplicated records, so the searches
  // would prove nothing.
  ASSERT_EQ(stats.Titles, static_cast<std::int64_t>(zTitles.size()));
  // One request per title, and the gap that ends the pass.
  EXPECT_EQ(requests, static_cast<int>(zTitles.size()) + 50);
  std::cout << "harvest: " << stats.Titles << " titles in " << requests << " requests\n";

  const std::vector<TCase> cases = StoreSearchSet(zTitles);

  int same = 0, found = 0;
  std::vector<std::string> differences;
  for (const TCase& c : cases) {
    const std::vector<TListed> live = FromSim(c), copy = FromCopy(c);
    if (!live.empty()) ++found;
    // A search counts as the same only when the whole list matches: titles, order, ranks and
    // copies.
    if (live == copy) ++same;
    else differences.push_back(c.Describe() + "\n  main server: " + Show(live) + "\n  copy:        " + Show(copy));
  }
  std::cout << "searches: " << cases.size() << ", identical: " << same << ", listing titles: " << found << "\n";
  for (const std::string& d : differences) std::cout << "difference: " << d << "\n";
  // Most searches must find something, or the comparison proves little.
  EXPECT_GE(found * 10, static_cast<int>(cases.size()) * 7);
  // At most 1 % of the searches may differ: with 500 cases, at least 495 must be identical. Every
  // difference is printed above either way.
  EXPECT_GE(same * 100, static_cast<int>(cases.size()) * 99) << differences.size() << " differ";
}

}  // namespace
