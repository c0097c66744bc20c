/*
 * Builds and runs the settings window. xBuild lays out coloured panels of controls sized to the
 * desktop font, and the constructor then runs FormCreate; each non-spontaneous show loads the
 * settings file into the controls, validates the number fields and starts a background request for
 * the collections' names. Values move between the controls and TMgrSettings only through
 * xToControls and xFromControls, and every save goes through xSave, which refuses while zOK is
 * false or a number field is wrong. A 500 ms timer polls the service state, applies the names that
 * the worker thread left in a shared, mutex-guarded TNamesAnswer, and on every twentieth tick
 * rereads the catalogue copy file. Message boxes, choosers and the names request go through
 * replaceable global function objects.
 */
#include "QXwwwMGR_main.h"
#include "QXwwwMGR_mainCopy.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QEvent>
#include <QFileDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QShowEvent>
#include <QVBoxLayout>
#include <exception>
#include <optional>

#include "QXwwwMGR_mainPictures.h"
#include "kxApplicationInfo.h"
#include "kxLog.h"
#include "kxServiceManager.h"
#include "kxStrings.h"

// The translation is looked up on every call, so the title follows whichever translator is
// installed at that moment; the raw string keeps the nested quotes.
QString MgrTitle() { return TfrmQXsmtpMGR::tr(R"("Quirolex "WWW Search" Server" Manager)"); }

QString MgrCopyLine(const TCatalogueCopy& aCopy) {
  using TPhase = TCatalogueCopy::TPhase;
  // With no copy there is no count to give, so this one fixed line replaces every other form.
  if (aCopy.Phase == TPhase::None) return TfrmQXsmtpMGR::tr("Catalogue copy: none");
  QLocale locale;
  // Clearing OmitGroupSeparator forces group separators, so 1546 becomes "1,546" in an English
  // locale.
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  const auto number = [&](long long aValue) { return locale.toString(static_cast<qlonglong>(aValue)); };
  // When holds seconds since the epoch and is shown in local time with the pattern day, short
  // month, year, hours:minutes.
  const auto when = [&](std::time_t aWhen) {
    return locale.toString(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(aWhen)), "d MMM yyyy HH:mm");
  };
  // Only a count of exactly 1 takes the singular; 0 and every other count use "%1 titles".
  const QString titles = aCopy.Titles == 1
                             ? TfrmQXsmtpMGR::tr("Catalogue copy: 1 title")
                             : TfrmQXsmtpMGR::tr("Catalogue copy: %1 titles").arg(number(aCopy.Titles));
  switch (aCopy.Phase) {
    case TPhase::Fetching:
      // A positive Highest is an estimate of the last record: Position 1200 and Highest 5000 give
      // "record 1,200 of about 5,000"; with Highest 0 only the position is shown.
      if (aCopy.Highest > 0)
        return TfrmQXsmtpMGR::tr("%1, fetching the whole catalogue: record %2 of about %3")
            .arg(titles, number(aCopy.Position), number(aCopy.Highest));
      return TfrmQXsmtpMGR::tr("%1, fetching the whole catalogue: record %2").arg(titles, number(aCopy.Position));
    case TPhase::Whole: return TfrmQXsmtpMGR::tr("%1, whole catalogue as of %2").arg(titles, when(aCopy.When));
    // Seen with When 0 leaves the switch and ends as the bare count line below.
    case TPhase::Seen:
      if (aCopy.When > 0) return TfrmQXsmtpMGR::tr("%1, newest %2").arg(titles, when(aCopy.When));
      break;
    case TPhase::None: break;
  }
  // Reached by Seen without a time, and by any phase value outside the enum.
  return titles;
}

QString MgrTLSLine(const TTLSStatus& aStatus) {
  using TKind = TTLSStatus::TKind;
  const QString name = QString::fromStdString(aStatus.Name);
  const QString until = QString::fromStdString(aStatus.Until);
  // Refused is the only kind that does not return inside the switch; it, and any value outside the
  // enum, fall to the refusal line below.
  switch (aStatus.Kind) {
    case TKind::Plain: return TfrmQXsmtpMGR::tr("Plain HTTP (no certificate set)");
    case TKind::NoCertificate: return TfrmQXsmtpMGR::tr("HTTPS not used: a key file is set but no certificate file");
    case TKind::NoKey: return TfrmQXsmtpMGR::tr("HTTPS not used: a certificate file is set but no key file");
    case TKind::Ready: return TfrmQXsmtpMGR::tr("HTTPS with a certificate for %1, valid until %2").arg(name, until);
    case TKind::ReadyKeyHidden:
      return TfrmQXsmtpMGR::tr("HTTPS with a certificate for %1, valid until %2 (the key is readable by the "
                               "service only)")
          .arg(name, until);
    case TKind::Refused: break;
  }
  // The refusal's own sentence names files and what is wrong with them.
  return TfrmQXsmtpMGR::tr("HTTPS not used, the service will not start: %1").arg(QString::fromStdString(aStatus.Why));
}

