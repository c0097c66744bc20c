#include "wire/QXwwwSVCwireCache.h"

#include <array>
#include <cstdio>
#include <ctime>

#include "kxStrings.h"

namespace {

// Names of an HTTP date (IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT"):
// English whatever the process locale.
constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// An HTTP date as seconds since the epoch; -1 when it is not one.
std::int64_t ParseHTTPDate(std::string_view aText) {
  char month[4] = {};
  tm parts{};
  const std::string text(aText);
  if (std::sscanf(text.c_str(), "%*3s, %2d %3s %4d %2d:%2d:%2d GMT", &parts.tm_mday, month,
                  &parts.tm_year, &parts.tm_hour, &parts.tm_min, &parts.tm_sec) != 6)
    return -1;
  int m = 0;
  while (m < 12 && kMonths[m] != month) ++m;
  if (m == 12) return -1;
  parts.tm_mon = m;
  parts.tm_year -= 1900;
  return static_cast<std::int64_t>(timegm(&parts));
}

std::string Hex(std::uint64_t aValue) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(aValue));
  return text;
}

}  // namespace

std::string HTTPDate(time_t aTime) {
  tm parts{};
  gmtime_r(&aTime, &parts);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                kDays[parts.tm_wday].data(), parts.tm_mday, kMonths[parts.tm_mon].data(),
                parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

void CacheFileAnswer(const THTTPRequest& aRequest, THTTPAnswer& aAnswer, std::uint64_t aSize,
                     std::int64_t aModifiedNs, TFileCaching aCaching) {
  // A placeholder's tag is marked as such: were it only size and time, a
  // cover that happens to match them would be taken for the placeholder.
  const std::string etag = "W/\"" + std::string(aCaching == TFileCaching::Placeholder ? "none-" : "") +
                           Hex(aSize) + "-" + Hex(static_cast<std::uint64_t>(aModifiedNs)) + "\"";
  aAnswer.AddHeader("ETag", etag);
  aAnswer.AddHeader("Cache-Control",
                    aCaching == TFileCaching::Daily ? "public, max-age=86400, must-revalidate" : "no-cache");
  bool unchanged = false;
  if (aRequest.HasHeader("If-None-Match")) {
    for (const std::string& tag : HeaderTokens(aRequest.Header("If-None-Match"))) {
      // Weak comparison: W/"x" and "x" name the same version.
      const std::string_view bare = std::string_view(tag).starts_with("W/") ? std::string_view(tag).substr(2) : tag;
      if (tag == "*" || bare == std::string_view(etag).substr(2)) unchanged = true;
    }
  } else if (aRequest.HasHeader("If-Modified-Since")) {
    const std::int64_t since = ParseHTTPDate(aRequest.Header("If-Modified-Since"));
    unchanged = since >= 0 && aModifiedNs / 1'000'000'000 <= since;
  }
  if (!unchanged) return;
  aAnswer.Status = 304;
  aAnswer.File = TFileHandle();
  aAnswer.FileSize = 0;
  aAnswer.Kept.reset();
  aAnswer.Body.clear();
}
