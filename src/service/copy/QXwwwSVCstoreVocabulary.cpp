// The copy's words in memory: near words for "did you mean", completions
// for the browser's search box.
#include "copy/QXwwwSVCstoreVocabulary.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <unordered_map>

#include "copy/QXwwwSVCstore.h"
#include "copy/QXwwwSVCstoreQuery.h"
#include "kxUnicode.h"

namespace {

// Fields whose words readers type; the others hold numbers and addresses.
constexpr std::array<std::string_view, 11> kWordFields = {
    "title", "author", "gmd", "series", "subject", "genre", "tags", "publisher", "pubplace", "edition", "language"};
// Longer terms are codes, not words anyone misspells.
constexpr std::size_t kLongestWord = 40;

bool IsWordField(std::string_view aField) {
  return std::find(kWordFields.begin(), kWordFields.end(), aField) != kWordFields.end();
}

bool HasLetter(std::string_view aWord) {
  for (const char c : aWord) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) return true;
  }
  return false;
}

// The letters of a word as a set of 64 bits (a to z, digits, the rest
// hashed): an edit adds at most one letter to the set and removes at most
// one, so two words whose sets differ by more than d letters either way
// are more than d edits apart.
std::uint64_t LetterSet(std::u32string_view aWord) {
  std::uint64_t set = 0;
  for (const char32_t c : aWord) {
    if (c >= U'a' && c <= U'z') set |= std::uint64_t{1} << (c - U'a');
    else if (c >= U'0' && c <= U'9') set |= std::uint64_t{1} << (26 + c - U'0');
    else set |= std::uint64_t{1} << (36 + c % 28);
  }
  return set;
}

// The edit distance with transpositions of neighbours (optimal string
// alignment), or aBound + 1 as soon as it must exceed aBound.
int BoundedDistance(std::u32string_view a, std::u32string_view b, int aBound) {
  const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
  if (std::abs(n - m) > aBound) return aBound + 1;
  std::vector<int> before(m + 1), previous(m + 1), current(m + 1);
  for (int j = 0; j <= m; ++j) previous[j] = j;
  for (int i = 1; i <= n; ++i) {
    current[0] = i;
    int best = current[0];
    for (int j = 1; j <= m; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      int d = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d = std::min(d, before[j - 2] + 1);
      current[j] = d;
      best = std::min(best, d);
    }
    if (best > aBound) return aBound + 1;
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[m];
}

int AllowedEdits(std::size_t aLetters) { return aLetters < 5 ? 1 : 2; }

// Near words first, then the most frequent, then in word order.
bool Better(const TNearWord& a, const TNearWord& b) {
  if (a.Distance != b.Distance) return a.Distance < b.Distance;
  if (a.Count != b.Count) return a.Count > b.Count;
  return a.Word < b.Word;
}

// The case a reader typed a word in, given to the word that replaces it.
std::string InReadersCase(std::string_view aTyped, std::string aWord) {
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto letter = [&](char c) { return upper(c) || (c >= 'a' && c <= 'z'); };
  const bool allUpper = aTyped.size() > 1 && std::all_of(aTyped.begin(), aTyped.end(), [&](char c) {
                          return !letter(c) || upper(c);
                        }) && std::any_of(aTyped.begin(), aTyped.end(), upper);
  if (allUpper) {
    for (char& c : aWord)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  } else if (!aTyped.empty() && upper(aTyped.front()) && !aWord.empty() && aWord.front() >= 'a' &&
             aWord.front() <= 'z') {
    aWord.front() = static_cast<char>(aWord.front() - 32);
  }
  return aWord;
}

}  // namespace

