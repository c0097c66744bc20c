#include "QXwwwSVCservice.h"

#include <system_error>

#include "kxApplicationInfo.h"
#include "kxFiles.h"
#include "kxINI.h"
#include "kxLog.h"
#include "kxStrings.h"
#include "tls/QXwwwSVCprivileges.h"
#include "wire/QXwwwSVCwireHeaders.h"
#include "kxSystemClock.h"
#include "qxComms.h"
#include "qxServerSettings.h"
#include "qxSvrInfo.h"

namespace fs = std::filesystem;

namespace {


void Log(std::string_view aMsg) { gLogger->Log(aMsg); }

std::string PortText(std::uint16_t aPort) { return std::to_string(aPort); }

}  // namespace

TQX8_WWWservice::TQX8_WWWservice(TClock& aClock, TRoutes aRoutes)
    : zClock(aClock),
      zRoutes(std::move(aRoutes)),
      // Every request there is answered at once; nothing reaches a page.
      zRedirect([this](THTTPRequest& aRequest) { return DispatchRedirect(aRequest); },
                [](const THTTPRequest&, std::stop_token) { return PlainAnswer(404, "Not Found"); },
                THTTPLimits{.PollingThreads = 1}),
      HTTPSvr([this](THTTPRequest& aRequest) { return DispatchNow(aRequest); },
              [this](const THTTPRequest& aRequest, std::stop_token aStop) {
                return xPageAnswer(aRequest, aStop);
              }) {}

TQX8_WWWservice::~TQX8_WWWservice() {
  // Before any member goes: the harvest's hooks use the breaker and the
  // address, and a page may still hold the copy.
  if (const auto copy = CatalogueCopy()) copy->StopHarvest();
  ServiceDestroy();
  std::scoped_lock lock(zListenerLock);
  zRedirect.Stop();
  HTTPSvr.Stop();
}

std::string TQX8_WWWservice::QXhost() const {
  std::scoped_lock lock(zAddressLock);
  return zQXhost;
}

std::uint16_t TQX8_WWWservice::QXport() const {
  std::scoped_lock lock(zAddressLock);
  return zQXport;
}

std::shared_ptr<const TWebSettings> TQX8_WWWservice::WebSettings() const {
  std::scoped_lock lock(zAddressLock);
  return zWeb;
}

bool TQX8_WWWservice::ServiceStart(std::stop_token aStop) {
  TTraceScope trace("ServiceStart");
  // A certificate pair that cannot be used ends the start at once, before
  // the search for the main server, with the reason (TTLSError).
  xLoadCertificates(*WebSettings());
  std::string host = QXhost();
  std::uint16_t port = QXport();
  TServerSettings server;
  {
    std::scoped_lock lock(zAddressLock);
    server = zServer;
  }
  const bool found = gComms->CheckComms(host, port, server, aStop);
  if (!found) {
    Log("QX server NOT found : ABORTING");
    return false;
  }
  {
    std::scoped_lock lock(zAddressLock);
    zQXhost = host;
    zQXport = port;
  }
  Log("Using QX server at " + host + " : " + PortText(port));
  try {
    TINI ini(gAppInfo->PRODini());
    server.Host = host;
    server.Port = port;
    server.SaveAddress(ini);
    ini.UpdateFile();
  } catch (const std::exception& e) {
    // The address found is still used; only the next start searches again.
    Log(std::string("Settings NOT saved : ") + e.what());
  }
  std::scoped_lock lock(zListenerLock);
  if (zStopped) return false;
  // The copy is there before the first page; its writer opens (and if need
  // be repairs) the file on its own thread.
  const std::shared_ptr<const TWebSettings> web = WebSettings();
  THarvestHooks harvest;
  // The harvest's requests run on its own thread, so on its own kept
  // connection, with the pages' time limits.
  harvest.Fetch = [this, web](std::int32_t aID, const IXMLDocument& aInto, std::stop_token aStop) {
    TQXlimits limits = gComms->Limits();
    limits.ConnectTimeout = std::chrono::milliseconds(web->PageConnectMs);
    limits.TotalTimeout = std::chrono::milliseconds(web->PageTimeoutMs);
    limits.KeepAlive = true;
    return gComms->XMLresource(QXhost(), QXport(), aID, aInto, TQXcall{&limits, aStop});
  };
  harvest.BreakerOpen = [this] { return zBreaker.Snapshot().State != TQXbreaker::TState::Closed; };
  auto copy = std::make_shared<TCatalogueCopy>(
      CatalogueCopyFile(gAppInfo->FolderBase()), *web, [](std::string_view aLine) { gLogger->Log(aLine); },
      std::move(harvest), std::chrono::seconds(std::max(web->RetryPauseSeconds, 1)));
  {
    std::scoped_lock address(zAddressLock);
    zCopy = std::move(copy);
  }
  Restart(WebSettings());
  return true;
}

