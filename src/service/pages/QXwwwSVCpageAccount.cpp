/*
 * Each of the three handlers opens a trace scope and answers with a small page that has its title
 * and an empty body.
 */
#include "pages/QXwwwSVCpageAccount.h"

#include "pages/QXwwwSVCpageParts.h"
#include "kxLog.h"

THTTPAnswer DoLoginPage(const TPageRequest&) {
  TTraceScope trace("Login");
  return SmallPage("Login", "");
}

THTTPAnswer DoCircPatPage(const TPageRequest&) {
  TTraceScope trace("CircPat");
  return SmallPage("Circulation", "");
}

THTTPAnswer DoCircResPage(const TPageRequest&) {
  TTraceScope trace("CircRes");
  return SmallPage("Circulation", "");
}
