// The settings window, driven through its controls and handlers on the
// offscreen platform: what it reads and writes in the settings file, and
// how it reports the service's state and a restart. The service itself is
// a scripted backend here; QX8WWWcontrol_test restarts the real one.
#include "QXwwwMGR_main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTest>
#include <QTranslator>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kxApplicationInfo.h"
#include "kxFiles.h"
#include "kxINI.h"
#include "kxServiceManager.h"
#include "support/tempdir.h"
#include "support/testCertificates.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Answers for the window's service calls, and a record of stop and start.
class TScriptedService : public TServiceBackend {
 public:
  std::uint32_t Status(std::string_view) override { return Code; }
  bool Stop(std::string_view, TSvcFailure& aFailure) override {
    Calls.push_back("Stop");
    if (StopFailure.Kind != TSvcFailure::TKind::None) return aFailure = StopFailure, false;
    Code = kSvcStopped;
    return true;
  }
  bool Start(std::string_view, TSvcFailure& aFailure) override {
    Calls.push_back("Start");
    if (StartFailure.Kind != TSvcFailure::TKind::None) return aFailure = StartFailure, false;
    Code = kSvcRunning;
    return true;
  }

  std::uint32_t Code = kSvcRunning;
  TSvcFailure StopFailure;  // Kind None: it works
  TSvcFailure StartFailure;
  std::vector<std::string> Calls;
};

class ManagerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    zIni = gAppInfo->PRODini();
    fs::remove_all(zIni);
    fs::create_directories(zIni.parent_path());
    zSavedMessage = gMgrShowMessage;
    zSavedFolder = gMgrSelectFolder;
    zSavedFile = gMgrSelectFile;
    zSavedAsk = gMgrAskCollections;
    // No main server unless a test gives one.
    gMgrAskCollections = [](const std::string&, std::uint16_t) { return std::optional<TCollectionNames>(); };
    gMgrSelectFile = [this](QWidget*, const QString& aTitle, const QString&) {
      zChooserAsked.push_back(aTitle.toStdString());
      return zChooserAnswer;
    };
    gMgrShowMessage = [this](QWidget*, const QString& aText) { zMessages.push_back(aText.toStdString()); };
    gMgrSelectFolder = [this](QWidget*, const QString& aTitle, const QString& aStart) {
      zChooserAsked.push_back(aTitle.toStdString() + "|" + aStart.toStdString());
      return zChooserAnswer;
    };
    SetServiceBackend(zService);
  }
  void TearDown() override {
    SetServiceBackend(nullptr);
    gMgrShowMessage = zSavedMessage;
    gMgrSelectFolder = zSavedFolder;
    gMgrSelectFile = zSavedFile;
    gMgrAskCollections = zSavedAsk;
    fs::remove_all(zIni);
  }

  // A window as staff see it: created and shown, so its settings are loaded.
  std::unique_ptr<TfrmQXsmtpMGR> Shown() {
    auto form = std::make_unique<TfrmQXsmtpMGR>();
    form->show();
    return form;
  }
  std::string Stored(std::string_view aSection, std::string_view aKey) const {
    const TINI ini(zIni);
    return ini.ReadString(aSection, aKey, "<missing>");
  }
  static std::vector<int> Ticked(const TfrmQXsmtpMGR& aForm) {
    std::vector<int> ticked;
    for (int row = 0; row < aForm.lbCollections->count(); ++row)
      if (aForm.lbCollections->item(row)->checkState() == Qt::Checked)
        ticked.push_back(aForm.lbCollections->item(row)->data(Qt::UserRole).toInt());
    return ticked;
  }
  static void Tick(TfrmQXsmtpMGR& aForm, const std::vector<int>& aNumbers) {
    for (int row = 0; row < aForm.lbCollections->count(); ++row) {
      QListWidgetItem* item = aForm.lbCollections->item(row);
      const bool on = std::find(aNumbers.begin(), aNumbers.end(), item->data(Qt::UserRole).toInt()) != aNumbers.end();
      item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
  }

  fs::path zIni;
  std::shared_ptr<TScriptedService> zService = std::make_shared<TScriptedService>();
  std::vector<std::string> zMessages;
  std::vector<std::string> zChooserAsked;
  QString zChooserAnswer;
  TMgrShowMessage zSavedMessage;
  TMgrSelectFolder zSavedFolder;
  TMgrSelectFile zSavedFile;
  TMgrAskCollections zSavedAsk;
};

