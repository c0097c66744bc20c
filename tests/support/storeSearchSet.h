// The searches the copy is compared with the simulator on, drawn from a
// catalogue's own words: every field x method (0 to 4), a second slot joined
// by AND, OR or NOT in a quarter of them, collection lists, hidden lost or
// ordered copies, short and long limits, then a few that list many titles
// and a leading NOT. Shared by the comparison test and the copy's search
// benchmark, so both ask the same kind of search. Header only; one thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "copy/QXwwwSVCstore.h"
#include "kxHTML.h"
#include "kxStrings.h"
#include "kxUnicode.h"
#include "kxXMLutils.h"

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

// The searchable values of one title that searches draw their words from.
struct TTitle {
  std::string Title, Author, Series, Dewey, Publisher;
  std::vector<std::string> Subjects, Genres;
};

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

inline std::vector<TListed> Listed(const IXMLDocument& aReply) {
  std::vector<TListed> out;
  for (IXMLNode r = aReply->document_element().child("resource"); r; r = r.next_sibling("resource")) {
    const std::int64_t cc = XMLgetAttrInt(r, "CC", 0);
    if (out.empty() || out.back().CC != cc) out.push_back({cc, XMLgetAttrStr(r, "Match", ""), {}});
    out.back().Copies.push_back(XMLgetAttrInt(r, "ID", 0));
  }
  for (TListed& l : out) std::sort(l.Copies.begin(), l.Copies.end());
  return out;
}

inline std::string Show(const std::vector<TListed>& aList) {
  std::string s;
  for (const TListed& l : aList) s += std::to_string(l.CC) + "/" + l.Match + " ";
  return s;
}

// The simulator's search request for aCase (path and query).
inline std::string SimSearchTarget(const TCase& aCase) {
  std::string q = "/search?T=1&SQ=";
  for (int k = 0; k < 4; ++k) {
    if (k > 0) q += "&B" + std::to_string(k + 1) + "=" + std::to_string(aCase.Joins[k - 1]);
    q += "&W" + std::to_string(k + 1) + "=" + URLencode(aCase.Words[k]) + "&F" + std::to_string(k + 1) + "=" +
         aCase.Field;
  }
  std::string cl;
  for (const auto c : aCase.Collections) cl += (cl.empty() ? "" : ",") + std::to_string(c);
  return q + "&CL=" + cl + (aCase.HideLost ? "&HL-1" : "&HL0") + (aCase.HideOrdered ? "&HO-1" : "&HO0") +
         "&V=true&N=" + std::to_string(aCase.Limit) + "&M=" + std::to_string(aCase.Method);
}

// The same search asked of the copy (the simulator's lost and ordered
// locations are 98 and 99).
inline TStoreQuery StoreQueryOf(const TCase& aCase) {
  TStoreQuery q;
  q.Words = aCase.Words;
  q.Fields.fill(aCase.Field);
  q.Joins = aCase.Joins;
  q.Method = aCase.Method;
  q.MaxTitles = aCase.Limit;
  q.Collections = aCase.Collections;
  if (aCase.HideLost) q.HiddenLocations.push_back("98");
  if (aCase.HideOrdered) q.HiddenLocations.push_back("99");
  return q;
}

// A value of aField of aTitle to draw words from (searchable: any field).
inline std::string ValueOf(TRandom& aRandom, const TTitle& aTitle, const std::string& aField) {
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
inline std::string Typed(TRandom& aRandom, const std::string& aValue, std::int32_t aMethod) {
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

// The search set over aTitles: 8 searches for every field and method, then
// 40 that list many titles (common words, a leading NOT, an unknown method).
inline std::vector<TCase> StoreSearchSet(const std::vector<TTitle>& aTitles, std::uint64_t aSeed = 3437) {
  const std::vector<std::string> fields = {"searchable", "title",  "author", "series",   "dewey",
                                           "subject",    "genre",  "tags",   "publisher"};
  TRandom random(aSeed);
  std::vector<TCase> cases;
  for (const std::string& field : fields) {
    for (std::int32_t method = 0; method <= 4; ++method) {
      for (int n = 0; n < 8; ++n) {
        TCase c;
        c.Field = field;
        c.Method = method;
        const TTitle& t = aTitles[random.Below(aTitles.size())];
        c.Words[0] = Typed(random, ValueOf(random, t, field), method);
        if (random.Chance(25)) {
          const std::size_t slot = 1 + random.Below(3);
          c.Words[slot] = Typed(random, ValueOf(random, random.Pick(aTitles), field), method);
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
  return cases;
}
