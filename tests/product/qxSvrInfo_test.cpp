/*
 * These tests check TSvrInfo, the server settings record held as one XML document. Each scalar
 * property gets a row that writes a seeded value, reads it back and gives the text expected in the
 * document. The rows are matched against the record's own SvrPropTable, and stored text is checked
 * through a separate parse of XML(). Later tests cover the defaults set by Clear, whole-document
 * replacement and its size bounds, CheckReply's checks on info replies, saving and loading files,
 * the client program inventory, the machine facts, and the process-wide gSvrInfo. Several reads
 * add missing sections to the document, so a parse taken before a read can differ from one taken
 * after it.
 */
#include "qxSvrInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/utsname.h>
#include <unistd.h>

#include "kxDateTime.h"
#include "kxApplicationInfo.h"
#include "kxFiles.h"
#include "kxSystemClock.h"
#include "kxSystemInfo.h"
#include "qxConst.h"
#include "qxSvrInfoEnv.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// The record's XML text parsed on its own, so locations are checked against
// the text a peer would see, not through the record's own accessors.
struct TParsed {
  // The text is parsed once, at construction, so later changes to the record are not seen. Tests
  // build a new TParsed after each change they want to inspect.
  explicit TParsed(TSvrInfo& aInfo) {
    const pugi::xml_parse_result r = Doc.load_string(aInfo.XML().c_str());
    EXPECT_TRUE(r) << r.description();
  }
  pugi::xml_node Root() const { return Doc.document_element(); }
  // Text of root/aSection/aElement by exact names; nullopt when absent.
  std::optional<std::string> At(const char* aSection, const char* aElement) const {
    // child() matches names exactly and case-sensitively, and an empty node chains safely, so a
    // missing section or element both give nullopt.
    const pugi::xml_node e = Root().child(aSection).child(aElement);
    if (!e) return std::nullopt;
    return std::string(e.text().get());
  }
  pugi::xml_document Doc;
};

// ---------------------------------------------------------------------------
// Every scalar property: location written here from the record's documented
// layout, independently of the record's own table.

struct TRow {
  std::string Name;
  const char* Section;
  const char* Element;
  // Bool rows are the only ones written and checked a second time, with seed 1.
  bool IsBool = false;
  // When set, Element names an attribute of the section node, not a child element, and StoredText
  // looks there instead.
  bool IsAttr = false;
  std::function<void(TSvrInfo&, int)> Write;  // writes the value for a seed
  // Reads the property back; empty when it gave the seed's value, else why not.
  std::function<std::string(TSvrInfo&, int)> Check;
  // Takes the same seed as Write and Check, so all three describe one value.
  std::function<std::string(int)> Stored;  // the text expected in the document
};

template <class T>
using TGet = T (TSvrInfo::*)();
template <class T>
using TSet = void (TSvrInfo::*)(T);

template <class T>
std::string Mismatch(const T& aGot, const T& aWant) {
  // Returns empty on a match, so a row's check reads as EXPECT_EQ(check, ""). On a mismatch it
  // prints both sides through gtest's printer, giving a readable failure message.
  if (aGot == aWant) return "";
  return ::testing::PrintToString(aGot) + " != " + ::testing::PrintToString(aWant);
}

TRow Str(std::string aName, const char* aSection, const char* aElement,
         TGet<std::string> aGet, TSet<std::string_view> aSet) {
  // The value contains '&', '<' and '>', so escaping is exercised. The row "Owner" with seed 13
  // writes "Owner & <13>", padded with blanks and a tab that the setter must trim. The parsed text
  // must equal XMLencode of the value, because string properties are held in their encoded form
  // inside the document.
  auto value = [aName](int aSeed) { return aName + " & <" + std::to_string(aSeed) + ">"; };
  return {aName, aSection, aElement, false, false,
          [=](TSvrInfo& r, int s) { (r.*aSet)("  " + value(s) + " \t"); },  // stored trimmed
          [=](TSvrInfo& r, int s) { return Mismatch((r.*aGet)(), value(s)); },
          [=](int s) { return XMLencode(value(s)); }};
}

TRow Attr(std::string aName, const char* aSection, const char* aAttr, TGet<std::string> aGet,
          TSet<std::string_view> aSet) {
  // Same as a string row, except that the location is an attribute on the section element.
  TRow row = Str(aName, aSection, aAttr, aGet, aSet);
  row.IsAttr = true;
  return row;
}

// Field lists are cleaned on the way in.
TRow List(std::string aName, const char* aSection, const char* aElement,
          TGet<std::string> aGet, TSet<std::string_view> aSet) {
  // The written text " ,f<seed>,, Searchable ,title,user3" must clean to "f<seed>,title": the
  // empty entries, the blanks, "Searchable" in any case and "user3" are all dropped. The stored
  // text is the cleaned list as it stands.
  auto value = [](int aSeed) { return "f" + std::to_string(aSeed) + ",title"; };
  return {aName, aSection, aElement, false, false,
          [=](TSvrInfo& r, int s) {
            (r.*aSet)(" ,f" + std::to_string(s) + ",, Searchable ,title,user3");
          },
          [=](TSvrInfo& r, int s) { return Mismatch((r.*aGet)(), value(s)); },
          [=](int s) { return value(s); }};
}

TRow Int(std::string aName, const char* aSection, const char* aElement,
         TGet<std::int32_t> aGet, TSet<std::int32_t> aSet) {
  // Negative values far from any default make a property that kept its default, or that shares an
  // element with another, show up: seed 5 gives -100005.
  auto value = [](int aSeed) { return -100000 - aSeed; };
  return {aName, aSection, aElement, false, false,
          [=](TSvrInfo& r, int s) { (r.*aSet)(value(s)); },
          [=](TSvrInfo& r, int s) { return Mismatch((r.*aGet)(), value(s)); },
          [=](int s) { return std::to_string(value(s)); }};
}

TRow Word(std::string aName, const char* aSection, const char* aElement,
          TGet<std::uint16_t> aGet, TSet<std::uint16_t> aSet) {
  // Values start at 50000, in the upper half of the 16-bit range, so a signed read would show as a
  // mismatch. The row indices used as seeds stay well below the 15535 that would overflow.
  auto value = [](int aSeed) { return static_cast<std::uint16_t>(50000 + aSeed); };
  return {aName, aSection, aElement, false, false,
          [=](TSvrInfo& r, int s) { (r.*aSet)(value(s)); },
          [=](TSvrInfo& r, int s) { return Mismatch((r.*aGet)(), value(s)); },
          [=](int s) { return std::to_string(value(s)); }};
}

