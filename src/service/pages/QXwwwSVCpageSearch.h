// The search page: the search form, then the titles the main server found,
// grouped and sorted as the reader asked, each with its availability. The
// pieces below are public so that their tests check them one by one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pages/QXwwwSVCpageRequest.h"

THTTPAnswer DoSearchPage(const TPageRequest& aRequest);
// The search form with its default choices, for pages that offer a new
// search (the language the request chose in its query is kept).
std::string SearchFormFor(const TPageRequest& aRequest);

// 0 "Whole Word" ... 4 "Exact Text Match"; "" for any other number.
std::string MethodName(std::int32_t aMethod);
// " selected=selected" when the two are equal ignoring case, else "".
std::string SelectedMark(std::string_view aValue, std::string_view aOption);

// Copies of one title: how many were counted and how many are on the shelf.
class TCC {
 public:
  // Starts both counts at 0, then counts the first copy.
  explicit TCC(bool IsAvail) { Add(IsAvail); }
  void Add(bool IsAvail) {
    ++zTotal;
    if (IsAvail) ++zAvail;
  }
  std::int32_t Avail() const { return zAvail; }
  std::int32_t Total() const { return zTotal; }

 private:
  std::int32_t zAvail = 0;
  std::int32_t zTotal = 0;
};

// The four word slots, their fields and the operators between them that a
// search sends to the main server. B[0] is B2 (between slots 1 and 2) ...
// B[2] is B4; 1 = and, 2 = or, 3 = not.
struct TQuerySlots {
  std::array<std::string, 4> W;
  std::array<std::string, 4> F;
  std::array<std::uint8_t, 3> B{1, 1, 1};
};

// Splits a query text into slots. Spaces are collapsed, the text trimmed and
// upper-cased (ASCII); every slot's words follow one space each. A word that
// starts with "-" (or "+") is a NOT (or OR) word: its sign is dropped and the
// first three such words get slots of their own at the end, in order, with
// their operator code (3 for "-", 2 for "+") on the slot; later signed words
// join W4. Plain words fill the slots before them in turn, and every plain
// word that finds no free slot joins the last of those. Slot 1 is never a
// signed slot (it has no operator). "CATS -DOGS" gives W1 " CATS", W4
// " DOGS", B4 3; "A B -C -D" gives W1 " A", W2 " B", W3 " C", W4 " D", B3 3,
// B4 3. A sign alone is not a word. Every F is aField.
TQuerySlots SplitQuery(std::string_view aText, std::string_view aField);

