// The client object, its two transports and the connection check: finding
// the main server at start and refreshing the server information.
#include "qxComms.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "kxFiles.h"
#include "kxLists.h"
#include "kxLog.h"
#include "kxStrings.h"
#include "qxCommsSettingsFile.h"
#include "qxSvrInfo.h"

TQXcomms* gComms = nullptr;

namespace {

void LogMsg(std::string_view aMsg) {
  if (gLogger) gLogger->Log(aMsg);
}

void TraceMsg(std::string_view aMsg) {
  if (gLogger) gLogger->Trace(aMsg);
}

std::string PortText(std::uint16_t aPort) { return std::to_string(aPort); }

// The last part of a server-side file name: after its last "\", "/" or
// ":". Empty when nothing usable is left, so a name can never climb out
// of the folder it is saved in.
std::string LocalFileName(std::string_view aName) {
  const std::size_t cut = aName.find_last_of("\\/:");
  std::string name(cut == std::string_view::npos ? aName : aName.substr(cut + 1));
  if (name == "." || name == "..") name.clear();
  return name;
}

}  // namespace

TQXcomms::TQXcomms() : zRecordFactory([] { return std::make_unique<TSvrInfo>(); }) {}

TQXcomms::~TQXcomms() = default;

TQXlimits TQXcomms::Limits() const {
  std::scoped_lock lock(zSettingsLock);
  return zLimits;
}

void TQXcomms::SetLimits(const TQXlimits& aLimits) {
  std::scoped_lock lock(zSettingsLock);
  zLimits = aLimits;
}

void TQXcomms::SetRecordFactory(TRecordFactory aFactory) {
  std::scoped_lock lock(zSettingsLock);
  zRecordFactory = std::move(aFactory);
}

bool TQXcomms::xxXMLreq(std::string_view aURL, const IXMLDocument& XML) {
  bool result = false;
  try {
    // Reset, not cleared node by node: the last reply may be of any depth.
    XMLresetDoc(XML);
    const TQXlimits limits = Limits();
    const std::string body = QXhttpGet(ReplaceAll(aURL, "|", "&"), limits);
    if (!body.empty() && XML) QXloadReply(XML, body, limits);
    result = !body.empty();
  } catch (const std::exception& e) {
    // No reply: callers read defaults from the emptied document.
    try {
      TraceMsg(std::string("Request failed: ") + e.what());
    } catch (...) {
    }
  } catch (...) {
  }
  return result;
}

bool TQXcomms::xxXMLdownload(std::string_view aIP, std::uint16_t aPort, char aSFT,
                             std::string_view TheFilename, std::string_view TheLocalPath) {
  TTraceScope trace("xxXMLdownload");
  // The "|" before "file=" is sent as it stands: the server's download
  // command expects it there.
  const std::string url =
      QXbuildURL(aIP, aPort, "fileget", {{"sft", std::string(1, aSFT)}, {"file", std::string(TheFilename)}});
  const std::string body = QXhttpGet(url, Limits());
  if (body.empty()) return false;
  const std::string name = LocalFileName(TheFilename);
  if (name.empty()) return false;
  try {
    const std::filesystem::path folder(TheLocalPath);
    if (!folder.empty()) std::filesystem::create_directories(folder);
    WriteFileAtomic(folder / name, body);
  } catch (const std::exception& e) {
    throw TQXcommsError(std::string("cannot save ") + name + ": " + e.what());
  }
  return true;
}

bool TQXcomms::xxUpdateSvrInfo(std::string_view aIP, std::uint16_t aPort, TSvrInfo& SI) {
  TTraceScope trace("GetServerInfo from " + std::string(aIP) + ":" + PortText(aPort));
  IXMLDocument reply;
  XMLnewDoc(reply);
  if (!xxXMLreq(QXbuildURL(aIP, aPort, "info", {}), reply)) return false;
  try {
    TSvrInfo::CheckReply(reply);
    SI.SetXML(std::move(reply));
    SI.SetSVRip(aIP);
  } catch (const std::exception& e) {
    TraceMsg(std::string("Server information not taken: ") + e.what());
    return false;
  }
  return true;
}

