/*
 * Helpers shared by the page builders: reading one query parameter, asking the main server through
 * the breaker with the page timeouts from the request's settings, and the 503 answer that carries
 * the not-answering notice.
 */
#include "QXwwwSVCpageRequest.h"

#include <malloc.h>

#include "QXwwwSVCbreaker.h"
#include "kxStrings.h"

std::string ParamValue(const std::vector<std::string>& aParams, std::string_view aName) {
  for (const std::string& item : aParams) {
    const std::string_view text = item;
    const size_t eq = text.find('=');
    const std::string_view name = text.substr(0, eq);
    if (!SameText(name, aName)) continue;
    // An item with no "=" matches by its whole text and gives ""; for "a=b=c" the value is "b=c".
    return eq == std::string_view::npos ? std::string() : std::string(text.substr(eq + 1));
  }
  return {};
}

TQXstatus AskMainServer(const TPageRequest& aRequest,
                        const std::function<TQXstatus(const TQXcall&)>& aAsk) {
  TQXbreaker::TTicket ticket = aRequest.Breaker ? aRequest.Breaker->Allow() : TQXbreaker::TTicket();
  if (!ticket) return {TQXstatus::TKind::NoAnswer, "waiting before asking again"};
  // A local copy, so the page timeouts set below apply to this call only.
  TQXlimits limits = gComms->Limits();
  limits.ConnectTimeout = std::chrono::milliseconds(aRequest.Web->PageConnectMs);
  limits.TotalTimeout = std::chrono::milliseconds(aRequest.Web->PageTimeoutMs);
  limits.KeepAlive = true;  // the page worker keeps one connection to the main server
  const TQXstatus status = aAsk(TQXcall{&limits, aRequest.Stop});
  ticket.Record(status);
  return status;
}

std::string NotAnsweringSection() {
  return "<section><p>" + std::string(kNotAnsweringNotice) + "</p></section>";
}

THTTPAnswer NotAnsweringAnswer(const TPageRequest& aRequest, std::string aPage) {
  THTTPAnswer answer;
  answer.Status = 503;
  const std::int32_t pause = aRequest.Web->RetryPauseSeconds;
  // A pause of zero or below still sends a usable value: -5 gives "Retry-After: 1".
  answer.AddHeader("Retry-After", std::to_string(pause > 0 ? pause : 1));
  answer.Body = std::move(aPage);
  return answer;
}

void KeepPageMemory() {
  mallopt(M_TRIM_THRESHOLD, 1 << 20);
}
