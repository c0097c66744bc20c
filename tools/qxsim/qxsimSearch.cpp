/*
 * Builds an in-memory word index over a catalogue and answers multi-slot queries against it. The
 * TSimIndex constructor sorts titles by their normalised title into ranks. It then records each
 * rank's folded field lines, a sorted vocabulary with per-word postings of rank and field mask,
 * and one bitset per collection. Every TSimBits set is indexed by rank rather than by title
 * number, and Search maps ranks back to titles only when it emits hits. The copy-state sets are
 * recomputed only by RefreshTitle, and Shown reads them. Search combines the sets from its slots
 * with AND, OR and NOT, filters the result with Shown, and then emits hits in four match classes.
 */
#include "qxsimSearch.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "kxStrings.h"
#include "kxUnicode.h"

namespace {

// Bytes from 0x80 up count as word bytes, so UTF-8 multibyte sequences stay whole inside a token,
// while ASCII punctuation and spaces split tokens.
bool IsWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

}  // namespace

// The name is compared ignoring case and surrounding space. An unknown name gives 0, which Search
// treats as a field that matches nothing.
std::uint8_t FieldMask(std::string_view aName) {
  static constexpr std::pair<std::string_view, std::uint8_t> kFields[] = {
      {"title", kFieldTitle},   {"author", kFieldAuthor},   {"series", kFieldSeries},
      {"dewey", kFieldDewey},   {"subject", kFieldSubject}, {"genre", kFieldGenre},
      {"tags", kFieldTags},     {"publisher", kFieldPublisher}, {"searchable", kFieldAll}};
  const std::string name = Trim(aName);
  for (const auto& [n, mask] : kFields)
    if (SameText(n, name)) return mask;
  return 0;
}

std::vector<std::string> SimTokens(std::string_view aText) {
  std::vector<std::string> tokens;
  std::string current;
  for (const char ch : aText) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsWordByte(c)) {
      // Only ASCII A–Z is lowered, by adding 32. For example, "Hello, World!" gives "hello" and
      // "world".
      current += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : ch;
    } else if (!current.empty()) {
      tokens.push_back(std::move(current));
      current.clear();
    }
  }
  // This flushes a token that runs to the end of the text. Text with no word bytes gives an empty
  // vector.
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

