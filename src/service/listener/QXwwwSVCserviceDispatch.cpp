// The service's dispatcher: every request's first step (on a polling
// thread) and its page's answer (on the page worker). The order: rows
// answered at once (the health answer), then files, then refusals of
// state-changing rows, then the page's row of the route table.
#include <microhttpd.h>

#include <optional>

#include "QXwwwSVCservice.h"
#include "pages/QXwwwSVClanguage.h"
#include "pages/QXwwwSVCpageNotFound.h"
#include "pages/QXwwwSVCpageParts.h"
#include "wire/QXwwwSVCwireGzip.h"
#include "wire/QXwwwSVCwireOrigin.h"
#include "wire/QXwwwSVCwireRedirect.h"
#include "kxLog.h"
#include "kxStrings.h"

namespace {

// Adds aHeader to the answer's Vary list (one header line for them all).
void AddVary(THTTPAnswer& aAnswer, std::string_view aHeader) {
  for (auto& [name, value] : aAnswer.Headers)
    if (SameText(name, "Vary")) {
      value.append(", ").append(aHeader);
      return;
    }
  aAnswer.AddHeader("Vary", aHeader);
}

// The command word and the reason only: the query holds what the reader
// typed (a search text, a name and password).
void LogFailedRequest(std::string_view aWord, std::string_view aReason) {
  gLogger->Log("Request failed : /" + std::string(aWord) + " : " + std::string(aReason));
}

// The site's address as the browser named it: the Host header when it is
// a plain host name or address with an optional port, else "".
std::string SiteAddress(const THTTPRequest& aRequest, bool aSecure) {
  const std::string host = aRequest.Header("Host");
  if (host.empty() || host.size() > 255) return {};
  for (const char c : host)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
          c == ':' || c == '[' || c == ']'))
      return {};
  return (aSecure ? "https://" : "http://") + host;
}

}  // namespace

std::optional<THTTPAnswer> TQX8_WWWservice::DispatchNow(THTTPRequest& aRequest) {
  std::string word;
  try {
    const TTargetParts target = SplitTarget(aRequest.Target);
    word = target.Word;
    if (target.Path.find('\0') != std::string::npos)
      return PlainAnswer(MHD_HTTP_NOT_FOUND, "Not Found");
    const TRoute* route = FindRoute(zRoutes, target.Word);
    if (route && route->AtOnce) return route->Build(xPageRequest(target, {}));
    // Files are looked up with the case of the request (a lower-case name
    // is tried next); the command word ignores it.
    if (std::optional<THTTPAnswer> file = zFiles.Answer(aRequest, target.File)) return file;
    if (route && route->ChangesState) {
      if (!IsLoopbackPeer(aRequest.Peer)) return PlainAnswer(MHD_HTTP_FORBIDDEN, "Forbidden");
      if (const std::string why = CrossSiteReason(aRequest, Secure()); !why.empty()) {
        gLogger->Log("Refused /" + target.Word + " from " + aRequest.Peer + " : " + why);
        return PlainAnswer(MHD_HTTP_FORBIDDEN, "Forbidden");
      }
    }
    aRequest.Client = ClientAddress(aRequest, WebSettings()->TrustedProxies);
    return std::nullopt;
  } catch (const std::exception& e) {
    LogFailedRequest(word, e.what());
  } catch (...) {
  }
  return PlainAnswer(MHD_HTTP_INTERNAL_SERVER_ERROR, "Internal Server Error");
}

std::optional<THTTPAnswer> TQX8_WWWservice::DispatchRedirect(THTTPRequest& aRequest) {
  try {
    const TTargetParts target = SplitTarget(aRequest.Target);
    const TRoute* route = FindRoute(zRoutes, target.Word);
    // Probes ask the plain port for the health answer; readers go to HTTPS.
    if (target.Word == "health" && route && route->AtOnce) return route->Build(xPageRequest(target, {}));
    return RedirectToHTTPS(aRequest, HTTPSvr.Port());
  } catch (...) {
  }
  return PlainAnswer(MHD_HTTP_INTERNAL_SERVER_ERROR, "Internal Server Error");
}

THTTPAnswer TQX8_WWWservice::HTTPSvrCommandGet(const THTTPRequest& aRequest, std::stop_token aStop) {
  THTTPRequest request = aRequest;
  if (std::optional<THTTPAnswer> now = DispatchNow(request)) return std::move(*now);
  return xPageAnswer(request, aStop);
}

void TQX8_WWWservice::xChooseLanguage(const THTTPRequest& aRequest, TPageRequest& aPage) const {
  if (!zMessages) return;
  aPage.Messages = zMessages;
  const std::vector<std::string>& installed = zMessages->Languages();
  const std::string asked = ReadParam(aPage.Params, "lang");
  aPage.QueryLanguage = MatchLanguage(installed, asked);
  aPage.Language = ChooseLanguage(installed, asked, aRequest.Header("Accept-Language"),
                                  aPage.Web->DefaultLanguage);
}

TPageRequest TQX8_WWWservice::xPageRequest(const TTargetParts& aTarget, std::stop_token aStop) {
  TPageRequest request;
  request.Command = aTarget.Word;
  request.Params = SplitString(Trim(aTarget.Query), "&");
  {
    std::scoped_lock lock(zAddressLock);
    request.QXhost = zQXhost;
    request.QXport = zQXport;
    request.Web = zWeb;
    request.Copy = zCopy;
  }
  request.WWWpath = zWWWpath;
  request.Stop = aStop;
  request.Breaker = &zBreaker;
  request.Shared = &zShared;
  request.Stopping = zStopping.stop_requested();
  request.ChangeWebPort = [this](std::uint16_t aPort) {
    zSVCport = aPort;
    zRestart = true;
  };
  return request;
}

THTTPAnswer TQX8_WWWservice::xPageAnswer(const THTTPRequest& aRequest, std::stop_token aStop) {
  std::string word;
  try {
    const TTargetParts target = SplitTarget(aRequest.Target);
    word = target.Word;
    const TRoute* route = FindRoute(zRoutes, target.Word);
    // Any other word: the page that says so, with the search form.
    TPageRequest request = xPageRequest(target, aStop);
    xChooseLanguage(aRequest, request);
    request.SiteAddress = SiteAddress(aRequest, Secure());
    // The page's fixed texts come out in its language; other threads
    // keep theirs.
    std::optional<TLanguageScope> language;
    if (request.Messages) language.emplace(*request.Messages, request.Language);
    THTTPAnswer answer = route ? route->Build(request) : DoNotFoundPage(request);
    // Pages show availability: a browser asks again at every view. (The
    // service itself may answer from a reply a few seconds old: the reuse
    // window of the shared requests.)
    if (!answer.HasHeader("Cache-Control")) answer.AddHeader("Cache-Control", "no-cache");
    // Over HTTPS a page is sent as it is: it shows the reader's own search
    // text, and compressing it beside any secret a page may carry would
    // let a network observer guess the secret from the sizes (BREACH).
    // Files hold no reader's input and stay compressed.
    if (!Secure()) CompressBody(aRequest, answer);
    // The same address gives another page in another language.
    if (zMessages) AddVary(answer, "Accept-Language");
    return answer;
  } catch (const std::exception& e) {
    LogFailedRequest(word, e.what());
  } catch (...) {
  }
  return PlainAnswer(MHD_HTTP_INTERNAL_SERVER_ERROR, "Internal Server Error");
}
