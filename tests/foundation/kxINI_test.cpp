#include "kxINI.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "kxCrypto.h"
#include "kxFiles.h"
#include "kxStrings.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

using Items = std::vector<std::string>;

class INITest : public ::testing::Test {
 protected:
  void SetUp() override {
    zPath = zDir / "Quirolex.ini";
  }
  void TearDown() override { SetDecimalSeparator('.'); }

  std::string FileText() const {
    std::string text;
    ReadFileText(zPath, text);
    return text;
  }

  TTempDir zTemp;
  const fs::path zDir = zTemp.Path();
  fs::path zPath;
};

TEST_F(INITest, DefaultsAreAddedOnFirstReadAndReachTheFileOnlyOnUpdateFile) {
  {
    TINI ini(zPath);
    EXPECT_EQ(ini.GetInt("S", "Port", 8181), 8181);
    EXPECT_TRUE(ini.ValueExists("S", "Port"));
    EXPECT_FALSE(fs::exists(zPath));  // nothing written yet
    ini.UpdateFile();
  }
  EXPECT_EQ(FileText(), "[S]\nPort=8181\n");
  {
    TINI ini(zPath);
    // The stored value wins over a new default; matching ignores case.
    EXPECT_EQ(ini.GetInt("s", "PORT", 9000), 8181);
    // A default added but never saved is lost with the instance.
    EXPECT_EQ(ini.GetStr("S", "Host", "localhost"), "localhost");
  }
  TINI again(zPath);
  EXPECT_FALSE(again.ValueExists("S", "Host"));
}

TEST_F(INITest, EveryGetterStoresItsDefaultInStoredForm) {
  {
    TINI ini(zPath);
    EXPECT_EQ(ini.GetStr("T", "Str", "abc"), "abc");
    EXPECT_EQ(ini.GetInt("T", "Int", -5), -5);
    EXPECT_TRUE(ini.GetBool("T", "Bool", true));
    EXPECT_TRUE(ini.GetBoolManager("T", "BoolMgr", true));
    EXPECT_FALSE(ini.GetBoolManager("T", "BoolMgr0", false));
    EXPECT_DOUBLE_EQ(ini.GetReal("T", "Real", 2.5), 2.5);
    Items sl = {"x", "y"};
    ini.GetList("T", "List", sl);
    EXPECT_EQ(sl, (Items{"x", "y"}));
    EXPECT_EQ(ini.GetPSWD("T", "Pswd", "s3cret"), "s3cret");
    ini.UpdateFile();
  }
  const std::string text = FileText();
  EXPECT_NE(text.find("Str=abc\n"), std::string::npos);
  EXPECT_NE(text.find("Int=-5\n"), std::string::npos);
  EXPECT_NE(text.find("Bool=\n"), std::string::npos);  // empty, not the default
  EXPECT_NE(text.find("BoolMgr=1\n"), std::string::npos);
  EXPECT_NE(text.find("BoolMgr0=0\n"), std::string::npos);
  EXPECT_NE(text.find("Real=2.5\n"), std::string::npos);
  EXPECT_NE(text.find("List=x\x16y\n"), std::string::npos);
  EXPECT_EQ(text.find("s3cret"), std::string::npos);  // never in clear
  TINI ini(zPath);
  EXPECT_EQ(ini.GetPSWD("T", "Pswd", "other"), "s3cret");
}