TEST_F(ManagerWindow, WithoutSettingsFileShowsTheDefaultsAndWritesNothing) {
  const auto form = Shown();
  EXPECT_EQ(form->windowTitle().toStdString(), R"("Quirolex "WWW Search" Server" Manager)");
  EXPECT_TRUE(form->OK());
  EXPECT_EQ(form->eQXhost->text(), "localhost");
  EXPECT_EQ(form->eQXhost->placeholderText(), "IP or DNS name");
  EXPECT_EQ(form->eQXport->text(), "16001");
  EXPECT_EQ(form->eHTTPport->text(), "8181");
  EXPECT_EQ(form->labFolder->text().toStdString(), (fs::path(gAppInfo->FolderBase()) / "Server" / "WWW").string());
  EXPECT_EQ(form->eMaxResults->text(), "100");
  EXPECT_TRUE(form->cbHideLost->isChecked());
  EXPECT_TRUE(form->cbHideOrdered->isChecked());
  ASSERT_EQ(form->lbCollections->count(), 32);
  for (int row = 0; row < 32; ++row) EXPECT_EQ(form->lbCollections->item(row)->text(), QString::number(row + 1));
  EXPECT_THAT(Ticked(*form), ElementsAre(1, 2, 3, 4));
  EXPECT_FALSE(fs::exists(zIni)) << "loading must not write the defaults";
  EXPECT_TRUE(fs::is_directory(gAppInfo->FolderLog())) << "the product's folder tree is created";
  EXPECT_TRUE(zMessages.empty());
}

// A number field is checked as it is typed: a text that is not a whole
// number within the setting's bounds is flagged beside the field with the
// reason, and a save is refused while one is (nothing written, the service
// left alone); a good one is saved as typed. "1600l" was once saved as the
// default 16001 without a word.
TEST_F(ManagerWindow, NumberFieldsAreCheckedAsTypedAndWrongOnesRefused) {
  struct TCase {
    QLineEdit* TfrmQXsmtpMGR::*Field;
    const char* Typed;
    std::string_view Section, Key;
    const char* Reason;  // beside the field; "" for a good value
  };
  const TCase cases[] = {
      {&TfrmQXsmtpMGR::eQXport, "1600l", "QX8server", "Port", "not a whole number"},
      {&TfrmQXsmtpMGR::eQXport, "abc", "QX8server", "Port", "not a whole number"},
      {&TfrmQXsmtpMGR::eQXport, "", "QX8server", "Port", "not a whole number"},
      {&TfrmQXsmtpMGR::eQXport, "99999", "QX8server", "Port", "must be from 1 to 65535"},
      {&TfrmQXsmtpMGR::eQXport, " 16002 ", "QX8server", "Port", ""},
      {&TfrmQXsmtpMGR::eHTTPport, "80a", "QX8_WWWservice", "Port", "not a whole number"},
      {&TfrmQXsmtpMGR::eHTTPport, "0", "QX8_WWWservice", "Port", "must be from 1 to 65535"},
      {&TfrmQXsmtpMGR::eHTTPport, "9090", "QX8_WWWservice", "Port", ""},
      {&TfrmQXsmtpMGR::eMaxResults, "many", "QX8_WWWservice", "MaxResults", "not a whole number"},
      {&TfrmQXsmtpMGR::eMaxResults, "10001", "QX8_WWWservice", "MaxResults", "must be from 1 to 10000"},
      {&TfrmQXsmtpMGR::eMaxResults, "250", "QX8_WWWservice", "MaxResults", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Key) + " typed '" + c.Typed + "'");
    fs::remove_all(zIni);
    zMessages.clear();
    zService->Calls.clear();
    const auto form = Shown();
    QLineEdit* edit = form.get()->*c.Field;
    edit->setText(c.Typed);
    const std::string reason = c.Reason;
    EXPECT_EQ(edit->accessibleDescription().toStdString(), reason);
    if (!reason.empty()) {
      const QList<QLabel*> labels = form->findChildren<QLabel*>();
      EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                              [&](QLabel* l) { return l->text().toStdString() == reason && l->isVisibleTo(form.get()); }))
          << "the reason is shown beside the field";
    }
    form->butRestartClick(form->butRestart);
    if (reason.empty()) {
      EXPECT_EQ(Stored(c.Section, c.Key), Trim(c.Typed));
      EXPECT_THAT(zMessages, ElementsAre(HasSubstr("and the Service restarted")));
    } else {
      EXPECT_FALSE(fs::exists(zIni)) << "a wrong field must not be saved";
      EXPECT_TRUE(zService->Calls.empty());
      EXPECT_THAT(zMessages, ElementsAre(std::string(kMgrNotValid)));
      // Mended, the flag goes and the save goes through.
      edit->setText("4242");
      EXPECT_EQ(edit->accessibleDescription().toStdString(), "");
      form->butRestartClick(form->butRestart);
      EXPECT_EQ(Stored(c.Section, c.Key), "4242");
    }
  }
}

