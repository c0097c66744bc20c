// The client object, its one XML request and the file download, and the
// connection check: finding the main server at start and refreshing the
// server information.
#include "qxComms.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <vector>

#include "kxApplicationInfo.h"
#include "kxFiles.h"
#include "kxLists.h"
#include "kxLog.h"
#include "kxStrings.h"
#include "qxServerSettings.h"
#include "qxSvrInfo.h"

TQXcomms* gComms = nullptr;

namespace {

void LogMsg(std::string_view aMsg) { gLogger->Log(aMsg); }

void TraceMsg(std::string_view aMsg) { gLogger->Trace(aMsg); }

// Waits aSeconds; true when a stop request ended the wait early.
bool StoppedDuring(std::chrono::seconds aSeconds, const std::stop_token& aStop) {
  // Nothing notifies this local variable and the predicate is always false, so the wait ends only
  // when aSeconds run out or aStop is requested; the stop_token form of wait_for wakes on the
  // request, and stop_requested() then gives true. A 10 s wait stopped after 2 s returns true at 2
  // s.
  std::mutex lock;
  std::condition_variable_any wake;
  std::unique_lock guard(lock);
  return wake.wait_for(guard, aStop, aSeconds, [] { return false; }) || aStop.stop_requested();
}

std::string PortText(std::uint16_t aPort) { return std::to_string(aPort); }

// The command word of a request URL ("info" of "http://h:1/info?x=1"):
// what the log names, without the values a reader typed.
std::string CommandOf(std::string_view aURL) {
  const std::size_t scheme = aURL.find("://");
  const std::size_t slash = aURL.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  if (slash == std::string_view::npos) return "";
  const std::string_view rest = aURL.substr(slash + 1);
  return std::string(rest.substr(0, rest.find('?')));
}

}  // namespace

// The defaults are a fresh TSvrInfo for each probe, the real HTTP GET and the real sleeping wait.
TQXcomms::TQXcomms()
    : zRecordFactory([] { return std::make_unique<TSvrInfo>(); }),
      zTransport(QXhttpGet),
      zPassWait(StoppedDuring) {}

TQXcomms::~TQXcomms() = default;

TQXlimits TQXcomms::Limits() const {
  // Returned as a copy under the lock, so the caller holds a snapshot that a later SetLimits does
  // not change.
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
  // Null restores StoppedDuring, so xxFindQXserver always has a wait to call.
  zPassWait = aWait ? std::move(aWait) : TPassWait(StoppedDuring);
}

std::string TQXcomms::xGet(const std::string& aURL, const TQXlimits& aLimits,
                           std::stop_token aStop) const {
  // The transport is copied under the lock and called outside it, so a long GET holds no lock and
  // a concurrent SetTransport cannot replace the function while it runs.
  TTransport transport;
  {
    std::scoped_lock lock(zSettingsLock);
    transport = zTransport;
  }
  return transport(aURL, aLimits, aStop);
}

TQXstatus TQXcomms::xAsk(std::string_view aURL, const IXMLDocument& aXML, const TQXcall& aCall,
                         bool* aBodyArrived) {
  // Cleared first, so every early return reports that no body came.
  if (aBodyArrived) *aBodyArrived = false;
  // Reset, not cleared node by node: the last reply may be of any depth.
  XMLresetDoc(aXML);
  try {
    // A page's own limits win over the client's.
    const TQXlimits limits = aCall.Limits ? *aCall.Limits : Limits();
    const std::string body = xGet(ReplaceAll(aURL, "|", "&"), limits, aCall.Stop);
    // An empty body is never loaded; aXML stays the reset root.
    if (body.empty()) return {TQXstatus::TReason::Unreadable, "empty reply"};
    const bool parsed = QXloadReply(aXML, body, limits);
    // Set only after loading: a reply refused by the limits throws out of QXloadReply first and
    // leaves the flag false, while a body that merely fails to parse still counts as arrived.
    if (aBodyArrived) *aBodyArrived = true;
    if (!parsed) return {TQXstatus::TReason::Unreadable, "reply is not well-formed XML"};
    return {};
  } catch (const TQXcommsError& e) {
    // The reason given by the transport or by QXloadReply, which has already left an empty root.
    return {e.Reason(), e.what()};
  } catch (const std::exception& e) {
    // Anything else (a transport put in place throwing its own error, memory
    // running out while loading): nothing usable came, the document is emptied.
    XMLresetDoc(aXML);
    return {TQXstatus::TReason::Refused, e.what()};
  }
}

