// The configuration request (a new web port) and the reserved account
// commands, which answer with an empty body.
#include "QXwwwSVCpageParts.h"
#include "QXwwwSVCserver.h"
#include "kxApplicationInfo.h"
#include "kxINI.h"
#include "kxLog.h"
#include "kxStrings.h"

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
  THTTPAnswer answer;
  answer.Body = "Configuration updated";
  return answer;
}

THTTPAnswer TQX8_WWWservice::DoLoginPage(const TPageRequest&) {
  TTraceScope trace("Search");
  return {};
}

THTTPAnswer TQX8_WWWservice::DoCircPatPage(const TPageRequest&) {
  TTraceScope trace("CircPat");
  return {};
}

THTTPAnswer TQX8_WWWservice::DoCircResPage(const TPageRequest&) {
  TTraceScope trace("CircRes");
  return {};
}
