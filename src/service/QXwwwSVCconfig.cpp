// The configuration request (a new web port) and the reserved account
// commands, which answer with an empty body.
#include "QXwwwSVCserver.h"
#include "kxApplicationInfo.h"
#include "kxINI.h"
#include "kxLog.h"
#include "kxStrings.h"

namespace {

// These answers are pages a browser shows too: each names its language and
// has a title, and the configuration's one line is a paragraph.
std::string SmallPage(std::string_view aTitle, std::string_view aText) {
  std::string page = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>";
  page.append(aTitle).append("</title></head><body>");
  if (!aText.empty()) page.append("<p>").append(aText).append("</p>");
  page.append("</body></html>");
  return page;
}

}  // namespace

std::string TQX8_WWWservice::DoConfigPage(const THTTPRequest& aRequest) {
  TTraceScope trace("Config");
  TINI ini(gAppInfo->PRODini());
  std::string text;
  for (const auto& [name, value] : aRequest.Args) {
    if (!SameText(name, "port")) continue;
    text = value;
    break;
  }
  std::int32_t port = 0;
  if (!TryStrToInt(Trim(LowerCase(text)), port)) port = 0;
  // Ports up to 1024 are the system's; above 65535 is no port at all.
  const bool accepted = port > 1024 && port <= 65535;
  if (accepted) {
    ini.SetInt("QX8_WWWservice", "port", port);
    gLogger->Trace("\"WWW Port \" updated : " + std::to_string(port));
  }
  ini.UpdateFile();
  // Only a port that the file holds may reach the listener's restart.
  if (accepted) {
    zSVCport = static_cast<std::uint16_t>(port);
    zRestart = true;
  }
  return SmallPage("Configuration", "Configuration updated");
}

std::string TQX8_WWWservice::DoLoginPage() {
  TTraceScope trace("Search");
  return SmallPage("Login", "");
}

std::string TQX8_WWWservice::DoCircPatPage() {
  TTraceScope trace("CircPat");
  return SmallPage("Circulation", "");
}

std::string TQX8_WWWservice::DoCircResPage() {
  TTraceScope trace("CircRes");
  return SmallPage("Circulation", "");
}