bool TQXcomms::xxXMLreq(std::string_view aURL, const IXMLDocument& XML) {
  return xXMLreq(aURL, XML, {});
}

bool TQXcomms::xXMLreq(std::string_view aURL, const IXMLDocument& XML, std::stop_token aStop) {
  bool bodyArrived = false;
  const TQXstatus status = xAsk(aURL, XML, TQXcall{nullptr, std::move(aStop)}, &bodyArrived);
  // The log names only the command word, never the values of the query.
  if (!status.Answered())
    LogMsg("QXv8 Server request \"" + CommandOf(aURL) + "\" failed : " + status.Describe());
  // Returns the body flag, not the status: a malformed reply gives true even though it was logged
  // as Unreadable.
  return bodyArrived;
}

std::string TQXcomms::xDownloadBody(std::string_view aIP, std::uint16_t aPort, char aSFT,
                                    std::string_view TheFilename) {
  // The "|" before "file=" is sent as it stands: the server's download
  // command expects it there.
  const std::string url = QXbuildURL(aIP, aPort, "fileget",
                                     {{"sft", std::string(1, aSFT)}, {"file", std::string(TheFilename)}});
  // Uses the client's limits and no stop token; a transport error leaves xxXMLdownload uncaught.
  return xGet(url, Limits(), {});
}

bool TQXcomms::xxXMLdownload(std::string_view aIP, std::uint16_t aPort, char aSFT,
                             std::string_view TheFilename, std::string_view TheLocalPath) {
  TTraceScope trace("xxXMLdownload");
  const std::string body = xDownloadBody(aIP, aPort, aSFT, TheFilename);
  if (body.empty()) return false;
  // Only the last part of the requested name is used, so the file lands directly in TheLocalPath;
  // an empty part writes nothing.
  const std::string name = LastNamePart(TheFilename);
  if (name.empty()) return false;
  try {
    const std::filesystem::path folder(TheLocalPath);
    // An empty folder means the current one, which is not created.
    if (!folder.empty()) std::filesystem::create_directories(folder);
    WriteFileAtomic(folder / name, body);
  } catch (const std::exception& e) {
    // Filesystem errors leave as TQXcommsError with the default reason, Refused.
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
    // CheckReply throws for a reply of no use; SI is touched only after it passes, so a refused
    // reply leaves SI as it was.
    TSvrInfo::CheckReply(reply);
    SI.SetXML(std::move(reply));
    SI.SetSVRip(aIP);
  } catch (const std::exception& e) {
    LogMsg("QXv8 Server information from " + std::string(aIP) + " not taken : " +
           TQXstatus(TQXstatus::TReason::Refused, e.what()).Describe());
    return false;
  }
  return true;
}

bool TQXcomms::xTestComms(std::uint16_t aPort, std::string_view aAddress, std::string& aAltList,
                          std::stop_token aStop) {
  TTraceScope trace("TestComms : " + std::string(aAddress));
  // Each address gets a fresh record, so a probe never changes gSvrInfo.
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
    // On failure the record is as the factory made it, so its own list, if it has one, becomes the
    // steer.
    aAltList = record->SVRiplist();
  }
  return accepted;
}

std::string TQXcomms::xScanList(std::uint16_t aPort, std::string_view aList, std::string& aAltList,
                                std::stop_token aStop) {
  std::string result;
  // Cleared so that only this pass's probes can steer.
  aAltList.clear();
  for (const std::string& entry : SplitDelimited(aList, ',', false)) {
    // The scan stops at the first accepted address, the first steer or a stop request: for
    // "a,b,c", where a fails without a steer and b is accepted, c is never asked.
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
      // Copied because the second scan clears and rewrites altList; that scan's own steer is not
      // followed, so a pass steers only once.
      const std::string steered = altList;
      result = xScanList(aPort, steered, altList, aStop);
    }
    // A stop wins even over an address found in this pass.
    if (aStop.stop_requested()) return "";
    // The wait follows every pass that found nothing, the last one included: 3 retries with a 5 s
    // gap take up to three scans and 15 s of waiting. With 0 retries the result is empty at once.
    if (result.empty() && passWait(std::chrono::seconds(aTestGap), aStop)) return "";
  }
  return result;
}

