// Building blocks shared by the catalogue pages: the header and footer of
// every page, links for a new search and for a record's web address, the
// cover image of a record, the reading of request values, and the pieces of
// the search and detail pages that their tests check one by one.
//
// Every value that one of these puts into markup passes through kxHTML's
// encoders: HTMLtext in element content, HTMLattr in attribute values,
// URLencode in link queries. The fixed markup around the values is text of
// the pages' contract and stays byte for byte, except where readers needed
// it mended (labels, heading levels, closed tables, text alternatives).
//
// Thread-safety: no state of their own; PageHeader reads gSvrInfo (under its
// lock), CoverURL the file system, PageFooter the clock. The page builders
// run one at a time on the listener's page worker.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kxDateTime.h"
#include "kxFiles.h"
#include "kxHTML.h"

// --- Shared page parts ---

// The header table: logo, the library's name (Owner of gSvrInfo) as the
// heading, aExtra (markup) and the "New Search" link.
std::string PageHeader(std::string_view aExtra);
// The footer table: the maker's link and the local date and time now.
std::string PageFooter();
// The same footer for a given moment (tests).
std::string PageFooterAt(TDateTime aNow);

// "d MMM yyyy" and "d MMM yyyy  hh:nn" (month abbreviations of the process
// locale; English in the C locale).
std::string FormatDate(TDateTime aValue);
std::string FormatDateTimeShort(TDateTime aValue);

// Relative URL of a new search: "/SEARCH?srchtext=...&srchfield=...
// &srchmethod=...&sortorder=..." then "&user=" and "&pswd=" when not empty.
// Every value is percent-encoded; the result is safe in an attribute.
std::string SearchLink(std::string_view aUser, std::string_view aPswd, std::string_view aMethod,
                       std::string_view aSortOrder, std::string_view aField,
                       std::string_view aText);

// The link target of a record's url value, or "" for an empty one. A bare
// name (no "\", ":" or ".") names a file of this service: "\eFile\" + name.
// A value that starts with "http:", "https:" or "file:" (any case) stays as
// it is; anything else, "javascript:" included, gets "http://" in front.
// The result is a URL, not yet escaped for an attribute.
std::string MakeLink(std::string_view aURL);

// The cover image address of a record: "/cover/_ID.jpg" when that file is in
// the images folder, else "/cover/ISBN.jpg" when that one is, else
// "/empty.jpg". An ISBN that could name a path outside the folder ("/", "\",
// NUL or a leading ".") is never looked up.
std::string CoverURL(std::int32_t aID, std::string_view aISBN);

// The images folder, opened once for the cover look-ups of a page that lists
// many records: each look-up then walks one name instead of the whole path.
// A small folder (a few hundred names, one directory read) is read once, so
// a name that is not there costs no system call; a large one is asked name
// by name. A folder that cannot be opened holds no file.
class TImageFolder {
 public:
  explicit TImageFolder(const std::filesystem::path& aFolder);
  bool HasFile(const std::string& aName) const;

 private:
  TFileHandle zFolder;
  bool zListed = false;                  // zNames holds every name of the folder
  std::unordered_set<std::string> zNames;  // when listed: its entries
};
// CoverURL with the images folder given.
std::string CoverURL(const TImageFolder& aImages, std::int32_t aID, std::string_view aISBN);
// The text alternative of the image at aCoverURL (plain text, not escaped):
// a cover shows its title; the placeholder "/empty.jpg" shows "No cover".
std::string CoverAlt(std::string_view aCoverURL, std::string_view aTitle);

// A request value as the pages read it: percent-decoded as UTF-8 and
// trimmed. The search page's values go through DecodeHTML first
// (ReadSearchParam), so "&" references would be decoded there too.
std::string ReadParam(const std::vector<std::string>& aParams, std::string_view aName);

// --- Search page ---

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

// --- Detail page ---

// One row of the record table: nothing when the trimmed value is empty.
// aLabel and aValue are markup (their values already escaped).
void AddDetailRow(THTML5& aPage, std::string_view aField, std::string_view aLabel,
                  std::string_view aValue);
