#include "pages/QXwwwSVCpageHealth.h"

#include <microhttpd.h>

#include <ctime>

#include "mainserver/QXwwwSVCbreaker.h"
#include "copy/QXwwwSVCcatalogueCopy.h"
#include "kxVersionInfo.h"

namespace {

// An ISO 8601 time in UTC, quoted; null for a time that has not come yet.
std::string JSONtime(std::chrono::system_clock::time_point aWhen) {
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
  const TQXbreaker::TSnapshot health = aRequest.Breaker ? aRequest.Breaker->Snapshot() : TQXbreaker::TSnapshot{};
  const bool up = health.Answering && health.State == TQXbreaker::TState::Closed && !aRequest.Stopping;
  std::string body = "{\"service\":\"";
  body.append(aRequest.Stopping ? "stopping" : "running");
  body.append("\",\"mainServer\":\"").append(health.Answering ? "answering" : "not answering");
  body.append("\",\"since\":").append(JSONtime(health.Since));
  body.append(",\"lastRefresh\":").append(JSONtime(health.LastRefresh));
  body.append(",\"breaker\":\"").append(BreakerStateText(health.State));
  // The local copy: what it holds (as its writer last counted: this answer
  // never waits on the copy), whether pages come from it now, and how far
  // the harvest is. "dropped" counts the pages' replies not stored because
  // the writer was behind.
  TStoreStats copy;
  const bool hasCopy = aRequest.Copy && aRequest.Copy->Enabled();
  if (hasCopy) copy = aRequest.Copy->Counts();
  const auto unixTime = [](std::int64_t aSeconds) {
    return JSONtime(aSeconds > 0 ? std::chrono::system_clock::from_time_t(aSeconds)
                                 : std::chrono::system_clock::time_point{});
  };
  body.append("\",\"copy\":");
  if (hasCopy) {
    body.append("{\"titles\":").append(std::to_string(copy.Titles)).append(",\"newest\":");
    body.append(unixTime(copy.Newest));
    body.append(",\"dropped\":").append(std::to_string(aRequest.Copy->Dropped()));
    if (aRequest.Copy->Full()) body.append(",\"full\":true");
    body.append("}");
  } else {
    body.append("null");
  }
  const THarvestStatus harvest =
      hasCopy && aRequest.Copy->Harvest() ? aRequest.Copy->Harvest()->Status() : THarvestStatus{};
  body.append(",\"harvest\":{\"state\":\"").append(HarvestStateText(harvest.State));
  body.append("\",\"pass\":").append(std::to_string(harvest.Pass));
  body.append(",\"position\":").append(std::to_string(harvest.Position));
  body.append(",\"lastComplete\":").append(unixTime(harvest.LastComplete)).append("}");
  const bool fromMain = health.Answering && health.State == TQXbreaker::TState::Closed;
  body.append(",\"answeringFrom\":\"")
      .append(fromMain ? "mainServer" : copy.Titles > 0 ? "copy" : "none");
  body.append("\",\"version\":\"" QX_VERSION "\"}\n");
  THTTPAnswer answer;
  answer.Status = up ? MHD_HTTP_OK : MHD_HTTP_SERVICE_UNAVAILABLE;
  answer.ContentType = "application/json";
  answer.AddHeader(MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  answer.Body = std::move(body);
  return answer;
}
