// TQXstore: the local copy of the catalogue, one SQLite file
// (<data>/Store/catalogue.sqlite, WAL), so that readers can still search
// and read records when the main server does not answer.
//
// What it holds: catalogue data only. A title (keyed by the main server's
// copy code CC) with every field the pages show, its copies with their
// state, and for each the time it was last seen in a reply (to the minute).
// Never a search text, a reader's address or anything about a reader: the
// replies' own echo of the query is not read.
//
// Filled from the main server's good replies: a search list gives a title's
// list fields (title, author, call number, material type, ISBN, link) and
// the copies it shows; a record (detail) gives every field and all copies.
// A title seen only in lists keeps what the lists showed; a list seen after
// the record updates the list fields and the listed copies' state and
// leaves the record's other fields alone.
//
// Answers are shaped as the main server's replies (the same elements and
// attributes, values escaped as its replies are), so the pages build the
// same markup from the copy as from a live reply.
//
// Roles: one writer (TQXstoreWriter's thread) opens the file with
// TStoreRole::Write: it creates the schema, moves aside a file that is
// corrupt or of another schema version (logged once) and evicts the least
// recently seen titles beyond MaxTitles. Readers open it with
// TStoreRole::Read after the writer and never change it.
//
// Errors: writes throw TStoreError (its Full() tells a full disk apart);
// reads never throw: a copy that cannot be read answers as holding nothing.
//
// Thread-safety: every method may be called from any thread; one mutex per
// object serialises its connection. Writer and readers are separate
// objects, so a page never waits for a write (WAL).
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kxXMLutils.h"

struct sqlite3;
struct sqlite3_stmt;

// The version of the schema below; a file with another one is moved aside.
inline constexpr int kStoreSchemaVersion = 4;

// Log lines of the store (a full disk, a file moved aside); null: none.
using TStoreLog = std::function<void(std::string_view aLine)>;

enum class TStoreRole { Write, Read };

// What the writer publishes of the copy for answers that must come at once
// (/health): read without any lock, never from the file.
struct TStoreCounts {
  std::atomic<std::int64_t> Titles{0};
  std::atomic<std::int64_t> Newest{0};  // Unix seconds; 0 when empty
  std::atomic<bool> Full{false};        // the harvest met StoreMaxRecords
};

struct TStoreOptions {
  std::filesystem::path File;
  TStoreRole Role = TStoreRole::Read;
  std::int64_t MaxTitles = 200000;  // StoreMaxRecords; the least recently seen go first
  TStoreLog Log;
  // Write: where the writer publishes its counts; null: nowhere.
  std::shared_ptr<TStoreCounts> Counts;
  // Tests: a bound on the file's pages (SQLite then reports the disk full).
  std::int64_t MaxPageCount = 0;
  // A search matching at least this many titles takes them in the title
  // order the reader keeps (read once per change of the copy) and stops at
  // the page's end instead of reading and sorting every match's key. The
  // ranks read the kept order anyway, so by default every search takes it.
  // Tests force each way (1: the kept order, a huge number: sort, 0:
  // SQLite's own plan); all give the same answer.
  std::int64_t WalkFrom = 1;
  // With the order kept, the ranks find the titles holding a search's words
  // through the kept titles' word lists; false: by checking each title's
  // words (tests compare both).
  bool TitleWords = true;
  // Write: move the file aside for this reason and start a new one, though
  // it checks out (the writer: writes keep failing on it); "": open it.
  std::string StartAfresh;
};

// A write that failed; Full() when the disk (or the file's bound) is full.
class TStoreError : public std::runtime_error {
 public:
  TStoreError(const std::string& aWhat, int aCode) : std::runtime_error(aWhat), zCode(aCode) {}
  int Code() const { return zCode; }
  bool Full() const;

 private:
  int zCode;
};

// One search asked of the copy: the slots as the search page sends them to
// the main server, and the page's sort order.
struct TStoreQuery {
  std::array<std::string, 4> Words;  // " CATS DOGS" (as the slots are sent)
  std::array<std::string, 4> Fields;  // "searchable", "title", ...
  std::array<std::uint8_t, 3> Joins{1, 1, 1};  // of slots 2..4: 1 and, 2 or, 3 not
  std::int32_t Method = 1;  // 0 whole word, 1 start of word, 2 anywhere, 3 start of line, 4 exact
  std::string SortOrder = "title";  // "title", "author", "dewey"
  std::int32_t MaxTitles = 50;      // 0: no limit
  // Copies at these locations are not listed (lost, on order); a title
  // left with no copy is not listed either.
  std::vector<std::string> HiddenLocations;
  // Collection numbers searched (empty: all). A title known only from
  // lists has no collection known and is listed.
  std::vector<std::int32_t> Collections;
};

// What the copy answered.
struct TStoreAnswer {
  bool Found = false;      // at least one title
  bool Failed = false;     // the copy could not be read (then nothing found)
  std::int64_t Newest = 0;  // the latest time (Unix seconds) among the titles answered
};

