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

#include "QXwwwSVCanswer.h"
#include "qxComms.h"
#include "qxWebSettings.h"

class TQXbreaker;

struct TPageRequest {
  std::string Command;              // command word: lower case, trimmed, no leading "/"
  std::vector<std::string> Params;  // the raw query split at every "&", not decoded
  std::string QXhost;               // the main server's address
  uint16_t QXport = 16001;
  std::string WWWpath;              // the web root
  // The web settings of the listener's start; never null.
  std::shared_ptr<const TWebSettings> Web = std::make_shared<const TWebSettings>();
  std::stop_token Stop;  // requested when the service stops
  // Whether pages may ask the main server now; null: always (tests).
  TQXbreaker* Breaker = nullptr;
  bool Stopping = false;  // the service is stopping (the health answer says so)
  // Records a new web port; the listener moves to it at its next restart
  // check. Null where no listener can move (tests).
  std::function<void(std::uint16_t aPort)> ChangeWebPort;
};

// The notice a reader gets when the main server did not answer.
inline constexpr std::string_view kNotAnsweringNotice =
    "The library catalogue is not answering at the moment. Please try again in a minute.";

// Asks the main server for a page through aAsk, with the page limits of
// the request's settings and its stop token, unless the breaker says the
// main server is known not to answer (then the result is NoAnswer at once).
TQXstatus AskMainServer(const TPageRequest& aRequest,
                        const std::function<TQXstatus(const TQXcall&)>& aAsk);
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

// Lets the process keep up to 1 MiB of freed heap instead of returning it to
// the kernel. A page request allocates and frees a few hundred kilobytes;
// with the C library's default (128 KiB) that memory went back after each
// request and was faulted in again on the next, some 29 page faults per
// search page. Called once at start by the service (and its benchmark).
void KeepPageMemory();
