// The search page: the search form, and for a search text the main server's
// results listed once per title with their copy counts, grouped by how well
// the title matched when they are sorted by title.
#include "pages/QXwwwSVCpageSearch.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "copy/QXwwwSVCcatalogueCopy.h"
#include "pages/QXwwwSVClanguageParts.h"
#include "pages/QXwwwSVCpageOpenSearch.h"
#include "pages/QXwwwSVCpageParts.h"
#include "pages/QXwwwSVCpageSearchFacets.h"
#include "pages/QXwwwSVCpageSearchSuggest.h"
#include "kxApplicationInfo.h"
#include "kxLog.h"
#include "kxMessages.h"
#include "kxStrings.h"
#include "kxUnicode.h"
#include "kxXMLfields.h"
#include "kxXMLutils.h"
#include "qxComms.h"
#include "qxConst.h"
#include "qxSvrInfo.h"
#include "qxVars.h"

namespace {

using namespace std::string_view_literals;

// The fields the form offers, in the order shown. "subject" and "tags" have
// no label of their own: their names are their labels, translated too.
constexpr std::string_view kFields[] = {"searchable", "title",           "series",
                                        "author",     "dewey",           TrMark("subject"),
                                        "genre",      TrMark("tags"),    "publisher"};
constexpr std::int32_t kMethodsOffered = 3;  // 0 to 2
constexpr const char* kNoTitle = TrMark("(no title)");

// A field's label in the page's language.
std::string FieldText(std::string_view aField) { return Tr(FieldLabel(aField).c_str()); }

struct TSearchInput {
  std::string Text;       // as the form shows it
  std::string Field = "searchable";
  std::string Method = "1";
  std::string SortOrder = "title";
  std::string Keep;  // "&lang=..." for the page's own links, or ""
};

// A search request value: character references decoded, then the form's
// "%2B" turned into "+" (so a typed plus is a space of the query), then
// percent-decoded; trimmed at each step.
std::string ReadSearchParam(const std::vector<std::string>& aParams, std::string_view aName) {
  const std::string raw = Trim(DecodeHTML(ParamValue(aParams, aName)));
  return Trim(URLdecode(ReplaceAll(raw, "%2B", "+")));
}

TSearchInput ReadInput(const TPageRequest& aRequest) {
  TSearchInput in;
  if (SameText(aRequest.Command, "clear")) return in;
  // Sent in normal form C: a composed and a decomposed accent ask the same.
  in.Text = ToNFC(ReadSearchParam(aRequest.Params, "srchtext"));
  if (std::string v = ReadSearchParam(aRequest.Params, "srchfield"); !v.empty()) in.Field = v;
  if (std::string v = ReadSearchParam(aRequest.Params, "srchmethod"); !v.empty()) in.Method = v;
  const std::string sort = ReadSearchParam(aRequest.Params, "sortorder");
  if (SameText(sort, "author")) in.SortOrder = "author";
  else if (SameText(sort, "dewey")) in.SortOrder = "dewey";
  return in;
}

// Each control has an id that its visible label names (the label texts are
// the form's own), so a screen reader announces what the control is for.
std::string SearchForm(const TSearchInput& aIn, std::string_view aQueryLanguage) {
  std::string f =
      "<hr><form action=\"SEARCH\"><table><tr><td><b>&nbsp;&nbsp;<label for=\"srchtext\">";
  f.append(HTMLtext(Tr("Search Text")));
  f.append("</label>&nbsp;&nbsp;</b><input type=\"search\" id=\"srchtext\" name=\"srchtext\" value=\""sv);
  f.append(HTMLattr(aIn.Text));
  f.append("\" required autofocus autocomplete=\"off\" placeholder=\""sv);
  f.append(HTMLattr(Tr("Search terms")));
  f.append("\"/>&nbsp;&nbsp;<input type=\"submit\" value=\""sv);
  f.append(HTMLattr(Tr("Search")));
  f.append("\"/></td></tr><tr><td><label for=\"srchfield\">"sv);
  f.append(HTMLtext(Tr("Field to Search")));
  f.append("</label>&nbsp;<select id=\"srchfield\" name=\"srchfield\">"sv);
  for (const std::string_view field : kFields) {
    f.append("  <option value=\""sv).append(field).append("\""sv);
    f.append(SelectedMark(aIn.Field, field)).append(">"sv);
    f.append(HTMLtext(FieldText(field))).append("</option>"sv);
  }
  f.append("</select>&nbsp;<label for=\"srchmethod\">"sv).append(HTMLtext(Tr("Search Method")));
  f.append("</label>&nbsp;<select id=\"srchmethod\" name=\"srchmethod\">"sv);
  for (std::int32_t m = 0; m < kMethodsOffered; ++m) {
    const std::string number = std::to_string(m);
    f.append("  <option value=\""sv).append(number).append("\""sv);
    f.append(SelectedMark(aIn.Method, number)).append(">"sv);
    f.append(HTMLtext(MethodName(m))).append("</option>"sv);
  }
  f.append("</select>&nbsp;<label for=\"sortorder\">"sv).append(HTMLtext(Tr("Results sorted by")));
  f.append("</label>&nbsp;<select id=\"sortorder\" name=\"sortorder\">"sv);
  f.append("  <option value=\"title\""sv).append(SelectedMark(aIn.SortOrder, "title"));
  f.append(">"sv).append(HTMLtext(Tr("Title"))).append("</option>"sv);
  f.append("  <option value=\"author\""sv).append(SelectedMark(aIn.SortOrder, "author"));
  f.append(">"sv).append(HTMLtext(Tr("Author"))).append("</option>"sv);
  f.append("  <option value=\"dewey\""sv).append(SelectedMark(aIn.SortOrder, "dewey"));
  f.append(">"sv).append(HTMLtext(Tr("Call Number"))).append("</option>"sv);
  f.append("</select></td></tr></table>"sv);
  // The language the reader chose stays with the next search.
  if (!aQueryLanguage.empty())
    f.append("<input type=\"hidden\" name=\"lang\" value=\""sv).append(HTMLattr(aQueryLanguage)).append("\">"sv);
  f.append("</form><hr>"sv);
  return f;
}

std::string GroupHeading(char aGroup) {
  switch (aGroup) {
    // Second level: the page's only heading above them is the library's name.
    case '1': return "<h2>" + HTMLtext(Tr("Exact Title Match")) + "</h2>";
    case '2': return "<h2>" + HTMLtext(Tr("Found at start of Title")) + "</h2>";
    case '3': return "<h2>" + HTMLtext(Tr("Found somewhere in title")) + "</h2>";
    case '4': return "<h2>" + HTMLtext(Tr("Found elsewhere in record")) + "</h2>";
    default: return {};
  }
}

// The values a listing reads of each copy, found in one pass over its children.
enum TCopyField : std::size_t { kTitle, kAuthor, kDewey, kGmd, kIsbn, kUrl, kCopyFields };
constexpr std::string_view kCopyFieldNames[kCopyFields] = {"title", "author", "dewey", "gmd", "isbn", "url"};
// And of its attributes, found in one pass over them.
// (In the order the main server writes them, which makes the pass shortest.)
enum TCopyAttr : std::size_t { kCC, kID, kLocID, kLibID, kMatch, kCopyAttrs };
constexpr std::string_view kCopyAttrNames[kCopyAttrs] = {"CC", "ID", "LocID", "LibID", "Match"};

// One copy of the reply: where its values lie in the reply, which title it
// is a copy of, and where its sort key lies in the page's one buffer of keys.
struct TSortEntry {
  const char* Stored[kCopyFields];  // still escaped; null for a missing value
  const char* Attrs[kCopyAttrs];    // the same
  std::size_t KeyAt = 0;            // where its key starts in TListing::Keys
  std::uint32_t Title = 0;          // index into TListing::Counts
  char Group = '-';                 // first character of the title sort's key
};

// The copies of a reply, read once: their titles' counts and sort keys.
struct TListing {
  std::vector<TSortEntry> Entries;
  std::vector<TNarrowCopy> Copies;  // one per entry, as narrowing reads them
  std::vector<TCC> Counts;  // one per title (CC)
  std::string Keys;         // every sort key, each ended by a NUL for strcoll
};

// Appends aText in lower case (ASCII letters; the key only orders).
void AppendLower(std::string& aOut, std::string_view aText) {
  const std::size_t at = aOut.size();
  aOut.append(aText);
  const auto from = aOut.begin() + static_cast<std::ptrdiff_t>(at);
  std::transform(from, aOut.end(), from, AsciiLower);
}

// A copy's element: "resource" in any case (nearly always as written).
bool IsResource(const char* aName) {
  return std::strcmp(aName, "resource") == 0 || SameText(aName, "resource");
}

TListing ReadListing(IXMLNode aRoot, std::string_view aSortOrder) {
  TListing list;
  std::vector<std::pair<std::int32_t, std::uint32_t>> byCC;  // CC, entry
  std::string scratch;
  const bool byAuthor = aSortOrder == "author", byDewey = aSortOrder == "dewey";
  std::size_t children = 0;
  for (IXMLNode child = aRoot.first_child(); child; child = child.next_sibling()) ++children;
  list.Entries.reserve(children);
  list.Copies.reserve(children);
  byCC.reserve(children);
  list.Keys.reserve(children * 48);  // most keys are a title, "3-" before it
  for (IXMLNode child = aRoot.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element || !IsResource(child.name())) continue;
    TSortEntry& e = list.Entries.emplace_back();
    XMLstoredValues(child, kCopyFieldNames, e.Stored);
    XMLstoredAttrs(child, kCopyAttrNames, e.Attrs);
    const std::int32_t cc = XMLstrToInt(XMLstoredValue(e.Attrs[kCC], scratch, false), 0);
    byCC.emplace_back(cc, static_cast<std::uint32_t>(list.Entries.size() - 1));
    TNarrowCopy& copy = list.Copies.emplace_back();
    copy.CC = cc;
    copy.Type = XMLstoredValue(e.Stored[kGmd], scratch);
    copy.Library = XMLstoredValue(e.Attrs[kLibID], scratch);
    // On the shelf: in its own library (compared as the readers give both).
    copy.OnShelf = SameText(copy.Library, XMLstoredValue(e.Attrs[kLocID], scratch));
    e.KeyAt = list.Keys.size();
    if (byAuthor) {
      AppendLower(list.Keys, XMLstoredValue(e.Stored[kAuthor], scratch));
    } else if (byDewey) {
      AppendLower(list.Keys, XMLstoredValue(e.Stored[kDewey], scratch));
    } else {
      const std::string_view match = XMLstoredValue(e.Attrs[kMatch], scratch);
      if (!match.empty()) e.Group = match.front();
      AppendLower(list.Keys, match);
      list.Keys.push_back('-');
      AppendLower(list.Keys, XMLstoredValue(e.Stored[kTitle], scratch));
    }
    list.Keys.push_back('\0');
  }
  // Copies of one title share its CC: counted together, in any order.
  std::sort(byCC.begin(), byCC.end());
  for (std::size_t i = 0; i < byCC.size(); ++i) {
    const bool avail = list.Copies[byCC[i].second].OnShelf;
    if (i == 0 || byCC[i].first != byCC[i - 1].first) list.Counts.emplace_back(avail);
    else list.Counts.back().Add(avail);
    list.Entries[byCC[i].second].Title = static_cast<std::uint32_t>(list.Counts.size() - 1);
  }
  return list;
}

