// Not a test: the manager's save in a loop, for the crash test to kill at a
// random moment. Saves two sets of settings in turn into the file given
// (settings_saver FILE) and writes one byte to standard output after each
// save, so the test knows the loop runs and counts the saves.
#include <unistd.h>

#include <exception>
#include <iostream>

#include "settingsCrashCases.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: settings_saver FILE\n";
    return 2;
  }
  try {
    for (unsigned long n = 0;; ++n) {
      SavedSettings(n % 2).Save(argv[1]);
      if (write(STDOUT_FILENO, "s", 1) != 1) return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
