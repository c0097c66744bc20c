// The search page: the search form, and for a search text the main server's
// results listed once per title with their copy counts, grouped by how well
// the title matched when they are sorted by title.
#include "pages/QXwwwSVCpageSearch.h"

#include <algorithm>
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
#include "kxXMLutils.h"
#include "qxComms.h"
#include "qxConst.h"
#include "qxSvrInfo.h"
#include "qxVars.h"

namespace {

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
  f.append("</label>&nbsp;&nbsp;</b><input type=\"search\" id=\"srchtext\" name=\"srchtext\" value=\"");
  f.append(HTMLattr(aIn.Text));
  f.append("\" required autofocus autocomplete=\"off\" placeholder=\"");
  f.append(HTMLattr(Tr("Search terms")));
  f.append("\"/>&nbsp;&nbsp;<input type=\"submit\" value=\"");
  f.append(HTMLattr(Tr("Search")));
  f.append("\"/></td></tr><tr><td><label for=\"srchfield\">");
  f.append(HTMLtext(Tr("Field to Search")));
  f.append("</label>&nbsp;<select id=\"srchfield\" name=\"srchfield\">");
  for (const std::string_view field : kFields) {
    f.append("  <option value=\"").append(field).append("\"");
    f.append(SelectedMark(aIn.Field, field)).append(">");
    f.append(HTMLtext(FieldText(field))).append("</option>");
  }
  f.append("</select>&nbsp;<label for=\"srchmethod\">").append(HTMLtext(Tr("Search Method")));
  f.append("</label>&nbsp;<select id=\"srchmethod\" name=\"srchmethod\">");
  for (std::int32_t m = 0; m < kMethodsOffered; ++m) {
    const std::string number = std::to_string(m);
    f.append("  <option value=\"").append(number).append("\"");
    f.append(SelectedMark(aIn.Method, number)).append(">");
    f.append(HTMLtext(MethodName(m))).append("</option>");
  }
  f.append("</select>&nbsp;<label for=\"sortorder\">").append(HTMLtext(Tr("Results sorted by")));
  f.append("</label>&nbsp;<select id=\"sortorder\" name=\"sortorder\">");
  f.append("  <option value=\"title\"").append(SelectedMark(aIn.SortOrder, "title"));
  f.append(">").append(HTMLtext(Tr("Title"))).append("</option>");
  f.append("  <option value=\"author\"").append(SelectedMark(aIn.SortOrder, "author"));
  f.append(">").append(HTMLtext(Tr("Author"))).append("</option>");
  f.append("  <option value=\"dewey\"").append(SelectedMark(aIn.SortOrder, "dewey"));
  f.append(">").append(HTMLtext(Tr("Call Number"))).append("</option>");
  f.append("</select></td></tr></table>");
  // The language the reader chose stays with the next search.
  if (!aQueryLanguage.empty())
    f.append("<input type=\"hidden\" name=\"lang\" value=\"").append(HTMLattr(aQueryLanguage)).append("\">");
  f.append("</form><hr>");
  return f;
}