struct TStoreVocabulary::TSnapshot {
  struct TWord {
    std::string Text;
    std::u32string Letters;
    std::uint64_t Set = 0;
    std::int64_t Count = 0;
  };
  std::vector<TWord> Words;                        // in byte order of Text
  std::vector<std::vector<std::uint32_t>> ByLength;  // indexes into Words by letter count
  std::map<std::string, std::string> Libraries;      // library number -> name
  // Records' facts by title, their texts kept once each (few languages and dates).
  struct TFacts {
    std::int64_t CC;
    std::uint32_t Language, PubDate;  // indexes into Texts
  };
  std::vector<TFacts> Facts;  // by CC
  std::vector<std::string> Texts;

  const TWord* Find(std::string_view aText) const {
    const auto it = std::lower_bound(Words.begin(), Words.end(), aText,
                                     [](const TWord& w, std::string_view t) { return w.Text < t; });
    return it != Words.end() && it->Text == aText ? &*it : nullptr;
  }
};

TStoreVocabulary::TStoreVocabulary(TQXstore& aStore, TVocabularyOptions aOptions)
    : zStore(aStore), zOptions(std::move(aOptions)), zWords(std::make_shared<TSnapshot>()) {}

TStoreVocabulary::~TStoreVocabulary() {
  if (zReading.joinable()) zReading.join();
}

std::vector<TTextWord> TStoreVocabulary::Words(std::string_view aText) {
  // Cut and folded as the index's tokenizer (qxfold) does, with the spans
  // in aText itself.
  std::vector<TTextWord> words;
  for (TStoreWordSpan& span : StoreWordSpans(aText)) words.push_back({std::move(span.Folded), span.Start, span.End});
  return words;
}

std::shared_ptr<const TStoreVocabulary::TSnapshot> TStoreVocabulary::xRead() {
  // Sum each term over the fields readers type words of.
  std::unordered_map<std::string, std::int64_t> counts;
  const bool read = zStore.ReadVocabulary([&](std::string_view aTerm, std::string_view aField, std::int64_t,
                                               std::int64_t aCount) {
    if (aTerm.size() <= kLongestWord && IsWordField(aField) && HasLetter(aTerm)) counts[std::string(aTerm)] += aCount;
  });
  if (!read) return nullptr;
  auto words = std::make_shared<TSnapshot>();
  words->Words.reserve(counts.size());
  for (auto& [term, count] : counts) {
    TSnapshot::TWord w;
    w.Text = term;
    w.Letters = DecodeUTF8(term);
    w.Set = LetterSet(w.Letters);
    w.Count = count;
    words->Words.push_back(std::move(w));
  }
  std::sort(words->Words.begin(), words->Words.end(),
            [](const TSnapshot::TWord& a, const TSnapshot::TWord& b) { return a.Text < b.Text; });
  for (std::uint32_t i = 0; i < words->Words.size(); ++i) {
    const std::size_t length = words->Words[i].Letters.size();
    if (words->ByLength.size() <= length) words->ByLength.resize(length + 1);
    words->ByLength[length].push_back(i);
  }
  words->Libraries = zStore.LibraryNames();
  std::unordered_map<std::string, std::uint32_t> texts;
  const auto intern = [&](std::string_view aText) {
    const auto [it, added] = texts.emplace(std::string(aText), static_cast<std::uint32_t>(words->Texts.size()));
    if (added) words->Texts.emplace_back(aText);
    return it->second;
  };
  zStore.ReadRecordFacts([&](std::int64_t aCC, std::string_view aLanguage, std::string_view aPubDate) {
    words->Facts.push_back({aCC, intern(aLanguage), intern(aPubDate)});
  });
  std::sort(words->Facts.begin(), words->Facts.end(),
            [](const TSnapshot::TFacts& a, const TSnapshot::TFacts& b) { return a.CC < b.CC; });
  return words;
}

