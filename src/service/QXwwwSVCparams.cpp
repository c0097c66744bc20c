/*
 * Looks up a raw query parameter value; the first item with a matching name wins.
 */
#include "QXwwwSVCpages.h"

#include "kxStrings.h"

std::string ParamValue(const std::vector<std::string>& aParams, std::string_view aName) {
  for (const std::string& item : aParams) {
    const std::string_view text = item;
    const size_t eq = text.find('=');
    const std::string_view name = text.substr(0, eq);
    if (!SameText(name, aName)) continue;
    // An item without "=" matches by its whole text and gives "".
    return eq == std::string_view::npos ? std::string() : std::string(text.substr(eq + 1));
  }
  return {};
}
