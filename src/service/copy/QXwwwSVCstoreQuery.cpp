// The copy's search rules: words, fields, line methods, keys, and the
// full-text tokenizer that cuts words the same way.
#include "copy/QXwwwSVCstoreQuery.h"

#include <sqlite3.h>

#include <algorithm>

#include "kxStrings.h"
#include "kxUnicode.h"

namespace {

bool IsWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

// aText up to the end of its aCount-th word: only that much is folded, so a
// slot of thousands of words costs no more than one of aCount. Folding
// keeps every ASCII separator, so the words are the same.
std::string_view FirstWords(std::string_view aText, std::size_t aCount) {
  std::size_t words = 0;
  bool inWord = false;
  for (std::size_t i = 0; i < aText.size(); ++i) {
    const bool word = IsWordByte(static_cast<unsigned char>(aText[i]));
    if (word && !inWord && ++words > aCount) return aText.substr(0, i);
    inWord = word;
  }
  return aText;
}

// --- The tokenizer ---

// FTS5 wants a tokenizer object; this one has no state.
struct TFoldTokenizer {};
TFoldTokenizer gFoldTokenizer;

int FoldCreate(void*, const char**, int, Fts5Tokenizer** aOut) {
  *aOut = reinterpret_cast<Fts5Tokenizer*>(&gFoldTokenizer);
  return SQLITE_OK;
}

void FoldDelete(Fts5Tokenizer*) {}

// Offsets point into the folded text, clamped to the input: they serve only
// highlighting, which the copy does not use.
// A stored value is one line, or several separated by kStoreLineBreak (the
// index is given list fields so). A line's first word is also indexed, at
// the same place, marked kStoreLineStart, its last word marked
// kStoreLineEnd, and a line of one word marked kStoreLineOnly (a break
// between lines is indexed as a token of its own): a phrase at
// a line's start or as a whole line is then an ordinary phrase of marked
// words, and reads only those words' entries. In a query a mark byte
// before a word stands for that marked word.
int FoldTokenize(Fts5Tokenizer*, void* aContext, int aFlags, const char* aText, int aLength,
                 int (*aToken)(void*, int, const char*, int, int, int)) {
  const std::string folded = FoldForSearch(std::string_view(aText, aLength > 0 ? aLength : 0));
  const bool document = (aFlags & FTS5_TOKENIZE_QUERY) == 0;
  const auto clamp = [&](std::size_t aAt) { return static_cast<int>(std::min<std::size_t>(aAt, aLength)); };
  std::string marked;
  const auto emit = [&](int aFlag, char aMark, std::size_t aStart, std::size_t aEnd) {
    std::string_view token(folded.data() + aStart, aEnd - aStart);
    if (aMark) {
      marked.assign(1, aMark).append(token);
      token = marked;
    }
    return aToken(aContext, aFlag, token.data(), static_cast<int>(token.size()), clamp(aStart), clamp(aEnd));
  };
  if (!document) {
    // A query: words, each marked when a mark byte stands right before it.
    char mark = 0;
    std::size_t start = 0;
    bool inWord = false;
    for (std::size_t i = 0; i <= folded.size(); ++i) {
      const char ch = i < folded.size() ? folded[i] : ' ';
      const bool word = IsWordByte(static_cast<unsigned char>(ch));
      if (word && !inWord) start = i;
      if (!word && inWord) {
        if (const int rc = emit(0, mark, start, i); rc != SQLITE_OK) return rc;
        mark = 0;
      }
      if (!word) mark = ch == kStoreLineStart || ch == kStoreLineEnd || ch == kStoreLineOnly ? ch : 0;
      inWord = word;
    }
    return SQLITE_OK;
  }
  // A document: each line's words, the first and last also marked.
  std::vector<std::pair<std::size_t, std::size_t>> line;
  const auto endLine = [&]() {
    for (std::size_t k = 0; k < line.size(); ++k) {
      const auto [from, to] = line[k];
      int rc = emit(0, 0, from, to);
      if (rc == SQLITE_OK && k == 0) rc = emit(FTS5_TOKEN_COLOCATED, kStoreLineStart, from, to);
      if (rc == SQLITE_OK && k + 1 == line.size()) rc = emit(FTS5_TOKEN_COLOCATED, kStoreLineEnd, from, to);
      if (rc == SQLITE_OK && line.size() == 1) rc = emit(FTS5_TOKEN_COLOCATED, kStoreLineOnly, from, to);
      if (rc != SQLITE_OK) return rc;
    }
    line.clear();
    return SQLITE_OK;
  };
  std::size_t start = 0;
  bool inWord = false;
  for (std::size_t i = 0; i <= folded.size(); ++i) {
    const char ch = i < folded.size() ? folded[i] : kStoreLineBreak;
    const bool word = IsWordByte(static_cast<unsigned char>(ch));
    if (word && !inWord) start = i;
    if (!word && inWord) line.emplace_back(start, i);
    if (ch == kStoreLineBreak) {
      if (const int rc = endLine(); rc != SQLITE_OK) return rc;
      // Between two lines a break takes a place of its own, so that no
      // phrase runs from one line into the next.
      if (i < folded.size())
        if (const int rc = aToken(aContext, 0, &kStoreLineBreak, 1, clamp(i), clamp(i + 1)); rc != SQLITE_OK) return rc;
    }
    inWord = word;
  }
  return SQLITE_OK;
}

fts5_api* FtsApi(sqlite3* aDB) {
  fts5_api* api = nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(aDB, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
  }
  sqlite3_finalize(statement);
  return api;
}

}  // namespace

