// The catalogue is tested against real .mo files that msgfmt compiles here,
// on a machine that has no French or made-up locale data: the texts must
// come from gettext's own look-up all the same, per thread.
#include "kxMessages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDomain = "kxmessages-test";

// Compiles aPo into <aDir>/<aLanguage>/LC_MESSAGES/<kDomain>.mo.
void InstallCatalogue(const fs::path& aDir, const std::string& aLanguage, const std::string& aPo) {
  const fs::path folder = aDir / aLanguage / "LC_MESSAGES";
  fs::create_directories(folder);
  const fs::path po = aDir / (aLanguage + ".po");
  std::ofstream(po) << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n" << aPo;
  const std::string command =
      "msgfmt --check -o '" + (folder / (std::string(kDomain) + ".mo")).string() + "' '" + po.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

const char* kFrench =
    "\"Plural-Forms: nplurals=2; plural=(n > 1);\\n\"\n"
    "msgid \"Copies\"\nmsgstr \"Exemplaires\"\n"
    "msgid \"%d available\"\nmsgid_plural \"%d available\"\n"
    "msgstr[0] \"%d disponible\"\nmsgstr[1] \"%d disponibles\"\n"
    "msgctxt \"month\"\nmsgid \"May\"\nmsgstr \"mai\"\n"
    "msgid \"May\"\nmsgstr \"peut\"\n";

// A language with three plural forms (as Polish has), under a made-up name
// for which no machine has locale data.
const char* kMadeUp =
    "\"Plural-Forms: nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || "
    "n%100>=20) ? 1 : 2);\\n\"\n"
    "msgid \"Copies\"\nmsgstr \"Kopje\"\n"
    "msgid \"%d available\"\nmsgid_plural \"%d available\"\n"
    "msgstr[0] \"%d one\"\nmsgstr[1] \"%d few\"\nmsgstr[2] \"%d many\"\n";

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallCatalogue(zDir.Path(), "fr", kFrench);
    InstallCatalogue(zDir.Path(), "qx_ZZ", kMadeUp);
    // Not languages: no catalogue of the domain, or not a language's name.
    fs::create_directories(zDir / "de" / "LC_MESSAGES");
    fs::create_directories(zDir / "README.d" / "LC_MESSAGES");
  }
  TTempDir zDir{"kxmessages"};
};

TEST_F(MessagesTest, FindsTheInstalledLanguagesWithoutTheirLocaleData) {
  const TMessageCatalogue catalogue(kDomain, zDir.Path());
  EXPECT_EQ(catalogue.Languages(), (std::vector<std::string>{"en", "fr", "qx_ZZ"}));
  EXPECT_TRUE(catalogue.Complaints().empty());
  EXPECT_EQ(catalogue.Find("FR"), "fr");
  EXPECT_EQ(catalogue.Find("qx-zz"), "qx_ZZ");
  EXPECT_EQ(catalogue.Find("de"), "");
}

TEST_F(MessagesTest, TextsFollowTheScopeOfTheThread) {
  const TMessageCatalogue catalogue(kDomain, zDir.Path());
  EXPECT_EQ(Tr("Copies"), "Copies");  // no scope: the text as written
  {
    const TLanguageScope french(catalogue, "fr");
    EXPECT_EQ(Tr("Copies"), "Exemplaires");
    EXPECT_EQ(TrC("month", "May"), "mai");
    EXPECT_EQ(Tr("May"), "peut");
    EXPECT_EQ(TrC("month", "Jun"), "Jun");  // not in the catalogue
    {
      const TLanguageScope english(catalogue, "en");
      EXPECT_EQ(Tr("Copies"), "Copies");
      EXPECT_EQ(TrN("%d available", "%d available", 0), "%d available");
    }
    EXPECT_EQ(Tr("Copies"), "Exemplaires");  // the outer scope is back
  }
  EXPECT_EQ(Tr("Copies"), "Copies");
  const TLanguageScope unknown(catalogue, "xx");
  EXPECT_EQ(Tr("Copies"), "Copies");
}

TEST_F(MessagesTest, PluralFormsFollowEachLanguagesRule) {
  const TMessageCatalogue catalogue(kDomain, zDir.Path());
  struct {
    const char* language;
    unsigned long count;
    const char* text;
  } cases[] = {
      {"fr", 0, "%d disponible"},  {"fr", 1, "%d disponible"}, {"fr", 2, "%d disponibles"},
      {"qx_ZZ", 1, "%d one"},      {"qx_ZZ", 3, "%d few"},     {"qx_ZZ", 5, "%d many"},
      {"qx_ZZ", 22, "%d few"},     {"qx_ZZ", 12, "%d many"},   {"en", 1, "%d available"},
  };
  for (const auto& c : cases) {
    const TLanguageScope scope(catalogue, c.language);
    EXPECT_EQ(TrN("%d available", "%d available", c.count), c.text) << c.language << " " << c.count;
  }
}

// Threads that build pages side by side each keep their own language.
TEST_F(MessagesTest, ThreadsKeepTheirOwnLanguage) {
  const TMessageCatalogue catalogue(kDomain, zDir.Path());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"fr", "Exemplaires"}, {"qx_ZZ", "Kopje"}, {"en", "Copies"}};
  std::vector<int> wrong(expected.size(), 0);
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < expected.size(); ++i)
      threads.emplace_back([&, i] {
        const TLanguageScope scope(catalogue, expected[i].first);
        for (int n = 0; n < 2000; ++n)
          if (Tr("Copies") != expected[i].second) ++wrong[i];
      });
  }
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(wrong[i], 0) << expected[i].first;
}

// LANGUAGE in the starter's environment would outrank every reader's choice.
TEST_F(MessagesTest, TheStartersLanguageVariableDoesNotDecide) {
  ::setenv("LANGUAGE", "qx_ZZ", 1);
  const TMessageCatalogue catalogue(kDomain, zDir.Path());
  const TLanguageScope scope(catalogue, "fr");
  EXPECT_EQ(Tr("Copies"), "Exemplaires");
}

TEST(MessagesNoCatalogue, OnlyTheSourceLanguage) {
  const TTempDir empty("kxmessages-none");
  const TMessageCatalogue catalogue(kDomain, empty.Path() / "missing");
  EXPECT_EQ(catalogue.Languages(), std::vector<std::string>{"en"});
  const TLanguageScope scope(catalogue, "fr");
  EXPECT_EQ(Tr("Copies"), "Copies");
}

TEST(TrFormat, PlaceholdersInAnyOrder) {
  struct {
    const char* text;
    const char* out;
  } cases[] = {
      {"( %1$d of %2$d available )", "( 1 of 3 available )"},
      {"%2$d sur %1$d", "3 sur 1"},
      {"%1$s%1$s", "11"},
      {"100% %3$s %0$s %1$x %1$", "100% %3$s %0$s %1$x %1$"},  // no value or no placeholder
      {"%1$d", "1"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TrFormat(c.text, {"1", "3"}), c.out) << c.text;
}

}  // namespace
