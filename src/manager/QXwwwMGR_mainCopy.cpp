// The settings window's catalogue copy line.
#include "QXwwwMGR_mainCopy.h"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>

namespace {

// 1546 -> "1,546".
std::string Grouped(long long aValue) {
  std::string digits = std::to_string(aValue);
  for (int at = static_cast<int>(digits.size()) - 3; at > (aValue < 0 ? 1 : 0); at -= 3) digits.insert(at, ",");
  return digits;
}

// "13 Dec 2026 14:02" in local time.
std::string LocalTime(std::time_t aWhen) {
  std::tm parts{};
  localtime_r(&aWhen, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%b %Y %H:%M", &parts);
  return std::to_string(parts.tm_mday) + " " + text;
}

long long Single(sqlite3* aDB, const char* aSQL) {
  sqlite3_stmt* stmt = nullptr;
  long long value = -1;
  if (sqlite3_prepare_v2(aDB, aSQL, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
    value = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return value;
}

}  // namespace

std::string CatalogueCopyLine(const std::filesystem::path& aFile) {
  const std::string none = "Catalogue copy: none";
  std::error_code ec;
  if (!std::filesystem::exists(aFile, ec)) return none;
  sqlite3* db = nullptr;
  std::string line = none;
  if (sqlite3_open_v2(aFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 200);
    const long long titles = Single(db, "SELECT count(*) FROM title");
    if (titles >= 0) {
      line = "Catalogue copy: " + Grouped(titles) + (titles == 1 ? " title" : " titles");
      // How whole it is: the harvest's progress, or when it last fetched
      // the whole catalogue; else when the newest title was seen.
      const long long active = Single(db, "SELECT value FROM harvest WHERE key = 'active'");
      const long long complete = Single(db, "SELECT value FROM harvest WHERE key = 'lastComplete'");
      const long long newest = Single(db, "SELECT coalesce(max(seen), 0) FROM title");
      if (active == 1) {
        const long long position = Single(db, "SELECT value FROM harvest WHERE key = 'position'");
        const long long highest = Single(db, "SELECT value FROM harvest WHERE key = 'highest'");
        line += ", fetching the whole catalogue: record " + Grouped(std::max(position, 0LL));
        if (highest > position) line += " of about " + Grouped(highest);
      } else if (complete > 0) {
        line += ", whole catalogue as of " + LocalTime(static_cast<std::time_t>(complete));
      } else if (newest > 0) {
        line += ", newest " + LocalTime(static_cast<std::time_t>(newest));
      }
    }
  }
  sqlite3_close_v2(db);
  return line;
}