// About what one listed title adds to the page (most add 400 to 600 bytes).
constexpr std::size_t kArticleBytes = 640;

// What every listed title of a page shares: texts translated and escaped
// once, the author link's fixed tail, the copy counts' texts met so far.
struct TArticleParts {
  std::string NoTitle, LinkText, NoCoverAlt, DeweyName, AuthorName;
  std::string AuthorLinkTail;  // after the author: field, method, sort, language
  std::string Keep;
  struct TCountText {
    std::int32_t Avail, Total;
    std::string Text;
  };
  std::vector<TCountText> CountTexts;
  std::string Scratch[kCopyFields];

  const std::string& CountText(const TCC& aCount) {
    for (const TCountText& t : CountTexts)
      if (t.Avail == aCount.Avail() && t.Total == aCount.Total()) return t.Text;
    // The plural follows the copies on the shelf ("1 of 3", "0 of 3").
    std::string text =
        HTMLtext(TrFormat(TrN("( %1$d of %2$d available )", "( %1$d of %2$d available )",
                              static_cast<unsigned long>(aCount.Avail())),
                          {std::to_string(aCount.Avail()), std::to_string(aCount.Total())}));
    return CountTexts.push_back({aCount.Avail(), aCount.Total(), std::move(text)}), CountTexts.back().Text;
  }
};