TEST_F(ManagerWindow, EditedSettingsSurviveSaveAndReload) {
  {
    const auto form = Shown();
    form->eQXhost->setText("catalogue.school.example");
    form->cbHideLost->setChecked(true);
    form->cbHideOrdered->setChecked(false);
    Tick(*form, {2, 17});
    form->butRestartClick(form->butRestart);
  }
  EXPECT_EQ(Stored("QX8_WWWservice", "Collections"), "2,17");
  EXPECT_EQ(Stored("QX8_WWWservice", "HideLost"), "1");
  EXPECT_EQ(Stored("QX8_WWWservice", "HideOrdered"), "0");
  EXPECT_EQ(Stored("QX8server", "Host"), "catalogue.school.example");

  const auto again = Shown();
  EXPECT_EQ(again->eQXhost->text(), "catalogue.school.example");
  EXPECT_TRUE(again->cbHideLost->isChecked());
  EXPECT_FALSE(again->cbHideOrdered->isChecked());
  EXPECT_THAT(Ticked(*again), ElementsAre(2, 17));

  Tick(*again, {});  // no collection at all is kept as such
  again->butRestartClick(again->butRestart);
  EXPECT_EQ(Stored("QX8_WWWservice", "Collections"), "");
  EXPECT_TRUE(Ticked(*Shown()).empty());
}

TEST_F(ManagerWindow, FolderChooserChangesTheRootOnlyWhenAFolderIsChosen) {
  const auto form = Shown();
  const QString before = form->labFolder->text();
  zChooserAnswer = "";  // cancelled
  form->butFolderClick(form->butFolder);
  EXPECT_EQ(form->labFolder->text(), before);
  EXPECT_THAT(zChooserAsked, ElementsAre("Select folder to monitor|" + before.toStdString()));

  zChooserAnswer = "/srv/catalogue/www";
  form->butFolderClick(form->butFolder);
  EXPECT_EQ(form->labFolder->text(), "/srv/catalogue/www");
  form->butRestartClick(form->butRestart);
  EXPECT_EQ(Stored("QX8_WWWservice", "Root"), "/srv/catalogue/www");
}

// The two HTTPS files: chosen, checked as the service will check them, and
// saved for the service.
TEST_F(ManagerWindow, HTTPSFilesAreChosenCheckedAndSaved) {
  TTempDir folder("qxmgrtls");
  const TTestAuthority authority(folder.Path());
  const TTestPair pair = authority.Issue("site");
  const auto form = Shown();
  EXPECT_EQ(form->labTLS->text().toStdString(), "Plain HTTP (no certificate set)");

  zChooserAnswer = QString::fromStdString(pair.Cert.string());
  form->butTLSCertClick(form->butTLSCert);
  EXPECT_THAT(form->labTLS->text().toStdString(), HasSubstr("no key file"));
  zChooserAnswer = "";  // cancelled: unchanged
  form->butTLSKeyClick(form->butTLSKey);
  EXPECT_TRUE(form->eTLSKey->text().isEmpty());
  zChooserAnswer = QString::fromStdString(pair.Key.string());
  form->butTLSKeyClick(form->butTLSKey);
  EXPECT_THAT(form->labTLS->text().toStdString(), StartsWith("HTTPS with a certificate for localhost, valid until "));
  EXPECT_THAT(zChooserAsked, ElementsAre("Select the certificate file", "Select the key file", "Select the key file"));

  ::chmod(pair.Key.c_str(), 0644);  // a key others can read: the window says the service will refuse it
  form->butTLSKeyClick(form->butTLSKey);
  EXPECT_THAT(form->labTLS->text().toStdString(), HasSubstr("chmod 600"));

  form->butRestartClick(form->butRestart);
  EXPECT_EQ(Stored("QX8_WWWservice", "TLSCertFile"), pair.Cert.string());
  EXPECT_EQ(Stored("QX8_WWWservice", "TLSKeyFile"), pair.Key.string());
  const auto reloaded = Shown();
  EXPECT_EQ(reloaded->eTLSCert->text().toStdString(), pair.Cert.string());
}

