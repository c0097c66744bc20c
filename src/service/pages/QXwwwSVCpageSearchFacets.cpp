// Narrowing a search list by material type, availability, library,
// language and decade.
#include "pages/QXwwwSVCpageSearchFacets.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <set>

#include "copy/QXwwwSVCcatalogueCopy.h"
#include "kxHTML.h"
#include "kxMessages.h"
#include "kxStrings.h"
#include "kxXMLfields.h"
#include "pages/QXwwwSVCpageParts.h"
#include "qxSvrInfo.h"

namespace {

// A list longer than this offers narrowing.
constexpr std::size_t kLongList = 10;

constexpr std::array<std::string_view, kFacetCount> kParams = {"type", "shelf", "library", "textlang", "decade"};
constexpr std::array<const char*, kFacetCount> kNames = {TrMark("Material type"), TrMark("Availability"),
                                                         TrMark("Library"), TrMark("Language"),
                                                         TrMark("Published")};

std::size_t Index(TFacet aFacet) { return static_cast<std::size_t>(aFacet); }

struct TCopyState {
  std::string Library;
  bool OnShelf = false;
};

// One title of the reply as narrowing sees it.
struct TTitle {
  std::int64_t CC = 0;
  std::string Type, Language, Decade;
  std::vector<TCopyState> Copies;
  std::array<std::vector<std::string>, kFacetCount> Values;  // by TFacet, made once
};

// "1990" for a date that holds a year 1000..2999, else "".
std::string DecadeOf(std::string_view aPubDate) {
  for (std::size_t i = 0; i + 4 <= aPubDate.size(); ++i) {
    const std::string_view four = aPubDate.substr(i, 4);
    if (std::all_of(four.begin(), four.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        (i + 4 == aPubDate.size() || aPubDate[i + 4] < '0' || aPubDate[i + 4] > '9') &&
        (four[0] == '1' || four[0] == '2'))
      return std::string(four.substr(0, 3)) + "0";
  }
  return {};
}

// The values a title has for aFacet.
std::vector<std::string> ValuesOf(const TTitle& aTitle, TFacet aFacet) {
  switch (aFacet) {
    case TFacet::Type: return aTitle.Type.empty() ? std::vector<std::string>{} : std::vector{aTitle.Type};
    case TFacet::Shelf: {
      const bool any = std::any_of(aTitle.Copies.begin(), aTitle.Copies.end(), [](const TCopyState& c) { return c.OnShelf; });
      return any ? std::vector<std::string>{"1"} : std::vector<std::string>{};
    }
    case TFacet::Library: {
      std::vector<std::string> out;
      for (const TCopyState& c : aTitle.Copies)
        if (!c.Library.empty() && std::find(out.begin(), out.end(), c.Library) == out.end()) out.push_back(c.Library);
      return out;
    }
    case TFacet::Language: return aTitle.Language.empty() ? std::vector<std::string>{} : std::vector{aTitle.Language};
    case TFacet::Decade: return aTitle.Decade.empty() ? std::vector<std::string>{} : std::vector{aTitle.Decade};
  }
  return {};
}

// The reply's titles in the order first seen.
std::vector<TTitle> ReadTitles(const TPageRequest& aRequest, std::span<const TNarrowCopy> aCopies) {
  std::vector<TTitle> titles;
  std::unordered_map<std::int64_t, std::size_t> at;
  at.reserve(aCopies.size());
  titles.reserve(aCopies.size());
  for (const TNarrowCopy& copy : aCopies) {
    auto [it, added] = at.emplace(copy.CC, titles.size());
    if (added) titles.push_back({copy.CC, copy.Type, {}, {}, {}, {}});
    titles[it->second].Copies.push_back({copy.Library, copy.OnShelf});
  }
  if (titles.size() > kLongList && aRequest.Copy && aRequest.Copy->Enabled()) {
    std::vector<std::int64_t> ccs;
    for (const TTitle& t : titles) ccs.push_back(t.CC);
    const auto facts = aRequest.Copy->Vocabulary()->RecordFacts(ccs);
    for (TTitle& t : titles)
      if (const auto f = facts.find(t.CC); f != facts.end()) {
        t.Language = Trim(f->second.Language);
        t.Decade = DecadeOf(f->second.PubDate);
      }
  }
  for (TTitle& t : titles)
    for (std::size_t f = 0; f < kFacetCount; ++f) t.Values[f] = ValuesOf(t, static_cast<TFacet>(f));
  return titles;
}

// Whether a copy is listed under aChoices (only a library narrows copies).
bool CopyKept(const TCopyState& aCopy, const TFacetChoices& aChoices) {
  const std::string& library = aChoices[Index(TFacet::Library)];
  return library.empty() || aCopy.Library == library;
}

// Whether aTitle is listed under aChoices.
bool TitleKept(const TTitle& aTitle, const TFacetChoices& aChoices) {
  const auto& c = aChoices;
  if (!c[Index(TFacet::Type)].empty() && aTitle.Type != c[Index(TFacet::Type)]) return false;
  if (!c[Index(TFacet::Language)].empty() && aTitle.Language != c[Index(TFacet::Language)]) return false;
  if (!c[Index(TFacet::Decade)].empty() && aTitle.Decade != c[Index(TFacet::Decade)]) return false;
  const bool shelf = !c[Index(TFacet::Shelf)].empty();
  return std::any_of(aTitle.Copies.begin(), aTitle.Copies.end(),
                     [&](const TCopyState& copy) { return CopyKept(copy, c) && (!shelf || copy.OnShelf); });
}

std::string Label(TFacet aFacet, const std::string& aValue, const std::map<std::string, std::string>& aLibraries) {
  switch (aFacet) {
    case TFacet::Shelf: return Tr("On the shelf now");
    case TFacet::Library: {
      if (const auto name = aLibraries.find(aValue); name != aLibraries.end()) return name->second;
      // The main library is named by the server information even before a record named it.
      if (aValue == std::to_string(gSvrInfo->LibMainID()))
        if (std::string main = Trim(gSvrInfo->LibMainName()); !main.empty()) return main;
      return TrFormat(Tr("Library %1$s"), {aValue});
    }
    case TFacet::Decade: return aValue + "\u2013" + aValue.substr(0, 3) + "9";
    default: return aValue;
  }
}

// The same search's address (made once a page) with aChoices.
std::string Link(const std::string& aSearch, const TSearchLinkParts& aLink, const TFacetChoices& aChoices) {
  std::string out = aSearch;
  for (std::size_t f = 0; f < kFacetCount; ++f)
    if (!aChoices[f].empty()) out.append("&").append(kParams[f]).append("=").append(URLencode(aChoices[f]));
  return out + aLink.Keep;
}

}  // namespace

TFacetChoices ReadFacetChoices(const std::vector<std::string>& aParams) {
  TFacetChoices choices;
  for (std::size_t f = 0; f < kFacetCount; ++f) choices[f] = ReadParam(aParams, kParams[f]);
  // Only "1" asks for the shelf.
  if (choices[Index(TFacet::Shelf)] != "1") choices[Index(TFacet::Shelf)].clear();
  return choices;
}

std::vector<TNarrowCopy> NarrowCopies(const IXMLDocument& aReply) {
  std::vector<TNarrowCopy> copies;
  // Each copy's values read in one pass over its attributes and one over
  // its children.
  constexpr std::string_view kAttrs[] = {"CC", "LibID", "LocID"};
  constexpr std::string_view kType[] = {"gmd"};
  std::string scratch;
  const IXMLNode root = aReply->document_element();
  for (IXMLNode child = root.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element || !SameText(child.name(), "resource")) continue;
    const char* attrs[std::size(kAttrs)];
    XMLstoredAttrs(child, kAttrs, attrs);
    const char* type = nullptr;
    XMLstoredValues(child, kType, {&type, 1});
    TNarrowCopy& copy = copies.emplace_back();
    copy.CC = XMLstrToInt(XMLstoredValue(attrs[0], scratch, false), 0);
    copy.Type = XMLstoredValue(type, scratch);
    copy.Library = XMLstoredValue(attrs[1], scratch);
    copy.OnShelf = SameText(copy.Library, XMLstoredValue(attrs[2], scratch));
  }
  return copies;
}

