/*
 * Builds the parts of a page that depend on its language: the <html lang> value, translated month
 * abbreviations, the query item that carries a chosen language into links, and the chooser list.
 * LanguageChooser looks up one catalogue entry under a scope for each installed language, so each
 * link shows that language's own name.
 */
#include "pages/QXwwwSVClanguageParts.h"

#include <algorithm>

#include "kxHTML.h"
#include "kxMessages.h"
#include "kxStrings.h"

std::string HTMLlang(std::string_view aLanguage) {
  // Drops everything from "@" on, then turns "_" into "-": "sr_RS@latin" becomes "sr-RS".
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
    // A month outside 1..12 gives "" rather than failing.
    default: return {};
  }
}

std::string KeepLanguage(std::string_view aQueryLanguage) {
  // Only a language asked for in the query is carried; one taken from the header or the default
  // leaves links as they are.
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
    // An item without "=" is a name alone: find gives npos, and substr takes it all.
    const std::string_view name = std::string_view(param).substr(0, param.find('='));
    // Empty items and every "lang=" item, in any case, are dropped, so each link's own "lang=" is
    // the only one.
    if (param.empty() || SameText(name, "lang")) continue;
    query.append(param).append("&");
  }
  std::string out = "<nav class=\"languages\" aria-label=\"" + HTMLattr(Tr("Language")) + "\"><ul>";
  for (const std::string& language : languages) {
    std::string name;
    {
      // The scope ends at the brace, so the thread's language is back before the next language is
      // looked up.
      const TLanguageScope scope(aCatalogue, language);
      // Translators: the name of your language, written in it ("Français").
      name = TrC("language name", "English");
    }
    // An untranslated entry comes back as the source text, so any other language is named by its
    // tag instead, such as "pt-BR".
    if (name == "English" && language != TMessageCatalogue::kSourceLanguage) name = HTMLlang(language);
    const std::string lang = HTMLattr(HTMLlang(language));
    out.append("<li>");
    if (language == aCurrent) {
      out.append("<span lang=\"").append(lang).append("\" aria-current=\"true\">");
      out.append(HTMLtext(name)).append("</span>");
    } else {
      // The query keeps its trailing "&", so "lang=" follows it directly; the whole href is
      // escaped as an attribute.
      out.append("<a href=\"?").append(HTMLattr(query + "lang=" + URLencode(language)));
      out.append("\" lang=\"").append(lang).append("\" hreflang=\"").append(lang).append("\">");
      out.append(HTMLtext(name)).append("</a>");
    }
    out.append("</li>");
  }
  out.append("</ul></nav>");
  return out;
}