// Where the harvest stands, kept in the copy's file. Times are Unix seconds.
struct THarvestMark {
  std::int64_t Pass = 0;          // the pass under way, or the last one
  std::int64_t Position = 0;      // the last record number asked in it
  std::int64_t PassStart = 0;
  std::int64_t LastComplete = 0;  // 0: no pass completed yet
  std::int64_t Highest = 0;       // the highest record number known
  bool Active = false;            // a pass is under way
};

struct TStoreStats {
  std::int64_t Titles = 0;
  std::int64_t Newest = 0;  // Unix seconds; 0 when empty
};

class TQXstore {
 public:
  // Opens aOptions.File (Read: returns holding nothing when it cannot).
  // Write: creates it and its folder; a file that is not a copy of this
  // schema (or fails its quick check) is renamed "<file>.bad" (replacing
  // the one moved aside before) and a new one started.
  // Throws TStoreError when a writer cannot start a file at all.
  explicit TQXstore(TStoreOptions aOptions);
  ~TQXstore();
  TQXstore(const TQXstore&) = delete;
  TQXstore& operator=(const TQXstore&) = delete;

  // True when the connection is open.
  bool Open() const;

  // --- Writer ---
  // A search list reply (root's "resource" children), seen at aSeen (Unix
  // seconds). One transaction. Throws TStoreError.
  void PutList(const IXMLDocument& aReply, std::int64_t aSeen);
  // A record reply for the record asked by aID. Replaces the title's copies
  // with the reply's. An empty reply stores nothing. Throws TStoreError.
  void PutRecord(std::int32_t aID, const IXMLDocument& aReply, std::int64_t aSeen);

  // A record the harvest fetched (aReply null: the number answered nothing)
  // and where the harvest stands, in one transaction. Beyond MaxTitles a new
  // title is not added (logged once). True when the record was stored.
  // Throws TStoreError.
  bool PutHarvested(const THarvestMark& aMark, std::int32_t aID, const IXMLDocument* aReply, std::int64_t aSeen);
  // Ends a complete pass: the titles it did not find and no page saw since
  // it began leave the copy. Returns how many the pass found and how many
  // left. Throws TStoreError.
  struct TPassEnd {
    std::int64_t Found = 0, Removed = 0;
  };
  TPassEnd EndHarvestPass(const THarvestMark& aMark);

  // --- Readers ---
  // Where the harvest stands, with the highest record number any reply
  // named; all zero when the copy cannot be read.
  THarvestMark HarvestMark();
  // Fills aReply (replaced) with a search reply answered from the copy.
  TStoreAnswer Search(const TStoreQuery& aQuery, const IXMLDocument& aReply);
  // Fills aReply (replaced) with the record of aID and its copies.
  TStoreAnswer Record(std::int32_t aID, const IXMLDocument& aReply);
  TStoreStats Stats();

  // --- What the reading aids use (vocabulary, narrowing, /suggest) ---
  // A number that changes whenever the copy's content changed (a writer's
  // commit, a new file); 0 when the copy cannot be read.
  std::uint64_t ContentVersion();
  // Calls aEach for every term of the full-text index and field it is in,
  // with how many titles hold it there and how often it occurs there; read
  // through a TEMP fts5vocab table of this connection (nothing in the
  // file changes). False when the copy cannot be read.
  using TVocabularyRow = std::function<void(std::string_view aTerm, std::string_view aField,
                                            std::int64_t aTitles, std::int64_t aCount)>;
  bool ReadVocabulary(const TVocabularyRow& aEach);
  // Titles whose title holds each of aWords and one of aLastWords (index
  // words, as the vocabulary holds them), each with how many titles of the
  // copy carry it, the most first, at most aMax; only the first few hundred
  // matches are looked at, so a common word costs no more than a rare one.
  std::vector<std::pair<std::string, std::int64_t>> TitlesWithWords(const std::vector<std::string>& aWords,
                                                                    const std::vector<std::string>& aLastWords,
                                                                    std::size_t aMax);
  // What the copy's records say of their titles: aEach gets every title
  // whose record was stored, with its language and publication date (reads
  // every title: TStoreVocabulary keeps them between its reads).
  using TRecordFactsRow = std::function<void(std::int64_t aCC, std::string_view aLanguage, std::string_view aPubDate)>;
  bool ReadRecordFacts(const TRecordFactsRow& aEach);
  // The names of libraries that records gave, by library number (reads
  // every copy: TStoreVocabulary keeps them between its reads).
  std::map<std::string, std::string> LibraryNames();

  // Deletes the copy's file with its WAL and shared-memory files and the
  // file last moved aside ("<file>.bad"): nothing of the catalogue stays.
  static void Delete(const std::filesystem::path& aFile);

