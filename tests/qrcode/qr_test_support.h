// Helpers of the QR code tests: a private temporary folder, running a
// program with files for its standard streams, and decoding a PNG with
// zbarimg (the independent reader every symbol must satisfy).
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

#include "support/tempdir.h"

namespace qrtest {

using TTempDir = ::TTempDir;

inline std::string ReadFile(const std::filesystem::path& aPath) {
  std::ifstream in(aPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& aPath, const std::string& aData) {
  std::ofstream(aPath, std::ios::binary) << aData;
}

struct TRunResult {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

// Runs aArgs[0] (a path, or a name looked up in PATH) with standard input
// from aStdin (or /dev/null) and waits for it.
inline TRunResult Run(const std::vector<std::string>& aArgs, const TTempDir& aScratch,
                      const std::optional<std::filesystem::path>& aStdin = std::nullopt) {
  const std::filesystem::path out = aScratch / "run.out";
  const std::filesystem::path err = aScratch / "run.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string in = aStdin ? aStdin->string() : std::string("/dev/null");
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& arg : aArgs) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  TRunResult result;
  if (spawned != 0) {
    result.Err = "cannot start " + aArgs[0];
    return result;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return result;
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.Out = ReadFile(out);
  result.Err = ReadFile(err);
  return result;
}

// The bytes zbarimg reads from the one QR code in aPng, without any
// character set conversion; nullopt when it finds none.
inline std::optional<std::string> DecodeWithZbar(const std::filesystem::path& aPng,
                                                 const TTempDir& aScratch) {
  const TRunResult run =
      Run({"zbarimg", "--nodbus", "-q", "--raw", "-Sbinary", aPng.string()}, aScratch);
  if (run.ExitCode != 0) return std::nullopt;
  return run.Out;
}

// Width in pixels from a PNG file's header.
inline int PngWidth(const std::string& aPngBytes) {
  if (aPngBytes.size() < 24) return -1;
  int width = 0;
  for (int i = 16; i < 20; ++i) width = width * 256 + static_cast<unsigned char>(aPngBytes[i]);
  return width;
}

}  // namespace qrtest