TArticleParts ArticleParts(const TSearchInput& aIn) {
  TArticleParts p;
  p.NoTitle = HTMLtext(Tr(kNoTitle));
  p.LinkText = HTMLtext(Tr("Link"));
  p.NoCoverAlt = HTMLattr(CoverAlt(kNoCoverURL, ""));
  p.DeweyName = HTMLtext(FieldDisplayName("dewey"));
  p.AuthorName = HTMLtext(FieldDisplayName("author"));
  const std::string link = SearchLink("", "", aIn.Method, aIn.SortOrder, "author", "");
  p.AuthorLinkTail = link.substr(link.find('&')) + aIn.Keep;
  p.Keep = aIn.Keep;
  return p;
}

// One listed title: its first copy in sorted order and its copy counts.
// Its lines go to aOut, each after CR LF as AddToBody writes them.
void AddArticle(std::string& aOut, TArticleParts& aParts, const TSortEntry& aFirst, const TCC& aCount,
                const TImageFolder& aImages) {
  auto value = [&](TCopyField aField) {
    return XMLstoredValue(aFirst.Stored[aField], aParts.Scratch[aField]);
  };
  const std::string_view title = value(kTitle);
  std::string scratch;
  const std::int32_t id = XMLstrToInt(XMLstoredValue(aFirst.Attrs[kID], scratch, false), 0);
  char number[16];
  const auto idEnd = std::to_chars(number, number + sizeof number, id).ptr;
  aOut.append("\r\n<article style=\"width:90%; \">\r\n<b><a href=\"DETAIL?id="sv)
      .append(number, idEnd)
      .append(aParts.Keep)
      .append("\">"sv);
  // A link needs a text to be found and followed: a record without a title says so.
  if (title.empty()) aOut.append(aParts.NoTitle);
  else AppendHTMLtext(aOut, title);
  aOut.append("</a></b>\r\n  <em>"sv).append(aParts.CountText(aCount)).append("</em>"sv);
  if (const std::string link = MakeLink(value(kUrl)); !link.empty()) {
    aOut.append("\r\n<a href=\""sv);
    AppendHTMLattr(aOut, link);
    aOut.append("\">"sv).append(aParts.LinkText).append("</a> "sv);
  }
  aOut.append("\r\n<table><tr>\r\n<td>\r\n<img src=\""sv);
  const std::string cover = CoverURL(aImages, id, value(kIsbn));
  AppendHTMLattr(aOut, cover);
  aOut.append("\" alt=\""sv);
  if (cover == kNoCoverURL) aOut.append(aParts.NoCoverAlt);
  else AppendHTMLattr(aOut, CoverAlt(cover, title));
  aOut.append("\" width=\"74\" height=\"120\">&nbsp;&nbsp;\r\n</td><td><table>"sv);
  if (const std::string gmd = Underscored(value(kGmd)); !gmd.empty()) {
    aOut.append("\r\n<tr><td>"sv).append(aParts.DeweyName).append("</td><td>"sv);
    AppendHTMLtext(aOut, value(kDewey));
    aOut.append("  [ "sv);
    AppendHTMLtext(aOut, gmd);
    aOut.append(" ]<br></td></tr>"sv);
  }
  if (const std::string_view author = value(kAuthor); !author.empty()) {
    aOut.append("\r\n<tr><td>"sv).append(aParts.AuthorName).append("</td><td><a href=\"/SEARCH?srchtext="sv);
    AppendURLencoded(aOut, author);
    aOut.append(aParts.AuthorLinkTail).append("\">"sv);
    AppendHTMLtext(aOut, author);
    aOut.append("</a><br></td></tr>"sv);
  }
  aOut.append("\r\n</table></td>\r\n</tr></table>\r\n</article>"sv);
}