// The window's texts break lines with "\r", which this default turns into "\n" for the message
// box; exec blocks until OK is pressed.
TMgrShowMessage gMgrShowMessage = [](QWidget* aParent, const QString& aText) {
  QString text = aText;
  text.replace('\r', '\n');
  QMessageBox box(QMessageBox::Information, MgrTitle(), text, QMessageBox::Ok, aParent);
  box.exec();
};

// QFileDialog returns an empty string when the chooser is cancelled, which is what the callers
// test for.
TMgrSelectFolder gMgrSelectFolder = [](QWidget* aParent, const QString& aTitle, const QString& aStart) {
  return QFileDialog::getExistingDirectory(aParent, aTitle, aStart);
};

// Runs on the worker thread and builds its own TQXcomms for each request, so it shares no
// connection object with the GUI thread.
TMgrAskCollections gMgrAskCollections = [](const std::string& aHost, std::uint16_t aPort) {
  // Short limits: a main server that is off only leaves the numbers, and a
  // closing window waits for this request.
  TQXcomms comms;
  // The current limits are copied and only the two timeouts changed, so every other limit keeps
  // its value.
  TQXlimits limits = comms.Limits();
  limits.ConnectTimeout = std::chrono::seconds(2);
  limits.TotalTimeout = std::chrono::seconds(5);
  comms.SetLimits(limits);
  return AskCollectionNames(comms, aHost, aPort);
};

// The filter is translated in the window's context; its ";;" separates the two choices the dialog
// offers.
TMgrSelectFile gMgrSelectFile = [](QWidget* aParent, const QString& aTitle, const QString& aStart) {
  return QFileDialog::getOpenFileName(aParent, aTitle, aStart,
                                      TfrmQXsmtpMGR::tr("PEM files (*.pem *.crt *.key);;All files (*)"));
};