// Elements among the children of aNode.
int ElementChildren(IXMLNode aNode) {
  int n = 0;
  for (IXMLNode c = aNode.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) ++n;
  return n;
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

struct TSortEntry {
  std::string Key;
  std::string Folded;  // Key in lower case, made once for the sort
  std::string Title;   // read once: the key and the listing both need it
  std::int32_t CC = 0;
  IXMLNode Resource;
};

// Case-insensitive order by the locale's collation rules.
bool KeyLess(const TSortEntry* aLeft, const TSortEntry* aRight) {
  return std::strcoll(aLeft->Folded.c_str(), aRight->Folded.c_str()) < 0;
}

// About what one listed title adds to the page (most add 400 to 600 bytes).
constexpr std::size_t kArticleBytes = 640;

// One listed title: its first copy in sorted order and its copy counts.
void AddArticle(THTML5& aPage, const TSearchInput& aIn, const TSortEntry& aFirst, const TCC& aCount,
                const TImageFolder& aImages, const std::string& aDeweyName,
                const std::string& aAuthorName) {
  const IXMLNode res = aFirst.Resource;
  const std::string& title = aFirst.Title;
  // The article's lines go into one buffer, each after CR LF as AddToBody
  // writes them, and reach the page in one append.
  std::string out;
  out.reserve(1024);
  auto line = [&out](auto&&... aParts) {
    out.append("\r\n");
    (out.append(aParts), ...);
  };
  const std::int32_t id = XMLgetAttrInt(res, "ID", 0);
  line("<article style=\"width:90%; \">");
  // A link needs a text to be found and followed: a record without a title says so.
  line("<b><a href=\"DETAIL?id=", std::to_string(id), aIn.Keep, "\">",
       title.empty() ? HTMLtext(Tr(kNoTitle)) : HTMLtext(title), "</a></b>");
  // The plural follows the copies on the shelf ("1 of 3", "0 of 3").
  line("  <em>",
       HTMLtext(TrFormat(TrN("( %1$d of %2$d available )", "( %1$d of %2$d available )",
                             static_cast<unsigned long>(aCount.Avail())),
                         {std::to_string(aCount.Avail()), std::to_string(aCount.Total())})),
       "</em>");
  if (const std::string link = MakeLink(XMLgetStr(res, "url", "")); !link.empty())
    line("<a href=\"", HTMLattr(link), "\">", HTMLtext(Tr("Link")), "</a> ");
  line("<table><tr>");
  line("<td>");
  const std::string cover = CoverURL(aImages, id, XMLgetStr(res, "isbn", ""));
  line("<img src=\"", HTMLattr(cover), "\" alt=\"", HTMLattr(CoverAlt(cover, title)),
       "\" width=\"74\" height=\"120\">&nbsp;&nbsp;");
  line("</td><td><table>");
  if (const std::string gmd = Underscored(XMLgetStr(res, "gmd", "")); !gmd.empty())
    line("<tr><td>", aDeweyName, "</td><td>", HTMLtext(XMLgetStr(res, "dewey", "")), "  [ ",
         HTMLtext(gmd), " ]<br></td></tr>");
  if (const std::string author = XMLgetStr(res, "author", ""); !author.empty())
    line("<tr><td>", aAuthorName, "</td><td><a href=\"",
         SearchLink("", "", aIn.Method, aIn.SortOrder, "author", author), aIn.Keep, "\">",
         HTMLtext(author),
         "</a><br></td></tr>");
  line("</table></td>");
  line("</tr></table>");
  line("</article>");
  aPage.AddToBody(std::string_view(out).substr(2));  // AddToBody writes the first CR LF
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
    line.append(" ").append(TrFormat(TrN("(%1$s copy)", "(%1$s copies)", aCopies),
                                     {std::to_string(aCopies)}));
  return line;
}

void AddResults(THTML5& aPage, const TSearchInput& aIn, std::int32_t aMethod,
                const IXMLDocument& aReply) {
  const IXMLNode root = aReply->document_element();
  // One section holds the summary and the titles; it is closed after the list.
  aPage.AddToBody("<section>");

  // Count the copies of each title and make the sort list.
  std::map<std::int32_t, TCC> counters;
  std::vector<TSortEntry> entries;
  entries.reserve(ElementChildren(root));
  for (IXMLNode child = root.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element || !SameText(child.name(), "resource")) continue;
    const std::int32_t cc = XMLgetAttrInt(child, "CC", 0);
    const bool avail =
        SameText(XMLgetAttrStr(child, "LibID", ""), XMLgetAttrStr(child, "LocID", ""));
    if (auto it = counters.find(cc); it != counters.end()) it->second.Add(avail);
    else counters.emplace(cc, TCC(avail));
    std::string title = XMLgetStr(child, "title", "");
    std::string key;
    if (aIn.SortOrder == "author") key = XMLgetStr(child, "author", "");
    else if (aIn.SortOrder == "dewey") key = XMLgetStr(child, "dewey", "");
    else key = XMLgetAttrStr(child, "Match", "") + "-" + title;
    std::string folded = LowerCase(key);
    entries.push_back({std::move(key), std::move(folded), std::move(title), cc, child});
  }
  if (XMLfindNode(root, "info", false))
    aPage.AddToBody(Summary(aIn, aMethod, counters.size(), entries.size()));
  // The sort moves pointers, not the entries' strings.
  std::vector<const TSortEntry*> sorted;
  sorted.reserve(entries.size());
  for (const TSortEntry& entry : entries) sorted.push_back(&entry);
  std::stable_sort(sorted.begin(), sorted.end(), KeyLess);

  const bool titleSort = aIn.SortOrder == "title";
  if (!titleSort) aPage.AddToBody("<hr>");
  const TImageFolder images(gAppInfo->FolderImage());
  const std::string deweyName = HTMLtext(FieldDisplayName("dewey"));
  const std::string authorName = HTMLtext(FieldDisplayName("author"));
  std::set<std::int32_t> listed;
  aPage.ReserveBody(counters.size() * kArticleBytes);
  char previousGroup = '0';
  for (const TSortEntry* entry : sorted) {
    if (!listed.insert(entry->CC).second) continue;
    if (titleSort) {
      const char group = entry->Key.front();  // never empty: it holds the "-"
      if (group != previousGroup) {
        aPage.AddToBody("<hr>");
        if (std::string heading = GroupHeading(group); !heading.empty()) aPage.AddToBody(heading);
        previousGroup = group;
      }
    }
    AddArticle(aPage, aIn, *entry, counters.at(entry->CC), images, deweyName, authorName);
  }
  aPage.AddToBody("</section>");
}

// Everything that makes a search's reply: identical keys may share one.
std::string SearchKey(const TPageRequest& aRequest, const TQXsearchRequest& aSearch) {
  std::string key = "search|" + aRequest.QXhost + "|" + std::to_string(aRequest.QXport) + "|" +
                    QXencodeValue(aSearch.Query);
  for (std::size_t i = 0; i < aSearch.Words.size(); ++i)
    key.append("|").append(QXencodeValue(aSearch.Words[i])).append("|").append(QXencodeValue(aSearch.Fields[i]));
  for (const std::uint8_t join : aSearch.Joins) key.append("|").append(std::to_string(join));
  key.append("|").append(QXencodeValue(aSearch.Collections));
  key.append(aSearch.HideLost ? "|1" : "|0").append(aSearch.HideOrdered ? "|1" : "|0");
  key.append("|").append(std::to_string(aSearch.MaxCount)).append("|").append(std::to_string(aSearch.Method));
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
  const TNarrowedList list = NarrowList(aRequest, aReply, aIn.Text, LinkParts(aIn));
  if (!list.Nav.empty()) aPage.AddToBody(list.Nav);
  AddResults(aPage, aIn, aMethod, list.Reply);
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
    slots.W[std::min(i, plainSlots - 1)].append(" ").append(plain[i]);
  for (std::size_t i = 0; i < signed_words.size(); ++i) {
    const std::size_t slot = plainSlots + std::min(i, signedSlots - 1);
    if (slots.W[slot].empty()) slots.B[slot - 1] = signed_words[i].second;
    slots.W[slot].append(" ").append(signed_words[i].first);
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
