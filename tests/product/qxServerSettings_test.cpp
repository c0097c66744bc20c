// The main server's settings (section "QX8server"): the table against the
// struct's initialisers, the service's one read that completes the file,
// bounds, and the window's own default for Host.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "kxFiles.h"
#include "kxINI.h"
#include "kxStrings.h"
#include "qxServerSettings.h"
#include "support/tempdir.h"

namespace {

class ServerSettingsTest : public ::testing::Test {
 protected:
  TTempDir zDir{"qxserver"};
  const std::filesystem::path zFile = zDir / "Quirolex.ini";

  void Write(const std::string& aText) const { std::ofstream(zFile) << aText; }
  std::string Text() const {
    std::string text;
    ReadFileText(zFile, text);
    return text;
  }
  std::map<std::string, std::string> Section() const {
    TINI ini(zFile);
    std::map<std::string, std::string> keys;
    for (const TServerSetting& row : ServerSettingsTable())
      if (ini.ValueExists(kQX8serverSection, row.Key))
        keys[std::string(row.Key)] = ini.ReadString(kQX8serverSection, row.Key, "");
    return keys;
  }
};

// The initialisers are the service's defaults: within their own bounds,
// what an empty file reads as; the window differs only where a row says so
// and why; every number has bounds that keep it within 16 bits.
TEST_F(ServerSettingsTest, TheTableAgreesWithADefaultConstructedStruct) {
  const TServerSettings constructed;
  const TServerSettings manager = TServerSettings::Defaults(TSettingsReader::Manager);
  TINI empty(zFile);
  const TServerSettings read = TServerSettings::Load(empty, TSettingsReader::Service);
  for (const TServerSetting& row : ServerSettingsTable()) {
    SCOPED_TRACE(row.Key);
    const std::string text = QXsettingText(constructed, row);
    EXPECT_EQ(QXsettingText(TServerSettings::Defaults(TSettingsReader::Service), row), text);
    EXPECT_EQ(QXsettingText(read, row), text);
    TServerSettings copy;
    EXPECT_TRUE(QXassignSetting(copy, row, text, TSettingsReader::Service));
    EXPECT_EQ(QXsettingText(manager, row), row.ManagerDefault ? *row.ManagerDefault : text);
    if (row.ManagerDefault) {
      EXPECT_FALSE(row.Why.empty());
    }
    if (std::holds_alternative<std::int32_t TServerSettings::*>(row.Member)) {
      EXPECT_GE(row.Min, 0);
      EXPECT_LT(row.Min, row.Max);
      EXPECT_LE(row.Max, 65535);
    }
  }
  EXPECT_EQ(ServerSettingsTable().size(), 7u);
  // The values the programs have always used, written out apart from the table.
  EXPECT_EQ(constructed.Host, "127.0.0.1");
  EXPECT_EQ(manager.Host, "localhost");
  EXPECT_EQ(constructed.Port, 16001);
  EXPECT_EQ(constructed.TestGap, 30);
  EXPECT_EQ(constructed.TestRetries, 3);
  EXPECT_FALSE(constructed.Trace);
}

// The first start finds no file: afterwards every key stands in it, the
// images folder as given and Trace empty, as staff have always found them.
// A complete file is read as it is and not rewritten.
TEST_F(ServerSettingsTest, TheServicesReadCompletesTheFileOnce) {
  const std::string images = (zDir / "Image").string();
  const TServerSettings first = TServerSettings::LoadForService(zFile, images);
  EXPECT_EQ(first.ImagesFolder(images), images);
  EXPECT_EQ(first.PortNumber(), 16001);
  EXPECT_EQ(Section(), (std::map<std::string, std::string>{{"Host", "127.0.0.1"},
                                                           {"Port", "16001"},
                                                           {"Images", images},
                                                           {"Token", ""},
                                                           {"Trace", ""},
                                                           {"TestGap", "30"},
                                                           {"TestRetries", "3"}}));

  Write("; staff notes\n[QX8server]\nHost=lib.school\nPort=16002\nImages=/srv/img\nToken=t\n"
        "Trace=1\nTestGap=0\nTestRetries=0\n");
  const std::string before = Text();
  const TServerSettings read = TServerSettings::LoadForService(zFile, images);
  EXPECT_EQ(Text(), before) << "a complete file is left as it is";
  EXPECT_EQ(read.Host, "lib.school");
  EXPECT_EQ(read.Port, 16002);
  EXPECT_EQ(read.ImagesFolder(images), "/srv/img");
  EXPECT_EQ(read.Token, "t");
  EXPECT_TRUE(read.Trace);
  EXPECT_EQ(read.Gap(), 0);
  EXPECT_EQ(read.Retries(), 0);

  // Only the missing key is added; the others keep their values.
  Write("[QX8server]\nHost=lib.school\nPort=16002\nImages=\nToken=\nTrace=\nTestGap=5\n");
  const TServerSettings partial = TServerSettings::LoadForService(zFile, images);
  EXPECT_EQ(partial.ImagesFolder(images), images) << "an empty Images is the default folder";
  EXPECT_FALSE(partial.Trace);
  EXPECT_EQ(Section()["TestRetries"], "3");
  EXPECT_EQ(Section()["TestGap"], "5");
  EXPECT_EQ(Section()["Host"], "lib.school");
}

// A value of the wrong type or outside its bounds reads as the default and
// is reported once; an empty number or Boolean is simply not set.
TEST_F(ServerSettingsTest, BadValuesReadAsTheDefaultAndAreReported) {
  const struct {
    std::string_view Key, Stored;
    bool Valid;
  } cases[] = {
      {"Port", "0", false},          {"Port", "65536", false},     {"Port", "abc", false},
      {"Port", " 16005 ", true},     {"TestGap", "-1", false},     {"TestGap", "3601", false},
      {"TestGap", "3600", true},     {"TestGap", "70000", false},  // not cut to 16 bits
      {"TestRetries", "x", false},   {"TestRetries", "1001", false}, {"TestRetries", "0", true},
      {"Trace", "yes", false},       {"Trace", "", true},           {"Trace", " 1 ", true},
      {"TestGap", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Key) + "=" + std::string(c.Stored));
    Write("[QX8server]\n" + std::string(c.Key) + "=" + std::string(c.Stored) + "\n");
    std::vector<std::string> complaints;
    const TServerSettings read = TServerSettings::LoadForService(zFile, "/img", &complaints);
    ASSERT_EQ(complaints.size(), c.Valid ? 0u : 1u);
    const TServerSetting& row = *QXsettingRow(ServerSettingsTable(), c.Key);
    if (!c.Valid) {
      EXPECT_EQ(QXsettingText(read, row), QXsettingText(TServerSettings{}, row));
      EXPECT_NE(complaints[0].find("[QX8server]"), std::string::npos) << complaints[0];
    }
    EXPECT_EQ(Trim(Section()[std::string(c.Key)]), Trim(c.Stored)) << "the file keeps what staff wrote";
  }
}

}  // namespace
