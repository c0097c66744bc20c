// Test main of the product tests: one owner of all process-wide objects.
#include <gtest/gtest.h>

#include "testdata.h"

#include "qxProcess.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  TPrivateDataDir data_dir;
  TProductObjects process_objects;
  return RUN_ALL_TESTS();
}
