// Narrowing a long list: a search list of more than ten titles offers, in
// <nav class="facets">, its material types, "On the shelf now", its
// libraries and, where the copy holds the titles' records, their languages
// and decades of publication, each value a link "Label (count)" to the same
// search narrowed to it; the count is exactly what that page lists. Chosen
// values show with a link that removes each; values of different kinds
// combine. The main server is asked the same search whatever is chosen (so
// the reply reuse serves it): narrowing only leaves titles of the reply
// out. A value that the list does not offer is ignored.
//
// Request values: type (material type), shelf=1, library (library number),
// textlang (a record's language), decade (its first year, "1990").
//
// Thread-safety: no state of its own; reads the copy.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kxXMLutils.h"
#include "pages/QXwwwSVCpageSearchSuggest.h"

// The kinds of value a list is narrowed by, in the order they are offered.
enum class TFacet { Type, Shelf, Library, Language, Decade };
inline constexpr std::size_t kFacetCount = 5;

// The values chosen in a request, by TFacet ("" none).
using TFacetChoices = std::array<std::string, kFacetCount>;
TFacetChoices ReadFacetChoices(const std::vector<std::string>& aParams);

struct TNarrowedList {
  IXMLDocument Reply;  // the reply to list: aReply itself when nothing is chosen
  std::string Nav;     // the narrowing's markup, "" when the list is not long
};

// Narrows aReply (a search reply; never changed: the copy's writer may
// still hold it) by the request's choices. aText is the search text as the
// form shows it.
TNarrowedList NarrowList(const TPageRequest& aRequest, const IXMLDocument& aReply, std::string_view aText,
                         const TSearchLinkParts& aLink);

// One copy ("resource") of a search reply as narrowing reads it: its CC,
// its material type ("gmd"), its library (LibID) and whether it is on the
// shelf (LocID the same), each value as the XML readers give it.
struct TNarrowCopy {
  std::int64_t CC = 0;
  std::string Type;
  std::string Library;
  bool OnShelf = false;
};
// The copies of aReply in document order.
std::vector<TNarrowCopy> NarrowCopies(const IXMLDocument& aReply);
// NarrowList for a page that has read aReply's copies already (aCopies:
// what NarrowCopies gives for it).
TNarrowedList NarrowList(const TPageRequest& aRequest, const IXMLDocument& aReply,
                         std::span<const TNarrowCopy> aCopies, std::string_view aText,
                         const TSearchLinkParts& aLink);
