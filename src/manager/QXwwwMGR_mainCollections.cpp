// The settings window's collection names, asked of the main server.
#include "QXwwwMGR_mainCollections.h"

#include "kxStrings.h"
#include "qxSvrInfo.h"

std::optional<TCollectionNames> AskCollectionNames(TQXcomms& aComms, std::string_view aHost, std::uint16_t aPort) {
  TSvrInfo info;
  if (Trim(aHost).empty() || !aComms.xxUpdateSvrInfo(Trim(aHost), aPort, info)) return std::nullopt;
  TCollectionNames names;
  for (std::uint16_t n = 1; n <= names.size(); ++n) {
    const std::string name = Trim(info.xxGetCollName(n));
    // The record names an unnamed collection by its number.
    if (name != std::to_string(n)) names[n - 1] = name;
  }
  return names;
}

std::string CollectionItemText(int aNumber, std::string_view aName) {
  std::string text = std::to_string(aNumber);
  if (!aName.empty()) text.append(" \u2013 ").append(aName);
  return text;
}
