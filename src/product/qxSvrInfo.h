// TSvrInfo: the main library server's configuration and status as last
// reported, kept as one XML document (document element "root") with typed
// properties over it, keyed values (display names of fields, collection
// names, circulation options, calendars, loan limits, import mappings,
// resource views), the list of remote servers, defaults (Clear) and repair
// (Validate). The server's "info" reply or a saved file replaces the whole
// document; every replacement is bounded and validated before it is taken.
//
// Layout: each scalar property lives in one section element (a direct child
// of root, found by exact name and added when missing) as the text of one
// value element; the table behind SvrPropTable() says where. Reading a
// property of a record that lacks its section adds the empty section.
//
// Ownership: the process-wide instance gSvrInfo belongs to TSvrInfoOwner
// (held by the product's process-wide owner); short-lived instances belong
// to their creator.
//
// Thread-safety: every operation is safe to call from any thread. zLock is a
// multi-reader lock that its writer may take again (TSvrInfoLock): pure
// reads share it; an operation that writes, or a read that finds its section
// (or key element) missing and so must add it, takes it for writing. A whole
// replacement of the document (SetXML, LoadFromFile) is checked first, then
// repaired aside and swapped in under one write, so readers see either the
// old record or the new, repaired one, never a refused one.
// SVRip has a small lock of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kxDateTime.h"
#include "kxLocks.h"
#include "kxXMLutils.h"

// How a scalar property is stored and typed.
enum class TSvrType : std::uint8_t {
  Str,          // trimmed string
  List,         // comma-separated field list, cleaned by CleanFieldList on write
  Int,          // 32-bit integer
  Word,         // 16-bit unsigned: the low 16 bits of the integer stored
  Bool,         // "1" / "0"
  Date,         // date-time as a day count
  SectionAttr,  // string in an attribute of the section element itself
};

// What Clear sets a scalar property to.
enum class TSvrDefault : std::uint8_t {
  None,      // left out: reads as empty / 0 / false
  Text,      // DefaultText, converted to the property's type
  LocalIPs,  // this machine's IPv4 addresses
  Version,   // this program's build version
  Cpu,       // this machine's processor architecture
  OpSys,     // this machine's operating system description
  Null,      // NullDate
  LDDdate,   // 20 December of the current year
};

// Every scalar property, in table order.
enum class TSvrProp : int {
  SVRiplist, SVRport, DBport, XMLport, HTTPport, DBtimeout,
  XMLtimeout, SVRver, SVRcpu, SVRopsys, DBver, SVRramfree, SVRramphys,
  Owner,
  QXhost, QXport, QXavailable,
  RestartHour, RestartMinute, ForceColour, StocktakeDate, LastStart, LastRebuild,
  LastBackup, LastRestore, LOGverbose, LOGmaxlines, LOGunique, LOGoverwrite,
  LOGshowdate, LOGlevel, LibCount, PatCount, ResCount, UsingPhotos, UsingCovers,
  SVRready, ShowQRcodes,
  ExpLoans, ExpLoansPath, ExpLoansHour, ExpLoansMin,
  BackupEnabled, BackupHour, BackupMin, BackupDay, BackupImages,
  ProxyIP, ProxyPort, ProxyUser, ProxyPswd,
  SCISmethod, SCIShost, SCISport, SCISdb, SCISid, SCISpswd, SCISapiURL,
  SCISapiIMAGE, SCISapiID, SCISapiPSWD, SCISapiPORT, SCISsubjects,
  SCISexcludeSCIS, SCISexcludeSCOT, SCISdeweyFull,
  BPAChost, BPACport,
  GODD, LDDenforce, LDDglobal, LDDyear, LDDsemester, LDDterm, MaxMatches,
  ViewsEnabled,
  SearchCollList, WebSearchCollList,
  Searchable, SearchDetail, SearchResults, CopyFields, BibFields, StopWords,
  UsingCalendar,
  PatBarcodeMode,
  ResBarcodeMode, StripPunctuation, ForceUpperSubjects,
  LibMainName, LibLostID, LibLostName, LibOrderedID, LibOrderedName,
  LibVirtualID, LibVirtualName, LibWorkroomID, LibWorkroomName,
  SIP2, SIP2port, SIP2clients, SIP2checkin, SIP2sensitise,
  OverDueAutoEmail, OverDueHour, OverDueMinute, OverDueWarn, OverDueWarnDays,
  OverDueRemind, OverDueRemindDays,
  Count
};

// One row of the property table: where the property lives and its default.
struct TSvrPropDef {
  TSvrProp Prop;
  std::string_view Name;  // the property's name
  std::string_view Section;
  std::string_view Element;  // value element, or the attribute for SectionAttr
  TSvrType Type;
  TSvrDefault Default;
  std::string_view DefaultText;  // for TSvrDefault::Text, in stored form
};

