/*
 * Builds 404 answers. NotFoundAnswer assembles the catalogue page skeleton with header, footer,
 * language parts, search form and one escaped notice, and DoNotFoundPage calls it with fixed
 * translated texts for an address no route answers.
 */
#include "pages/QXwwwSVCpageNotFound.h"

#include "pages/QXwwwSVCpageParts.h"
#include "pages/QXwwwSVCpageSearch.h"
#include "kxHTML.h"
#include "kxLog.h"
#include "kxMessages.h"

THTTPAnswer NotFoundAnswer(const TPageRequest& aRequest, std::string_view aTitle,
                           std::string_view aNotice) {
  THTML5 page(aTitle, Tr("Quirolex Library System Search"));
  page.AddToHeader(PageHeader("", aRequest.QueryLanguage));
  page.AddToFooter(PageFooter());
  AddLanguageParts(page, aRequest);
  page.AddToHeader(SearchFormFor(aRequest));
  // The notice is plain text, so HTMLtext escapes it before it enters the markup.
  page.AddToBody("<section><p>" + HTMLtext(aNotice) + "</p></section>");
  THTTPAnswer answer;
  answer.Status = 404;
  answer.Body = page.ThePage();
  return answer;
}

THTTPAnswer DoNotFoundPage(const TPageRequest& aRequest) {
  TTraceScope trace("NotFound");
  return NotFoundAnswer(aRequest, TrC("page title", "Page not found"),
                        Tr("There is no page at this address."));
}