std::string SimNormal(std::string_view aText) {
  std::string out;
  // Tokens are joined by single spaces, so "  The  Cat-Hat " becomes "the cat hat".
  for (const auto& t : SimTokens(aText)) {
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

bool CopyVisible(const TSimCopy& aCopy, const TSimQuery& aQuery) {
  const TCopyState state = aCopy.State();
  if (aQuery.HideLost && state == TCopyState::Lost) return false;
  if (aQuery.HideOrdered && state == TCopyState::Ordered) return false;
  return true;
}

// The word count rounds up, so 130 bits need 3 words. When all bits are set, the last word is
// masked to its used bits (130 % 64 = 2 gives 0b11), so Count never counts padding.
TSimBits::TSimBits(std::size_t aSize, bool aAll) : zWords((aSize + 63) / 64, aAll ? ~0ULL : 0) {
  if (aAll && aSize % 64) zWords.back() = (1ULL << (aSize % 64)) - 1;
}

// Each loop walks this set's words and indexes the other's, so both sets must be built for the
// same size.
void TSimBits::And(const TSimBits& aOther) {
  for (std::size_t i = 0; i < zWords.size(); ++i) zWords[i] &= aOther.zWords[i];
}
void TSimBits::Or(const TSimBits& aOther) {
  for (std::size_t i = 0; i < zWords.size(); ++i) zWords[i] |= aOther.zWords[i];
}
void TSimBits::AndNot(const TSimBits& aOther) {
  for (std::size_t i = 0; i < zWords.size(); ++i) zWords[i] &= ~aOther.zWords[i];
}
std::size_t TSimBits::Count() const {
  std::size_t n = 0;
  for (const auto w : zWords) n += static_cast<std::size_t>(std::popcount(w));
  return n;
}

TSimIndex::TSimIndex(const TSimCatalogue& aCatalogue) : zCatalogue(aCatalogue) {
  const auto& titles = aCatalogue.Titles();
  const std::size_t count = titles.size();
  std::vector<std::string> norms(count);
  for (std::size_t i = 0; i < count; ++i) norms[i] = SimNormal(titles[i].Title);
  zRankTitle.resize(count);
  std::iota(zRankTitle.begin(), zRankTitle.end(), 0);
  // The stable sort makes rank order alphabetical by normalised title while ties keep catalogue
  // order. zTitleRank, filled below, is the inverse mapping from title to rank.
  std::stable_sort(zRankTitle.begin(), zRankTitle.end(), [&](auto a, auto b) { return norms[a] < norms[b]; });
  zTitleRank.resize(count);
  zNormTitles.resize(count);
  zFoldTitles.resize(count);
  for (std::size_t r = 0; r < count; ++r) {
    zTitleRank[zRankTitle[r]] = static_cast<std::uint32_t>(r);
    zNormTitles[r] = std::move(norms[zRankTitle[r]]);
    // The folded title is kept so Search can rank titles against the same folded words the query
    // matched.
    zFoldTitles[r] = SimNormal(FoldForSearch(titles[zRankTitle[r]].Title));
  }

  zLines.resize(count);
  // There is one set per collection number from 1 to kCollectionCount, and slot 0 is unused.
  zCollections.assign(kCollectionCount + 1, TSimBits(count));
  std::unordered_map<std::string, std::uint32_t> ids;
  std::vector<std::vector<TPosting>> postings;
  std::vector<std::string> words;
  for (std::size_t r = 0; r < count; ++r) {
    const TSimTitle& t = titles[zRankTitle[r]];
    const auto addLine = [&](std::uint8_t aField, std::string_view aText) {
      const auto tokens = SimTokens(FoldForSearch(aText));
      if (tokens.empty()) return;
      std::string line;
      for (const auto& token : tokens) {
        if (!line.empty()) line += ' ';
        line += token;
        // Each new token takes the next id, so words and postings grow in step.
        auto [it, added] = ids.try_emplace(token, static_cast<std::uint32_t>(words.size()));
        if (added) {
          words.push_back(token);
          postings.emplace_back();
        }
        auto& list = postings[it->second];
        // Ranks are processed in increasing order, so a word repeated within one title merges into
        // its last posting. For example, "war" in both the title and the subject gives one posting
        // with kFieldTitle|kFieldSubject.
        if (!list.empty() && list.back().Rank == r) {
          list.back().Fields |= aField;
        } else {
          list.push_back({static_cast<std::uint32_t>(r), aField});
        }
      }
      // This line text is what LineMatches checks for the line methods.
      zLines[r].push_back({aField, std::move(line)});
    };
    // Multi-valued fields hold one line per value.
    const auto addList = [&](std::uint8_t aField, const std::string& aText) {
      // Each value becomes its own line, so start-of-line and exact matching apply per value.
      for (const auto& item : SplitString(aText, ";")) addLine(aField, item);
    };
    addLine(kFieldTitle, t.Title);
    addLine(kFieldAuthor, t.Author);
    addLine(kFieldSeries, t.Series);
    addLine(kFieldDewey, t.Dewey);
    addList(kFieldSubject, t.Subject);
    addList(kFieldGenre, t.Genre);
    addList(kFieldTags, t.Tags);
    addLine(kFieldPublisher, t.Publisher);
    // A title whose collection is out of range joins no collection set.
    if (t.Collection >= 1 && t.Collection <= kCollectionCount) zCollections[t.Collection].Set(r);
  }
  std::vector<std::uint32_t> order(words.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorting the vocabulary lets TokenSets binary-search it and walk prefixes, and the postings are
  // moved in the same order.
  std::sort(order.begin(), order.end(), [&](auto a, auto b) { return words[a] < words[b]; });
  zWords.reserve(words.size());
  zPostings.reserve(words.size());
  for (const auto id : order) {
    zWords.push_back(std::move(words[id]));
    zPostings.push_back(std::move(postings[id]));
  }
  zHasOther = zHasLost = zHasOrdered = TSimBits(count);
  for (std::size_t i = 0; i < count; ++i) RefreshTitle(static_cast<int>(i));
}

void TSimIndex::RefreshTitle(int aTitle) {
  // The rank's bit is cleared in all three sets before being set from each copy's state. A title
  // with no copies lands in none of them and is never shown. A title with one lost and one
  // available copy is in both zHasLost and zHasOther.
  const std::size_t r = zTitleRank[aTitle];
  zHasOther.Reset(r);
  zHasLost.Reset(r);
  zHasOrdered.Reset(r);
  for (const int c : zCatalogue.Titles()[aTitle].Copies) {
    switch (zCatalogue.Copies()[c].State()) {
      case TCopyState::Lost: zHasLost.Set(r); break;
      case TCopyState::Ordered: zHasOrdered.Set(r); break;
      default: zHasOther.Set(r); break;
    }
  }
}

TSimBits TSimIndex::Shown(const TSimQuery& aQuery) const {
  const std::size_t count = zNormTitles.size();
  TSimBits shown = zHasOther;
  // Lost and ordered titles are added back unless hidden, so a hidden state drops only titles that
  // have no copy in another state.
  if (!aQuery.HideLost) shown.Or(zHasLost);
  if (!aQuery.HideOrdered) shown.Or(zHasOrdered);
  if (!aQuery.Collections.empty()) {
    TSimBits inCollections(count);
    for (const int c : aQuery.Collections)
      if (c >= 1 && c <= kCollectionCount) inCollections.Or(zCollections[c]);
    shown.And(inCollections);
  }
  return shown;
}

void TSimIndex::TokenSets(std::string_view aToken, int aMethod, std::uint8_t aFields, TSimBits& aInFields,
                          TSimBits& aInTitle) const {
  const auto addWord = [&](std::size_t w) {
    for (const TPosting& p : zPostings[w]) {
      if (p.Fields & aFields) aInFields.Set(p.Rank);
      // The title set ignores aFields because Search uses it only to rank hits.
      if (p.Fields & kFieldTitle) aInTitle.Set(p.Rank);
    }
  };
  if (aMethod == kAnywhere) {
    // This is a linear scan of the whole vocabulary for a substring.
    for (std::size_t w = 0; w < zWords.size(); ++w)
      if (zWords[w].find(aToken) != std::string::npos) addWord(w);
    return;
  }
  auto it = std::lower_bound(zWords.begin(), zWords.end(), aToken);
  if (aMethod == kWholeWord) {
    if (it != zWords.end() && *it == aToken) addWord(it - zWords.begin());
    return;
  }
  // Start of word; also the candidates of the line methods, checked later.
  for (; it != zWords.end() && it->compare(0, aToken.size(), aToken) == 0; ++it) addWord(it - zWords.begin());
}

bool TSimIndex::LineMatches(std::size_t aRank, std::uint8_t aFields, int aMethod, std::string_view aPhrase) const {
  for (const TLine& line : zLines[aRank]) {
    if (!(line.Field & aFields)) continue;
    const std::string_view text = line.Text;
    switch (aMethod) {
      case kStartOfLine:
        // substr clamps its length, so a phrase longer than the line fails the comparison.
        if (text.substr(0, aPhrase.size()) == aPhrase) return true;
        break;
      case kExact:
        if (text == aPhrase) return true;
        break;
      case kAnywhere:
        if (text.find(aPhrase) != std::string_view::npos) return true;
        break;
      default:
        // Other methods accept the first line in a wanted field and add no further check.
        return true;
    }
  }
  return false;
}

TSimSearchResult TSimIndex::Search(const TSimQuery& aQuery) const {
  const std::size_t count = zNormTitles.size();
  TSimSearchResult result;
  // A method outside the range falls back to start of word.
  const int method = aQuery.Method >= kWholeWord && aQuery.Method <= kExact ? aQuery.Method : kStartOfWord;

  // The slots to evaluate; the plain text stands in when every slot is empty.
  std::vector<TSimSlot> slots(std::begin(aQuery.Slots), std::end(aQuery.Slots));
  const auto folded = [](const TSimSlot& s) { return SimTokens(FoldForSearch(s.Words)); };
  // When every slot folds to no tokens, the query text goes into slot 0, which keeps slot 0's
  // field.
  if (std::all_of(slots.begin(), slots.end(), [&](const TSimSlot& s) { return folded(s).empty(); }))
    slots[0].Words = aQuery.Text;

  std::optional<TSimBits> matched;
  TSimBits inTitle(count, true);  // titles holding every positive word in the title
  std::string phrase;             // the positive words, normalised
  for (std::size_t k = 0; k < slots.size(); ++k) {
    const auto tokens = folded(slots[k]);
    if (tokens.empty()) continue;
    // The first slot is always an AND, so its own Op is ignored.
    const int op = k == 0 ? kOpAnd : slots[k].Op;
    const std::uint8_t fields = FieldMask(slots[k].Field.empty() ? "searchable" : slots[k].Field);
    TSimBits slotSet(count, true), slotTitle(count, true);
    for (const auto& token : tokens) {
      TSimBits tokenSet(count), tokenTitle(count);
      // A zero mask skips the lookup, so the slot set becomes empty.
      if (fields) TokenSets(token, method, fields, tokenSet, tokenTitle);
      slotSet.And(tokenSet);
      slotTitle.And(tokenTitle);
    }
    const std::string slotPhrase = SimNormal(FoldForSearch(slots[k].Words));
    // Line methods and phrases spanning words need the field text itself.
    if (method == kStartOfLine || method == kExact || (method == kAnywhere && tokens.size() > 1)) {
      std::vector<std::size_t> drop;
      slotSet.ForEach([&](std::size_t r) {
        if (!LineMatches(r, fields, method, slotPhrase)) drop.push_back(r);
        return true;
      });
      for (auto r : drop) slotSet.Reset(r);
    }
    // NOT slots do not feed the ranking phrase or the title set.
    if (op != kOpNot) {
      inTitle.And(slotTitle);
      if (!phrase.empty()) phrase += ' ';
      phrase += slotPhrase;
    }
    if (!matched) {
      // A leading NOT slot excludes from the whole catalogue.
      matched.emplace(count, op == kOpNot);
      if (op == kOpNot) {
        matched->AndNot(slotSet);
      } else {
        matched->Or(slotSet);
      }
    } else if (op == kOpOr) {
      matched->Or(slotSet);
    } else if (op == kOpNot) {
      matched->AndNot(slotSet);
    } else {
      matched->And(slotSet);
    }
  }
  // When no slot yields tokens, the result has zero Found and no hits.
  if (!matched) return result;
  matched->And(Shown(aQuery));
  result.Found = static_cast<int>(matched->Count());

  // A Limit of 0 or below means no limit.
  const std::size_t limit = aQuery.Limit > 0 ? static_cast<std::size_t>(aQuery.Limit) : count;
  const auto emit = [&](std::size_t aRank, int aMatch) {
    result.Hits.push_back({static_cast<int>(zRankTitle[aRank]), aMatch});
    // This returns false once Limit hits are held, which ends the emitting loops.
    return result.Hits.size() < limit;
  };
  TSimBits wordsInTitle = *matched;
  if (phrase.empty()) {
    // With only NOT slots, every match falls into class 4.
    wordsInTitle = TSimBits(count);
  } else {
    wordsInTitle.And(inTitle);
  }
  // Titles that are the words, then those that start with them (compared
  // folded, as the words matched), then the rest holding them in the title.
  std::vector<std::size_t> exact, starting, rest;
  wordsInTitle.ForEach([&](std::size_t r) {
    const std::string& title = zFoldTitles[r];
    // For the phrase "the cat", the title "the cat" is exact (1), "the cats hat" is starting (2)
    // because the compare is on bytes, and "a cat the" goes to rest (3).
    if (title.compare(0, phrase.size(), phrase) != 0) rest.push_back(r);
    else if (title.size() == phrase.size()) exact.push_back(r);
    else starting.push_back(r);
    return true;
  });
  // Within each class, hits come in rank order, which is alphabetical by title.
  for (const auto& [ranks, match] : {std::pair{&exact, 1}, std::pair{&starting, 2}, std::pair{&rest, 3}})
    for (const std::size_t r : *ranks)
      if (!emit(r, match)) return result;
  // Matches that lack all the positive words in their title come last, as class 4.
  matched->AndNot(wordsInTitle);
  matched->ForEach([&](std::size_t r) { return emit(r, 4); });
  return result;
}
