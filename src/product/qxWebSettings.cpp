/*
 * Binds the web settings to one table. Each row names a key, the service section's older key
 * (empty where that section has none), a TWebSettings member, its bounds and the window's
 * differing default with its reason. Defaults, Load and Save all walk this table through the
 * shared QX helpers, so a new setting needs its member and one row. The 22 in the array's type
 * must grow with the rows.
 */
#include "qxWebSettings.h"

#include <array>

namespace {

// Rows: key, the service's older key, member, bounds, the window's default
// where it differs, and why.
// The main server's address (section "QX8server") is not a web setting, but
// its defaults differ the same way: see qxServerSettings.
const std::array<TWebSetting, 22> kWebSettings = {{
    {"Port", "Port", &TWebSettings::Port, 1, 65535, {}, ""},
    {"Root", "", &TWebSettings::Root, 0, 0, {}, ""},
    // A search asks for at least one result: 0 or less would ask the main
    // server for nothing, or for everything.
    {"MaxResults", "MaxResults", &TWebSettings::MaxResults, 1, 10000, "100",
     "the service's own section has always asked for 50 results; a window that saves offers "
     "staff 100, and once saved the file's value is what both use"},
    {"HideLost", "HideLost", &TWebSettings::HideLost, 0, 0, {}, ""},
    {"HideOrdered", "HideOrdered", &TWebSettings::HideOrdered, 0, 0, {}, ""},
    {"Collections", "CollList", &TWebSettings::Collections, 0, 0, "1,2,3,4",
     "with nothing saved the service searches the eight collections a library starts with; "
     "the window ticks the first four, the usual lending collections, for staff to confirm"},
    {"PageConnectMs", "", &TWebSettings::PageConnectMs, 100, 60000, {}, ""},
    {"PageTimeoutMs", "", &TWebSettings::PageTimeoutMs, 100, 300000, {}, ""},
    {"RetryPauseSeconds", "", &TWebSettings::RetryPauseSeconds, 0, 3600, {}, ""},
    {"FrameOrigins", "", &TWebSettings::FrameOrigins, 0, 0, {}, ""},
    {"TrustedProxies", "", &TWebSettings::TrustedProxies, 0, 0, {}, ""},
    {"DefaultLanguage", "", &TWebSettings::DefaultLanguage, 0, 0, {}, ""},
    {"StoreEnabled", "", &TWebSettings::StoreEnabled, 0, 0, {}, ""},
    {"StoreMaxRecords", "", &TWebSettings::StoreMaxRecords, 1, 10000000, {}, ""},
    {"ReplyReuseSeconds", "", &TWebSettings::ReplyReuseSeconds, 0, 3600, {}, ""},
    {"HarvestEnabled", "", &TWebSettings::HarvestEnabled, 0, 0, {}, ""},
    {"HarvestRate", "", &TWebSettings::HarvestRate, 1, 100, {}, ""},
    {"HarvestGap", "", &TWebSettings::HarvestGap, 1, 100000, {}, ""},
    {"HarvestEveryHours", "", &TWebSettings::HarvestEveryHours, 1, 8760, {}, ""},
    {"TLSCertFile", "", &TWebSettings::TLSCertFile, 0, 0, {}, ""},
    {"TLSKeyFile", "", &TWebSettings::TLSKeyFile, 0, 0, {}, ""},
    {"HTTPRedirectPort", "", &TWebSettings::HTTPRedirectPort, 0, 65535, {}, ""},
}};

}  // namespace

// Exposes the static table as a read-only span, valid for the whole program, so the window can
// list every setting.
std::span<const TWebSetting> WebSettingsTable() { return kWebSettings; }

TWebSettings TWebSettings::Defaults(TWebReader aReader) {
  // Defaults come from the table rows, so a window reader picks up the rows' own values, such as
  // MaxResults "100" and Collections "1,2,3,4", while the service keeps the member initialisers.
  return QXsettingDefaults<TWebSettings>(kWebSettings, aReader);
}

TWebSettings TWebSettings::Load(TINI& aINI, TWebReader aReader, std::vector<std::string>* aComplaints) {
  // The window's section is passed before the service's own; that order decides which section's
  // key wins when both hold one.
  return QXloadSettings<TWebSettings>(aINI, kWebSettings, kWebSection, kWebServiceSection, aReader,
                                      aComplaints);
}

// Only the window's section is written, under each row's first key. The service's section is left
// as it stands, and its older keys are then overridden on Load by the keys just written.
void TWebSettings::Save(TINI& aINI) const { QXsaveSettings<TWebSettings>(*this, aINI, kWebSettings, kWebSection); }

std::string TWebSettings::WebRoot(const std::filesystem::path& aFolderBase) const {
  return Root.empty() ? (aFolderBase / "Server" / "WWW").string() : Root;
}

std::filesystem::path CatalogueCopyFile(const std::filesystem::path& aFolderBase) {
  // Only builds the path; nothing here checks that the file or its folder exists.
  return aFolderBase / "Store" / "catalogue.sqlite";
}