// Bounds of a document the record takes over (SetXML, LoadFromFile). A
// real record holds a few hundred nodes and short values.
inline constexpr std::size_t kSvrMaxItems = 100'000;
inline constexpr std::size_t kSvrMaxValueBytes = 64 * 1024;
inline constexpr std::size_t kSvrMaxListItems = 1024;
// Addresses a server's "info" reply may list in HostList.
inline constexpr std::size_t kSvrMaxHosts = 64;

// The table of scalar properties, indexed by TSvrProp.
std::span<const TSvrPropDef> SvrPropTable();
const TSvrPropDef& SvrPropDef(TSvrProp aProp);

// The record's lock: TReentrantRWLock with writers first. A writer waiting
// for readers to finish holds back new readers, so a steady stream of page
// reads cannot starve the minute refresh.
// REQUIRES: a thread that holds it for reading does not take it again (only
// the writer nests).
class TSvrInfoLock {
 public:
  void lock() {
    if (zLock.HeldByMe()) {
      zLock.lock();
      return;
    }
    std::scoped_lock gate(zGate);
    zLock.lock();
  }
  void unlock() { zLock.unlock(); }
  void lock_shared() {
    if (!zLock.HeldByMe()) {
      std::scoped_lock gate(zGate);  // queues behind a waiting writer
    }
    zLock.lock_shared();
  }
  void unlock_shared() { zLock.unlock_shared(); }

 private:
  TReentrantRWLock zLock;
  std::mutex zGate;  // held by a writer while it waits for the lock
};

class TSvrInfo {
 public:
  // A record holding the defaults of Clear.
  TSvrInfo();
  ~TSvrInfo();
  TSvrInfo(const TSvrInfo&) = delete;
  TSvrInfo& operator=(const TSvrInfo&) = delete;

  // Resets the document to the defaults (display names come with Validate).
  void Clear();
  // Repairs and completes the content: barcode modes, field lists,
  // collection names, display names.
  void Validate();
  // Clear, then the file's document (when the file exists), then Validate.
  // Throws std::runtime_error, leaving the record as it was, when the file
  // exists but cannot be read, is not well-formed XML or exceeds the bounds
  // of SetXML.
  void LoadFromFile(const std::filesystem::path& aFilename);
  // Indented XML written atomically; throws std::runtime_error on failure.
  void SaveToFile(const std::filesystem::path& aFilename);
  // Replaces section Client with the inventory of the "*.exe" and "*.dll"
  // files of the folder aPath.
  void UpdateClient(const std::filesystem::path& aPath);

  // The whole document as XML text; throws when it cannot be produced.
  std::string XML();
  // Takes aDoc over as the new document (whatever its document element):
  // checks its bounds, repairs it aside (Validate) and only then swaps it
  // in. Throws std::runtime_error, leaving the record exactly as it was,
  // when aDoc has no document element or exceeds the bounds: nesting deeper
  // than kXMLmaxDepth, more than kSvrMaxItems nodes and attributes, a name
  // or value longer than kSvrMaxValueBytes, a field list of more than
  // kSvrMaxListItems entries.
  // REQUIRES: nobody else uses aDoc afterwards.
  void SetXML(IXMLDocument aDoc);
  // Parses aText and takes it as SetXML(IXMLDocument) does; also throws
  // when aText is not well-formed XML.
  void SetXML(std::string_view aText);
  // Whether an "info" reply may replace the record of the main server:
  // document element "root" with at least one element child, within the
  // bounds of SetXML, each of the four ports of section Communications that
  // the reply gives 1 to 65535 (one left out takes its default through
  // Validate), and a HostList of at most kSvrMaxHosts IPv4 addresses (the
  // addresses the client scans and connects to). Throws std::runtime_error
  // naming the first fault.
  static void CheckReply(const IXMLDocument& aReply);
  // Local date-time of the last change through a setter; 0 before the first.
  TDateTime Modified();
  // The address the record was last fetched from; not part of the document.
  std::string SVRip() const;
  void SetSVRip(std::string_view aValue);
  // The main library's ID.
  std::int32_t LibMainID() const { return 0; }
  // Root's "tt" attribute as a 32-bit integer; 2147483647 when absent.
  std::int64_t LastInfoTT();
  // Root's "Redirecting" attribute; false when absent.
  bool Redirecting();
  void SetRedirecting(bool aValue);

  // Removes every "searchable" and "user3" entry (any case) and every empty
  // entry from a comma-separated list.
  static std::string CleanFieldList(std::string_view aList);

