// Narrowing a search list by material type, availability, library,
// language and decade.
#include "pages/QXwwwSVCpageSearchFacets.h"

#include <algorithm>
#include <map>
#include <set>

#include "copy/QXwwwSVCcatalogueCopy.h"
#include "kxHTML.h"
#include "kxMessages.h"
#include "kxStrings.h"
#include "kxXMLfields.h"
#include "pages/QXwwwSVCpageParts.h"
#include "qxSvrInfo.h"

namespace {

using namespace std::string_view_literals;

// A list longer than this offers narrowing.
constexpr std::size_t kLongList = 10;

constexpr std::array<std::string_view, kFacetCount> kParams = {"type", "shelf", "library", "textlang", "decade"};
constexpr std::array<const char*, kFacetCount> kNames = {TrMark("Material type"), TrMark("Availability"),
                                                         TrMark("Library"), TrMark("Language"),
                                                         TrMark("Published")};

std::size_t Index(TFacet aFacet) { return static_cast<std::size_t>(aFacet); }

// Choices as views: counting sets one kind to each value in turn, and a
// view costs no copy.
using TChoiceViews = std::array<std::string_view, kFacetCount>;

TChoiceViews Views(const TFacetChoices& aChoices) {
  TChoiceViews out;
  for (std::size_t f = 0; f < kFacetCount; ++f) out[f] = aChoices[f];
  return out;
}

// One title of the reply as narrowing sees it: its values are views of the
// copies read (or of its own Language and Decade), its copies a run of
// TTitles::Copies.
struct TTitle {
  std::int64_t CC = 0;
  std::string_view Type;
  std::string Language, Decade;
  std::uint32_t FirstCopy = 0, CopyCount = 0;
};

// The reply's titles in the order first seen, and their copies grouped by
// title (in document order within each).
struct TTitles {
  std::vector<TTitle> Titles;
  std::vector<const TNarrowCopy*> Copies;