// The list shows the names the main server gives its collections, asked at
// the address in the fields once loaded and again after a save; the
// settings keep the numbers. A main server that does not answer leaves the
// numbers.
TEST_F(ManagerWindow, CollectionsShowTheMainServersNames) {
  std::mutex asked_lock;
  std::vector<std::string> asked;  // guarded by asked_lock
  gMgrAskCollections = [&](const std::string& aHost, std::uint16_t aPort) -> std::optional<TCollectionNames> {
    std::scoped_lock lock(asked_lock);
    asked.push_back(aHost + ":" + std::to_string(aPort));
    if (aHost != "catalogue.school.example") return std::nullopt;
    TCollectionNames names;
    names[1] = "Fiction";
    names[16] = "Reference";
    return names;
  };
  const auto text = [](TfrmQXsmtpMGR& aForm, int aNumber) {
    return aForm.lbCollections->item(aNumber - 1)->text().toStdString();
  };
  const auto form = Shown();
  QTest::qWait(1200);  // two status ticks: an answer would be shown by now
  EXPECT_EQ(text(*form, 2), "2");
  form->eQXhost->setText("catalogue.school.example");
  form->eQXport->setText("16002");
  Tick(*form, {2, 17});
  form->butSaveClick(form->butSave);
  for (int i = 0; i < 100 && text(*form, 17) == "17"; ++i) QTest::qWait(50);
  EXPECT_EQ(text(*form, 2), "2 \u2013 Fiction");
  EXPECT_EQ(text(*form, 17), "17 \u2013 Reference");
  EXPECT_EQ(text(*form, 3), "3");
  EXPECT_THAT(Ticked(*form), ElementsAre(2, 17));
  EXPECT_EQ(Stored("QX8_WWWservice", "Collections"), "2,17");
  std::scoped_lock lock(asked_lock);
  EXPECT_THAT(asked, ElementsAre("localhost:16001", "catalogue.school.example:16002"));
}

// The file is shared with the service and edited by staff: a save changes
// the window's keys and nothing else, and replaces the file in one step.
TEST_F(ManagerWindow, SaveKeepsEveryOtherSectionAndKeyAndReplacesTheFileWhole) {
  const std::string before =
      "; edited by hand\n"
      "[QX8server]\nHost=old.example\nPort=16001\nTrace=1\nTestGap=5\nTestRetries=2\nToken=\n"
      "[QXwwwSVC]\nPort=8282\nHideLost=0\nMaxResults=50\nCollList=1,2,3,4,5,6,7,8\n"
      "[QX8_WWWservice]\nPort=8181\nExtra=kept as it was\n"
      "[Other]\nName=value with = sign\n";
  WriteFileAtomic(zIni, before);
  struct stat old {};
  ASSERT_EQ(stat(zIni.c_str(), &old), 0);

  const auto form = Shown();
  form->eHTTPport->setText("8383");
  form->butRestartClick(form->butRestart);

  const std::vector<std::tuple<std::string, std::string, std::string>> kept = {
      {"QX8server", "Trace", "1"},          {"QX8server", "TestGap", "5"},
      {"QX8server", "TestRetries", "2"},    {"QX8server", "Token", ""},
      {"QX8server", "Host", "old.example"}, {"QXwwwSVC", "Port", "8282"},
      {"QXwwwSVC", "HideLost", "0"},        {"QXwwwSVC", "MaxResults", "50"},
      {"QXwwwSVC", "CollList", "1,2,3,4,5,6,7,8"},
      {"QX8_WWWservice", "Extra", "kept as it was"},
      {"Other", "Name", "value with = sign"}};
  for (const auto& [section, key, value] : kept) EXPECT_EQ(Stored(section, key), value) << section << "/" << key;
  EXPECT_EQ(Stored("QX8_WWWservice", "Port"), "8383");
  std::string after;
  ASSERT_TRUE(ReadFileText(zIni, after));
  EXPECT_THAT(after, HasSubstr("; edited by hand"));

  struct stat now {};
  ASSERT_EQ(stat(zIni.c_str(), &now), 0);
  EXPECT_NE(now.st_ino, old.st_ino) << "the file must be replaced by a rename, not rewritten in place";
  for (const auto& entry : fs::directory_iterator(zIni.parent_path()))
    EXPECT_THAT(entry.path().filename().string(), ::testing::Not(HasSubstr(".tmp"))) << "temporary file left";
}