// The summary line: the titles listed, and the copies after them where a
// title has more than one (a reader counts titles, the reply counts copies).
std::string Summary(const TSearchInput& aIn, std::int32_t aMethod, std::size_t aTitles,
                    std::size_t aCopies) {
  const std::string text =
      ReplaceAll(ReplaceAll(aIn.Text, " -", " " + TrC("search operator", "NOT") + " "), " +",
                 " " + TrC("search operator", "OR") + " ");
  // The line is markup of the catalogue's own (its "->" included).
  std::string line = TrFormat(
      TrN("\"%1$s\" search for \"%2$s\" in \"%3$s\" -> %4$s title",
          "\"%1$s\" search for \"%2$s\" in \"%3$s\" -> %4$s titles", aTitles),
      {"<b>" + HTMLtext(MethodName(aMethod)) + "</b>", "<b>" + HTMLtext(text) + "</b>",
       "<b>" + HTMLtext(FieldText(aIn.Field)) + "</b>", "<b>" + std::to_string(aTitles) + "</b>"});
  if (aCopies != aTitles)
    line.append(" "sv).append(TrFormat(TrN("(%1$s copy)", "(%1$s copies)", aCopies),
                                     {std::to_string(aCopies)}));
  return line;
}

// The results: aList, read from aRoot.
void AddResults(THTML5& aPage, const TSearchInput& aIn, std::int32_t aMethod, IXMLNode aRoot,
                const TListing& list) {
  const IXMLNode root = aRoot;
  // One section holds the summary and the titles; it is closed after the
  // list. Its lines are written straight into the page's body, with room
  // made for them first.
  std::string& out = aPage.Body();
  out.reserve(out.size() + 256 + list.Counts.size() * kArticleBytes);
  out.append("\r\n<section>"sv);
  if (XMLfindNode(root, "info", false))
    out.append("\r\n"sv).append(Summary(aIn, aMethod, list.Counts.size(), list.Entries.size()));
  // The sort moves pointers; the keys were made once.
  std::vector<const TSortEntry*> sorted;
  sorted.reserve(list.Entries.size());
  for (const TSortEntry& entry : list.Entries) sorted.push_back(&entry);
  // Case-insensitive order by the locale's collation rules.
  const char* keys = list.Keys.data();
  std::stable_sort(sorted.begin(), sorted.end(), [keys](const TSortEntry* aLeft, const TSortEntry* aRight) {
    return std::strcoll(keys + aLeft->KeyAt, keys + aRight->KeyAt) < 0;
  });

  const bool titleSort = aIn.SortOrder == "title";
  if (!titleSort) out.append("\r\n<hr>"sv);
  const TImageFolder images(gAppInfo->FolderImage());
  TArticleParts parts = ArticleParts(aIn);
  std::vector<bool> listed(list.Counts.size());
  char previousGroup = '0';
  for (const TSortEntry* entry : sorted) {
    if (listed[entry->Title]) continue;
    listed[entry->Title] = true;
    if (titleSort && entry->Group != previousGroup) {
      out.append("\r\n<hr>"sv);
      if (std::string heading = GroupHeading(entry->Group); !heading.empty())
        out.append("\r\n"sv).append(heading);
      previousGroup = entry->Group;
    }
    AddArticle(out, parts, *entry, list.Counts[entry->Title], images);
  }
  out.append("\r\n</section>"sv);
}

