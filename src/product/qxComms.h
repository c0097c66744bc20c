// TQXcomms: the service's client of the main library server. Every
// operation takes the server's host and port, builds one GET request of the
// server's command set, sends it and reads the XML reply into a document.
// It also finds the main server at start (CheckComms) and refreshes
// gSvrInfo (UpdateSvrInfo).
//
// Request values are percent-encoded, so nothing a reader types can add,
// split or end a pair of the query. Every request is bounded: 5 s to
// connect, 30 s overall, bodies above 64 MiB abort the transfer, redirects
// and HTTP error statuses are failures. A page's request (the forms that
// take a TQXcall) carries the page's own limits and stop token; the pages
// ask for a connection kept per thread, every other request opens its own.
//
// Ownership: the product's process-wide owner creates the one instance,
// gComms. Reply documents belong to the caller, who creates them with
// XMLnewDoc before the call and reads them afterwards.
//
// Every XML request goes through one internal request that gives a
// TQXstatus and the document: the page forms return that status; the
// Boolean forms derive their result from it and log its reason (no answer,
// time limit, HTTP status, unreadable, refused).
//
// Thread-safety: requests run on the calling thread. zLock serialises
// UpdateSvrInfo, Login, the typed remote settings, and FileList /
// DownloadFile; every other operation may run concurrently.
// Errors never pass the client's boundary except where noted: the file
// downloads xxXMLdownload, DownloadFile and UpgradeFile let a transport or
// save error (TQXcommsError) reach their caller.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "kxDateTime.h"
#include "kxHttp.h"
#include "kxXMLutils.h"

class TSvrInfo;
class TFolderInfo;
struct TServerSettings;

// How a request to the main server went. Kind is what a caller decides on;
// Reason says, for the log, what exactly happened.
struct TQXstatus {
  // NoAnswer: nothing came back (no connection, a time-out); Refused: a
  // reply came that cannot be used (an HTTP error or redirect status, an
  // empty or unreadable body, one over the limits); Stopped: the caller's
  // stop request ended it.
  enum class TKind { Answered, NoAnswer, Refused, Stopped };
  // NoAnswer: no connection, or closed before answering; TimeLimit: a
  // time-out ran out; HTTPstatus: an error or redirect status; Unreadable:
  // an empty body or one that is not well-formed XML; Refused: a reply over
  // the limits (size, depth) or one that is not what was asked for.
  enum class TReason { None, NoAnswer, TimeLimit, HTTPstatus, Unreadable, Refused, Stopped };

  TKind Kind = TKind::Answered;
  std::string Error;  // what went wrong; empty when answered
  TReason Reason = TReason::None;

  TQXstatus() = default;
  // For a caller that knows only the kind: the reason is the kind's own.
  TQXstatus(TKind aKind, std::string aError);
  TQXstatus(TReason aReason, std::string aError);

  bool Answered() const { return Kind == TKind::Answered; }
  // "time limit (Timeout was reached)"; "answered" when it was.
  std::string Describe() const;
};

// The words for a reason in the log: "no answer", "time limit", ...
std::string_view QXreasonText(TQXstatus::TReason aReason);

// A failed request: no connection, a time-out, an HTTP error or redirect
// status, a body over the size cap, or a file that could not be saved.
class TQXcommsError : public std::runtime_error {
 public:
  explicit TQXcommsError(const std::string& aWhat,
                         TQXstatus::TReason aReason = TQXstatus::TReason::Refused)
      : std::runtime_error(aWhat), zReason(aReason) {}
  TQXstatus::TReason Reason() const { return zReason; }
  TQXstatus::TKind Kind() const { return TQXstatus(zReason, "").Kind; }

 private:
  TQXstatus::TReason zReason;
};

// One pair of a request query. Flag pairs (HL, HO) are written without "="
// ("HL-1"); their value is encoded all the same.
struct TQXpair {
  std::string Key;
  std::string Value;
  bool Equals = true;
};

// Percent-encodes a value as a query component: letters, digits and
// "-._~,:/@" stay, every other byte becomes %XX, so "&", "|", "=", "#",
// "+", "%", spaces and UTF-8 sequences stay inside the value.
std::string QXencodeValue(std::string_view aValue);

