#include "wire/QXwwwSVCwireRedirect.h"

#include <cctype>
#include <string>

namespace {

// The host part of a Host header without its port: a name or IPv4 address
// (letters, digits, dots, hyphens) or a bracketed IPv6 address; "" when it
// is neither.
std::string HostOf(std::string_view aHost) {
  if (aHost.starts_with('[')) {
    const std::size_t close = aHost.find(']');
    if (close == std::string_view::npos || close < 3) return "";
    const std::string_view inside = aHost.substr(1, close - 1);
    for (const char c : inside)
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return "";
    const std::string_view rest = aHost.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return "";
    return std::string(aHost.substr(0, close + 1));
  }
  const std::string_view name = aHost.substr(0, aHost.find(':'));
  if (name.empty() || name.size() > 253) return "";
  for (const char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return "";
  return std::string(name);
}

}  // namespace

THTTPAnswer RedirectToHTTPS(const THTTPRequest& aRequest, std::uint16_t aHTTPSPort) {
  const std::string host = HostOf(aRequest.Header("Host"));
  if (host.empty()) return PlainAnswer(400, "Bad Request");
  // Only an origin-form target is kept; anything else goes to the front page.
  const std::string target = aRequest.Target.starts_with('/') ? aRequest.Target : "/";
  std::string location = "https://" + host;
  if (aHTTPSPort != 443) location += ":" + std::to_string(aHTTPSPort);
  location += target;
  THTTPAnswer answer = PlainAnswer(308, "Permanent Redirect");
  answer.AddHeader("Location", location);
  return answer;
}
