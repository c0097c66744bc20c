// The search page: the search form, and for a search text the main server's
// results listed once per title with their copy counts, grouped by how well
// the title matched when they are sorted by title.
#include "QXwwwSVCpageSearch.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "QXwwwSVCpageParts.h"
#include "kxApplicationInfo.h"
#include "kxLog.h"
#include "kxStrings.h"
#include "kxXMLutils.h"
#include "qxComms.h"
#include "qxConst.h"
#include "qxSvrInfo.h"
#include "qxVars.h"

namespace {

// The fields the form offers, in the order shown.
constexpr std::string_view kFields[] = {"searchable", "title",   "series", "author",   "dewey",
                                        "subject",    "genre",   "tags",   "publisher"};
constexpr std::int32_t kMethodsOffered = 3;  // 0 to 2
constexpr std::string_view kNoTitle = "(no title)";

struct TSearchInput {
  std::string Text;       // as the form shows it
  std::string Field = "searchable";
  std::string Method = "1";
  std::string SortOrder = "title";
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
  in.Text = ReadSearchParam(aRequest.Params, "srchtext");
  if (std::string v = ReadSearchParam(aRequest.Params, "srchfield"); !v.empty()) in.Field = v;
  if (std::string v = ReadSearchParam(aRequest.Params, "srchmethod"); !v.empty()) in.Method = v;
  const std::string sort = ReadSearchParam(aRequest.Params, "sortorder");
  if (SameText(sort, "author")) in.SortOrder = "author";
  else if (SameText(sort, "dewey")) in.SortOrder = "dewey";
  return in;
}

// Each control has an id that its visible label names (the label texts are
// the form's own), so a screen reader announces what the control is for.
std::string SearchForm(const TSearchInput& aIn) {
  std::string f =
      "<hr><form action=\"SEARCH\"><table><tr><td><b>&nbsp;&nbsp;<label for=\"srchtext\">"
      "Search Text</label>&nbsp;&nbsp;</b>"
      "<input type=\"search\" id=\"srchtext\" name=\"srchtext\" value=\"";
  f.append(HTMLattr(aIn.Text));
  f.append(
      "\" required autofocus autocomplete=\"off\" placeholder=\"Search terms\"/>&nbsp;&nbsp;"
      "<input type=\"submit\" value=\"Search\"/></td></tr><tr>"
      "<td><label for=\"srchfield\">Field to Search</label>&nbsp;"
      "<select id=\"srchfield\" name=\"srchfield\">");
  for (const std::string_view field : kFields) {
    f.append("  <option value=\"").append(field).append("\"");
    f.append(SelectedMark(aIn.Field, field)).append(">");
    f.append(HTMLtext(FieldLabel(field))).append("</option>");
  }
  f.append(
      "</select>&nbsp;<label for=\"srchmethod\">Search Method</label>&nbsp;"
      "<select id=\"srchmethod\" name=\"srchmethod\">");
  for (std::int32_t m = 0; m < kMethodsOffered; ++m) {
    const std::string number = std::to_string(m);
    f.append("  <option value=\"").append(number).append("\"");
    f.append(SelectedMark(aIn.Method, number)).append(">");
    f.append(MethodName(m)).append("</option>");
  }
  f.append(
      "</select>&nbsp;<label for=\"sortorder\">Results sorted by</label>&nbsp;"
      "<select id=\"sortorder\" name=\"sortorder\">");
  f.append("  <option value=\"title\"").append(SelectedMark(aIn.SortOrder, "title"));
  f.append(">Title</option>");
  f.append("  <option value=\"author\"").append(SelectedMark(aIn.SortOrder, "author"));
  f.append(">Author</option>");
  f.append("  <option value=\"dewey\"").append(SelectedMark(aIn.SortOrder, "dewey"));
  f.append(">Call Number</option>");
  f.append("</select></td></tr></table></form><hr>");
  return f;
}

// Elements among the children of aNode (the reply's own count of results).
int ElementChildren(IXMLNode aNode) {
  int n = 0;
  for (IXMLNode c = aNode.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) ++n;
  return n;
}

std::string GroupHeading(char aGroup) {
  switch (aGroup) {
    // Second level: the page's only heading above them is the library's name.
    case '1': return "<h2>Exact Title Match</h2>";
    case '2': return "<h2>Found at start of Title</h2>";
    case '3': return "<h2>Found somewhere in title</h2>";
    case '4': return "<h2>Found elsewhere in record</h2>";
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
  line("<b><a href=\"DETAIL?id=", std::to_string(id), "\">",
       title.empty() ? std::string(kNoTitle) : HTMLtext(title), "</a></b>");
  line("  <em>( ", std::to_string(aCount.Avail()), " of ", std::to_string(aCount.Total()),
       " available )</em>");
  if (const std::string link = MakeLink(XMLgetStr(res, "url", "")); !link.empty())
    line("<a href=\"", HTMLattr(link), "\">Link</a> ");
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
         SearchLink("", "", aIn.Method, aIn.SortOrder, "author", author), "\">", HTMLtext(author),
         "</a><br></td></tr>");
  line("</table></td>");
  line("</tr></table>");
  line("</article>");
  aPage.AddToBody(std::string_view(out).substr(2));  // AddToBody writes the first CR LF
}

void AddResults(THTML5& aPage, const TSearchInput& aIn, std::int32_t aMethod,
                const IXMLDocument& aReply) {
  const IXMLNode root = aReply->document_element();
  // One section holds the summary and the titles; it is closed after the list.
  aPage.AddToBody("<section>");
  if (XMLfindNode(root, "info", false)) {
    aPage.AddToBody("\"<b>" + MethodName(aMethod) + "</b>\" search for \"<b>" +
                    HTMLtext(ReplaceAll(ReplaceAll(aIn.Text, " -", " NOT "), " +", " OR ")) +
                    "</b>\" in \"<b>" + HTMLtext(FieldLabel(aIn.Field)) + "</b>\" -> <b>" +
                    std::to_string(ElementChildren(root) - 2) + "</b> results");
  }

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
  // The sort moves pointers, not the entries' strings.
  std::vector<const TSortEntry*> sorted;
  sorted.reserve(entries.size());
  for (const TSortEntry& entry : entries) sorted.push_back(&entry);
  std::stable_sort(sorted.begin(), sorted.end(), KeyLess);

  const bool titleSort = aIn.SortOrder == "title";
  if (!titleSort) aPage.AddToBody("<hr>");
  const TImageFolder images(gAppInfo->FolderImage());
  const std::string deweyName = HTMLtext(gSvrInfo->xxGetDispName("resource", "dewey"));
  const std::string authorName = HTMLtext(gSvrInfo->xxGetDispName("resource", "author"));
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

}  // namespace

std::string MethodName(std::int32_t aMethod) {
  switch (aMethod) {
    case 0: return "Whole Word";
    case 1: return "Start of Word";
    case 2: return "Anywhere in Text";
    case 3: return "Start of Line";
    case 4: return "Exact Text Match";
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
  THTML5 page("Search", "Quirolex Library System Search");
  const TSearchInput in = ReadInput(aRequest);
  page.AddToHeader(PageHeader(""));
  page.AddToFooter(PageFooter());
  page.AddToHeader(SearchForm(in));
  THTTPAnswer answer;
  if (in.Text.empty()) {
    page.AddToHeader("Please enter your Search text OR login for more options");
    answer.Body = page.ThePage();
    return answer;
  }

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
  const TQXstatus status = AskMainServer(aRequest, [&](const TQXcall& aCall) {
    return gComms->QXsearch(aRequest.QXhost, aRequest.QXport, search, reply, aCall);
  });
  if (!status.Answered()) {
    // The reader keeps the form, with the notice where the results go.
    page.AddToBody(NotAnsweringSection());
    return NotAnsweringAnswer(aRequest, page.ThePage());
  }
  AddResults(page, in, search.Method, reply);
  answer.Body = page.ThePage();
  return answer;
}
