// The settings window's catalogue copy line.
#include "QXwwwMGR_mainCopy.h"

#include <sqlite3.h>

#include <ctime>

std::string CatalogueCopyLine(const std::filesystem::path& aFile) {
  const std::string none = "Catalogue copy: none";
  std::error_code ec;
  if (!std::filesystem::exists(aFile, ec)) return none;
  sqlite3* db = nullptr;
  std::string line = none;
  if (sqlite3_open_v2(aFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 200);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*), coalesce(max(seen), 0) FROM title", -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      const long long titles = sqlite3_column_int64(stmt, 0);
      const std::time_t newest = static_cast<std::time_t>(sqlite3_column_int64(stmt, 1));
      line = "Catalogue copy: " + std::to_string(titles) + (titles == 1 ? " title" : " titles");
      if (newest > 0) {
        std::tm parts{};
        localtime_r(&newest, &parts);
        char text[64];
        std::strftime(text, sizeof text, "%b %Y %H:%M", &parts);
        line += ", newest " + std::to_string(parts.tm_mday) + " " + text;
      }
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close_v2(db);
  return line;
}
