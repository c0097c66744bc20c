// The configuration request (a new web port) and the reserved account
// commands, which answer with an empty body.
#include "QXwwwSVCpageParts.h"
#include "QXwwwSVCserver.h"
#include "kxApplicationInfo.h"
#include "kxINI.h"
#include "kxLog.h"
#include "kxStrings.h"

namespace {

// These answers are pages a browser shows too: each names its language and
// has a title, and the configuration's one line is a paragraph.
THTTPAnswer SmallPage(std::string_view aTitle, std::string_view aText) {
  std::string page = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>";
  page.append(aTitle).append("</title></head><body>");
  if (!aText.empty()) page.append("<p>").append(aText).append("</p>");
  page.append("</body></html>");
  THTTPAnswer answer;
  answer.Body = std::move(page);
  return answer;
}

}  // namespace

THTTPAnswer TQX8_WWWservice::DoConfigPage(const TPageRequest& aRequest) {
  TTraceScope trace("Config");
  TINI ini(gAppInfo->PRODini());
  const std::string text = ReadParam(aRequest.Params, "port");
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

THTTPAnswer TQX8_WWWservice::DoLoginPage(const TPageRequest&) {
  TTraceScope trace("Search");
  return SmallPage("Login", "");
}

THTTPAnswer TQX8_WWWservice::DoCircPatPage(const TPageRequest&) {
  TTraceScope trace("CircPat");
  return SmallPage("Circulation", "");
}

THTTPAnswer TQX8_WWWservice::DoCircResPage(const TPageRequest&) {
  TTraceScope trace("CircRes");
  return SmallPage("Circulation", "");
}
