// What the service hands to a page builder (TPageRequest), the builder's
// type, and the one way a page asks the main server (AskMainServer, behind
// the breaker). The service's dispatcher fills one TPageRequest per request
// from the route table's row; the listener runs page builders one at a time
// on its page worker (rows marked AtOnce run on a polling thread). Builders
// read the process-wide objects (gComms, gSvrInfo, gAppInfo) and what their
// request carries, and keep nothing between requests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "listener/QXwwwSVCanswer.h"
#include "kxMessages.h"
#include "qxComms.h"
#include "qxWebSettings.h"

class TQXbreaker;
class TMessageCatalogue;
class TCatalogueCopy;
class TQXsharedRequests;

struct TPageRequest {
  std::string Command;              // command word: lower case, trimmed, no leading "/"
  std::vector<std::string> Params;  // the raw query split at every "&", not decoded
  std::string QXhost;               // the main server's address
  uint16_t QXport = 16001;
  std::string WWWpath;              // the web root
  // "http://host:port" (or https) as the reader's browser addressed this
  // service, for the few answers that must give absolute addresses; ""
  // when the request named no usable host (then addresses start at "/").
  std::string SiteAddress;
  // The web settings of the listener's start; never null.
  std::shared_ptr<const TWebSettings> Web = std::make_shared<const TWebSettings>();
  std::stop_token Stop;  // requested when the service stops
  // Whether pages may ask the main server now; null: always (tests).
  TQXbreaker* Breaker = nullptr;
  bool Stopping = false;  // the service is stopping (the health answer says so)
  // Records a new web port; the listener moves to it at its next restart
  // check. Null where no listener can move (tests).
  std::function<void(std::uint16_t aPort)> ChangeWebPort;
  // The pages' texts and the language chosen for this page (an installed
  // one); the builder runs in that language (TLanguageScope). Null: the
  // texts as written and no language chooser (tests).
  const TMessageCatalogue* Messages = nullptr;
  std::string Language = "en";
  // The installed language that "lang=" named, "" when the query named
  // none: the page's own links and form carry it on.
  std::string QueryLanguage;
  // The local catalogue copy; null: none (tests).
  std::shared_ptr<TCatalogueCopy> Copy;
  // Identical requests to the main server share one answer; null: every
  // page asks on its own (tests).
  TQXsharedRequests* Shared = nullptr;
};

// The notice a reader gets when the main server did not answer.
inline constexpr std::string_view kNotAnsweringNotice = TrMark(
    "The library catalogue is not answering at the moment. Please try again in a minute.");

// Asks the main server for a page through aAsk, with the page limits of
// the request's settings and its stop token, unless the breaker says the
// main server is known not to answer (then the result is NoAnswer at once).
TQXstatus AskMainServer(const TPageRequest& aRequest,
                        const std::function<TQXstatus(const TQXcall&)>& aAsk);
// The same for a page's reply that identical pages may share: aKey names
// the request (command and values); aReply receives the reply, which may be
// one a page got a moment ago (ReplyReuseSeconds).
TQXstatus AskMainServer(const TPageRequest& aRequest, const std::string& aKey,
                        const IXMLDocument& aReply,
                        const std::function<TQXstatus(const TQXcall&, const IXMLDocument&)>& aAsk);
// Whether a page may be answered from the copy after aStatus: only when the
// main server gave no answer (down, timed out, or the breaker open), not
// when it refused or found nothing.
bool AnswerFromCopy(const TPageRequest& aRequest, const TQXstatus& aStatus);
// Status 200 with Cache-Control: no-store around aPage, a page from the copy.
THTTPAnswer CopyAnswer(std::string aPage);
// The notice as a section of a page.
std::string NotAnsweringSection();
// Status 503 with Retry-After around aPage, a page that shows the notice.
THTTPAnswer NotAnsweringAnswer(const TPageRequest& aRequest, std::string aPage);

// A page builder returns the whole answer. Errors propagate to the
// dispatcher, which answers with a plain 500.
using TPageBuilder = std::function<THTTPAnswer(const TPageRequest&)>;

// Raw value of the first parameter whose name equals aName without regard to
// case: everything after the item's first "="; "" when there is none.
std::string ParamValue(const std::vector<std::string>& aParams, std::string_view aName);
