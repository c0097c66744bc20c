// The answer of the plain HTTP redirect port (web setting HTTPRedirectPort):
// every request goes to the same target on the HTTPS address, with 308 so
// that a browser keeps the method and never asks the plain port again for
// it. The host is the one the reader asked for (the Host header), so the
// redirect names the certificate's name rather than an address; a Host that
// is not a plain name or address gets 400, so no reader can be sent to a
// made-up place.
#pragma once

#include <cstdint>

#include "listener/QXwwwSVCanswer.h"

// 308 with Location https://<host>[:aHTTPSPort]<target> (no port for 443),
// or 400 when the request has no usable Host.
THTTPAnswer RedirectToHTTPS(const THTTPRequest& aRequest, std::uint16_t aHTTPSPort);