std::shared_ptr<TCatalogueCopy> TQX8_WWWservice::CatalogueCopy() const {
  std::scoped_lock lock(zAddressLock);
  return zCopy;
}

std::shared_ptr<TTLSCertificates> TQX8_WWWservice::xLoadCertificates(const TWebSettings& aWeb) {
  if (aWeb.TLSCertFile.empty() && aWeb.TLSKeyFile.empty()) return nullptr;
  if (aWeb.TLSKeyFile.empty()) throw TTLSError("TLSCertFile is set but TLSKeyFile is not; set both or neither");
  if (aWeb.TLSCertFile.empty()) throw TTLSError("TLSKeyFile is set but TLSCertFile is not; set both or neither");
  return std::make_shared<TTLSCertificates>(aWeb.TLSCertFile, aWeb.TLSKeyFile,
                                            [](const std::string& aLine) { Log(aLine); },
                                            std::chrono::system_clock::now());
}

void TQX8_WWWservice::Restart(std::shared_ptr<const TWebSettings> aWeb) {
  TTraceScope trace("Restart " + gAppInfo->PRODini());
  // Before anything stops: a pair that cannot be used leaves all as it was.
  std::shared_ptr<TTLSCertificates> tls = xLoadCertificates(*aWeb);
  zRedirect.Stop();
  HTTPSvr.Stop();
  zSVCport = static_cast<std::uint16_t>(aWeb->Port);
  zBreaker.SetPause(std::chrono::seconds(aWeb->RetryPauseSeconds));
  zShared.SetLimits(SharedLimits(*aWeb));
  HTTPSvr.SetCommonHeaders(SecurityHeaders(aWeb->FrameOrigins, tls != nullptr));
  HTTPSvr.SetTLS(tls);
  zRedirect.SetCommonHeaders(SecurityHeaders(aWeb->FrameOrigins));
  const std::uint16_t redirectPort = static_cast<std::uint16_t>(aWeb->HTTPRedirectPort);
  {
    std::scoped_lock lock(zAddressLock);
    zWeb = std::move(aWeb);
    zTLS = tls;
  }
  Log("Owner  : " + gSvrInfo->Owner());
  // Start throws when the port cannot be had; it is active after it.
  HTTPSvr.Start(zSVCport);
  if (tls) {
    const auto pair = tls->Current();
    Log("HTTPS Active on port " + PortText(zSVCport) + " : certificate for " + pair->Name() +
        " (serial " + pair->Serial() + ")");
  } else {
    Log("HTTP Active on port " + PortText(zSVCport));
  }
  if (redirectPort != 0 && !tls) Log("HTTPRedirectPort " + PortText(redirectPort) + " not used : no HTTPS");
  if (redirectPort != 0 && tls) {
    try {
      zRedirect.Start(redirectPort);
      Log("HTTP Active on port " + PortText(redirectPort) + " : redirects to HTTPS");
    } catch (...) {
      HTTPSvr.Stop();  // all or nothing: the start fails with the reason
      throw;
    }
  }
  OnMinute();
}

bool TQX8_WWWservice::Secure() const { return HTTPSvr.Secure(); }

