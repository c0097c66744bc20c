// The browser's search box: the OpenSearch description (/opensearch.xml)
// that lets a browser add the catalogue as a search engine, the link to it
// in every page's head, and the completions it asks for as a reader types
// (/suggest?q=...), taken from the catalogue copy's words and titles.
//
// /suggest runs on the page worker (it reads the copy), never on the
// threads that answer at once. Nothing a reader types is logged or kept:
// the answer is built and sent, and a failure answers an empty list.
//
// Thread-safety: no state of their own.
#pragma once

#include <string>
#include <string_view>

#include "pages/QXwwwSVCpageRequest.h"

class THTML5;

THTTPAnswer DoOpenSearchPage(const TPageRequest& aRequest);
THTTPAnswer DoSuggestPage(const TPageRequest& aRequest);

// The head's link to the description, named by the library.
void AddSearchBoxLink(THTML5& aPage);

// A JSON string (quoted) holding aText, which must be valid UTF-8.
std::string JSONstring(std::string_view aText);
