// Where a request comes from: the checks that keep a state-changing request
// (/config) to this machine's own pages, and the reader's address behind a
// trusted reverse proxy. Stateless; any thread.
#pragma once

#include <string>
#include <string_view>

#include "listener/QXwwwSVCanswer.h"

// Whether a connection's address is a loopback one (127.0.0.0/8, ::1).
bool IsLoopbackPeer(std::string_view aPeer);

// Why a request that changes the service's state (/config) must be refused
// as coming from another site or through a proxy; "" when it may pass.
// Refused: a Sec-Fetch-Site other than same-origin or none; an Origin or
// Referer of another origin than the Host; a Host that is not a loopback
// name or address; a Forwarded or X-Forwarded-For header (a proxy's).
// aSecure: the listener speaks HTTPS, so its own origin is https://.
std::string CrossSiteReason(const THTTPRequest& aRequest, bool aSecure);

// The reader's address for the page turns: the last address of
// X-Forwarded-For when the connection comes from one of aTrustedProxies
// (commas or blanks between them), else the connection's own address.
std::string ClientAddress(const THTTPRequest& aRequest, std::string_view aTrustedProxies);