namespace {

// The status line, plain: "Quirolex WWW Search: running".
QString StatusLine(std::uint32_t aCode) {
  // The service's states, in the desktop's language; by code, 0 last.
  static const char* const kStates[] = {
      QT_TRANSLATE_NOOP("TfrmQXsmtpMGR", "not installed"), QT_TRANSLATE_NOOP("TfrmQXsmtpMGR", "stopped"),
      QT_TRANSLATE_NOOP("TfrmQXsmtpMGR", "starting"),      QT_TRANSLATE_NOOP("TfrmQXsmtpMGR", "stopping"),
      QT_TRANSLATE_NOOP("TfrmQXsmtpMGR", "running"),       QT_TRANSLATE_NOOP("TfrmQXsmtpMGR", "resuming"),
      QT_TRANSLATE_NOOP("TfrmQXsmtpMGR", "pausing"),       QT_TRANSLATE_NOOP("TfrmQXsmtpMGR", "paused")};
  // Codes outside the table show index 0: a code of 9 reads "not installed". QT_TRANSLATE_NOOP
  // only marks the strings for extraction; the lookup happens at runtime in translate on the next
  // line.
  const char* state = aCode < std::size(kStates) ? kStates[aCode] : kStates[0];
  return TfrmQXsmtpMGR::tr("Quirolex WWW Search: %1").arg(QCoreApplication::translate("TfrmQXsmtpMGR", state));
}

// "\r" breaks the lines; gMgrShowMessage turns them into newlines.
QString NotValidMessage() { return TfrmQXsmtpMGR::tr("The settings are NOT valid\r\rPlease adjust before saving"); }

// After a save with a restart: one message that the settings were saved,
// what became of the service, why, and what to do about it.
QString RestartMessage(const TMgrRestart& aRestart) {
  using TKind = TMgrRestart::TKind;
  // Only the NotStopped and NotStarted cases below put Why into their text.
  const QString why = QString::fromStdString(aRestart.Failure.Why);
  switch (aRestart.Kind) {
    case TKind::Restarted:
      return TfrmQXsmtpMGR::tr(
          "Service : QX8_WWWservice\r\rThe settings have been saved\r\rand the Service restarted");
    case TKind::NotInstalled:
      return TfrmQXsmtpMGR::tr(
          "Service : QX8_WWWservice\r\rThe settings have been saved.\r\rThe service is not installed on this "
          "computer, so it was not restarted. Install the quirolex-www package (or start QX8_WWW) and it "
          "will use the new settings.");
    case TKind::NotStopped:
    case TKind::NotStarted:
      break;
  }
  // Tested before the kind, so a refusal by permission on either the stop or the start gets this
  // one message.
  if (aRestart.Failure.Kind == TSvcFailure::TKind::NotAllowed)
    return TfrmQXsmtpMGR::tr(
               "Service : QX8_WWWservice\r\rThe settings have been saved, but the service was NOT restarted: "
               "you are not allowed to stop or start it.\r\r%1\r\rIt keeps the old settings until it is "
               "restarted. Ask someone who may (root) to restart it, or open this window as a member of the "
               "quirolex group.")
        .arg(why);
  // Whatever is left after this test is NotStarted, or a kind outside the enum.
  if (aRestart.Kind == TKind::NotStopped)
    return TfrmQXsmtpMGR::tr(
               "Service : QX8_WWWservice\r\rThe settings have been saved, but the service could NOT be "
               "stopped, so it still uses the old settings.\r\r%1\r\rRestart it by hand (sudo systemctl "
               "restart QX8_WWWservice) and it will use the new settings.")
        .arg(why);
  return TfrmQXsmtpMGR::tr(
             "Service : QX8_WWWservice\r\rThe settings have been saved, but the service did NOT start again: "
             "the catalogue is off.\r\r%1\r\rCheck the web port (another program may use it) and the HTTPS "
             "files, then press \"Save and restart\" again.")
      .arg(why);
}
// The status timer's period; twenty ticks of it make the copy line's 10 seconds.
constexpr int kTimerInterval = 500;  // ms
// The HTTPS panel comes on top of the window's original 656 pixels.
constexpr int kHTTPSPanelHeight = 112;

// The explicit length lets a string_view without a terminating null be converted; S returns UTF-8
// through toStdString.
QString Q(std::string_view aText) { return QString::fromUtf8(aText.data(), static_cast<qsizetype>(aText.size())); }
std::string S(const QString& aText) { return aText.toStdString(); }

// The window was drawn for a 12-pixel system font; every size and font in
// it grows and shrinks with the font this desktop actually uses.
class TScale {
 public:
  // The factor is the actual font's pixel size over 12: a 15-pixel font gives 1.25, so Px(452) is
  // 565.
  TScale() : zFactor(QFontInfo(QApplication::font()).pixelSize() / 12.0) {}
  int Px(int aDesignPixels) const { return qRound(aDesignPixels * zFactor); }
  QFont Font(int aDesignPixels, bool aBold) const {
    QFont font = QApplication::font();
    // At least 1 pixel, because QFont rejects a pixel size below 1.
    font.setPixelSize(std::max(1, Px(aDesignPixels)));
    font.setBold(aBold);
    return font;
  }

 private:
  double zFactor;
};

// The widget's palette is copied, one role changed and set back, so only this widget changes.
void Colour(QWidget* aWidget, QPalette::ColorRole aRole, const char* aName) {
  QPalette palette = aWidget->palette();
  palette.setColor(aRole, QColor(aName));
  aWidget->setPalette(palette);
}

// A QFrame paints its Window colour only when it fills its background automatically.
QFrame* Panel(QWidget* aParent, const char* aName, const char* aColour, int aHeight) {
  auto* panel = new QFrame(aParent);
  panel->setObjectName(aName);
  panel->setAutoFillBackground(true);
  Colour(panel, QPalette::Window, aColour);
  panel->setMinimumHeight(aHeight);
  return panel;
}

QLabel* Text(QWidget* aParent, const QString& aText, const QFont& aFont, const char* aColour) {
  auto* label = new QLabel(aText, aParent);
  label->setFont(aFont);
  Colour(label, QPalette::WindowText, aColour);
  return label;
}

// The icon takes four fifths of the square button, by integer division: a 50-pixel button gets a
// 40-pixel icon.
QToolButton* PictureButton(QWidget* aParent, const QPixmap& aPicture, const QString& aHint, int aSize) {
  auto* button = new QToolButton(aParent);
  button->setIcon(QIcon(aPicture));
  button->setIconSize(QSize(aSize * 4 / 5, aSize * 4 / 5));
  button->setFixedSize(aSize, aSize);
  button->setToolTip(aHint);
  return button;
}

}  // namespace

// The controls must exist before anything touches them; the settings are loaded only later, when
// the window is shown.
TfrmQXsmtpMGR::TfrmQXsmtpMGR(QWidget* aParent) : QWidget(aParent) {
  xBuild();
  FormCreate(this);
}

TfrmQXsmtpMGR::~TfrmQXsmtpMGR() { FormDestroy(this); }