TNarrowedList NarrowList(const TPageRequest& aRequest, const IXMLDocument& aReply, std::string_view aText,
                         const TSearchLinkParts& aLink) {
  return NarrowList(aRequest, aReply, NarrowCopies(aReply), aText, aLink);
}

TNarrowedList NarrowList(const TPageRequest& aRequest, const IXMLDocument& aReply,
                         std::span<const TNarrowCopy> aCopies, std::string_view aText,
                         const TSearchLinkParts& aLink) {
  TNarrowedList out{aReply, {}};
  const std::vector<TTitle> titles = ReadTitles(aRequest, aCopies);
  TFacetChoices chosen = ReadFacetChoices(aRequest.Params);
  // The values the whole list offers, with their titles; a chosen value
  // it does not offer is dropped.
  std::array<std::vector<std::string>, kFacetCount> offered;
  for (std::size_t f = 0; f < kFacetCount; ++f) {
    std::set<std::string> seen;
    for (const TTitle& t : titles)
      for (const std::string& v : t.Values[f])
        if (seen.insert(v).second) offered[f].push_back(v);
    std::sort(offered[f].begin(), offered[f].end());
    if (!chosen[f].empty() && !seen.count(chosen[f])) chosen[f].clear();
  }
  const bool anyChosen = std::any_of(chosen.begin(), chosen.end(), [](const std::string& c) { return !c.empty(); });
  if (titles.size() <= kLongList && !anyChosen) return out;

  std::map<std::string, std::string> libraries;
  if (!offered[Index(TFacet::Library)].empty() && aRequest.Copy && aRequest.Copy->Enabled())
    libraries = aRequest.Copy->Vocabulary()->LibraryNames();

  const std::string search = SearchLink("", "", aLink.Method, aLink.SortOrder, aLink.Field, aText);
  std::string nav = "<nav class=\"facets\" aria-label=\"" + HTMLattr(Tr("Narrow the list")) + "\">";
  if (anyChosen) {
    nav += "<p class=\"facets-chosen\">" + HTMLtext(Tr("Narrowed to:"));
    for (std::size_t f = 0; f < kFacetCount; ++f) {
      if (chosen[f].empty()) continue;
      TFacetChoices without = chosen;
      without[f].clear();
      nav.append(" <a class=\"facet-remove\" href=\"").append(Link(search, aLink, without)).append("\">");
      nav.append(HTMLtext(TrFormat(Tr("Remove: %1$s"), {Label(static_cast<TFacet>(f), chosen[f], libraries)})));
      nav.append("</a>");
    }
    nav += "</p>";
  }
  nav += "<ul>";
  for (std::size_t f = 0; f < kFacetCount; ++f) {
    const TFacet facet = static_cast<TFacet>(f);
    // Each value's count: the titles that have it and that the other
    // choices keep, with this kind set to it (a library also decides which
    // copies count for the shelf). One pass over the titles per kind.
    std::map<std::string, std::size_t> counts;
    TFacetChoices with = chosen;
    for (const TTitle& t : titles)
      for (const std::string& value : t.Values[f]) {
        with[f] = value;
        if (TitleKept(t, with)) ++counts[value];
      }
    std::string items;
    for (const std::string& value : offered[f]) {
      const std::size_t count = counts.count(value) ? counts[value] : 0;
      if (count == 0) continue;
      TFacetChoices link = chosen;
      link[f] = value;
      const std::string text = HTMLtext(Label(facet, value, libraries)) + " (" + std::to_string(count) + ")";
      if (chosen[f] == value) items.append("<li><strong aria-current=\"true\">").append(text).append("</strong></li>");
      else items.append("<li><a href=\"").append(Link(search, aLink, link)).append("\">").append(text).append("</a></li>");
    }
    if (items.empty()) continue;
    nav.append("<li><span class=\"facet-name\">").append(HTMLtext(Tr(kNames[f]))).append("</span><ul>");
    nav.append(items).append("</ul></li>");
  }
  nav += "</ul></nav>";
  out.Nav = std::move(nav);
  if (!anyChosen) return out;

  // The narrowed list: the reply's other elements as they are, and the
  // copies of the titles kept.
  std::set<std::int64_t> kept;
  for (const TTitle& t : titles)
    if (TitleKept(t, chosen)) kept.insert(t.CC);
  XMLnewDoc(out.Reply);
  IXMLNode root = out.Reply->document_element();
  const IXMLNode from = aReply->document_element();
  for (IXMLNode child = from.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && SameText(child.name(), "resource")) {
      const std::int64_t cc = XMLgetAttrInt(child, "CC", 0);
      const TCopyState copy{Trim(XMLgetAttrStr(child, "LibID", "")), false};
      if (!kept.count(cc) || !CopyKept(copy, chosen)) continue;
    }
    root.append_copy(child);
  }
  return out;
}
