#include "pages/QXwwwSVClanguage.h"

#include <algorithm>
#include <cctype>

#include "kxHTML.h"
#include "kxMessages.h"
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
    if (wanted.size() == kMaxEntries) break;
    const std::vector<std::string> parts = SplitString(entry, ";");
    TWanted item{Trim(parts.front())};
    if (item.Tag.empty()) continue;
    bool valid = true;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      const int w = Weight(parts[i]);
      if (w < 0) valid = false;
      else item.Weight = w;
    }
    if (valid && item.Weight > 0) wanted.push_back(std::move(item));
  }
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
  if (fallback.empty()) fallback = aInstalled.front();
  for (const TWanted& item : ReadAcceptLanguage(aAcceptLanguage)) {
    if (item.Tag == "*") return fallback;
    if (std::string chosen = Match(aInstalled, item.Tag); !chosen.empty()) return chosen;
  }
  return fallback;
}

std::string HTMLlang(std::string_view aLanguage) {
  std::string out(aLanguage.substr(0, aLanguage.find('@')));
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

std::string MonthAbbreviation(int aMonth) {
  switch (aMonth) {
    case 1: return TrC("month", "Jan");
    case 2: return TrC("month", "Feb");
    case 3: return TrC("month", "Mar");
    case 4: return TrC("month", "Apr");
    case 5: return TrC("month", "May");
    case 6: return TrC("month", "Jun");
    case 7: return TrC("month", "Jul");
    case 8: return TrC("month", "Aug");
    case 9: return TrC("month", "Sep");
    case 10: return TrC("month", "Oct");
    case 11: return TrC("month", "Nov");
    case 12: return TrC("month", "Dec");
    default: return {};
  }
}

std::string KeepLanguage(std::string_view aQueryLanguage) {
  return aQueryLanguage.empty() ? std::string() : "&lang=" + URLencode(aQueryLanguage);
}

std::string LanguageChooser(const TMessageCatalogue& aCatalogue, std::string_view aCurrent,
                            const std::vector<std::string>& aParams) {
  const std::vector<std::string>& languages = aCatalogue.Languages();
  if (languages.size() < 2) return {};
  // The request's own query without its "lang=" items: each link changes
  // the language only.
  std::string query;
  for (const std::string& param : aParams) {
    const std::string_view name = std::string_view(param).substr(0, param.find('='));
    if (param.empty() || SameText(name, "lang")) continue;
    query.append(param).append("&");
  }
  std::string out = "<nav class=\"languages\" aria-label=\"" + HTMLattr(Tr("Language")) + "\"><ul>";
  for (const std::string& language : languages) {
    std::string name;
    {
      const TLanguageScope scope(aCatalogue, language);
      // Translators: the name of your language, written in it ("Français").
      name = TrC("language name", "English");
    }
    if (name == "English" && language != TMessageCatalogue::kSourceLanguage) name = HTMLlang(language);
    const std::string lang = HTMLattr(HTMLlang(language));
    out.append("<li>");
    if (language == aCurrent) {
      out.append("<span lang=\"").append(lang).append("\" aria-current=\"true\">");
      out.append(HTMLtext(name)).append("</span>");
    } else {
      out.append("<a href=\"?").append(HTMLattr(query + "lang=" + URLencode(language)));
      out.append("\" lang=\"").append(lang).append("\" hreflang=\"").append(lang).append("\">");
      out.append(HTMLtext(name)).append("</a>");
    }
    out.append("</li>");
  }
  out.append("</ul></nav>");
  return out;
}