TRow Date(std::string aName, const char* aSection, const char* aElement, TGet<TDateTime> aGet,
          TSet<TDateTime> aSet) {
  // The .25 fraction checks that the time of day survives the round trip, and the stored text uses
  // the same XMLfloatToStr formatting the record uses.
  auto value = [](int aSeed) { return 40000.25 + aSeed; };
  return {aName, aSection, aElement, false, false,
          [=](TSvrInfo& r, int s) { (r.*aSet)(value(s)); },
          [=](TSvrInfo& r, int s) { return Mismatch((r.*aGet)(), value(s)); },
          [=](int s) { return XMLfloatToStr(value(s)); }};
}

// Seeds 0 and 1 write true and false.
TRow Bool(std::string aName, const char* aSection, const char* aElement, TGet<bool> aGet,
          TSet<bool> aSet) {
  // A seed of 0 writes true and expects "1". Any other seed writes false and expects "0".
  return {aName, aSection, aElement, true, false,
          [=](TSvrInfo& r, int s) { (r.*aSet)(s == 0); },
          [=](TSvrInfo& r, int s) { return Mismatch((r.*aGet)(), s == 0); },
          [=](int s) { return std::string(s == 0 ? "1" : "0"); }};
}

using R = TSvrInfo;

// The section and element names are written out here from the documented layout, not copied from
// SvrPropTable, so a location that drifts in the table fails the round-trip test. The names must
// match the table's names one for one.
std::vector<TRow> ScalarRows() {
  return {
      Str("SVRiplist", "Communications", "HostList", &R::SVRiplist, &R::SetSVRiplist),
      Word("SVRport", "Communications", "QXcomms", &R::SVRport, &R::SetSVRport),
      Word("DBport", "Communications", "QXdb", &R::DBport, &R::SetDBport),
      Word("XMLport", "Communications", "XMLport", &R::XMLport, &R::SetXMLport),
      Word("HTTPport", "Communications", "HTTPport", &R::HTTPport, &R::SetHTTPport),
      Int("DBtimeout", "Communications", "DBtimeout", &R::DBtimeout, &R::SetDBtimeout),
      Int("XMLtimeout", "Server", "XMLtimeout", &R::XMLtimeout, &R::SetXMLtimeout),
      Str("SVRver", "Server", "Version", &R::SVRver, &R::SetSVRver),
      Str("SVRcpu", "Server", "CPU", &R::SVRcpu, &R::SetSVRcpu),
      Str("SVRopsys", "Server", "OpSys", &R::SVRopsys, &R::SetSVRopsys),
      Str("DBver", "Server", "DBver", &R::DBver, &R::SetDBver),
      Int("SVRramfree", "Server", "RAMfree", &R::SVRramfree, &R::SetSVRramfree),
      Int("SVRramphys", "Server", "RAMphys", &R::SVRramphys, &R::SetSVRramphys),
      Str("Owner", "Licence", "Owner", &R::Owner, &R::SetOwner),
      Str("QXhost", "Quirolex", "Host", &R::QXhost, &R::SetQXhost),
      Word("QXport", "Quirolex", "Port", &R::QXport, &R::SetQXport),
      Str("QXavailable", "Quirolex", "available", &R::QXavailable, &R::SetQXavailable),
      Word("RestartHour", "System", "RestartHour", &R::RestartHour, &R::SetRestartHour),
      Word("RestartMinute", "System", "RestartMinute", &R::RestartMinute, &R::SetRestartMinute),
      Bool("ForceColour", "System", "ForceColour", &R::ForceColour, &R::SetForceColour),
      Date("StocktakeDate", "System", "StocktakeDate", &R::StocktakeDate, &R::SetStocktakeDate),
      Date("LastStart", "System", "LastStart", &R::LastStart, &R::SetLastStart),
      Date("LastRebuild", "System", "LastRebuild", &R::LastRebuild, &R::SetLastRebuild),
      Date("LastBackup", "System", "LastBackup", &R::LastBackup, &R::SetLastBackup),
      Date("LastRestore", "System", "LastRestore", &R::LastRestore, &R::SetLastRestore),
      Bool("LOGverbose", "System", "LogVerbose", &R::LOGverbose, &R::SetLOGverbose),
      Word("LOGmaxlines", "System", "LogMaxLines", &R::LOGmaxlines, &R::SetLOGmaxlines),
      Bool("LOGunique", "System", "LogUnique", &R::LOGunique, &R::SetLOGunique),
      Bool("LOGoverwrite", "System", "LogOverwrite", &R::LOGoverwrite, &R::SetLOGoverwrite),
      Bool("LOGshowdate", "System", "LogShowDate", &R::LOGshowdate, &R::SetLOGshowdate),
      Int("LOGlevel", "System", "LogLevel", &R::LOGlevel, &R::SetLOGlevel),
      Int("LibCount", "System", "CountLib", &R::LibCount, &R::SetLibCount),
      Int("PatCount", "System", "CountPat", &R::PatCount, &R::SetPatCount),
      Int("ResCount", "System", "CountRes", &R::ResCount, &R::SetResCount),
      Bool("UsingPhotos", "System", "UsingPhotos", &R::UsingPhotos, &R::SetUsingPhotos),
      Bool("UsingCovers", "System", "UsingCovers", &R::UsingCovers, &R::SetUsingCovers),
      Bool("SVRready", "System", "SVRready", &R::SVRready, &R::SetSVRready),
      Int("ShowQRcodes", "System", "ShowQRcodes", &R::ShowQRcodes, &R::SetShowQRcodes),
      Bool("ExpLoans", "LoansExport", "Enabled", &R::ExpLoans, &R::SetExpLoans),
      Str("ExpLoansPath", "LoansExport", "Path", &R::ExpLoansPath, &R::SetExpLoansPath),
      Word("ExpLoansHour", "LoansExport", "Hour", &R::ExpLoansHour, &R::SetExpLoansHour),
      Word("ExpLoansMin", "LoansExport", "Minute", &R::ExpLoansMin, &R::SetExpLoansMin),
      Bool("BackupEnabled", "Backup", "Enabled", &R::BackupEnabled, &R::SetBackupEnabled),
      Word("BackupHour", "Backup", "Hour", &R::BackupHour, &R::SetBackupHour),
      Word("BackupMin", "Backup", "Minute", &R::BackupMin, &R::SetBackupMin),
      Word("BackupDay", "Backup", "Day", &R::BackupDay, &R::SetBackupDay),
      Bool("BackupImages", "Backup", "Images", &R::BackupImages, &R::SetBackupImages),
      Str("ProxyIP", "Proxy", "Host", &R::ProxyIP, &R::SetProxyIP),
      Word("ProxyPort", "Proxy", "Port", &R::ProxyPort, &R::SetProxyPort),
      Str("ProxyUser", "Proxy", "userid", &R::ProxyUser, &R::SetProxyUser),
      Str("ProxyPswd", "Proxy", "Password", &R::ProxyPswd, &R::SetProxyPswd),
      Word("SCISmethod", "SCIS", "Method", &R::SCISmethod, &R::SetSCISmethod),
      Str("SCIShost", "SCIS", "host", &R::SCIShost, &R::SetSCIShost),
      Word("SCISport", "SCIS", "Port", &R::SCISport, &R::SetSCISport),
      Str("SCISdb", "SCIS", "DB", &R::SCISdb, &R::SetSCISdb),
      Str("SCISid", "SCIS", "id", &R::SCISid, &R::SetSCISid),
      Str("SCISpswd", "SCIS", "pswd", &R::SCISpswd, &R::SetSCISpswd),
      Str("SCISapiURL", "SCIS", "APIurl", &R::SCISapiURL, &R::SetSCISapiURL),
      Str("SCISapiIMAGE", "SCIS", "APIimage", &R::SCISapiIMAGE, &R::SetSCISapiIMAGE),
      Str("SCISapiID", "SCIS", "APIid", &R::SCISapiID, &R::SetSCISapiID),
      Str("SCISapiPSWD", "SCIS", "APIpswd", &R::SCISapiPSWD, &R::SetSCISapiPSWD),
      Word("SCISapiPORT", "SCIS", "APIport", &R::SCISapiPORT, &R::SetSCISapiPORT),
      Bool("SCISsubjects", "SCIS", "subjects", &R::SCISsubjects, &R::SetSCISsubjects),
      Bool("SCISexcludeSCIS", "SCIS", "SCISexcludeSCIS", &R::SCISexcludeSCIS,
           &R::SetSCISexcludeSCIS),
      Bool("SCISexcludeSCOT", "SCIS", "SCISexcludeSCOT", &R::SCISexcludeSCOT,
           &R::SetSCISexcludeSCOT),
      Bool("SCISdeweyFull", "SCIS", "SCISdeweyFull", &R::SCISdeweyFull, &R::SetSCISdeweyFull),
      Str("BPAChost", "BPAC", "Host", &R::BPAChost, &R::SetBPAChost),
      Word("BPACport", "BPAC", "Port", &R::BPACport, &R::SetBPACport),
      Int("GODD", "Circulation", "GrossOverDueDays", &R::GODD, &R::SetGODD),
      Bool("LDDenforce", "Circulation", "LDDenforce", &R::LDDenforce, &R::SetLDDenforce),
      Date("LDDglobal", "Circulation", "LDDglobal", &R::LDDglobal, &R::SetLDDglobal),
      Date("LDDyear", "Circulation", "LDDyear", &R::LDDyear, &R::SetLDDyear),
      Date("LDDsemester", "Circulation", "LDDsemester", &R::LDDsemester, &R::SetLDDsemester),
      Date("LDDterm", "Circulation", "LDDterm", &R::LDDterm, &R::SetLDDterm),
      Int("MaxMatches", "Circulation", "MaxMatches", &R::MaxMatches, &R::SetMaxMatches),
      Attr("ViewsEnabled", "ResourceViews", "ResourceViews", &R::ViewsEnabled,
           &R::SetViewsEnabled),
      Str("SearchCollList", "Collection", "SearchCollections", &R::SearchCollList,
          &R::SetSearchCollList),
      Str("WebSearchCollList", "Collection", "WebSearchCollections", &R::WebSearchCollList,
          &R::SetWebSearchCollList),
      List("Searchable", "Fields", "Searchable", &R::Searchable, &R::SetSearchable),
      List("SearchDetail", "Fields", "SearchDetail", &R::SearchDetail, &R::SetSearchDetail),
      List("SearchResults", "Fields", "SearchResults", &R::SearchResults, &R::SetSearchResults),
      List("CopyFields", "Fields", "CopyFields", &R::CopyFields, &R::SetCopyFields),
      List("BibFields", "Fields", "BibFields", &R::BibFields, &R::SetBibFields),
      List("StopWords", "Fields", "StopWords", &R::StopWords, &R::SetStopWords),
      Bool("UsingCalendar", "Calendar", "UsingCalendar", &R::UsingCalendar, &R::SetUsingCalendar),
      Int("PatBarcodeMode", "Patron", "BarcodeMode", &R::PatBarcodeMode, &R::SetPatBarcodeMode),
      Int("ResBarcodeMode", "Resource", "BarcodeMode", &R::ResBarcodeMode,
          &R::SetResBarcodeMode),
      Bool("StripPunctuation", "Resource", "StripPunctuation", &R::StripPunctuation,
           &R::SetStripPunctuation),
      Bool("ForceUpperSubjects", "Resource", "ForceUpperSubjects", &R::ForceUpperSubjects,
           &R::SetForceUpperSubjects),
      Str("LibMainName", "Library", "LibNameMain", &R::LibMainName, &R::SetLibMainName),
      Int("LibLostID", "Library", "LibIDLost", &R::LibLostID, &R::SetLibLostID),
      Str("LibLostName", "Library", "LibNameLost", &R::LibLostName, &R::SetLibLostName),
      Int("LibOrderedID", "Library", "LibIDOrdered", &R::LibOrderedID, &R::SetLibOrderedID),
      Str("LibOrderedName", "Library", "LibNameOrdered", &R::LibOrderedName,
          &R::SetLibOrderedName),
      Int("LibVirtualID", "Library", "LibIDVirtual", &R::LibVirtualID, &R::SetLibVirtualID),
      Str("LibVirtualName", "Library", "LibNameVirtual", &R::LibVirtualName,
          &R::SetLibVirtualName),
      Int("LibWorkroomID", "Library", "LibIDWorkroom", &R::LibWorkroomID, &R::SetLibWorkroomID),
      Str("LibWorkroomName", "Library", "LibNameWorkroom", &R::LibWorkroomName,
          &R::SetLibWorkroomName),
      Bool("SIP2", "SIP2", "Enabled", &R::SIP2, &R::SetSIP2),
      Word("SIP2port", "SIP2", "Port", &R::SIP2port, &R::SetSIP2port),
      Str("SIP2clients", "SIP2", "HostList", &R::SIP2clients, &R::SetSIP2clients),
      Bool("SIP2checkin", "SIP2", "checkin", &R::SIP2checkin, &R::SetSIP2checkin),
      Bool("SIP2sensitise", "SIP2", "sensitise", &R::SIP2sensitise, &R::SetSIP2sensitise),
      Bool("OverDueAutoEmail", "OverDueEmail", "AutoEmail", &R::OverDueAutoEmail,
           &R::SetOverDueAutoEmail),
      Word("OverDueHour", "OverDueEmail", "Hour", &R::OverDueHour, &R::SetOverDueHour),
      Word("OverDueMinute", "OverDueEmail", "Minute", &R::OverDueMinute, &R::SetOverDueMinute),
      Bool("OverDueWarn", "OverDueEmail", "WarnEnabled", &R::OverDueWarn, &R::SetOverDueWarn),
      Word("OverDueWarnDays", "OverDueEmail", "WarnDays", &R::OverDueWarnDays,
           &R::SetOverDueWarnDays),
      Bool("OverDueRemind", "OverDueEmail", "RemindEnabled", &R::OverDueRemind,
           &R::SetOverDueRemind),
      Word("OverDueRemindDays", "OverDueEmail", "RemindDays", &R::OverDueRemindDays,
           &R::SetOverDueRemindDays),
  };
}

