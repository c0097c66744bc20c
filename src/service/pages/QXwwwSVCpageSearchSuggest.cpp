// "Did you mean" under a search that found nothing.
#include "pages/QXwwwSVCpageSearchSuggest.h"

#include "copy/QXwwwSVCcatalogueCopy.h"
#include "kxHTML.h"
#include "kxMessages.h"
#include "pages/QXwwwSVCpageParts.h"

namespace {

constexpr std::size_t kMostCorrections = 3;
// Longer texts are not corrected: a pasted page is no misspelt search.
constexpr std::size_t kLongestCorrected = 512;

}  // namespace

std::string DidYouMean(const TPageRequest& aRequest, std::string_view aQueryText, const TSearchLinkParts& aLink) {
  if (!aRequest.Copy || !aRequest.Copy->Vocabulary() || aQueryText.size() > kLongestCorrected) return {};
  const std::vector<std::string> corrections =
      aRequest.Copy->Vocabulary()->Corrections(aQueryText, kMostCorrections);
  if (corrections.empty()) return {};
  std::string out = "<p class=\"suggest\">" + HTMLtext(Tr("Did you mean:"));
  for (std::size_t i = 0; i < corrections.size(); ++i) {
    out.append(i ? ", " : " ").append("<a href=\"");
    out.append(SearchLink("", "", aLink.Method, aLink.SortOrder, aLink.Field, corrections[i])).append(aLink.Keep);
    out.append("\">").append(HTMLtext(corrections[i])).append("</a>");
  }
  return out + "</p>";
}
