// The web settings shared by the window and the service: what the window
// saves, the service reads back as the same value; each program's defaults
// are the table's; the service's own section is read only where the
// window's lacks a key; a bad value reads as the default and is reported.
#include <gtest/gtest.h>

#include <string>

#include "QXwwwMGR_mainSettings.h"
#include "kxINI.h"
#include "qxWebSettings.h"
#include "support/tempdir.h"

namespace {

// Every web setting as the file holds it, for comparison.
std::string ValueText(const TWebSettings& aSettings, const TWebSetting& aRow) {
  return QXsettingText(aSettings, aRow);
}

class WebSettingsTest : public ::testing::Test {
 protected:
  TTempDir zDir{"qxweb"};
  const std::filesystem::path zFile = zDir / "Quirolex.ini";
  TWebSettings ServiceReads() {
    TINI ini(zFile);
    return TWebSettings::Load(ini, TWebReader::Service);
  }
};

// The struct's initialisers are the service's defaults: they lie within
// their rows' bounds and are what an empty file reads as; the window's
// own defaults are the rows' and each difference is explained.
TEST_F(WebSettingsTest, EachProgramsDefaultsAreTheTables) {
  const TWebSettings constructed;
  const TWebSettings service = TWebSettings::Defaults(TWebReader::Service);
  const TWebSettings manager = TWebSettings::Defaults(TWebReader::Manager);
  const TWebSettings read = ServiceReads();  // no file
  for (const TWebSetting& row : WebSettingsTable()) {
    SCOPED_TRACE(row.Key);
    EXPECT_EQ(ValueText(service, row), ValueText(constructed, row));
    EXPECT_EQ(ValueText(read, row), ValueText(constructed, row));
    TWebSettings copy;
    EXPECT_TRUE(QXassignSetting(copy, row, ValueText(constructed, row), TWebReader::Service))
        << "the default is outside its own bounds";
    if (row.ManagerDefault) {
      EXPECT_EQ(ValueText(manager, row), *row.ManagerDefault);
      EXPECT_NE(*row.ManagerDefault, ValueText(constructed, row)) << "a difference that is none";
      EXPECT_FALSE(row.Why.empty());
    } else {
      EXPECT_EQ(ValueText(manager, row), ValueText(constructed, row));
    }
    // Every number has bounds.
    if (std::holds_alternative<std::int32_t TWebSettings::*>(row.Member)) {
      EXPECT_LT(row.Min, row.Max);
    }
  }
  // The values each program has always used, written out apart from the table.
  EXPECT_EQ(service.Port, 8181);
  EXPECT_EQ(service.MaxResults, 50);
  EXPECT_EQ(manager.MaxResults, 100);
  EXPECT_EQ(service.Collections, "1,2,3,4,5,6,7,8");
  EXPECT_EQ(manager.Collections, "1,2,3,4");
}

// The window's controls, saved, reach the service unchanged; the settings
// the window does not show keep what the file held.
TEST_F(WebSettingsTest, WhatTheWindowSavesTheServiceReadsBack) {
  TMgrSettings window;
  window.Load(zFile, zDir.Path().string());
  window.HTTPport = "9191";
  window.Root = (zDir / "site").string();
  window.MaxResults = "37";
  window.HideLost = false;
  window.HideOrdered = false;
  window.Collections = {};
  window.Collections[1] = window.Collections[16] = true;
  window.TLSCertFile = "/srv/tls/fullchain.pem";
  window.TLSKeyFile = " /srv/tls/privkey.pem ";
  window.Save(zFile);
  {
    TINI ini(zFile);  // settings the window does not show, set by hand
    ini.SetInt(kWebSection, "PageTimeoutMs", 4000);
    ini.SetStr(kWebSection, "TrustedProxies", "127.0.0.1");
    ini.SetStr(kWebSection, "DefaultLanguage", "fr");
    ini.SetStr(kWebSection, "HTTPRedirectPort", "8080");
    ini.UpdateFile();
  }
  window.Load(zFile, zDir.Path().string());
  window.Save(zFile);

  struct TCase {
    std::string_view Key, Expected;
  } const cases[] = {
      {"Port", "9191"},        {"MaxResults", "37"},  {"HideLost", "0"},
      {"HideOrdered", "0"},    {"Collections", "2,17"}, {"PageTimeoutMs", "4000"},
      {"TrustedProxies", "127.0.0.1"}, {"PageConnectMs", "2000"}, {"RetryPauseSeconds", "15"},
      {"DefaultLanguage", "fr"},
      {"HTTPRedirectPort", "8080"}, {"TLSCertFile", "/srv/tls/fullchain.pem"},
      {"TLSKeyFile", "/srv/tls/privkey.pem"},
  };
  const TWebSettings read = ServiceReads();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Key);
    for (const TWebSetting& row : WebSettingsTable())
      if (row.Key == c.Key) {
        EXPECT_EQ(ValueText(read, row), c.Expected);
      }
  }
  EXPECT_EQ(read.Root, (zDir / "site").string());
}

TEST_F(WebSettingsTest, TheServiceFallsBackToItsOwnSectionKeyByKey) {
  {
    TINI ini(zFile);
    ini.SetStr(kWebServiceSection, "MaxResults", "30");
    ini.SetStr(kWebServiceSection, "HideLost", "1");
    ini.SetStr(kWebServiceSection, "CollList", "5");
    ini.SetStr(kWebSection, "HideLost", "0");
    ini.UpdateFile();
  }
  const TWebSettings read = ServiceReads();
  EXPECT_EQ(read.MaxResults, 30);      // only in the service's section
  EXPECT_FALSE(read.HideLost);         // the window's section wins
  EXPECT_EQ(read.Collections, "5");    // under the service's own key name
  TINI ini(zFile);
  EXPECT_EQ(TWebSettings::Load(ini, TWebReader::Manager).MaxResults, 100);  // the window never falls back
}

TEST_F(WebSettingsTest, BadValuesReadAsTheDefaultAndAreReported) {
  struct TCase {
    std::string_view Key, Stored;
    bool Valid;
  } const cases[] = {
      {"Port", "70000", false}, {"Port", "0", false},       {"Port", " 8282 ", true},
      {"MaxResults", "abc", false}, {"MaxResults", "0", false}, {"MaxResults", "-5", false},
      {"MaxResults", "1", true}, {"MaxResults", "10001", false},
      {"HideLost", "yes", false}, {"HideLost", " 0 ", true},
      {"PageTimeoutMs", "5", false}, {"RetryPauseSeconds", "-1", false},
      {"HTTPRedirectPort", "65536", false}, {"HTTPRedirectPort", "80", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Key) + "=" + std::string(c.Stored));
    {
      TINI ini(zFile);
      ini.SetStr(kWebSection, c.Key, c.Stored);
      ini.UpdateFile();
    }
    TINI ini(zFile);
    std::vector<std::string> complaints;
    const TWebSettings read = TWebSettings::Load(ini, TWebReader::Service, &complaints);
    EXPECT_EQ(complaints.empty(), c.Valid);
    for (const TWebSetting& row : WebSettingsTable()) {
      if (row.Key != c.Key) continue;
      if (c.Valid) {
        EXPECT_NE(ValueText(read, row), ValueText(TWebSettings{}, row));
      } else {
        EXPECT_EQ(ValueText(read, row), ValueText(TWebSettings{}, row));
      }
    }
    std::filesystem::remove(zFile);
  }
}

}  // namespace
