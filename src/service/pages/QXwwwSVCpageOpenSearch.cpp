// The OpenSearch description, its link in the head, and /suggest.
#include "pages/QXwwwSVCpageOpenSearch.h"

#include <cstdio>

#include "copy/QXwwwSVCcatalogueCopy.h"
#include "kxHTML.h"
#include "kxMessages.h"
#include "kxStrings.h"
#include "kxUnicode.h"
#include "pages/QXwwwSVCpageParts.h"
#include "qxSvrInfo.h"

namespace {

// At most this many completions, as browsers show them.
constexpr std::size_t kMostSuggestions = 10;
// A longer text is no search being typed: it gets an empty list.
constexpr std::size_t kLongestTyped = 200;
// OpenSearch: ShortName holds at most 16 characters.
constexpr std::size_t kShortNameLength = 16;

// The first aCount characters of a UTF-8 text.
std::string FirstCharacters(std::string_view aText, std::size_t aCount) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < aCount && at < aText.size(); ++n) NextUTF8(aText, at);
  return std::string(aText.substr(0, at));
}

std::string LibraryName() {
  std::string owner = Trim(gSvrInfo->Owner());
  return owner.empty() ? std::string("Library Catalogue") : owner;
}

THTTPAnswer SuggestAnswer(std::string_view aTyped, const std::vector<std::string>& aItems) {
  std::string body = "[" + JSONstring(aTyped) + ",[";
  for (std::size_t i = 0; i < aItems.size(); ++i) body.append(i ? "," : "").append(JSONstring(aItems[i]));
  body += "]]";
  THTTPAnswer answer;
  answer.ContentType = "application/x-suggestions+json";
  answer.Body = std::move(body);
  return answer;
}

// Words completing the typed text, then titles holding its words, each
// list ranked by how often it occurs; no item twice (ignoring case).
std::vector<std::string> Suggestions(TCatalogueCopy& aCopy, std::string_view aTyped) {
  std::vector<std::string> items;
  TStoreVocabulary& vocabulary = *aCopy.Vocabulary();
  const std::vector<TTextWord> words = vocabulary.Words(aTyped);
  if (words.empty() || words.size() > 32) return items;
  const auto add = [&](std::string aItem) {
    const std::string folded = LowerCase(aItem);
    for (const std::string& i : items)
      if (LowerCase(i) == folded) return;
    if (items.size() < kMostSuggestions) items.push_back(std::move(aItem));
  };
  // Half the list for words, so titles have room.
  const std::vector<std::string> completions = vocabulary.Completions(aTyped, kMostSuggestions);
  for (std::size_t i = 0; i < completions.size() && i < kMostSuggestions / 2; ++i) add(completions[i]);
  // Titles: the words before the last as typed, the last one completed by
  // the most frequent words that start as it does.
  std::vector<std::string> before;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) before.push_back(words[i].Folded);
  std::vector<std::string> last;
  if (words.back().End == aTyped.size()) {
    for (const std::string& c : vocabulary.Completions(words.back().Folded, 3)) last.push_back(c);
  } else {
    last.push_back(words.back().Folded);
  }
  for (auto& [title, count] : aCopy.Reader()->TitlesWithWords(before, last, kMostSuggestions)) add(std::move(title));
  for (std::size_t i = kMostSuggestions / 2; i < completions.size(); ++i) add(completions[i]);
  return items;
}

}  // namespace

std::string JSONstring(std::string_view aText) {
  std::string out = "\"";
  for (const char ch : aText) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      // Markup characters escaped too: the answer is never read as a page.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out.append(escaped);
    } else {
      out.push_back(ch);
    }
  }
  return out + "\"";
}

void AddSearchBoxLink(THTML5& aPage) {
  aPage.AddToHead("<link rel=\"search\" type=\"application/opensearchdescription+xml\" href=\"/opensearch.xml\" title=\"" +
                  HTMLattr(LibraryName()) + "\">");
}

THTTPAnswer DoOpenSearchPage(const TPageRequest& aRequest) {
  const std::string name = LibraryName();
  const std::string site = aRequest.SiteAddress;
  std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<OpenSearchDescription xmlns=\"http://a9.com/-/spec/opensearch/1.1/\">\n";
  body.append("<ShortName>").append(HTMLtext(FirstCharacters(name, kShortNameLength))).append("</ShortName>\n");
  body.append("<Description>")
      .append(HTMLtext(TrFormat(Tr("Search the catalogue of %1$s"), {name})))
      .append("</Description>\n");
  body.append("<InputEncoding>UTF-8</InputEncoding>\n");
  body.append("<Image width=\"16\" height=\"16\" type=\"image/x-icon\">")
      .append(HTMLtext(site))
      .append("/favicon.ico</Image>\n");
  body.append("<Url type=\"text/html\" method=\"get\" template=\"")
      .append(HTMLattr(site))
      .append("/SEARCH?srchtext={searchTerms}\"/>\n");
  body.append("<Url type=\"application/x-suggestions+json\" method=\"get\" template=\"")
      .append(HTMLattr(site))
      .append("/suggest?q={searchTerms}\"/>\n");
  body.append("<Url type=\"application/opensearchdescription+xml\" rel=\"self\" template=\"")
      .append(HTMLattr(site))
      .append("/opensearch.xml\"/>\n");
  body.append("</OpenSearchDescription>\n");
  THTTPAnswer answer;
  answer.ContentType = "application/opensearchdescription+xml";
  answer.Body = std::move(body);
  return answer;
}

THTTPAnswer DoSuggestPage(const TPageRequest& aRequest) {
  // The typed text, decoded as the pages decode values (bytes that are not
  // UTF-8 are read as Windows-1252, so the echo is always valid JSON).
  std::string typed;
  try {
    typed = URLdecode(ReplaceAll(ParamValue(aRequest.Params, "q"), "+", " "));
    std::vector<std::string> items;
    const std::string trimmed = Trim(typed);
    if (!trimmed.empty() && trimmed.size() <= kLongestTyped && aRequest.Copy && aRequest.Copy->Enabled())
      items = Suggestions(*aRequest.Copy, TrimLeft(typed));
    return SuggestAnswer(typed, items);
  } catch (...) {
    // Never an error page, and never the typed text in the log.
    return SuggestAnswer(IsValidUTF8(typed) ? typed : std::string(), {});
  }
}
