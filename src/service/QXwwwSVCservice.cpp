#include "QXwwwSVCservice.h"

#include <system_error>

#include "kxApplicationInfo.h"
#include "kxFiles.h"
#include "kxINI.h"
#include "kxLog.h"
#include "kxStrings.h"
#include "QXwwwSVCwireHeaders.h"
#include "kxSystemClock.h"
#include "qxComms.h"
#include "qxSvrInfo.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kServerSection = "QX8server";
constexpr const char* kRestartCheckEvent = "RestartCheck";
constexpr const char* kMinuteEvent = "UpdateSvrInfo";

void Log(std::string_view aMsg) { gLogger->Log(aMsg); }

std::string PortText(std::uint16_t aPort) { return std::to_string(aPort); }

}  // namespace

TQX8_WWWservice::TQX8_WWWservice(TClock& aClock, TRoutes aRoutes)
    : zClock(aClock),
      zRoutes(std::move(aRoutes)),
      HTTPSvr([this](THTTPRequest& aRequest) { return DispatchNow(aRequest); },
              [this](const THTTPRequest& aRequest, std::stop_token aStop) {
                return xPageAnswer(aRequest, aStop);
              }) {}

TQX8_WWWservice::~TQX8_WWWservice() {
  ServiceDestroy();
  std::scoped_lock lock(zListenerLock);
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
  std::string host = QXhost();
  std::uint16_t port = QXport();
  const bool found = gComms->CheckComms(host, port, aStop);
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
    ini.SetInt(kServerSection, "Port", port);
    ini.SetStr(kServerSection, "Host", host);
    ini.UpdateFile();
  } catch (const std::exception& e) {
    // The address found is still used; only the next start searches again.
    Log(std::string("Settings NOT saved : ") + e.what());
  }
  std::scoped_lock lock(zListenerLock);
  if (zStopped) return false;
  Restart(WebSettings());
  return true;
}

void TQX8_WWWservice::Restart(std::shared_ptr<const TWebSettings> aWeb) {
  TTraceScope trace("Restart " + gAppInfo->PRODini());
  HTTPSvr.Stop();
  zSVCport = static_cast<std::uint16_t>(aWeb->Port);
  zBreaker.SetPause(std::chrono::seconds(aWeb->RetryPauseSeconds));
  HTTPSvr.SetCommonHeaders(SecurityHeaders(aWeb->FrameOrigins));
  {
    std::scoped_lock lock(zAddressLock);
    zWeb = std::move(aWeb);
  }
  Log("Owner  : " + gSvrInfo->Owner());
  // Start throws when the port cannot be had; it is active after it.
  HTTPSvr.Start(zSVCport);
  Log("HTTP Active on port " + PortText(zSVCport));
  OnMinute();
}

void TQX8_WWWservice::StopShutdown() {
  TTraceScope trace("StopShutdown");
  HTTPSvr.Stop();
  Log("HTTP stopped");
}

void TQX8_WWWservice::ServiceStop() {
  zStopping.request_stop();
  std::scoped_lock lock(zListenerLock);
  zStopped = true;
  StopShutdown();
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
  if (!zRestart.exchange(false)) return;
  std::scoped_lock lock(zListenerLock);
  // A port recorded before the start or after the stop applies at the next start.
  if (zStopped || !HTTPSvr.Active()) return;
  const std::uint16_t previous = HTTPSvr.Port();
  try {
    // The configuration page changed the settings file: read it again.
    Restart(std::make_shared<const TWebSettings>(xLoadWebSettings()));
  } catch (const std::exception& e) {
    try {
      Log(std::string("HTTP failed to start : ") + e.what());
      // Back on the port that worked, so the service stays reachable.
      HTTPSvr.Start(previous);
      zSVCport = previous;
      Log("HTTP Active on port " + PortText(previous));
    } catch (const std::exception& again) {
      Log(std::string("HTTP failed to start again : ") + again.what());
    }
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