// Everything that makes a search's reply: identical keys may share one.
std::string SearchKey(const TPageRequest& aRequest, const TQXsearchRequest& aSearch) {
  std::string key = "search|" + aRequest.QXhost + "|" + std::to_string(aRequest.QXport) + "|" +
                    QXencodeValue(aSearch.Query);
  for (std::size_t i = 0; i < aSearch.Words.size(); ++i)
    key.append("|"sv).append(QXencodeValue(aSearch.Words[i])).append("|"sv).append(QXencodeValue(aSearch.Fields[i]));
  for (const std::uint8_t join : aSearch.Joins) key.append("|"sv).append(std::to_string(join));
  key.append("|"sv).append(QXencodeValue(aSearch.Collections));
  key.append(aSearch.HideLost ? "|1" : "|0").append(aSearch.HideOrdered ? "|1" : "|0");
  key.append("|"sv).append(std::to_string(aSearch.MaxCount)).append("|"sv).append(std::to_string(aSearch.Method));
  return key;
}

// The same search asked of the catalogue copy: its slots, method and sort,
// the limit, the collections searched and the copies the main server would
// leave out.
TStoreQuery CopyQuery(const TSearchInput& aIn, const TQXsearchRequest& aSearch) {
  TStoreQuery q;
  q.Words = aSearch.Words;
  q.Fields = aSearch.Fields;
  q.Joins = aSearch.Joins;
  q.Method = aSearch.Method;
  q.SortOrder = aIn.SortOrder;
  q.MaxTitles = aSearch.MaxCount;
  if (aSearch.HideLost) q.HiddenLocations.push_back(std::to_string(gSvrInfo->LibLostID()));
  if (aSearch.HideOrdered) q.HiddenLocations.push_back(std::to_string(gSvrInfo->LibOrderedID()));
  for (const std::string& item : SplitString(aSearch.Collections, ","))
    if (std::int32_t c = 0; TryStrToInt(Trim(item), c)) q.Collections.push_back(c);
  return q;
}