bool StoreIsListColumn(std::string_view aColumn) {
  return aColumn == "subject" || aColumn == "genre" || aColumn == "tags";
}

std::vector<std::string> StoreRawWords(std::string_view aText) {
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

std::vector<std::string> StoreWords(std::string_view aText) { return StoreRawWords(FoldForSearch(aText)); }

// Folding turns word bytes into word bytes (ASCII letters and digits stay,
// other characters become letters or stay non-ASCII), so the runs of word
// bytes of aText are the words; each is folded on its own.
std::vector<TStoreWordSpan> StoreWordSpans(std::string_view aText) {
  std::vector<TStoreWordSpan> spans;
  std::size_t start = 0;
  bool inWord = false;
  const auto add = [&](std::size_t aEnd) {
    for (std::string& word : StoreWords(aText.substr(start, aEnd - start)))
      spans.push_back({std::move(word), start, aEnd});
  };
  for (std::size_t i = 0; i < aText.size(); ++i) {
    const bool word = IsWordByte(static_cast<unsigned char>(aText[i]));
    if (word && !inWord) start = i;
    if (!word && inWord) add(i);
    inWord = word;
  }
  if (inWord) add(aText.size());
  return spans;
}

std::string StoreTitleKey(std::string_view aTitle) {
  std::string key;
  for (const std::string& w : StoreRawWords(aTitle)) key.append(key.empty() ? "" : " ").append(w);
  return key;
}

std::string StoreFoldKey(std::string_view aTitle) { return StoreTitleKey(FoldForSearch(aTitle)); }

std::int32_t StoreMethod(std::int32_t aMethod) { return aMethod >= 0 && aMethod <= 4 ? aMethod : 1; }

std::vector<TStoreSlotPlan> StorePlan(const TStoreQuery& aQuery) {
  const std::int32_t method = StoreMethod(aQuery.Method);
  std::vector<TStoreSlotPlan> plans;
  for (std::size_t slot = 0; slot < aQuery.Words.size(); ++slot) {
    std::vector<std::string> words = StoreWords(FirstWords(aQuery.Words[slot], kStoreSlotWords));
    if (words.empty()) continue;
    TStoreSlotPlan plan;
    plan.Join = slot == 0 ? 1 : aQuery.Joins[slot - 1];
    const std::string field = LowerCase(Trim(aQuery.Fields[slot].empty() ? "searchable" : aQuery.Fields[slot]));
    if (field != "searchable") {
      const auto column = std::find(kStoreSearchColumns.begin(), kStoreSearchColumns.end(), field);
      plan.Known = column != kStoreSearchColumns.end();
      if (plan.Known) plan.Columns.push_back(*column);
    }
    for (const std::string& w : words) plan.Phrase.append(plan.Phrase.empty() ? "" : " ").append(w);
    // The index settles a line's start and a whole line (StoreFtsLine).
    plan.CheckLines = method == 2 && words.size() > 1;
    plan.Words = std::move(words);
    plans.push_back(std::move(plan));
  }
  return plans;
}

std::string StoreFtsWord(std::string_view aWord, bool aPrefix) {
  return "\"" + std::string(aWord) + (aPrefix ? "\"*" : "\"");
}

std::string StoreFtsLine(std::string_view aPhrase, bool aWhole) {
  const std::size_t firstEnd = std::min(aPhrase.find(' '), aPhrase.size());
  std::string out = "\"";
  if (firstEnd == aPhrase.size()) {
    out.append(1, aWhole ? kStoreLineOnly : kStoreLineStart).append(aPhrase);
  } else {
    out.append(1, kStoreLineStart).append(aPhrase.substr(0, firstEnd));
    const std::size_t lastStart = aPhrase.rfind(' ') + 1;
    out.append(aPhrase.substr(firstEnd, lastStart - firstEnd));
    if (aWhole) out.append(1, kStoreLineEnd);
    out.append(aPhrase.substr(lastStart));
  }
  return out + (aWhole ? "\"" : "\"*");
}

std::string StoreFtsColumns(const std::vector<std::string_view>& aColumns, std::string_view aBody) {
  if (aColumns.empty()) return "(" + std::string(aBody) + ")";
  std::string filter = "{";
  for (std::size_t i = 0; i < aColumns.size(); ++i) filter.append(i ? " " : "").append(aColumns[i]);
  return filter + "} : (" + std::string(aBody) + ")";
}

bool RegisterStoreFunctions(sqlite3* aDB) {
  fts5_api* api = FtsApi(aDB);
  if (!api) return false;
  static fts5_tokenizer tokenizer{FoldCreate, FoldDelete, FoldTokenize};
  return api->xCreateTokenizer(api, "qxfold", nullptr, &tokenizer, nullptr) == SQLITE_OK;
}
