// The copy's search: from the slots of a search to an SQL condition, and
// the rank of a title.
#include "copy/QXwwwSVCstoreQuery.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>

#include "kxStrings.h"

namespace {

// Every field a search may name, as the columns of the copy's title table
// (and of its full-text index) hold them.
constexpr std::array<std::string_view, 16> kColumns = {
    "title", "author", "dewey", "gmd", "url", "isbn", "series", "seriesno",
    "subject", "genre", "tags", "publisher", "pubplace", "pubdate", "edition", "language"};

// The columns a field searches; empty for a field the copy does not know.
std::vector<std::string_view> FieldColumns(std::string_view aField) {
  const std::string field = LowerCase(Trim(aField));
  if (field == "searchable") {
    // The link is an address, not text a reader looks for.
    std::vector<std::string_view> all;
    for (const std::string_view c : kColumns)
      if (c != "url") all.push_back(c);
    return all;
  }
  for (const std::string_view c : kColumns)
    if (c == field) return {c};
  return {};
}

bool IsWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

// An FTS5 string: the words cannot hold a double quote (StoreWords keeps
// none), so the quotes around them are the only syntax in it.
std::string Quoted(std::string_view aWords) { return "\"" + std::string(aWords) + "\""; }

std::string FtsExpression(const std::vector<std::string>& aWords, std::int32_t aMethod,
                          const std::vector<std::string_view>& aColumns, bool aAllColumns) {
  std::string body;
  if (aMethod == 3 || aMethod == 4) {
    std::string phrase;
    for (const std::string& w : aWords) phrase.append(phrase.empty() ? "" : " ").append(w);
    body = "^ " + Quoted(phrase);
  } else {
    for (const std::string& w : aWords) {
      if (!body.empty()) body += " AND ";
      body += Quoted(w);
      if (aMethod != 0) body += "*";
    }
  }
  if (aAllColumns) return "(" + body + ")";
  std::string filter = "{";
  for (std::size_t i = 0; i < aColumns.size(); ++i) filter.append(i ? " " : "").append(aColumns[i]);
  return filter + "} : (" + body + ")";
}

// Anywhere in a word: each word somewhere in one of the columns.
std::string AnywhereCondition(const std::vector<std::string>& aWords,
                              const std::vector<std::string_view>& aColumns,
                              std::vector<std::string>& aParams) {
  std::string out;
  for (const std::string& w : aWords) {
    if (!out.empty()) out += " AND ";
    out += "(";
    for (std::size_t i = 0; i < aColumns.size(); ++i) {
      out.append(i ? " OR " : "").append("instr(lower(t.").append(aColumns[i]).append("), ?) > 0");
      aParams.push_back(w);
    }
    out += ")";
  }
  return out;
}

// A slot's words as a set of titles: a full-text condition (on the index's
// rowid), a condition on the title row (anywhere in a word), or nothing.
struct TSlotParts {
  enum class TKind { Nothing, Fts, Row } Kind = TKind::Nothing;
  std::string Condition;  // Row: over "title t"
  std::vector<std::string> Params;
};

TSlotParts SlotParts(const std::vector<std::string>& aWords, std::string_view aField, std::int32_t aMethod) {
  TSlotParts parts;
  const std::vector<std::string_view> columns = FieldColumns(aField);
  if (columns.empty()) return parts;
  if (aMethod == 2) {
    parts.Kind = TSlotParts::TKind::Row;
    parts.Condition = AnywhereCondition(aWords, columns, parts.Params);
    return parts;
  }
  parts.Kind = TSlotParts::TKind::Fts;
  parts.Params.push_back(FtsExpression(aWords, aMethod, columns, SameText(Trim(aField), "searchable")));
  return parts;
}

std::string SlotCondition(const std::vector<std::string>& aWords, std::string_view aField,
                          std::int32_t aMethod, std::vector<std::string>& aParams) {
  TSlotParts parts = SlotParts(aWords, aField, aMethod);
  aParams.insert(aParams.end(), parts.Params.begin(), parts.Params.end());
  switch (parts.Kind) {
    case TSlotParts::TKind::Nothing: return "0";
    case TSlotParts::TKind::Row: return parts.Condition;
    case TSlotParts::TKind::Fts: break;
  }
  return "t.cc IN (SELECT rowid FROM title_fts WHERE title_fts MATCH ?)";
}

// The ranking words, parsed once per statement (SQLite keeps them with the
// constant argument).
struct TMatchWords {
  char Method = '1';
  std::vector<std::string> Words;
};

TMatchWords ParseMatchWords(std::string_view aMatchWords) {
  TMatchWords parsed;
  if (aMatchWords.empty()) return parsed;
  parsed.Method = aMatchWords.front();
  parsed.Words = StoreWords(aMatchWords.substr(1));
  return parsed;
}

int MatchParsed(std::string_view aTitle, const TMatchWords& aQuery);

void MatchFunction(sqlite3_context* aContext, int aCount, sqlite3_value** aValues) {
  if (aCount != 2) return sqlite3_result_int(aContext, 4);
  auto* parsed = static_cast<TMatchWords*>(sqlite3_get_auxdata(aContext, 1));
  if (!parsed) {
    const auto* words = reinterpret_cast<const char*>(sqlite3_value_text(aValues[1]));
    parsed = new TMatchWords(ParseMatchWords(words ? words : ""));
    sqlite3_set_auxdata(aContext, 1, parsed, [](void* aData) { delete static_cast<TMatchWords*>(aData); });
    parsed = static_cast<TMatchWords*>(sqlite3_get_auxdata(aContext, 1));
    if (!parsed) return sqlite3_result_int(aContext, 4);
  }
  const auto* title = reinterpret_cast<const char*>(sqlite3_value_text(aValues[0]));
  sqlite3_result_int(aContext, MatchParsed(title ? title : "", *parsed));
}

bool WordMatches(std::string_view aWord, std::string_view aQuery, char aMethod) {
  if (aMethod == '0') return aWord == aQuery;
  if (aMethod == '2') return aWord.find(aQuery) != std::string_view::npos;
  return aWord.substr(0, aQuery.size()) == aQuery;
}

}  // namespace

