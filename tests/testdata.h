// Test binaries never touch the machine's real product folders: unless a
// test support file already chose one, every binary gets a private data
// folder in QX_DATA_DIR, made before the process-wide objects read it and
// removed when the run ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class TPrivateDataDir {
 public:
  TPrivateDataDir() {
    if (std::getenv("QX_DATA_DIR")) return;
    char pattern[] = "/tmp/qxtest-data-XXXXXX";
    if (const char* dir = mkdtemp(pattern)) {
      zFolder = dir;
      setenv("QX_DATA_DIR", dir, 1);
    }
  }
  ~TPrivateDataDir() {
    std::error_code ec;
    if (!zFolder.empty()) std::filesystem::remove_all(zFolder, ec);
  }
  TPrivateDataDir(const TPrivateDataDir&) = delete;
  TPrivateDataDir& operator=(const TPrivateDataDir&) = delete;

 private:
  std::string zFolder;
};
