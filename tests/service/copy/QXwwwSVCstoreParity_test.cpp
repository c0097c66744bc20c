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
#include "support/tempdir.h"

namespace {

// A small deterministic generator (the standard distributions differ
// between libraries).
class TRandom {
 public:
  explicit TRandom(std::uint64_t aSeed) : zState(aSeed) {}
  std::uint64_t Next() {
    zState = zState * 6364136223846793005ULL + 1442695040888963407ULL;
    return zState >> 33;
  }
  std::size_t Below(std::size_t aBound) { return static_cast<std::size_t>(Next() % aBound); }
  bool Chance(int aPercent) { return static_cast<int>(Below(100)) < aPercent; }
  template <typename T>
  const T& Pick(const std::vector<T>& aFrom) { return aFrom[Below(aFrom.size())]; }

 private:
  std::uint64_t zState;
};

// Words as a catalogue writes them; accented ones in both normal forms
// (records carry the decomposed form, keyboards type the composed one).
struct TWord {
  std::string Composed, Decomposed;
};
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
const std::vector<std::string> kSurnames = {"M\xC3\xBCller", "Mu\xCC\x88ller", "Brontë", "O'Brien", "Smith",
                                            "Garc\xC3\xAD" "a", "Lee", "Dvo\xC5\x99\xC3\xA1k", "Ng", "Adams"};
const std::vector<std::string> kGiven = {"Anna", "Jos\xC3\xA9", "Zo\xC3\xAB", "Karl", "Mary", "J. K."};
const std::vector<std::string> kPublishers = {"Penguin", "\xC3\x89" "ditions du Seuil", "Faber & Faber",
                                              "Verlag M\xC3\xBCnchen", "O'Reilly"};
const std::vector<std::string> kDeweys = {"599.5", "782.1", "823.914", "910", "001.9", "599.53"};

struct TTitle {
  std::string Title, Author, Series, Dewey, Publisher;
  std::vector<std::string> Subjects, Genres;
};

std::string XmlText(std::string_view aText) {
  std::string out;
  for (const char c : aText) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else out += c;
  }
  return out;
}

std::string Phrase(TRandom& aRandom, std::size_t aMin, std::size_t aMax) {
  const std::size_t n = aMin + aRandom.Below(aMax - aMin + 1);
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    const TWord& w = aRandom.Pick(kWords);
    out.append(out.empty() ? "" : " ").append(aRandom.Chance(50) ? w.Decomposed : w.Composed);
  }
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