std::vector<std::string> StoreWords(std::string_view aText) {
  std::vector<std::string> words;
  std::string word;
  for (const char ch : aText) {
    if (IsWordByte(static_cast<unsigned char>(ch))) {
      word += AsciiLower(ch);
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

TStoreSQL StoreWhere(const TStoreQuery& aQuery) {
  TStoreSQL sql;
  for (std::size_t slot = 0; slot < aQuery.Words.size(); ++slot) {
    const std::vector<std::string> words = StoreWords(aQuery.Words[slot]);
    if (words.empty()) continue;
    const std::uint8_t join = slot == 0 ? 1 : aQuery.Joins[slot - 1];
    const std::string condition = SlotCondition(words, aQuery.Fields[slot], aQuery.Method, sql.Params);
    if (sql.Where.empty()) sql.Where = join == 3 ? "NOT (" + condition + ")" : "(" + condition + ")";
    else if (join == 2) sql.Where = "(" + sql.Where + ") OR (" + condition + ")";
    else if (join == 3) sql.Where = "(" + sql.Where + ") AND NOT (" + condition + ")";
    else sql.Where = "(" + sql.Where + ") AND (" + condition + ")";
  }
  return sql;
}

std::vector<TStoreSlotSQL> StoreSlots(const TStoreQuery& aQuery) {
  std::vector<TStoreSlotSQL> slots;
  for (std::size_t slot = 0; slot < aQuery.Words.size(); ++slot) {
    const std::vector<std::string> words = StoreWords(aQuery.Words[slot]);
    if (words.empty()) continue;
    TSlotParts parts = SlotParts(words, aQuery.Fields[slot], aQuery.Method);
    TStoreSlotSQL out;
    out.Join = slot == 0 ? 1 : aQuery.Joins[slot - 1];
    out.Params = std::move(parts.Params);
    // The full-text index lists only titles that are there (its triggers
    // follow the table), so its rowids need no look at the table.
    if (parts.Kind == TSlotParts::TKind::Fts) out.Select = "SELECT rowid FROM title_fts WHERE title_fts MATCH ?";
    else if (parts.Kind == TSlotParts::TKind::Row) out.Select = "SELECT t.cc FROM title t WHERE " + parts.Condition;
    slots.push_back(std::move(out));
  }
  return slots;
}

std::string StoreTitleKey(std::string_view aTitle) {
  std::string key;
  for (const std::string& w : StoreWords(aTitle)) key.append(key.empty() ? "" : " ").append(w);
  return key;
}

std::string StoreMatchWords(const TStoreQuery& aQuery) {
  const char method = aQuery.Method >= 0 && aQuery.Method <= 4 ? static_cast<char>('0' + aQuery.Method) : '1';
  std::string out(1, method);
  for (std::size_t slot = 0; slot < aQuery.Words.size(); ++slot) {
    if (slot > 0 && aQuery.Joins[slot - 1] == 3) continue;
    for (const std::string& w : StoreWords(aQuery.Words[slot])) out.append(" ").append(w);
  }
  return out;
}

int StoreMatch(std::string_view aTitle, std::string_view aMatchWords) {
  return MatchParsed(aTitle, ParseMatchWords(aMatchWords));
}

namespace {

int MatchParsed(std::string_view aTitle, const TMatchWords& aQuery) {
  const std::vector<std::string>& query = aQuery.Words;
  if (query.empty()) return 4;
  const std::vector<std::string> title = StoreWords(aTitle);
  if (title == query) return 1;
  if (title.size() >= query.size() && std::equal(query.begin(), query.end(), title.begin())) return 2;
  const bool all = std::all_of(query.begin(), query.end(), [&](const std::string& q) {
    return std::any_of(title.begin(), title.end(),
                       [&](const std::string& w) { return WordMatches(w, q, aQuery.Method); });
  });
  return all ? 3 : 4;
}

}  // namespace

void RegisterStoreFunctions(sqlite3* aDB) {
  sqlite3_create_function(aDB, "qx_match", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                          MatchFunction, nullptr, nullptr);
}
