// QX8_WWWmgr: the settings window of the web catalogue service. Staff set
// the main server's address and the web settings, and restart the service.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <clocale>

#include "QXwwwMGR_main.h"
#include "kxProcess.h"
#include "kxVersionInfo.h"

namespace {

[[gnu::used]] constinit const auto kVersionMarker =
    MakeVersionMarker("Utility", "QX8_WWWmgr", "Quirolex WWW Search Server Manager");

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  SetRunningVersion(kVersionMarker.Text());
  TFoundationObjects process_objects;
  // The manager keeps no log file: why a service could not be controlled
  // goes to its standard output.
  gLogger->SetActive(true);
  gLogger->SetConsole(true);

  QApplication app(argc, argv);
  // The window follows the desktop's language: ours from the .qm files
  // installed beside the program (<bin>/../share/quirolex-www/translations),
  // Qt's own (dialog buttons) where the system has them.
  QTranslator window;
  QTranslator qt;
  const QString ours = QCoreApplication::applicationDirPath() + "/../share/quirolex-www/translations";
  if (window.load(QLocale(), "QX8_WWWmgr", "_", ours)) app.installTranslator(&window);
  if (qt.load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qt);
  TfrmQXsmtpMGR frmQXsmtpMGR;
  frmQXsmtpMGR.show();
  return app.exec();
}