// "http://" host ":" port "/" command, then "?" and the pairs separated by
// "|" (the transport turns the separators into "&"). The host is inserted
// unchanged; no "?" when there are no pairs.
std::string QXbuildURL(std::string_view aIP, std::uint16_t aPort, std::string_view aCommand,
                       const std::vector<TQXpair>& aPairs);

// The text of a reply body as UTF-8: a UTF-16 (LE/BE) byte-order mark
// selects that encoding; a UTF-8 mark is dropped. UTF-8 text, with or
// without its mark, that is not valid UTF-8 is read as Windows-1252.
std::string QXdecodeReply(std::string_view aBody);

// Bounds of every request (those of the foundation's HTTP GET: time-outs,
// body cap) and of the reply it may load; tests lower them.
struct TQXlimits : THttpLimits {
  // Levels of nesting a reply may have; every reply of the command set is
  // a few levels deep.
  std::size_t MaxDepth = kXMLmaxDepth;
};

// Loads a reply body into aXML, replacing its content. A body that is not
// well-formed XML leaves a document with an empty element "root", so every
// reader and writer still finds a document element; true when it parsed.
// A reply beyond aLimits (nested deeper than MaxDepth) is refused: aXML is
// left with an empty "root" and TQXcommsError is thrown, like any failed
// request.
bool QXloadReply(const IXMLDocument& aXML, std::string_view aBody, const TQXlimits& aLimits = {});

// Sends one GET to aURL exactly as given and returns the body.
// Throws TQXcommsError on any failure (see the class), also when aStop is
// requested meanwhile.
std::string QXhttpGet(const std::string& aURL, const TQXlimits& aLimits,
                      std::stop_token aStop = {});

// Bounds and stop token of one page's request. Limits null: the client's
// own limits.
struct TQXcall {
  const TQXlimits* Limits = nullptr;
  std::stop_token Stop;
};

// One catalogue search: the query text, its four word slots with their
// fields and the joins of slots 2 to 4, and the search settings.
struct TQXsearchRequest {
  std::string Query;  // the whole search text
  std::array<std::string, 4> Words;
  std::array<std::string, 4> Fields;
  std::array<std::uint8_t, 3> Joins{};  // of slots 2, 3 and 4
  std::string Collections;              // "1,2,3"
  bool HideLost = true;
  bool HideOrdered = true;
  std::int32_t MaxCount = 50;
  std::int32_t Method = 1;  // whole word, start of word, ...
};

// One entry of a text look-up list: the text shown and its key.
struct TQXlookupItem {
  std::string Text;
  std::int32_t Key = 0;
};

class TQXcomms {
 public:
  TQXcomms();
  ~TQXcomms();
  TQXcomms(const TQXcomms&) = delete;
  TQXcomms& operator=(const TQXcomms&) = delete;

  TQXlimits Limits() const;
  void SetLimits(const TQXlimits& aLimits);

  // Makes the short-lived record with which TestComms asks one address.
  // The default is a fresh TSvrInfo with its defaults; tests replace it.
  using TRecordFactory = std::function<std::unique_ptr<TSvrInfo>()>;
  void SetRecordFactory(TRecordFactory aFactory);

  // Sends one GET to aURL and returns the body, throwing TQXcommsError on
  // failure. The default is QXhttpGet; fuzz targets put a function here that
  // answers from memory, so every reader of a reply meets what they supply.
  using TTransport =
      std::function<std::string(const std::string& aURL, const TQXlimits& aLimits, std::stop_token aStop)>;
  void SetTransport(TTransport aTransport);

  // Waits aGap between the passes of a server search; true when a stop
  // request ended it. The default sleeps; tests put a function here that
  // records the gaps instead of waiting them out (null: the default again).
  using TPassWait = std::function<bool(std::chrono::seconds aGap, const std::stop_token& aStop)>;
  void SetPassWait(TPassWait aWait);

  // --- Transport and connection check ---

