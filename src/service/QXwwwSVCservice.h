// TQX8_WWWservice: the QX8_WWW service object, from creation to stop. Its
// start-up steps (ServiceCreate, QXwwwSVCserviceCreate.cpp) open the log,
// read the settings once and prepare the folders; ServiceStart finds the
// main library server and switches the HTTP listener on; every request
// meets its dispatcher (QXwwwSVCserviceDispatch.cpp: the health answer, a
// file, a refusal, or a page from the route table of QXwwwSVCroutes.cpp);
// OnMinute refreshes the server information once a minute; RestartCheck
// moves the listener when the configuration page records a new web port.
//
// Ownership: main() creates one instance after the process-wide objects
// and destroys it before them; tests create their own. The clock events
// are registered with the clock given at construction (gClock in the
// program) and removed by ServiceDestroy.
//
// Threads and locks: the dispatcher (DispatchNow) answers files, refusals
// and rows marked AtOnce on the listener's polling threads; other pages run
// one at a time on its page worker (the listener's rule; see THTTPServer).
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

#include "mainserver/QXwwwSVCbreaker.h"
#include "copy/QXwwwSVCcatalogueCopy.h"
#include "mainserver/QXwwwSVCsharedRequests.h"
#include "listener/QXwwwSVCfiles.h"
#include "listener/QXwwwSVClistener.h"
#include "listener/QXwwwSVCroutes.h"
#include "qxServerSettings.h"
#include "qxWebSettings.h"

class TClock;

class TQX8_WWWservice {
 public:
  static constexpr std::string_view kName = "QX8_WWWservice";
  static constexpr std::string_view kDisplayName = "Quirolex \"WWW Search\" Server";
  static constexpr std::string_view kDescription = "Quirolex - provides a browser base interface";
  static constexpr std::uint16_t kDefaultWebPort = 8181;

  // REQUIRES: the process-wide objects exist and outlive this object;
  // aClock outlives it too. aRoutes: the pages it answers (tests replace
  // rows).
  explicit TQX8_WWWservice(TClock& aClock, TRoutes aRoutes = DefaultRoutes());
  ~TQX8_WWWservice();
  TQX8_WWWservice(const TQX8_WWWservice&) = delete;
  TQX8_WWWservice& operator=(const TQX8_WWWservice&) = delete;

  // The start-up steps: the log (started afresh), the settings (read once),
  // the web root and images folder, the clock events. A step that fails is
  // logged with its reason and ends ServiceCreate with std::runtime_error
  // naming the step; the caller ends the process.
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
  // The catalogue of the pages' texts in every installed language; pages
  // are in the source language without one. REQUIRES: aMessages outlives
  // this object; set before the listener starts.
  void SetMessages(const TMessageCatalogue* aMessages) { zMessages = aMessages; }
  // The web settings the listener was last started with.
  std::shared_ptr<const TWebSettings> WebSettings() const;
  // The local catalogue copy and shared requests while the service runs;
  // null before the start and after the stop.
  std::shared_ptr<TCatalogueCopy> CatalogueCopy() const;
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
  // The plain HTTP port that redirects to HTTPS, 0 when there is none.
  std::uint16_t RedirectPort() const { return zRedirect.Port(); }
  // Whether the web port speaks HTTPS.
  bool Secure() const;
  // Takes a renewed certificate pair up (the minute event's first step;
  // public for tests, which pass the time).
  void CheckCertificates(std::chrono::system_clock::time_point aNow);
  // The redirect port's dispatcher: /health as on the web port, everything
  // else 308 to the HTTPS address.
  std::optional<THTTPAnswer> DispatchRedirect(THTTPRequest& aRequest);
  // The RestartCheck event's work, public for tests.
  void RestartCheck();
  // Gives up the capability to bind ports below 1024 unless a configured
  // port needs it (LimitCapabilities), on the calling thread now and on the
  // clock's thread at its next second event; threads started later
  // inherit it. "" on success, else why the kernel refused.
  std::string LimitCapabilities();