  // Keyed values. Names used as element names (views, tables, fields, import
  // types) must be valid XML names: a getter answers its default for any
  // other name and adds nothing; a setter throws std::invalid_argument.
  std::string xxGetView(std::string_view aViewName);
  void xxSetView(std::string_view aViewName, std::string_view aValue);
  // The field's display name in aTable; the field name when none is stored.
  std::string xxGetDispName(std::string_view aTable, std::string_view aField);
  void xxSetDispName(std::string_view aTable, std::string_view aField, std::string_view aValue);
  // Empties section Collection and names collections 1 to 32 "1" to "32".
  void ClearCollNames();
  // A collection's name; an empty one reads (and is stored) as its number.
  std::string xxGetCollName(std::uint16_t aColl);
  void xxSetCollName(std::uint16_t aColl, std::string_view aValue);
  bool xxGetCircOpt(std::uint16_t aLevel, std::string_view aOpt);
  void xxSetCircOpt(std::uint16_t aLevel, std::string_view aOpt, bool aValue);
  std::string xxGetCalendar(std::int32_t aYear);
  void xxSetCalendar(std::int32_t aYear, std::string_view aValue);
  // Loan limits per table; negative means no limit, except that table
  // "group" (any case) never holds a negative limit: 14 days, 5 resources.
  std::int32_t xxGetMaxDays(std::string_view aTable);
  void xxSetMaxDays(std::string_view aTable, std::int32_t aValue);
  std::int32_t xxGetMaxRes(std::string_view aTable);
  void xxSetMaxRes(std::string_view aTable, std::int32_t aValue);
  // Import mappings: comma-separated "field=source" pairs per import type.
  // Known patron import types (exact case) and every resource import type
  // read as their default mapping while nothing is stored.
  std::string xxGetPatMapping(std::string_view aType);
  void xxSetPatMapping(std::string_view aType, std::string_view aValue);
  std::string xxGetResMapping(std::string_view aType);
  void xxSetResMapping(std::string_view aType, std::string_view aValue);

  // Remote servers: "Engine" elements of section RemoteSvr, found by name
  // ignoring case. The name "Quirolex" stands for the main server itself.
  void ClearRemoteSvr();
  void GetRemoteSvrList(std::vector<std::string>& aSL);
  // Position among all children of RemoteSvr; -1 when absent.
  int RemoteSvrIdx(std::string_view aName);
  // Adds the engine, or updates the one of that name; always true.
  bool AddRemoteSvr(std::string_view aName, std::uint16_t aType, std::string_view aHost,
                    std::uint16_t aPort);
  // False (outputs untouched) when there is no such engine.
  bool GetRemoteSvr(std::string_view aName, std::uint16_t& eType, std::string& eHost,
                    std::uint16_t& ePort);
  // The removed engine's position, or -1 when there was none.
  int RemoveRemoteSvr(std::string_view aName);

  // Scalar properties (locations and defaults in SvrPropTable()).
  std::string SVRiplist() { return xGetStr(TSvrProp::SVRiplist); }
  void SetSVRiplist(std::string_view aValue) { xSetStr(TSvrProp::SVRiplist, aValue); }
  std::uint16_t SVRport() { return xGetWord(TSvrProp::SVRport); }
  void SetSVRport(std::uint16_t aValue) { xSetWord(TSvrProp::SVRport, aValue); }
  std::uint16_t DBport() { return xGetWord(TSvrProp::DBport); }
  void SetDBport(std::uint16_t aValue) { xSetWord(TSvrProp::DBport, aValue); }
  std::uint16_t XMLport() { return xGetWord(TSvrProp::XMLport); }
  void SetXMLport(std::uint16_t aValue) { xSetWord(TSvrProp::XMLport, aValue); }
  std::uint16_t HTTPport() { return xGetWord(TSvrProp::HTTPport); }
  void SetHTTPport(std::uint16_t aValue) { xSetWord(TSvrProp::HTTPport, aValue); }
  std::int32_t DBtimeout() { return xGetInt(TSvrProp::DBtimeout); }
  void SetDBtimeout(std::int32_t aValue) { xSetInt(TSvrProp::DBtimeout, aValue); }

  std::int32_t XMLtimeout() { return xGetInt(TSvrProp::XMLtimeout); }
  void SetXMLtimeout(std::int32_t aValue) { xSetInt(TSvrProp::XMLtimeout, aValue); }
  std::string SVRver() { return xGetStr(TSvrProp::SVRver); }
  void SetSVRver(std::string_view aValue) { xSetStr(TSvrProp::SVRver, aValue); }
  std::string SVRcpu() { return xGetStr(TSvrProp::SVRcpu); }
  void SetSVRcpu(std::string_view aValue) { xSetStr(TSvrProp::SVRcpu, aValue); }
  std::string SVRopsys() { return xGetStr(TSvrProp::SVRopsys); }
  void SetSVRopsys(std::string_view aValue) { xSetStr(TSvrProp::SVRopsys, aValue); }
  std::string DBver() { return xGetStr(TSvrProp::DBver); }
  void SetDBver(std::string_view aValue) { xSetStr(TSvrProp::DBver, aValue); }
  std::int32_t SVRramfree() { return xGetInt(TSvrProp::SVRramfree); }
  void SetSVRramfree(std::int32_t aValue) { xSetInt(TSvrProp::SVRramfree, aValue); }
  std::int32_t SVRramphys() { return xGetInt(TSvrProp::SVRramphys); }
  void SetSVRramphys(std::int32_t aValue) { xSetInt(TSvrProp::SVRramphys, aValue); }