TEST_F(INITest, GetBoolInBothForms) {
  struct Case {
    const char* Stored;
    bool ServiceDefTrue, ServiceDefFalse, Manager;
  };
  const Case cases[] = {
      {"1", true, true, true},
      {" 1 ", true, true, false},  // the service trims; the manager does not
      {"0", false, false, false},
      {"\t0", false, false, false},
      {"true", true, false, false},  // words are not Booleans: the default
      {"yes", true, false, false},
      {"", true, false, false},
      {"2", true, false, false},
  };
  TINI ini(zPath);
  for (const auto& c : cases) {
    ini.SetStr("B", "K", c.Stored);
    EXPECT_EQ(ini.GetBool("B", "K", true), c.ServiceDefTrue) << '"' << c.Stored << '"';
    EXPECT_EQ(ini.GetBool("B", "K", false), c.ServiceDefFalse) << '"' << c.Stored << '"';
    EXPECT_EQ(ini.GetBoolManager("B", "K", true), c.Manager) << '"' << c.Stored << '"';
    EXPECT_EQ(ini.ReadString("B", "K", "?"), c.Stored);  // reading stored nothing
  }
  // Missing keys: the service adds an empty value, the manager "1"/"0".
  EXPECT_TRUE(ini.GetBool("B", "New", true));
  EXPECT_EQ(ini.ReadString("B", "New", "?"), "");
  EXPECT_FALSE(ini.GetBoolManager("B", "NewMgr", false));
  EXPECT_EQ(ini.ReadString("B", "NewMgr", "?"), "0");
  // Written values read back in both forms.
  for (const bool v : {true, false}) {
    ini.SetBool("B", "W", v);
    EXPECT_EQ(ini.GetBool("B", "W", !v), v);
    EXPECT_EQ(ini.GetBoolManager("B", "W", !v), v);
  }
}

TEST_F(INITest, TextThatDoesNotConvertGivesTheDefault) {
  struct Case {
    const char* Stored;
    std::int32_t Int;
    double Real;
  };
  const Case cases[] = {
      {"42", 42, 42},   {"-7", -7, -7},      {"", 99, 9.5},
      {"12x", 99, 9.5}, {"1.5", 99, 1.5},    {"3000000000", 99, 3e9},
      {"abc", 99, 9.5}, {"1E3", 99, 1000},
  };
  TINI ini(zPath);
  for (const auto& c : cases) {
    ini.SetStr("N", "K", c.Stored);
    EXPECT_EQ(ini.GetInt("N", "K", 99), c.Int) << c.Stored;
    EXPECT_DOUBLE_EQ(ini.GetReal("N", "K", 9.5), c.Real) << c.Stored;
    EXPECT_EQ(ini.GetStr("N", "K", "d"), c.Stored);  // present, so no default
  }
}

TEST_F(INITest, RealsFollowTheProcessDecimalSeparator) {
  {
    TINI ini(zPath);
    ini.SetReal("R", "Half", 2.5);
    ini.SetDT("R", "When", 45123.75);
    ini.UpdateFile();
  }
  EXPECT_NE(FileText().find("Half=2.5\n"), std::string::npos);
  SetDecimalSeparator(',');
  {
    // Written under ".", read under ",": the default, not a wrong number.
    TINI ini(zPath);
    EXPECT_DOUBLE_EQ(ini.GetReal("R", "Half", -1), -1);
    EXPECT_DOUBLE_EQ(ini.GetDT("R", "When", -1), -1);
    ini.SetReal("R", "Half", 0.25);
    EXPECT_EQ(ini.ReadString("R", "Half", ""), "0,25");
    EXPECT_DOUBLE_EQ(ini.GetReal("R", "Half", -1), 0.25);
  }
  SetDecimalSeparator('.');
  TINI ini(zPath);
  // A date-time keeps its time of day to well under a millisecond.
  const TDateTime t = 45123.0 + 13.0 / 24 + 7.0 / 1440 + 31.123 / 86400;
  ini.SetDT("R", "Stamp", t);
  EXPECT_NEAR(ini.GetDT("R", "Stamp", 0), t, 1e-9);
}

