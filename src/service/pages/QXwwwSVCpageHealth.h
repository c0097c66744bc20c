// GET /health: the service's state and the main server's, as JSON, for
// monitoring and load balancers: 200 while pages can be answered, 503 while
// the main server does not answer or the service is stopping. Its route row
// is answered at once on a polling thread (never behind a page) and comes
// before the files, so a file named "health" cannot hide it.
#pragma once

#include "pages/QXwwwSVCpageRequest.h"

THTTPAnswer DoHealthPage(const TPageRequest& aRequest);