std::shared_ptr<const TStoreVocabulary::TSnapshot> TStoreVocabulary::xCurrent() {
  std::unique_lock lock(zLock);
  // A read in progress: the words as they were until it ends.
  if (zReadingNow) return zWords;
  const auto now = zOptions.Now();
  // A small vocabulary is cheap to read again: the pause between reads is
  // a hundred times the last read, at most RefreshEvery.
  const auto pause = std::min<std::chrono::steady_clock::duration>(zOptions.RefreshEvery, zLastRead * 100);
  if (zVersion != 0 && now - zChecked < pause) return zWords;
  zChecked = now;
  const std::uint64_t version = zStore.ContentVersion();
  if (version == zVersion) return zWords;
  const auto read = [this, version] {
    const auto from = std::chrono::steady_clock::now();
    std::shared_ptr<const TSnapshot> words = xRead();
    std::scoped_lock done(zLock);
    zReadingNow = false;
    if (!words) return;  // tried again at the next check
    zWords = std::move(words);
    zVersion = version;
    zLastRead = std::chrono::steady_clock::now() - from;
  };
  zReadingNow = true;
  // The first read is waited for (there is nothing to suggest from before
  // it), and so is a read that was quick last time; a long one runs beside
  // the pages, which keep the words they had.
  constexpr auto kQuickRead = std::chrono::milliseconds(5);
  if (!zOptions.Background || zVersion == 0 || zLastRead < kQuickRead) {
    lock.unlock();
    read();
    lock.lock();
    return zWords;
  }
  if (zReading.joinable()) zReading.join();  // it has ended: zReadingNow was false
  zReading = std::jthread(read);
  return zWords;
}

std::size_t TStoreVocabulary::Size() { return xCurrent()->Words.size(); }

std::map<std::string, std::string> TStoreVocabulary::LibraryNames() { return xCurrent()->Libraries; }

std::map<std::int64_t, TStoreVocabulary::TTitleFacts> TStoreVocabulary::RecordFacts(
    const std::vector<std::int64_t>& aCCs) {
  const std::shared_ptr<const TSnapshot> words = xCurrent();
  std::map<std::int64_t, TTitleFacts> out;
  for (const std::int64_t cc : aCCs) {
    const auto it = std::lower_bound(words->Facts.begin(), words->Facts.end(), cc,
                                     [](const TSnapshot::TFacts& f, std::int64_t c) { return f.CC < c; });
    if (it != words->Facts.end() && it->CC == cc) out[cc] = {words->Texts[it->Language], words->Texts[it->PubDate]};
  }
  return out;
}

std::vector<std::pair<std::string, std::int64_t>> TStoreVocabulary::WordList() {
  const std::shared_ptr<const TSnapshot> words = xCurrent();
  std::vector<std::pair<std::string, std::int64_t>> out;
  out.reserve(words->Words.size());
  for (const TSnapshot::TWord& w : words->Words) out.emplace_back(w.Text, w.Count);
  return out;
}

bool TStoreVocabulary::Knows(std::string_view aFolded) { return xCurrent()->Find(aFolded) != nullptr; }

std::vector<TNearWord> TStoreVocabulary::Nearest(std::string_view aFolded, std::size_t aMax) {
  const std::shared_ptr<const TSnapshot> words = xCurrent();
  const std::u32string letters = DecodeUTF8(aFolded);
  std::vector<TNearWord> near;
  if (letters.empty() || letters.size() > kLongestWord) return near;
  const int bound = AllowedEdits(letters.size());
  const std::uint64_t set = LetterSet(letters);
  const std::size_t shortest = letters.size() > static_cast<std::size_t>(bound) ? letters.size() - bound : 1;
  for (std::size_t length = shortest; length <= letters.size() + bound && length < words->ByLength.size(); ++length) {
    for (const std::uint32_t i : words->ByLength[length]) {
      const TSnapshot::TWord& w = words->Words[i];
      if (std::popcount(w.Set & ~set) > bound || std::popcount(set & ~w.Set) > bound) continue;
      const int d = BoundedDistance(letters, w.Letters, bound);
      if (d == 0 || d > bound) continue;
      near.push_back({w.Text, d, w.Count});
    }
  }
  const std::size_t keep = std::min(aMax, near.size());
  std::partial_sort(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(keep), near.end(), Better);
  near.resize(keep);
  return near;
}

