// Writes the packaged service's systemd unit: the unit that QX8_WWW --install
// would write for the program at EXE, with the data tree at its default
// place (/var/lib/Quirolex), so the package and a build from source share
// one template and one way of filling it.
// Usage: QX8_WWWunit EXE OUTPUT (run with QX_DATA_DIR and
// QX_EXTERNAL_IP_URL unset).
#include <clocale>
#include <exception>
#include <iostream>

#include "QXwwwSVCservice.h"
#include "QXwwwSVCinstall.h"
#include "kxFiles.h"
#include "qxProcess.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  if (argc != 3) {
    std::cerr << "usage: QX8_WWWunit EXE OUTPUT\n";
    return 2;
  }
  try {
    TProductObjects processObjects;
    TQX8_WWWservice service(*gClock);
    WriteFileAtomic(argv[2], ServiceUnitText(argv[1]));
    service.ServiceAfterInstall(argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "QX8_WWWunit: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
