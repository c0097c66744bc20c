// TTempDir: a private, freshly made folder below the system's temporary
// folder for one test or fixture, removed with everything in it when the
// object goes. Not copyable.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class TTempDir {
 public:
  explicit TTempDir(const std::string& aPrefix = "qxtest") {
    std::string pattern = (std::filesystem::temp_directory_path() / (aPrefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    zPath = pattern;
  }
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(zPath, ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return zPath; }
  std::filesystem::path operator/(const std::string& aName) const { return zPath / aName; }

 private:
  std::filesystem::path zPath;
};