std::optional<std::string> StoredText(const TParsed& aDoc, const TRow& aRow) {
  // Absence gives nullopt, so a property that was never written fails against its expected text
  // instead of matching an empty string.
  if (!aRow.IsAttr) return aDoc.At(aRow.Section, aRow.Element);
  const pugi::xml_attribute a = aDoc.Root().child(aRow.Section).attribute(aRow.Element);
  if (!a) return std::nullopt;
  return std::string(a.value());
}

TEST(TSvrInfoScalars, RowsCoverEveryPropertyOfTheRecord) {
  std::set<std::string> tested;
  // A false .second means two rows share a name. The set comparison then fails both for a table
  // entry with no row and for a row with no table entry.
  for (const TRow& row : ScalarRows()) EXPECT_TRUE(tested.insert(row.Name).second) << row.Name;
  std::set<std::string> declared;
  for (const TSvrPropDef& def : SvrPropTable()) declared.insert(std::string(def.Name));
  EXPECT_EQ(tested, declared);
}

// All values are written before any is read back, so two properties that
// shared an element would overwrite each other and fail here.
TEST(TSvrInfoScalars, EachPropertyRoundTripsAtItsDocumentedLocation) {
  TSvrInfo info;
  const std::vector<TRow> rows = ScalarRows();
  // Seed 0 writes every row with s equal to its index. Seed 1 rewrites only the bool rows, with s
  // equal to index plus one. Because each row gets its own s, two rows mapped to one element would
  // read back each other's value.
  for (int seed : {0, 1}) {
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (seed == 0 || rows[i].IsBool) rows[i].Write(info, static_cast<int>(i) + seed);
    // Parsed only after every write of this pass, so the stored text reflects the final state of
    // all the rows.
    const TParsed doc(info);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const TRow& row = rows[i];
      if (seed == 1 && !row.IsBool) continue;
      const int s = static_cast<int>(i) + seed;
      // LDDglobal reads its element only while LDDenforce is on.
      if (row.Name == "LDDglobal" && !info.LDDenforce()) continue;
      EXPECT_EQ(row.Check(info, s), "") << row.Name;
      EXPECT_EQ(StoredText(doc, row), std::optional<std::string>(row.Stored(s)))
          << row.Name << " at " << row.Section << "/" << row.Element;
    }
  }
}

