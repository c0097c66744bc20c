#include "qxWebSettings.h"

#include <array>
#include <limits>

#include "kxINI.h"
#include "kxStrings.h"

namespace {

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// The main server's address (section "QX8server") is not a web setting, but
// its defaults differ the same way: the window shows "localhost" to staff,
// the service starts from "127.0.0.1" so it never waits on a name look-up.
const std::array<TWebSetting, 14> kWebSettings = {{
    {"Port", "Port", &TWebSettings::Port, "8181", "8181", 1, 65535, ""},
    {"Root", "", &TWebSettings::Root, "", "", 0, 0, ""},
    {"MaxResults", "MaxResults", &TWebSettings::MaxResults, "50", "100", kIntMin, kIntMax,
     "the service's own section has always asked for 50 results; a window that saves offers "
     "staff 100, and once saved the file's value is what both use"},
    {"HideLost", "HideLost", &TWebSettings::HideLost, "1", "1", 0, 0, ""},
    {"HideOrdered", "HideOrdered", &TWebSettings::HideOrdered, "1", "1", 0, 0, ""},
    {"Collections", "CollList", &TWebSettings::Collections, "1,2,3,4,5,6,7,8", "1,2,3,4", 0, 0,
     "with nothing saved the service searches the eight collections a library starts with; "
     "the window ticks the first four, the usual lending collections, for staff to confirm"},
    {"PageConnectMs", "", &TWebSettings::PageConnectMs, "2000", "2000", 100, 60000, ""},
    {"PageTimeoutMs", "", &TWebSettings::PageTimeoutMs, "10000", "10000", 100, 300000, ""},
    {"RetryPauseSeconds", "", &TWebSettings::RetryPauseSeconds, "15", "15", 0, 3600, ""},
    {"FrameOrigins", "", &TWebSettings::FrameOrigins, "", "", 0, 0, ""},
    {"TrustedProxies", "", &TWebSettings::TrustedProxies, "", "", 0, 0, ""},
    {"TLSCertFile", "", &TWebSettings::TLSCertFile, "", "", 0, 0, ""},
    {"TLSKeyFile", "", &TWebSettings::TLSKeyFile, "", "", 0, 0, ""},
    {"HTTPRedirectPort", "", &TWebSettings::HTTPRedirectPort, "0", "0", 0, 65535, ""},
}};

std::string_view DefaultOf(const TWebSetting& aRow, TWebReader aReader) {
  return aReader == TWebReader::Manager ? aRow.ManagerDefault : aRow.ServiceDefault;
}

bool ParseNumber(std::string_view aText, const TWebSetting& aRow, std::int32_t& aValue) {
  std::int32_t value = 0;
  if (!TryStrToInt(Trim(aText), value) || value < aRow.Min || value > aRow.Max) return false;
  aValue = value;
  return true;
}

// The service reads "1" and "0" with blanks around them; the window takes
// exactly "1" as true and anything else as false.
bool ParseBool(std::string_view aText, TWebReader aReader, bool& aValue) {
  if (aReader == TWebReader::Manager) {
    aValue = aText == "1";
    return true;
  }
  const std::string text = Trim(aText);
  if (text != "1" && text != "0") return false;
  aValue = text == "1";
  return true;
}

// Puts aText into aRow's member of aSettings; false when it does not parse.
bool Assign(TWebSettings& aSettings, const TWebSetting& aRow, std::string_view aText,
            TWebReader aReader) {
  if (auto* number = std::get_if<std::int32_t TWebSettings::*>(&aRow.Member))
    return ParseNumber(aText, aRow, aSettings.**number);
  if (auto* flag = std::get_if<bool TWebSettings::*>(&aRow.Member))
    return ParseBool(aText, aReader, aSettings.**flag);
  aSettings.*std::get<std::string TWebSettings::*>(aRow.Member) = Trim(aText);
  return true;
}

}  // namespace

std::span<const TWebSetting> WebSettingsTable() { return kWebSettings; }

TWebSettings TWebSettings::Defaults(TWebReader aReader) {
  TWebSettings settings;
  for (const TWebSetting& row : kWebSettings) Assign(settings, row, DefaultOf(row, aReader), aReader);
  return settings;
}

TWebSettings TWebSettings::Load(TINI& aINI, TWebReader aReader, std::vector<std::string>* aComplaints) {
  TWebSettings settings = Defaults(aReader);
  for (const TWebSetting& row : kWebSettings) {
    std::string_view section = kWebSection;
    std::string_view key = row.Key;
    if (!aINI.ValueExists(section, key)) {
      // Only the service falls back to its own section.
      if (aReader == TWebReader::Manager || row.ServiceKey.empty() ||
          !aINI.ValueExists(kWebServiceSection, row.ServiceKey))
        continue;
      section = kWebServiceSection;
      key = row.ServiceKey;
    }
    const std::string text = aINI.ReadString(section, key, "");
    if (Assign(settings, row, text, aReader)) continue;
    if (aComplaints)
      aComplaints->push_back("Setting " + std::string(key) + " = \"" + text + "\" of [" +
                             std::string(section) + "] is not valid : using " +
                             std::string(DefaultOf(row, aReader)));
  }
  return settings;
}

void TWebSettings::Save(TINI& aINI) const {
  for (const TWebSetting& row : kWebSettings) {
    if (auto* number = std::get_if<std::int32_t TWebSettings::*>(&row.Member))
      aINI.SetInt(kWebSection, row.Key, this->**number);
    else if (auto* flag = std::get_if<bool TWebSettings::*>(&row.Member))
      aINI.SetBool(kWebSection, row.Key, this->**flag);
    else
      aINI.SetStr(kWebSection, row.Key, this->*std::get<std::string TWebSettings::*>(row.Member));
  }
}

std::string TWebSettings::WebRoot(const std::filesystem::path& aFolderBase) const {
  return Root.empty() ? (aFolderBase / "Server" / "WWW").string() : Root;
}