void TfrmQXsmtpMGR::xBuild() {
  const TScale scale;
  const QFont heading = scale.Font(16, true);
  const QFont fieldLabel = scale.Font(14, true);
  const QFont note = scale.Font(12, false);
  // Zero margins and spacing let the panels' colours meet each other and reach the window's edges.
  auto* window = new QVBoxLayout(this);
  window->setContentsMargins(0, 0, 0, 0);
  window->setSpacing(0);

  // One row of a panel: bold label, edit of the design width, note. A
  // number field's note gives way to the reason while its text is wrong.
  const auto field = [&](QGridLayout* aGrid, int aRow, const QString& aLabel, int aWidth, const QString& aNote,
                         std::optional<TMgrField> aNumber = std::nullopt) {
    // The label and note are parented to the panel that owns the grid; the buddy lets the label's
    // shortcut move focus to the edit.
    QLabel* label = Text(aGrid->parentWidget(), aLabel, fieldLabel, "firebrick");
    aGrid->addWidget(label, aRow, 0);
    auto* edit = new QLineEdit(aGrid->parentWidget());
    edit->setFont(note);
    edit->setFixedWidth(scale.Px(aWidth));
    // Mouse presses and focus on this edit reach eventFilter, which calls xxValidate.
    edit->installEventFilter(this);
    label->setBuddy(edit);
    auto* row = new QHBoxLayout;
    row->setSpacing(scale.Px(6));
    row->addWidget(edit);
    QLabel* noteLabel = Text(aGrid->parentWidget(), aNote, note, "darkviolet");
    row->addWidget(noteLabel);
    row->addStretch(1);
    aGrid->addLayout(row, aRow, 1, 1, 3);
    // Only fields given a TMgrField are checked as typed; the host field is given none.
    if (aNumber) {
      zChecked.push_back({*aNumber, edit, noteLabel, aNote});
      // Each change rechecks every checked field, not just this one.
      connect(edit, &QLineEdit::textChanged, this, [this] { xCheckFields(); });
    }
    return edit;
  };
  // The heading spans all four columns; stretching only column 3 keeps columns 0 to 2 at their
  // natural width.
  const auto grid = [&](QFrame* aPanel, const QString& aHeading, QLabel** aHeadingLabel = nullptr) {
    auto* layout = new QGridLayout(aPanel);
    layout->setContentsMargins(scale.Px(10), scale.Px(6), scale.Px(10), scale.Px(6));
    layout->setHorizontalSpacing(scale.Px(8));
    layout->setColumnStretch(3, 1);
    QLabel* label = Text(aPanel, aHeading, heading, "darkblue");
    layout->addWidget(label, 0, 0, 1, 4);
    if (aHeadingLabel) *aHeadingLabel = label;
    return layout;
  };

  panHeader = Panel(this, "panHeader", "lavenderblush", scale.Px(65));
  auto* header = new QHBoxLayout(panHeader);
  header->setContentsMargins(scale.Px(8), scale.Px(6), scale.Px(8), scale.Px(6));
  // A labelled button: the arrows alone read as "refresh".
  butRestart = new QToolButton(panHeader);
  butRestart->setIcon(QIcon(DrawRestartPicture()));
  butRestart->setIconSize(QSize(scale.Px(28), scale.Px(28)));
  butRestart->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  butRestart->setText(tr("Save and restart"));
  butRestart->setFont(scale.Font(13, true));
  butRestart->setToolTip(tr("Save Settings and Restart the Service"));
  butSave = new QToolButton(panHeader);
  butSave->setToolButtonStyle(Qt::ToolButtonTextOnly);
  butSave->setText(tr("Save"));
  // Same font as the restart button, and at least its height, although this button has no icon.
  butSave->setFont(butRestart->font());
  butSave->setToolTip(tr("Save the settings without restarting the service"));
  butSave->setMinimumHeight(butRestart->sizeHint().height());
  // The status line starts as "not installed" until the timer's first read replaces it.
  labStatus = Text(panHeader, StatusLine(kSvcNoStatus), heading, "brown");
  labStatus->setWordWrap(true);
  // A default copy until the timer's first tick reads the copy file.
  labCopy = Text(panHeader, MgrCopyLine({}), note, "darkgreen");
  labCopy->setWordWrap(true);  // "..., fetching the whole catalogue: record ..." is wider than the window
  auto* lines = new QVBoxLayout();
  lines->addWidget(labStatus);
  lines->addWidget(labCopy);
  header->addWidget(butSave);
  header->addWidget(butRestart);
  header->addLayout(lines, 1);
  window->addWidget(panHeader);

  panQXserver = Panel(this, "panQXserver", "cornsilk", scale.Px(104));
  QGridLayout* server = grid(panQXserver, tr("Quirolex Server ..."), &Label1);
  eQXhost = field(server, 1, tr("Host"), 265, tr("(IP or DNS name)"));
  eQXhost->setPlaceholderText(tr("IP or DNS name"));
  eQXport = field(server, 2, tr("Port"), 113, tr("(Default 16001)"), TMgrField::QXport);
  window->addWidget(panQXserver);

  panWebServer = Panel(this, "panWebServer", "cornsilk", scale.Px(152));
  QGridLayout* web = grid(panWebServer, tr("Web Server ..."));
  eHTTPport = field(web, 1, tr("Web Server Listening Port"), 89, tr("(Default 8181)"), TMgrField::HTTPport);
  web->addWidget(Text(panWebServer, tr(R"(Web Server "Root" Folder)"), fieldLabel, "firebrick"), 2, 0, 1, 4);
  auto* folderRow = new QHBoxLayout;
  folderRow->setSpacing(scale.Px(8));
  butFolder = PictureButton(panWebServer, DrawFolderPicture(), tr(R"(Select the folder used as the "Web Root")"),
                            scale.Px(50));
  // A placeholder text that xToControls replaces with the saved folder.
  labFolder = Text(panWebServer, "folder", note, "forestgreen");
  // A long path wraps instead of widening the window.
  labFolder->setWordWrap(true);
  labFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The Ignored horizontal policy keeps a long path from raising the window's minimum width.
  labFolder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  folderRow->addWidget(butFolder);
  folderRow->addWidget(labFolder, 1);
  web->addLayout(folderRow, 3, 0, 1, 4);
  window->addWidget(panWebServer);

  // The same panel height is added to the window's design height in the resize at the end.
  panHTTPS = Panel(this, "panHTTPS", "cornsilk", scale.Px(kHTTPSPanelHeight));
  QGridLayout* https = grid(panHTTPS, tr("HTTPS ..."));
  const auto fileRow = [&](int aRow, const QString& aLabel, const QString& aHint, QLineEdit** aEdit,
                           QToolButton** aButton) {
    https->addWidget(Text(panHTTPS, aLabel, fieldLabel, "firebrick"), aRow, 0);
    *aEdit = new QLineEdit(panHTTPS);
    (*aEdit)->setFont(note);
    (*aEdit)->setPlaceholderText(tr("none: plain HTTP"));
    (*aEdit)->installEventFilter(this);
    *aButton = new QToolButton(panHTTPS);
    (*aButton)->setText("...");
    (*aButton)->setToolTip(aHint);
    auto* row = new QHBoxLayout;
    row->setSpacing(scale.Px(6));
    row->addWidget(*aEdit, 1);
    row->addWidget(*aButton);
    https->addLayout(row, aRow, 1, 1, 3);
  };
  // fileRow stores the new edit and button in the members passed by address.
  fileRow(1, tr("Certificate"), tr("Select the certificate file (PEM, full chain)"), &eTLSCert, &butTLSCert);
  fileRow(2, tr("Key"), tr("Select the private key file (PEM)"), &eTLSKey, &butTLSKey);
  labTLS = Text(panHTTPS, "", note, "forestgreen");
  labTLS->setWordWrap(true);
  labTLS->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  https->addWidget(labTLS, 3, 0, 1, 4);
  window->addWidget(panHTTPS);

  // A minimum height of 0 and the stretch given when it is added let this panel take the window's
  // leftover height.
  panWebParams = Panel(this, "panWebParams", "cornsilk", 0);
  QGridLayout* params = grid(panWebParams, tr("Web Search Parameters ..."));
  eMaxResults = field(params, 1, tr("Max Results Returned"), 89, tr("(Default 100)"), TMgrField::MaxResults);
  cbHideLost = new QCheckBox(tr("Hide LOST resources"), panWebParams);
  cbHideOrdered = new QCheckBox(tr("Hide ORDERED resources"), panWebParams);
  cbHideLost->setFont(note);
  cbHideOrdered->setFont(note);
  params->addWidget(cbHideLost, 2, 0, 1, 4);
  params->addWidget(cbHideOrdered, 3, 0, 1, 4);
  params->addWidget(Text(panWebParams, tr("Searchable Collections"), fieldLabel, "firebrick"), 4, 0, 1, 4);
  lbCollections = new QListWidget(panWebParams);
  lbCollections->setFont(note);
  // As wide as the panel: the collections' names follow their numbers.
  lbCollections->setMinimumWidth(scale.Px(169));
  // The list takes what the window has left: a wrapped status line above
  // costs it a row or two, never the window its edge.
  lbCollections->setMinimumHeight(scale.Px(110));
  params->addWidget(lbCollections, 5, 0, 1, 4);
  // The list's row gets the panel's spare height.
  params->setRowStretch(5, 1);
  window->addWidget(panWebParams, 1);

  // Each tick stops the timer and starts it again at its end, so ticks cannot queue up behind a
  // slow one.
  Timer = new QTimer(this);
  Timer->setInterval(kTimerInterval);
  connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(Timer); });
  connect(butRestart, &QToolButton::clicked, this, [this] { butRestartClick(butRestart); });
  connect(butSave, &QToolButton::clicked, this, [this] { butSaveClick(butSave); });
  connect(butFolder, &QToolButton::clicked, this, [this] { butFolderClick(butFolder); });
  connect(butTLSCert, &QToolButton::clicked, this, [this] { butTLSCertClick(butTLSCert); });
  connect(butTLSKey, &QToolButton::clicked, this, [this] { butTLSKeyClick(butTLSKey); });
  // editingFinished fires on Enter or loss of focus, so a typed path updates the HTTPS line then,
  // not on every keystroke.
  connect(eTLSCert, &QLineEdit::editingFinished, this, [this] { xShowTLS(); });
  connect(eTLSKey, &QLineEdit::editingFinished, this, [this] { xShowTLS(); });
  Timer->start();

  // The design size, 452 by 656 plus 112 pixels, is scaled, then enlarged wherever the layout's
  // minimum needs more.
  resize(QSize(scale.Px(452), scale.Px(656 + kHTTPSPanelHeight)).expandedTo(minimumSizeHint()));
}

