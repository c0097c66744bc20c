// The search engine of the simulator: a word index over the searchable
// fields of every title, and the evaluation of a search request (four word
// slots with their fields and operators, a method, collection and copy
// filters, a title limit). Built once from a finished catalogue; Search only
// reads the index and the copies, so concurrent searches are safe as long as
// nobody changes a copy meanwhile (TSimServer's lock sees to that).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qxsimCatalogue.h"

// Searchable fields, one bit each; "searchable" means all of them.
enum TSimField : std::uint8_t {
  kFieldTitle = 1,
  kFieldAuthor = 2,
  kFieldSeries = 4,
  kFieldDewey = 8,
  kFieldSubject = 16,
  kFieldGenre = 32,
  kFieldTags = 64,
  kFieldPublisher = 128,
  kFieldAll = 255,
};
// Field name (ignoring case) to its bits; 0 for an unknown name.
std::uint8_t FieldMask(std::string_view aName);

// Search methods, numbered as the client sends them.
enum TSimMethod { kWholeWord = 0, kStartOfWord = 1, kAnywhere = 2, kStartOfLine = 3, kExact = 4 };
// Operators of slots 2 to 4.
enum TSimOperator { kOpAnd = 1, kOpOr = 2, kOpNot = 3 };

// Lower-cased words: runs of ASCII letters and digits and of non-ASCII bytes
// (so UTF-8 letters stay inside their word); everything else separates.
// Matching runs them over FoldForSearch's text (no accents, no case), while
// titles sort by their words as written.
std::vector<std::string> SimTokens(std::string_view aText);
// The tokens joined by single spaces: the form that line methods compare.
std::string SimNormal(std::string_view aText);

struct TSimSlot {
  std::string Words;
  std::string Field = "searchable";
  int Op = kOpAnd;  // ignored for the first slot
};

struct TSimQuery {
  std::string Text;  // SQ: used only when every slot is empty
  TSimSlot Slots[4];
  int Method = kStartOfWord;
  std::vector<int> Collections;  // empty: every collection
  bool HideLost = false;
  bool HideOrdered = false;
  int Limit = 0;  // titles; 0 or less: no limit
};

struct TSimHit {
  int Title;  // index into the catalogue's titles
  int Match;  // 1 exact title, 2 title starts with the words, 3 words in title, 4 elsewhere
};

struct TSimSearchResult {
  int Found = 0;               // titles that matched and passed the filters
  std::vector<TSimHit> Hits;   // by Match, then by title; at most Limit
};

// Whether a copy is shown under the query's lost/ordered filters.
bool CopyVisible(const TSimCopy& aCopy, const TSimQuery& aQuery);

// A set of small non-negative numbers (title ranks), one bit each.
class TSimBits {
 public:
  explicit TSimBits(std::size_t aSize = 0, bool aAll = false);
  void Set(std::size_t i) { zWords[i / 64] |= 1ULL << (i % 64); }
  void Reset(std::size_t i) { zWords[i / 64] &= ~(1ULL << (i % 64)); }
  bool Test(std::size_t i) const { return zWords[i / 64] >> (i % 64) & 1; }
  void And(const TSimBits& aOther);
  void Or(const TSimBits& aOther);
  void AndNot(const TSimBits& aOther);
  std::size_t Count() const;
  // Calls aFn(i) for each member in ascending order while it returns true.
  template <typename F>
  void ForEach(F&& aFn) const {
    for (std::size_t w = 0; w < zWords.size(); ++w)
      for (std::uint64_t bits = zWords[w]; bits; bits &= bits - 1)
        if (!aFn(w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)))) return;
  }

 private:
  std::vector<std::uint64_t> zWords;
};

// Titles are kept by rank (their position in title order) inside the index,
// so walking a set of matches walks it in title order and a search needs no
// sort: the titles that start with the query's words form one rank range.
class TSimIndex {
 public:
  // REQUIRES: aCatalogue is finished and outlives the index.
  explicit TSimIndex(const TSimCatalogue& aCatalogue);
  TSimIndex(const TSimIndex&) = delete;
  TSimIndex& operator=(const TSimIndex&) = delete;

  TSimSearchResult Search(const TSimQuery& aQuery) const;
  // Re-reads the copy states of title aTitle after circulation changed one.
  // REQUIRES: no Search runs meanwhile.
  void RefreshTitle(int aTitle);

 private:
  struct TPosting {
    std::uint32_t Rank;
    std::uint8_t Fields;
  };
  struct TLine {
    std::uint8_t Field;
    std::string Text;  // normalised
  };

  // Ranks with a word matching aToken by aMethod in aFields (aInFields) and
  // in the title (aInTitle).
  void TokenSets(std::string_view aToken, int aMethod, std::uint8_t aFields, TSimBits& aInFields,
                 TSimBits& aInTitle) const;
  bool LineMatches(std::size_t aRank, std::uint8_t aFields, int aMethod, std::string_view aPhrase) const;
  // Ranks whose titles the query's collection and copy filters let through.
  TSimBits Shown(const TSimQuery& aQuery) const;

  const TSimCatalogue& zCatalogue;
  std::vector<std::string> zWords;               // sorted vocabulary
  std::vector<std::vector<TPosting>> zPostings;  // parallel to zWords, by rank
  std::vector<std::vector<TLine>> zLines;        // by rank
  std::vector<std::string> zNormTitles;          // by rank, so sorted
  std::vector<std::string> zFoldTitles;          // by rank: the title as searches compare it
  std::vector<std::uint32_t> zRankTitle;         // rank -> title index
  std::vector<std::uint32_t> zTitleRank;         // title index -> rank
  std::vector<TSimBits> zCollections;            // by collection number, 1 to kCollectionCount
  TSimBits zHasOther, zHasLost, zHasOrdered;     // titles with a copy in that state
};