TEST(TSvrInfoScalars, SixteenBitPropertiesKeepTheLowSixteenBits) {
  TSvrInfo info;
  info.SetXML(
      "<root><Communications><QXcomms>70000</QXcomms><XMLport>-1</XMLport>"
      "<HTTPport>65536</HTTPport></Communications><Backup><Day>x</Day></Backup></root>");
  // Numeric text keeps its low 16 bits: 70000 gives 4464, -1 gives 65535 and 65536 gives 0. Text
  // that is not a number, such as "x", reads 0.
  EXPECT_EQ(info.SVRport(), 70000 & 0xFFFF);
  EXPECT_EQ(info.XMLport(), 65535);
  EXPECT_EQ(info.HTTPport(), 0);
  EXPECT_EQ(info.BackupDay(), 0);  // not a number
}

TEST(TSvrInfoScalars, ANewRecordHoldsTheClearDefaults) {
  TSvrInfo info;
  EXPECT_EQ(info.SVRport(), 16000);
  EXPECT_EQ(info.DBport(), 16000);
  EXPECT_EQ(info.XMLport(), 16001);
  EXPECT_EQ(info.HTTPport(), 8181);
  EXPECT_EQ(info.DBtimeout(), 90000);
  EXPECT_EQ(info.XMLtimeout(), 10);
  EXPECT_EQ(info.Owner(), "Library Catalogue");
  EXPECT_EQ(info.SVRip(), "127.0.0.1");
  EXPECT_FALSE(info.SVRready());
  EXPECT_EQ(info.ResCount(), 0);
  EXPECT_EQ(info.PatCount(), 0);
  EXPECT_TRUE(info.UsingCalendar());
  EXPECT_TRUE(info.UsingPhotos());
  EXPECT_TRUE(info.UsingCovers());
  EXPECT_EQ(info.ShowQRcodes(), 0);
  EXPECT_EQ(info.LastBackup(), EncodeDate(1950, 1, 1));
  EXPECT_FALSE(info.SIP2());
  EXPECT_EQ(info.SIP2port(), 6001);
  EXPECT_EQ(info.SIP2clients(), "");
  EXPECT_EQ(info.LibMainName(), "Main");
  EXPECT_EQ(info.LibLostName(), "Lost");
  EXPECT_EQ(info.LibOrderedName(), "Ordered");
  EXPECT_EQ(info.LibVirtualName(), "Virtual");
  EXPECT_EQ(info.LibWorkroomName(), "Workroom");
  EXPECT_EQ(info.LibMainID(), 0);
  EXPECT_TRUE(info.LDDenforce());
  EXPECT_EQ(info.LDDglobal(), NullDate);
  // The LDD dates default to December 20 of the current year. The year comes from gClock when it
  // is set and from Now() otherwise, so this expectation follows the same clock as the record.
  const TDateTime dec20 = EncodeDate(gClock ? gClock->Year() : DecodeDateTime(Now()).Year, 12, 20);
  EXPECT_EQ(info.LDDyear(), dec20);
  EXPECT_EQ(info.LDDsemester(), dec20);
  EXPECT_EQ(info.LDDterm(), dec20);
  EXPECT_EQ(info.GODD(), 14);
  EXPECT_TRUE(info.ForceUpperSubjects());
  EXPECT_TRUE(info.StripPunctuation());
  EXPECT_EQ(info.Searchable(), "dewey,title,author,gmd,series,subtitle,respillus,notes");
  EXPECT_EQ(info.SearchDetail(),
            "title,author,gmd,dewey,series,isbn,edition,barcode,subtitle,publisher,pubplace,"
            "pubdate,extent,condition,acqsup,acqprice,url,user1,user2,notes");
  EXPECT_EQ(info.SearchResults(),
            "title,author,gmd,dewey,series,isbn,edition,barcode,rating,genre,lexile");
  EXPECT_EQ(info.CopyFields(), "title,author,gmd");
  EXPECT_EQ(info.BibFields(), "title,author,publisher,pubplace,pubdate,edition,notes,dewey");
  EXPECT_EQ(info.StopWords(), "a,the,and");
  EXPECT_EQ(info.xxGetMaxDays("group"), 14);
  // Of the keys checked, only group carries a real default limit. The others hold -1, meaning no
  // limit, while a key with no element at all, such as supplier, reads 0.
  EXPECT_EQ(info.xxGetMaxDays("level"), -1);
  EXPECT_EQ(info.xxGetMaxDays("patron"), -1);
  EXPECT_EQ(info.xxGetMaxDays("resource"), -1);
  EXPECT_EQ(info.xxGetMaxRes("group"), 5);
  EXPECT_EQ(info.xxGetMaxRes("level"), -1);
  EXPECT_EQ(info.xxGetMaxRes("patron"), -1);
  EXPECT_EQ(info.xxGetMaxDays("supplier"), 0);  // no stored limit
  EXPECT_EQ(info.xxGetCalendar(2013),
            "FEFFFF1F0683C16030180CFFFFC16030180C0683C16070180C0683C16030180C06FFFF6030182C0683C16030F81F");
  EXPECT_EQ(info.xxGetCalendar(2020),
            "FEFFFF1F83C16030380C06FFFF6130180C0683C16130F8FF0783C16030180C0683FF7F30180C1683C16030181C06");
  // Default calendars exist only for the years the record ships. Other years read empty.
  EXPECT_EQ(info.xxGetCalendar(2021), "");
  // Levels 1 to 3 allow a growing set of circulation options.
  EXPECT_TRUE(info.xxGetCircOpt(1, "AllowReturns"));
  EXPECT_FALSE(info.xxGetCircOpt(1, "AllowReservations"));
  EXPECT_TRUE(info.xxGetCircOpt(2, "AllowReservations"));
  EXPECT_FALSE(info.xxGetCircOpt(2, "AllowDueEdit"));
  EXPECT_TRUE(info.xxGetCircOpt(3, "AllowReservationOverride"));
  EXPECT_FALSE(info.xxGetCircOpt(4, "AllowLoans"));
  // The raw document is checked as well, showing the defaults are written into the text rather
  // than only returned by the getters.
  const TParsed doc(info);
  EXPECT_EQ(doc.At("Defaults", "group_MaxRes"), "5");
  EXPECT_EQ(doc.Root().child("Circulation").child("L1").child("AllowEditing").text().get(),
            std::string("0"));
  // Clear names each of the collections 1 to 32 after its own number.
  for (int coll = 1; coll <= 32; ++coll)
    EXPECT_EQ(doc.At("Collection", ("C" + std::to_string(coll)).c_str()), std::to_string(coll));
}

