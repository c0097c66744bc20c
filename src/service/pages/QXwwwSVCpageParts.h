// Building blocks shared by the pages: the header and footer of every
// catalogue page, links for a new search and for a record's web address,
// the cover image of a record, the reading of request values, and the small
// page of the configuration and account answers.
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
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kxDateTime.h"
#include "kxFiles.h"
#include "listener/QXwwwSVCanswer.h"
#include "kxHTML.h"

// --- Shared page parts ---

struct TPageRequest;
// The page's language (<html lang>) and, with more than one language
// installed, the language chooser after the footer's table.
void AddLanguageParts(THTML5& aPage, const TPageRequest& aRequest);

// The header table: logo, the library's name (Owner of gSvrInfo) as the
// heading, aExtra (markup) and the "New Search" link.
// aQueryLanguage: the language the reader chose in the query ("" for none),
// which the "New Search" link carries on.
std::string PageHeader(std::string_view aExtra, std::string_view aQueryLanguage = {});
// The footer table: the maker's link and the local date and time now.
std::string PageFooter();
// The same footer for a given moment (tests).
std::string PageFooterAt(TDateTime aNow);

// "d MMM yyyy" and "d MMM yyyy  hh:nn" (month abbreviations in the language
// of the calling thread's page, English outside one).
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

// The cover of a record that has none.
inline constexpr std::string_view kNoCoverURL = "/empty.jpg";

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
  // aList false: never read as a whole (a page that looks up one record).
  explicit TImageFolder(const std::filesystem::path& aFolder, bool aList = true);
  bool HasFile(std::string_view aName) const;

 private:
  // Names are looked up as views: a page asks two a record.
  struct TNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view aName) const noexcept { return std::hash<std::string_view>{}(aName); }
  };
  TFileHandle zFolder;
  bool zListed = false;                                                  // zNames holds every name of the folder
  std::unordered_set<std::string, TNameHash, std::equal_to<>> zNames;  // when listed: its entries
};
// CoverURL with the images folder given.
std::string CoverURL(const TImageFolder& aImages, std::int32_t aID, std::string_view aISBN);
// The text alternative of the image at aCoverURL (plain text, not escaped):
// a cover shows its title; the placeholder "/empty.jpg" shows "No cover".
std::string CoverAlt(std::string_view aCoverURL, std::string_view aTitle);

// A page title for aWhat (plain text), with the library's name after it
// when both fit in aMost characters (tabs and history show about that
// many); aWhat alone is cut at a word and ended with "…" to fit.
std::string PageTitle(std::string_view aWhat, std::string_view aLibrary, std::size_t aMost = 70);

// The main server's name for a field of a record (table "resource") as a
// page shows it: a name the main server ships with is shown in the page's
// language, a name the library gave is shown as it is. Plain text.
std::string FieldDisplayName(std::string_view aField);

// A request value as the pages read it: percent-decoded as UTF-8 and
// trimmed. The search page's values go through DecodeHTML first
// (ReadSearchParam), so "&" references would be decoded there too.
std::string ReadParam(const std::vector<std::string>& aParams, std::string_view aName);

// A small page of its own (the configuration's answer, the reserved account
// commands): it names its language, has a title, and aText (fixed text,
// not escaped) as one paragraph when not empty.
THTTPAnswer SmallPage(std::string_view aTitle, std::string_view aText);

// The notice above a page answered from the copy, naming the time (Unix
// seconds) of the newest record it shows, as local date and time; and the
// same as a section of a page.
std::string CopyNotice(std::int64_t aNewest);
std::string CopyNoticeSection(std::int64_t aNewest);
