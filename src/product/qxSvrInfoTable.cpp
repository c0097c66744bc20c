// The scalar properties of TSvrInfo: where each lives and what Clear sets.
#include <stdexcept>

#include "qxSvrInfo.h"

namespace {

using enum TSvrType;
using D = TSvrDefault;
using P = TSvrProp;

// One row per property: the enumerator, its name spelled as the enumerator, a group and a key
// saying where the value lives, its value type, a default kind and a default text. Only D::Text
// rows have a non-empty last column. SIP2clients is a D::Text row whose text is empty, which is a
// different kind from D::None. Keys such as "Enabled", "Port", "Hour" and "HostList" appear in
// several groups, so a key names a value only together with its group. ViewsEnabled is the only
// SectionAttr row, and both its group and its key are "ResourceViews".
constexpr TSvrPropDef kProps[] = {
    {P::SVRiplist, "SVRiplist", "Communications", "HostList", Str, D::LocalIPs, ""},
    {P::SVRport, "SVRport", "Communications", "QXcomms", Word, D::Text, "16000"},
    {P::DBport, "DBport", "Communications", "QXdb", Word, D::Text, "16000"},
    {P::XMLport, "XMLport", "Communications", "XMLport", Word, D::Text, "16001"},
    {P::HTTPport, "HTTPport", "Communications", "HTTPport", Word, D::Text, "8181"},
    {P::DBtimeout, "DBtimeout", "Communications", "DBtimeout", Int, D::Text, "90000"},

    {P::XMLtimeout, "XMLtimeout", "Server", "XMLtimeout", Int, D::Text, "10"},
    {P::SVRver, "SVRver", "Server", "Version", Str, D::Version, ""},
    {P::SVRcpu, "SVRcpu", "Server", "CPU", Str, D::Cpu, ""},
    {P::SVRopsys, "SVRopsys", "Server", "OpSys", Str, D::OpSys, ""},
    {P::DBver, "DBver", "Server", "DBver", Str, D::None, ""},
    {P::SVRramfree, "SVRramfree", "Server", "RAMfree", Int, D::None, ""},
    {P::SVRramphys, "SVRramphys", "Server", "RAMphys", Int, D::None, ""},

    // Shown wherever the owner's name is shown until the server reports it.
    {P::Owner, "Owner", "Licence", "Owner", Str, D::Text, "Library Catalogue"},

    {P::QXhost, "QXhost", "Quirolex", "Host", Str, D::None, ""},
    {P::QXport, "QXport", "Quirolex", "Port", Word, D::None, ""},
    {P::QXavailable, "QXavailable", "Quirolex", "available", Str, D::None, ""},

    {P::RestartHour, "RestartHour", "System", "RestartHour", Word, D::None, ""},
    {P::RestartMinute, "RestartMinute", "System", "RestartMinute", Word, D::None, ""},
    {P::ForceColour, "ForceColour", "System", "ForceColour", Bool, D::None, ""},
    {P::StocktakeDate, "StocktakeDate", "System", "StocktakeDate", Date, D::None, ""},
    {P::LastStart, "LastStart", "System", "LastStart", Date, D::None, ""},
    {P::LastRebuild, "LastRebuild", "System", "LastRebuild", Date, D::None, ""},
    {P::LastBackup, "LastBackup", "System", "LastBackup", Date, D::Null, ""},
    {P::LastRestore, "LastRestore", "System", "LastRestore", Date, D::None, ""},
    {P::LOGverbose, "LOGverbose", "System", "LogVerbose", Bool, D::None, ""},
    {P::LOGmaxlines, "LOGmaxlines", "System", "LogMaxLines", Word, D::None, ""},
    {P::LOGunique, "LOGunique", "System", "LogUnique", Bool, D::None, ""},
    {P::LOGoverwrite, "LOGoverwrite", "System", "LogOverwrite", Bool, D::None, ""},
    {P::LOGshowdate, "LOGshowdate", "System", "LogShowDate", Bool, D::None, ""},
    {P::LOGlevel, "LOGlevel", "System", "LogLevel", Int, D::None, ""},
    {P::LibCount, "LibCount", "System", "CountLib", Int, D::None, ""},
    {P::PatCount, "PatCount", "System", "CountPat", Int, D::Text, "0"},
    {P::ResCount, "ResCount", "System", "CountRes", Int, D::Text, "0"},
    {P::UsingPhotos, "UsingPhotos", "System", "UsingPhotos", Bool, D::Text, "1"},
    {P::UsingCovers, "UsingCovers", "System", "UsingCovers", Bool, D::Text, "1"},
    {P::SVRready, "SVRready", "System", "SVRready", Bool, D::Text, "0"},
    {P::ShowQRcodes, "ShowQRcodes", "System", "ShowQRcodes", Int, D::Text, "0"},

    {P::ExpLoans, "ExpLoans", "LoansExport", "Enabled", Bool, D::None, ""},
    {P::ExpLoansPath, "ExpLoansPath", "LoansExport", "Path", Str, D::None, ""},
    {P::ExpLoansHour, "ExpLoansHour", "LoansExport", "Hour", Word, D::None, ""},
    {P::ExpLoansMin, "ExpLoansMin", "LoansExport", "Minute", Word, D::None, ""},

    {P::BackupEnabled, "BackupEnabled", "Backup", "Enabled", Bool, D::None, ""},
    {P::BackupHour, "BackupHour", "Backup", "Hour", Word, D::None, ""},
    {P::BackupMin, "BackupMin", "Backup", "Minute", Word, D::None, ""},
    {P::BackupDay, "BackupDay", "Backup", "Day", Word, D::None, ""},
    {P::BackupImages, "BackupImages", "Backup", "Images", Bool, D::None, ""},

    {P::ProxyIP, "ProxyIP", "Proxy", "Host", Str, D::None, ""},
    {P::ProxyPort, "ProxyPort", "Proxy", "Port", Word, D::None, ""},
    {P::ProxyUser, "ProxyUser", "Proxy", "userid", Str, D::None, ""},
    {P::ProxyPswd, "ProxyPswd", "Proxy", "Password", Str, D::None, ""},

    {P::SCISmethod, "SCISmethod", "SCIS", "Method", Word, D::None, ""},
    {P::SCIShost, "SCIShost", "SCIS", "host", Str, D::None, ""},
    {P::SCISport, "SCISport", "SCIS", "Port", Word, D::None, ""},
    {P::SCISdb, "SCISdb", "SCIS", "DB", Str, D::None, ""},
    {P::SCISid, "SCISid", "SCIS", "id", Str, D::None, ""},
    {P::SCISpswd, "SCISpswd", "SCIS", "pswd", Str, D::None, ""},
    {P::SCISapiURL, "SCISapiURL", "SCIS", "APIurl", Str, D::None, ""},
    {P::SCISapiIMAGE, "SCISapiIMAGE", "SCIS", "APIimage", Str, D::None, ""},
    {P::SCISapiID, "SCISapiID", "SCIS", "APIid", Str, D::None, ""},
    {P::SCISapiPSWD, "SCISapiPSWD", "SCIS", "APIpswd", Str, D::None, ""},
    {P::SCISapiPORT, "SCISapiPORT", "SCIS", "APIport", Word, D::None, ""},
    {P::SCISsubjects, "SCISsubjects", "SCIS", "subjects", Bool, D::None, ""},
    {P::SCISexcludeSCIS, "SCISexcludeSCIS", "SCIS", "SCISexcludeSCIS", Bool, D::None, ""},
    {P::SCISexcludeSCOT, "SCISexcludeSCOT", "SCIS", "SCISexcludeSCOT", Bool, D::None, ""},
    {P::SCISdeweyFull, "SCISdeweyFull", "SCIS", "SCISdeweyFull", Bool, D::None, ""},

    {P::BPAChost, "BPAChost", "BPAC", "Host", Str, D::None, ""},
    {P::BPACport, "BPACport", "BPAC", "Port", Word, D::None, ""},

    {P::GODD, "GODD", "Circulation", "GrossOverDueDays", Int, D::Text, "14"},
    {P::LDDenforce, "LDDenforce", "Circulation", "LDDenforce", Bool, D::Text, "1"},
    {P::LDDglobal, "LDDglobal", "Circulation", "LDDglobal", Date, D::Null, ""},
    {P::LDDyear, "LDDyear", "Circulation", "LDDyear", Date, D::LDDdate, ""},
    {P::LDDsemester, "LDDsemester", "Circulation", "LDDsemester", Date, D::LDDdate, ""},
    {P::LDDterm, "LDDterm", "Circulation", "LDDterm", Date, D::LDDdate, ""},
    {P::MaxMatches, "MaxMatches", "Circulation", "MaxMatches", Int, D::None, ""},

    {P::ViewsEnabled, "ViewsEnabled", "ResourceViews", "ResourceViews", SectionAttr, D::None, ""},

    {P::SearchCollList, "SearchCollList", "Collection", "SearchCollections", Str, D::None, ""},
    {P::WebSearchCollList, "WebSearchCollList", "Collection", "WebSearchCollections", Str,
     D::None, ""},

    {P::Searchable, "Searchable", "Fields", "Searchable", List, D::Text,
     "dewey,title,author,gmd,series,subtitle,respillus,notes"},
    {P::SearchDetail, "SearchDetail", "Fields", "SearchDetail", List, D::Text,
     "title,author,gmd,dewey,series,isbn,edition,barcode,subtitle,publisher,pubplace,pubdate,"
     "extent,condition,acqsup,acqprice,url,user1,user2,notes"},
    {P::SearchResults, "SearchResults", "Fields", "SearchResults", List, D::Text,
     "title,author,gmd,dewey,series,isbn,edition,barcode,rating,genre,lexile"},
    {P::CopyFields, "CopyFields", "Fields", "CopyFields", List, D::Text, "title,author,gmd"},
    {P::BibFields, "BibFields", "Fields", "BibFields", List, D::Text,
     "title,author,publisher,pubplace,pubdate,edition,notes,dewey"},
    {P::StopWords, "StopWords", "Fields", "StopWords", List, D::Text, "a,the,and"},

    {P::UsingCalendar, "UsingCalendar", "Calendar", "UsingCalendar", Bool, D::Text, "1"},

    {P::PatBarcodeMode, "PatBarcodeMode", "Patron", "BarcodeMode", Int, D::None, ""},

    {P::ResBarcodeMode, "ResBarcodeMode", "Resource", "BarcodeMode", Int, D::None, ""},
    {P::StripPunctuation, "StripPunctuation", "Resource", "StripPunctuation", Bool, D::Text, "1"},
    {P::ForceUpperSubjects, "ForceUpperSubjects", "Resource", "ForceUpperSubjects", Bool,
     D::Text, "1"},

    {P::LibMainName, "LibMainName", "Library", "LibNameMain", Str, D::Text, "Main"},
    {P::LibLostID, "LibLostID", "Library", "LibIDLost", Int, D::Text, "0"},
    {P::LibLostName, "LibLostName", "Library", "LibNameLost", Str, D::Text, "Lost"},
    {P::LibOrderedID, "LibOrderedID", "Library", "LibIDOrdered", Int, D::Text, "0"},
    {P::LibOrderedName, "LibOrderedName", "Library", "LibNameOrdered", Str, D::Text, "Ordered"},
    {P::LibVirtualID, "LibVirtualID", "Library", "LibIDVirtual", Int, D::Text, "0"},
    {P::LibVirtualName, "LibVirtualName", "Library", "LibNameVirtual", Str, D::Text, "Virtual"},
    {P::LibWorkroomID, "LibWorkroomID", "Library", "LibIDWorkroom", Int, D::Text, "0"},
    {P::LibWorkroomName, "LibWorkroomName", "Library", "LibNameWorkroom", Str, D::Text,
     "Workroom"},

    {P::SIP2, "SIP2", "SIP2", "Enabled", Bool, D::Text, "0"},
    {P::SIP2port, "SIP2port", "SIP2", "Port", Word, D::Text, "6001"},
    {P::SIP2clients, "SIP2clients", "SIP2", "HostList", Str, D::Text, ""},
    {P::SIP2checkin, "SIP2checkin", "SIP2", "checkin", Bool, D::None, ""},
    {P::SIP2sensitise, "SIP2sensitise", "SIP2", "sensitise", Bool, D::None, ""},

    {P::OverDueAutoEmail, "OverDueAutoEmail", "OverDueEmail", "AutoEmail", Bool, D::None, ""},
    {P::OverDueHour, "OverDueHour", "OverDueEmail", "Hour", Word, D::None, ""},
    {P::OverDueMinute, "OverDueMinute", "OverDueEmail", "Minute", Word, D::None, ""},
    {P::OverDueWarn, "OverDueWarn", "OverDueEmail", "WarnEnabled", Bool, D::None, ""},
    {P::OverDueWarnDays, "OverDueWarnDays", "OverDueEmail", "WarnDays", Word, D::None, ""},
    {P::OverDueRemind, "OverDueRemind", "OverDueEmail", "RemindEnabled", Bool, D::None, ""},
    {P::OverDueRemindDays, "OverDueRemindDays", "OverDueEmail", "RemindDays", Word, D::None, ""},
};

// Stops the build when a TSvrProp enumerator is added without a row, or a row without an
// enumerator, because TSvrProp::Count must equal the number of rows. Together with the order check
// below, it makes row i the definition of the enumerator whose value is i. A duplicated row still
// passes this count only if another row is missing, and the order check then catches it.
static_assert(std::size(kProps) == static_cast<std::size_t>(TSvrProp::Count));

// Each row sits at its own enumerator's index, so lookups are direct.
constexpr bool RowsInEnumOrder() {
  // Evaluated only at compile time through the static_assert below. It returns false at the first
  // row whose Prop converts to a number other than its position. For example, swapping the SVRport
  // and DBport rows keeps the count right but puts each row at the other's index. The build then
  // stops here, instead of SvrPropDef handing back DBport's group and key when asked for SVRport.
  for (std::size_t i = 0; i < std::size(kProps); ++i)
    if (static_cast<std::size_t>(kProps[i].Prop) != i) return false;
  return true;
}
// Together with the size check above, this lets SvrPropDef return kProps[index] without searching.
// Removing either assertion would let a misordered or short table compile and hand out another
// property's row.
static_assert(RowsInEnumOrder());

}  // namespace

// Exposes the whole table in enumerator order for callers that walk every property. The array has
// static storage, so the span stays valid for the life of the program.
std::span<const TSvrPropDef> SvrPropTable() { return kProps; }

// Returns one property's row by direct indexing into the static table, so the reference never
// dangles. For example, SvrPropDef(TSvrProp::HTTPport) gives the row with group "Communications",
// key "HTTPport", type Word, kind D::Text and default text "8181".
const TSvrPropDef& SvrPropDef(TSvrProp aProp) {
  // By the two static_asserts, an enumerator's underlying value is its row index. A negative
  // underlying value, where the type allows one, becomes a very large size_t here and is refused
  // by the next check.
  const auto index = static_cast<std::size_t>(aProp);
  // Refuses any value outside the rows. TSvrProp::Count itself has an index equal to the row count
  // and throws, as does an integer cast to TSvrProp beyond the last enumerator. The static_asserts
  // fix the table's shape but cannot see values made by casting, so this check is what keeps a
  // read from running past the end of kProps.
  if (index >= std::size(kProps)) throw std::out_of_range("no such server information property");
  return kProps[index];
}
