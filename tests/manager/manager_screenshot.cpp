// Saves a picture of the settings window as staff first see it (no settings
// file, service not installed) to the PNG file named on the command line:
//   manager_screenshot build/artifacts/manager.png [font-pixels [language [port]]]
// A language ("fr") shows the window as a desktop in that language sees it;
// a port text is typed into the main server's port (a wrong one is flagged).
// It runs on Qt's offscreen platform in a private data folder; not a test.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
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
  }
  TfrmQXsmtpMGR form;
  form.show();
  form.TimerTimer(form.Timer);
  if (argc > 4) form.eQXport->setText(QString::fromLocal8Bit(argv[4]));
  QApplication::processEvents();
  const QString file = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(QFileInfo(file).absolutePath());
  if (!form.grab().save(file, "PNG")) {
    std::fprintf(stderr, "manager_screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %dx%d\n", argv[1], form.width(), form.height());
  return 0;
}
