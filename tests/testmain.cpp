// Test main shared by every test binary: the process-wide objects live for
// the whole run, created and destroyed by the same owner that main() uses.
#include <gtest/gtest.h>

#include "testdata.h"

#include "kxProcess.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  TPrivateDataDir data_dir;
  TFoundationObjects process_objects;
  return RUN_ALL_TESTS();
}