bool TQXcomms::CheckComms(std::string& aIP, std::uint16_t& aPort, std::stop_token aStop) {
  TServerSettings settings;
  std::vector<std::string> complaints;
  try {
    // The file itself, not a copy read earlier: staff may have just edited it.
    settings = TServerSettings::LoadForService(gAppInfo->PRODini(), gAppInfo->FolderImage(), &complaints);
  } catch (const std::exception& e) {
    // A file that cannot be used is only logged; the search goes on with default-constructed
    // settings.
    LogMsg(std::string("Settings file not usable: ") + e.what());
  }
  // Complaints gathered before a failure are logged as well.
  for (const std::string& complaint : complaints) LogMsg(complaint);
  return CheckComms(aIP, aPort, settings, std::move(aStop));
}

bool TQXcomms::CheckComms(std::string& aIP, std::uint16_t& aPort, const TServerSettings& aSettings,
                          std::stop_token aStop) {
  TTraceScope trace("CheckComms");
  TraceMsg("Inter-Test Delay : " + std::to_string(aSettings.Gap()));
  TraceMsg("Test Retries : " + std::to_string(aSettings.Retries()));

  // gSvrInfo must exist; the configured address is tried first, straight into it.
  TSvrInfo& info = *gSvrInfo;
  bool ok = xUpdateSvrInfo(aIP, aPort, info, aStop);
  if (!ok && !aStop.stop_requested()) {
    // The candidates are gSvrInfo's own address list, which the failed update left unchanged, plus
    // loopback.
    const std::string list = info.SVRiplist() + "," + "127.0.0.1" + ",";
    LogMsg("Checking for server on port " + PortText(aPort) + " at " + list);
    aIP = xxFindQXserver(aPort, aSettings.Retries(), aSettings.Gap(), list, aStop);
    // The scan probed throwaway records, so the found address is asked again to fill gSvrInfo.
    ok = !aIP.empty() && xUpdateSvrInfo(aIP, aPort, info, aStop);
  }
  // A stop wins over a success reached in the meantime.
  if (aStop.stop_requested()) {
    LogMsg("Search for the Quirolex server stopped");
    return false;
  }
  LogMsg(ok ? "Quirolex Communications - OK" : "Could NOT connect to Quirolex server");
  return ok;
}

bool TQXcomms::UpdateSvrInfo(std::string_view aIP, std::uint16_t aPort, std::stop_token aStop) {
  std::scoped_lock lock(zLock);
  TTraceScope trace("UpdateSvrInfo " + std::string(aIP) + " : " + PortText(aPort));
  IXMLDocument reply;
  XMLnewDoc(reply);
  // Calls xAsk directly, to tell a missing answer apart from a useless reply.
  TQXstatus status = xAsk(QXbuildURL(aIP, aPort, "info", {}), reply, TQXcall{nullptr, std::move(aStop)});
  if (status.Answered()) {
    // Only a reply that passes the checks replaces the record; anything
    // else (a proxy's page, a hostile or runaway reply) leaves the last good one.
    try {
      TSvrInfo::CheckReply(reply);
      gSvrInfo->SetXML(std::move(reply));
      return true;
    } catch (const std::exception& e) {
      // A rejected reply becomes Refused and is logged as configuration details not returned; the
      // last good gSvrInfo stays.
      status = {TQXstatus::TReason::Refused, e.what()};
    }
  }
  // Nothing came back, or something came that is no configuration.
  LogMsg(status.Kind == TQXstatus::TKind::Refused
             ? "QXv8 Server failed to return configuration details : " + status.Describe()
             : "QXv8 Server failed to respond : " + status.Describe());
  return false;
}

bool TQXcomms::Login(std::string_view aIP, std::uint16_t aPort, std::string_view /*aUser*/,
                     std::string_view /*aPswd*/, std::string& M, std::int32_t& X,
                     std::string& C) {
  // Holds zLock like the other serialised operations, although nothing is sent.
  std::scoped_lock lock(zLock);
  TTraceScope trace("Login " + std::string(aIP) + " : " + PortText(aPort));
  // The server has no log-in command: nothing is sent.
  M.clear();
  X = 0;
  C = "FFFF";
  LogMsg("QXv8 Server has no log-in : not sent");
  return false;
}

// Publishes the member's address for the owner's lifetime; the destructor clears it, so later
// users find null.
TQXcommsOwner::TQXcommsOwner() { gComms = &zComms; }

TQXcommsOwner::~TQXcommsOwner() { gComms = nullptr; }
