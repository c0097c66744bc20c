// The copy's search: turns the slots of a search (a reader's words, the
// field, the method) into an SQL condition over the copy's titles, and
// ranks a title as the main server does (Match 1 to 4).
//
// A reader's text never reaches SQLite as syntax: it is cut into words of
// letters and digits (every other ASCII character separates, as the main
// server splits words), each word goes into an FTS5 string in double quotes
// (which then holds no quote) and the whole expression, like every other
// value, is a bound parameter. Field names come from a fixed table.
//
// Thread-safety: plain functions without state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "copy/QXwwwSVCstore.h"

struct sqlite3;

// An SQL condition over "title t" and the values its "?" take, in order.
// Where is empty when the search has no word at all.
struct TStoreSQL {
  std::string Where;
  std::vector<std::string> Params;
};

// One slot of a search on its own: a statement that lists the cc of every
// title it matches (its "?" take Params), and how it joins the slots before
// it (1 and, 2 or, 3 not; the first slot's 3 is "every title but these").
// Select is empty for a slot that matches nothing (an unknown field).
struct TStoreSlotSQL {
  std::uint8_t Join = 1;
  std::string Select;
  std::vector<std::string> Params;
};

// The words of a slot: letters, digits and any non-ASCII character, ASCII
// letters in lower case.
std::vector<std::string> StoreWords(std::string_view aText);

// The condition for aQuery. Slots combine left to right as the main server
// combines them (1 and, 2 or, 3 not; empty slots skipped). Methods: 0 whole
// words, 1 (and any unknown number) start of words, 2 anywhere in a word,
// 3 and 4 the words as a phrase at the start of a field. An unknown field
// matches nothing.
TStoreSQL StoreWhere(const TStoreQuery& aQuery);
// The same search as its slots, left to right, empty slots left out: the
// store combines their sets itself, which spares reading each title row.
std::vector<TStoreSlotSQL> StoreSlots(const TStoreQuery& aQuery);

// A title's words (StoreWords) joined by one space: the stored key that
// finds the titles a search ranks 1 or 2 without reading them all.
std::string StoreTitleKey(std::string_view aTitle);

// The words that rank a title (those of the slots that are not NOT slots),
// with the method, as qx_match takes them.
std::string StoreMatchWords(const TStoreQuery& aQuery);
// 1 the title is exactly those words, 2 it starts with them, 3 it holds
// them all, 4 found elsewhere in the record.
int StoreMatch(std::string_view aTitle, std::string_view aMatchWords);

// Registers qx_match(title, words) on aDB.
void RegisterStoreFunctions(sqlite3* aDB);
