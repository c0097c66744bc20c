// TQX8_WWWservice: the QX8_WWW service object, from creation to stop. It
// prepares the web root, the trace log and the settings (ServiceCreate),
// finds the main library server and switches the HTTP listener on
// (ServiceStart, Restart), answers every request through its router
// (HTTPSvrCommandGet: a file below the web root or the images folder, or a
// page), refreshes the server information once a minute (OnMinute) and
// restarts the listener when the configuration page records a new web port
// (the "RestartCheck" event, once a second).
//
// Ownership: main() creates one instance after the process-wide objects
// and destroys it before them; tests create their own. The clock events
// are registered with the clock given at construction (gClock in the
// program) and removed by ServiceDestroy.
//
// Routes: one row per command word (kRoutes in QXwwwSVCrouter.cpp); a page
// builder returns the whole answer (status, headers, body).
//
// Threads and locks: the listener's dispatcher (DispatchNow) answers files
// and refusals on the listener's polling thread; page requests run one at
// a time on its page worker (the listener's rule; see THTTPServer).
// ServiceStart / ServiceStop run on the caller's thread, OnMinute and
// RestartCheck on the clock's thread; zListenerLock serialises every switch
// of the listener. The main server's address and the web settings' snapshot
// are read and written under zAddressLock, so every reader sees a whole set.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>
#include <optional>

#include "QXwwwSVCbreaker.h"
#include "QXwwwSVCpages.h"
#include "QXwwwSVCserverHTTP.h"
#include "QXwwwSVCwire.h"

class TClock;

// The catalogue page builders the router calls; tests put recorders here.
struct TPageBuilders {
  TPageBuilder Search = DoSearchPage;
  TPageBuilder Detail = DoDetailPage;
};

class TQX8_WWWservice {
 public:
  static constexpr std::string_view kName = "QX8_WWWservice";
  static constexpr std::string_view kDisplayName = "Quirolex \"WWW Search\" Server";
  static constexpr std::string_view kDescription = "Quirolex - provides a browser base interface";
  static constexpr std::uint16_t kDefaultWebPort = 8181;

  // REQUIRES: the process-wide objects exist and outlive this object;
  // aClock outlives it too.
  explicit TQX8_WWWservice(TClock& aClock, TPageBuilders aPages = {});
  ~TQX8_WWWservice();
  TQX8_WWWservice(const TQX8_WWWservice&) = delete;
  TQX8_WWWservice& operator=(const TQX8_WWWservice&) = delete;

  // Folders, the trace log (started afresh), the settings and the clock
  // events. Errors after the log is open are logged, not raised.
  void ServiceCreate();
  // Finds the main server (aStop ends the search early) and switches the
  // listener on. False when the server was not found (the listener stays
  // off). Throws std::runtime_error when the listener cannot open its port.
  bool ServiceStart(std::stop_token aStop = {});
  // Switches the listener off; later restarts are refused.
  void ServiceStop();
  void ServiceShutdown() {}
  // Removes the clock events; returns once none of them runs.
  void ServiceDestroy();
  // Writes the service's description into the installed unit file aUnit;
  // nothing happens when that file cannot be read.
  void ServiceAfterInstall(const std::filesystem::path& aUnit);

  // The request router: the answer of a file, a refusal or a page. Never
  // throws: a failing page gives a plain 500. aStop ends a page's wait on
  // the main server.
  THTTPAnswer HTTPSvrCommandGet(const THTTPRequest& aRequest, std::stop_token aStop = {});
  // The router's first step, on the listener's polling thread: the answer
  // when the request names a file or is refused, nothing for a page.
  std::optional<THTTPAnswer> DispatchNow(THTTPRequest& aRequest);
  // The web settings the listener was last started with.
  std::shared_ptr<const TWebSettings> WebSettings() const;
  // Whether pages may ask the main server (tests read its state).
  const TQXbreaker& Breaker() const { return zBreaker; }