void TfrmQXsmtpMGR::FormCreate(QObject*) {
  // The display name is set here as well, so the dialogs carry the same title as the window.
  QApplication::setApplicationDisplayName(MgrTitle());
  setWindowTitle(MgrTitle());
  const std::string base = gAppInfo->FolderBase();
  try {
    // A failure is logged and shown, but the window stays open.
    gAppInfo->ResetFolders(base, true);
  } catch (const std::exception& e) {
    gLogger->Log("Cannot create the folders below " + base + " : " + e.what());
    gMgrShowMessage(this, tr("The folders below %1 could NOT be created\r\r%2").arg(Q(base), Q(e.what())));
  }
}

// Called only from showEvent, for shows that the application itself made.
void TfrmQXsmtpMGR::FormShow(QObject*) {
  xLoadSettings();
  // The buttons fit the service from the start, not half a second later.
  TimerTimer(this);
}

void TfrmQXsmtpMGR::FormDestroy(QObject*) {}

void TfrmQXsmtpMGR::showEvent(QShowEvent* aEvent) {
  QWidget::showEvent(aEvent);
  // Spontaneous show events come from the window system; each show made by the program reloads the
  // settings, discarding unsaved edits.
  if (!aEvent->spontaneous()) FormShow(this);
}

bool TfrmQXsmtpMGR::eventFilter(QObject* aWatched, QEvent* aEvent) {
  // The base result is returned, so the press or focus still reaches the edit.
  if (aEvent->type() == QEvent::MouseButtonPress || aEvent->type() == QEvent::FocusIn) xxValidate(aWatched);
  return QWidget::eventFilter(aWatched, aEvent);
}