  // GET with an XML reply: empties XML (leaving an empty element "root"),
  // sends aURL with every "|" turned into "&", and loads a body of at least
  // one byte into XML. True when such a body arrived (also when it was not
  // well-formed XML), false when it was refused by the reply limits. Any
  // failure is logged with its reason. Never throws.
  bool xxXMLreq(std::string_view aURL, const IXMLDocument& XML);
  // "fileget" of TheFilename from file area aSFT, saved in folder
  // TheLocalPath under the name's last part (after "\", "/" or ":").
  // True when a body of at least one byte arrived and was saved; false
  // without saving when the last part is empty, "." or "..". A transport
  // or save error throws TQXcommsError.
  bool xxXMLdownload(std::string_view aIP, std::uint16_t aPort, char aSFT,
                     std::string_view TheFilename, std::string_view TheLocalPath);
  // "info" into SI (its XML replaced, SVRip set) when the server answered
  // with a reply that TSvrInfo::CheckReply accepts; SI unchanged otherwise.
  bool xxUpdateSvrInfo(std::string_view aIP, std::uint16_t aPort, TSvrInfo& SI);
  // Address of a server that answers and accepts, from IPList (or the
  // addresses a server steers to), in at most aRetries passes with
  // aTestGap seconds after each pass that found none; empty when none.
  // A stop request ends the search (requests and waits alike) within a
  // second; the result is empty then.
  std::string xxFindQXserver(std::uint16_t aPort, std::uint16_t aRetries, std::uint16_t aTestGap,
                             std::string_view IPList, std::stop_token aStop = {});
  // Finds the main server at start: the configured aIP, else a scan of
  // aSettings.TestRetries passes, aSettings.TestGap seconds apart. aIP
  // becomes what was found (empty when nothing answered); aPort stays. A
  // stop request (SIGTERM during start-up) ends every request and wait
  // inside within a second, and the result is false then.
  bool CheckComms(std::string& aIP, std::uint16_t& aPort, const TServerSettings& aSettings,
                  std::stop_token aStop = {});
  // The same with TestGap and TestRetries read from the settings file
  // (TServerSettings::LoadForService: missing keys are written first).
  bool CheckComms(std::string& aIP, std::uint16_t& aPort, std::stop_token aStop = {});
  // Replaces gSvrInfo's content with the server's "info" reply when
  // TSvrInfo::CheckReply accepts it (root with an element child, sane ports
  // and HostList, bounded size); leaves it unchanged and is false otherwise,
  // logging "failed to respond" when nothing answered (no answer, time
  // limit, stopped) and "failed to return configuration details" when the
  // reply was of no use, each with its reason. aStop ends the request early
  // (false then).
  bool UpdateSvrInfo(std::string_view aIP, std::uint16_t aPort, std::stop_token aStop = {});
  // Not supported by the server: always false, M empty, X 0, C "FFFF".
  bool Login(std::string_view aIP, std::uint16_t aPort, std::string_view aUser,
             std::string_view aPswd, std::string& M, std::int32_t& X, std::string& C);

  // --- Catalogue and circulation queries (results: root has a child) ---

