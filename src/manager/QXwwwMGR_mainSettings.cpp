#include "QXwwwMGR_mainSettings.h"

#include <limits>

#include "kxINI.h"
#include "kxLists.h"
#include "kxServiceManager.h"
#include "kxStrings.h"

namespace {

constexpr std::int32_t kDefaultQXport = 16001;
constexpr std::int32_t kDefaultHTTPport = 8181;
constexpr std::int32_t kDefaultMaxResults = 100;
constexpr std::string_view kDefaultCollections = "1,2,3,4";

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
  HTTPport = IntToStr(ini.GetInt(kMgrWebSection, "Port", kDefaultHTTPport));
  Root = ini.GetStr(kMgrWebSection, "Root", (std::filesystem::path(aFolderBase) / "Server" / "WWW").string());
  MaxResults = IntToStr(ini.GetInt(kMgrWebSection, "MaxResults", kDefaultMaxResults));
  HideLost = ini.GetBoolManager(kMgrWebSection, "HideLost", true);
  HideOrdered = ini.GetBoolManager(kMgrWebSection, "HideOrdered", true);
  TIntegerList collections;
  collections.SetText(ini.GetStr(kMgrWebSection, "Collections", kDefaultCollections));
  for (int n = 1; n <= kMgrCollectionCount; ++n) Collections[n - 1] = collections.Contains(n);
  // ini goes without UpdateFile: the defaults read above stay unsaved.
}

void TMgrSettings::Save(const std::filesystem::path& aIniFile) const {
  TINI ini(aIniFile);
  ini.SetStr(kMgrServerSection, "Host", QXhost);
  ini.SetInt(kMgrServerSection, "Port", Port(QXport, kDefaultQXport));
  ini.SetInt(kMgrWebSection, "Port", Port(HTTPport, kDefaultHTTPport));
  ini.SetStr(kMgrWebSection, "Root", Root);
  ini.SetInt(kMgrWebSection, "MaxResults",
             MgrNumber(MaxResults, std::numeric_limits<std::int32_t>::min(),
                       std::numeric_limits<std::int32_t>::max(), kDefaultMaxResults));
  ini.SetBool(kMgrWebSection, "HideLost", HideLost);
  ini.SetBool(kMgrWebSection, "HideOrdered", HideOrdered);
  ini.SetStr(kMgrWebSection, "Collections", CollectionsText());
  ini.UpdateFile();
}

std::string TMgrSettings::CollectionsText() const {
  TIntegerList ticked;
  for (int n = 1; n <= kMgrCollectionCount; ++n)
    if (Collections[n - 1]) ticked.Add(n);
  return ticked.Text();
}

std::string_view RestartWebService() {
  if (!SvcStop("", kMgrServiceName)) return kMgrNotStopped;
  return SvcStart("", kMgrServiceName) ? kMgrRestarted : kMgrNotRestarted;
}
