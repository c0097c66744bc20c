// The service's start-up steps, run once by ServiceCreate in this order:
// the log, the settings (the settings file read once), the folders (web
// root with its default content, images folder), the clock events. A step
// that fails is logged with its reason and stops the start-up: a service
// half set up would answer pages but never refresh, or log nowhere.
#include <sys/stat.h>

#include <functional>
#include <stdexcept>
#include <system_error>

#include "QXwwwSVCservice.h"
#include "kxApplicationInfo.h"
#include "kxFiles.h"
#include "kxINI.h"
#include "kxLog.h"
#include "kxSystemClock.h"
#include "qxServerSettings.h"

namespace fs = std::filesystem;

namespace {


void Log(std::string_view aMsg) { gLogger->Log(aMsg); }

// Runs one start-up step; a failure is logged (when the log is open) and
// raised again naming the step.
void Step(std::string_view aName, const std::function<void()>& aStep) {
  try {
    aStep();
  } catch (const std::exception& e) {
    const std::string why = "start-up step \"" + std::string(aName) + "\" failed: " + e.what();
    Log("Service did NOT Initialise : " + why);
    throw std::runtime_error(why);
  }
}

// Staff in group quirolex edit the web root (the logo, the style sheet):
// the entries of aSource copied into aTarget, and aTarget itself, become
// group-writable (folders keep the group for new files), never
// world-writable.
void ShareWithGroup(const fs::path& aSource, const fs::path& aTarget) {
  std::error_code ec;
  chmod(aTarget.c_str(), 02775);
  for (fs::recursive_directory_iterator it(aSource, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path copied = aTarget / fs::relative(it->path(), aSource, ec);
    struct stat info {};
    if (lstat(copied.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) continue;
    chmod(copied.c_str(), S_ISDIR(info.st_mode) ? 02775 : 0664);
  }
}

}  // namespace

void TQX8_WWWservice::ServiceCreate() {
  zDisplayName = std::string(kDisplayName);
  Step("open the log", [this] { xOpenLog(); });
  Step("read the settings", [this] { xReadSettings(); });
  Step("prepare the folders", [this] { xPrepareFolders(); });
  Step("register the clock events", [this] {
    zRestart = false;
    zClock.AddOnSecond(kRestartCheckEvent, [this](TClock&) { RestartCheck(); });
    zClock.AddOnMinute(kMinuteEvent, [this](TClock&) {
      CheckCertificates(std::chrono::system_clock::now());
      OnMinute();
    });
    zEventsAdded = true;
  });
  Log("Service Initialised");
  gLogger->DblLine();
}

void TQX8_WWWservice::xOpenLog() {
  fs::create_directories(gAppInfo->FolderLog());
  gLogger->Open(gAppInfo->LOGname(), true);
  gLogger->SetActive(true);
  Log("INI : " + gAppInfo->PRODini());
  gLogger->DblLine();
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

void TQX8_WWWservice::xReadSettings() {
  bool tracing = false;
  {
    TTraceScope trace("Service Initialisation");
    TINI ini(gAppInfo->PRODini());
    std::vector<std::string> complaints;
    auto web = std::make_shared<const TWebSettings>(TWebSettings::Load(ini, TWebReader::Service, &complaints));
    for (const std::string& complaint : complaints) Log(complaint);
    complaints.clear();
    zWWWpath = web->WebRoot(gAppInfo->FolderBase());
    zSVCport = static_cast<std::uint16_t>(web->Port);
    // The service's own port key stands in the file after the first start,
    // as every key this step reads does.
    if (!ini.ValueExists(kWebSection, "Port")) ini.GetInt(kWebServiceSection, "Port", kDefaultWebPort);
    const TServerSettings server = TServerSettings::LoadForService(ini, gAppInfo->FolderImage(), &complaints);
    for (const std::string& complaint : complaints) Log(complaint);
    gAppInfo->SetFolderImage(server.ImagesFolder(gAppInfo->FolderImage()));
    tracing = server.Trace;
    const std::uint16_t qxPort = server.PortNumber();
    const std::string qxHost = server.Host;
    try {
      ini.UpdateFile();
    } catch (const std::exception& e) {
      // The values read are used; only the keys written for staff are missing.
      Log(std::string("Settings NOT saved : ") + e.what());
    }
    {
      std::scoped_lock lock(zAddressLock);
      zQXport = qxPort;
      zQXhost = qxHost;
      zWeb = std::move(web);
      zServer = server;
    }
    Log("Quirolex ...");
    Log("  host    : " + qxHost);
    Log("  port    : " + std::to_string(qxPort));
    Log("  images  : " + gAppInfo->FolderImage());
    gLogger->Line();
    Log("Service ...");
    Log("  port    : " + std::to_string(zSVCport.load()));
    gLogger->Line();
  }
  // Switched after the traced block, so its entry and exit lines match.
  gLogger->SetTracing(tracing);
}

void TQX8_WWWservice::xPrepareFolders() {
  fs::create_directories(zWWWpath);
  // Covers and QR images need it, the pages do not; whoever saves an image
  // makes it too.
  std::error_code ec;
  fs::create_directories(gAppInfo->FolderImage(), ec);
  if (ec) Log("Images folder NOT made : " + gAppInfo->FolderImage() + " : " + ec.message());
  // Saves that a crash cut off (the service's or the manager's) may have
  // left their temporary files beside the settings and the images.
  RemoveStaleTemporaryFiles(gAppInfo->FolderBase());
  RemoveStaleTemporaryFiles(gAppInfo->FolderImage());
  xCopyDefaultContent();
  zFiles.SetFolders(zWWWpath, gAppInfo->FolderImage());
}

void TQX8_WWWservice::xCopyDefaultContent() {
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
  // Every browser asks for the icon at every visit: a web root made before
  // the default content had one gets it too.
  const fs::path icon = fs::path(zWWWpath) / "favicon.ico";
  if (!fs::exists(icon, ec) && fs::exists(source / "favicon.ico", ec) &&
      fs::copy_file(source / "favicon.ico", icon, ec))
    chmod(icon.c_str(), 0664);
  if (fs::exists(fs::path(zWWWpath) / "css" / "style.css", ec)) return;
  fs::copy(source, zWWWpath, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
  if (!ec) ShareWithGroup(source, zWWWpath);
  // The pages still work unstyled: a copy that failed does not stop the start.
  Log(ec ? "Web content NOT copied from " + source.string() + " : " + ec.message()
         : "Web content copied from " + source.string());
}
