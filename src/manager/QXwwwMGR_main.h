// TfrmQXsmtpMGR: the manager's one window. Staff edit the main server's
// address and the web settings, save them and restart the web service; the
// header line shows the service's state, read twice a second.
//
// The controls are public, as on a designer form, so tests can fill and
// read them. The settings logic lives in TMgrSettings; this class only
// copies values between it and the controls. Message boxes and the folder
// chooser go through gMgrShowMessage and gMgrSelectFolder, which tests
// replace to answer them.
//
// Lives on the GUI thread; the restart blocks it until the service has
// stopped and started again (the status timer waits meanwhile).
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QString>
#include <QTimer>
#include <QToolButton>
#include <vector>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "QXwwwMGR_mainCollections.h"
#include "QXwwwMGR_mainCopy.h"
#include "QXwwwMGR_mainSettings.h"

// "Quirolex "WWW Search" Server" Manager: the application's title, in the
// language of the translator installed when it is asked for.
QString MgrTitle();
// The window's lines about the catalogue copy ("Catalogue copy: 1,546
// titles, whole catalogue as of 14 Dec 2026 16:40") and the HTTPS files, in
// the language of the installed translator, numbers and dates as QLocale's
// default writes them.
QString MgrCopyLine(const TCatalogueCopy& aCopy);
QString MgrTLSLine(const TTLSStatus& aStatus);

// Shows aText (lines broken by "\r") in a modal message box over aParent.
using TMgrShowMessage = std::function<void(QWidget* aParent, const QString& aText)>;
// Asks for a folder, starting at aStart; "" when the chooser was cancelled.
using TMgrSelectFolder = std::function<QString(QWidget* aParent, const QString& aTitle, const QString& aStart)>;
extern TMgrShowMessage gMgrShowMessage;    // default: QMessageBox
extern TMgrSelectFolder gMgrSelectFolder;  // default: QFileDialog::getExistingDirectory
// Asks for a file, starting at aStart; "" when the chooser was cancelled.
using TMgrSelectFile = TMgrSelectFolder;
extern TMgrSelectFile gMgrSelectFile;  // default: QFileDialog::getOpenFileName
// Asks the main server at aHost:aPort for its collections' names; runs on a
// thread of the window's own.
using TMgrAskCollections = std::function<std::optional<TCollectionNames>(const std::string& aHost, std::uint16_t aPort)>;
extern TMgrAskCollections gMgrAskCollections;  // default: AskCollectionNames, a few seconds at most

class TfrmQXsmtpMGR : public QWidget {
  Q_OBJECT

 public:
  // Builds the controls and runs FormCreate.
  explicit TfrmQXsmtpMGR(QWidget* aParent = nullptr);
  ~TfrmQXsmtpMGR() override;

  // The window's event handlers; aSender is the control that raised them.
  void FormCreate(QObject* aSender);
  void FormShow(QObject* aSender);
  void FormDestroy(QObject* aSender);
  void TimerTimer(QObject* aSender);
  void butFolderClick(QObject* aSender);
  // The HTTPS file choosers; the status line follows every change.
  void butTLSCertClick(QObject* aSender);
  void butTLSKeyClick(QObject* aSender);
  void butRestartClick(QObject* aSender);
  // Saves without touching the service.
  void butSaveClick(QObject* aSender);
  void xxValidate(QObject* aSender);

  // The settings have been loaded, so a save writes what staff saw.
  bool OK() const { return zOK; }

  QFrame* panHeader;
  QToolButton* butSave;
  QToolButton* butRestart;  // shown only where the service is installed
  QLabel* labStatus;
  QLabel* labCopy;  // "Catalogue copy: N titles, newest ..."
  QFrame* panQXserver;
  QLabel* Label1;
  QLineEdit* eQXhost;
  QLineEdit* eQXport;
  QFrame* panWebServer;
  QLineEdit* eHTTPport;
  QLabel* labFolder;
  QToolButton* butFolder;
  // HTTPS: the certificate and key files, and what the service will make
  // of them.
  QFrame* panHTTPS;
  QLineEdit* eTLSCert;
  QToolButton* butTLSCert;
  QLineEdit* eTLSKey;
  QToolButton* butTLSKey;
  QLabel* labTLS;
  QFrame* panWebParams;
  QLineEdit* eMaxResults;
  QCheckBox* cbHideLost;
  QCheckBox* cbHideOrdered;
  QListWidget* lbCollections;
  QTimer* Timer;

 protected:
  void showEvent(QShowEvent* aEvent) override;
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

 private:
  void xBuild();
  void xLoadSettings();
  TMgrSettings xFromControls() const;
  void xToControls(const TMgrSettings& aSettings);
  void xShowTLS();
  // Writes the controls to the settings file; false, with the reason shown,
  // when they are not valid or the file cannot be written.
  bool xSave();
  // The settings file, PRODini of gAppInfo.
  static std::filesystem::path xIniFile();

  // Checks the number fields as typed: the reason beside a wrong one, the
  // field's note beside a good one. False while one is wrong.
  bool xCheckFields();
  struct TCheckedField {
    TMgrField Field;
    QLineEdit* Edit;
    QLabel* Note;
    QString NoteText;  // shown while the field is good
  };
  std::vector<TCheckedField> zChecked;

  // The collections' names: asked of the main server after each load and
  // save, picked up by the status timer.
  void xAskCollectionNames();
  void xShowCollectionNames();
  struct TNamesAnswer {
    std::mutex Lock;
    std::optional<TCollectionNames> Names;  // guarded by Lock
    bool Done = false;                      // guarded by Lock
  };
  TCollectionNames zNames;  // the last names the main server gave
  bool zAskAgain = false;   // the address changed while an answer was awaited
  std::shared_ptr<TNamesAnswer> zAnswer;

  bool zOK = false;
  unsigned zCopyTicks = 0;  // status timer ticks, for the copy line's slower pace
  // Last: joined first when the window goes, while the rest still exists.
  std::jthread zAsking;
};
