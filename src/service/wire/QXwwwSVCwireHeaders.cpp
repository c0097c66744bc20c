#include "wire/QXwwwSVCwireHeaders.h"

#include "kxStrings.h"

THTTPHeaders SecurityHeaders(std::string_view aFrameOrigins, bool aHTTPS) {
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
  // Only over HTTPS: browsers ignore it over plain HTTP, and behind a proxy
  // the end that speaks TLS sends it.
  if (aHTTPS) headers.emplace_back("Strict-Transport-Security", "max-age=31536000");
  return headers;
}
