// The settings window's catalogue copy: what its file holds.
#include "QXwwwMGR_mainCopy.h"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>

namespace {

// The first column of the first row as an integer, or -1 when the statement does not prepare (a
// missing table) or yields no row (a missing key); the statement is finalized on both paths.
long long Single(sqlite3* aDB, const char* aSQL) {
  sqlite3_stmt* stmt = nullptr;
  long long value = -1;
  if (sqlite3_prepare_v2(aDB, aSQL, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
    value = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return value;
}

}  // namespace

TCatalogueCopy ReadCatalogueCopy(const std::filesystem::path& aFile) {
  using TPhase = TCatalogueCopy::TPhase;
  TCatalogueCopy copy;
  std::error_code ec;
  // A missing file gives Phase None without opening anything.
  if (!std::filesystem::exists(aFile, ec)) return copy;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(aFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    // A query waits up to 200 ms on the service's write lock before it fails.
    sqlite3_busy_timeout(db, 200);
    const long long titles = Single(db, "SELECT count(*) FROM title");
    // -1 means there is no readable title table, so the copy stays None with zero titles.
    if (titles >= 0) {
      copy.Titles = titles;
      // How whole it is: the harvest's progress, or when it last fetched
      // the whole catalogue; else when the newest title was seen.
      const long long active = Single(db, "SELECT value FROM harvest WHERE key = 'active'");
      const long long complete = Single(db, "SELECT value FROM harvest WHERE key = 'lastComplete'");
      const long long newest = Single(db, "SELECT coalesce(max(seen), 0) FROM title");
      if (active == 1) {
        copy.Phase = TPhase::Fetching;
        // A missing position (-1) counts as 0.
        copy.Position = std::max(Single(db, "SELECT value FROM harvest WHERE key = 'position'"), 0LL);
        const long long highest = Single(db, "SELECT value FROM harvest WHERE key = 'highest'");
        // Highest is kept only when it is beyond Position: position 500 with highest 400 gives 0,
        // unknown.
        copy.Highest = highest > copy.Position ? highest : 0;
      } else if (complete > 0) {
        copy.Phase = TPhase::Whole;
        copy.When = static_cast<std::time_t>(complete);
      } else {
        copy.Phase = TPhase::Seen;
        copy.When = static_cast<std::time_t>(std::max(newest, 0LL));
      }
    }
  }
  // Closed on every path, since a failed open can still leave a handle.
  sqlite3_close_v2(db);
  return copy;
}
