#include "QXwwwSVCserver.h"

#include <system_error>

#include "kxApplicationInfo.h"
#include "kxFiles.h"
#include "kxINI.h"
#include "kxLog.h"
#include "kxStrings.h"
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

TQX8_WWWservice::TQX8_WWWservice(TClock& aClock, TPageBuilders aPages)
    : zClock(aClock),
      zPages(std::move(aPages)),
      zRoutes(xRoutes()),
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

TWebSettings TQX8_WWWservice::xLoadWebSettings() const {
  TINI ini(gAppInfo->PRODini());  // read only: nothing is saved
  std::vector<std::string> complaints;
  TWebSettings web = TWebSettings::Load(ini, TWebReader::Service, &complaints);
  // A port the listener cannot take would leave the service unreachable,
  // so a bad value is said in the log, not only in the trace.
  for (const std::string& complaint : complaints) Log(complaint);
  return web;
}

void TQX8_WWWservice::xCopyDefaultContent() {
  if (fs::exists(fs::path(zWWWpath) / "css" / "style.css")) return;
  // Installed: /usr/sbin/QX8_WWW beside /usr/share/quirolex-www/www (the
  // package's layout, any prefix); a build: bin/ beside share/quirolex/www.
  const fs::path share = fs::path(gAppInfo->FolderEXE()) / ".." / "share";
  std::error_code ec;
  fs::path source;
  for (const fs::path& candidate : {share / "quirolex-www" / "www", share / "quirolex" / "www"}) {
    if (fs::is_directory(candidate, ec)) {
      source = candidate.lexically_normal();
      break;
    }
  }
  if (source.empty()) return;
  fs::copy(source, zWWWpath, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
  Log(ec ? "Web content NOT copied from " + source.string() + " : " + ec.message()
         : "Web content copied from " + source.string());
}

void TQX8_WWWservice::ServiceCreate() {
  zDisplayName = std::string(kDisplayName);
  bool logOpen = false;
  try {
    zWWWpath = xLoadWebSettings().WebRoot(gAppInfo->FolderBase());
    fs::create_directories(zWWWpath);
    {
      std::scoped_lock lock(zAddressLock);
      zQXport = 16001;
      zQXhost = "127.0.0.1";
    }
    fs::create_directories(gAppInfo->FolderLog());
    gLogger->Open(gAppInfo->LOGname(), true);
    gLogger->SetActive(true);
    logOpen = true;
    Log("INI : " + gAppInfo->PRODini());
    gLogger->DblLine();
    bool tracing = false;
    {
      TTraceScope trace("Service Initialisation");
      TINI ini(gAppInfo->PRODini());
      zSVCport = static_cast<std::uint16_t>(xLoadWebSettings().Port);
      // The service's own port key stands in the file after the first
      // start, as every key this step reads does.
      if (!ini.ValueExists(kWebSection, "Port"))
        ini.GetInt(kWebServiceSection, "Port", kDefaultWebPort);
      std::uint16_t qxPort = 16001;
      std::string qxHost = "127.0.0.1";
      const std::int32_t port = ini.GetInt(kServerSection, "Port", qxPort);
      qxPort = static_cast<std::uint16_t>(port >= 1 && port <= 65535 ? port : qxPort);
      qxHost = ini.GetStr(kServerSection, "Host", qxHost);
      gAppInfo->SetFolderImage(ini.GetStr(kServerSection, "Images", gAppInfo->FolderImage()));
      ini.GetStr(kServerSection, "Token", "");
      tracing = ini.GetBool(kServerSection, "Trace", false);
      ini.UpdateFile();
      {
        std::scoped_lock lock(zAddressLock);
        zQXport = qxPort;
        zQXhost = qxHost;
      }
      Log("Quirolex ...");
      Log("  host    : " + qxHost);
      Log("  port    : " + PortText(qxPort));
      Log("  images  : " + gAppInfo->FolderImage());
      gLogger->Line();
      Log("Service ...");
      Log("  port    : " + PortText(zSVCport));
      gLogger->Line();
    }
    // Switched after the traced block, so its entry and exit lines match.
    gLogger->SetTracing(tracing);
    std::error_code ec;  // the images folder is also made by whoever saves images
    fs::create_directories(gAppInfo->FolderImage(), ec);
    // Saves that a crash cut off (the service's or the manager's) may have
    // left their temporary files beside the settings and the images.
    RemoveStaleTemporaryFiles(gAppInfo->FolderBase());
    RemoveStaleTemporaryFiles(gAppInfo->FolderImage());
    xCopyDefaultContent();
    zWWWreal = fs::canonical(zWWWpath, ec);
    zImagesReal = fs::canonical(gAppInfo->FolderImage(), ec);
    zRestart = false;
    zClock.AddOnSecond(kRestartCheckEvent, [this](TClock&) { RestartCheck(); });
    zClock.AddOnMinute(kMinuteEvent, [this](TClock&) { OnMinute(); });
    zEventsAdded = true;
    Log("Service Initialised");
  } catch (const std::exception& e) {
    if (logOpen) {
      Log("Service did NOT Initialise correctly");
      gLogger->Trace(e.what());
    }
  }
  gLogger->DblLine();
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
  Restart();
  return true;
}

void TQX8_WWWservice::Restart() {
  TTraceScope trace("Restart " + gAppInfo->PRODini());
  HTTPSvr.Stop();
  auto web = std::make_shared<const TWebSettings>(xLoadWebSettings());
  zSVCport = static_cast<std::uint16_t>(web->Port);
  zBreaker.SetPause(std::chrono::seconds(web->RetryPauseSeconds));
  HTTPSvr.SetCommonHeaders(SecurityHeaders(web->FrameOrigins));
  {
    std::scoped_lock lock(zAddressLock);
    zWeb = std::move(web);
  }
  Log("Owner  : " + gSvrInfo->Owner());
  HTTPSvr.Start(zSVCport);
  if (HTTPSvr.Active()) {
    Log("HTTP Active on port " + PortText(zSVCport));
    OnMinute();
  } else {
    Log("HTTP failed to start ???");
  }
}

void TQX8_WWWservice::StopShutdown() {
  TTraceScope trace("StopShutdown");
  HTTPSvr.Stop();
  Log(HTTPSvr.Active() ? "HTTP failed to stop ???" : "HTTP stopped");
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
    Restart();
  } catch (const std::exception& e) {
    try {
      Log(std::string("HTTP failed to start ??? ") + e.what());
      // Back on the port that worked, so the service stays reachable.
      HTTPSvr.Start(previous);
      zSVCport = previous;
      Log("HTTP Active on port " + PortText(previous));
    } catch (...) {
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