  // The name of the organisation that owns the library system.
  std::string Owner() { return xGetStr(TSvrProp::Owner); }
  void SetOwner(std::string_view aValue) { xSetStr(TSvrProp::Owner, aValue); }

  std::string QXhost() { return xGetStr(TSvrProp::QXhost); }
  void SetQXhost(std::string_view aValue) { xSetStr(TSvrProp::QXhost, aValue); }
  std::uint16_t QXport() { return xGetWord(TSvrProp::QXport); }
  void SetQXport(std::uint16_t aValue) { xSetWord(TSvrProp::QXport, aValue); }
  std::string QXavailable() { return xGetStr(TSvrProp::QXavailable); }
  void SetQXavailable(std::string_view aValue) { xSetStr(TSvrProp::QXavailable, aValue); }

  std::uint16_t RestartHour() { return xGetWord(TSvrProp::RestartHour); }
  void SetRestartHour(std::uint16_t aValue) { xSetWord(TSvrProp::RestartHour, aValue); }
  std::uint16_t RestartMinute() { return xGetWord(TSvrProp::RestartMinute); }
  void SetRestartMinute(std::uint16_t aValue) { xSetWord(TSvrProp::RestartMinute, aValue); }
  bool ForceColour() { return xGetBool(TSvrProp::ForceColour); }
  void SetForceColour(bool aValue) { xSetBool(TSvrProp::ForceColour, aValue); }
  TDateTime StocktakeDate() { return xGetDate(TSvrProp::StocktakeDate); }
  void SetStocktakeDate(TDateTime aValue) { xSetDate(TSvrProp::StocktakeDate, aValue); }
  TDateTime LastStart() { return xGetDate(TSvrProp::LastStart); }
  void SetLastStart(TDateTime aValue) { xSetDate(TSvrProp::LastStart, aValue); }
  TDateTime LastRebuild() { return xGetDate(TSvrProp::LastRebuild); }
  void SetLastRebuild(TDateTime aValue) { xSetDate(TSvrProp::LastRebuild, aValue); }
  TDateTime LastBackup() { return xGetDate(TSvrProp::LastBackup); }
  void SetLastBackup(TDateTime aValue) { xSetDate(TSvrProp::LastBackup, aValue); }
  // A second name for LastBackup (same element).
  TDateTime BackupLast() { return xGetDate(TSvrProp::LastBackup); }
  void SetBackupLast(TDateTime aValue) { xSetDate(TSvrProp::LastBackup, aValue); }
  TDateTime LastRestore() { return xGetDate(TSvrProp::LastRestore); }
  void SetLastRestore(TDateTime aValue) { xSetDate(TSvrProp::LastRestore, aValue); }
  bool LOGverbose() { return xGetBool(TSvrProp::LOGverbose); }
  void SetLOGverbose(bool aValue) { xSetBool(TSvrProp::LOGverbose, aValue); }
  std::uint16_t LOGmaxlines() { return xGetWord(TSvrProp::LOGmaxlines); }
  void SetLOGmaxlines(std::uint16_t aValue) { xSetWord(TSvrProp::LOGmaxlines, aValue); }
  bool LOGunique() { return xGetBool(TSvrProp::LOGunique); }
  void SetLOGunique(bool aValue) { xSetBool(TSvrProp::LOGunique, aValue); }
  bool LOGoverwrite() { return xGetBool(TSvrProp::LOGoverwrite); }
  void SetLOGoverwrite(bool aValue) { xSetBool(TSvrProp::LOGoverwrite, aValue); }
  bool LOGshowdate() { return xGetBool(TSvrProp::LOGshowdate); }
  void SetLOGshowdate(bool aValue) { xSetBool(TSvrProp::LOGshowdate, aValue); }
  std::int32_t LOGlevel() { return xGetInt(TSvrProp::LOGlevel); }
  void SetLOGlevel(std::int32_t aValue) { xSetInt(TSvrProp::LOGlevel, aValue); }
  std::int32_t LibCount() { return xGetInt(TSvrProp::LibCount); }
  void SetLibCount(std::int32_t aValue) { xSetInt(TSvrProp::LibCount, aValue); }
  std::int32_t PatCount() { return xGetInt(TSvrProp::PatCount); }
  void SetPatCount(std::int32_t aValue) { xSetInt(TSvrProp::PatCount, aValue); }
  std::int32_t ResCount() { return xGetInt(TSvrProp::ResCount); }
  void SetResCount(std::int32_t aValue) { xSetInt(TSvrProp::ResCount, aValue); }
  bool UsingPhotos() { return xGetBool(TSvrProp::UsingPhotos); }
  void SetUsingPhotos(bool aValue) { xSetBool(TSvrProp::UsingPhotos, aValue); }
  bool UsingCovers() { return xGetBool(TSvrProp::UsingCovers); }
  void SetUsingCovers(bool aValue) { xSetBool(TSvrProp::UsingCovers, aValue); }
  bool SVRready() { return xGetBool(TSvrProp::SVRready); }
  void SetSVRready(bool aValue) { xSetBool(TSvrProp::SVRready, aValue); }
  std::int32_t ShowQRcodes() { return xGetInt(TSvrProp::ShowQRcodes); }
  void SetShowQRcodes(std::int32_t aValue) { xSetInt(TSvrProp::ShowQRcodes, aValue); }

