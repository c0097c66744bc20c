// The configuration request: a new web port, recorded in the settings file
// and handed to the service's listener through the request.
#include "pages/QXwwwSVCpageConfig.h"

#include "pages/QXwwwSVCpageParts.h"
#include "kxApplicationInfo.h"
#include "kxINI.h"
#include "kxLog.h"
#include "kxStrings.h"
#include "qxWebSettings.h"

THTTPAnswer DoConfigPage(const TPageRequest& aRequest) {
  TTraceScope trace("Config");
  TINI ini(gAppInfo->PRODini());
  const std::string text = ReadParam(aRequest.Params, "port");
  std::int32_t port = 0;
  if (!TryStrToInt(Trim(LowerCase(text)), port)) port = 0;
  // Ports up to 1024 are the system's; above 65535 is no port at all.
  const bool accepted = port > 1024 && port <= 65535;
  if (accepted) {
    ini.SetInt(kWebSection, "port", port);
    gLogger->Trace("\"WWW Port \" updated : " + std::to_string(port));
  }
  ini.UpdateFile();
  // Only a port that the file holds may reach the listener's restart.
  if (accepted && aRequest.ChangeWebPort) aRequest.ChangeWebPort(static_cast<std::uint16_t>(port));
  return SmallPage("Configuration", "Configuration updated");
}
