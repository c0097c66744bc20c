/*
 * Loads the window's values from the settings file, saves them back, checks its number fields and
 * restarts the web service. Load turns the server and web settings into field texts and ticks.
 * Save turns the texts back through the same rows of the settings tables that CheckField consults,
 * so a field that CheckField passes is saved as typed, and it writes both sections through one
 * file object. RestartWebService asks for the service's status first, then stops it, and starts it
 * only after a good stop.
 */
#include "QXwwwMGR_mainSettings.h"

#include <span>
#include <variant>

#include "kxINI.h"
#include "kxLists.h"
#include "kxServiceManager.h"
#include "kxStrings.h"
#include "qxTLSpair.h"

namespace {

// The number typed into a field for aRow's member, or the window's default
// when it is not a whole number within the row's bounds.
template <class S>
std::int32_t FieldNumber(std::span<const TSettingRow<S>> aRows, std::string_view aKey, std::string_view aText) {
  // aKey must name a row of aRows, since the row is dereferenced unchecked, and that row's member
  // must be an int32, or std::get throws. The text is assigned to a copy of the defaults, so a
  // text the row rejects leaves the default: "abc" for Port gives the default port.
  const TSettingRow<S>& row = *QXsettingRow(aRows, aKey);
  S settings = QXsettingDefaults(aRows, TSettingsReader::Manager);
  QXassignSetting(settings, row, aText, TSettingsReader::Manager);
  return settings.*std::get<std::int32_t S::*>(row.Member);
}

}  // namespace

void TMgrSettings::Load(const std::filesystem::path& aIniFile, std::string_view aFolderBase) {
  TINI ini(aIniFile);
  const TServerSettings server = TServerSettings::Load(ini, TSettingsReader::Manager);
  QXhost = server.Host;
  QXport = IntToStr(server.Port);
  Web = TWebSettings::Load(ini, TWebReader::Manager);
  HTTPport = IntToStr(Web.Port);
  Root = Web.WebRoot(aFolderBase);
  MaxResults = IntToStr(Web.MaxResults);
  HideLost = Web.HideLost;
  HideOrdered = Web.HideOrdered;
  TIntegerList collections;
  collections.SetText(Web.Collections);
  // Numbers outside 1 to 32 in the saved list are dropped; "2,17" ticks Collections[1] and
  // Collections[16].
  for (int n = 1; n <= kMgrCollectionCount; ++n) Collections[n - 1] = collections.Contains(n);
  TLSCertFile = Web.TLSCertFile;
  TLSKeyFile = Web.TLSKeyFile;
  // ini goes without UpdateFile: the defaults read above stay unsaved.
}

void TMgrSettings::Save(const std::filesystem::path& aIniFile) const {
  TWebSettings web = Web;
  // A text that CheckField would refuse falls back to the field's default here.
  web.Port = FieldNumber(WebSettingsTable(), "Port", HTTPport);
  web.Root = Root;
  web.MaxResults = FieldNumber(WebSettingsTable(), "MaxResults", MaxResults);
  web.HideLost = HideLost;
  web.HideOrdered = HideOrdered;
  web.Collections = CollectionsText();
  // Trimmed here as in TLSStatus, so the status shown matches what is saved.
  web.TLSCertFile = Trim(TLSCertFile);
  web.TLSKeyFile = Trim(TLSKeyFile);
  TServerSettings server;
  server.Host = QXhost;
  server.Port = FieldNumber(ServerSettingsTable(), "Port", QXport);
  TINI ini(aIniFile);
  server.SaveAddress(ini);
  web.Save(ini);
  ini.UpdateFile();
}

std::string TMgrSettings::CollectionsText() const {
  TIntegerList ticked;
  for (int n = 1; n <= kMgrCollectionCount; ++n)
    if (Collections[n - 1]) ticked.Add(n);
  return ticked.Text();
}

TTLSStatus TMgrSettings::TLSStatus(std::chrono::system_clock::time_point aNow) const {
  return ::TLSStatus(Trim(TLSCertFile), Trim(TLSKeyFile), aNow);
}

namespace {

template <class S>
TMgrFieldCheck CheckNumber(std::span<const TSettingRow<S>> aRows, std::string_view aKey, std::string_view aText) {
  const TSettingRow<S>& row = *QXsettingRow(aRows, aKey);
  // The bounds come from the same row as in FieldNumber and are returned even when the text is
  // good, for the message beside the field.
  TMgrFieldCheck check{TMgrFieldCheck::TKind::Good, row.Min, row.Max};
  std::int32_t value = 0;
  if (!TryStrToInt(Trim(aText), value)) check.Kind = TMgrFieldCheck::TKind::NotANumber;
  else if (value < row.Min || value > row.Max) check.Kind = TMgrFieldCheck::TKind::OutOfRange;
  return check;
}

}  // namespace

TMgrFieldCheck CheckField(TMgrField aField, std::string_view aText) {
  switch (aField) {
    case TMgrField::QXport: return CheckNumber(ServerSettingsTable(), "Port", aText);
    case TMgrField::HTTPport: return CheckNumber(WebSettingsTable(), "Port", aText);
    case TMgrField::MaxResults: return CheckNumber(WebSettingsTable(), "MaxResults", aText);
  }
  // Reached only for a value outside the enumeration: Good, with bounds of 0.
  return {};
}

TMgrRestart RestartWebService() {
  using TKind = TMgrRestart::TKind;
  TMgrRestart result;
  std::string state;
  if (SvcGetStatus("", kMgrServiceName, state) == kSvcNoStatus) {
    result.Kind = TKind::NotInstalled;
    return result;
  }
  // The start is tried only after a successful stop.
  if (!SvcStop("", kMgrServiceName, result.Failure))
    result.Kind = TKind::NotStopped;
  else if (!SvcStart("", kMgrServiceName, result.Failure))
    result.Kind = TKind::NotStarted;
  // Gone between the status and the stop: the same as never there.
  if (result.Failure.Kind == TSvcFailure::TKind::NotInstalled) result.Kind = TKind::NotInstalled;
  return result;
}