TEST_F(ManagerWindow, UnwritableSettingsFileIsReportedAndTheServiceIsLeftAlone) {
  const auto form = Shown();
  fs::create_directories(zIni / "in-the-way");  // the settings file cannot be replaced
  form->butRestartClick(form->butRestart);
  ASSERT_EQ(zMessages.size(), 1u);
  EXPECT_THAT(zMessages[0], StartsWith("The settings could NOT be saved\r\r"));
  EXPECT_THAT(zMessages[0], HasSubstr(zIni.string()));
  EXPECT_TRUE(zService->Calls.empty());
  EXPECT_TRUE(fs::exists(zIni / "in-the-way"));
}

// After a save, one message: the settings were saved, what became of the
// service and, where it was not restarted, the service manager's reason and
// what to do. The reason once went only to the terminal.
TEST_F(ManagerWindow, RestartSaysTheSettingsWereSavedAndWhyTheServiceWasNotRestarted) {
  using TKind = TSvcFailure::TKind;
  struct TCase {
    const char* Name;
    std::uint32_t Code;  // before the save
    TSvcFailure Stop, Start;
    std::vector<std::string> Calls;
    std::vector<std::string> Says;  // each in the one message
  };
  const TCase cases[] = {
      {"restarted", kSvcRunning, {}, {}, {"Stop", "Start"},
       {"The settings have been saved\r\rand the Service restarted"}},
      {"not installed", kSvcNoStatus, {}, {}, {},
       {"The settings have been saved.", "not installed on this computer", "Install the quirolex-www package"}},
      {"no right to stop", kSvcRunning,
       {TKind::NotAllowed, "user clerk may not control QX8_WWWservice.service"}, {}, {"Stop"},
       {"The settings have been saved, but the service was NOT restarted", "not allowed",
        "user clerk may not control QX8_WWWservice.service", "member of the quirolex group"}},
      {"stop failed", kSvcRunning, {TKind::Failed, "QX8_WWWservice did not stop within 30000 ms"}, {}, {"Stop"},
       {"The settings have been saved, but the service could NOT be stopped", "still uses the old settings",
        "did not stop within 30000 ms", "systemctl restart QX8_WWWservice"}},
      {"start failed", kSvcRunning, {}, {TKind::Failed, "QX8_WWWservice.service ended Stopped after StartUnit: failed (exit-code)"},
       {"Stop", "Start"},
       {"The settings have been saved, but the service did NOT start again", "the catalogue is off",
        "ended Stopped after StartUnit: failed (exit-code)", "web port"}},
      // Removed between the status read and the stop.
      {"gone meanwhile", kSvcRunning, {TKind::NotInstalled, "QX8_WWWservice is not installed"}, {}, {"Stop"},
       {"not installed on this computer"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(zIni);
    zMessages.clear();
    *zService = TScriptedService{};
    zService->Code = c.Code;
    zService->StopFailure = c.Stop;
    zService->StartFailure = c.Start;
    const auto form = Shown();
    form->butRestartClick(form->butRestart);
    ASSERT_EQ(zMessages.size(), 1u);
    EXPECT_THAT(zMessages[0], StartsWith("Service : QX8_WWWservice\r\rThe settings have been saved"));
    for (const std::string& said : c.Says) EXPECT_THAT(zMessages[0], HasSubstr(said));
    EXPECT_EQ(zService->Calls, c.Calls);
    EXPECT_EQ(Stored("QX8_WWWservice", "Port"), "8181") << "saved before the service is touched";
  }
}

// "Save" writes the settings and leaves the service alone; it refuses what
// "Save and restart" refuses.
TEST_F(ManagerWindow, SaveWritesWithoutTouchingTheService) {
  const struct {
    const char* Name;
    std::uint32_t Code;
    const char* Port;
    const char* Says;
  } cases[] = {
      {"running", kSvcRunning, "9090", "The service was not restarted: it keeps its present settings"},
      {"not installed", kSvcNoStatus, "9090", "not installed on this computer"},
      {"wrong port", kSvcRunning, "90x", "The settings are NOT valid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(zIni);
    zMessages.clear();
    *zService = TScriptedService{};
    zService->Code = c.Code;
    const auto form = Shown();
    form->eHTTPport->setText(c.Port);
    form->butSaveClick(form->butSave);
    ASSERT_EQ(zMessages.size(), 1u);
    EXPECT_THAT(zMessages[0], HasSubstr(c.Says));
    EXPECT_TRUE(zService->Calls.empty());
    EXPECT_EQ(Stored("QX8_WWWservice", "Port"), std::string(c.Port) == "90x" ? "<missing>" : c.Port);
  }
}

TEST_F(ManagerWindow, SettingsNotYetLoadedAreNeverSaved) {
  TfrmQXsmtpMGR form;  // never shown: nothing was read
  EXPECT_FALSE(form.OK());
  form.butRestartClick(form.butRestart);
  form.butSaveClick(form.butSave);
  EXPECT_THAT(zMessages, ElementsAre("The settings are NOT valid\r\rPlease adjust before saving",
                                     "The settings are NOT valid\r\rPlease adjust before saving"));
  EXPECT_FALSE(fs::exists(zIni));
  EXPECT_TRUE(zService->Calls.empty());
}

TEST_F(ManagerWindow, HeaderLineFollowsTheServiceTwiceASecond) {
  const auto form = Shown();
  EXPECT_EQ(form->Timer->interval(), 500);
  EXPECT_TRUE(form->Timer->isActive());
  const std::string prefix = "Quirolex WWW Search: ";
  for (const auto& [code, text] : std::vector<std::pair<std::uint32_t, std::string>>{
           {kSvcRunning, "running"}, {kSvcStopped, "stopped"}, {kSvcNoStatus, "not installed"}}) {
    zService->Code = code;
    for (int i = 0; i < 40 && form->labStatus->text().toStdString() != prefix + text; ++i) QTest::qWait(50);
    EXPECT_EQ(form->labStatus->text().toStdString(), prefix + text);
    // Only an installed service can be restarted; saving is always there.
    EXPECT_EQ(form->butRestart->isVisibleTo(form.get()), code != kSvcNoStatus) << text;
    EXPECT_TRUE(form->butSave->isVisibleTo(form.get()));
  }
  EXPECT_TRUE(form->Timer->isActive());
}

// Every text stays whole, at the design's font size and at a large one.
TEST_F(ManagerWindow, LayoutGrowsWithTheFontAndClipsNoText) {
  const QFont original = QApplication::font();
  for (const int pixels : {12, 22}) {
    QFont font = original;
    font.setPixelSize(pixels);
    QApplication::setFont(font);
    const auto form = Shown();
    form->labStatus->setText("Quirolex WWW Search: not installed");
    // The copy's longest line: a harvest of a large catalogue under way.
    form->labCopy->setText(MgrCopyLine({.Phase = TCatalogueCopy::TPhase::Fetching,
                                        .Titles = 100000,
                                        .Position = 123456,
                                        .Highest = 250000}));
    QApplication::processEvents();
    if (pixels == 12) {
      EXPECT_EQ(form->size(), QSize(452, 656 + 112));  // the original window and the HTTPS panel
    }
    const QRect inside = form->rect();
    for (QWidget* child : form->findChildren<QWidget*>()) {
      if (!child->isVisible() || qobject_cast<QFrame*>(child) == nullptr) continue;
      const QRect at(child->mapTo(form.get(), QPoint(0, 0)), child->size());
      EXPECT_TRUE(inside.contains(at)) << child->metaObject()->className() << " at " << pixels << " px";
      auto* label = qobject_cast<QLabel*>(child);
      if (!label || label == form->labFolder) continue;
      const QSize need = label->minimumSizeHint();
      const int height = label->wordWrap() ? label->heightForWidth(label->width()) : need.height();
      EXPECT_GE(label->width(), label->wordWrap() ? 0 : need.width()) << label->text().toStdString() << " at " << pixels;
      EXPECT_GE(label->height(), height) << label->text().toStdString() << " at " << pixels;
    }
    for (QWidget* box : std::initializer_list<QWidget*>{form->cbHideLost, form->cbHideOrdered})
      EXPECT_GE(box->width(), box->sizeHint().width()) << pixels;
  }
  QApplication::setFont(original);
}

// Every text the window shows, in creation order: labels, buttons and
// their hints, empty-field hints; the folder (a path) left out.
std::vector<std::string> WindowTexts(TfrmQXsmtpMGR& aForm) {
  std::vector<std::string> texts;
  for (QWidget* child : aForm.findChildren<QWidget*>()) {
    if (child == aForm.labFolder) continue;
    if (auto* label = qobject_cast<QLabel*>(child)) texts.push_back(label->text().toStdString());
    if (auto* button = qobject_cast<QAbstractButton*>(child)) texts.push_back(button->text().toStdString());
    if (auto* edit = qobject_cast<QLineEdit*>(child)) texts.push_back(edit->placeholderText().toStdString());
    texts.push_back(child->toolTip().toStdString());
  }
  return texts;
}

// With the desktop in another language the window speaks it, from the .qm
// files the build made, and its longer texts still fit.
TEST_F(ManagerWindow, FollowsTheDesktopsLanguage) {
  struct {
    const char* language;
    const char* heading;
    const char* status;
    const char* notValid;
  } cases[] = {
      {"fr", "Serveur Quirolex ...", "Quirolex WWW Search : non installé",
       "Les réglages ne sont PAS valides\r\rCorrigez-les avant d'enregistrer"},
      {"de", "Quirolex-Server ...", "Quirolex WWW Search: nicht installiert",
       "Die Einstellungen sind NICHT gültig\r\rBitte vor dem Speichern korrigieren"},
      {"es", "Servidor Quirolex ...", "Quirolex WWW Search: no instalado",
       "La configuración NO es válida\r\rCorríjala antes de guardar"},
  };
  zService->Code = kSvcNoStatus;
  std::vector<std::string> inEnglish;
  {
    const auto form = Shown();
    inEnglish = WindowTexts(*form);
  }
  // Texts that read the same in every one of these languages.
  const std::set<std::string> same = {"", "Port", "Host", "HTTPS ...", "...", "Quirolex WWW Search: %1"};
  const TTLSStatus ready{TTLSStatus::TKind::Ready, "catalogue.school.example", "2027-03-01", ""};
  const TCatalogueCopy whole{TCatalogueCopy::TPhase::Whole, 1546, 0, 0, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    QTranslator translator;
    ASSERT_TRUE(translator.load(QLocale(c.language), "QX8_WWWmgr", "_", QX_MGR_QM_DIR));
    QApplication::installTranslator(&translator);
    {
      TfrmQXsmtpMGR unread;  // never shown: a save is refused
      unread.butRestartClick(unread.butRestart);
      const auto form = Shown();
      form->TimerTimer(form->Timer);
      QApplication::processEvents();
      EXPECT_EQ(form->Label1->text().toStdString(), c.heading);
      EXPECT_EQ(form->labStatus->text().toStdString(), c.status);
      ASSERT_FALSE(zMessages.empty());
      EXPECT_EQ(zMessages.back(), c.notValid);
      // Nothing stays English: the lines of the copy and of HTTPS too,
      // whose facts come from outside the window.
      const std::vector<std::string> texts = WindowTexts(*form);
      ASSERT_EQ(texts.size(), inEnglish.size());
      for (std::size_t i = 0; i < texts.size(); ++i) {
        if (same.contains(inEnglish[i])) continue;
        EXPECT_NE(texts[i], inEnglish[i]) << "untranslated";
      }
      for (const QString& line : {MgrTLSLine(ready), MgrCopyLine(whole)}) {
        EXPECT_FALSE(line.startsWith("HTTPS with") || line.startsWith("Catalogue copy")) << line.toStdString();
        EXPECT_TRUE(line.contains("546") || line.contains("catalogue.school.example")) << line.toStdString();
      }
      form->butSaveClick(form->butSave);
      EXPECT_THAT(zMessages.back(), ::testing::Not(HasSubstr("The settings have been saved")));
      for (QLabel* label : form->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->wordWrap()) continue;
        EXPECT_GE(label->width(), label->minimumSizeHint().width()) << label->text().toStdString();
      }
      for (QWidget* box : std::initializer_list<QWidget*>{form->cbHideLost, form->cbHideOrdered})
        EXPECT_GE(box->width(), box->sizeHint().width());
    }
    QApplication::removeTranslator(&translator);
  }
  const auto english = Shown();
  EXPECT_EQ(english->Label1->text().toStdString(), "Quirolex Server ...");
}

}  // namespace
