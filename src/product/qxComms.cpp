// The client object, its two transports and the connection check: finding
// the main server at start and refreshing the server information.
#include "qxComms.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <filesystem>

#include "kxFiles.h"
#include "kxLists.h"
#include "kxLog.h"
#include "kxStrings.h"
#include "qxCommsSettingsFile.h"
#include "qxSvrInfo.h"

TQXcomms* gComms = nullptr;

namespace {

void LogMsg(std::string_view aMsg) { gLogger->Log(aMsg); }

void TraceMsg(std::string_view aMsg) { gLogger->Trace(aMsg); }

// Waits aSeconds; true when a stop request ended the wait early.
bool StoppedDuring(std::chrono::seconds aSeconds, const std::stop_token& aStop) {
  std::mutex lock;
  std::condition_variable_any wake;
  std::unique_lock guard(lock);
  return wake.wait_for(guard, aStop, aSeconds, [] { return false; }) || aStop.stop_requested();
}

std::string PortText(std::uint16_t aPort) { return std::to_string(aPort); }

}  // namespace

TQXcomms::TQXcomms()
    : zRecordFactory([] { return std::make_unique<TSvrInfo>(); }),
      zTransport(QXhttpGet),
      zPassWait(StoppedDuring) {}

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

void TQXcomms::SetTransport(TTransport aTransport) {
  std::scoped_lock lock(zSettingsLock);
  zTransport = std::move(aTransport);
}

void TQXcomms::SetPassWait(TPassWait aWait) {
  std::scoped_lock lock(zSettingsLock);
  zPassWait = aWait ? std::move(aWait) : TPassWait(StoppedDuring);
}

std::string TQXcomms::xGet(const std::string& aURL, const TQXlimits& aLimits,
                           std::stop_token aStop) const {
  TTransport transport;
  {
    std::scoped_lock lock(zSettingsLock);
    transport = zTransport;
  }
  return transport(aURL, aLimits, aStop);
}

bool TQXcomms::xxXMLreq(std::string_view aURL, const IXMLDocument& XML) {
  return xXMLreq(aURL, XML, {});
}

bool TQXcomms::xXMLreq(std::string_view aURL, const IXMLDocument& XML, std::stop_token aStop) {
  bool result = false;
  try {
    // Reset, not cleared node by node: the last reply may be of any depth.
    XMLresetDoc(XML);
    const TQXlimits limits = Limits();
    const std::string body = xGet(ReplaceAll(aURL, "|", "&"), limits, aStop);
    if (!body.empty() && XML) QXloadReply(XML, body, limits);
    result = !body.empty();
  } catch (const std::exception& e) {
    // No reply: callers read defaults from the emptied document.
    TraceMsg(std::string("Request failed: ") + e.what());
  } catch (...) {
  }
  return result;
}

TQXstatus TQXcomms::xPageReq(std::string_view aURL, const IXMLDocument& aXML, const TQXcall& aCall) {
  TQXstatus status;
  try {
    XMLresetDoc(aXML);
    const TQXlimits limits = aCall.Limits ? *aCall.Limits : Limits();
    const std::string body = xGet(ReplaceAll(aURL, "|", "&"), limits, aCall.Stop);
    if (body.empty()) {
      status = {TQXstatus::TKind::Refused, "empty reply"};
    } else if (!QXloadReply(aXML, body, limits)) {
      status = {TQXstatus::TKind::Refused, "reply is not well-formed XML"};
    }
  } catch (const TQXcommsError& e) {
    status = {e.Kind(), e.what()};
  } catch (const std::exception& e) {
    status = {TQXstatus::TKind::Refused, e.what()};
  }
  if (!status.Answered()) TraceMsg("Request failed: " + status.Error);
  return status;
}

std::string TQXcomms::xDownloadBody(std::string_view aIP, std::uint16_t aPort, char aSFT,
                                    std::string_view TheFilename) {
  // The "|" before "file=" is sent as it stands: the server's download
  // command expects it there.
  const std::string url = QXbuildURL(aIP, aPort, "fileget",
                                     {{"sft", std::string(1, aSFT)}, {"file", std::string(TheFilename)}});
  return xGet(url, Limits(), {});
}

bool TQXcomms::xxXMLdownload(std::string_view aIP, std::uint16_t aPort, char aSFT,
                             std::string_view TheFilename, std::string_view TheLocalPath) {
  TTraceScope trace("xxXMLdownload");
  const std::string body = xDownloadBody(aIP, aPort, aSFT, TheFilename);
  if (body.empty()) return false;
  const std::string name = LastNamePart(TheFilename);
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
  return xUpdateSvrInfo(aIP, aPort, SI, {});
}