// --- Reading aids: did you mean, narrowing (their own files) ---

TSearchLinkParts LinkParts(const TSearchInput& aIn) {
  return {aIn.Field, aIn.Method, aIn.SortOrder, aIn.Keep};
}

bool ListsNothing(const IXMLDocument& aReply) {
  const IXMLNode root = aReply->document_element();
  for (IXMLNode child = root.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && SameText(child.name(), "resource")) return false;
  return true;
}

// A search that found nothing offers corrections of its unknown words.
void AddDidYouMean(THTML5& aPage, const TPageRequest& aRequest, const TSearchInput& aIn,
                   const TQXsearchRequest& aSearch) {
  if (std::string suggest = DidYouMean(aRequest, aSearch.Query, LinkParts(aIn)); !suggest.empty())
    aPage.AddToBody(suggest);
}

// The results of aReply, narrowed as the request chose, after the
// narrowing's own links (long lists only).
void AddNarrowedResults(THTML5& aPage, const TPageRequest& aRequest, const TSearchInput& aIn, std::int32_t aMethod,
                        const IXMLDocument& aReply) {
  // The reply is read once, for the narrowing and the listing both.
  TListing listing = ReadListing(aReply->document_element(), aIn.SortOrder);
  const TNarrowedList list = NarrowList(aRequest, aReply, listing.Copies, aIn.Text, LinkParts(aIn));
  if (!list.Nav.empty()) aPage.AddToBody(list.Nav);
  // A narrowed list is a reply of its own.
  if (list.Reply != aReply) listing = ReadListing(list.Reply->document_element(), aIn.SortOrder);
  AddResults(aPage, aIn, aMethod, list.Reply->document_element(), listing);
}

}  // namespace

std::string SearchFormFor(const TPageRequest& aRequest) {
  return SearchForm(TSearchInput{}, aRequest.QueryLanguage);
}

std::string MethodName(std::int32_t aMethod) {
  switch (aMethod) {
    case 0: return Tr("Whole Word");
    case 1: return Tr("Start of Word");
    case 2: return Tr("Anywhere in Text");
    case 3: return Tr("Start of Line");
    case 4: return Tr("Exact Text Match");
    default: return {};
  }
}

std::string SelectedMark(std::string_view aValue, std::string_view aOption) {
  return SameText(aValue, aOption) ? " selected=selected" : "";
}

