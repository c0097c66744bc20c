// Saves a picture of the settings window as staff first see it (no settings
// file, service not installed) to the PNG file named on the command line:
//   manager_screenshot build/artifacts/manager.png [font-pixels [language [port [save]]]]
// A language ("fr") shows the window as a desktop in that language sees it;
// a port text is typed into the main server's port (a wrong one is flagged);
// "save" presses "Save" and takes the whole screen with the message it
// shows (under a real X server: QT_QPA_PLATFORM=xcb xvfb-run -a ...).
// It runs on Qt's offscreen platform unless told otherwise, in a private
// data folder; not a test.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "QXwwwMGR_main.h"
#include "kxProcess.h"
#include "testdata.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: manager_screenshot FILE.png [font-pixels]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TPrivateDataDir data_dir;
  TFoundationObjects process_objects;
  QApplication app(argc, argv);
  if (argc > 2) {
    QFont font = QApplication::font();
    font.setPixelSize(std::atoi(argv[2]));
    QApplication::setFont(font);
  }
  QTranslator translator;
  // English is the window's own text: no translation to load.
  if (argc > 3 && std::string_view(argv[3]) != "en") {
    // The build's .qm files: build/tests/ beside build/share/.
    const QString folder = QCoreApplication::applicationDirPath() + "/../share/quirolex-www/translations";
    if (!translator.load(QLocale(QString::fromLocal8Bit(argv[3])), "QX8_WWWmgr", "_", folder)) {
      std::fprintf(stderr, "manager_screenshot: no window texts for %s in %s\n", argv[3],
                   folder.toLocal8Bit().constData());
      return 1;
    }
    QApplication::installTranslator(&translator);
    QLocale::setDefault(QLocale(QString::fromLocal8Bit(argv[3])));
  }
  TfrmQXsmtpMGR form;
  form.show();
  form.TimerTimer(form.Timer);
  if (argc > 4 && argv[4][0] != '\0') form.eQXport->setText(QString::fromLocal8Bit(argv[4]));
  QApplication::processEvents();
  const bool save = argc > 5 && std::string_view(argv[5]) == "save";
  // The message stays open (not modal) while the screen is taken.
  QMessageBox* message = nullptr;
  gMgrShowMessage = [&](QWidget* aParent, const QString& aText) {
    QString text = aText;
    text.replace('\r', '\n');
    message = new QMessageBox(QMessageBox::Information, MgrTitle(), text, QMessageBox::Ok, aParent);
    message->show();
  };
  if (save) {
    form.move(0, 0);
    form.butSaveClick(form.butSave);
    // Long enough for the status timer to show the collections' names too.
    for (int i = 0; i < 40; ++i) {
      QApplication::processEvents();
      QThread::msleep(50);
    }
  }
  const QString file = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(QFileInfo(file).absolutePath());
  // The window and the message over it, from the screen.
  const QPixmap picture = save && message ? QGuiApplication::primaryScreen()->grabWindow(0).copy(
                                                form.frameGeometry().united(message->frameGeometry()))
                                          : form.grab();
  if (!picture.save(file, "PNG")) {
    std::fprintf(stderr, "manager_screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %dx%d\n", argv[1], form.width(), form.height());
  return 0;
}
