// The headers every answer carries, the listener's own included: against
// content sniffing, injected scripts, framing by other sites and leaking a
// pupil's search text to other sites. A new header for every answer goes
// here. Stateless; any thread.
#pragma once

#include <string_view>

#include "listener/QXwwwSVCanswer.h"

// aFrameOrigins lists the origins besides the catalogue's own that may
// frame its pages (blanks between them). Over HTTPS (aHTTPS) answers also
// tell browsers to use only HTTPS for this name for a year.
THTTPHeaders SecurityHeaders(std::string_view aFrameOrigins, bool aHTTPS = false);