bool TQXcomms::xTestComms(std::uint16_t aPort, std::string_view aAddress, std::string& aAltList) {
  TTraceScope trace("TestComms : " + std::string(aAddress));
  TRecordFactory factory;
  {
    std::scoped_lock lock(zSettingsLock);
    factory = zRecordFactory;
  }
  const std::unique_ptr<TSvrInfo> record = factory();
  bool accepted = false;
  if (xxUpdateSvrInfo(aAddress, aPort, *record)) {
    const std::string own = "," + record->SVRiplist() + ",127.0.0.1,";
    accepted = own.find("," + std::string(aAddress) + ",") != std::string::npos;
    // A server reached at an address it does not list steers the next
    // pass to its own addresses.
    if (!accepted) aAltList = record->SVRiplist();
  } else {
    aAltList = record->SVRiplist();
  }
  return accepted;
}

std::string TQXcomms::xScanList(std::uint16_t aPort, std::string_view aList, std::string& aAltList) {
  std::string result;
  aAltList.clear();
  for (const std::string& entry : SplitDelimited(aList, ',', false)) {
    if (!result.empty() || !aAltList.empty()) break;
    if (xTestComms(aPort, entry, aAltList)) result = entry;
  }
  return result;
}

std::string TQXcomms::xxFindQXserver(std::uint16_t aPort, std::uint16_t aRetries,
                                     std::uint16_t aTestGap, std::string_view IPList) {
  TTraceScope trace("xxFindQXserver : " + std::string(IPList));
  std::string result;
  std::string altList;
  for (unsigned attempt = 0; result.empty() && attempt < aRetries; ++attempt) {
    result = xScanList(aPort, IPList, altList);
    if (result.empty() && !altList.empty()) {
      const std::string steered = altList;
      result = xScanList(aPort, steered, altList);
    }
    if (result.empty()) std::this_thread::sleep_for(std::chrono::seconds(aTestGap));
  }
  return result;
}

bool TQXcomms::CheckComms(std::string& aIP, std::uint16_t& aPort) {
  TTraceScope trace("CheckComms");
  const TQXcommsTestSettings settings = QXreadCommsTestSettings();
  TraceMsg("Inter-Test Delay : " + std::to_string(settings.TestGap));
  TraceMsg("Test Retries : " + std::to_string(settings.TestRetries));

  // A record of our own stands in when the process has none (a tool).
  std::unique_ptr<TSvrInfo> spare;
  TSvrInfo* info = gSvrInfo;
  if (!info) {
    spare = std::make_unique<TSvrInfo>();
    info = spare.get();
  }

  bool ok = xxUpdateSvrInfo(aIP, aPort, *info);
  if (!ok) {
    const std::string list = info->SVRiplist() + "," + "127.0.0.1" + ",";
    LogMsg("Checking for server on port " + PortText(aPort) + " at " + list);
    aIP = xxFindQXserver(aPort, settings.TestRetries, settings.TestGap, list);
    ok = !aIP.empty() && xxUpdateSvrInfo(aIP, aPort, *info);
  }
  LogMsg(ok ? "Quirolex Communications - OK" : "Could NOT connect to Quirolex server");
  return ok;
}

bool TQXcomms::UpdateSvrInfo(std::string_view aIP, std::uint16_t aPort) {
  std::unique_lock lock(zLock);
  TTraceScope trace("CheckComms " + std::string(aIP) + " : " + PortText(aPort));
  IXMLDocument reply;
  XMLnewDoc(reply);
  try {
    xxXMLreq(QXbuildURL(aIP, aPort, "info", {}), reply);
  } catch (...) {
    LogMsg("QXv8 Server failed to respond");
  }
  // Only a reply that passes the checks replaces the record; anything else
  // (a proxy's page, a hostile or runaway reply) leaves the last good one.
  try {
    if (!gSvrInfo) throw std::logic_error("no server information record");
    TSvrInfo::CheckReply(reply);
    gSvrInfo->SetXML(std::move(reply));
  } catch (const std::exception& e) {
    LogMsg("QXv8 Server failed to return configuration details");
    TraceMsg(std::string("Server information not taken: ") + e.what());
    return false;
  }
  return true;
}

bool TQXcomms::Login(std::string_view aIP, std::uint16_t aPort, std::string_view /*aUser*/,
                     std::string_view /*aPswd*/, std::string& M, std::int32_t& X,
                     std::string& C) {
  std::unique_lock lock(zLock);
  TTraceScope trace("CheckComms " + std::string(aIP) + " : " + PortText(aPort));
  // The server has no log-in command: nothing is sent.
  M.clear();
  X = 0;
  C = "FFFF";
  LogMsg("QXv8 Server failed to return configuration details");
  return false;
}

TQXcommsOwner::TQXcommsOwner() { gComms = &zComms; }

TQXcommsOwner::~TQXcommsOwner() { gComms = nullptr; }