  // The search, its reply in XML; the status says whether the main server
  // answered with a reply that could be read.
  TQXstatus QXsearch(std::string_view aIP, std::uint16_t aPort, const TQXsearchRequest& aSearch,
                     const IXMLDocument& XML, const TQXcall& aCall = {});
  // The same with every part of the search as an argument; true when the
  // reply holds anything.
  bool QXsearch(std::string_view aIP, std::uint16_t aPort, std::string_view SrchQry,
                std::string_view W1, std::string_view W2, std::string_view W3,
                std::string_view W4, std::string_view F1, std::string_view F2,
                std::string_view F3, std::string_view F4, std::uint8_t B2, std::uint8_t B3,
                std::uint8_t B4, std::string_view CollListText, bool HideLost, bool HideOrdered,
                std::int32_t MaxCount, std::int32_t SearchMode, const IXMLDocument& XML);
  // Fills TheResult with the list's entries for the trimmed text; nothing
  // is sent for an empty text.
  void Lookup(std::string_view aIP, std::uint16_t aPort, std::int32_t WhichList,
              std::string_view TheText, std::vector<TQXlookupItem>& TheResult);
  // TheKind is one character (UTF-8), "?" when the server knows no type.
  bool FindBarcode(std::string_view aIP, std::uint16_t aPort, std::string_view aBC,
                   std::string& TheKind, std::int32_t& TheID, std::string& TheMkr,
                   std::string& TheTxt, std::string& TheColl);
  bool XMLresource(std::string_view aIP, std::uint16_t aPort, std::int32_t aID,
                   const IXMLDocument& XML);
  // The record for a page: whether the main server answered readably.
  TQXstatus XMLresource(std::string_view aIP, std::uint16_t aPort, std::int32_t aID,
                        const IXMLDocument& XML, const TQXcall& aCall);
  bool XMLpatron(std::string_view aIP, std::uint16_t aPort, std::int32_t aID,
                 const IXMLDocument& XML);
  bool XMLlevel(std::string_view aIP, std::uint16_t aPort, std::int32_t aLev,
                const IXMLDocument& XML);
  bool XMLgroup(std::string_view aIP, std::uint16_t aPort, std::string_view aGrp,
                const IXMLDocument& XML);
  // aPC is not part of the request.
  bool XMLcirc(std::string_view aIP, std::uint16_t aPort, char aAction, std::string_view aPC,
               std::int32_t aLib, std::int32_t aRid, std::int32_t aRcc, std::string_view aRtitle,
               std::string_view aRisbn, std::string_view aRbc, float aPrice, std::int32_t aPid,
               std::string_view aPfn, std::string_view aPgn, std::string_view aPgrp,
               std::int32_t aPlev, TDateTime aDD, const IXMLDocument& XML);
  // True when the reply's "ok" is 1.
  bool XMLexternal(std::uint16_t aType, std::string_view aName, std::string_view aIP,
                   std::uint16_t aPort);

  // --- Remote settings store (WhichINI names one of the server's files) ---