std::string TQX8_WWWservice::LimitCapabilities() {
  const auto web = WebSettings();
  const bool keep = IsLowPort(web->Port) || IsLowPort(web->HTTPRedirectPort);
  zKeepLowPorts = keep ? 1 : 0;
  return ::LimitCapabilities(keep);
}

void TQX8_WWWservice::CheckCertificates(std::chrono::system_clock::time_point aNow) {
  std::shared_ptr<TTLSCertificates> tls;
  {
    std::scoped_lock lock(zAddressLock);
    tls = zTLS;
  }
  if (tls) tls->CheckRenewal(aNow);
}

void TQX8_WWWservice::StopShutdown() {
  TTraceScope trace("StopShutdown");
  zRedirect.Stop();
  HTTPSvr.Stop();
  Log("HTTP stopped");
}

void TQX8_WWWservice::ServiceStop() {
  zStopping.request_stop();
  std::scoped_lock lock(zListenerLock);
  zStopped = true;
  StopShutdown();
  // The writer's thread ends here (after the last page, which may still
  // hold the copy and then lets it go).
  std::shared_ptr<TCatalogueCopy> copy;
  {
    std::scoped_lock address(zAddressLock);
    copy = std::move(zCopy);
  }
  // The harvest's hooks reach this object (its breaker, its main-server
  // address): they end now, whoever still holds the copy.
  if (copy) copy->StopHarvest();
}

void TQX8_WWWservice::ServiceDestroy() {
  if (!zEventsAdded) return;
  // Removal waits for a firing in progress, so no event runs after this.
  zClock.RemoveOnSecond(kRestartCheckEvent);
  zClock.RemoveOnMinute(kMinuteEvent);
  zEventsAdded = false;
}

void TQX8_WWWservice::OnMinute() {
  try {
    TTraceScope trace("OnMinute");
    const std::string host = QXhost();
    zBreaker.RecordRefresh(gComms->UpdateSvrInfo(host, QXport(), zStopping.get_token()));
  } catch (...) {
    // The refresh leaves gSvrInfo as it was; nothing else depends on it.
  }
}

void TQX8_WWWservice::RestartCheck() {
  // The clock's thread was started before the settings were read.
  if (const int keep = zKeepLowPorts.load(); keep >= 0 && !zClockLimited) {
    zClockLimited = true;
    if (const std::string why = ::LimitCapabilities(keep == 1); !why.empty()) Log("Capabilities : " + why);
  }
  if (!zRestart.exchange(false)) return;
  std::scoped_lock lock(zListenerLock);
  // A port recorded before the start or after the stop applies at the next start.
  if (zStopped || !HTTPSvr.Active()) return;
  // The whole settings object the listener runs with, on the port it has.
  auto previous = std::make_shared<TWebSettings>(*WebSettings());
  previous->Port = HTTPSvr.Port();
  try {
    // The configuration page changed the settings file: read it again.
    const auto web = std::make_shared<const TWebSettings>(xLoadWebSettings());
    try {
      Restart(web);
    } catch (const std::exception& e) {
      // A certificate that cannot be used is found before anything stops.
      if (HTTPSvr.Active()) {
        Log(std::string("Web settings not applied, the listener goes on as it was : ") + e.what());
        return;
      }
      Log("HTTP failed to start on port " + PortText(static_cast<std::uint16_t>(web->Port)) + " : " + e.what());
      // Back to all of the settings that worked, so the service stays
      // reachable as it was.
      Restart(previous);
      Log("HTTP : the previous web settings restored");
    }
  } catch (const std::exception& again) {
    Log(std::string("HTTP failed to start again : ") + again.what());
  }
}

void TQX8_WWWservice::ServiceAfterInstall(const fs::path& aUnit) {
  std::string text;
  if (!ReadFileText(aUnit, text)) return;
  const std::string key = "\nDescription=";
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return;
  const std::size_t from = at + key.size();
  const std::size_t to = text.find('\n', from);
  text.replace(from, (to == std::string::npos ? text.size() : to) - from, kDescription);
  WriteFileAtomic(aUnit, text);
}