TQuerySlots SplitQuery(std::string_view aText, std::string_view aField) {
  std::string text(aText);
  while (text.find("  ") != std::string::npos) text = ReplaceAll(text, "  ", " ");
  text = UpperCase(Trim(text));

  std::vector<std::string> plain;
  std::vector<std::pair<std::string, std::uint8_t>> signed_words;
  if (!text.empty()) {
    for (const std::string& word : SplitString(text, " ")) {
      if (word.front() == '-' || word.front() == '+') {
        if (word.size() > 1) signed_words.emplace_back(word.substr(1), word.front() == '-' ? 3 : 2);
      } else {
        plain.push_back(word);
      }
    }
  }

  TQuerySlots slots;
  slots.F.fill(std::string(aField));
  constexpr std::size_t kSlots = 4;
  const std::size_t signedSlots = std::min<std::size_t>(signed_words.size(), kSlots - 1);
  const std::size_t plainSlots = kSlots - signedSlots;  // at least slot 1
  for (std::size_t i = 0; i < plain.size(); ++i)
    slots.W[std::min(i, plainSlots - 1)].append(" "sv).append(plain[i]);
  for (std::size_t i = 0; i < signed_words.size(); ++i) {
    const std::size_t slot = plainSlots + std::min(i, signedSlots - 1);
    if (slots.W[slot].empty()) slots.B[slot - 1] = signed_words[i].second;
    slots.W[slot].append(" "sv).append(signed_words[i].first);
  }
  return slots;
}

THTTPAnswer DoSearchPage(const TPageRequest& aRequest) {
  TTraceScope trace("Search");
  THTML5 page(TrC("page title", "Search"), Tr("Quirolex Library System Search"));
  TSearchInput in = ReadInput(aRequest);
  in.Keep = HTMLattr(KeepLanguage(aRequest.QueryLanguage));
  page.AddToHeader(PageHeader("", aRequest.QueryLanguage));
  page.AddToFooter(PageFooter());
  AddLanguageParts(page, aRequest);
  AddSearchBoxLink(page);
  page.AddToHeader(SearchForm(in, aRequest.QueryLanguage));
  THTTPAnswer answer;
  if (in.Text.empty()) {
    page.AddToHeader(HTMLtext(Tr("Please enter your Search text OR login for more options")));
    answer.Body = page.ThePage();
    return answer;
  }

  // Tabs, history and screen readers tell one search from another by it.
  page.SetTitle(PageTitle(TrFormat(TrC("page title", "%1$s: search results"), {in.Text}), gSvrInfo->Owner()));
  IXMLDocument reply;
  XMLnewDoc(reply);
  const TWebSettings& web = *aRequest.Web;
  TQXsearchRequest search;
  search.Query = ReplaceAll(in.Text, "+", " ");
  const TQuerySlots s = SplitQuery(search.Query, in.Field);
  search.Words = s.W;
  search.Fields = s.F;
  search.Joins = s.B;
  search.Collections = web.Collections;
  search.HideLost = web.HideLost;
  search.HideOrdered = web.HideOrdered;
  search.MaxCount = web.MaxResults;
  search.Method = StrToIntDef(in.Method, 1);
  const TQXstatus status =
      AskMainServer(aRequest, SearchKey(aRequest, search), reply,
                    [&](const TQXcall& aCall, const IXMLDocument& aInto) {
                      return gComms->QXsearch(aRequest.QXhost, aRequest.QXport, search, aInto, aCall);
                    });
  if (status.Answered()) {
    if (aRequest.Copy && aRequest.Copy->Writer()) aRequest.Copy->Writer()->OfferList(reply);
  } else if (AnswerFromCopy(aRequest, status)) {
    IXMLDocument copy;
    XMLnewDoc(copy);
    if (const TStoreAnswer found = aRequest.Copy->Reader()->Search(CopyQuery(in, search), copy); found.Found) {
      page.AddToBody(CopyNoticeSection(found.Newest));
      AddNarrowedResults(page, aRequest, in, search.Method, copy);
      return CopyAnswer(page.ThePage());
    }
    AddDidYouMean(page, aRequest, in, search);
  }
  if (!status.Answered()) {
    // The reader keeps the form, with the notice where the results go.
    page.AddToBody(NotAnsweringSection());
    return NotAnsweringAnswer(aRequest, page.ThePage());
  }
  if (ListsNothing(reply)) AddDidYouMean(page, aRequest, in, search);
  AddNarrowedResults(page, aRequest, in, search.Method, reply);
  answer.Body = page.ThePage();
  return answer;
}