  // The reply's "Value", empty when absent (not aDefault).
  std::string xxGetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                         std::string_view Section, std::string_view Ident,
                         std::string_view Default);
  bool xxSetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                  std::string_view Section, std::string_view Ident, std::string_view Value);
  bool ClearQXiniSection(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                         std::string_view Section);
  // TheList: one "name=value" line per child of the reply's root.
  bool GetQXiniSection(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                       std::string_view Section, std::vector<std::string>& TheList);
  // Clears the section, then writes the lines in order until one fails.
  bool SetQXiniSection(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                       std::string_view Section, const std::vector<std::string>& TheList);

  // Typed reads: the server's value converted, or Default when it is
  // missing or does not convert (the string form returns it as is).
  std::string GetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                       std::string_view Section, std::string_view Ident,
                       std::string_view Default);
  std::string GetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                       std::string_view Section, std::string_view Ident, const char* Default);
  std::int32_t GetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                        std::string_view Section, std::string_view Ident, std::int32_t Default);
  bool GetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                std::string_view Section, std::string_view Ident, bool Default);
  float GetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                 std::string_view Section, std::string_view Ident, float Default);
  TDateTime GetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                     std::string_view Section, std::string_view Ident, TDateTime Default);
  // The list form: items split at U+0012; true when there is at least one.
  bool GetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                std::string_view Section, std::string_view Ident,
                std::vector<std::string>& TheList);
  // Typed writes: the result is the server's "OK".
  bool SetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                std::string_view Section, std::string_view Ident, std::string_view Value);
  bool SetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                std::string_view Section, std::string_view Ident, const char* Value);
  bool SetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                std::string_view Section, std::string_view Ident, std::int32_t Value);
  bool SetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                std::string_view Section, std::string_view Ident, bool Value);
  bool SetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                std::string_view Section, std::string_view Ident, float Value);
  bool SetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                std::string_view Section, std::string_view Ident, TDateTime Value);
  bool SetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                std::string_view Section, std::string_view Ident,
                const std::vector<std::string>& Value);

  // --- Files, images, upgrades and service control ---

  // True when the server reports the file as present; fVer, fDT and fSize
  // (from its "size", 0 when absent) are filled then, else empty / 0.
  bool FileInfo(std::string_view aIP, std::uint16_t aPort, char aSFT,
                std::string_view aFilename, std::int64_t& fSize, std::string& fVer,
                TDateTime& fDT);
  // Fills FolderInfo with the file area's folders and files; true when the
  // server answered.
  bool FileList(std::string_view aIP, std::uint16_t aPort, char aSFT, TFolderInfo& FolderInfo);
  bool DownloadFile(std::string_view aIP, std::uint16_t aPort, char aSFT,
                    std::string_view aFilename, std::string_view aLocPath);
  // Downloads FN's name from the file area into FN's folder unless the
  // local version and size already match the server's. The download
  // replaces FN only once it arrived whole and is larger than 10 bytes
  // (smaller is the server's error text): true then. Otherwise FN stays
  // exactly as it was and the result is false.
  bool UpgradeFile(std::string_view aIP, std::uint16_t aPort, char aSFT, std::string_view FN);
  // UpgradeFile for every file of aFolder matching aSpec (every one
  // downloaded when aForceAll); the number of files upgraded.
  std::int32_t UpgradeFolder(std::string_view aIP, std::uint16_t aPort, char aSFT,
                             std::string_view aFolder, std::string_view aSpec, bool aForceAll);
  // Fetch the record's image into the images folder; the path of the file
  // saved, empty when none was (no image, a refused name, a failed
  // download, which is only traced).
  std::string UpdatePhoto(std::string_view aIP, std::uint16_t aPort, std::int32_t aID);
  std::string UpdateCover(std::string_view aIP, std::uint16_t aPort, std::int32_t aID,
                          std::string_view aISBN);
  // True when the server answered.
  bool XMLsvcRestart(std::string_view aIP, std::uint16_t aPort, std::string_view aSvc);
  bool XMLsvcStatus(std::string_view aIP, std::uint16_t aPort, std::string_view aSvc,
                    std::string& msg);

 private:
  // The one XML request: sends aURL ("|" turned into "&") within aCall's
  // limits (null: the client's) and loads the reply into aXML, which is an
  // empty "root" first and again after any failure. aBodyArrived (when
  // given) is set when a body of at least one byte came and was not
  // refused, also one that is not well-formed XML. Never throws.
  TQXstatus xAsk(std::string_view aURL, const IXMLDocument& aXML, const TQXcall& aCall,
                 bool* aBodyArrived = nullptr);
  // xxXMLreq with a stop token: the Boolean form of xAsk.
  bool xXMLreq(std::string_view aURL, const IXMLDocument& XML, std::stop_token aStop);
  // A reply document with an element "root", filled by xxXMLreq.
  IXMLDocument xRequest(std::string_view aIP, std::uint16_t aPort, std::string_view aCommand,
                        const std::vector<TQXpair>& aPairs, bool* aAnswered = nullptr);
  // One GET through zTransport.
  std::string xGet(const std::string& aURL, const TQXlimits& aLimits, std::stop_token aStop) const;
  // The body of a "fileget" of TheFilename; throws TQXcommsError.
  std::string xDownloadBody(std::string_view aIP, std::uint16_t aPort, char aSFT,
                            std::string_view TheFilename);
  bool xUpdateSvrInfo(std::string_view aIP, std::uint16_t aPort, TSvrInfo& SI,
                      std::stop_token aStop);
  std::string xScanList(std::uint16_t aPort, std::string_view aList, std::string& aAltList,
                        std::stop_token aStop);
  bool xTestComms(std::uint16_t aPort, std::string_view aAddress, std::string& aAltList,
                  std::stop_token aStop);
  std::string xImageDownload(std::string_view aIP, std::uint16_t aPort, const IXMLDocument& aReply);
  bool xUpgrade(std::string_view aIP, std::uint16_t aPort, char aSFT, std::string_view FN,
                bool aForce);

  std::mutex zLock;  // serialises the operations named in the header
  mutable std::mutex zSettingsLock;
  TQXlimits zLimits;               // guarded by zSettingsLock
  TRecordFactory zRecordFactory;   // guarded by zSettingsLock
  TTransport zTransport;           // guarded by zSettingsLock
  TPassWait zPassWait;             // guarded by zSettingsLock
};

// The process-wide client; set while the product's owner exists.
extern TQXcomms* gComms;

// Owns the process-wide client and publishes it as gComms while it lives.
class TQXcommsOwner {
 public:
  TQXcommsOwner();
  ~TQXcommsOwner();
  TQXcommsOwner(const TQXcommsOwner&) = delete;
  TQXcommsOwner& operator=(const TQXcommsOwner&) = delete;

 private:
  TQXcomms zComms;
};