 private:
  // Switches the listener on at zSVCport with aWeb, the web settings:
  // HTTPS when both certificate files are set (a pair that cannot be used
  // throws TTLSError with the reason before the running listener is
  // touched), and the redirect port beside it.
  // REQUIRES: zListenerLock held.
  void Restart(std::shared_ptr<const TWebSettings> aWeb);
  // REQUIRES: zListenerLock held.
  void StopShutdown();
  void OnMinute();

  // Start-up steps (QXwwwSVCserviceCreate.cpp).
  void xOpenLog();
  void xReadSettings();
  void xPrepareFolders();
  void xCopyDefaultContent();
  // The web settings as the service reads them; bad values are logged.
  TWebSettings xLoadWebSettings() const;
  // The certificate store aWeb asks for: null for plain HTTP. Throws
  // TTLSError when the files are set but cannot be used.
  static std::shared_ptr<TTLSCertificates> xLoadCertificates(const TWebSettings& aWeb);

  // Dispatch (QXwwwSVCserviceDispatch.cpp).
  // What a page builder gets: the request's command word and parameters
  // and the service's state. REQUIRES: not zAddressLock held.
  TPageRequest xPageRequest(const TTargetParts& aTarget, std::stop_token aStop);
  // The language of aPage from the request's "lang=", its Accept-Language
  // and the web settings, among the installed ones.
  void xChooseLanguage(const THTTPRequest& aRequest, TPageRequest& aPage) const;
  // The page's answer (the listener's page worker); never throws.
  THTTPAnswer xPageAnswer(const THTTPRequest& aRequest, std::stop_token aStop);

  // The clock events' names.
  static constexpr const char* kRestartCheckEvent = "RestartCheck";
  static constexpr const char* kMinuteEvent = "UpdateSvrInfo";

  TClock& zClock;
  const TRoutes zRoutes;
  const TMessageCatalogue* zMessages = nullptr;  // set before the listener starts
  std::string zDisplayName;
  std::string zWWWpath;  // set by ServiceCreate, read-only afterwards
  TFileAnswers zFiles;   // set by ServiceCreate, read-only afterwards
  mutable std::mutex zAddressLock;
  std::string zQXhost = "127.0.0.1";  // guarded by zAddressLock
  std::uint16_t zQXport = 16001;      // guarded by zAddressLock
  TServerSettings zServer;            // guarded by zAddressLock: as read at start
  // guarded by zAddressLock; replaced whole by Restart
  std::shared_ptr<const TWebSettings> zWeb = std::make_shared<const TWebSettings>();
  // guarded by zAddressLock; made by ServiceStart, dropped by ServiceStop
  std::shared_ptr<TCatalogueCopy> zCopy;
  std::atomic<std::uint16_t> zSVCport{kDefaultWebPort};
  TQXbreaker zBreaker{std::chrono::seconds(15)};
  // Identical page requests within the reuse window share one reply; its
  // limits follow Restart.
  TQXsharedRequests zShared;
  // Requested by ServiceStop: ends a request to the main server in
  // progress (the minute refresh; pages have the listener's own).
  std::stop_source zStopping;
  std::atomic<bool> zRestart{false};
  std::mutex zListenerLock;
  bool zStopped = false;  // guarded by zListenerLock: ServiceStop ran
  bool zEventsAdded = false;
  // -1 until LimitCapabilities ran, then whether the bind right is kept;
  // the clock's thread applies it once (zClockLimited, clock thread only).
  std::atomic<int> zKeepLowPorts{-1};
  bool zClockLimited = false;
  // The certificate pair of the web port while it speaks HTTPS; replaced
  // by Restart, guarded by zAddressLock (the minute event reads it).
  std::shared_ptr<TTLSCertificates> zTLS;
  // Last: their threads end before the rest goes. zRedirect answers plain
  // HTTP on HTTPRedirectPort while the web port speaks HTTPS.
  THTTPServer zRedirect;
  THTTPServer HTTPSvr;
};
