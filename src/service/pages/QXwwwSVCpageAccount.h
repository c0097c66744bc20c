// The account commands the catalogue reserves (login, circulation for a
// patron, circulation reservations): each answers with an empty page.
#pragma once

#include "pages/QXwwwSVCpageRequest.h"

THTTPAnswer DoLoginPage(const TPageRequest& aRequest);
THTTPAnswer DoCircPatPage(const TPageRequest& aRequest);
THTTPAnswer DoCircResPage(const TPageRequest& aRequest);