std::vector<std::string> TStoreVocabulary::Corrections(std::string_view aText, std::size_t aMax) {
  const std::vector<TTextWord> words = Words(aText);
  // One choice per unknown word: its span and its nearest words.
  struct TChoice {
    const TTextWord* Word;
    std::vector<TNearWord> Near;
  };
  std::vector<TChoice> choices;
  for (const TTextWord& w : words) {
    if (!HasLetter(w.Folded)) continue;
    // A word after "-" is one the reader wants left out: kept as typed.
    if (w.Start > 0 && aText[w.Start - 1] == '-') continue;
    if (Knows(w.Folded)) continue;
    std::vector<TNearWord> near = Nearest(w.Folded, aMax);
    if (near.empty()) return {};
    choices.push_back({&w, std::move(near)});
  }
  if (choices.empty() || aMax == 0) return {};

  // The best combinations: fewest edits in all, then the most frequent
  // words. Both add up word by word, so keeping the best aMax after each
  // word keeps the best aMax overall.
  struct TCombination {
    std::vector<std::size_t> Picks;
    int Edits = 0;
    double Frequency = 0;  // sum of log counts
  };
  std::vector<TCombination> best{TCombination{}};
  for (const TChoice& choice : choices) {
    std::vector<TCombination> next;
    for (const TCombination& c : best)
      for (std::size_t k = 0; k < choice.Near.size(); ++k) {
        TCombination n = c;
        n.Picks.push_back(k);
        n.Edits += choice.Near[k].Distance;
        n.Frequency += std::log(static_cast<double>(std::max<std::int64_t>(choice.Near[k].Count, 1)));
        next.push_back(std::move(n));
      }
    std::stable_sort(next.begin(), next.end(), [](const TCombination& a, const TCombination& b) {
      if (a.Edits != b.Edits) return a.Edits < b.Edits;
      return a.Frequency > b.Frequency;
    });
    if (next.size() > aMax) next.resize(aMax);
    best = std::move(next);
  }

  std::vector<std::string> texts;
  for (const TCombination& c : best) {
    std::string text;
    std::size_t at = 0;
    for (std::size_t i = 0; i < choices.size(); ++i) {
      const TTextWord& w = *choices[i].Word;
      text.append(aText.substr(at, w.Start - at));
      text.append(InReadersCase(aText.substr(w.Start, w.End - w.Start), choices[i].Near[c.Picks[i]].Word));
      at = w.End;
    }
    text.append(aText.substr(at));
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
  }
  return texts;
}

std::vector<std::string> TStoreVocabulary::Completions(std::string_view aText, std::size_t aMax) {
  std::vector<std::string> out;
  const std::vector<TTextWord> words = Words(aText);
  if (words.empty() || aMax == 0) return out;
  const TTextWord& last = words.back();
  if (last.End != aText.size()) return out;  // the reader has finished the word
  const std::shared_ptr<const TSnapshot> snapshot = xCurrent();
  const auto& all = snapshot->Words;
  auto it = std::lower_bound(all.begin(), all.end(), last.Folded,
                             [](const TSnapshot::TWord& w, const std::string& t) { return w.Text < t; });
  std::vector<const TSnapshot::TWord*> starting;
  for (; it != all.end() && it->Text.compare(0, last.Folded.size(), last.Folded) == 0; ++it) starting.push_back(&*it);
  const std::size_t keep = std::min(aMax, starting.size());
  std::partial_sort(starting.begin(), starting.begin() + static_cast<std::ptrdiff_t>(keep), starting.end(),
                    [](const TSnapshot::TWord* a, const TSnapshot::TWord* b) {
                      if (a->Count != b->Count) return a->Count > b->Count;
                      return a->Text < b->Text;
                    });
  const std::string_view before = aText.substr(0, last.Start);
  for (std::size_t i = 0; i < keep; ++i) out.push_back(std::string(before) + starting[i]->Text);
  return out;
}