 private:
  void xOpenWriter();
  void xOpenReader();
  void xFollowFile();
  bool xSchemaOK();
  void xCreateSchema();
  void xMoveAside(std::string_view aWhy);
  bool xEvict();
  bool xPutRecord(std::int32_t aID, const IXMLDocument& aReply, std::int64_t aSeen, std::int64_t aPass,
                  bool aOnlyKnown);
  void xSaveMark(const THarvestMark& aMark);
  void xPublishCount();
  void xExec(const char* aSQL);
  std::vector<std::pair<std::int64_t, int>> xListed(const TStoreQuery& aQuery);
  void xInTitleOrder(const std::vector<std::int64_t>& aTitles, const std::function<bool(std::int64_t)>& aNext);
  std::uint64_t xDataVersion();
  bool xKeepTitleOrder();
  bool xKeepIndexWords();
  std::int32_t xPlace(std::int64_t aCC) const;
  std::string_view xFoldKey(std::int32_t aPlace) const;
  void xKeepTitleWords();
  void xKeepShown();
  bool xShown(std::int32_t aPlace, const TStoreQuery& aQuery, const std::vector<bool>& aHidden) const;
  sqlite3_stmt* xStatement(const std::string& aSQL);
  void xClose();
  bool xTitlesHolding(const std::vector<std::string>& aWords, std::int32_t aMethod, std::size_t aBudget,
                      std::vector<std::uint64_t>& aPlaces) const;

  const TStoreOptions zOptions;
  std::mutex zLock;
  sqlite3* zDB = nullptr;      // guarded by zLock
  std::int64_t zTitles = 0;    // guarded by zLock; Write: the count of titles
  std::uint64_t zInode = 0;    // guarded by zLock; Read: the file opened (0: none)
  std::int64_t zNewest = 0;    // guarded by zLock; Write: the latest seen time
  std::atomic<bool> zFull{false};  // Write: the harvest met the bound (logged once)
  // Read: every title's place in the main server's title order (titlekey,
  // then cc), by cc, as of the copy's content at zOrderVersion (0: none).
  // The copy answers while the main server does not, and then neither pages
  // nor the harvest write to it: the order is read once and serves every
  // search until the copy changes.
  std::vector<std::pair<std::int64_t, std::int32_t>> zOrder;  // guarded by zLock
  std::vector<std::int64_t> zOrderTitles;  // guarded by zLock; the titles' cc by place
  // The titles' folded words (StoreFoldKey) by place, one after the other;
  // zFoldAt[place] is where each starts. Kept with the order: a search ranks
  // by the title's words without asking the index again.
  std::string zFoldKeys;               // guarded by zLock
  std::vector<std::uint32_t> zFoldAt;  // guarded by zLock
  // cc -> place for the kept order when the copy codes are dense enough
  // (zPlaceByCC[cc - zPlaceBase], -1: none); empty: xPlace searches zOrder.
  std::vector<std::int32_t> zPlaceByCC;  // guarded by zLock
  std::int64_t zPlaceBase = 0;           // guarded by zLock
  // The kept folded titles' words, sorted, one after the other (zTitleWordAt
  // [i] is where word i starts), and for each the places of the titles
  // holding it (zTitlePostAt[i] is where its places start in zTitlePosts,
  // ascending): the titles holding a search's words without reading every
  // title.
  std::string zTitleWordText;              // guarded by zLock
  std::vector<std::uint32_t> zTitleWordAt;  // guarded by zLock
  std::vector<std::uint32_t> zTitlePostAt;  // guarded by zLock
  std::vector<std::int32_t> zTitlePosts;    // guarded by zLock
  // What decides whether a title may be listed, by place: its collection,
  // and its copies' locations (numbers into zLocationNames) from
  // zCopyAt[place] to zCopyAt[place + 1]. Kept with the order.
  std::vector<std::int32_t> zCollections;    // guarded by zLock
  std::vector<std::uint32_t> zCopyAt;        // guarded by zLock
  std::vector<std::uint32_t> zCopyLocations;  // guarded by zLock
  std::vector<std::string> zLocationNames;   // guarded by zLock
  std::uint64_t zOrderVersion = 0;  // guarded by zLock
  // The statements a search (Read) or a write runs, prepared once per
  // connection.
  std::map<std::string, sqlite3_stmt*, std::less<>> zStatements;  // guarded by zLock
  // Write: the digest of the reply (list or record) written last and its
  // minute. The same reply again in the same minute would change nothing
  // (same values, same minute), and readers repeat pages: it is left out.
  struct TLastReply {
    std::uint64_t Digest = 0;
    std::int64_t Minute = -1;
    bool operator==(const TLastReply&) const = default;
  };
  std::optional<TLastReply> zLastReply;  // guarded by zLock
  std::uint64_t zSearchVersion = 0;  // guarded by zLock; the content the search under way reads
  // Read: the full-text index's words as of zIndexWordsVersion (0: none),
  // for searches anywhere in a word; kept as the order is.
  std::vector<std::string> zIndexWords;  // guarded by zLock
  std::uint64_t zIndexWordsVersion = 0;  // guarded by zLock
};
