// A section of the product settings file as one table: each row names a
// member of a settings struct, its key, the bounds of a number and, where
// the settings window starts from another value than the service, the
// window's default. The struct's member initialisers are the service's
// defaults, written nowhere else; reading, the complaints about bad values
// and writing are done here once for every table (the web settings, the
// main server's settings).
//
// Free functions over constant tables; thread-safe as long as the struct
// and the TINI passed in are not shared.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kxINI.h"
#include "kxStrings.h"

// Which program reads: their defaults differ where a table says so, and
// they read a Boolean differently (see QXassignSetting).
enum class TSettingsReader { Service, Manager };

template <class TSettings>
struct TSettingRow {
  using TMember = std::variant<std::int32_t TSettings::*, bool TSettings::*, std::string TSettings::*>;
  std::string_view Key;
  // Key in the service's own older section, read when the main section
  // lacks Key; "" when it has none.
  std::string_view ServiceKey;
  TMember Member;
  std::int32_t Min = 0;  // bounds of a number
  std::int32_t Max = 0;
  // The window's default as the file holds it, where it differs from the
  // struct's own.
  std::optional<std::string_view> ManagerDefault;
  std::string_view Why;  // why the defaults differ, where they do
};

// aRow's member of aSettings as the file holds it ("1"/"0" for a Boolean).
template <class S>
std::string QXsettingText(const S& aSettings, const TSettingRow<S>& aRow) {
  if (auto* number = std::get_if<std::int32_t S::*>(&aRow.Member)) return std::to_string(aSettings.**number);
  if (auto* flag = std::get_if<bool S::*>(&aRow.Member)) return aSettings.**flag ? "1" : "0";
  return aSettings.*std::get<std::string S::*>(aRow.Member);
}

// Puts aText into aRow's member of aSettings; false (member unchanged) when
// it is not of the member's type or outside its bounds. The service reads
// "1" and "0" with blanks around them; the window takes exactly "1" as true
// and anything else as false.
template <class S>
bool QXassignSetting(S& aSettings, const TSettingRow<S>& aRow, std::string_view aText,
                     TSettingsReader aReader) {
  if (auto* number = std::get_if<std::int32_t S::*>(&aRow.Member)) {
    std::int32_t value = 0;
    if (!TryStrToInt(Trim(aText), value) || value < aRow.Min || value > aRow.Max) return false;
    aSettings.**number = value;
    return true;
  }
  if (auto* flag = std::get_if<bool S::*>(&aRow.Member)) {
    const std::string text = aReader == TSettingsReader::Manager ? std::string(aText) : Trim(aText);
    if (aReader == TSettingsReader::Service && text != "1" && text != "0") return false;
    aSettings.**flag = text == "1";
    return true;
  }
  aSettings.*std::get<std::string S::*>(aRow.Member) = Trim(aText);
  return true;
}

// Every setting at aReader's default.
template <class S>
S QXsettingDefaults(std::span<const TSettingRow<S>> aRows, TSettingsReader aReader) {
  S settings;
  if (aReader == TSettingsReader::Manager)
    for (const TSettingRow<S>& row : aRows)
      if (row.ManagerDefault) QXassignSetting(settings, row, *row.ManagerDefault, aReader);
  return settings;
}

// Reads every row from aSection (else, for the service, aServiceSection
// under the row's ServiceKey). A missing key, or a number or Boolean left
// empty, reads as the default; a value that does not assign reads as the
// default and adds one line to aComplaints (when given). Never writes.
template <class S>
S QXloadSettings(TINI& aINI, std::span<const TSettingRow<S>> aRows, std::string_view aSection,
                 std::string_view aServiceSection, TSettingsReader aReader,
                 std::vector<std::string>* aComplaints) {
  const S defaults = QXsettingDefaults(aRows, aReader);
  S settings = defaults;
  for (const TSettingRow<S>& row : aRows) {
    std::string_view section = aSection;
    std::string_view key = row.Key;
    if (!aINI.ValueExists(section, key)) {
      if (aReader == TSettingsReader::Manager || row.ServiceKey.empty() ||
          !aINI.ValueExists(aServiceSection, row.ServiceKey))
        continue;
      section = aServiceSection;
      key = row.ServiceKey;
    }
    const std::string text = aINI.ReadString(section, key, "");
    if (Trim(text).empty() && !std::holds_alternative<std::string S::*>(row.Member)) continue;
    if (QXassignSetting(settings, row, text, aReader)) continue;
    if (aComplaints)
      aComplaints->push_back("Setting " + std::string(key) + " = \"" + text + "\" of [" +
                             std::string(section) + "] is not valid : using " +
                             QXsettingText(defaults, row));
  }
  return settings;
}

// Writes every row of aSettings into aSection of aINI (in memory; the
// caller saves the file).
template <class S>
void QXsaveSettings(const S& aSettings, TINI& aINI, std::span<const TSettingRow<S>> aRows,
                    std::string_view aSection) {
  for (const TSettingRow<S>& row : aRows) aINI.SetStr(aSection, row.Key, QXsettingText(aSettings, row));
}

// The row of aKey (ignoring case, as the file does); null when none.
template <class S>
const TSettingRow<S>* QXsettingRow(std::span<const TSettingRow<S>> aRows, std::string_view aKey) {
  for (const TSettingRow<S>& row : aRows)
    if (SameText(row.Key, aKey)) return &row;
  return nullptr;
}
