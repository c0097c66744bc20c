// The copy's search rules, kept to the main server's: which words a slot
// holds, which fields a field name searches, when a method must look at a
// field's lines (the index marks them), and the keys that order and rank
// titles. The store (QXwwwSVCstore.cpp) evaluates them over its full-text
// index.
//
// Words are cut as the main server cuts them: runs of ASCII letters and
// digits and of non-ASCII bytes (so a dash or curly quote written between
// letters stays inside that word); every other ASCII character separates.
// Matching compares folded words (FoldForSearch: no accents, no case, any
// normal form); titles sort by their words as written.
//
// A reader's text never reaches SQLite as syntax: a word holds no ASCII
// punctuation, so no double quote; in a full-text expression each word sits
// inside double quotes, and the whole expression is a bound parameter.
//
// Thread-safety: plain functions without state; the tokenizer keeps none.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "copy/QXwwwSVCstore.h"

struct sqlite3;

// The words of one slot sent to the copy: the first ones only, so a search
// of thousands of words cannot hold up the others.
inline constexpr std::size_t kStoreSlotWords = 32;

// The fields a search may name, as columns of the copy's title table and
// of its full-text index; "searchable" searches them all. Subject, genre
// and tags hold several values separated by ";", each a line of its own.
inline constexpr std::array<std::string_view, 8> kStoreSearchColumns = {
    "title", "author", "series", "dewey", "subject", "genre", "tags", "publisher"};

// True for the fields that hold several values, each a line of its own.
bool StoreIsListColumn(std::string_view aColumn);

// How the index marks lines: a list field's values reach the tokenizer
// separated by kStoreLineBreak; a line's first word is indexed a second
// time marked kStoreLineStart (the byte before it), its last word marked
// kStoreLineEnd, the word of a one-word line marked kStoreLineOnly. The
// marks are never part of a word.
inline constexpr char kStoreLineBreak = '\x01';
inline constexpr char kStoreLineStart = '\x02';
inline constexpr char kStoreLineEnd = '\x03';
inline constexpr char kStoreLineOnly = '\x04';

// aText's words as written (ASCII letters lower-cased, nothing folded).
std::vector<std::string> StoreRawWords(std::string_view aText);
// aText's words as searches compare them (folded first).
std::vector<std::string> StoreWords(std::string_view aText);
// The same words, each with the bytes of aText it stands on (folding does
// not keep lengths: "é" is two bytes, "e" one).
struct TStoreWordSpan {
  std::string Folded;
  std::size_t Start = 0, End = 0;
};
std::vector<TStoreWordSpan> StoreWordSpans(std::string_view aText);

// A title's words as written, joined by one space: the key titles sort by.
std::string StoreTitleKey(std::string_view aTitle);
// The same of the folded title: the key that ranks a title 1 (it is the
// search's words) or 2 (it starts with them, as text).
std::string StoreFoldKey(std::string_view aTitle);

// The method a search number stands for: 0 whole word, 1 start of word,
// 2 anywhere in a word, 3 start of a line, 4 the whole line; any other
// number is 1.
std::int32_t StoreMethod(std::int32_t aMethod);

// One slot of a search, ready to evaluate.
struct TStoreSlotPlan {
  std::uint8_t Join = 1;  // with the slots before: 1 and, 2 or, 3 not (first slot: every title but)
  bool Known = true;      // false: a field the main server does not search (matches nothing)
  std::vector<std::string_view> Columns;  // empty: every searchable column
  std::vector<std::string> Words;         // folded, at most kStoreSlotWords
  std::string Phrase;                     // Words joined by one space
  bool CheckLines = false;                // several words anywhere: the phrase must stand in one line
};
// The slots that hold a word, left to right.
std::vector<TStoreSlotPlan> StorePlan(const TStoreQuery& aQuery);

// A full-text string: one word in double quotes, with "*" for a prefix.
std::string StoreFtsWord(std::string_view aWord, bool aPrefix);
// A full-text string for a phrase (words joined by one space) at a line's
// start, its last word a prefix, or (aWhole) as a whole line: its words
// marked as the index marks a line's first, last and only word.
std::string StoreFtsLine(std::string_view aPhrase, bool aWhole);
// aBody limited to aColumns (every column when empty).
std::string StoreFtsColumns(const std::vector<std::string_view>& aColumns, std::string_view aBody);

// Registers the "qxfold" full-text tokenizer (words as StoreWords cuts
// them, each line between its marks) on aDB; every connection that reads or writes the index needs it.
// False when SQLite refused.
bool RegisterStoreFunctions(sqlite3* aDB);
