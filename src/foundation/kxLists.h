// Lists with a one-line text form: TIntegerList (a set of whole numbers kept
// in insertion order, as the settings window keeps the searched
// collections) and the delimited-text rules that string lists use when they
// are stored in one settings value.
//
// A TIntegerList belongs to its creator and is not synchronised; the free
// functions are thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Joins aItems with aDelimiter. An item holding a double quote or the
// delimiter (and, when not aStrict, any character at or below the space) is
// put in double quotes with inner quotes doubled; a list of one empty item
// becomes "" so that it differs from the empty list.
std::string DelimitedText(const std::vector<std::string>& aItems, char aDelimiter, bool aStrict);
// The inverse of DelimitedText. An item starting with a double quote runs
// to the closing quote ("" inside stands for one quote). When not aStrict,
// characters at or below the space separate items as well and are skipped
// around them. An empty text gives no items; a trailing delimiter one last
// empty item.
std::vector<std::string> SplitDelimited(std::string_view aText, char aDelimiter, bool aStrict);

class TIntegerList {
 public:
  void Clear();
  // Appends aInt unless it is already present.
  void Add(std::int32_t aInt);
  bool Contains(std::int32_t aInt) const;
  int Count() const;
  // The value at aIndex (from 0); 0 for an index outside the list.
  std::int32_t xxGetItem(int aIndex) const;

  // The values in order as decimals joined by "," ("1,2,5"; empty list "").
  std::string Text() const;
  // Replaces the content: commas and blanks separate items, double quotes
  // group; an item that is not a whole number counts as 0; repeats are
  // added once.
  void SetText(std::string_view aText);

 private:
  std::vector<std::int32_t> zList;
};