  bool ExpLoans() { return xGetBool(TSvrProp::ExpLoans); }
  void SetExpLoans(bool aValue) { xSetBool(TSvrProp::ExpLoans, aValue); }
  std::string ExpLoansPath() { return xGetStr(TSvrProp::ExpLoansPath); }
  void SetExpLoansPath(std::string_view aValue) { xSetStr(TSvrProp::ExpLoansPath, aValue); }
  std::uint16_t ExpLoansHour() { return xGetWord(TSvrProp::ExpLoansHour); }
  void SetExpLoansHour(std::uint16_t aValue) { xSetWord(TSvrProp::ExpLoansHour, aValue); }
  std::uint16_t ExpLoansMin() { return xGetWord(TSvrProp::ExpLoansMin); }
  void SetExpLoansMin(std::uint16_t aValue) { xSetWord(TSvrProp::ExpLoansMin, aValue); }

  bool BackupEnabled() { return xGetBool(TSvrProp::BackupEnabled); }
  void SetBackupEnabled(bool aValue) { xSetBool(TSvrProp::BackupEnabled, aValue); }
  std::uint16_t BackupHour() { return xGetWord(TSvrProp::BackupHour); }
  void SetBackupHour(std::uint16_t aValue) { xSetWord(TSvrProp::BackupHour, aValue); }
  std::uint16_t BackupMin() { return xGetWord(TSvrProp::BackupMin); }
  void SetBackupMin(std::uint16_t aValue) { xSetWord(TSvrProp::BackupMin, aValue); }
  std::uint16_t BackupDay() { return xGetWord(TSvrProp::BackupDay); }
  void SetBackupDay(std::uint16_t aValue) { xSetWord(TSvrProp::BackupDay, aValue); }
  bool BackupImages() { return xGetBool(TSvrProp::BackupImages); }
  void SetBackupImages(bool aValue) { xSetBool(TSvrProp::BackupImages, aValue); }

  std::string ProxyIP() { return xGetStr(TSvrProp::ProxyIP); }
  void SetProxyIP(std::string_view aValue) { xSetStr(TSvrProp::ProxyIP, aValue); }
  std::uint16_t ProxyPort() { return xGetWord(TSvrProp::ProxyPort); }
  void SetProxyPort(std::uint16_t aValue) { xSetWord(TSvrProp::ProxyPort, aValue); }
  std::string ProxyUser() { return xGetStr(TSvrProp::ProxyUser); }
  void SetProxyUser(std::string_view aValue) { xSetStr(TSvrProp::ProxyUser, aValue); }
  std::string ProxyPswd() { return xGetStr(TSvrProp::ProxyPswd); }
  void SetProxyPswd(std::string_view aValue) { xSetStr(TSvrProp::ProxyPswd, aValue); }