std::filesystem::path TfrmQXsmtpMGR::xIniFile() { return gAppInfo->PRODini(); }

void TfrmQXsmtpMGR::xLoadSettings() {
  TMgrSettings settings;
  try {
    settings.Load(xIniFile(), gAppInfo->FolderBase());
  } catch (const std::exception& e) {
    // Left invalid: a save must not replace settings that were never read.
    zOK = false;
    gMgrShowMessage(this, tr("The settings could NOT be read\r\r%1").arg(Q(e.what())));
    // Returning here leaves the controls as xBuild made them and starts no names request.
    return;
  }
  xToControls(settings);
  // Only a successful load reaches this line, which sets zOK true.
  xxValidate(this);
  xAskCollectionNames();
}

void TfrmQXsmtpMGR::xAskCollectionNames() {
  {
    // One question at a time: a newer address is asked once this one ends.
    if (zAnswer) {
      std::scoped_lock lock(zAnswer->Lock);
      if (!zAnswer->Done) {
        zAskAgain = true;
        return;
      }
    }
  }
  zAskAgain = false;
  std::int32_t port = 0;
  // The port must pass CheckField and parse as a number; otherwise no request is made.
  if (!CheckField(TMgrField::QXport, S(eQXport->text())).Good() || !TryStrToInt(Trim(S(eQXport->text())), port)) return;
  // A fresh answer object is shared by the worker and the window; the previous one is dropped once
  // its worker has finished with it.
  auto answer = std::make_shared<TNamesAnswer>();
  zAnswer = answer;
  // Assigning to a joinable jthread first stops and joins the old worker, which has already
  // finished here. The host is copied as its text stands now.
  zAsking = std::jthread([answer, host = S(eQXhost->text()), port] {
    std::optional<TCollectionNames> names;
    try {
      names = gMgrAskCollections(host, static_cast<std::uint16_t>(port));
    } catch (const std::exception&) {
      // No names: the list keeps its numbers.
    }
    // Names and Done are set under the same lock, so the timer sees both or neither.
    std::scoped_lock lock(answer->Lock);
    answer->Names = std::move(names);
    answer->Done = true;
  });
}

