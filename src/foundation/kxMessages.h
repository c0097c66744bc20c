// TMessageCatalogue: the fixed texts of one gettext domain in every language
// whose catalogue (<dir>/<lang>/LC_MESSAGES/<domain>.mo) is installed, and
// the scope that makes one of them the language of the calling thread, so
// that each page is built in its reader's language while other threads run.
//
// gettext takes a text's language from the name of the calling thread's
// LC_MESSAGES locale (uselocale). A locale named "fr" exists only where French
// locale data was generated, which a school server rarely has, yet gettext
// needs nothing of that locale but its name. So the constructor gives every
// installed language a locale of that name whose LC_MESSAGES data is the
// machine's own C.UTF-8 data, linked under the language's name in a private
// folder that is read through LOCPATH and removed again. All other
// categories are the process's own, so sorting and numbers do not change.
// English, the language of the texts themselves, uses LC_MESSAGES "C", which
// gettext never translates (whatever the process locale is).
//
// Thread-safety: construct it before any other thread starts (it sets and
// restores LOCPATH and removes LANGUAGE, which would otherwise override every
// reader's choice; other threads may read the environment). After that it
// is immutable: every const method and TLanguageScope may be used from any
// thread. It must outlive every scope made from it.
#pragma once

#include <clocale>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <locale.h>

class TMessageCatalogue {
 public:
  // The language of the texts as written in the sources.
  static constexpr std::string_view kSourceLanguage = "en";

  // Finds the languages installed in aLocaleDir for aDomain and prepares
  // their locales. A language that cannot be prepared is left out and named
  // in Complaints(); the source language is always there.
  TMessageCatalogue(std::string aDomain, std::filesystem::path aLocaleDir);
  ~TMessageCatalogue();
  TMessageCatalogue(const TMessageCatalogue&) = delete;
  TMessageCatalogue& operator=(const TMessageCatalogue&) = delete;

  const std::string& Domain() const { return zDomain; }
  // Installed languages as their folders name them ("de", "pt_BR"), the
  // source language first, the others in alphabetical order.
  const std::vector<std::string>& Languages() const { return zLanguages; }
  // The installed language of that name (any case, "-" or "_"), or "".
  std::string Find(std::string_view aTag) const;
  // What went wrong while preparing (one line each), for the owner's log.
  const std::vector<std::string>& Complaints() const { return zComplaints; }

 private:
  friend class TLanguageScope;
  struct TLanguage {
    std::string Name;
    locale_t Locale = nullptr;
  };
  locale_t xLocaleOf(std::string_view aLanguage) const;

  std::string zDomain;
  std::vector<std::string> zLanguages;
  std::vector<TLanguage> zLocales;  // one per entry of zLanguages
  std::vector<std::string> zComplaints;
};

// Makes aLanguage (an installed name; anything else means the source
// language) the language of Tr, TrN and TrC on the calling thread until the
// scope ends; the thread's previous locale comes back then.
// REQUIRES: aCatalogue outlives the scope; the scope ends on its own thread.
class TLanguageScope {
 public:
  TLanguageScope(const TMessageCatalogue& aCatalogue, std::string_view aLanguage);
  ~TLanguageScope();
  TLanguageScope(const TLanguageScope&) = delete;
  TLanguageScope& operator=(const TLanguageScope&) = delete;

 private:
  locale_t zPrevious;
  const char* zPreviousDomain;
};

// A fixed text in the calling thread's language (the text itself outside any
// TLanguageScope or where the catalogue has no translation). TrN picks the
// plural form for aCount by the language's own rule; TrC looks the text up
// in aContext, for short words that mean different things in different places.
std::string Tr(const char* aText);
std::string TrN(const char* aOne, const char* aMany, unsigned long aCount);
std::string TrC(const char* aContext, const char* aText);

// A translated text with its values put in: "%1$s" or "%1$d" ... "%9$s"
// stand for aValues[0] ... (translators may reorder them); a placeholder
// with no value, and any other "%", stay as they are.
std::string TrFormat(std::string_view aText, std::initializer_list<std::string_view> aValues);

// Marks a text for the catalogue where it is written down (a table) and
// returns it unchanged; it is translated where it is shown, through Tr.
constexpr const char* TrMark(const char* aText) { return aText; }