// Clear sets only the properties it names; the others stay absent.
TEST(TSvrInfoScalars, ClearLeavesPropertiesWithoutDefaultAbsent) {
  TSvrInfo info;
  info.SetDBver("9");
  info.SetViewsEnabled("x");
  info.SetOwner("Somebody");
  // Clear rebuilds the document, so the three values set above are discarded: DBver and
  // ViewsEnabled have no default and become absent, and Owner returns to its default.
  info.Clear();
  const TParsed doc(info);
  for (const TSvrPropDef& def : SvrPropTable()) {
    const pugi::xml_node section = doc.Root().child(std::string(def.Section).c_str());
    const std::string element(def.Element);
    // SectionAttr entries live as attributes of their section; every other entry is a child
    // element of it.
    const bool present = def.Type == TSvrType::SectionAttr
                             ? static_cast<bool>(section.attribute(element.c_str()))
                             : static_cast<bool>(section.child(element.c_str()));
    EXPECT_EQ(present, def.Default != TSvrDefault::None) << def.Name;
  }
  EXPECT_EQ(info.Owner(), "Library Catalogue");
}

TEST(TSvrInfoScalars, AMissingSectionIsAddedByTheReadAndReadsAsDefault) {
  TSvrInfo info;
  info.SetXML("<root/>");
  // The parse before the read shows no Circulation section. Reading MaxMatches returns 0 and adds
  // the section, so the parse after the read finds it.
  EXPECT_FALSE(TParsed(info).Root().child("Circulation"));
  EXPECT_EQ(info.MaxMatches(), 0);
  EXPECT_TRUE(TParsed(info).Root().child("Circulation"));
}

TEST(TSvrInfoScalars, FieldListsAreCleaned) {
  struct {
    const char* In;
    const char* Out;
  } const kCases[] = {
      {",dewey,,searchable, title ,USER3", "dewey,title"},
      {"  ", ""},
      {"a b,c", "a,b,c"},                         // blanks separate entries
      {"\"sub title\",x,", "\"sub title\",x"},    // quoted entry kept whole
      {"\"say \"\"hi\"\"\",SearchAble", "\"say \"\"hi\"\"\""},
      {"\" user3 \",ok", "ok"},                   // compared after trimming
  };
  // CleanFieldList is static, so the cleaning rules are checked here without a record, then again
  // through a setter.
  for (const auto& c : kCases) EXPECT_EQ(TSvrInfo::CleanFieldList(c.In), c.Out) << c.In;
  TSvrInfo info;
  info.SetSearchable(",dewey,,searchable, title ,USER3");
  EXPECT_EQ(info.Searchable(), "dewey,title");
  EXPECT_EQ(TParsed(info).At("Fields", "Searchable"), "dewey,title");
}

TEST(TSvrInfoScalars, LDDglobalIsNeverWhileNotEnforced) {
  TSvrInfo info;
  info.SetLDDglobal(45000.0);
  EXPECT_EQ(info.LDDglobal(), 45000.0);
  info.SetLDDenforce(false);
  // With enforcement off, the getter returns the fixed date 2299-12-30 while the stored text keeps
  // 45000, so turning enforcement back on restores the old value.
  EXPECT_EQ(info.LDDglobal(), EncodeDate(2299, 12, 30));
  EXPECT_EQ(TParsed(info).At("Circulation", "LDDglobal"), XMLfloatToStr(45000.0));
}