TEST_F(INITest, ListsQuoteWhatWouldBreakThem) {
  const Items three = {"plain", "a,b", "say \"hi\""};
  {
    TINI ini(zPath);
    ini.SetList("L", "Three", three);
    EXPECT_EQ(ini.ReadString("L", "Three", ""), "plain\x16" "a,b\x16\"say \"\"hi\"\"\"");
    Items got = {"ignored"};
    ini.GetList("L", "Three", got);
    EXPECT_EQ(got, three);

    ini.SetList("L", "OneEmpty", Items{""});
    EXPECT_EQ(ini.ReadString("L", "OneEmpty", ""), "\"\"");
    ini.SetList("L", "None", Items{});
    ini.UpdateFile();
  }
  TINI ini(zPath);  // the file keeps the same items
  Items got;
  ini.GetList("L", "Three", got);
  EXPECT_EQ(got, three);
  ini.GetList("L", "OneEmpty", got);
  EXPECT_EQ(got, Items{""});
  got = {"default"};
  ini.GetList("L", "None", got);
  EXPECT_TRUE(got.empty());
}

TEST_F(INITest, PasswordsGoThroughTheCipher) {
  TINI ini(zPath);
  ini.SetPSWD("P", "Pw", "pa55 w\xC3\xB6rd");
  const std::string stored = ini.ReadString("P", "Pw", "");
  EXPECT_EQ(stored.find("pa55"), std::string::npos);
  EXPECT_EQ(DecipherText(stored), "pa55 w\xC3\xB6rd");
  EXPECT_EQ(ini.GetPSWD("P", "Pw", "x"), "pa55 w\xC3\xB6rd");
  // A stored value that cannot be deciphered gives the cipher's failure mark.
  ini.SetStr("P", "Broken", std::string(kBuildCipherKey.substr(0, 1)));
  EXPECT_EQ(ini.GetPSWD("P", "Broken", "x"), kDecipherFailed);
}

TEST_F(INITest, AsTextCarriesTheWholeFile) {
  TINI a(zPath);
  a.SetStr("QX8server", "Host", "lib.example");
  a.SetInt("QX8server", "Port", 16001);
  a.SetList("Web", "Cols", Items{"1", "2"});
  a.SetStr("Web", "Title", "say \"hi\"");
  // Lines holding a double quote are quoted, so the text splits back exactly.
  EXPECT_EQ(a.AsText(),
            "[QX8server]\x15Host=lib.example\x15Port=16001\x15\x15[Web]\x15"
            "Cols=1\x16" "2\x15\"Title=say \"\"hi\"\"\"\x15");
  TINI b(zDir / "other.ini");
  b.SetStr("Gone", "K", "v");
  b.SetAsText(a.AsText());
  EXPECT_FALSE(b.ValueExists("Gone", "K"));  // replaced, not merged
  EXPECT_EQ(b.GetStr("QX8server", "Host", ""), "lib.example");
  EXPECT_EQ(b.GetInt("QX8server", "Port", 0), 16001);
  Items cols;
  b.GetList("Web", "Cols", cols);
  EXPECT_EQ(cols, (Items{"1", "2"}));
  EXPECT_EQ(b.GetStr("Web", "Title", ""), "say \"hi\"");
  EXPECT_EQ(b.AsText(), a.AsText());
}

// Keys of no section that appear below a section (under "[]" or a bare "[")
// must not join that section when the text is read back.
TEST_F(INITest, AsTextPutsKeysOfNoSectionFirst) {
  for (const std::string text : {"[a]\nk=1\n[]\nm=2\n", "[a]\nk=1\n[\nm=2\n"}) {
    SCOPED_TRACE(text);
    WriteFileAtomic(zPath, text);
    TINI a(zPath);
    EXPECT_EQ(a.AsText(), "m=2\x15\x15[a]\x15k=1\x15");
    TINI b(zDir / "other.ini");
    b.SetAsText(a.AsText());
    EXPECT_FALSE(b.ValueExists("a", "m"));
    EXPECT_EQ(b.ReadString("", "m", ""), "2");
  }
}

