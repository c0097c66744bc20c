// The local catalogue copy: schema, opening (and moving aside a file that
// is not ours), filling from replies, and answering searches and records in
// the shape of the main server's replies.
#include "copy/QXwwwSVCstore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <system_error>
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

std::string Schema() {
  std::string columns;
  for (const char* field : kTitleFields) columns.append(field).append(" TEXT NOT NULL DEFAULT '', ");
  const std::string fts = FieldList("");
  const std::string ftsNew = FieldList("new.");
  const std::string ftsOld = FieldList("old.");
  return
      // A title: the main server's copy code (negative: a record known only
      // by the ID it was asked by), its fields, whether its record (not only
      // a list) was seen, and when it was last seen.
      "CREATE TABLE title(cc INTEGER PRIMARY KEY, " + columns +
      "collection INTEGER NOT NULL DEFAULT 0, detail INTEGER NOT NULL DEFAULT 0, "
      "seen INTEGER NOT NULL, titlekey TEXT NOT NULL DEFAULT '');"
      "CREATE INDEX title_seen ON title(seen);"
      // The page's sort orders, walked in order for a search that matches
      // many titles (the rowid, last in each, breaks ties), and the title's
      // words (StoreTitleKey) that find the titles ranked 1 and 2.
      "CREATE INDEX title_by_title ON title(title COLLATE NOCASE);"
      "CREATE INDEX title_by_author ON title(author COLLATE NOCASE, title COLLATE NOCASE);"
      "CREATE INDEX title_by_dewey ON title(dewey COLLATE NOCASE, title COLLATE NOCASE);"
      "CREATE INDEX title_by_key ON title(titlekey);"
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
      // The full-text index over the title's fields; the text stays in title.
      "CREATE VIRTUAL TABLE title_fts USING fts5(" + fts +
      ", content='title', content_rowid='cc', tokenize='unicode61');"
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
  ~TStatement() { sqlite3_finalize(zStmt); }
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

fs::path StoreFile(const fs::path& aFolderBase) { return aFolderBase / "Store" / "catalogue.sqlite"; }

bool TStoreError::Full() const { return (zCode & 0xff) == SQLITE_FULL; }

TQXstore::TQXstore(TStoreOptions aOptions) : zOptions(std::move(aOptions)) {
  std::scoped_lock lock(zLock);
  if (zOptions.Role == TStoreRole::Write) xOpenWriter();
  else xOpenReader();
}

TQXstore::~TQXstore() { sqlite3_close_v2(zDB); }

bool TQXstore::Open() const { return zDB != nullptr; }

void TQXstore::xExec(const char* aSQL) {
  if (const int rc = sqlite3_exec(zDB, aSQL, nullptr, nullptr, nullptr); rc != SQLITE_OK)
    throw TStoreError(sqlite3_errmsg(zDB), rc);
}

void TQXstore::xOpenWriter() {
  std::error_code ignored;
  fs::create_directories(zOptions.File.parent_path(), ignored);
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
  TStatement count(zDB, "SELECT count(*) FROM title");
  zTitles = count.Step() ? count.Int(0) : 0;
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
  sqlite3_close_v2(zDB);
  zDB = nullptr;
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
  sqlite3_close_v2(zDB);
  zDB = nullptr;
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
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(aFile.string() + suffix, ec);
}

// --- Writer ---

namespace {

// Inserts the title or updates the fields this reply shows (and its seen
// time); true when it was new.
bool PutTitle(sqlite3* aDB, const TTitleValues& aValues, std::size_t aFieldCount, bool aDetail,
              std::int64_t aSeen) {
  TStatement existing(aDB, "SELECT " + FieldList("") + ", collection FROM title WHERE cc = ?");
  existing.Bind(1, aValues.CC);
  if (!existing.Step()) {
    std::string sql = "INSERT INTO title(cc, " + FieldList("") + ", collection, detail, seen, titlekey) VALUES (?";
    for (std::size_t i = 0; i < kTitleFields.size() + 4; ++i) sql += ", ?";
    sql += ")";
    TStatement insert(aDB, sql);
    int n = 1;
    insert.Bind(n++, aValues.CC);
    for (const std::string& field : aValues.Fields) insert.Bind(n++, std::string_view(field));
    insert.Bind(n++, std::int64_t{aValues.Collection});
    insert.Bind(n++, std::int64_t{aDetail ? 1 : 0});
    insert.Bind(n++, aSeen);
    insert.Bind(n++, std::string_view(StoreTitleKey(aValues.Fields[0])));
    insert.Run();
    return true;
  }
  bool changed = aDetail && existing.Int(kTitleFields.size()) != aValues.Collection;
  for (std::size_t i = 0; i < aFieldCount && !changed; ++i)
    changed = existing.Text(static_cast<int>(i)) != aValues.Fields[i];
  if (!changed) {
    // A title seen again in the same minute writes nothing at all.
    TStatement seen(aDB, "UPDATE title SET seen = ?, detail = max(detail, ?) WHERE cc = ? AND "
                         "(seen != ? OR detail < ?)");
    seen.Bind(1, aSeen).Bind(2, std::int64_t{aDetail ? 1 : 0}).Bind(3, aValues.CC);
    seen.Bind(4, aSeen).Bind(5, std::int64_t{aDetail ? 1 : 0}).Run();
    return false;
  }
  // Every reply shows the title, so its key is written with it.
  std::string sql = "UPDATE title SET seen = ?, titlekey = ?";
  for (std::size_t i = 0; i < aFieldCount; ++i) sql.append(", ").append(kTitleFields[i]).append(" = ?");
  if (aDetail) sql += ", collection = ?, detail = 1";
  sql += " WHERE cc = ?";
  TStatement update(aDB, sql);
  int n = 1;
  update.Bind(n++, aSeen);
  update.Bind(n++, std::string_view(StoreTitleKey(aValues.Fields[0])));
  for (std::size_t i = 0; i < aFieldCount; ++i) update.Bind(n++, std::string_view(aValues.Fields[i]));
  if (aDetail) update.Bind(n++, std::int64_t{aValues.Collection});
  update.Bind(n++, aValues.CC);
  update.Run();
  return false;
}

void PutAlias(TStatement& aAlias, std::int64_t aID, std::int64_t aCC) {
  if (aID <= 0) return;
  aAlias.Bind(1, aID).Bind(2, aCC).Run();
}

}  // namespace

void TQXstore::PutList(const IXMLDocument& aReply, std::int64_t aSeen) {
  std::scoped_lock lock(zLock);
  if (!zDB) return;
  const std::int64_t seen = ToMinute(aSeen);
  TTransaction t(zDB);
  TStatement alias(zDB, "INSERT OR REPLACE INTO alias(id, cc) VALUES (?, ?)");
  // A listed copy keeps what its record said (due date, barcode) while it
  // stays where it was; a copy that moved has no due date known.
  TStatement copy(zDB,
                  "INSERT INTO copy(cc, id, library, location, dewey, seen) VALUES (?, ?, ?, ?, ?, ?) "
                  "ON CONFLICT(id) DO UPDATE SET cc = excluded.cc, library = excluded.library, "
                  "due = CASE WHEN location = excluded.location THEN due ELSE 0 END, "
                  "location = excluded.location, dewey = excluded.dewey, seen = excluded.seen "
                  "WHERE cc != excluded.cc OR library != excluded.library OR "
                  "location != excluded.location OR dewey != excluded.dewey OR seen != excluded.seen");
  const IXMLNode root = aReply->document_element();
  for (IXMLNode res = root.first_child(); res; res = res.next_sibling()) {
    if (!IsElement(res, "resource")) continue;
    const std::int64_t id = XMLgetAttrInt(res, "ID", 0);
    TTitleValues values;
    values.CC = XMLgetAttrInt(res, "CC", 0);
    if (values.CC <= 0) values.CC = -id;
    if (values.CC == 0) continue;
    ReadFields(res, values, kListFields);
    if (PutTitle(zDB, values, kListFields, false, seen)) ++zTitles;
    PutAlias(alias, id, values.CC);
    if (id > 0) {
      copy.Bind(1, values.CC).Bind(2, id).Bind(3, XMLgetAttrStr(res, "LibID", ""));
      copy.Bind(4, XMLgetAttrStr(res, "LocID", "")).Bind(5, values.Fields[2]).Bind(6, seen).Run();
    }
  }
  xEvict();
  t.Commit();
}

void TQXstore::PutRecord(std::int32_t aID, const IXMLDocument& aReply, std::int64_t aSeen) {
  std::scoped_lock lock(zLock);
  if (!zDB) return;
  const IXMLNode root = aReply->document_element();
  const IXMLNode res = XMLfindNode(root, "resource", false);
  if (!res) return;
  const std::int64_t seen = ToMinute(aSeen);
  TTransaction t(zDB);
  TTitleValues values;
  values.CC = XMLgetInt(res, "cc", 0);
  if (values.CC <= 0) {
    TStatement known(zDB, "SELECT cc FROM alias WHERE id = ?");
    known.Bind(1, std::int64_t{aID});
    values.CC = known.Step() ? known.Int(0) : -std::int64_t{aID};
  }
  ReadFields(res, values, kTitleFields.size());
  values.Collection = XMLgetInt(res, "collection", 0);
  // The record's call number, else its first copy's.
  std::vector<IXMLNode> copies;
  for (IXMLNode c = root.first_child(); c; c = c.next_sibling())
    if (IsElement(c, "copy")) copies.push_back(c);
  if (values.Fields[2].empty() && !copies.empty()) values.Fields[2] = XMLgetStr(copies.front(), "dewey", "");
  if (PutTitle(zDB, values, kTitleFields.size(), true, seen)) ++zTitles;

  TStatement alias(zDB, "INSERT OR REPLACE INTO alias(id, cc) VALUES (?, ?)");
  PutAlias(alias, aID, values.CC);
  PutAlias(alias, XMLgetInt(res, "id", 0), values.CC);
  // The record lists every copy of the title: they replace what lists left.
  TStatement clear(zDB, "DELETE FROM copy WHERE cc = ?");
  clear.Bind(1, values.CC).Run();
  TStatement insert(zDB,
                    "INSERT OR REPLACE INTO copy(cc, id, library, location, due, dewey, barcode, "
                    "libname, seen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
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
  xEvict();
  t.Commit();
}

// REQUIRES: zLock held, inside a transaction.
void TQXstore::xEvict() {
  if (zOptions.MaxTitles <= 0 || zTitles <= zOptions.MaxTitles) return;
  TStatement evict(zDB, "DELETE FROM title WHERE cc IN (SELECT cc FROM title ORDER BY seen, cc LIMIT ?)");
  evict.Bind(1, zTitles - zOptions.MaxTitles).Run();
  zTitles -= sqlite3_changes(zDB);
}

// --- Readers ---

namespace {

// How far a walk may go before the search is left to sorting its matches:
// a walk pays for every index entry it passes, a sort reads every match's
// row (about 20 entries' worth), so a walk pays while matches are dense in
// the order, or so many that a sort costs more than the whole walk.
constexpr std::size_t kWalkEntriesPerTitle = 64;
constexpr std::size_t kWalkEntriesPerMatch = 16;

// SQLite's NOCASE collation (ASCII letters folded, then the shorter first).
int NocaseCompare(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (const int c = sqlite3_strnicmp(a.data(), b.data(), static_cast<int>(n)); c != 0) return c;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::vector<std::int64_t> Column(TStatement& aStatement) {
  std::vector<std::int64_t> values;
  while (aStatement.Step()) values.push_back(aStatement.Int(0));
  if (!std::is_sorted(values.begin(), values.end())) std::sort(values.begin(), values.end());
  return values;
}

}  // namespace

// Every title the search matches (their cc, ascending): the slots' sets
// combined as StoreWhere combines their conditions. Reads the full-text
// index only, not the titles (except for a search anywhere in a word).
// REQUIRES: zLock held.
std::vector<std::int64_t> TQXstore::xMatches(const TStoreQuery& aQuery) {
  std::vector<std::int64_t> result;
  bool first = true;
  for (const TStoreSlotSQL& slot : StoreSlots(aQuery)) {
    std::vector<std::int64_t> set;
    if (!slot.Select.empty()) {
      TStatement select(zDB, slot.Select);
      for (std::size_t i = 0; i < slot.Params.size(); ++i)
        select.Bind(static_cast<int>(i + 1), std::string_view(slot.Params[i]));
      set = Column(select);
    }
    std::vector<std::int64_t> merged;
    if (first && slot.Join != 3) {
      merged = std::move(set);
    } else if (first) {
      TStatement all(zDB, "SELECT cc FROM title");
      const std::vector<std::int64_t> every = Column(all);
      std::set_difference(every.begin(), every.end(), set.begin(), set.end(), std::back_inserter(merged));
    } else if (slot.Join == 2) {
      std::set_union(result.begin(), result.end(), set.begin(), set.end(), std::back_inserter(merged));
    } else if (slot.Join == 3) {
      std::set_difference(result.begin(), result.end(), set.begin(), set.end(), std::back_inserter(merged));
    } else {
      std::set_intersection(result.begin(), result.end(), set.begin(), set.end(), std::back_inserter(merged));
    }
    result = std::move(merged);
    first = false;
  }
  return result;
}

// The first aLimit matches (0: all) in the page's order, SQLite sorting
// every match: the way for a search that matches few titles.
// REQUIRES: zLock held; the search has a word.
std::vector<std::int64_t> TQXstore::xSortedByQuery(const TStoreQuery& aQuery, std::size_t aLimit) {
  const TStoreSQL where = StoreWhere(aQuery);
  std::string sql = "SELECT t.cc FROM title t WHERE (" + where.Where + ")";
  std::vector<std::string> params = where.Params;
  if (aQuery.SortOrder == "author") {
    sql += " ORDER BY t.author COLLATE NOCASE, t.title COLLATE NOCASE, t.cc";
  } else if (aQuery.SortOrder == "dewey") {
    sql += " ORDER BY t.dewey COLLATE NOCASE, t.title COLLATE NOCASE, t.cc";
  } else {
    sql += " ORDER BY qx_match(t.title, ?), t.title COLLATE NOCASE, t.cc";
    params.push_back(StoreMatchWords(aQuery));
  }
  if (aLimit > 0) sql += " LIMIT " + std::to_string(aLimit);
  TStatement titles(zDB, sql);
  for (std::size_t i = 0; i < params.size(); ++i) titles.Bind(static_cast<int>(i + 1), std::string_view(params[i]));
  std::vector<std::int64_t> order;
  while (titles.Step()) order.push_back(titles.Int(0));
  return order;
}

// The first aLimit of aMatches in the page's order, each match's row read
// by its key: the same titles in the same order as xSortedByQuery.
// REQUIRES: zLock held; aLimit > 0.
std::vector<std::int64_t> TQXstore::xSortMatches(const TStoreQuery& aQuery, const std::vector<std::int64_t>& aMatches,
                                                 std::size_t aLimit) {
  struct TKeyed {
    int Match;
    std::string First, Title;  // First: the author or call number sorting first
    std::int64_t CC;
  };
  const bool byTitle = aQuery.SortOrder != "author" && aQuery.SortOrder != "dewey";
  const std::string matchWords = StoreMatchWords(aQuery);
  TStatement row(zDB, byTitle ? "SELECT title FROM title WHERE cc = ?"
                              : "SELECT title, " + aQuery.SortOrder + " FROM title WHERE cc = ?");
  std::vector<TKeyed> keyed;
  keyed.reserve(aMatches.size());
  for (const std::int64_t cc : aMatches) {
    row.Bind(1, cc);
    if (row.Step()) {
      std::string title = row.Text(0);
      const int match = byTitle ? StoreMatch(title, matchWords) : 0;
      keyed.push_back({match, byTitle ? std::string() : row.Text(1), std::move(title), cc});
    }
    row.Reset();
  }
  const auto end = keyed.begin() + static_cast<std::ptrdiff_t>(std::min(aLimit, keyed.size()));
  std::partial_sort(keyed.begin(), end, keyed.end(), [](const TKeyed& a, const TKeyed& b) {
    if (a.Match != b.Match) return a.Match < b.Match;
    if (const int c = NocaseCompare(a.First, b.First); c != 0) return c < 0;
    if (const int c = NocaseCompare(a.Title, b.Title); c != 0) return c < 0;
    return a.CC < b.CC;
  });
  std::vector<std::int64_t> order;
  for (auto k = keyed.begin(); k != end; ++k) order.push_back(k->CC);
  return order;
}

// The first aLimit of aMatches in the page's order, found by walking the
// order's index and stopping there; the same titles in the same order as
// xSortedByQuery. False (aOut then unusable) when the matches are too
// sparse in the order for a walk to pay.
// REQUIRES: zLock held; aMatches ascending; aLimit > 0.
bool TQXstore::xWalk(const TStoreQuery& aQuery, const std::vector<std::int64_t>& aMatches,
                     std::size_t aLimit, std::vector<std::int64_t>& aOut) {
  const auto matches = [&](std::int64_t aCC) { return std::binary_search(aMatches.begin(), aMatches.end(), aCC); };
  const std::size_t budget = std::max(aLimit * kWalkEntriesPerTitle, aMatches.size() * kWalkEntriesPerMatch);
  std::size_t passed = 0;
  aOut.clear();
  if (aQuery.SortOrder == "author" || aQuery.SortOrder == "dewey") {
    const std::string& column = aQuery.SortOrder;
    TStatement walk(zDB, "SELECT cc FROM title INDEXED BY title_by_" + column + " ORDER BY " + column +
                             " COLLATE NOCASE, title COLLATE NOCASE, cc");
    while (aOut.size() < aLimit && walk.Step()) {
      if (++passed > budget) return false;
      if (matches(walk.Int(0))) aOut.push_back(walk.Int(0));
    }
    return true;
  }
  // Title order ranks first (Match 1 to 4), then by title. Titles ranked 1
  // or 2 are exactly those whose key is the search's words or starts with
  // them and a space: found by key, wherever they stand in title order.
  const std::string matchWords = StoreMatchWords(aQuery);
  const std::string key = StoreTitleKey(std::string_view(matchWords).substr(1));
  std::array<std::vector<std::int64_t>, 5> ranked;  // by Match
  if (!key.empty()) {
    // Read in key order (no sort in SQLite, so the budget bounds the
    // reading too) and put in page order here.
    struct TRanked {
      int Match;
      std::string Title;
      std::int64_t CC;
    };
    std::vector<TRanked> first;
    TStatement byKey(zDB, "SELECT cc, title FROM title WHERE titlekey >= ? AND titlekey < ?");
    byKey.Bind(1, std::string_view(key)).Bind(2, std::string_view(key + "!"));
    while (byKey.Step()) {
      if (++passed > budget) return false;
      if (matches(byKey.Int(0))) {
        std::string title = byKey.Text(1);
        const int match = StoreMatch(title, matchWords);
        first.push_back({match, std::move(title), byKey.Int(0)});
      }
    }
    std::sort(first.begin(), first.end(), [](const TRanked& a, const TRanked& b) {
      if (a.Match != b.Match) return a.Match < b.Match;
      if (const int c = NocaseCompare(a.Title, b.Title); c != 0) return c < 0;
      return a.CC < b.CC;
    });
    for (const TRanked& r : first) ranked[r.Match].push_back(r.CC);
  }
  TStatement walk(zDB, "SELECT cc, title FROM title INDEXED BY title_by_title ORDER BY title COLLATE NOCASE, cc");
  while (ranked[1].size() + ranked[2].size() + ranked[3].size() < aLimit && walk.Step()) {
    if (++passed > budget) return false;
    const std::int64_t cc = walk.Int(0);
    if (!matches(cc)) continue;
    const int match = StoreMatch(walk.Text(1), matchWords);
    if (match == 3 || (match == 4 && ranked[4].size() < aLimit)) ranked[match].push_back(cc);
  }
  for (const std::vector<std::int64_t>& rank : ranked)
    for (std::size_t i = 0; i < rank.size() && aOut.size() < aLimit; ++i) aOut.push_back(rank[i]);
  return true;
}

TStoreAnswer TQXstore::Search(const TStoreQuery& aQuery, const IXMLDocument& aReply) {
  XMLresetDoc(aReply);
  std::scoped_lock lock(zLock);
  xFollowFile();
  if (!zDB) return {};
  TStoreAnswer answer;
  try {
    if (StoreWhere(aQuery).Where.empty()) return {};
    const TReadTransaction snapshot(zDB);
    const std::string matchWords = StoreMatchWords(aQuery);
    // A title none of whose copies may be shown is skipped below; a few
    // more than the limit are asked for to make up for them.
    const std::size_t limit = aQuery.MaxTitles > 0 ? static_cast<std::size_t>(aQuery.MaxTitles) * 2 + 10 : 0;
    // The matches first, from the full-text index alone; then the page's
    // titles by walking the order's index when they are many, else by
    // sorting them. SQLite's own plan (every matching row read and sorted
    // in a temporary tree) serves a page without a limit.
    std::vector<std::int64_t> order;
    if (limit == 0 || zOptions.WalkFrom <= 0) {
      order = xSortedByQuery(aQuery, limit);
    } else {
      const std::vector<std::int64_t> matches = xMatches(aQuery);
      if (static_cast<std::int64_t>(matches.size()) < zOptions.WalkFrom || !xWalk(aQuery, matches, limit, order))
        order = xSortMatches(aQuery, matches, limit);
    }

    // The fields of the few titles listed are read last.
    TStatement fields(zDB, "SELECT " + FieldList("") + ", seen FROM title WHERE cc = ?");
    TStatement copies(zDB,
                      "SELECT id, library, location FROM copy WHERE cc = ? ORDER BY id IS NULL, id");
    TStatement firstAlias(zDB, "SELECT min(id) FROM alias WHERE cc = ?");
    IXMLNode root = aReply->document_element();
    IXMLNode info = root.append_child("info");
    root.append_child("query");  // the main server's echo; the copy keeps no query
    std::int64_t titleCount = 0, copyCount = 0;
    for (std::size_t i = 0; i < order.size() && (aQuery.MaxTitles <= 0 || titleCount < aQuery.MaxTitles); ++i) {
      const std::int64_t cc = order[i];
      fields.Bind(1, cc);
      if (!fields.Step()) {
        fields.Reset();
        continue;
      }
      const std::string title = fields.Text(0);
      const std::string match = std::to_string(StoreMatch(title, matchWords));
      std::int64_t shown = 0;
      copies.Bind(1, cc);
      while (copies.Step()) {
        const std::string location = copies.Text(2);
        if (std::find(aQuery.HiddenLocations.begin(), aQuery.HiddenLocations.end(), location) !=
            aQuery.HiddenLocations.end())
          continue;
        std::int64_t id = copies.IsNull(0) ? 0 : copies.Int(0);
        if (id == 0) {
          firstAlias.Bind(1, cc);
          if (firstAlias.Step()) id = firstAlias.Int(0);
          firstAlias.Reset();
        }
        IXMLNode res = root.append_child("resource");
        XMLsetAttrInt64(res, "CC", cc);
        XMLsetAttrInt64(res, "ID", id);
        XMLsetAttrStr(res, "LocID", location);
        XMLsetAttrStr(res, "LibID", copies.Text(1));
        XMLsetAttrStr(res, "Match", match);
        for (std::size_t f = 0; f < kListFields; ++f)
          if (std::string v = fields.Text(static_cast<int>(f)); !v.empty()) XMLsetStr(res, kTitleFields[f], v);
        ++shown;
      }
      copies.Reset();
      if (shown > 0) {
        ++titleCount;
        copyCount += shown;
        answer.Newest = std::max(answer.Newest, fields.Int(kTitleFields.size()));
      }
      fields.Reset();
    }
    XMLsetAttrInt64(info, "titles", titleCount);
    XMLsetAttrInt64(info, "copies", copyCount);
    answer.Found = titleCount > 0;
  } catch (const TStoreError&) {
    XMLresetDoc(aReply);
    TStoreAnswer failed;
    failed.Failed = true;
    return failed;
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
    XMLresetDoc(aReply);
    TStoreAnswer failed;
    failed.Failed = true;
    return failed;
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
      if (!term || !field) continue;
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
