/*
 * Picks the installed language for a request. A tag is matched whole, then by its part before the
 * first "-" or "_", with case ignored and "-" equal to "_". ChooseLanguage tries the query value
 * first, then the Accept-Language entries that ReadAcceptLanguage parses into weights in
 * thousandths, ordered by falling weight. It then falls back to the default, else the first
 * installed name. Nothing is kept between calls.
 */
#include "pages/QXwwwSVClanguage.h"

#include <algorithm>
#include <cctype>

#include "kxStrings.h"

namespace {

// The entries of an Accept-Language header worth reading; a longer header
// is a mistake or an attack, and its tail is ignored.
constexpr std::size_t kMaxEntries = 32;

bool SameLanguage(std::string_view aLeft, std::string_view aRight) {
  if (aLeft.size() != aRight.size()) return false;
  for (std::size_t i = 0; i < aLeft.size(); ++i) {
    const auto fold = [](char c) {
      return c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    if (fold(aLeft[i]) != fold(aRight[i])) return false;
  }
  return true;
}

// Returns the installed spelling, not the tag's. Against {"en", "fr"}, "fr-CA" misses whole, is
// cut at its "-" to "fr", and gives "fr".
std::string Match(std::span<const std::string> aInstalled, std::string_view aTag) {
  std::string_view tag = TrimView(aTag);
  if (tag.empty()) return {};
  for (const std::string& name : aInstalled)
    if (SameLanguage(name, tag)) return name;
  const std::size_t cut = tag.find_first_of("-_");
  if (cut == std::string_view::npos) return {};
  tag = tag.substr(0, cut);
  for (const std::string& name : aInstalled)
    if (SameLanguage(name, tag)) return name;
  return {};
}

struct TWanted {
  std::string Tag;
  int Weight = 1000;  // q-value in thousandths
};

// "q=0.8" -> 800; -1 for a weight that is not one.
int Weight(std::string_view aParam) {
  aParam = TrimView(aParam);
  if (aParam.size() < 3 || std::tolower(static_cast<unsigned char>(aParam[0])) != 'q' ||
      aParam[1] != '=')
    return -1;
  const std::string_view value = aParam.substr(2);
  if (value.empty() || (value[0] != '0' && value[0] != '1')) return -1;
  int weight = (value[0] - '0') * 1000;
  if (value.size() == 1) return weight;
  // Allows at most three decimals. "q=0.85" gives 8*100 + 5*10 = 850, and "q=1.5" gives 1500,
  // which is refused below.
  if (value[1] != '.' || value.size() > 5) return -1;
  int scale = 100;
  for (const char c : value.substr(2)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    weight += (c - '0') * scale;
    scale /= 10;
  }
  return weight > 1000 ? -1 : weight;
}

std::vector<TWanted> ReadAcceptLanguage(std::string_view aHeader) {
  std::vector<TWanted> wanted;
  for (const std::string& entry : SplitString(aHeader, ",")) {
    // The cap counts kept entries, so skipped or refused entries do not use it up.
    if (wanted.size() == kMaxEntries) break;
    const std::vector<std::string> parts = SplitString(entry, ";");
    TWanted item{Trim(parts.front())};
    if (item.Tag.empty()) continue;
    bool valid = true;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      const int w = Weight(parts[i]);
      // One bad parameter drops the whole entry; among good ones, the last q-value wins.
      if (w < 0) valid = false;
      else item.Weight = w;
    }
    // A weight of 0 means "not this one", so the entry is left out.
    if (valid && item.Weight > 0) wanted.push_back(std::move(item));
  }
  // A stable sort keeps equal weights in the header's order.
  std::stable_sort(wanted.begin(), wanted.end(),
                   [](const TWanted& a, const TWanted& b) { return a.Weight > b.Weight; });
  return wanted;
}

}  // namespace

std::string MatchLanguage(std::span<const std::string> aInstalled, std::string_view aTag) {
  return Match(aInstalled, aTag);
}

std::string ChooseLanguage(std::span<const std::string> aInstalled, std::string_view aQuery,
                           std::string_view aAcceptLanguage, std::string_view aDefault) {
  if (std::string chosen = Match(aInstalled, aQuery); !chosen.empty()) return chosen;
  std::string fallback = Match(aInstalled, aDefault);
  // front() needs at least one installed name.
  if (fallback.empty()) fallback = aInstalled.front();
  for (const TWanted& item : ReadAcceptLanguage(aAcceptLanguage)) {
    // "*" ends the search with the fallback, so later entries are never tried.
    if (item.Tag == "*") return fallback;
    if (std::string chosen = Match(aInstalled, item.Tag); !chosen.empty()) return chosen;
  }
  return fallback;
}
