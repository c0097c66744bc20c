// The answer for an address that shows nothing: a command word the router
// does not know, or a record the catalogue does not hold. The reader gets
// status 404 with the page skeleton, one line saying what was not found and
// the search form, so a mistyped or stale link is never a blank page.
#pragma once

#include <string_view>

#include "pages/QXwwwSVCpageRequest.h"

// The page for a command word no route answers.
THTTPAnswer DoNotFoundPage(const TPageRequest& aRequest);

// Status 404 with the skeleton titled aTitle, aNotice (plain text) and the
// search form, in the request's language.
THTTPAnswer NotFoundAnswer(const TPageRequest& aRequest, std::string_view aTitle,
                           std::string_view aNotice);