bool TQXcomms::xUpdateSvrInfo(std::string_view aIP, std::uint16_t aPort, TSvrInfo& SI,
                              std::stop_token aStop) {
  TTraceScope trace("GetServerInfo from " + std::string(aIP) + ":" + PortText(aPort));
  IXMLDocument reply;
  XMLnewDoc(reply);
  if (!xXMLreq(QXbuildURL(aIP, aPort, "info", {}), reply, aStop)) return false;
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

bool TQXcomms::xTestComms(std::uint16_t aPort, std::string_view aAddress, std::string& aAltList,
                          std::stop_token aStop) {
  TTraceScope trace("TestComms : " + std::string(aAddress));
  TRecordFactory factory;
  {
    std::scoped_lock lock(zSettingsLock);
    factory = zRecordFactory;
  }
  const std::unique_ptr<TSvrInfo> record = factory();
  bool accepted = false;
  if (xUpdateSvrInfo(aAddress, aPort, *record, aStop)) {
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

std::string TQXcomms::xScanList(std::uint16_t aPort, std::string_view aList, std::string& aAltList,
                                std::stop_token aStop) {
  std::string result;
  aAltList.clear();
  for (const std::string& entry : SplitDelimited(aList, ',', false)) {
    if (!result.empty() || !aAltList.empty() || aStop.stop_requested()) break;
    if (xTestComms(aPort, entry, aAltList, aStop)) result = entry;
  }
  return result;
}

std::string TQXcomms::xxFindQXserver(std::uint16_t aPort, std::uint16_t aRetries,
                                     std::uint16_t aTestGap, std::string_view IPList,
                                     std::stop_token aStop) {
  TTraceScope trace("xxFindQXserver : " + std::string(IPList));
  TPassWait passWait;
  {
    std::scoped_lock lock(zSettingsLock);
    passWait = zPassWait;
  }
  std::string result;
  std::string altList;
  for (unsigned attempt = 0; result.empty() && attempt < aRetries; ++attempt) {
    result = xScanList(aPort, IPList, altList, aStop);
    if (result.empty() && !altList.empty()) {
      const std::string steered = altList;
      result = xScanList(aPort, steered, altList, aStop);
    }
    if (aStop.stop_requested()) return "";
    if (result.empty() && passWait(std::chrono::seconds(aTestGap), aStop)) return "";
  }
  return result;
}

bool TQXcomms::CheckComms(std::string& aIP, std::uint16_t& aPort, std::stop_token aStop) {
  TTraceScope trace("CheckComms");
  const TQXcommsTestSettings settings = QXreadCommsTestSettings();
  TraceMsg("Inter-Test Delay : " + std::to_string(settings.TestGap));
  TraceMsg("Test Retries : " + std::to_string(settings.TestRetries));

  TSvrInfo& info = *gSvrInfo;
  bool ok = xUpdateSvrInfo(aIP, aPort, info, aStop);
  if (!ok && !aStop.stop_requested()) {
    const std::string list = info.SVRiplist() + "," + "127.0.0.1" + ",";
    LogMsg("Checking for server on port " + PortText(aPort) + " at " + list);
    aIP = xxFindQXserver(aPort, settings.TestRetries, settings.TestGap, list, aStop);
    ok = !aIP.empty() && xUpdateSvrInfo(aIP, aPort, info, aStop);
  }
  if (aStop.stop_requested()) {
    LogMsg("Search for the Quirolex server stopped");
    return false;
  }
  LogMsg(ok ? "Quirolex Communications - OK" : "Could NOT connect to Quirolex server");
  return ok;
}

bool TQXcomms::UpdateSvrInfo(std::string_view aIP, std::uint16_t aPort, std::stop_token aStop) {
  std::unique_lock lock(zLock);
  TTraceScope trace("CheckComms " + std::string(aIP) + " : " + PortText(aPort));
  IXMLDocument reply;
  XMLnewDoc(reply);
  try {
    xXMLreq(QXbuildURL(aIP, aPort, "info", {}), reply, aStop);
  } catch (...) {
    LogMsg("QXv8 Server failed to respond");
  }
  // Only a reply that passes the checks replaces the record; anything else
  // (a proxy's page, a hostile or runaway reply) leaves the last good one.
  try {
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