  std::uint16_t SCISmethod() { return xGetWord(TSvrProp::SCISmethod); }
  void SetSCISmethod(std::uint16_t aValue) { xSetWord(TSvrProp::SCISmethod, aValue); }
  std::string SCIShost() { return xGetStr(TSvrProp::SCIShost); }
  void SetSCIShost(std::string_view aValue) { xSetStr(TSvrProp::SCIShost, aValue); }
  std::uint16_t SCISport() { return xGetWord(TSvrProp::SCISport); }
  void SetSCISport(std::uint16_t aValue) { xSetWord(TSvrProp::SCISport, aValue); }
  std::string SCISdb() { return xGetStr(TSvrProp::SCISdb); }
  void SetSCISdb(std::string_view aValue) { xSetStr(TSvrProp::SCISdb, aValue); }
  std::string SCISid() { return xGetStr(TSvrProp::SCISid); }
  void SetSCISid(std::string_view aValue) { xSetStr(TSvrProp::SCISid, aValue); }
  std::string SCISpswd() { return xGetStr(TSvrProp::SCISpswd); }
  void SetSCISpswd(std::string_view aValue) { xSetStr(TSvrProp::SCISpswd, aValue); }
  std::string SCISapiURL() { return xGetStr(TSvrProp::SCISapiURL); }
  void SetSCISapiURL(std::string_view aValue) { xSetStr(TSvrProp::SCISapiURL, aValue); }
  std::string SCISapiIMAGE() { return xGetStr(TSvrProp::SCISapiIMAGE); }
  void SetSCISapiIMAGE(std::string_view aValue) { xSetStr(TSvrProp::SCISapiIMAGE, aValue); }
  std::string SCISapiID() { return xGetStr(TSvrProp::SCISapiID); }
  void SetSCISapiID(std::string_view aValue) { xSetStr(TSvrProp::SCISapiID, aValue); }
  std::string SCISapiPSWD() { return xGetStr(TSvrProp::SCISapiPSWD); }
  void SetSCISapiPSWD(std::string_view aValue) { xSetStr(TSvrProp::SCISapiPSWD, aValue); }
  std::uint16_t SCISapiPORT() { return xGetWord(TSvrProp::SCISapiPORT); }
  void SetSCISapiPORT(std::uint16_t aValue) { xSetWord(TSvrProp::SCISapiPORT, aValue); }
  bool SCISsubjects() { return xGetBool(TSvrProp::SCISsubjects); }
  void SetSCISsubjects(bool aValue) { xSetBool(TSvrProp::SCISsubjects, aValue); }
  bool SCISexcludeSCIS() { return xGetBool(TSvrProp::SCISexcludeSCIS); }
  void SetSCISexcludeSCIS(bool aValue) { xSetBool(TSvrProp::SCISexcludeSCIS, aValue); }
  bool SCISexcludeSCOT() { return xGetBool(TSvrProp::SCISexcludeSCOT); }
  void SetSCISexcludeSCOT(bool aValue) { xSetBool(TSvrProp::SCISexcludeSCOT, aValue); }
  bool SCISdeweyFull() { return xGetBool(TSvrProp::SCISdeweyFull); }
  void SetSCISdeweyFull(bool aValue) { xSetBool(TSvrProp::SCISdeweyFull, aValue); }

  std::string BPAChost() { return xGetStr(TSvrProp::BPAChost); }
  void SetBPAChost(std::string_view aValue) { xSetStr(TSvrProp::BPAChost, aValue); }
  std::uint16_t BPACport() { return xGetWord(TSvrProp::BPACport); }
  void SetBPACport(std::uint16_t aValue) { xSetWord(TSvrProp::BPACport, aValue); }

  std::int32_t GODD() { return xGetInt(TSvrProp::GODD); }
  void SetGODD(std::int32_t aValue) { xSetInt(TSvrProp::GODD, aValue); }
  bool LDDenforce() { return xGetBool(TSvrProp::LDDenforce); }
  void SetLDDenforce(bool aValue) { xSetBool(TSvrProp::LDDenforce, aValue); }
  // NeverDate whenever LDDenforce reads false.
  TDateTime LDDglobal();
  void SetLDDglobal(TDateTime aValue) { xSetDate(TSvrProp::LDDglobal, aValue); }
  TDateTime LDDyear() { return xGetDate(TSvrProp::LDDyear); }
  void SetLDDyear(TDateTime aValue) { xSetDate(TSvrProp::LDDyear, aValue); }
  TDateTime LDDsemester() { return xGetDate(TSvrProp::LDDsemester); }
  void SetLDDsemester(TDateTime aValue) { xSetDate(TSvrProp::LDDsemester, aValue); }
  TDateTime LDDterm() { return xGetDate(TSvrProp::LDDterm); }
  void SetLDDterm(TDateTime aValue) { xSetDate(TSvrProp::LDDterm, aValue); }
  std::int32_t MaxMatches() { return xGetInt(TSvrProp::MaxMatches); }
  void SetMaxMatches(std::int32_t aValue) { xSetInt(TSvrProp::MaxMatches, aValue); }

  std::string ViewsEnabled() { return xGetStr(TSvrProp::ViewsEnabled); }
  void SetViewsEnabled(std::string_view aValue) { xSetStr(TSvrProp::ViewsEnabled, aValue); }

  std::string SearchCollList() { return xGetStr(TSvrProp::SearchCollList); }
  void SetSearchCollList(std::string_view aValue) { xSetStr(TSvrProp::SearchCollList, aValue); }
  std::string WebSearchCollList() { return xGetStr(TSvrProp::WebSearchCollList); }
  void SetWebSearchCollList(std::string_view aValue) { xSetStr(TSvrProp::WebSearchCollList, aValue); }

