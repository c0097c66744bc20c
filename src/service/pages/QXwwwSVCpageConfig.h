// GET /config?port=N: records a new web port (1025..65535) in the settings
// file and asks the service to move its listener there. Its route row is
// marked as changing state, so only a loopback client on the catalogue's
// own site reaches it.
#pragma once

#include "pages/QXwwwSVCpageRequest.h"

THTTPAnswer DoConfigPage(const TPageRequest& aRequest);