void TfrmQXsmtpMGR::xShowCollectionNames() {
  for (int row = 0; row < lbCollections->count(); ++row) {
    QListWidgetItem* item = lbCollections->item(row);
    // UserRole holds the collection's 1-based number, so its name is zNames[n - 1].
    const int n = item->data(Qt::UserRole).toInt();
    if (n >= 1 && n <= kMgrCollectionCount) item->setText(Q(CollectionItemText(n, zNames[n - 1])));
  }
}

void TfrmQXsmtpMGR::xToControls(const TMgrSettings& aSettings) {
  eQXhost->setText(Q(aSettings.QXhost));
  eQXport->setText(Q(aSettings.QXport));
  eHTTPport->setText(Q(aSettings.HTTPport));
  labFolder->setText(Q(aSettings.Root));
  labFolder->setToolTip(labFolder->text());
  eMaxResults->setText(Q(aSettings.MaxResults));
  cbHideLost->setChecked(aSettings.HideLost);
  cbHideOrdered->setChecked(aSettings.HideOrdered);
  eTLSCert->setText(Q(aSettings.TLSCertFile));
  eTLSKey->setText(Q(aSettings.TLSKeyFile));
  xShowTLS();
  // The list is rebuilt on every load: one item per collection numbered from 1, showing just the
  // number until names are known.
  lbCollections->clear();
  for (int n = 1; n <= kMgrCollectionCount; ++n) {
    auto* item = new QListWidgetItem(QString::number(n), lbCollections);
    item->setData(Qt::UserRole, n);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(aSettings.Collections[n - 1] ? Qt::Checked : Qt::Unchecked);
  }
  xShowCollectionNames();
}

// Reads every control; the folder comes from the label's text.
TMgrSettings TfrmQXsmtpMGR::xFromControls() const {
  TMgrSettings settings;
  settings.QXhost = S(eQXhost->text());
  settings.QXport = S(eQXport->text());
  settings.HTTPport = S(eHTTPport->text());
  settings.Root = S(labFolder->text());
  settings.MaxResults = S(eMaxResults->text());
  settings.HideLost = cbHideLost->isChecked();
  settings.HideOrdered = cbHideOrdered->isChecked();
  settings.TLSCertFile = S(eTLSCert->text());
  settings.TLSKeyFile = S(eTLSKey->text());
  // Cleared first, so a collection without an item in the list is saved unchecked.
  settings.Collections.fill(false);
  for (int row = 0; row < lbCollections->count(); ++row) {
    const QListWidgetItem* item = lbCollections->item(row);
    const int n = item->data(Qt::UserRole).toInt();
    if (n >= 1 && n <= kMgrCollectionCount) settings.Collections[n - 1] = item->checkState() == Qt::Checked;
  }
  return settings;
}

void TfrmQXsmtpMGR::xxValidate(QObject*) {
  // The result of xCheckFields is not kept here; xSave checks the fields again.
  zOK = true;
  xCheckFields();
}

bool TfrmQXsmtpMGR::xCheckFields() {
  bool good = true;
  // Every field is checked, with no early exit, so each note is updated even after a wrong field.
  for (const TCheckedField& checked : zChecked) {
    const TMgrFieldCheck check = CheckField(checked.Field, S(checked.Edit->text()));
    QString reason;
    if (check.Kind == TMgrFieldCheck::TKind::NotANumber) reason = tr("not a whole number");
    // Min and Max come from the check itself, so the note shows whatever range CheckField enforces
    // for that field.
    if (check.Kind == TMgrFieldCheck::TKind::OutOfRange) reason = tr("must be from %1 to %2").arg(check.Min).arg(check.Max);
    checked.Note->setText(reason.isEmpty() ? checked.NoteText : reason);
    Colour(checked.Note, QPalette::WindowText, reason.isEmpty() ? "darkviolet" : "red");
    // The reason is also given to screen readers, and cleared when the field is good.
    checked.Edit->setAccessibleDescription(reason);
    good = good && reason.isEmpty();
  }
  return good;
}

