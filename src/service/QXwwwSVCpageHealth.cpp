/*
 * Answers the health check with a JSON object built from the breaker's snapshot and the request's
 * stopping flag. It returns 200 only while the main server answers, the breaker is closed and the
 * service is not stopping; otherwise it returns 503.
 */
#include "QXwwwSVCpageHealth.h"

#include <microhttpd.h>

#include <ctime>

#include "QXwwwSVCbreaker.h"
#include "kxVersionInfo.h"

namespace {

// An ISO 8601 time in UTC, quoted; null for a time that has not come yet.
std::string JSONtime(std::chrono::system_clock::time_point aWhen) {
  // The default time point means the event has not happened, and it is written as JSON null.
  if (aWhen == std::chrono::system_clock::time_point{}) return "null";
  const time_t seconds = std::chrono::system_clock::to_time_t(aWhen);
  tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "\"%Y-%m-%dT%H:%M:%SZ\"", &parts);
  return text;
}

}  // namespace

THTTPAnswer DoHealthPage(const TPageRequest& aRequest) {
  // Without a breaker, a default snapshot is used.
  const TQXbreaker::TSnapshot health = aRequest.Breaker ? aRequest.Breaker->Snapshot() : TQXbreaker::TSnapshot{};
  // All three conditions must hold for the 200 status.
  const bool up = health.Answering && health.State == TQXbreaker::TState::Closed && !aRequest.Stopping;
  std::string body = "{\"service\":\"";
  body.append(aRequest.Stopping ? "stopping" : "running");
  body.append("\",\"mainServer\":\"").append(health.Answering ? "answering" : "not answering");
  body.append("\",\"since\":").append(JSONtime(health.Since));
  body.append(",\"lastRefresh\":").append(JSONtime(health.LastRefresh));
  body.append(",\"breaker\":\"").append(BreakerStateText(health.State));
  body.append("\",\"version\":\"" QX_VERSION "\"}\n");
  THTTPAnswer answer;
  answer.Status = up ? MHD_HTTP_OK : MHD_HTTP_SERVICE_UNAVAILABLE;
  answer.ContentType = "application/json";
  // no-store keeps caches from serving an old health state.
  answer.AddHeader(MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  answer.Body = std::move(body);
  return answer;
}