  std::string Searchable() { return xGetStr(TSvrProp::Searchable); }
  void SetSearchable(std::string_view aValue) { xSetStr(TSvrProp::Searchable, aValue); }
  std::string SearchDetail() { return xGetStr(TSvrProp::SearchDetail); }
  void SetSearchDetail(std::string_view aValue) { xSetStr(TSvrProp::SearchDetail, aValue); }
  std::string SearchResults() { return xGetStr(TSvrProp::SearchResults); }
  void SetSearchResults(std::string_view aValue) { xSetStr(TSvrProp::SearchResults, aValue); }
  std::string CopyFields() { return xGetStr(TSvrProp::CopyFields); }
  void SetCopyFields(std::string_view aValue) { xSetStr(TSvrProp::CopyFields, aValue); }
  std::string BibFields() { return xGetStr(TSvrProp::BibFields); }
  void SetBibFields(std::string_view aValue) { xSetStr(TSvrProp::BibFields, aValue); }
  std::string StopWords() { return xGetStr(TSvrProp::StopWords); }
  void SetStopWords(std::string_view aValue) { xSetStr(TSvrProp::StopWords, aValue); }

  bool UsingCalendar() { return xGetBool(TSvrProp::UsingCalendar); }
  void SetUsingCalendar(bool aValue) { xSetBool(TSvrProp::UsingCalendar, aValue); }

  std::int32_t PatBarcodeMode() { return xGetInt(TSvrProp::PatBarcodeMode); }
  void SetPatBarcodeMode(std::int32_t aValue) { xSetInt(TSvrProp::PatBarcodeMode, aValue); }
  std::int32_t ResBarcodeMode() { return xGetInt(TSvrProp::ResBarcodeMode); }
  void SetResBarcodeMode(std::int32_t aValue) { xSetInt(TSvrProp::ResBarcodeMode, aValue); }
  bool StripPunctuation() { return xGetBool(TSvrProp::StripPunctuation); }
  void SetStripPunctuation(bool aValue) { xSetBool(TSvrProp::StripPunctuation, aValue); }
  bool ForceUpperSubjects() { return xGetBool(TSvrProp::ForceUpperSubjects); }
  void SetForceUpperSubjects(bool aValue) { xSetBool(TSvrProp::ForceUpperSubjects, aValue); }

  std::string LibMainName() { return xGetStr(TSvrProp::LibMainName); }
  void SetLibMainName(std::string_view aValue) { xSetStr(TSvrProp::LibMainName, aValue); }
  std::int32_t LibLostID() { return xGetInt(TSvrProp::LibLostID); }
  void SetLibLostID(std::int32_t aValue) { xSetInt(TSvrProp::LibLostID, aValue); }
  std::string LibLostName() { return xGetStr(TSvrProp::LibLostName); }
  void SetLibLostName(std::string_view aValue) { xSetStr(TSvrProp::LibLostName, aValue); }
  std::int32_t LibOrderedID() { return xGetInt(TSvrProp::LibOrderedID); }
  void SetLibOrderedID(std::int32_t aValue) { xSetInt(TSvrProp::LibOrderedID, aValue); }
  std::string LibOrderedName() { return xGetStr(TSvrProp::LibOrderedName); }
  void SetLibOrderedName(std::string_view aValue) { xSetStr(TSvrProp::LibOrderedName, aValue); }
  std::int32_t LibVirtualID() { return xGetInt(TSvrProp::LibVirtualID); }
  void SetLibVirtualID(std::int32_t aValue) { xSetInt(TSvrProp::LibVirtualID, aValue); }
  std::string LibVirtualName() { return xGetStr(TSvrProp::LibVirtualName); }
  void SetLibVirtualName(std::string_view aValue) { xSetStr(TSvrProp::LibVirtualName, aValue); }
  std::int32_t LibWorkroomID() { return xGetInt(TSvrProp::LibWorkroomID); }
  void SetLibWorkroomID(std::int32_t aValue) { xSetInt(TSvrProp::LibWorkroomID, aValue); }
  std::string LibWorkroomName() { return xGetStr(TSvrProp::LibWorkroomName); }
  void SetLibWorkroomName(std::string_view aValue) { xSetStr(TSvrProp::LibWorkroomName, aValue); }

  bool SIP2() { return xGetBool(TSvrProp::SIP2); }
  void SetSIP2(bool aValue) { xSetBool(TSvrProp::SIP2, aValue); }
  std::uint16_t SIP2port() { return xGetWord(TSvrProp::SIP2port); }
  void SetSIP2port(std::uint16_t aValue) { xSetWord(TSvrProp::SIP2port, aValue); }
  std::string SIP2clients() { return xGetStr(TSvrProp::SIP2clients); }
  void SetSIP2clients(std::string_view aValue) { xSetStr(TSvrProp::SIP2clients, aValue); }
  bool SIP2checkin() { return xGetBool(TSvrProp::SIP2checkin); }
  void SetSIP2checkin(bool aValue) { xSetBool(TSvrProp::SIP2checkin, aValue); }
  bool SIP2sensitise() { return xGetBool(TSvrProp::SIP2sensitise); }
  void SetSIP2sensitise(bool aValue) { xSetBool(TSvrProp::SIP2sensitise, aValue); }