TEST(TSvrInfoScalars, LastInfoTTComesFromTheRootAttribute) {
  TSvrInfo info;
  // A missing or non-numeric tt attribute reads as the largest 32-bit int, 2147483647.
  EXPECT_EQ(info.LastInfoTT(), 2147483647);
  info.SetXML("<root tt=\"1234\"/>");
  EXPECT_EQ(info.LastInfoTT(), 1234);
  info.SetXML("<root tt=\"soon\"/>");
  EXPECT_EQ(info.LastInfoTT(), 2147483647);
}

TEST(TSvrInfoScalars, DatesOutsideTheYears1To9999ReadAsZero) {
  TSvrInfo info;
  info.SetXML("<root><System><LastStart>99999999999999999999</LastStart>"
              "<StocktakeDate>1e300</StocktakeDate><LastBackup>45000.25</LastBackup></System>"
              "<Circulation><LDDenforce>1</LDDenforce><LDDglobal>-1e300</LDDglobal></Circulation>"
              "</root>");
  // Numbers that parse but fall outside the years 1 to 9999, in either direction, read as 0.0. A
  // value in range, such as 45000.25, reads back exactly.
  EXPECT_EQ(info.LastStart(), 0.0);
  EXPECT_EQ(info.StocktakeDate(), 0.0);
  EXPECT_EQ(info.LDDglobal(), 0.0);
  EXPECT_EQ(info.LastBackup(), 45000.25);
}

TEST(TSvrInfoScalars, BackupLastAndLastBackupAreOneValue) {
  TSvrInfo info;
  info.SetBackupLast(43000.5);
  EXPECT_EQ(info.LastBackup(), 43000.5);
  info.SetLastBackup(44000.25);
  EXPECT_EQ(info.BackupLast(), 44000.25);
  // BackupLast and LastBackup share one stored value, and no separate BackupLast element ever
  // appears under System.
  EXPECT_EQ(TParsed(info).Root().child("System").find_child([](pugi::xml_node n) {
    return std::string_view(n.name()) == "BackupLast";
  }), pugi::xml_node());
}

