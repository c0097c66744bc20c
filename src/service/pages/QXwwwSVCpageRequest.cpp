/*
 * Holds the helpers a page builder uses to read its query, ask the main server and shape its
 * answer. Each ask takes a breaker ticket first and records the call's status on it afterwards.
 * Asks with a key go through the shared requests when the request has them, and every call still
 * passes the breaker. A NoAnswer status, including a closed breaker, lets the page fall back to
 * the local copy or to a 503 notice.
 */
#include "pages/QXwwwSVCpageRequest.h"

#include "mainserver/QXwwwSVCbreaker.h"
#include "copy/QXwwwSVCcatalogueCopy.h"
#include "mainserver/QXwwwSVCsharedRequests.h"
#include "kxHTML.h"
#include "kxStrings.h"

std::string ParamValue(const std::vector<std::string>& aParams, std::string_view aName) {
  for (const std::string& item : aParams) {
    const std::string_view text = item;
    const size_t eq = text.find('=');
    const std::string_view name = text.substr(0, eq);
    if (!SameText(name, aName)) continue;
    // Without "=", the whole item is the name and the value is "": "id" gives "", "id=7" gives
    // "7", and "q=a=b" gives "a=b".
    return eq == std::string_view::npos ? std::string() : std::string(text.substr(eq + 1));
  }
  return {};
}

TQXstatus AskMainServer(const TPageRequest& aRequest,
                        const std::function<TQXstatus(const TQXcall&)>& aAsk) {
  TQXbreaker::TTicket ticket = aRequest.Breaker ? aRequest.Breaker->Allow() : TQXbreaker::TTicket();
  // The call is never made here, so the status stays NoAnswer and AnswerFromCopy can still choose
  // the copy.
  if (!ticket) return {TQXstatus::TKind::NoAnswer, "waiting before asking again"};
  // The harvest leaves the main server to a reader's page.
  const TCatalogueCopy::TAsking asking(aRequest.Copy.get());
  // This is a local value, so the page timeouts set below change only this call.
  TQXlimits limits = gComms->Limits();
  limits.ConnectTimeout = std::chrono::milliseconds(aRequest.Web->PageConnectMs);
  limits.TotalTimeout = std::chrono::milliseconds(aRequest.Web->PageTimeoutMs);
  limits.KeepAlive = true;  // the page worker keeps one connection to the main server
  const TQXstatus status = aAsk(TQXcall{&limits, aRequest.Stop});
  // Recording the outcome lets the breaker decide whether later asks are allowed.
  ticket.Record(status);
  return status;
}

TQXstatus AskMainServer(const TPageRequest& aRequest, const std::string& aKey,
                        const IXMLDocument& aReply,
                        const std::function<TQXstatus(const TQXcall&, const IXMLDocument&)>& aAsk) {
  auto ask = [&](const IXMLDocument& aInto) {
    // The shared path may call this with the document it fills, and each such call takes its own
    // ticket.
    return AskMainServer(aRequest, [&](const TQXcall& aCall) { return aAsk(aCall, aInto); });
  };
  if (!aRequest.Shared) return ask(aReply);
  return aRequest.Shared->Ask(aKey, aReply, ask);
}

bool AnswerFromCopy(const TPageRequest& aRequest, const TQXstatus& aStatus) {
  return aStatus.Kind == TQXstatus::TKind::NoAnswer && aRequest.Copy && aRequest.Copy->Enabled();
}

THTTPAnswer CopyAnswer(std::string aPage) {
  THTTPAnswer answer;
  // Availability changes: a page from the copy is never kept by a browser or proxy.
  answer.AddHeader("Cache-Control", "no-store");
  answer.Body = std::move(aPage);
  return answer;
}

std::string NotAnsweringSection() {
  return "<section><p>" + HTMLtext(Tr(kNotAnsweringNotice.data())) + "</p></section>";
}

THTTPAnswer NotAnsweringAnswer(const TPageRequest& aRequest, std::string aPage) {
  THTTPAnswer answer;
  answer.Status = 503;
  const std::int32_t pause = aRequest.Web->RetryPauseSeconds;
  // A pause of 0 or less is sent as 1, so the header always holds a positive number of seconds.
  answer.AddHeader("Retry-After", std::to_string(pause > 0 ? pause : 1));
  answer.Body = std::move(aPage);
  return answer;
}
