// The local catalogue copy: schema, opening (and moving aside a file that
// is not ours), filling from replies, and answering searches and records in
// the shape of the main server's replies.
#include "copy/QXwwwSVCstore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "kxStrings.h"
#include "copy/QXwwwSVCstoreQuery.h"

namespace fs = std::filesystem;

namespace {

// "QX8C": tells our file from any other SQLite database.
constexpr std::int32_t kApplicationID = 0x51583843;

// The text fields of a title, in the order of the table and the index.
// Every one is searchable ("searchable" searches them all); the first six
// are what a search list shows.
constexpr std::array<const char*, 16> kTitleFields = {
    "title", "author", "dewey", "gmd", "url", "isbn", "series", "seriesno",
    "subject", "genre", "tags", "publisher", "pubplace", "pubdate", "edition", "language"};
constexpr std::size_t kListFields = 6;

std::string FieldList(std::string_view aPrefix) {
  std::string out;
  for (const char* field : kTitleFields) {
    if (!out.empty()) out += ", ";
    out.append(aPrefix).append(field);
  }
  return out;
}

// The searchable columns with aPrefix, as the full-text index holds them;
// with a prefix (a row's values), a list field's ";" become line breaks.
std::string SearchList(std::string_view aPrefix) {
  std::string out;
  for (const std::string_view column : kStoreSearchColumns) {
    out.append(out.empty() ? "" : ", ");
    const std::string value = std::string(aPrefix).append(column);
    if (!aPrefix.empty() && StoreIsListColumn(column))
      out.append("replace(" + value + ", ';', char(" + std::to_string(int{kStoreLineBreak}) + "))");
    else
      out.append(value);
  }
  return out;
}

std::string Schema() {
  std::string columns;
  for (const char* field : kTitleFields) columns.append(field).append(" TEXT NOT NULL DEFAULT '', ");
  const std::string fts = SearchList("");
  const std::string ftsNew = SearchList("new.");
  const std::string ftsOld = SearchList("old.");
  return
      // A title: the main server's copy code (negative: a record known only
      // by the ID it was asked by), its fields, whether its record (not only
      // a list) was seen, and when it was last seen.
      "CREATE TABLE title(cc INTEGER PRIMARY KEY, " + columns +
      "collection INTEGER NOT NULL DEFAULT 0, detail INTEGER NOT NULL DEFAULT 0, "
      "seen INTEGER NOT NULL, titlekey TEXT NOT NULL DEFAULT '', foldkey TEXT NOT NULL DEFAULT '', "
      "pass INTEGER NOT NULL DEFAULT 0);"
      "CREATE INDEX title_seen ON title(seen);"
      // The main server's title order (StoreTitleKey, then cc: the rowid
      // ends the index), which readers read once per change of the copy;
      // and the folded title (StoreFoldKey) that ranks titles 1 and 2.
      "CREATE INDEX title_by_key ON title(titlekey);"
      "CREATE INDEX title_by_fold ON title(foldkey);"
      // A copy of a title: its ID, home library and location (equal: on the
      // shelf), due date (days since 1899-12-30), and what its record shows.
      "CREATE TABLE copy(cc INTEGER NOT NULL REFERENCES title(cc) ON DELETE CASCADE, id INTEGER, "
      "library TEXT NOT NULL DEFAULT '', location TEXT NOT NULL DEFAULT '', "
      "due REAL NOT NULL DEFAULT 0, dewey TEXT NOT NULL DEFAULT '', "
      "barcode TEXT NOT NULL DEFAULT '', libname TEXT NOT NULL DEFAULT '', seen INTEGER NOT NULL);"
      "CREATE UNIQUE INDEX copy_id ON copy(id);"
      "CREATE INDEX copy_cc ON copy(cc);"
      // Every ID by which a title was listed or asked for.
      "CREATE TABLE alias(id INTEGER PRIMARY KEY, "
      "cc INTEGER NOT NULL REFERENCES title(cc) ON DELETE CASCADE);"
      "CREATE INDEX alias_cc ON alias(cc);"
      // The full-text index over the searchable fields, in words as the main
      // server compares them (qxfold, a list field's values each a line);
      // the text stays in title. Its word
      // list finds the words that hold a search word anywhere.
      "CREATE VIRTUAL TABLE title_fts USING fts5(" + fts +
      ", content='title', content_rowid='cc', tokenize='qxfold');"
      "CREATE VIRTUAL TABLE title_terms USING fts5vocab(title_fts, row);"
      // Where the harvest stands (THarvestMark), so a restart goes on.
      "CREATE TABLE harvest(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
      "CREATE TRIGGER title_ai AFTER INSERT ON title BEGIN "
      "INSERT INTO title_fts(rowid, " + fts + ") VALUES (new.cc, " + ftsNew + "); END;"
      "CREATE TRIGGER title_ad AFTER DELETE ON title BEGIN "
      "INSERT INTO title_fts(title_fts, rowid, " + fts + ") VALUES ('delete', old.cc, " + ftsOld +
      "); END;"
      "CREATE TRIGGER title_au AFTER UPDATE OF " + fts + " ON title BEGIN "
      "INSERT INTO title_fts(title_fts, rowid, " + fts + ") VALUES ('delete', old.cc, " + ftsOld +
      "); INSERT INTO title_fts(rowid, " + fts + ") VALUES (new.cc, " + ftsNew + "); END;"
      "PRAGMA application_id = " + std::to_string(kApplicationID) + ";"
      "PRAGMA user_version = " + std::to_string(kStoreSchemaVersion) + ";";
}

// One prepared statement, finalized however the scope ends.
class TStatement {
 public:
  TStatement(sqlite3* aDB, std::string_view aSQL) : zDB(aDB) {
    const int rc = sqlite3_prepare_v2(aDB, aSQL.data(), static_cast<int>(aSQL.size()), &zStmt, nullptr);
    if (rc != SQLITE_OK) throw TStoreError(sqlite3_errmsg(aDB), rc);
  }
  // A statement the store keeps prepared: reset, not finalized, at the end.
  TStatement(sqlite3* aDB, sqlite3_stmt* aKept) : zDB(aDB), zStmt(aKept), zKept(true) {}
  ~TStatement() {
    if (!zKept) {
      sqlite3_finalize(zStmt);
      return;
    }
    sqlite3_reset(zStmt);
    sqlite3_clear_bindings(zStmt);
  }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  TStatement& Bind(int aIndex, std::int64_t aValue) {
    Check(sqlite3_bind_int64(zStmt, aIndex, aValue));
    return *this;
  }
  TStatement& Bind(int aIndex, double aValue) {
    Check(sqlite3_bind_double(zStmt, aIndex, aValue));
    return *this;
  }
  TStatement& Bind(int aIndex, std::string_view aValue) {
    Check(sqlite3_bind_text(zStmt, aIndex, aValue.data(), static_cast<int>(aValue.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  TStatement& BindNull(int aIndex) {
    Check(sqlite3_bind_null(zStmt, aIndex));
    return *this;
  }
  // True while a row is there.
  bool Step() {
    const int rc = sqlite3_step(zStmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw TStoreError(sqlite3_errmsg(zDB), rc);
  }
  void Run() {
    while (Step()) {
    }
    Reset();
  }
  void Reset() {
    sqlite3_reset(zStmt);
    sqlite3_clear_bindings(zStmt);
  }
  std::int64_t Int(int aColumn) const { return sqlite3_column_int64(zStmt, aColumn); }
  sqlite3_stmt* Handle() const { return zStmt; }
  double Float(int aColumn) const { return sqlite3_column_double(zStmt, aColumn); }
  bool IsNull(int aColumn) const { return sqlite3_column_type(zStmt, aColumn) == SQLITE_NULL; }
  std::string Text(int aColumn) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(zStmt, aColumn));
    return text ? std::string(text, sqlite3_column_bytes(zStmt, aColumn)) : std::string();
  }

 private:
  void Check(int aRC) {
    if (aRC != SQLITE_OK) throw TStoreError(sqlite3_errmsg(zDB), aRC);
  }
  sqlite3* zDB;
  sqlite3_stmt* zStmt = nullptr;
  bool zKept = false;
};

// A transaction rolled back unless committed.
class TTransaction {
 public:
  explicit TTransaction(sqlite3* aDB) : zDB(aDB) { Exec("BEGIN IMMEDIATE"); }
  ~TTransaction() {
    if (!zDone) sqlite3_exec(zDB, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;
  void Commit() {
    Exec("COMMIT");
    zDone = true;
  }

 private:
  void Exec(const char* aSQL) {
    if (const int rc = sqlite3_exec(zDB, aSQL, nullptr, nullptr, nullptr); rc != SQLITE_OK)
      throw TStoreError(sqlite3_errmsg(zDB), rc);
  }
  sqlite3* zDB;
  bool zDone = false;
};

// A reader's transaction: one snapshot for every statement of an answer,
// and the file's locks taken once rather than by each statement (a sort
// runs one per match). Ended however the scope ends.
class TReadTransaction {
 public:
  explicit TReadTransaction(sqlite3* aDB) : zDB(aDB) {
    if (const int rc = sqlite3_exec(zDB, "BEGIN", nullptr, nullptr, nullptr); rc != SQLITE_OK)
      throw TStoreError(sqlite3_errmsg(zDB), rc);
  }
  ~TReadTransaction() { sqlite3_exec(zDB, "COMMIT", nullptr, nullptr, nullptr); }
  TReadTransaction(const TReadTransaction&) = delete;
  TReadTransaction& operator=(const TReadTransaction&) = delete;

 private:
  sqlite3* zDB;
};

// Seen times are kept to the minute: enough to say when the copy was made.
std::int64_t ToMinute(std::int64_t aSeen) { return aSeen - aSeen % 60; }

// The values of a title as one reply shows them.
struct TTitleValues {
  std::int64_t CC = 0;
  std::array<std::string, kTitleFields.size()> Fields;
  std::int32_t Collection = 0;
};

void ReadFields(IXMLNode aResource, TTitleValues& aOut, std::size_t aCount) {
  for (std::size_t i = 0; i < aCount; ++i) aOut.Fields[i] = XMLgetStr(aResource, kTitleFields[i], "");
}

bool IsElement(IXMLNode aNode, std::string_view aName) {
  return aNode.type() == pugi::node_element && SameText(aNode.name(), aName);
}

ino_t FileInode(const fs::path& aFile) {
  struct stat info {};
  return ::stat(aFile.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace


bool TStoreError::Full() const { return (zCode & 0xff) == SQLITE_FULL; }

TQXstore::TQXstore(TStoreOptions aOptions) : zOptions(std::move(aOptions)) {
  std::scoped_lock lock(zLock);
  if (zOptions.Role == TStoreRole::Write) xOpenWriter();
  else xOpenReader();
}

TQXstore::~TQXstore() { xClose(); }

// Closes the connection with the statements kept for it.
void TQXstore::xClose() {
  for (auto& [sql, statement] : zStatements) sqlite3_finalize(statement);
  zStatements.clear();
  sqlite3_close_v2(zDB);
  zDB = nullptr;
}

// The statement of aSQL, prepared on first use and kept for the connection.
// Throws TStoreError. REQUIRES: zLock held.
sqlite3_stmt* TQXstore::xStatement(const std::string& aSQL) {
  if (const auto it = zStatements.find(aSQL); it != zStatements.end()) return it->second;
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v3(zDB, aSQL.c_str(), static_cast<int>(aSQL.size()), SQLITE_PREPARE_PERSISTENT,
                                    &statement, nullptr);
  if (rc != SQLITE_OK) throw TStoreError(sqlite3_errmsg(zDB), rc);
  zStatements.emplace(aSQL, statement);
  return statement;
}

bool TQXstore::Open() const { return zDB != nullptr; }

void TQXstore::xExec(const char* aSQL) {
  if (const int rc = sqlite3_exec(zDB, aSQL, nullptr, nullptr, nullptr); rc != SQLITE_OK)
    throw TStoreError(sqlite3_errmsg(zDB), rc);
}

void TQXstore::xOpenWriter() {
  std::error_code ignored;
  fs::create_directories(zOptions.File.parent_path(), ignored);
  if (!zOptions.StartAfresh.empty() && fs::exists(zOptions.File, ignored)) xMoveAside(zOptions.StartAfresh);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // zLock serialises the connection: SQLite's own mutex (NOMUTEX) would
    // only be taken again on every step and column read.
    const int rc = sqlite3_open_v2(zOptions.File.c_str(), &zDB,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      const std::string why = zDB ? sqlite3_errmsg(zDB) : "cannot open";
      sqlite3_close_v2(zDB);
      zDB = nullptr;
      throw TStoreError("catalogue copy " + zOptions.File.string() + ": " + why, rc);
    }
    sqlite3_busy_timeout(zDB, 2000);
    if (!RegisterStoreFunctions(zDB)) {
      sqlite3_close_v2(zDB);
      zDB = nullptr;
      throw TStoreError("catalogue copy: SQLite has no full-text search", SQLITE_ERROR);
    }
    std::string why;
    try {
      if (xSchemaOK()) break;
      why = "holds another schema";
    } catch (const TStoreError& e) {
      if (e.Full()) throw;
      why = std::string("cannot be read (") + e.what() + ")";
    }
    if (attempt == 1) throw TStoreError("catalogue copy cannot be started: " + why, SQLITE_ERROR);
    xMoveAside(why);
  }
  xExec("PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL; PRAGMA temp_store = MEMORY;");
  if (zOptions.MaxPageCount > 0)
    xExec(("PRAGMA max_page_count = " + std::to_string(zOptions.MaxPageCount)).c_str());
  TStatement count(zDB, "SELECT count(*), coalesce(max(seen), 0) FROM title");
  if (count.Step()) {
    zTitles = count.Int(0);
    zNewest = count.Int(1);
  }
  xPublishCount();
}

// True when the open file is a copy of this schema (a new, empty file gets
// it); false when it is some other database or version. A file that is not
// a database throws.
bool TQXstore::xSchemaOK() {
  xExec("PRAGMA journal_mode = WAL");
  TStatement app(zDB, "PRAGMA application_id");
  const std::int64_t id = app.Step() ? app.Int(0) : 0;
  TStatement version(zDB, "PRAGMA user_version");
  const std::int64_t v = version.Step() ? version.Int(0) : 0;
  TStatement tables(zDB, "SELECT count(*) FROM sqlite_master");
  const std::int64_t n = tables.Step() ? tables.Int(0) : 0;
  if (id == 0 && v == 0 && n == 0) {
    xCreateSchema();
    return true;
  }
  if (id != kApplicationID || v != kStoreSchemaVersion) return false;
  // A header that says ours over a damaged body is found here.
  TStatement check(zDB, "PRAGMA quick_check(1)");
  return check.Step() && check.Text(0) == "ok";
}

void TQXstore::xCreateSchema() {
  TTransaction t(zDB);
  xExec(Schema().c_str());
  t.Commit();
}

// Keeps the one file last moved aside (for support to look at), so a copy
// that keeps breaking cannot fill the disk with old ones.
void TQXstore::xMoveAside(std::string_view aWhy) {
  xClose();
  const fs::path aside = zOptions.File.string() + ".bad";
  std::error_code ec;
  fs::rename(zOptions.File, aside, ec);
  if (ec) fs::remove(zOptions.File, ec);
  for (const char* suffix : {"-wal", "-shm", "-journal"})
    fs::remove(zOptions.File.string() + suffix, ec);
  if (zOptions.Log)
    zOptions.Log("Catalogue copy " + zOptions.File.string() + " " + std::string(aWhy) +
                 ": moved aside to " + aside.filename().string() + ", a new copy started");
}

void TQXstore::xOpenReader() {
  xClose();
  zOrder.clear();
  zOrderTitles.clear();
  zFoldKeys.clear();
  zFoldAt.clear();
  zPlaceByCC.clear();
  zTitleWordText.clear();
  zTitleWordAt.clear();
  zTitlePostAt.clear();
  zTitlePosts.clear();
  zCollections.clear();
  zCopyAt.clear();
  zCopyLocations.clear();
  zLocationNames.clear();
  zOrderVersion = 0;
  zSearchVersion = 0;
  zIndexWords.clear();
  zIndexWordsVersion = 0;
  zInode = FileInode(zOptions.File);
  if (zInode == 0) return;
  // NOMUTEX: zLock serialises the connection, as for the writer.
  if (sqlite3_open_v2(zOptions.File.c_str(), &zDB, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(zDB);
    zDB = nullptr;
    return;
  }
  sqlite3_busy_timeout(zDB, 1000);
  // An 8 MB page cache keeps the indexes a search walks; a mapping of the
  // file was no faster and would count the whole file in the service's RSS.
  sqlite3_exec(zDB,
               "PRAGMA query_only = 1; PRAGMA temp_store = MEMORY; PRAGMA cache_size = -8192;",
               nullptr, nullptr, nullptr);
  RegisterStoreFunctions(zDB);
}

// A reader follows the file: when the writer started a new one (the old one
// moved aside or deleted), the next read opens the new one.
void TQXstore::xFollowFile() {
  if (zOptions.Role == TStoreRole::Read && FileInode(zOptions.File) != zInode) xOpenReader();
}

void TQXstore::Delete(const fs::path& aFile) {
  std::error_code ec;
  // The file moved aside holds catalogue data too.
  for (const char* suffix : {"", "-wal", "-shm", "-journal", ".bad"}) fs::remove(aFile.string() + suffix, ec);
}

// --- Writer ---

namespace {

// Inserts the title or updates the fields this reply shows (and its seen
// time); true when it was new.
// aKeep gives the connection's kept statement of an SQL text: a list
// writes a title for each of its copies, and preparing each statement anew
// cost more than the writes.
template <typename TKeep>
bool PutTitle(sqlite3* aDB, TKeep&& aKeep, const TTitleValues& aValues, std::size_t aFieldCount, bool aDetail,
              std::int64_t aSeen) {
  TStatement existing(aDB, aKeep("SELECT " + FieldList("") + ", collection FROM title WHERE cc = ?"));
  existing.Bind(1, aValues.CC);
  if (!existing.Step()) {
    std::string sql =
        "INSERT INTO title(cc, " + FieldList("") + ", collection, detail, seen, titlekey, foldkey) VALUES (?";
    for (std::size_t i = 0; i < kTitleFields.size() + 5; ++i) sql += ", ?";
    sql += ")";
    TStatement insert(aDB, aKeep(sql));
    int n = 1;
    insert.Bind(n++, aValues.CC);
    for (const std::string& field : aValues.Fields) insert.Bind(n++, std::string_view(field));
    insert.Bind(n++, std::int64_t{aValues.Collection});
    insert.Bind(n++, std::int64_t{aDetail ? 1 : 0});
    insert.Bind(n++, aSeen);
    insert.Bind(n++, std::string_view(StoreTitleKey(aValues.Fields[0])));
    insert.Bind(n++, std::string_view(StoreFoldKey(aValues.Fields[0])));
    insert.Run();
    return true;
  }
  bool changed = aDetail && existing.Int(kTitleFields.size()) != aValues.Collection;
  for (std::size_t i = 0; i < aFieldCount && !changed; ++i)
    changed = existing.Text(static_cast<int>(i)) != aValues.Fields[i];
  if (!changed) {
    // A title seen again in the same minute writes nothing at all.
    TStatement seen(aDB, aKeep("UPDATE title SET seen = ?, detail = max(detail, ?) WHERE cc = ? AND "
                               "(seen != ? OR detail < ?)"));
    seen.Bind(1, aSeen).Bind(2, std::int64_t{aDetail ? 1 : 0}).Bind(3, aValues.CC);
    seen.Bind(4, aSeen).Bind(5, std::int64_t{aDetail ? 1 : 0}).Run();
    return false;
  }
  // Every reply shows the title, so its key is written with it.
  std::string sql = "UPDATE title SET seen = ?, titlekey = ?, foldkey = ?";
  for (std::size_t i = 0; i < aFieldCount; ++i) sql.append(", ").append(kTitleFields[i]).append(" = ?");
  if (aDetail) sql += ", collection = ?, detail = 1";
  sql += " WHERE cc = ?";
  TStatement update(aDB, aKeep(sql));
  int n = 1;
  update.Bind(n++, aSeen);
  update.Bind(n++, std::string_view(StoreTitleKey(aValues.Fields[0])));
  update.Bind(n++, std::string_view(StoreFoldKey(aValues.Fields[0])));
  for (std::size_t i = 0; i < aFieldCount; ++i) update.Bind(n++, std::string_view(aValues.Fields[i]));
  if (aDetail) update.Bind(n++, std::int64_t{aValues.Collection});
  update.Bind(n++, aValues.CC);
  update.Run();
  return false;
}

// A digest of a reply's elements, with the record number it was asked by
// (0: a list): every name, value and attribute of the root's children, in
// order, each with its length (FNV-1a, 64 bits).
std::uint64_t ReplyDigest(const IXMLDocument& aReply, std::int32_t aID) {
  struct TWalker : pugi::xml_tree_walker {
    std::uint64_t H = 0xcbf29ce484222325ull;
    void Mix(std::uint64_t aValue) { H = (H ^ aValue) * 0x100000001b3ull; }
    void Add(std::string_view aText) {
      for (const char c : aText) Mix(static_cast<unsigned char>(c));
      Mix(aText.size());
    }
    bool for_each(pugi::xml_node& aNode) override {
      Mix(static_cast<std::uint64_t>(depth()));
      Add(aNode.name());
      Add(aNode.value());
      for (const pugi::xml_attribute a : aNode.attributes()) {
        Add(a.name());
        Add(a.value());
      }
      return true;
    }
  } walker;
  walker.Mix(static_cast<std::uint32_t>(aID));
  aReply->document_element().traverse(walker);
  return walker.H;
}

// A number known already under the same title writes nothing, so a list
// seen again in the same minute leaves the file as it was.
const std::string kPutAlias =
    "INSERT INTO alias(id, cc) VALUES (?, ?) ON CONFLICT(id) DO UPDATE SET cc = excluded.cc WHERE cc != excluded.cc";

void PutAlias(TStatement& aAlias, std::int64_t aID, std::int64_t aCC) {
  if (aID <= 0) return;
  aAlias.Bind(1, aID).Bind(2, aCC).Run();
}

}  // namespace

void TQXstore::PutList(const IXMLDocument& aReply, std::int64_t aSeen) {
  std::scoped_lock lock(zLock);
  if (!zDB) return;
  const std::int64_t seen = ToMinute(aSeen);
  const TLastReply reply{ReplyDigest(aReply, 0), seen};
  if (zLastReply == reply) return;
  TTransaction t(zDB);
  const auto keep = [this](const std::string& aSQL) { return xStatement(aSQL); };
  TStatement alias(zDB, keep(kPutAlias));
  // A listed copy keeps what its record said (due date, barcode) while it
  // stays where it was; a copy that moved has no due date known.
  TStatement copy(zDB,
                  keep("INSERT INTO copy(cc, id, library, location, dewey, seen) VALUES (?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT(id) DO UPDATE SET cc = excluded.cc, library = excluded.library, "
                       "due = CASE WHEN location = excluded.location THEN due ELSE 0 END, "
                       "location = excluded.location, dewey = excluded.dewey, seen = excluded.seen "
                       "WHERE cc != excluded.cc OR library != excluded.library OR "
                       "location != excluded.location OR dewey != excluded.dewey OR seen != excluded.seen"));
  const IXMLNode root = aReply->document_element();
  for (IXMLNode res = root.first_child(); res; res = res.next_sibling()) {
    if (!IsElement(res, "resource")) continue;
    const std::int64_t id = XMLgetAttrInt(res, "ID", 0);
    TTitleValues values;
    values.CC = XMLgetAttrInt(res, "CC", 0);
    if (values.CC <= 0) values.CC = -id;
    if (values.CC == 0) continue;
    ReadFields(res, values, kListFields);
    zNewest = std::max(zNewest, seen);
    if (PutTitle(zDB, keep, values, kListFields, false, seen)) ++zTitles;
    PutAlias(alias, id, values.CC);
    if (id > 0) {
      copy.Bind(1, values.CC).Bind(2, id).Bind(3, XMLgetAttrStr(res, "LibID", ""));
      copy.Bind(4, XMLgetAttrStr(res, "LocID", "")).Bind(5, values.Fields[2]).Bind(6, seen).Run();
    }
  }
  const bool evicted = xEvict();
  t.Commit();
  xPublishCount();
  // Titles evicted may be this list's own.
  zLastReply = evicted ? std::nullopt : std::optional(reply);
}

void TQXstore::PutRecord(std::int32_t aID, const IXMLDocument& aReply, std::int64_t aSeen) {
  std::scoped_lock lock(zLock);
  if (!zDB) return;
  if (!XMLfindNode(aReply->document_element(), "resource", false)) return;
  const TLastReply reply{ReplyDigest(aReply, aID), ToMinute(aSeen)};
  if (zLastReply == reply) return;
  TTransaction t(zDB);
  xPutRecord(aID, aReply, reply.Minute, 0, false);
  const bool evicted = xEvict();
  t.Commit();
  xPublishCount();
  zLastReply = evicted ? std::nullopt : std::optional(reply);
}

// REQUIRES: zLock held, inside a transaction; aReply holds a resource.
// aPass > 0 marks the title as found by that harvest pass; aOnlyKnown
// stores nothing when the title is new. False when nothing was stored.
bool TQXstore::xPutRecord(std::int32_t aID, const IXMLDocument& aReply, std::int64_t aSeen, std::int64_t aPass,
                          bool aOnlyKnown) {
  const IXMLNode root = aReply->document_element();
  const IXMLNode res = XMLfindNode(root, "resource", false);
  const std::int64_t seen = aSeen;
  const auto keep = [this](const std::string& aSQL) { return xStatement(aSQL); };
  TTitleValues values;
  values.CC = XMLgetInt(res, "cc", 0);
  if (values.CC <= 0) {
    TStatement known(zDB, keep("SELECT cc FROM alias WHERE id = ?"));
    known.Bind(1, std::int64_t{aID});
    values.CC = known.Step() ? known.Int(0) : -std::int64_t{aID};
  }
  if (aOnlyKnown) {
    TStatement known(zDB, keep("SELECT 1 FROM title WHERE cc = ?"));
    known.Bind(1, values.CC);
    if (!known.Step()) return false;
  }
  ReadFields(res, values, kTitleFields.size());
  values.Collection = XMLgetInt(res, "collection", 0);
  // The record's call number, else its first copy's.
  std::vector<IXMLNode> copies;
  for (IXMLNode c = root.first_child(); c; c = c.next_sibling())
    if (IsElement(c, "copy")) copies.push_back(c);
  if (values.Fields[2].empty() && !copies.empty()) values.Fields[2] = XMLgetStr(copies.front(), "dewey", "");
  if (PutTitle(zDB, keep, values, kTitleFields.size(), true, seen)) ++zTitles;
  zNewest = std::max(zNewest, seen);

  TStatement alias(zDB, keep(kPutAlias));
  PutAlias(alias, aID, values.CC);
  PutAlias(alias, XMLgetInt(res, "id", 0), values.CC);
  // The record lists every copy of the title: they replace what lists left.
  TStatement clear(zDB, keep("DELETE FROM copy WHERE cc = ?"));
  clear.Bind(1, values.CC).Run();
  TStatement insert(zDB, keep("INSERT OR REPLACE INTO copy(cc, id, library, location, due, dewey, barcode, "
                              "libname, seen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  for (const IXMLNode c : copies) {
    const std::int64_t id = XMLgetAttrInt(c, "id", 0);
    insert.Bind(1, values.CC);
    if (id > 0) insert.Bind(2, id);
    else insert.BindNull(2);
    insert.Bind(3, XMLgetAttrStr(c, "library", "")).Bind(4, XMLgetAttrStr(c, "location", ""));
    insert.Bind(5, XMLgetAttrFloat(c, "due", 0)).Bind(6, XMLgetStr(c, "dewey", ""));
    insert.Bind(7, XMLgetStr(c, "barcode", "")).Bind(8, XMLgetStr(c, "library", "")).Bind(9, seen);
    insert.Run();
    PutAlias(alias, id, values.CC);
  }
  if (aPass > 0) {
    TStatement mark(zDB, keep("UPDATE title SET pass = ? WHERE cc = ?"));
    mark.Bind(1, aPass).Bind(2, values.CC).Run();
  }
  return true;
}

bool TQXstore::PutHarvested(const THarvestMark& aMark, std::int32_t aID, const IXMLDocument* aReply,
                            std::int64_t aSeen) {
  std::scoped_lock lock(zLock);
  if (!zDB) return false;
  zLastReply.reset();  // what it writes may differ from the reply written last
  TTransaction t(zDB);
  bool stored = false;
  if (aReply && XMLfindNode((*aReply)->document_element(), "resource", false)) {
    // Beyond the bound the harvest adds no title: the copy fills to it and
    // keeps what pages see, rather than evicting what it just fetched.
    const bool full = zOptions.MaxTitles > 0 && zTitles >= zOptions.MaxTitles;
    stored = xPutRecord(aID, *aReply, ToMinute(aSeen), aMark.Pass, full);
    if (full && !stored && !zFull.exchange(true) && zOptions.Log)
      zOptions.Log("Catalogue copy: the catalogue holds more than StoreMaxRecords (" +
                   std::to_string(zOptions.MaxTitles) + ") titles; the copy holds that many");
  }
  xSaveMark(aMark);
  t.Commit();
  xPublishCount();
  return stored;
}

TQXstore::TPassEnd TQXstore::EndHarvestPass(const THarvestMark& aMark) {
  std::scoped_lock lock(zLock);
  if (!zDB) return {};
  zLastReply.reset();  // what it writes may differ from the reply written last
  TTransaction t(zDB);
  // Titles the pass did not find, and that no page saw since it began.
  TStatement remove(zDB, "DELETE FROM title WHERE pass != ? AND seen < ?");
  remove.Bind(1, aMark.Pass).Bind(2, ToMinute(aMark.PassStart)).Run();
  const std::int64_t removed = sqlite3_changes(zDB);
  zTitles -= removed;
  TStatement found(zDB, "SELECT count(*) FROM title WHERE pass = ?");
  found.Bind(1, aMark.Pass);
  const std::int64_t titles = found.Step() ? found.Int(0) : 0;
  xSaveMark(aMark);
  t.Commit();
  xPublishCount();
  return {titles, removed};
}

// REQUIRES: zLock held.
void TQXstore::xPublishCount() {
  if (!zOptions.Counts) return;
  zOptions.Counts->Titles = zTitles;
  zOptions.Counts->Newest = zNewest;
  zOptions.Counts->Full = zFull.load();
}

// REQUIRES: zLock held, inside a transaction.
void TQXstore::xSaveMark(const THarvestMark& aMark) {
  TStatement save(zDB, xStatement("INSERT OR REPLACE INTO harvest(key, value) VALUES (?, ?)"));
  const std::pair<const char*, std::int64_t> values[] = {
      {"pass", aMark.Pass},         {"position", aMark.Position}, {"passStart", aMark.PassStart},
      {"lastComplete", aMark.LastComplete}, {"highest", aMark.Highest}, {"active", aMark.Active ? 1 : 0}};
  for (const auto& [key, value] : values) save.Bind(1, std::string_view(key)).Bind(2, value).Run();
}

THarvestMark TQXstore::HarvestMark() {
  std::scoped_lock lock(zLock);
  xFollowFile();
  THarvestMark mark;
  if (!zDB) return mark;
  try {
    TStatement read(zDB, "SELECT key, value FROM harvest");
    while (read.Step()) {
      const std::string key = read.Text(0);
      const std::int64_t value = read.Int(1);
      if (key == "pass") mark.Pass = value;
      else if (key == "position") mark.Position = value;
      else if (key == "passStart") mark.PassStart = value;
      else if (key == "lastComplete") mark.LastComplete = value;
      else if (key == "highest") mark.Highest = value;
      else if (key == "active") mark.Active = value != 0;
    }
    // Every record number a reply named counts as known.
    TStatement highest(zDB, "SELECT coalesce(max(id), 0) FROM alias");
    if (highest.Step()) mark.Highest = std::max(mark.Highest, highest.Int(0));
  } catch (const TStoreError&) {
    return {};
  }
  return mark;
}

// REQUIRES: zLock held, inside a transaction. True when titles went.
bool TQXstore::xEvict() {
  if (zOptions.MaxTitles <= 0 || zTitles <= zOptions.MaxTitles) return false;
  TStatement evict(zDB, "DELETE FROM title WHERE cc IN (SELECT cc FROM title ORDER BY seen, cc LIMIT ?)");
  evict.Bind(1, zTitles - zOptions.MaxTitles).Run();
  zTitles -= sqlite3_changes(zDB);
  return true;
}

// --- Readers ---

namespace {

std::vector<std::int64_t> Column(TStatement& aStatement) {
  std::vector<std::int64_t> values;
  while (aStatement.Step()) values.push_back(aStatement.Int(0));
  if (!std::is_sorted(values.begin(), values.end())) std::sort(values.begin(), values.end());
  return values;
}

std::vector<std::int64_t> Intersect(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
  std::vector<std::int64_t> out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}
std::vector<std::int64_t> Unite(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
  std::vector<std::int64_t> out;
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}
std::vector<std::int64_t> Without(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
  std::vector<std::int64_t> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}
bool Holds(const std::vector<std::int64_t>& aSet, std::int64_t aCC) {
  return std::binary_search(aSet.begin(), aSet.end(), aCC);
}

// Sets of places in the kept title order, one bit a place.
void AddPlace(std::vector<std::uint64_t>& aSet, std::int32_t aPlace) {
  aSet[static_cast<std::size_t>(aPlace) >> 6] |= std::uint64_t{1} << (aPlace & 63);
}
bool HasPlace(const std::vector<std::uint64_t>& aSet, std::int32_t aPlace) {
  return (aSet[static_cast<std::size_t>(aPlace) >> 6] >> (aPlace & 63)) & 1;
}
// Calls aEach for every place of aSet, ascending, while it returns true.
template <typename F>
void EachPlace(const std::vector<std::uint64_t>& aSet, F&& aEach) {
  for (std::size_t w = 0; w < aSet.size(); ++w)
    for (std::uint64_t bits = aSet[w]; bits != 0; bits &= bits - 1)
      if (!aEach(static_cast<std::int32_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits))))) return;
}

// What a read that the file refused answers: nothing half-written in aReply.
TStoreAnswer FailedAnswer(const IXMLDocument& aReply) {
  XMLresetDoc(aReply);
  TStoreAnswer failed;
  failed.Failed = true;
  return failed;
}

// Whether aKey (a title's folded words, one space between) holds aWord as
// the method compares words: 0 a whole word, 2 anywhere in a word, any
// other a word's start; as the index would answer for the title.
bool KeyHolds(std::string_view aKey, std::string_view aWord, std::int32_t aMethod) {
  for (std::size_t at = aKey.find(aWord); at != std::string_view::npos; at = aKey.find(aWord, at + 1)) {
    if (aMethod == 2) return true;
    if (at != 0 && aKey[at - 1] != ' ') continue;
    if (aMethod != 0) return true;
    const std::size_t end = at + aWord.size();
    if (end == aKey.size() || aKey[end] == ' ') return true;
  }
  return false;
}

// An index word list read for a search anywhere in a word is cut into
// expressions of this many words: FTS5 parses a long OR chain recursively.
constexpr std::size_t kTermsPerExpression = 100;

// One search's reads of the full-text index. REQUIRES: the store's lock
// held for its whole life; a read transaction open.
class TIndexReader {
 public:
  // aOrder: the store's kept title order (by cc), when current; aWords: its
  // kept list of the index's words, when current; null: read them.
  // aMatch: the kept statement "SELECT rowid FROM title_fts WHERE title_fts MATCH ?".
  TIndexReader(sqlite3* aDB, sqlite3_stmt* aMatch, std::int32_t aMethod,
               const std::vector<std::pair<std::int64_t, std::int32_t>>* aOrder = nullptr,
               const std::vector<std::string>* aWords = nullptr)
      : zDB(aDB), zMatch(aMatch), zMethod(aMethod), zOrder(aOrder), zWords(aWords) {}

  // Titles holding every word of aWords by the method in aColumns (every
  // searchable column when empty).
  std::vector<std::int64_t> Words(const std::vector<std::string>& aWords, const std::vector<std::string_view>& aColumns) {
    if (zMethod != 2) {
      std::string body;
      for (const std::string& w : aWords) body.append(body.empty() ? "" : " AND ").append(StoreFtsWord(w, zMethod != 0));
      return Fts(StoreFtsColumns(aColumns, body));
    }
    std::vector<std::int64_t> result;
    for (std::size_t i = 0; i < aWords.size(); ++i) {
      std::vector<std::int64_t> set;
      const std::vector<std::string>& terms = Terms(aWords[i]);
      for (std::size_t t = 0; t < terms.size(); t += kTermsPerExpression) {
        std::string body;
        for (std::size_t k = t; k < std::min(terms.size(), t + kTermsPerExpression); ++k)
          body.append(body.empty() ? "" : " OR ").append(StoreFtsWord(terms[k], false));
        set = Unite(set, Fts(StoreFtsColumns(aColumns, body)));
      }
      result = i == 0 ? std::move(set) : Intersect(result, set);
      if (result.empty()) break;
    }
    return result;
  }

  // Every title of the copy.
  std::vector<std::int64_t> All() {
    if (zOrder) {
      std::vector<std::int64_t> all;
      all.reserve(zOrder->size());
      for (const auto& [cc, place] : *zOrder) all.push_back(cc);
      return all;
    }
    TStatement all(zDB, "SELECT cc FROM title");
    return Column(all);
  }

  // Titles with a line of aPlan's columns that holds its phrase anywhere:
  // a word ending in its first word, then the middle words, then a word
  // starting with its last one. One phrase per index word that ends in the
  // first word, so no record is read.
  std::vector<std::int64_t> Pieces(const TStoreSlotPlan& aPlan) {
    const std::string& first = aPlan.Words.front();
    const std::string rest = aPlan.Phrase.substr(first.size());
    std::vector<std::string> phrases;
    for (const std::string& term : Terms(first))
      if (term.size() >= first.size() && term.compare(term.size() - first.size(), first.size(), first) == 0)
        phrases.push_back("\"" + term + rest + "\"*");
    std::vector<std::int64_t> result;
    for (std::size_t t = 0; t < phrases.size(); t += kTermsPerExpression) {
      std::string body;
      for (std::size_t k = t; k < std::min(phrases.size(), t + kTermsPerExpression); ++k)
        body.append(body.empty() ? "" : " OR ").append(phrases[k]);
      result = Unite(result, Fts(StoreFtsColumns(aPlan.Columns, body)));
    }
    return result;
  }

  // Titles with a line of aPlan's columns that starts with its phrase
  // (method 3) or is the phrase (method 4), as the index marks lines.
  std::vector<std::int64_t> Lines(const TStoreSlotPlan& aPlan) {
    return Fts(StoreFtsColumns(aPlan.Columns, StoreFtsLine(aPlan.Phrase, zMethod == 4)));
  }

 private:
  std::vector<std::int64_t> Fts(const std::string& aExpression) {
    TStatement select(zDB, zMatch);
    select.Bind(1, std::string_view(aExpression));
    return Column(select);
  }
  // The index's words that hold aWord.
  const std::vector<std::string>& Terms(const std::string& aWord) {
    auto [it, added] = zTerms.try_emplace(aWord);
    if (added && zWords) {
      for (const std::string& term : *zWords)
        if (term.find(aWord) != std::string::npos) it->second.push_back(term);
    } else if (added) {
      TStatement terms(zDB, "SELECT term FROM title_terms WHERE instr(term, ?) > 0 AND unicode(term) >= 32");
      terms.Bind(1, std::string_view(aWord));
      while (terms.Step()) it->second.push_back(terms.Text(0));
    }
    return it->second;
  }

  sqlite3* zDB;
  sqlite3_stmt* zMatch;
  std::int32_t zMethod;
  const std::vector<std::pair<std::int64_t, std::int32_t>>* zOrder;
  const std::vector<std::string>* zWords;
  std::map<std::string, std::vector<std::string>> zTerms;
};

// The titles a slot matches: its words by the method; for the line methods
// and several words anywhere, its phrase in a line of the field.
std::vector<std::int64_t> SlotTitles(TIndexReader& aIndex, const TStoreSlotPlan& aPlan, std::int32_t aMethod) {
  if (!aPlan.Known) return {};
  if (aMethod == 3 || aMethod == 4) return aIndex.Lines(aPlan);
  if (aPlan.CheckLines) return aIndex.Pieces(aPlan);
  return aIndex.Words(aPlan.Words, aPlan.Columns);
}

// Whether a title may be listed: in a collection searched (or of none
// known) and with a copy that is not hidden. REQUIRES: as TIndexReader.
class TShownCheck {
 public:
  // aCollection, aLocations: kept statements "SELECT collection FROM title
  // WHERE cc = ?" and "SELECT location FROM copy WHERE cc = ?".
  TShownCheck(sqlite3* aDB, sqlite3_stmt* aCollection, sqlite3_stmt* aLocations, const TStoreQuery& aQuery)
      : zQuery(aQuery), zCollection(aDB, aCollection), zLocations(aDB, aLocations) {}
  bool operator()(std::int64_t aCC) {
    if (!zQuery.Collections.empty()) {
      zCollection.Bind(1, aCC);
      const std::int64_t collection = zCollection.Step() ? zCollection.Int(0) : 0;
      zCollection.Reset();
      if (collection != 0 &&
          std::find(zQuery.Collections.begin(), zQuery.Collections.end(), collection) == zQuery.Collections.end())
        return false;
    }
    bool shown = false;
    zLocations.Bind(1, aCC);
    while (!shown && zLocations.Step()) {
      const std::string location = zLocations.Text(0);
      shown = std::find(zQuery.HiddenLocations.begin(), zQuery.HiddenLocations.end(), location) ==
              zQuery.HiddenLocations.end();
    }
    zLocations.Reset();
    return shown;
  }

 private:
  const TStoreQuery& zQuery;
  TStatement zCollection, zLocations;
};

}  // namespace

// The titles listed, each with its rank: the search's matches and their
// ranks as the main server finds them, by rank then in title order, those
// that may be shown, at most MaxTitles.
// REQUIRES: zLock held; a read transaction open.
std::vector<std::pair<std::int64_t, int>> TQXstore::xListed(const TStoreQuery& aQuery) {
  const std::int32_t method = StoreMethod(aQuery.Method);
  const std::vector<TStoreSlotPlan> plans = StorePlan(aQuery);
  if (plans.empty()) return {};
  // A search of every title but some takes them from the kept order.
  const bool everyBut = plans.front().Join == 3;
  TIndexReader index(zDB, xStatement("SELECT rowid FROM title_fts WHERE title_fts MATCH ?"), method, everyBut && xKeepTitleOrder() ? &zOrder : nullptr,
                     method == 2 && xKeepIndexWords() ? &zIndexWords : nullptr);

  // The words that rank (those of slots that are not NOT) and whether a
  // title can rank at all: a field not searched finds no word in the title.
  std::vector<std::string> titleWords;
  std::string phrase;
  bool rankable = true;
  // Every slot that ranks searches only the title and all are joined by
  // AND: then the titles matched are those holding the words in the title.
  bool onlyTitle = true;
  // Every slot searches the title among its fields for its words alone (no
  // line method), joined by AND: then the titles holding all the words in
  // the title are all matched, and the slots' own sets are needed only when
  // those do not fill the page.
  bool titleFirst = method != 3 && method != 4;
  for (const TStoreSlotPlan& plan : plans) {
    if (plan.Join != 3) {
      titleWords.insert(titleWords.end(), plan.Words.begin(), plan.Words.end());
      phrase.append(phrase.empty() ? "" : " ").append(plan.Phrase);
      rankable = rankable && plan.Known;
      onlyTitle = onlyTitle && plan.Join != 2 && plan.Columns.size() == 1 && plan.Columns.front() == "title";
    }
    titleFirst = titleFirst && plan.Join == 1 && plan.Known && !plan.CheckLines &&
                 (plan.Columns.empty() || plan.Columns.front() == "title");
  }

  // The slots' sets, combined left to right.
  const auto matchAll = [&] {
    std::vector<std::int64_t> matched;
    for (std::size_t i = 0; i < plans.size(); ++i) {
      const TStoreSlotPlan& plan = plans[i];
      const std::vector<std::int64_t> set = SlotTitles(index, plan, method);
      if (i == 0) matched = plan.Join == 3 ? Without(index.All(), set) : set;
      else if (plan.Join == 2) matched = Unite(matched, set);
      else if (plan.Join == 3) matched = Without(matched, set);
      else matched = Intersect(matched, set);
    }
    return matched;
  };

  // Ranks: 1 the title is the words, 2 it starts with them, 3 it holds
  // them all, 4 they are elsewhere in the record.
  std::array<std::vector<std::int64_t>, 5> ranked;
  std::vector<std::int64_t> matched, inTitle;
  bool restToCome = false;  // rank 4 still to find: the titles matched less inTitle
  if (phrase.empty() || !rankable) {
    ranked[4] = matchAll();
  } else {
    // With the title order kept, a title's folded words are at hand: the
    // ranks are found from them instead of asking the index and the title
    // table again.
    bool inMemory = zOptions.WalkFrom > 0 && xKeepTitleOrder();
    const auto titleHolds = [&](std::int32_t aPlace) {
      const std::string_view key = xFoldKey(aPlace);
      return std::all_of(titleWords.begin(), titleWords.end(),
                         [&](const std::string& aWord) { return KeyHolds(key, aWord, method); });
    };
    // The places whose title holds the words, from the kept titles' words
    // when that reads fewer places than checking each title would.
    std::vector<std::uint64_t> holding;
    if (titleFirst) {
      if (inMemory && xTitlesHolding(titleWords, method, zOrder.size(), holding)) {
        std::size_t count = 0;
        for (const std::uint64_t bits : holding) count += static_cast<std::size_t>(__builtin_popcountll(bits));
        if (count * 16 < zOrder.size()) {
          EachPlace(holding, [&](std::int32_t aPlace) {
            inTitle.push_back(zOrderTitles[static_cast<std::size_t>(aPlace)]);
            return true;
          });
          std::sort(inTitle.begin(), inTitle.end());
        } else {
          for (const auto& [cc, place] : zOrder)
            if (HasPlace(holding, place)) inTitle.push_back(cc);
        }
      } else if (inMemory) {
        for (const auto& [cc, place] : zOrder)
          if (titleHolds(place)) inTitle.push_back(cc);
      } else {
        inTitle = index.Words(titleWords, {"title"});
      }
      restToCome = true;
    } else {
      matched = matchAll();
      if (onlyTitle) {
        inTitle = matched;
      } else if (inMemory) {
        const bool byWords = xTitlesHolding(titleWords, method, matched.size() * 8, holding);
        for (const std::int64_t cc : matched) {
          const std::int32_t place = xPlace(cc);
          inMemory = place >= 0;
          if (!inMemory) break;
          if (byWords ? HasPlace(holding, place) : titleHolds(place)) inTitle.push_back(cc);
        }
      }
      if (!onlyTitle && !inMemory) inTitle = Intersect(matched, index.Words(titleWords, {"title"}));
    }
    std::vector<std::int64_t> first;
    for (const std::int64_t cc : inMemory ? inTitle : std::vector<std::int64_t>{}) {
      const std::int32_t place = xPlace(cc);
      const std::string_view key = place >= 0 ? xFoldKey(place) : std::string_view();
      if (!key.starts_with(phrase)) continue;
      (key.size() == phrase.size() ? ranked[1] : ranked[2]).push_back(cc);
      first.push_back(cc);
    }
    if (!inMemory) {
      TStatement starting(zDB, "SELECT cc, foldkey FROM title WHERE foldkey >= ? AND foldkey < ?");
      // No UTF-8 text holds the byte 0xFF: the bound ends the prefix's range.
      starting.Bind(1, std::string_view(phrase)).Bind(2, std::string_view(phrase + "\xFF"));
      while (!inTitle.empty() && starting.Step()) {
        const std::int64_t cc = starting.Int(0);
        if (!Holds(inTitle, cc)) continue;
        (starting.Text(1) == phrase ? ranked[1] : ranked[2]).push_back(cc);
        first.push_back(cc);
      }
      std::sort(ranked[1].begin(), ranked[1].end());
      std::sort(ranked[2].begin(), ranked[2].end());
      std::sort(first.begin(), first.end());
    }
    ranked[3] = Without(inTitle, first);
    if (!restToCome) ranked[4] = Without(matched, inTitle);
  }

  const std::size_t limit = aQuery.MaxTitles > 0 ? static_cast<std::size_t>(aQuery.MaxTitles) : SIZE_MAX;
  TShownCheck asked(zDB, xStatement("SELECT collection FROM title WHERE cc = ?"),
                    xStatement("SELECT location FROM copy WHERE cc = ?"), aQuery);
  // With the order kept, so are the collections and the copies' locations.
  const bool kept = zOptions.WalkFrom > 0 && xKeepTitleOrder();
  std::vector<bool> hidden(kept ? zLocationNames.size() : 0);
  for (std::size_t i = 0; i < hidden.size(); ++i)
    hidden[i] = std::find(aQuery.HiddenLocations.begin(), aQuery.HiddenLocations.end(), zLocationNames[i]) !=
                aQuery.HiddenLocations.end();
  const auto shown = [&](std::int64_t aCC) {
    const std::int32_t place = kept ? xPlace(aCC) : -1;
    return place >= 0 ? xShown(place, aQuery, hidden) : asked(aCC);
  };
  std::vector<std::pair<std::int64_t, int>> listed;
  for (int rank = 1; rank <= 4 && listed.size() < limit; ++rank) {
    if (rank == 4 && restToCome) ranked[4] = Without(matchAll(), inTitle);
    xInTitleOrder(ranked[rank], [&](std::int64_t aCC) {
      if (shown(aCC)) listed.emplace_back(aCC, rank);
      return listed.size() < limit;
    });
  }
  return listed;
}

// Calls aNext for each of aTitles (ascending cc) in the main server's title
// order (StoreTitleKey, then cc) while it returns true: a few are read and
// sorted, many are placed by the kept order.
// REQUIRES: zLock held; a read transaction open.
void TQXstore::xInTitleOrder(const std::vector<std::int64_t>& aTitles, const std::function<bool(std::int64_t)>& aNext) {
  if (aTitles.empty()) return;
  if (zOptions.WalkFrom > 0 && static_cast<std::int64_t>(aTitles.size()) >= zOptions.WalkFrom && xKeepTitleOrder()) {
    // A few places are sorted; many are marked in a set read in order,
    // which stops at the page's end without sorting the rest.
    const bool few = aTitles.size() * 64 < zOrder.size();
    std::vector<std::int32_t> places;
    std::vector<std::uint64_t> marked;
    if (few) places.reserve(aTitles.size());
    else marked.assign((zOrder.size() + 63) / 64, 0);
    bool placed = true;
    for (const std::int64_t cc : aTitles) {
      const std::int32_t place = xPlace(cc);
      placed = place >= 0;
      if (!placed) break;
      if (few) places.push_back(place);
      else AddPlace(marked, place);
    }
    if (placed) {
      std::sort(places.begin(), places.end());
      for (const std::int32_t place : places)
        if (!aNext(zOrderTitles[static_cast<std::size_t>(place)])) return;
      EachPlace(marked, [&](std::int32_t aPlace) { return aNext(zOrderTitles[static_cast<std::size_t>(aPlace)]); });
      return;
    }
  }
  std::vector<std::pair<std::string, std::int64_t>> keyed;
  keyed.reserve(aTitles.size());
  TStatement key(zDB, xStatement("SELECT titlekey FROM title WHERE cc = ?"));
  for (const std::int64_t cc : aTitles) {
    key.Bind(1, cc);
    if (key.Step()) keyed.emplace_back(key.Text(0), cc);
    key.Reset();
  }
  std::sort(keyed.begin(), keyed.end());
  for (const auto& [k, cc] : keyed)
    if (!aNext(cc)) return;
}

// What distinguishes this content of the copy from any other it had on
// this connection: data_version changes with every commit of the writer.
// REQUIRES: zLock held; outside a read transaction (read before one starts,
// a commit in between only makes the kept order look older than it is).
std::uint64_t TQXstore::xDataVersion() {
  TStatement version(zDB, "PRAGMA data_version");
  return version.Step() ? (static_cast<std::uint64_t>(version.Int(0)) << 1) | 1 : 0;
}

// Reads the full-text index's word list unless the kept one is of the
// content the search under way reads: listing it walks the whole index,
// which a search anywhere in words would otherwise do every time.
// REQUIRES: as xKeepTitleOrder.
bool TQXstore::xKeepIndexWords() {
  if (zSearchVersion == 0) return false;
  if (zIndexWordsVersion == zSearchVersion) return true;
  zIndexWordsVersion = 0;
  zIndexWords.clear();
  TStatement terms(zDB, "SELECT term FROM title_terms");
  // Marked words (a line's first or last) are the same words again.
  while (terms.Step())
    if (std::string term = terms.Text(0); !term.empty() && static_cast<unsigned char>(term[0]) >= 0x20)
      zIndexWords.push_back(std::move(term));
  zIndexWordsVersion = zSearchVersion;
  return true;
}

// Reads every title's place in title order unless the kept one is of the
// content the search under way reads. False when it cannot be read.
// REQUIRES: zLock held; a read transaction open; zSearchVersion set.
bool TQXstore::xKeepTitleOrder() {
  if (zSearchVersion == 0) return false;
  if (zOrderVersion == zSearchVersion) return true;
  zOrderVersion = 0;
  zOrder.clear();
  zOrderTitles.clear();
  zFoldKeys.clear();
  zFoldAt.clear();
  zPlaceByCC.clear();
  TStatement walk(zDB, "SELECT cc FROM title INDEXED BY title_by_key ORDER BY titlekey, cc");
  while (walk.Step()) {
    zOrder.emplace_back(walk.Int(0), static_cast<std::int32_t>(zOrderTitles.size()));
    zOrderTitles.push_back(walk.Int(0));
  }
  std::sort(zOrder.begin(), zOrder.end());
  // Copy codes are mostly a run of numbers: then a title's place is one
  // read away instead of a search of the order (a search places thousands).
  if (!zOrder.empty()) {
    // Unsigned: codes far apart must not overflow (they take the search).
    const std::uint64_t last =
        static_cast<std::uint64_t>(zOrder.back().first) - static_cast<std::uint64_t>(zOrder.front().first);
    if (last < 4 * static_cast<std::uint64_t>(zOrder.size()) + 4096) {
      zPlaceBase = zOrder.front().first;
      zPlaceByCC.assign(last + 1, -1);
      for (const auto& [cc, place] : zOrder)
        zPlaceByCC[static_cast<std::uint64_t>(cc) - static_cast<std::uint64_t>(zPlaceBase)] = place;
    }
  }
  // The folded titles, by place; both scans read an index only. They come
  // in their own order into one buffer, then are laid out by place.
  std::string read;
  std::vector<std::array<std::uint32_t, 3>> at;  // place, start in read, length
  at.reserve(zOrder.size());
  TStatement fold(zDB, "SELECT cc, foldkey FROM title INDEXED BY title_by_fold");
  while (fold.Step()) {
    const std::int32_t place = xPlace(fold.Int(0));
    if (place < 0) continue;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(fold.Handle(), 1));
    const auto length = static_cast<std::uint32_t>(sqlite3_column_bytes(fold.Handle(), 1));
    at.push_back({static_cast<std::uint32_t>(place), static_cast<std::uint32_t>(read.size()), length});
    if (text) read.append(text, length);
  }
  std::sort(at.begin(), at.end());
  zFoldKeys.reserve(read.size());
  zFoldAt.assign(zOrder.size() + 1, 0);
  std::size_t next = 0;
  for (std::size_t place = 0; place < zOrder.size(); ++place) {
    zFoldAt[place] = static_cast<std::uint32_t>(zFoldKeys.size());
    if (next < at.size() && at[next][0] == place) {
      zFoldKeys.append(read, at[next][1], at[next][2]);
      ++next;
    }
  }
  zFoldAt.back() = static_cast<std::uint32_t>(zFoldKeys.size());
  xKeepTitleWords();
  xKeepShown();
  zOrderVersion = zSearchVersion;
  return true;
}

// Reads every title's collection and its copies' locations, by place, as
// TShownCheck reads them for one title. REQUIRES: as xKeepTitleWords.
void TQXstore::xKeepShown() {
  zCollections.assign(zOrder.size(), 0);
  zCopyAt.assign(zOrder.size() + 1, 0);
  zCopyLocations.clear();
  zLocationNames.clear();
  TStatement collections(zDB, "SELECT cc, collection FROM title");
  while (collections.Step())
    if (const std::int32_t place = xPlace(collections.Int(0)); place >= 0)
      zCollections[static_cast<std::size_t>(place)] = static_cast<std::int32_t>(collections.Int(1));
  std::vector<std::pair<std::int32_t, std::uint32_t>> located;  // place, location
  std::map<std::string, std::uint32_t, std::less<>> numbers;
  TStatement copies(zDB, "SELECT cc, location FROM copy");
  while (copies.Step()) {
    const std::int32_t place = xPlace(copies.Int(0));
    if (place < 0) continue;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(copies.Handle(), 1));
    const std::string_view location(text ? text : "", text ? static_cast<std::size_t>(sqlite3_column_bytes(copies.Handle(), 1)) : 0);
    auto it = numbers.find(location);
    if (it == numbers.end()) {
      it = numbers.emplace(std::string(location), static_cast<std::uint32_t>(zLocationNames.size())).first;
      zLocationNames.emplace_back(location);
    }
    located.emplace_back(place, it->second);
  }
  // Laid out by place (counted, then placed: no sort of every copy).
  for (const auto& [place, location] : located) ++zCopyAt[static_cast<std::size_t>(place) + 1];
  for (std::size_t p = 1; p < zCopyAt.size(); ++p) zCopyAt[p] += zCopyAt[p - 1];
  zCopyLocations.resize(located.size());
  std::vector<std::uint32_t> next(zCopyAt.begin(), zCopyAt.end() - 1);
  for (const auto& [place, location] : located) zCopyLocations[next[static_cast<std::size_t>(place)]++] = location;
}

// TShownCheck's answer from what the order keeps; aHidden: by location
// number, whether aQuery hides it. REQUIRES: zLock held; the order kept.
bool TQXstore::xShown(std::int32_t aPlace, const TStoreQuery& aQuery, const std::vector<bool>& aHidden) const {
  const auto p = static_cast<std::size_t>(aPlace);
  if (const std::int32_t collection = zCollections[p];
      collection != 0 && !aQuery.Collections.empty() &&
      std::find(aQuery.Collections.begin(), aQuery.Collections.end(), collection) == aQuery.Collections.end())
    return false;
  for (std::uint32_t k = zCopyAt[p]; k < zCopyAt[p + 1]; ++k)
    if (!aHidden[zCopyLocations[k]]) return true;
  return false;
}

// Lists the kept folded titles' words, sorted, each with the places of the
// titles holding it. REQUIRES: zLock held; zFoldKeys and zFoldAt just read.
void TQXstore::xKeepTitleWords() {
  zTitleWordText.clear();
  zTitleWordAt.clear();
  zTitlePostAt.clear();
  zTitlePosts.clear();
  // Each title's distinct words as numbers (in the order first met), then
  // the numbers sorted by word and the places laid out word by word.
  std::unordered_map<std::string_view, std::uint32_t> number;
  std::vector<std::string_view> words;
  std::vector<std::uint32_t> tokens, tokenAt(zOrder.size() + 1, 0), lastPlace;
  tokens.reserve(zFoldKeys.size() / 6);
  for (std::size_t place = 0; place < zOrder.size(); ++place) {
    tokenAt[place] = static_cast<std::uint32_t>(tokens.size());
    const std::string_view key = xFoldKey(static_cast<std::int32_t>(place));
    for (std::size_t from = 0; from < key.size();) {
      const std::size_t end = std::min(key.find(' ', from), key.size());
      const auto [it, added] = number.try_emplace(key.substr(from, end - from), static_cast<std::uint32_t>(words.size()));
      if (added) {
        words.push_back(it->first);
        lastPlace.push_back(UINT32_MAX);
      }
      if (lastPlace[it->second] != place) {  // a word twice in a title counts once
        lastPlace[it->second] = static_cast<std::uint32_t>(place);
        tokens.push_back(it->second);
      }
      from = end + 1;
    }
  }
  tokenAt.back() = static_cast<std::uint32_t>(tokens.size());
  std::vector<std::uint32_t> sorted(words.size()), rank(words.size());
  for (std::uint32_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
  std::sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) { return words[a] < words[b]; });
  zTitleWordAt.reserve(words.size() + 1);
  zTitlePostAt.assign(words.size() + 1, 0);
  for (std::uint32_t r = 0; r < sorted.size(); ++r) {
    rank[sorted[r]] = r;
    zTitleWordAt.push_back(static_cast<std::uint32_t>(zTitleWordText.size()));
    zTitleWordText.append(words[sorted[r]]);
  }
  zTitleWordAt.push_back(static_cast<std::uint32_t>(zTitleWordText.size()));
  for (const std::uint32_t t : tokens) ++zTitlePostAt[rank[t] + 1];
  for (std::size_t r = 1; r < zTitlePostAt.size(); ++r) zTitlePostAt[r] += zTitlePostAt[r - 1];
  zTitlePosts.resize(tokens.size());
  std::vector<std::uint32_t> next(zTitlePostAt.begin(), zTitlePostAt.end() - 1);
  for (std::size_t place = 0; place < zOrder.size(); ++place)
    for (std::uint32_t k = tokenAt[place]; k < tokenAt[place + 1]; ++k)
      zTitlePosts[next[rank[tokens[k]]]++] = static_cast<std::int32_t>(place);
}

// Marks in aPlaces (replaced) the places whose folded title holds every
// one of aWords as KeyHolds compares (0 a whole word, 2 anywhere in a
// word, else a word's start), from the kept titles' words. False, with
// aPlaces left alone, when that would read more than aBudget places: the
// caller then checks titles one by one. REQUIRES: zLock held; order kept.
bool TQXstore::xTitlesHolding(const std::vector<std::string>& aWords, std::int32_t aMethod, std::size_t aBudget,
                              std::vector<std::uint64_t>& aPlaces) const {
  if (!zOptions.TitleWords) return false;
  const std::size_t count = zTitleWordAt.empty() ? 0 : zTitleWordAt.size() - 1;
  const auto word = [&](std::size_t i) {
    return std::string_view(zTitleWordText).substr(zTitleWordAt[i], zTitleWordAt[i + 1] - zTitleWordAt[i]);
  };
  // Each search word's title words, as ranges of the sorted list.
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> ranges(aWords.size());
  std::size_t reads = 0;
  for (std::size_t w = 0; w < aWords.size(); ++w) {
    const std::string_view sought = aWords[w];
    if (aMethod == 2) {
      for (std::size_t i = 0; i < count; ++i)
        if (word(i).find(sought) != std::string_view::npos) ranges[w].emplace_back(i, i + 1);
    } else {
      std::size_t lo = 0, hi = count;
      while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (word(mid) < sought) lo = mid + 1;
        else hi = mid;
      }
      std::size_t end = lo;
      while (end < count && (aMethod == 0 ? word(end) == sought : word(end).starts_with(sought))) ++end;
      if (end > lo) ranges[w].emplace_back(lo, end);
    }
    for (const auto& [from, to] : ranges[w]) reads += zTitlePostAt[to] - zTitlePostAt[from];
    if (reads > aBudget) return false;
  }
  const std::size_t size = (zOrder.size() + 63) / 64;
  aPlaces.assign(size, 0);
  std::vector<std::uint64_t> one;
  for (std::size_t w = 0; w < aWords.size(); ++w) {
    std::vector<std::uint64_t>& into = w == 0 ? aPlaces : one;
    if (w > 0) one.assign(size, 0);
    for (const auto& [from, to] : ranges[w])
      for (std::uint32_t k = zTitlePostAt[from]; k < zTitlePostAt[to]; ++k) AddPlace(into, zTitlePosts[k]);
    if (w > 0)
      for (std::size_t i = 0; i < size; ++i) aPlaces[i] &= one[i];
  }
  return true;
}

// The place of aCC in the kept order; -1 when it has none.
// REQUIRES: zLock held; the order kept.
std::int32_t TQXstore::xPlace(std::int64_t aCC) const {
  if (!zPlaceByCC.empty()) {
    const std::uint64_t at = static_cast<std::uint64_t>(aCC) - static_cast<std::uint64_t>(zPlaceBase);
    return at < zPlaceByCC.size() ? zPlaceByCC[at] : -1;
  }
  const auto it = std::lower_bound(zOrder.begin(), zOrder.end(), aCC,
                                   [](const auto& aEntry, std::int64_t aKey) { return aEntry.first < aKey; });
  return it != zOrder.end() && it->first == aCC ? it->second : -1;
}

// The folded title (StoreFoldKey) of the title at aPlace of the kept order.
// REQUIRES: zLock held; the order kept.
std::string_view TQXstore::xFoldKey(std::int32_t aPlace) const {
  const auto p = static_cast<std::size_t>(aPlace);
  return std::string_view(zFoldKeys).substr(zFoldAt[p], zFoldAt[p + 1] - zFoldAt[p]);
}

TStoreAnswer TQXstore::Search(const TStoreQuery& aQuery, const IXMLDocument& aReply) {
  XMLresetDoc(aReply);
  std::scoped_lock lock(zLock);
  xFollowFile();
  if (!zDB) return {};
  TStoreAnswer answer;
  try {
    if (StorePlan(aQuery).empty()) return {};
    zSearchVersion = xDataVersion();
    const TReadTransaction snapshot(zDB);
    const std::vector<std::pair<std::int64_t, int>> listed = xListed(aQuery);

    // The fields of the few titles listed are read last.
    // Only what a list shows is read.
    std::string listFields;
    for (std::size_t f = 0; f < kListFields; ++f) listFields.append(kTitleFields[f]).append(", ");
    TStatement fields(zDB, xStatement("SELECT " + listFields + "seen FROM title WHERE cc = ?"));
    // The copies in index order, sorted here (few a title): ordered in SQL,
    // each title's would go through a sorter of its own.
    TStatement copies(zDB, xStatement("SELECT id, library, location FROM copy WHERE cc = ?"));
    TStatement firstAlias(zDB, xStatement("SELECT min(id) FROM alias WHERE cc = ?"));
    IXMLNode root = aReply->document_element();
    IXMLNode info = root.append_child("info");
    root.append_child("query");  // the main server's echo; the copy keeps no query
    std::int64_t titleCount = 0, copyCount = 0;
    struct TCopyShown {
      bool NoID;  // listed after those with an ID (their ID: the title's first alias)
      std::int64_t ID;
      std::string Library, Location;
    };
    std::vector<TCopyShown> shownCopies;
    std::array<std::string, kListFields> values;
    for (const auto& [cc, rank] : listed) {
      fields.Bind(1, cc);
      if (!fields.Step()) {
        fields.Reset();
        continue;
      }
      for (std::size_t f = 0; f < kListFields; ++f) values[f] = fields.Text(static_cast<int>(f));
      const std::string match = std::to_string(rank);
      shownCopies.clear();
      copies.Bind(1, cc);
      while (copies.Step()) {
        std::string location = copies.Text(2);
        if (std::find(aQuery.HiddenLocations.begin(), aQuery.HiddenLocations.end(), location) ==
            aQuery.HiddenLocations.end())
          shownCopies.push_back({copies.IsNull(0), copies.IsNull(0) ? 0 : copies.Int(0), copies.Text(1), std::move(location)});
      }
      copies.Reset();
      std::stable_sort(shownCopies.begin(), shownCopies.end(), [](const TCopyShown& a, const TCopyShown& b) {
        return a.NoID != b.NoID ? b.NoID : a.ID < b.ID;
      });
      const std::int64_t shown = static_cast<std::int64_t>(shownCopies.size());
      for (const TCopyShown& copy : shownCopies) {
        std::int64_t id = copy.ID;
        if (id == 0) {
          firstAlias.Bind(1, cc);
          if (firstAlias.Step()) id = firstAlias.Int(0);
          firstAlias.Reset();
        }
        IXMLNode res = root.append_child("resource");
        XMLsetAttrInt64(res, "CC", cc);
        XMLsetAttrInt64(res, "ID", id);
        XMLsetAttrStr(res, "LocID", copy.Location);
        XMLsetAttrStr(res, "LibID", copy.Library);
        XMLsetAttrStr(res, "Match", match);
        for (std::size_t f = 0; f < kListFields; ++f)
          if (!values[f].empty()) XMLsetStr(res, kTitleFields[f], values[f]);
      }
      if (shown > 0) {
        ++titleCount;
        copyCount += shown;
        answer.Newest = std::max(answer.Newest, fields.Int(kListFields));
      }
      fields.Reset();
    }
    XMLsetAttrInt64(info, "titles", titleCount);
    XMLsetAttrInt64(info, "copies", copyCount);
    answer.Found = titleCount > 0;
  } catch (const TStoreError&) {
    return FailedAnswer(aReply);
  }
  return answer;
}

TStoreAnswer TQXstore::Record(std::int32_t aID, const IXMLDocument& aReply) {
  XMLresetDoc(aReply);
  std::scoped_lock lock(zLock);
  xFollowFile();
  if (!zDB || aID <= 0) return {};
  TStoreAnswer answer;
  try {
    TStatement title(zDB, "SELECT t.cc, " + FieldList("t.") +
                              ", t.collection, t.seen FROM alias a JOIN title t ON t.cc = a.cc "
                              "WHERE a.id = ?");
    title.Bind(1, std::int64_t{aID});
    if (!title.Step()) return {};
    const std::int64_t cc = title.Int(0);
    IXMLNode root = aReply->document_element();
    IXMLNode res = root.append_child("resource");
    XMLsetInt(res, "id", aID);
    if (cc > 0) XMLsetStr(res, "cc", std::to_string(cc));
    for (std::size_t f = 0; f < kTitleFields.size(); ++f)
      if (std::string v = title.Text(static_cast<int>(1 + f)); !v.empty()) XMLsetStr(res, kTitleFields[f], v);
    if (const std::int64_t coll = title.Int(1 + kTitleFields.size()); coll > 0)
      XMLsetStr(res, "collection", std::to_string(coll));
    answer.Newest = title.Int(2 + kTitleFields.size());
    TStatement copies(zDB,
                      "SELECT id, library, location, due, dewey, barcode, libname FROM copy "
                      "WHERE cc = ? ORDER BY id IS NULL, id, rowid");
    copies.Bind(1, cc);
    while (copies.Step()) {
      IXMLNode c = root.append_child("copy");
      if (!copies.IsNull(0)) XMLsetAttrInt64(c, "id", copies.Int(0));
      XMLsetAttrStr(c, "library", copies.Text(1));
      XMLsetAttrStr(c, "location", copies.Text(2));
      XMLsetAttrFloat(c, "due", copies.Float(3));
      if (std::string v = copies.Text(4); !v.empty()) XMLsetStr(c, "dewey", v);
      if (std::string v = copies.Text(5); !v.empty()) XMLsetStr(c, "barcode", v);
      // A copy known only from lists has no library name: its number stands in.
      std::string library = copies.Text(6);
      if (library.empty()) library = copies.Text(1);
      if (!library.empty()) XMLsetStr(c, "library", library);
    }
    answer.Found = true;
  } catch (const TStoreError&) {
    return FailedAnswer(aReply);
  }
  return answer;
}

TStoreStats TQXstore::Stats() {
  std::scoped_lock lock(zLock);
  xFollowFile();
  if (!zDB) return {};
  try {
    TStatement stats(zDB, "SELECT count(*), coalesce(max(seen), 0) FROM title");
    if (!stats.Step()) return {};
    return {stats.Int(0), stats.Int(1)};
  } catch (const TStoreError&) {
    return {};
  }
}

// --- What the reading aids use ---

std::uint64_t TQXstore::ContentVersion() {
  std::scoped_lock lock(zLock);
  xFollowFile();
  if (!zDB) return 0;
  try {
    // data_version changes when another connection (the writer) commits;
    // the file's inode when a new file was started.
    TStatement version(zDB, "PRAGMA data_version");
    const std::uint64_t v = version.Step() ? static_cast<std::uint64_t>(version.Int(0)) : 0;
    return (zInode << 32) ^ v ^ 1;
  } catch (const TStoreError&) {
    return 0;
  }
}

bool TQXstore::ReadVocabulary(const TVocabularyRow& aEach) {
  std::scoped_lock lock(zLock);
  xFollowFile();
  if (!zDB) return false;
  try {
    // The table lives in this connection's TEMP schema (a reopened file
    // loses it, hence IF NOT EXISTS each time); the reader is otherwise
    // query-only.
    xExec("PRAGMA query_only = 0");
    const int rc = sqlite3_exec(zDB,
                                "CREATE VIRTUAL TABLE IF NOT EXISTS temp.qx_vocabulary "
                                "USING fts5vocab(main, title_fts, col)",
                                nullptr, nullptr, nullptr);
    xExec("PRAGMA query_only = 1");
    if (rc != SQLITE_OK) return false;
    const TReadTransaction snapshot(zDB);
    TStatement rows(zDB, "SELECT term, col, doc, cnt FROM temp.qx_vocabulary");
    while (rows.Step()) {
      const auto* term = reinterpret_cast<const char*>(sqlite3_column_text(rows.Handle(), 0));
      const auto* field = reinterpret_cast<const char*>(sqlite3_column_text(rows.Handle(), 1));
      // Marked words (a line's first or last) are the index's own, counted
      // already as the words they mark.
      if (!term || !field || static_cast<unsigned char>(term[0]) < 0x20) continue;
      aEach(std::string_view(term, sqlite3_column_bytes(rows.Handle(), 0)), field, rows.Int(2), rows.Int(3));
    }
    return true;
  } catch (const TStoreError&) {
    sqlite3_exec(zDB, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    return false;
  }
}

std::vector<std::pair<std::string, std::int64_t>> TQXstore::TitlesWithWords(
    const std::vector<std::string>& aWords, const std::vector<std::string>& aLastWords, std::size_t aMax) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  if (aLastWords.empty() || aMax == 0) return out;
  // The words come from the index's vocabulary: no double quote in them,
  // so the quotes are the only syntax; the expression is a bound value.
  std::string expression = "{title} : (";
  for (const std::string& w : aWords) expression.append("\"").append(w).append("\" AND ");
  expression += "(";
  for (std::size_t i = 0; i < aLastWords.size(); ++i)
    expression.append(i ? " OR " : "").append("\"").append(aLastWords[i]).append("\"");
  expression += "))";
  constexpr int kLookedAt = 300;
  std::scoped_lock lock(zLock);
  xFollowFile();
  if (!zDB) return out;
  try {
    const TReadTransaction snapshot(zDB);
    TStatement titles(zDB,
                      "SELECT t.title FROM title t WHERE t.cc IN (SELECT rowid FROM title_fts "
                      "WHERE title_fts MATCH ? LIMIT " + std::to_string(kLookedAt) + ") AND t.title != ''");
    titles.Bind(1, std::string_view(expression));
    std::map<std::string, std::pair<std::string, std::int64_t>> byFolded;
    while (titles.Step()) {
      std::string title = titles.Text(0);
      auto& entry = byFolded[LowerCase(title)];
      if (entry.first.empty()) entry.first = std::move(title);
      ++entry.second;
    }
    for (auto& [folded, entry] : byFolded) out.push_back(std::move(entry));
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (out.size() > aMax) out.resize(aMax);
  } catch (const TStoreError&) {
    out.clear();
  }
  return out;
}

bool TQXstore::ReadRecordFacts(const TRecordFactsRow& aEach) {
  std::scoped_lock lock(zLock);
  xFollowFile();
  if (!zDB) return false;
  try {
    const TReadTransaction snapshot(zDB);
    TStatement facts(zDB, "SELECT cc, language, pubdate FROM title WHERE detail = 1 AND (language != '' OR pubdate != '')");
    while (facts.Step()) aEach(facts.Int(0), facts.Text(1), facts.Text(2));
    return true;
  } catch (const TStoreError&) {
    return false;
  }
}

std::map<std::string, std::string> TQXstore::LibraryNames() {
  std::map<std::string, std::string> out;
  std::scoped_lock lock(zLock);
  xFollowFile();
  if (!zDB) return out;
  try {
    TStatement names(zDB, "SELECT library, max(libname) FROM copy WHERE libname != '' AND library != '' "
                          "GROUP BY library");
    while (names.Step()) out[names.Text(0)] = names.Text(1);
  } catch (const TStoreError&) {
    out.clear();
  }
  return out;
}
