// Test main of the settings window's tests: the foundation's process
// objects (as the manager's main creates them) and one QApplication, on the
// offscreen platform that ctest sets.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "kxProcess.h"
#include "testdata.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  TPrivateDataDir data_dir;
  // A service installed by a test writes its systemd unit here, never into
  // the machine's own unit folder.
  const std::string units = std::string(std::getenv("QX_DATA_DIR")) + "/systemd";
  setenv("QX_SYSTEMD_DIR", units.c_str(), 1);
  TFoundationObjects process_objects;
  // Also when run by hand or listed by CTest's discovery: no screen needed.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
