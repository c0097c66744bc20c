/*
 * Tests the page-language helpers. ChooseLanguage picks an installed code from the lang= query,
 * then from the Accept-Language header, then from the default, and falls back to "en" when none of
 * these is installed. HTMLlang turns a code into the form the HTML lang attribute takes.
 * MonthAbbreviation gives English month names. KeepLanguage builds the query suffix that carries
 * an explicit lang= choice onward.
 */
#include "pages/QXwwwSVClanguage.h"
#include "pages/QXwwwSVClanguageParts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The installed set holds "pt_BR" with an underscore, so the cases that spell it "pt-br" show that
// hyphen and underscore match alike.
const std::vector<std::string> kInstalled = {"en", "de", "es", "fr", "pt_BR"};

// Trace of "it, de;q=0.5, es;q=0.8": "it" is not installed, and "es" at 0.8 outranks "de" at 0.5,
// so the result is "es" even though "de" comes first in the header.
TEST(ChooseLanguage, QueryThenAcceptLanguageThenDefault) {
  struct {
    const char* query;
    const char* accept;
    const char* fallback;
    const char* chosen;
  } cases[] = {
      {"", "", "en", "en"},
      {"", "", "de", "de"},                   // the school's default
      {"", "", "it", "en"},                   // a default not installed
      {"de", "fr", "en", "de"},               // lang= first
      {"DE", "", "en", "de"},                 // any case
      {"fr-CA", "", "en", "fr"},              // a regional form falls back
      {"pt-br", "", "en", "pt_BR"},           // "-" and "_" alike
      {"xx", "es", "en", "es"},               // an unknown lang= is passed over
      {"xx", "", "en", "en"},
      {"", "fr-CA,fr;q=0.9,en;q=0.5", "en", "fr"},
      {"", "it, de;q=0.5, es;q=0.8", "en", "es"},  // by q-value, not order
      {"", "es;q=0.5, de;q=0.5", "en", "es"},       // equal: header order
      {"", "fr;q=0, de;q=0.1", "en", "de"},         // q=0: not this one
      {"", "fr;q=0", "es", "es"},
      {"", "it, *;q=0.5", "de", "de"},              // "*": the default
      {"", "ja, zh-Hant-TW", "en", "en"},           // nothing installed
      {"", "de;q=2, fr;q=abc, es", "en", "es"},     // weights that are none
      {"", " , ;q=1, fr ", "en", "fr"},             // empty entries
      {"", "FR-be;q=1.000", "en", "fr"},
      {"", "en-GB,en;q=0.9", "fr", "en"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseLanguage(kInstalled, c.query, c.accept, c.fallback), c.chosen)
        << "lang=" << c.query << " Accept-Language: " << c.accept << " default " << c.fallback;
}

// Ten thousand uninstalled entries come before "fr" with its implicit q=1, yet the default "de"
// wins, so entries that far into the header are never weighed.
TEST(ChooseLanguage, ALongHeaderIsReadOnlyAsFarAsItMatters) {
  std::string header;
  for (int i = 0; i < 10000; ++i) header += "x" + std::to_string(i) + ";q=0.9,";
  header += "fr";
  EXPECT_EQ(ChooseLanguage(kInstalled, "", header, "de"), "de");
}

TEST(HTMLlang, RegionWithAHyphen) {
  EXPECT_EQ(HTMLlang("pt_BR"), "pt-BR");
  EXPECT_EQ(HTMLlang("fr"), "fr");
  // A modifier after "@" is dropped along with nothing else.
  EXPECT_EQ(HTMLlang("sr@latin"), "sr");
}

TEST(MonthAbbreviation, EnglishOutsideAnyLanguage) {
  const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(MonthAbbreviation(m), names[m - 1]);
  // Month numbers outside 1 to 12 give an empty string rather than failing.
  EXPECT_EQ(MonthAbbreviation(0), "");
  EXPECT_EQ(MonthAbbreviation(13), "");
}

TEST(KeepLanguage, OnlyWhenAskedForInTheQuery) {
  EXPECT_EQ(KeepLanguage(""), "");
  EXPECT_EQ(KeepLanguage("pt_BR"), "&lang=pt_BR");
}

}  // namespace