  std::string DisplayName() const { return zDisplayName; }
  std::string WWWpath() const { return zWWWpath; }
  std::string QXhost() const;
  std::uint16_t QXport() const;
  std::uint16_t SVCport() const { return zSVCport.load(); }
  bool RestartPending() const { return zRestart.load(); }
  // The port the listener is on, 0 when it is off.
  std::uint16_t ListenerPort() const { return HTTPSvr.Port(); }
  // The RestartCheck event's work, public for tests.
  void RestartCheck();

 private:
  // Reloads the web settings and switches the listener on at zSVCport.
  // REQUIRES: zListenerLock held.
  void Restart();
  // REQUIRES: zListenerLock held.
  void StopShutdown();
  void OnMinute();

  // Router steps (QXwwwSVCrouter.cpp).
  enum class TFileCheck { None, File, Refused };
  struct TFoundFile {
    TOpenFile Open;           // the file, opened; Path is where its links led
    bool FromImages = false;  // from the images folder (covers, photos, QR images)
  };
  // Whether aWord names a file to send; for File, aFound holds it.
  TFileCheck CheckFile(const std::string& aWord, TFoundFile& aFound) const;
  // A route: the builder of one command word's page.
  struct TRoute {
    std::string_view Word;
    TPageBuilder Build;
    // Refused (403) from any client but a loopback one on the same site,
    // and through a proxy.
    bool ChangesState = false;
  };
  std::vector<TRoute> xRoutes();
  // The page's answer (the listener's page worker); never throws.
  THTTPAnswer xPageAnswer(const THTTPRequest& aRequest, std::stop_token aStop);
  THTTPAnswer xPage(const THTTPRequest& aRequest, std::stop_token aStop);

  // GET /health: the service's state and the main server's, as JSON.
  THTTPAnswer xHealthAnswer() const;

  // Configuration and account pages (QXwwwSVCconfig.cpp).
  THTTPAnswer DoConfigPage(const TPageRequest& aRequest);
  THTTPAnswer DoLoginPage(const TPageRequest& aRequest);
  THTTPAnswer DoCircPatPage(const TPageRequest& aRequest);
  THTTPAnswer DoCircResPage(const TPageRequest& aRequest);

  // Settings (QXwwwSVCserver.cpp).
  void xCopyDefaultContent();
  // The web settings as the service reads them; bad values are logged.
  TWebSettings xLoadWebSettings() const;

  TClock& zClock;
  const TPageBuilders zPages;
  std::vector<TRoute> zRoutes;  // set at construction, read-only afterwards
  std::string zDisplayName;
  std::string zWWWpath;  // set by ServiceCreate, read-only afterwards
  // The web root and the images folder with links resolved, once: every
  // file answer checks that its file lies inside one of them. Set by
  // ServiceCreate, read-only afterwards; empty when it could not resolve.
  std::filesystem::path zWWWreal, zImagesReal;
  mutable std::mutex zAddressLock;
  std::string zQXhost = "127.0.0.1";  // guarded by zAddressLock
  std::uint16_t zQXport = 16001;      // guarded by zAddressLock
  // guarded by zAddressLock; replaced whole by Restart
  std::shared_ptr<const TWebSettings> zWeb = std::make_shared<const TWebSettings>();
  std::atomic<std::uint16_t> zSVCport{kDefaultWebPort};
  TQXbreaker zBreaker{std::chrono::seconds(15)};
  TGzipCache zGzip;  // static files kept compressed while unchanged
  // Requested by ServiceStop: ends a request to the main server in
  // progress (the minute refresh; pages have the listener's own).
  std::stop_source zStopping;
  std::atomic<bool> zRestart{false};
  std::mutex zListenerLock;
  bool zStopped = false;  // guarded by zListenerLock: ServiceStop ran
  bool zEventsAdded = false;
  THTTPServer HTTPSvr;  // last: its worker thread ends before the rest goes
};
