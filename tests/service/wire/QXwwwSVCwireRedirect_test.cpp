// The redirect port's answer: where each Host and target are sent, and the
// Hosts that are refused.
#include "wire/QXwwwSVCwireRedirect.h"

#include <gtest/gtest.h>

namespace {

// Each case sends a GET with the given Host and target to RedirectToHTTPS for the given HTTPS
// port. The Location drops a Host's own port (":80", ":8080") and adds the HTTPS port only when it
// is not 443. A Host with a path, a space, an unclosed or trailing bracket, or user info is
// refused.
TEST(RedirectToHTTPS, SendsTheSameTargetToTheHTTPSAddress) {
  struct TCase {
    const char* Host;
    const char* Target;
    std::uint16_t Port;
    const char* Location;  // "" = refused with 400
  } const cases[] = {
      {"catalogue.school.example", "/", 443, "https://catalogue.school.example/"},
      {"catalogue.school.example:80", "/SEARCH?srchtext=a%20b&x=1", 443,
       "https://catalogue.school.example/SEARCH?srchtext=a%20b&x=1"},
      {"127.0.0.1:8080", "/DETAIL?id=5", 8443, "https://127.0.0.1:8443/DETAIL?id=5"},
      {"[::1]:8080", "/css/style.css", 8443, "https://[::1]:8443/css/style.css"},
      {"localhost", "http://elsewhere.example/x", 443, "https://localhost/"},  // absolute form: front page
      {"", "/", 443, ""},                                                        // no Host
      {"evil.example/path", "/", 443, ""},
      {"a b", "/", 443, ""},
      {"[::1", "/", 443, ""},
      {"[::1]x", "/", 443, ""},
      {"user@host", "/", 443, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Host) + " " + c.Target);
    THTTPRequest request;
    request.Method = "GET";
    request.Target = c.Target;
    // An empty Host in the table leaves the header out entirely, so the "no Host" case never sends
    // an empty value.
    if (*c.Host) request.Headers.emplace_back("Host", c.Host);
    const THTTPAnswer answer = RedirectToHTTPS(request, c.Port);
    if (*c.Location) {
      EXPECT_EQ(answer.Status, 308u);
      EXPECT_EQ(answer.Header("Location"), c.Location);
    } else {
      // A refusal must carry no Location at all, not just an empty one.
      EXPECT_EQ(answer.Status, 400u);
      EXPECT_FALSE(answer.HasHeader("Location"));
    }
  }
}

}  // namespace
