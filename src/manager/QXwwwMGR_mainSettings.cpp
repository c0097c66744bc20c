#include "QXwwwMGR_mainSettings.h"

#include <limits>

#include "kxINI.h"
#include "kxLists.h"
#include "kxServiceManager.h"
#include "kxStrings.h"
#include "qxTLSpair.h"

namespace {

constexpr std::int32_t kDefaultQXport = 16001;

std::int32_t Port(std::string_view aText, std::int32_t aDefault) { return MgrNumber(aText, 1, 65535, aDefault); }

}  // namespace

std::int32_t MgrNumber(std::string_view aText, std::int32_t aMin, std::int32_t aMax, std::int32_t aDefault) {
  std::int32_t value = 0;
  if (!TryStrToInt(Trim(aText), value) || value < aMin || value > aMax) return aDefault;
  return value;
}

void TMgrSettings::Load(const std::filesystem::path& aIniFile, std::string_view aFolderBase) {
  TINI ini(aIniFile);
  QXhost = ini.GetStr(kMgrServerSection, "Host", "localhost");
  QXport = IntToStr(ini.GetInt(kMgrServerSection, "Port", kDefaultQXport));
  Web = TWebSettings::Load(ini, TWebReader::Manager);
  HTTPport = IntToStr(Web.Port);
  Root = Web.WebRoot(aFolderBase);
  MaxResults = IntToStr(Web.MaxResults);
  HideLost = Web.HideLost;
  HideOrdered = Web.HideOrdered;
  TIntegerList collections;
  collections.SetText(Web.Collections);
  for (int n = 1; n <= kMgrCollectionCount; ++n) Collections[n - 1] = collections.Contains(n);
  TLSCertFile = Web.TLSCertFile;
  TLSKeyFile = Web.TLSKeyFile;
  // ini goes without UpdateFile: the defaults read above stay unsaved.
}

void TMgrSettings::Save(const std::filesystem::path& aIniFile) const {
  const TWebSettings defaults = TWebSettings::Defaults(TWebReader::Manager);
  TWebSettings web = Web;
  web.Port = Port(HTTPport, defaults.Port);
  web.Root = Root;
  web.MaxResults = MgrNumber(MaxResults, std::numeric_limits<std::int32_t>::min(),
                             std::numeric_limits<std::int32_t>::max(), defaults.MaxResults);
  web.HideLost = HideLost;
  web.HideOrdered = HideOrdered;
  web.Collections = CollectionsText();
  web.TLSCertFile = Trim(TLSCertFile);
  web.TLSKeyFile = Trim(TLSKeyFile);
  TINI ini(aIniFile);
  ini.SetStr(kMgrServerSection, "Host", QXhost);
  ini.SetInt(kMgrServerSection, "Port", Port(QXport, kDefaultQXport));
  web.Save(ini);
  ini.UpdateFile();
}

std::string TMgrSettings::CollectionsText() const {
  TIntegerList ticked;
  for (int n = 1; n <= kMgrCollectionCount; ++n)
    if (Collections[n - 1]) ticked.Add(n);
  return ticked.Text();
}

std::string TMgrSettings::TLSStatus(std::chrono::system_clock::time_point aNow) const {
  return TLSStatusLine(Trim(TLSCertFile), Trim(TLSKeyFile), aNow);
}

std::string_view RestartWebService() {
  if (!SvcStop("", kMgrServiceName)) return kMgrNotStopped;
  return SvcStart("", kMgrServiceName) ? kMgrRestarted : kMgrNotRestarted;
}
