#include "QXwwwSVCwireHeaders.h"

#include "kxStrings.h"

THTTPHeaders SecurityHeaders(std::string_view aFrameOrigins) {
  std::string ancestors = "'self'";
  for (const std::string& origin : SplitString(ReplaceAll(std::string(aFrameOrigins), ",", " "), " "))
    if (!Trim(origin).empty()) ancestors += " " + Trim(origin);
  THTTPHeaders headers = {
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "strict-origin-when-cross-origin"},
      // The pages' own scripts, styles (the fixed markup has inline
      // styles) and images only; forms go back to the catalogue.
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self'; "
       "connect-src 'self'; "
       "form-action 'self'; base-uri 'none'; frame-ancestors " + ancestors},
  };
  // For browsers without frame-ancestors; it cannot list other origins.
  if (ancestors == "'self'") headers.emplace_back("X-Frame-Options", "SAMEORIGIN");
  return headers;
}