  bool OverDueAutoEmail() { return xGetBool(TSvrProp::OverDueAutoEmail); }
  void SetOverDueAutoEmail(bool aValue) { xSetBool(TSvrProp::OverDueAutoEmail, aValue); }
  std::uint16_t OverDueHour() { return xGetWord(TSvrProp::OverDueHour); }
  void SetOverDueHour(std::uint16_t aValue) { xSetWord(TSvrProp::OverDueHour, aValue); }
  std::uint16_t OverDueMinute() { return xGetWord(TSvrProp::OverDueMinute); }
  void SetOverDueMinute(std::uint16_t aValue) { xSetWord(TSvrProp::OverDueMinute, aValue); }
  bool OverDueWarn() { return xGetBool(TSvrProp::OverDueWarn); }
  void SetOverDueWarn(bool aValue) { xSetBool(TSvrProp::OverDueWarn, aValue); }
  std::uint16_t OverDueWarnDays() { return xGetWord(TSvrProp::OverDueWarnDays); }
  void SetOverDueWarnDays(std::uint16_t aValue) { xSetWord(TSvrProp::OverDueWarnDays, aValue); }
  bool OverDueRemind() { return xGetBool(TSvrProp::OverDueRemind); }
  void SetOverDueRemind(bool aValue) { xSetBool(TSvrProp::OverDueRemind, aValue); }
  std::uint16_t OverDueRemindDays() { return xGetWord(TSvrProp::OverDueRemindDays); }
  void SetOverDueRemindDays(std::uint16_t aValue) { xSetWord(TSvrProp::OverDueRemindDays, aValue); }

 private:
  // Table-driven access to the scalar properties. REQUIRES: the property's
  // type matches the accessor (Str also serves List and SectionAttr).
  std::string xGetStr(TSvrProp aProp);
  void xSetStr(TSvrProp aProp, std::string_view aValue);
  std::int32_t xGetInt(TSvrProp aProp);
  void xSetInt(TSvrProp aProp, std::int32_t aValue);
  std::uint16_t xGetWord(TSvrProp aProp);
  void xSetWord(TSvrProp aProp, std::uint16_t aValue);
  bool xGetBool(TSvrProp aProp);
  void xSetBool(TSvrProp aProp, bool aValue);
  TDateTime xGetDate(TSvrProp aProp);
  void xSetDate(TSvrProp aProp, TDateTime aValue);
  // Sets a property to its Clear default (nothing for TSvrDefault::None).
  void xSetDefault(const TSvrPropDef& aDef);

  // Calls aRead with the element at aPath (element names from the document
  // element down, found by exact name). Shares the lock when the whole path
  // exists; otherwise takes it for writing and adds what is missing.
  template <class TRead>
  auto xRead(std::initializer_list<std::string_view> aPath, TRead aRead);
  // Takes the lock for writing, finds or adds aPath, calls aWrite with it
  // and stamps Modified.
  template <class TWrite>
  void xWrite(std::initializer_list<std::string_view> aPath, TWrite aWrite);
  // The "Engine" child of RemoteSvr named aName (ignoring case) and its
  // position. REQUIRES: zLock held.
  IXMLNode xFindEngine(std::string_view aName, int& aIndex);
  // Clear without taking the lock. REQUIRES: zLock held for writing.
  void xClear();
  // A record over aDoc as it stands (no defaults): where SetXML repairs a
  // new document before it is swapped in.
  struct TAdopt {};
  TSvrInfo(TAdopt, IXMLDocument aDoc);
  // Throws std::runtime_error when aDoc is outside the bounds of SetXML.
  static void xCheckBounds(const pugi::xml_document& aDoc);

  TSvrInfoLock zLock;
  IXMLDocument zXML;           // guarded by zLock
  TDateTime zModified = 0.0;   // guarded by zLock
  mutable std::mutex zSvrIPlock;
  std::string zSvrIP;          // guarded by zSvrIPlock
};

// The process-wide record of the main server; set while TSvrInfoOwner lives.
extern TSvrInfo* gSvrInfo;

// Owns the process-wide record and publishes it as gSvrInfo while it lives.
class TSvrInfoOwner {
 public:
  TSvrInfoOwner();
  ~TSvrInfoOwner();
  TSvrInfoOwner(const TSvrInfoOwner&) = delete;
  TSvrInfoOwner& operator=(const TSvrInfoOwner&) = delete;

 private:
  TSvrInfo zSvrInfo;
};