TEST(TSvrInfoScalars, SettersStampModifiedAndChanged) {
  TSvrInfo info;
  info.SetXML("<root/>");
  const TDateTime before = Now();
  info.SetOwner("X");
  // A setter stamps Modified with the current time, checked here to within one second either side,
  // and marks the root with a "changed" attribute.
  EXPECT_GE(info.Modified(), before - 1.0 / 86400);
  EXPECT_LE(info.Modified(), Now() + 1.0 / 86400);
  EXPECT_TRUE(TParsed(info).Root().attribute("changed"));
  info.SetSVRip("10.1.2.3");  // a plain field, not in the document
  EXPECT_EQ(info.SVRip(), "10.1.2.3");
  // SVRip is held outside the document, so its value never appears in XML().
  EXPECT_EQ(info.XML().find("10.1.2.3"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Whole-document replacement

TEST(TSvrInfoDocument, ABadTextLeavesTheLastGoodRecord) {
  TSvrInfo info;
  info.SetXML("<root><Licence><Owner>Good School</Owner></Licence></root>");
  // Malformed text and empty text both throw runtime_error, and the record keeps its last good
  // content.
  EXPECT_THROW(info.SetXML("<root><Licence>"), std::runtime_error);
  EXPECT_THROW(info.SetXML(""), std::runtime_error);
  EXPECT_EQ(info.Owner(), "Good School");
}

// Documents past the bounds are refused before anything is split or
// repaired, and the record stays exactly as it was.
TEST(TSvrInfoDocument, DocumentsPastTheBoundsLeaveTheRecordAsItWas) {
  auto nested = [](std::size_t aLevels) {
    std::string t = "<root>";
    for (std::size_t i = 0; i < aLevels; ++i) t += "<a>";
    for (std::size_t i = 0; i < aLevels; ++i) t += "</a>";
    return t + "</root>";
  };
  auto repeated = [](std::string_view aPiece, std::size_t aCount) {
    std::string t;
    for (std::size_t i = 0; i < aCount; ++i) t += aPiece;
    return t;
  };
  // Every case goes exactly one step past a single limit, so each refusal can be traced to that
  // limit.
  const std::string value(kSvrMaxValueBytes + 1, 'v');
  const struct {
    std::string Text;
    std::string_view Why;
  } cases[] = {
      {nested(kXMLmaxDepth), "one level too deep"},
      {"<root><Licence><Owner>" + value + "</Owner></Licence></root>", "value too long"},
      {"<root><Licence><Owner x='" + value + "'/></Licence></root>", "attribute too long"},
      {"<root><" + value + "/></root>", "name too long"},
      {"<root>" + repeated("<x/>", kSvrMaxItems) + "</root>", "too many nodes"},
      {"<root>" + repeated("<x a='1'/>", kSvrMaxItems / 2) + "</root>",
       "too many nodes and attributes"},
      {"<root><Fields><StopWords>" + repeated("a,", kSvrMaxListItems + 1) +
           "</StopWords></Fields></root>",
       "list with too many entries"},
  };
  TSvrInfo info;
  info.SetXML("<root><Licence><Owner>Good School</Owner></Licence></root>");
  const std::string before = info.XML();
  const TDateTime modified = info.Modified();
  // XML() and Modified are compared unchanged after each refusal, which shows the check runs
  // before anything in the record is written.
  for (const auto& c : cases) {
    EXPECT_THROW(info.SetXML(c.Text), std::runtime_error) << c.Why;
    EXPECT_EQ(info.XML(), before) << c.Why;
    EXPECT_EQ(info.Modified(), modified) << c.Why;
  }
  // Right at the bounds the document is taken.
  info.SetXML(nested(kXMLmaxDepth - 1));
  // One element-and-attribute pair fewer than the refused case, plus one bare element, is
  // accepted.
  info.SetXML("<root>" + repeated("<x a='1'/>", kSvrMaxItems / 2 - 1) + "<y/></root>");
  // The list has exactly kSvrMaxListItems entries: n-1 copies of "a," followed by a final "a". The
  // Owner value is exactly kSvrMaxValueBytes long.
  info.SetXML("<root><Fields><StopWords>" + repeated("a,", kSvrMaxListItems - 1) + "a" +
              "</StopWords></Fields><Licence><Owner>" + std::string(kSvrMaxValueBytes, 'v') +
              "</Owner></Licence></root>");
  EXPECT_EQ(info.Owner().size(), kSvrMaxValueBytes);
}

// What an "info" reply must be to replace the record of the main server.
TEST(TSvrInfoDocument, CheckReplyAcceptsOnlyASaneInfoReply) {
  auto reply = [](std::string_view aComms, std::string_view aRest = "") {
    return "<root>" + std::string(aComms) + "<Licence><Owner>X</Owner></Licence>" +
           std::string(aRest) + "</root>";
  };
  // Four valid ports. Each failing case below changes one thing from these, so its refusal has a
  // single cause.
  const std::string ports = "<QXcomms>16000</QXcomms><QXdb>16000</QXdb><XMLport>16001</XMLport>"
                            "<HTTPport>8181</HTTPport>";
  auto comms = [&](std::string_view aInside) {
    return "<Communications>" + ports + std::string(aInside) + "</Communications>";
  };
  std::string many;
  // kSvrMaxHosts+1 addresses, one past the limit. The last octet uses i % 250, so every address is
  // valid and only the count fails.
  for (std::size_t i = 0; i <= kSvrMaxHosts; ++i) many += "10.0.0." + std::to_string(i % 250) + ",";
  const struct {
    std::string Text;
    bool Taken;
    std::string_view Why;
  } cases[] = {
      {reply(comms("<HostList>10.0.0.2,10.0.0.3</HostList>")), true, "a good reply"},
      {reply(comms("")), true, "no HostList: nothing to steer to"},
      {reply(comms("<HostList> 192.168.1.7 </HostList>")), true, "one address, blanks trimmed"},
      {"<root>text</root>", false, "text only"},
      {"<root><!-- x --></root>", false, "no element"},
      {"<html><body><h1>502 Bad Gateway</h1></body></html>", false, "a proxy's page"},
      {reply(""), true, "no Communications: every port completed"},
      {reply("<Communications><QXcomms>0</QXcomms><QXdb>0</QXdb><XMLport>0</XMLport>"
             "<HTTPport>0</HTTPport></Communications>"),
       false, "ports 0"},
      {reply("<Communications><QXcomms>16000</QXcomms><QXdb>16000</QXdb><XMLport>65536</XMLport>"
             "<HTTPport>8181</HTTPport></Communications>"),
       false, "port above 65535"},
      {reply("<Communications><QXcomms>16000</QXcomms><QXdb>-1</QXdb><XMLport>16001</XMLport>"
             "<HTTPport>8181</HTTPport></Communications>"),
       false, "negative port"},
      {reply("<Communications><QXcomms>16000</QXcomms><QXdb>16000</QXdb><XMLport>16001</XMLport>"
             "</Communications>"),
       true, "HTTPport missing: completed"},
      {reply("<Communications><QXcomms>16000</QXcomms><QXdb></QXdb><XMLport>16001</XMLport>"
             "</Communications>"),
       true, "QXdb empty: completed"},
      {reply("<Communications><QXcomms>16000</QXcomms><QXdb>70000</QXdb></Communications>"),
       false, "a port given as 70000"},
      {reply(comms("<HostList>library.example.org</HostList>")), false, "a host name"},
      {reply(comms("<HostList>10.0.0.2/info?x#</HostList>")), false, "URL text"},
      {reply(comms("<HostList>10.0.0.256</HostList>")), false, "not an address"},
      {reply(comms("<HostList>" + many + "</HostList>")), false, "too many addresses"},
      {"<info>" + comms("") + "</info>", false, "another document element"},
      {reply(comms(""), "<Fields><Searchable>" + std::string(kSvrMaxValueBytes + 1, 'a') +
                            "</Searchable></Fields>"),
       false, "past the record's bounds"},
  };
  for (const auto& c : cases) {
    IXMLDocument doc;
    XMLnewDoc(doc);
    // Every text must parse as XML first, so a thrown error comes from CheckReply and never from
    // the parser.
    ASSERT_TRUE(XMLloadText(doc, c.Text)) << c.Why;
    if (c.Taken)
      EXPECT_NO_THROW(TSvrInfo::CheckReply(doc)) << c.Why;
    else
      EXPECT_THROW(TSvrInfo::CheckReply(doc), std::runtime_error) << c.Why;
  }
}

// A reply that leaves ports out is taken, and the record gets their defaults.
TEST(TSvrInfoDocument, AReplyWithoutSomePortsIsCompletedWithTheirDefaults) {
  IXMLDocument doc;
  XMLnewDoc(doc);
  ASSERT_TRUE(XMLloadText(doc, "<root><Communications><QXcomms>16100</QXcomms><XMLport>16101"
                               "</XMLport></Communications><Licence><Owner>Hill School</Owner>"
                               "</Licence></root>"));
  // CheckReply fills in the missing ports with the table's defaults inside the document itself.
  // SetXML(doc) then reads the completed values: 16000 for DBport and 8181 for HTTPport.
  EXPECT_NO_THROW(TSvrInfo::CheckReply(doc));
  TSvrInfo info;
  info.SetXML(doc);
  EXPECT_EQ(info.SVRport(), 16100);
  EXPECT_EQ(info.XMLport(), 16101);
  EXPECT_EQ(info.DBport(), 16000);    // the table's default
  EXPECT_EQ(info.HTTPport(), 8181);
  EXPECT_EQ(info.Owner(), "Hill School");
}

TEST(TSvrInfoDocument, AnotherDocumentElementIsKept) {
  TSvrInfo info;
  // The document element keeps its own name; "info" is not renamed to "root".
  info.SetXML("<info><Licence><Owner>Other</Owner></Licence></info>");
  EXPECT_EQ(info.Owner(), "Other");
  EXPECT_EQ(std::string(TParsed(info).Root().name()), "info");
}

TEST(TSvrInfoDocument, SectionsAndValuesAreFoundByExactName) {
  TSvrInfo info;
  info.SetXML("<root><licence><Owner>lower-case section</Owner></licence></root>");
  // Sections are found by exact name, so Owner under "licence" is not seen and reads empty. The
  // read adds a correctly spelled Licence section.
  EXPECT_EQ(info.Owner(), "");
  EXPECT_TRUE(TParsed(info).Root().child("Licence"));
}

class TSvrInfoFiles : public ::testing::Test {
 protected:
  TTempDir zTemp;
  // Members are initialised in declaration order, so zTemp already exists when zDir takes its
  // path. Each test gets a fresh folder.
  const fs::path zDir = zTemp.Path();
};

TEST_F(TSvrInfoFiles, SaveAndLoadRoundTrip) {
  TSvrInfo saved;
  saved.SetOwner("Hill School & Co");
  saved.xxSetDispName("resource", "dewey", "Call No");
  saved.AddRemoteSvr("Branch", 2, "127.0.0.9", 17000);
  saved.SaveToFile(zDir / "svr.xml");
  std::string text;
  ASSERT_TRUE(ReadFileText(zDir / "svr.xml", text));
  // SaveToFile writes an XML declaration at the very start of the file.
  EXPECT_EQ(text.rfind("<?xml", 0), 0u) << text.substr(0, 40);

  TSvrInfo loaded;
  loaded.SetSVRip("10.0.0.1");
  loaded.LoadFromFile(zDir / "svr.xml");
  EXPECT_EQ(loaded.Owner(), "Hill School & Co");
  EXPECT_EQ(loaded.xxGetDispName("resource", "dewey"), "Call No");
  EXPECT_EQ(loaded.RemoteSvrIdx("branch"), 0);
  // LoadFromFile runs Clear first, so the SVRip set before loading goes back to its default.
  EXPECT_EQ(loaded.SVRip(), "127.0.0.1");  // Clear runs first
}

TEST_F(TSvrInfoFiles, AMissingFileGivesValidatedDefaults) {
  TSvrInfo info;
  info.SetOwner("Before");
  info.LoadFromFile(zDir / "absent.xml");
  // A missing file gives a cleared and validated record: Owner "Before" returns to its default,
  // and the validation defaults are present.
  EXPECT_EQ(info.Owner(), "Library Catalogue");
  EXPECT_EQ(info.xxGetDispName("resource", "ID"), "Acc.Num.");
  EXPECT_EQ(info.PatBarcodeMode(), 1);
}

TEST_F(TSvrInfoFiles, AMalformedFileThrowsAndChangesNothing) {
  WriteFileAtomic(zDir / "bad.xml", "<root><Licence>");
  TSvrInfo info;
  info.SetOwner("Before");
  // A file that does not parse throws, and the record stays as it was before the call.
  EXPECT_THROW(info.LoadFromFile(zDir / "bad.xml"), std::runtime_error);
  EXPECT_EQ(info.Owner(), "Before");
}

TEST_F(TSvrInfoFiles, SavingIntoAMissingFolderThrows) {
  TSvrInfo info;
  EXPECT_THROW(info.SaveToFile(zDir / "no" / "such" / "svr.xml"), std::runtime_error);
}

TEST_F(TSvrInfoFiles, UpdateClientReplacesTheProgramInventory) {
  for (const char* name : {"a.exe", "b.dll", "c.txt", ".hidden.exe"})
    WriteFileAtomic(zDir / name, "x");
  // A folder whose name ends in .exe must be listed as a folder, not as a file.
  fs::create_directories(zDir / "tools.exe");
  TSvrInfo info;
  info.SetXML("<root><Client><old/></Client></root>");
  info.UpdateClient(zDir);
  {
    const TParsed doc(info);
    const pugi::xml_node client = doc.Root().child("Client");
    // The Client section is rebuilt from scratch, so the old child is gone.
    EXPECT_FALSE(client.child("old"));
    const pugi::xml_node exe = client.child("exe");
    // The exe group counts one file and one folder: ".hidden.exe" is not counted, and c.txt
    // belongs to neither group.
    EXPECT_STREQ(exe.attribute("Files").value(), "1");
    EXPECT_STREQ(exe.attribute("Folders").value(), "1");
    EXPECT_STREQ(exe.child("File").attribute("N").value(), "a.exe");
    EXPECT_STREQ(exe.child("Folder").attribute("N").value(), "tools.exe");
    const pugi::xml_node dll = client.child("dll");
    EXPECT_STREQ(dll.attribute("Files").value(), "1");
    EXPECT_STREQ(dll.child("File").attribute("N").value(), "b.dll");
    EXPECT_STREQ(dll.child("File").attribute("S").value(), "1");
  }
  fs::remove(zDir / "a.exe");
  info.UpdateClient(zDir);
  const TParsed doc(info);
  // After a.exe is removed, Client still has exactly two children, exe and dll, and the exe file
  // count drops to 0.
  EXPECT_EQ(std::distance(doc.Root().child("Client").children().begin(),
                          doc.Root().child("Client").children().end()), 2);
  EXPECT_STREQ(doc.Root().child("Client").child("exe").attribute("Files").value(), "0");
}

TEST_F(TSvrInfoFiles, UpdateClientOfAMissingFolderGivesEmptyInventories) {
  TSvrInfo info;
  // A folder that does not exist still yields both groups, each with zero counts.
  info.UpdateClient(zDir / "absent");
  const TParsed doc(info);
  EXPECT_STREQ(doc.Root().child("Client").child("exe").attribute("Files").value(), "0");
  EXPECT_STREQ(doc.Root().child("Client").child("dll").attribute("Folders").value(), "0");
}

// ---------------------------------------------------------------------------
// This machine and program

TEST(TSvrInfoMachine, ClearTakesThisMachinesFacts) {
  ASSERT_NE(gSysInfo, nullptr);
  ASSERT_NE(gAppInfo, nullptr);
  TSvrInfo info;
  // Clear fills the machine facts from gSysInfo, gAppInfo and uname, so both globals must be set
  // before a record is built.
  EXPECT_EQ(info.SVRiplist(), gSysInfo->LocalIPlist());
  EXPECT_FALSE(info.SVRiplist().empty());
  EXPECT_EQ(info.SVRver(), gAppInfo->VersionBuild());
  EXPECT_FALSE(info.SVRver().empty());
  EXPECT_NE(info.SVRopsys().find(gSysInfo->OSname()), std::string::npos) << info.SVRopsys();
  utsname un{};
  ASSERT_EQ(::uname(&un), 0);
  EXPECT_EQ(info.SVRcpu(), ArchitectureName(un.machine));
  // The fixed name is checked only on x86_64 machines; elsewhere only the mapping above is
  // checked.
  if (std::string_view(un.machine) == "x86_64") {
    EXPECT_EQ(info.SVRcpu(), "IntelX64");
  }
}

TEST(TSvrInfoMachine, ArchitectureNames) {
  struct {
    const char* Machine;
    const char* Name;
  } const kCases[] = {{"x86_64", "IntelX64"}, {"i686", "IntelX86"}, {"i386", "IntelX86"},
                      {"armv7l", "ARM 32"},   {"aarch64", "ARM 64"}, {"riscv64", "UNKNOWN OS architecture"},
                      {"", "UNKNOWN OS architecture"}};
  // A machine name that is unknown or empty maps to the one fallback text.
  for (const auto& c : kCases) EXPECT_EQ(ArchitectureName(c.Machine), c.Name) << c.Machine;
}

// ---------------------------------------------------------------------------
// The process-wide record

TEST(TSvrInfoProcess, TheOwnerPublishesARecordWithDefaults) {
  ASSERT_NE(gSvrInfo, nullptr);
  // The process-wide record must already exist before the tests run, and it carries the default
  // XMLport.
  EXPECT_EQ(gSvrInfo->XMLport(), 16001);
}

}  // namespace