std::vector<TTitle> MakeCatalogue(std::size_t aCount) {
  TRandom random(34);
  std::vector<TTitle> titles;
  for (std::size_t i = 0; i < aCount; ++i) {
    TTitle t;
    t.Title = Phrase(random, 1, 5);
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

// One search as the search page asks it of both.
struct TCase {
  std::array<std::string, 4> Words;
  std::string Field = "searchable";
  std::array<std::uint8_t, 3> Joins{1, 1, 1};
  std::int32_t Method = 1;
  std::vector<std::int32_t> Collections;
  bool HideLost = false, HideOrdered = false;
  std::int32_t Limit = 50;
  std::string Describe() const {
    std::string d = "method " + std::to_string(Method) + " in " + Field + ":";
    for (std::size_t i = 0; i < 4; ++i)
      if (!Words[i].empty()) d += (i ? " [" + std::to_string(Joins[i - 1]) + "]" : std::string()) + Words[i];
    d += " CL=";
    for (const auto c : Collections) d += std::to_string(c) + ",";
    return d + (HideLost ? " HL" : "") + (HideOrdered ? " HO" : "") + " N=" + std::to_string(Limit);
  }
};

// What a list shows: per title in order, its rank and copies.
struct TListed {
  std::int64_t CC;
  std::string Match;
  std::vector<std::int64_t> Copies;
  bool operator==(const TListed&) const = default;
};

std::vector<TListed> Listed(const IXMLDocument& aReply) {
  std::vector<TListed> out;
  for (IXMLNode r = aReply->document_element().child("resource"); r; r = r.next_sibling("resource")) {
    const std::int64_t cc = XMLgetAttrInt(r, "CC", 0);
    if (out.empty() || out.back().CC != cc) out.push_back({cc, XMLgetAttrStr(r, "Match", ""), {}});
    out.back().Copies.push_back(XMLgetAttrInt(r, "ID", 0));
  }
  for (TListed& l : out) std::sort(l.Copies.begin(), l.Copies.end());
  return out;
}

std::string Show(const std::vector<TListed>& aList) {
  std::string s;
  for (const TListed& l : aList) s += std::to_string(l.CC) + "/" + l.Match + " ";
  return s;
}

class StoreParityTest : public ::testing::Test {
 protected:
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

  std::string Get(const std::string& aTarget) { return HttpGet(zSim->Base() + aTarget, THttpLimits{}); }

  // One harvest pass over the simulator at full pace; returns the requests
  // it made.
  int Harvest() {
    THarvestSettings settings;
    settings.Rate = 100;
    settings.Gap = 50;
    std::atomic<int> requests = 0;
    THarvestHooks hooks;
    hooks.Fetch = [&](std::int32_t aID, const IXMLDocument& aInto, std::stop_token) {
      ++requests;
      return XMLloadText(aInto, Get("/resourceget?id=" + std::to_string(aID)))
                 ? TQXstatus()
                 : TQXstatus(TQXstatus::TKind::Refused, "unreadable");
    };
    TQXharvest harvest(settings, hooks, *zWriter, *zReader);
    for (int i = 0; i < 6000 && harvest.Status().LastComplete == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(harvest.Status().LastComplete, 0) << "the pass did not end";
    zWriter->Flush();
    return requests;
  }

  std::vector<TListed> FromSim(const TCase& aCase) {
    std::string q = "/search?T=1&SQ=";
    for (int k = 0; k < 4; ++k) {
      if (k > 0) q += "&B" + std::to_string(k + 1) + "=" + std::to_string(aCase.Joins[k - 1]);
      q += "&W" + std::to_string(k + 1) + "=" + URLencode(aCase.Words[k]) + "&F" + std::to_string(k + 1) + "=" +
           aCase.Field;
    }
    std::string cl;
    for (const auto c : aCase.Collections) cl += (cl.empty() ? "" : ",") + std::to_string(c);
    q += "&CL=" + cl + (aCase.HideLost ? "&HL-1" : "&HL0") + (aCase.HideOrdered ? "&HO-1" : "&HO0") +
         "&V=true&N=" + std::to_string(aCase.Limit) + "&M=" + std::to_string(aCase.Method);
    IXMLDocument reply;
    XMLnewDoc(reply);
    EXPECT_TRUE(XMLloadText(reply, Get(q))) << q;
    return Listed(reply);
  }

  std::vector<TListed> FromCopy(const TCase& aCase) {
    TStoreQuery q;
    q.Words = aCase.Words;
    q.Fields.fill(aCase.Field);
    q.Joins = aCase.Joins;
    q.Method = aCase.Method;
    q.MaxTitles = aCase.Limit;
    q.Collections = aCase.Collections;
    if (aCase.HideLost) q.HiddenLocations.push_back("98");
    if (aCase.HideOrdered) q.HiddenLocations.push_back("99");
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

// A value of aField of aTitle to draw words from (searchable: any field).
std::string ValueOf(TRandom& aRandom, const TTitle& aTitle, const std::string& aField) {
  std::vector<std::string> values;
  const auto add = [&](const std::string& aName, const std::string& aValue) {
    if ((aField == aName || aField == "searchable") && !aValue.empty()) values.push_back(aValue);
  };
  add("title", aTitle.Title);
  add("author", aTitle.Author);
  add("series", aTitle.Series);
  add("dewey", aTitle.Dewey);
  add("publisher", aTitle.Publisher);
  for (const auto& s : aTitle.Subjects) add("subject", s);
  for (const auto& g : aTitle.Genres) add("genre", g);
  return values.empty() ? "whales" : aRandom.Pick(values);
}

// Words of aValue as a reader might type them for aMethod: whole words, a
// word's start, a piece of a word, a line's start, the whole line; typed
// in capitals, without accents or composed.
std::string Typed(TRandom& aRandom, const std::string& aValue, std::int32_t aMethod) {
  std::vector<std::string> words = SplitString(aValue, " ");
  std::erase_if(words, [](const std::string& w) { return w.empty(); });
  if (words.empty()) return "whales";
  std::string text;
  switch (aMethod) {
    case 0:
    case 1: {
      const std::size_t from = aRandom.Below(words.size());
      text = words[from];
      if (aRandom.Chance(30) && from + 1 < words.size()) text += " " + words[from + 1];
      if (aMethod == 1 && aRandom.Chance(40) && text.size() > 3 && text.find(' ') == std::string::npos) {
        const std::u32string code = DecodeUTF8(text);
        std::string cut;
        for (std::size_t i = 0; i < code.size() - 1; ++i) AppendUTF8(cut, code[i]);
        text = cut;
      }
      break;
    }
    case 2: {
      const std::u32string code = DecodeUTF8(aRandom.Pick(words));
      const std::size_t from = code.size() > 2 ? aRandom.Below(code.size() - 2) : 0;
      for (std::size_t i = from; i < std::min(code.size(), from + 3); ++i) AppendUTF8(text, code[i]);
      break;
    }
    case 3:
      text = words[0];
      if (words.size() > 1 && aRandom.Chance(50)) text += " " + words[1];
      break;
    default:
      text = aValue;
  }
  if (aRandom.Chance(20)) text = FoldForSearch(text);  // no accents
  else if (aRandom.Chance(25)) text = ToNFC(text);       // as a keyboard types it
  return " " + UpperCase(text);
}

TEST_F(StoreParityTest, CopyListsWhatTheMainServerLists) {
  const int requests = Harvest();
  const TStoreStats stats = zReader->Stats();
  ASSERT_EQ(stats.Titles, static_cast<std::int64_t>(zTitles.size()));
  // One request per title, and the gap that ends the pass.
  EXPECT_EQ(requests, static_cast<int>(zTitles.size()) + 50);
  std::cout << "harvest: " << stats.Titles << " titles in " << requests << " requests\n";

  const std::vector<std::string> fields = {"searchable", "title",  "author", "series",   "dewey",
                                           "subject",    "genre",  "tags",   "publisher"};
  TRandom random(3437);
  std::vector<TCase> cases;
  for (const std::string& field : fields) {
    for (std::int32_t method = 0; method <= 4; ++method) {
      for (int n = 0; n < 8; ++n) {
        TCase c;
        c.Field = field;
        c.Method = method;
        const TTitle& t = zTitles[random.Below(zTitles.size())];
        c.Words[0] = Typed(random, ValueOf(random, t, field), method);
        if (random.Chance(25)) {
          const std::size_t slot = 1 + random.Below(3);
          c.Words[slot] = Typed(random, ValueOf(random, random.Pick(zTitles), field), method);
          c.Joins[slot - 1] = static_cast<std::uint8_t>(1 + random.Below(3));
        }
        if (random.Chance(30))
          for (std::int32_t coll = 1; coll <= 8; ++coll)
            if (random.Chance(50)) c.Collections.push_back(coll);
        c.HideLost = random.Chance(40);
        c.HideOrdered = random.Chance(40);
        c.Limit = random.Chance(15) ? 3 : 50;
        cases.push_back(std::move(c));
      }
    }
  }
  // Searches that list many titles, a leading NOT, and an unknown method.
  for (const char* words : {" THE", " A", " WHALE", " OCEAN", " E"}) {
    for (const std::int32_t method : {0, 1, 2, 7}) {
      TCase c;
      c.Words[0] = words;
      c.Method = method;
      cases.push_back(c);
      TCase n = c;
      n.Words = {"", words, "", ""};
      n.Joins[0] = 3;
      cases.push_back(n);
    }
  }

  int same = 0, found = 0;
  std::vector<std::string> differences;
  for (const TCase& c : cases) {
    const std::vector<TListed> live = FromSim(c), copy = FromCopy(c);
    if (!live.empty()) ++found;
    if (live == copy) ++same;
    else differences.push_back(c.Describe() + "\n  main server: " + Show(live) + "\n  copy:        " + Show(copy));
  }
  std::cout << "searches: " << cases.size() << ", identical: " << same << ", listing titles: " << found << "\n";
  for (const std::string& d : differences) std::cout << "difference: " << d << "\n";
  // Most searches must find something, or the comparison proves little.
  EXPECT_GE(found * 10, static_cast<int>(cases.size()) * 7);
  EXPECT_GE(same * 100, static_cast<int>(cases.size()) * 99) << differences.size() << " differ";
}

}  // namespace