TEST_F(INITest, UTCIsAStoredDateTime) {
  TINI ini(zPath);
  const TDateTime before = Now();
  const TDateTime utc = ini.UTC();
  EXPECT_GE(utc, before - 1e-6);
  EXPECT_LE(utc, Now() + 1e-6);
  EXPECT_TRUE(ini.ValueExists("System", "UTC"));
  ini.SetUTC(40000.5);
  EXPECT_DOUBLE_EQ(ini.UTC(), 40000.5);
  EXPECT_EQ(ini.ReadString("system", "utc", ""), "40000.5");
}

TEST_F(INITest, ReadsFilesOtherProgramsWrote) {
  WriteFileAtomic(zPath,
                  "\xEF\xBB\xBF; staff notes\r\n[QX8server]\r\nHost = lib.example \r\n"
                  "Port=16001\r\n\r\n[QXwwwSVC]\r\nTrace=1\r\n");
  TINI ini(zPath);
  EXPECT_EQ(ini.GetStr("QX8server", "Host", ""), "lib.example");
  EXPECT_EQ(ini.GetInt("QX8server", "Port", 0), 16001);
  EXPECT_TRUE(ini.GetBool("QXwwwSVC", "Trace", false));
  ini.SetStr("QX8server", "Host", "new");
  ini.UpdateFile();
  const std::string text = FileText();
  EXPECT_NE(text.find("; staff notes"), std::string::npos);  // comments survive
  EXPECT_NE(text.find("Host=new\n"), std::string::npos);
  EXPECT_NE(text.find("Port=16001\n"), std::string::npos);
}

// A section line typed without its "]" names the section up to the line's
// end, and saving the file again and again leaves it as it is (the parser
// alone filed the keys under a name running over several lines, one line
// longer with every save).
TEST_F(INITest, ASectionLineWithoutItsBracketNamesTheSectionAndSavesStably) {
  for (const std::string text : {"[QX8server\nHost=lib\n", "  [QX8server \r\nHost=lib\r\n[Web]\nPort=1\n",
                                 "[QX8server\rHost=lib"}) {
    SCOPED_TRACE(text);
    WriteFileAtomic(zPath, text);
    std::string first;
    for (int save = 0; save < 3; ++save) {
      TINI ini(zPath);
      EXPECT_EQ(ini.ReadString("QX8server", "Host", "none"), "lib");
      if (save == 0) first = ini.AsText();
      EXPECT_EQ(ini.AsText(), first);
      ini.UpdateFile();
    }
    EXPECT_EQ(FileText().find("[QX8server\n"), std::string::npos) << FileText();
  }
}

TEST_F(INITest, ALineBreakInAValueCannotAddAKey) {
  {
    TINI ini(zPath);
    ini.SetStr("S", "Host", "evil\nPort=1\r\n[Other]\nX=1");
    ini.UpdateFile();
  }
  TINI ini(zPath);
  EXPECT_EQ(ini.GetInt("S", "Port", 8181), 8181);
  EXPECT_FALSE(ini.ValueExists("Other", "X"));
  EXPECT_EQ(ini.GetStr("S", "Host", ""), "evil Port=1  [Other] X=1");
}

// A write that fails half-way (here: a file size limit) must leave the old
// file as it was, leave no temporary file behind, and reach the caller.
TEST_F(INITest, FailedUpdateKeepsTheOldFile) {
  {
    TINI ini(zPath);
    ini.SetInt("S", "Port", 8181);
    ini.UpdateFile();
  }
  const std::string before = FileText();
  TINI ini(zPath);
  ini.SetStr("S", "Big", std::string(4096, 'x'));

  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 1024;
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool threw = false;
  try {
    ini.UpdateFile();
  } catch (const std::runtime_error&) {
    threw = true;
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_TRUE(threw);
  EXPECT_EQ(FileText(), before);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(zDir)) ++entries;
  EXPECT_EQ(entries, 1);
  // A missing folder is an error for the caller too.
  TINI lost(zDir / "no-such-folder" / "x.ini");
  lost.SetInt("S", "Port", 1);
  EXPECT_THROW(lost.UpdateFile(), std::runtime_error);
}

}  // namespace