void TfrmQXsmtpMGR::butFolderClick(QObject*) {
  // The chooser opens at the current folder; a cancel keeps it.
  const QString chosen = gMgrSelectFolder(this, tr("Select folder to monitor"), labFolder->text());
  if (chosen.isEmpty()) return;
  labFolder->setText(chosen);
  labFolder->setToolTip(chosen);
}

void TfrmQXsmtpMGR::butTLSCertClick(QObject*) {
  const QString chosen = gMgrSelectFile(this, tr("Select the certificate file"), eTLSCert->text());
  if (chosen.isEmpty()) return;
  eTLSCert->setText(chosen);
  xShowTLS();
}

void TfrmQXsmtpMGR::butTLSKeyClick(QObject*) {
  const QString chosen = gMgrSelectFile(this, tr("Select the key file"), eTLSKey->text());
  if (chosen.isEmpty()) return;
  eTLSKey->setText(chosen);
  xShowTLS();
}

void TfrmQXsmtpMGR::xShowTLS() {
  // All controls are read, but only the HTTPS files and the present time decide the status line.
  labTLS->setText(MgrTLSLine(xFromControls().TLSStatus(std::chrono::system_clock::now())));
  labTLS->setToolTip(labTLS->text());
}

bool TfrmQXsmtpMGR::xSave() {
  // zOK is false after a failed load, and the short-circuit then skips the field check.
  if (!zOK || !xCheckFields()) {
    gMgrShowMessage(this, NotValidMessage());
    return false;
  }
  try {
    xFromControls().Save(xIniFile());
  } catch (const std::exception& e) {
    gMgrShowMessage(this, tr("The settings could NOT be saved\r\r%1").arg(Q(e.what())));
    return false;
  }
  return true;
}

// A failed save leaves the service alone. The restart blocks the GUI thread under a wait cursor,
// so the timer cannot tick until it returns.
void TfrmQXsmtpMGR::butRestartClick(QObject*) {
  if (!xSave()) return;
  xAskCollectionNames();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TMgrRestart outcome = RestartWebService();
  QApplication::restoreOverrideCursor();
  gMgrShowMessage(this, RestartMessage(outcome));
}

void TfrmQXsmtpMGR::butSaveClick(QObject*) {
  if (!xSave()) return;
  xAskCollectionNames();
  std::string state;
  // kSvcNoStatus means the service is not installed; the state text is not used here.
  if (SvcGetStatus("", kMgrServiceName, state) == kSvcNoStatus) {
    gMgrShowMessage(this, RestartMessage({TMgrRestart::TKind::NotInstalled, {}}));
    return;
  }
  gMgrShowMessage(this, tr("Service : QX8_WWWservice\r\rThe settings have been saved.\r\rThe service was not "
                           "restarted: it keeps its present settings until it is restarted (\"Save and "
                           "restart\")."));
}

void TfrmQXsmtpMGR::TimerTimer(QObject*) {
  // The catch below does not rethrow, so the timer is always started again at the end.
  Timer->stop();
  try {
    std::string state;
    const std::uint32_t code = SvcGetStatus("", kMgrServiceName, state);
    labStatus->setText(StatusLine(code));
    // What the service manager adds ("failed (exit-code)", "Unit ... not
    // found.") is for the curious: on the line's hint.
    const std::size_t dash = state.find(" - ");
    // The text after " - " becomes the tooltip; without a dash the tooltip is cleared.
    labStatus->setToolTip(dash == std::string::npos ? QString() : Q(state.substr(dash + 3)));
    // Nothing to restart where the service is not installed.
    butRestart->setVisible(code != kSvcNoStatus);
    if (zAnswer) {
      std::optional<TCollectionNames> names;
      bool done = false;
      {
        std::scoped_lock lock(zAnswer->Lock);
        done = zAnswer->Done;
        // The names are moved out and reset, so one answer is applied only once, while Done stays
        // true.
        names = std::move(zAnswer->Names);
        zAnswer->Names.reset();
      }
      if (names) {
        zNames = *names;
        xShowCollectionNames();
      }
      // The flagged address is asked only after the running request has finished.
      if (done && zAskAgain) xAskCollectionNames();
    }
    // The copy's count is a query on its file: every 10 s is enough.
    if (zCopyTicks++ % 20 == 0) labCopy->setText(MgrCopyLine(ReadCatalogueCopy(CatalogueCopyFile(gAppInfo->FolderBase()))));
  } catch (const std::exception& e) {
    gLogger->Log(std::string("Service state not read : ") + e.what());
  }
  Timer->start();
}
