#include "kxMessages.h"

#include <libintl.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The text domain of the calling thread's scope; null outside any scope.
thread_local const char* tDomain = nullptr;

// Where Debian (and most systems) keep the compiled C.UTF-8 locale.
constexpr const char* kCMessagesData[] = {"/usr/lib/locale/C.utf8/LC_MESSAGES",
                                          "/usr/lib/locale/C.UTF-8/LC_MESSAGES"};

// A folder name that is a language: 2 or 3 letters, then an optional
// "_REGION" or "@variant" made of letters and digits.
bool IsLanguageName(std::string_view aName) {
  std::size_t letters = 0;
  while (letters < aName.size() && std::isalpha(static_cast<unsigned char>(aName[letters])))
    ++letters;
  if (letters < 2 || letters > 3) return false;
  if (letters == aName.size()) return true;
  if (aName.size() > 20 || (aName[letters] != '_' && aName[letters] != '@')) return false;
  return std::all_of(aName.begin() + letters + 1, aName.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@';
  });
}

// Lower case, "-" as "_": the form two names are compared in.
std::string Folded(std::string_view aName) {
  std::string out(aName);
  for (char& c : out) c = c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Sets an environment variable for the life of the object, then puts back
// what was there.
class TEnvScope {
 public:
  TEnvScope(const char* aName, const char* aValue) : zName(aName) {
    if (const char* old = ::getenv(aName)) zOld = old;
    if (aValue) ::setenv(aName, aValue, 1);
    else ::unsetenv(aName);
  }
  ~TEnvScope() {
    if (zOld) ::setenv(zName, zOld->c_str(), 1);
    else ::unsetenv(zName);
  }
  TEnvScope(const TEnvScope&) = delete;
  TEnvScope& operator=(const TEnvScope&) = delete;

 private:
  const char* zName;
  std::optional<std::string> zOld;
};

// A private folder, removed with everything in it when the object goes.
class TTempFolder {
 public:
  TTempFolder() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "kxMessages.XXXXXX").string();
    if (!ec && ::mkdtemp(pattern.data())) zPath = pattern;
  }
  ~TTempFolder() {
    std::error_code ec;
    if (!zPath.empty()) fs::remove_all(zPath, ec);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  const fs::path& Path() const { return zPath; }

 private:
  fs::path zPath;
};

// The process's locale with LC_MESSAGES of aName (searched as LOCPATH says).
locale_t MessagesLocale(const char* aName) {
  locale_t base = ::duplocale(LC_GLOBAL_LOCALE);
  if (!base) return nullptr;
  locale_t made = ::newlocale(LC_MESSAGES_MASK, aName, base);
  if (!made) ::freelocale(base);  // on success newlocale took it over
  return made;
}

}  // namespace

TMessageCatalogue::TMessageCatalogue(std::string aDomain, fs::path aLocaleDir)
    : zDomain(std::move(aDomain)) {
  // LANGUAGE outranks the thread's locale in gettext: left set, it would
  // give every reader the language of whoever started the process.
  ::unsetenv("LANGUAGE");
  ::bindtextdomain(zDomain.c_str(), aLocaleDir.c_str());
  ::bind_textdomain_codeset(zDomain.c_str(), "UTF-8");

  zLocales.push_back({std::string(kSourceLanguage), MessagesLocale("C")});
  zLanguages.emplace_back(kSourceLanguage);

  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(aLocaleDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code fileError;
    if (!IsLanguageName(name) || Folded(name) == kSourceLanguage ||
        !fs::is_regular_file(it->path() / "LC_MESSAGES" / (zDomain + ".mo"), fileError))
      continue;
    found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  if (found.empty()) return;

  const char* data = nullptr;
  for (const char* candidate : kCMessagesData)
    if (std::error_code e; fs::is_directory(candidate, e)) data = candidate;
  const TTempFolder folder;
  if (!data || folder.Path().empty()) {
    zComplaints.push_back("No C.UTF-8 locale data or no temporary folder: pages are in " +
                          std::string(kSourceLanguage) + " only");
    return;
  }
  const TEnvScope locpath("LOCPATH", folder.Path().c_str());
  for (const std::string& name : found) {
    std::error_code linkError;
    fs::create_directory(folder.Path() / name, linkError);
    if (!linkError) fs::create_directory_symlink(data, folder.Path() / name / "LC_MESSAGES", linkError);
    locale_t locale = linkError ? nullptr : MessagesLocale(name.c_str());
    if (!locale) {
      zComplaints.push_back("Language " + name + " could not be prepared");
      continue;
    }
    zLocales.push_back({name, locale});
    zLanguages.push_back(name);
  }
}

TMessageCatalogue::~TMessageCatalogue() {
  for (const TLanguage& language : zLocales)
    if (language.Locale) ::freelocale(language.Locale);
}

std::string TMessageCatalogue::Find(std::string_view aTag) const {
  const std::string wanted = Folded(aTag);
  for (const std::string& name : zLanguages)
    if (Folded(name) == wanted) return name;
  return {};
}

locale_t TMessageCatalogue::xLocaleOf(std::string_view aLanguage) const {
  for (const TLanguage& language : zLocales)
    if (language.Name == aLanguage) return language.Locale;
  return zLocales.front().Locale;
}

TLanguageScope::TLanguageScope(const TMessageCatalogue& aCatalogue, std::string_view aLanguage)
    : zPrevious(nullptr), zPreviousDomain(tDomain) {
  const locale_t locale = aCatalogue.xLocaleOf(aLanguage);
  // Without a locale (none could be made) the thread keeps its own, and the
  // texts stay as written.
  if (locale) {
    zPrevious = ::uselocale(locale);
    tDomain = aCatalogue.Domain().c_str();
  }
}

TLanguageScope::~TLanguageScope() {
  if (zPrevious) ::uselocale(zPrevious);
  tDomain = zPreviousDomain;
}

std::string Tr(const char* aText) { return tDomain ? ::dgettext(tDomain, aText) : aText; }

std::string TrN(const char* aOne, const char* aMany, unsigned long aCount) {
  if (tDomain) return ::dngettext(tDomain, aOne, aMany, aCount);
  return aCount == 1 ? aOne : aMany;
}

std::string TrC(const char* aContext, const char* aText) {
  if (!tDomain) return aText;
  // gettext keeps a text with a context as "context EOT text".
  const std::string key = std::string(aContext) + '\004' + aText;
  const char* found = ::dgettext(tDomain, key.c_str());
  return found == key.c_str() ? aText : found;
}

std::string TrFormat(std::string_view aText, std::initializer_list<std::string_view> aValues) {
  std::string out;
  out.reserve(aText.size() + 32);
  for (std::size_t i = 0; i < aText.size(); ++i) {
    const std::size_t n = i + 1 < aText.size() ? static_cast<std::size_t>(aText[i + 1] - '1') : 9;
    if (aText[i] == '%' && n < aValues.size() && i + 3 < aText.size() && aText[i + 2] == '$' &&
        (aText[i + 3] == 's' || aText[i + 3] == 'd')) {
      out.append(*(aValues.begin() + n));
      i += 3;
    } else {
      out.push_back(aText[i]);
    }
  }
  return out;
}
