// TStoreVocabulary: the words of the catalogue copy, kept in memory, for
// "did you mean" on a search that found nothing and for the completions
// that the browser's search box asks for (/suggest).
//
// The words are the copy's full-text vocabulary (the index's own terms, read
// through an fts5vocab table on the reader's connection), restricted to the
// fields readers type words of (not the link, ISBN, call number, series
// number or date) and to terms holding a letter. A reader's text is cut into
// words as the index's own tokenizer cuts them (StoreWordSpans: same case and
// accent folding), so a word is known exactly when the index holds it.
//
// Nearness: the edit distance with transpositions (a letter dropped, added,
// changed, or two neighbours swapped, each one edit), at most 1 for words
// under 5 letters and 2 from 5 on; among equally near words the one that
// occurs most often comes first. Words are bucketed by length, and a
// letter-set test skips most of a bucket before any distance is computed.
//
// Freshness: the words (and the libraries' names) are read when first
// needed and again when the copy changed, after a pause of a hundred times
// the last read (a small copy's words follow it at once; a large one's cost
// at most about 1 % of the pages' time), never more than RefreshEvery (the
// writer commits after most pages; words a minute old suggest as well).
// The first read is waited for, and so is one that was quick last time;
// a long one runs on a thread of their own while pages go on with the
// words they had (the reader's connection is
// busy meanwhile: a search from the copy waits for the read).
//
// Thread-safety: every method may be called from any thread; one mutex
// guards the snapshot, which readers share.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class TQXstore;

struct TVocabularyOptions {
  std::chrono::seconds RefreshEvery{60};
  // The clock that times refreshes (tests drive it).
  std::function<std::chrono::steady_clock::time_point()> Now = [] { return std::chrono::steady_clock::now(); };
  // Reads after the first run on a thread of their own (a large copy's
  // words take a moment); false: in the caller (tests).
  bool Background = true;
};

// A word of a reader's text as the index cuts it: its folded form and where
// it stands in the text (bytes).
struct TTextWord {
  std::string Folded;
  std::size_t Start = 0, End = 0;
};

// A catalogue word near a reader's word.
struct TNearWord {
  std::string Word;
  int Distance = 0;
  std::int64_t Count = 0;  // how often it occurs in the copy
};

class TStoreVocabulary {
 public:
  // Reads aStore's vocabulary (the reader's connection) when needed.
  // REQUIRES: aStore outlives this object.
  explicit TStoreVocabulary(TQXstore& aStore, TVocabularyOptions aOptions = {});
  ~TStoreVocabulary();
  TStoreVocabulary(const TStoreVocabulary&) = delete;
  TStoreVocabulary& operator=(const TStoreVocabulary&) = delete;

  // Up to aMax searches that correct aText: each word the copy does not
  // know is replaced by one of its nearest words (the best combinations
  // first: fewest edits, then the most frequent words), every other byte of
  // aText kept. Empty when every word is known, or when an unknown word has
  // no near word. A word after a "-" (left out of the search) is kept.
  std::vector<std::string> Corrections(std::string_view aText, std::size_t aMax = 3);

  // Up to aMax texts that complete aText's last word with the catalogue's
  // words that start as typed, the most frequent first, the text before
  // that word kept as typed. The last word itself must not end the text
  // (a text ending in a space asks for no completion).
  std::vector<std::string> Completions(std::string_view aText, std::size_t aMax);

  // The catalogue's nearest words to one folded word, best first (see above).
  std::vector<TNearWord> Nearest(std::string_view aFolded, std::size_t aMax);
  // Whether the copy holds aFolded as a word.
  bool Knows(std::string_view aFolded);
  // How many words the vocabulary holds now (reading it when due).
  std::size_t Size();
  // Every word held now with how often it occurs (the quality benchmark
  // makes its misspellings from them).
  std::vector<std::pair<std::string, std::int64_t>> WordList();
  // The names of libraries that the copy's records gave, by library number,
  // read with the words (a list's narrowing names its libraries by them).
  std::map<std::string, std::string> LibraryNames();
  // What the copy's records say of the titles aCCs (those whose record was
  // stored), read with the words.
  struct TTitleFacts {
    std::string Language, PubDate;
  };
  std::map<std::int64_t, TTitleFacts> RecordFacts(const std::vector<std::int64_t>& aCCs);
  // The words of aText as the index cuts them.
  std::vector<TTextWord> Words(std::string_view aText);

  struct TSnapshot;  // the words in memory

 private:
  std::shared_ptr<const TSnapshot> xCurrent();
  std::shared_ptr<const TSnapshot> xRead();  // null when the copy cannot be read

  TQXstore& zStore;
  const TVocabularyOptions zOptions;
  std::mutex zLock;
  std::shared_ptr<const TSnapshot> zWords;   // guarded by zLock
  std::uint64_t zVersion = 0;                // guarded by zLock; the copy's content version read
  std::chrono::steady_clock::time_point zChecked{};  // guarded by zLock
  std::chrono::steady_clock::duration zLastRead{};   // guarded by zLock; how long the last read took
  bool zReadingNow = false;                          // guarded by zLock
  // Last: joined first when the object goes, while what it uses is still there.
  std::jthread zReading;                             // guarded by zLock; a read beside the pages
};