  std::span<const TNarrowCopy* const> CopiesOf(const TTitle& aTitle) const {
    return std::span(Copies).subspan(aTitle.FirstCopy, aTitle.CopyCount);
  }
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

// Calls aEach with each value aTitle has for aFacet (a library once).
template <typename TEach>
void ForEachValue(const TTitles& aAll, const TTitle& aTitle, TFacet aFacet, TEach&& aEach) {
  switch (aFacet) {
    case TFacet::Type:
      if (!aTitle.Type.empty()) aEach(aTitle.Type);
      return;
    case TFacet::Shelf: {
      const auto copies = aAll.CopiesOf(aTitle);
      if (std::any_of(copies.begin(), copies.end(), [](const TNarrowCopy* c) { return c->OnShelf; })) aEach("1");
      return;
    }
    case TFacet::Library: {
      const auto copies = aAll.CopiesOf(aTitle);
      for (std::size_t i = 0; i < copies.size(); ++i) {
        const std::string_view library = copies[i]->Library;
        if (library.empty()) continue;
        const auto earlier = copies.first(i);
        if (std::none_of(earlier.begin(), earlier.end(), [&](const TNarrowCopy* c) { return c->Library == library; }))
          aEach(library);
      }
      return;
    }
    case TFacet::Language:
      if (!aTitle.Language.empty()) aEach(std::string_view(aTitle.Language));
      return;
    case TFacet::Decade:
      if (!aTitle.Decade.empty()) aEach(std::string_view(aTitle.Decade));
      return;
  }
}

// The titles of aCopies (which outlive the result).
TTitles ReadTitles(const TPageRequest& aRequest, std::span<const TNarrowCopy> aCopies) {
  TTitles out;
  // Copies by CC, in document order within one CC: each run is a title,
  // whose first copy is the run's first.
  std::vector<std::uint32_t> byCC(aCopies.size());
  for (std::uint32_t i = 0; i < byCC.size(); ++i) byCC[i] = i;
  std::stable_sort(byCC.begin(), byCC.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return aCopies[a].CC < aCopies[b].CC; });
  struct TRun {
    std::uint32_t First, Begin, Count;  // first copy, where the run starts in byCC, its length
  };
  std::vector<TRun> runs;
  for (std::uint32_t i = 0; i < byCC.size(); ++i)
    if (i == 0 || aCopies[byCC[i]].CC != aCopies[byCC[i - 1]].CC) runs.push_back({byCC[i], i, 1});
    else ++runs.back().Count;
  // Titles in the order first seen.
  std::sort(runs.begin(), runs.end(), [](const TRun& a, const TRun& b) { return a.First < b.First; });
  out.Titles.reserve(runs.size());
  out.Copies.reserve(aCopies.size());
  for (const TRun& run : runs) {
    TTitle& t = out.Titles.emplace_back();
    t.CC = aCopies[run.First].CC;
    t.Type = aCopies[run.First].Type;
    t.FirstCopy = static_cast<std::uint32_t>(out.Copies.size());
    t.CopyCount = run.Count;
    for (std::uint32_t k = 0; k < run.Count; ++k) out.Copies.push_back(&aCopies[byCC[run.Begin + k]]);
  }
  if (out.Titles.size() > kLongList && aRequest.Copy && aRequest.Copy->Enabled()) {
    std::vector<std::int64_t> ccs;
    for (const TTitle& t : out.Titles) ccs.push_back(t.CC);
    const auto facts = aRequest.Copy->Vocabulary()->RecordFacts(ccs);
    for (TTitle& t : out.Titles)
      if (const auto f = facts.find(t.CC); f != facts.end()) {
        t.Language = Trim(f->second.Language);
        t.Decade = DecadeOf(f->second.PubDate);
      }
  }
  return out;
}

// Whether a copy of library aLibrary is listed under aChoices (only a
// library narrows copies).
bool CopyKept(std::string_view aLibrary, const TChoiceViews& aChoices) {
  const std::string_view library = aChoices[Index(TFacet::Library)];
  return library.empty() || aLibrary == library;
}

// Whether aTitle is listed under aChoices.
bool TitleKept(const TTitles& aAll, const TTitle& aTitle, const TChoiceViews& aChoices) {
  const auto& c = aChoices;
  if (!c[Index(TFacet::Type)].empty() && aTitle.Type != c[Index(TFacet::Type)]) return false;
  if (!c[Index(TFacet::Language)].empty() && aTitle.Language != c[Index(TFacet::Language)]) return false;
  if (!c[Index(TFacet::Decade)].empty() && aTitle.Decade != c[Index(TFacet::Decade)]) return false;
  const bool shelf = !c[Index(TFacet::Shelf)].empty();
  const auto copies = aAll.CopiesOf(aTitle);
  return std::any_of(copies.begin(), copies.end(),
                     [&](const TNarrowCopy* copy) { return CopyKept(copy->Library, c) && (!shelf || copy->OnShelf); });
}

std::string Label(TFacet aFacet, std::string_view aValue, const std::map<std::string, std::string>& aLibraries) {
  switch (aFacet) {
    case TFacet::Shelf: return Tr("On the shelf now");
    case TFacet::Library: {
      if (const auto name = aLibraries.find(std::string(aValue)); name != aLibraries.end()) return name->second;
      // The main library is named by the server information even before a record named it.
      if (aValue == std::to_string(gSvrInfo->LibMainID()))
        if (std::string main = Trim(gSvrInfo->LibMainName()); !main.empty()) return main;
      return TrFormat(Tr("Library %1$s"), {std::string(aValue)});
    }
    case TFacet::Decade: return std::string(aValue).append("\u2013"sv).append(aValue.substr(0, 3)).append("9"sv);
    default: return std::string(aValue);
  }
}

// The same search's address (made once a page) with aChoices.
std::string Link(const std::string& aSearch, const TSearchLinkParts& aLink, const TChoiceViews& aChoices) {
  std::string out = aSearch;
  for (std::size_t f = 0; f < kFacetCount; ++f)
    if (!aChoices[f].empty()) out.append("&"sv).append(kParams[f]).append("="sv).append(URLencode(aChoices[f]));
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
  const TTitles all = ReadTitles(aRequest, aCopies);
  const std::vector<TTitle>& titles = all.Titles;
  const TFacetChoices request = ReadFacetChoices(aRequest.Params);
  TChoiceViews chosen = Views(request);
  // The values the whole list offers, sorted and once each, with the titles
  // that have each; a chosen value it does not offer is dropped.
  std::array<std::vector<std::string_view>, kFacetCount> offered;
  std::array<std::vector<std::size_t>, kFacetCount> titlesWith;
  for (std::size_t f = 0; f < kFacetCount; ++f) {
    std::vector<std::string_view>& values = offered[f];
    std::vector<std::size_t>& having = titlesWith[f];
    // A list offers a few values of each kind: each goes in at its place.
    for (const TTitle& t : titles)
      ForEachValue(all, t, static_cast<TFacet>(f), [&](std::string_view v) {
        const auto at = std::lower_bound(values.begin(), values.end(), v);
        const auto index = at - values.begin();
        if (at == values.end() || *at != v) {
          values.insert(at, v);
          having.insert(having.begin() + index, 0);
        }
        ++having[static_cast<std::size_t>(index)];
      });
    if (!chosen[f].empty() && !std::binary_search(values.begin(), values.end(), chosen[f])) chosen[f] = {};
  }
  const bool anyChosen = std::any_of(chosen.begin(), chosen.end(), [](std::string_view c) { return !c.empty(); });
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
      TChoiceViews without = chosen;
      without[f] = {};
      nav.append(" <a class=\"facet-remove\" href=\""sv).append(Link(search, aLink, without)).append("\">"sv);
      nav.append(HTMLtext(TrFormat(Tr("Remove: %1$s"), {Label(static_cast<TFacet>(f), chosen[f], libraries)})));
      nav.append("</a>"sv);
    }
    nav += "</p>";
  }
  nav += "<ul>";
  std::vector<std::size_t> counts;
  for (std::size_t f = 0; f < kFacetCount; ++f) {
    const TFacet facet = static_cast<TFacet>(f);
    const std::vector<std::string_view>& values = offered[f];
    // Each value's count: the titles that have it and that the other
    // choices keep, with this kind set to it (a library also decides which
    // copies count for the shelf). One pass over the titles per kind; with
    // nothing chosen, every title that has a value is kept.
    if (anyChosen) {
      counts.assign(values.size(), 0);
      TChoiceViews with = chosen;
      for (const TTitle& t : titles)
        ForEachValue(all, t, facet, [&](std::string_view value) {
          with[f] = value;
          if (TitleKept(all, t, with))
            ++counts[static_cast<std::size_t>(std::lower_bound(values.begin(), values.end(), value) - values.begin())];
        });
    } else {
      counts = titlesWith[f];
    }
    std::string items;
    for (std::size_t v = 0; v < values.size(); ++v) {
      const std::string_view value = values[v];
      if (counts[v] == 0) continue;
      TChoiceViews link = chosen;
      link[f] = value;
      const std::string text = HTMLtext(Label(facet, value, libraries)) + " (" + std::to_string(counts[v]) + ")";
      if (chosen[f] == value) items.append("<li><strong aria-current=\"true\">"sv).append(text).append("</strong></li>"sv);
      else items.append("<li><a href=\""sv).append(Link(search, aLink, link)).append("\">"sv).append(text).append("</a></li>"sv);
    }
    if (items.empty()) continue;
    nav.append("<li><span class=\"facet-name\">"sv).append(HTMLtext(Tr(kNames[f]))).append("</span><ul>"sv);
    nav.append(items).append("</ul></li>"sv);
  }
  nav += "</ul></nav>";
  out.Nav = std::move(nav);
  if (!anyChosen) return out;

  // The narrowed list: the reply's other elements as they are, and the
  // copies of the titles kept.
  std::set<std::int64_t> kept;
  for (const TTitle& t : titles)
    if (TitleKept(all, t, chosen)) kept.insert(t.CC);
  XMLnewDoc(out.Reply);
  IXMLNode root = out.Reply->document_element();
  const IXMLNode from = aReply->document_element();
  for (IXMLNode child = from.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && SameText(child.name(), "resource")) {
      const std::int64_t cc = XMLgetAttrInt(child, "CC", 0);
      if (!kept.count(cc) || !CopyKept(Trim(XMLgetAttrStr(child, "LibID", "")), chosen)) continue;
    }
    root.append_copy(child);
  }
  return out;
}
