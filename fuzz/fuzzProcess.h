// The process a fuzz target runs in: a private data folder (QX_DATA_DIR,
// removed at exit), no external address request, and the product's
// process-wide objects, made on the first input and kept until the fuzzer
// exits. Fuzz targets are single-threaded; the objects' own threads (the
// clock's pulse) run beside them as they do in the service.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "qxProcess.h"
#include "testdata.h"

class TFuzzProcess {
 public:
  TFuzzProcess() = default;
  TFuzzProcess(const TFuzzProcess&) = delete;
  TFuzzProcess& operator=(const TFuzzProcess&) = delete;

 private:
  // Before anything reads the environment: a fuzz run never asks a public
  // host for this machine's address.
  struct TQuietEnvironment {
    TQuietEnvironment() { unsetenv("QX_EXTERNAL_IP_URL"); }
  };

  // Members are constructed in this order and destroyed in reverse.
  TQuietEnvironment zEnvironment;
  TPrivateDataDir zDataDir;
  TProductObjects zObjects;
};

// Creates the process on the first call.
inline void FuzzProcess() { static TFuzzProcess process; }

// A broken property: report it as a crash (libFuzzer saves the input).
[[noreturn]] inline void FuzzFail(std::string_view aWhat, std::string_view aDetail = {}) {
  std::fprintf(stderr, "fuzz property failed: %.*s\n", static_cast<int>(aWhat.size()), aWhat.data());
  if (!aDetail.empty())
    std::fprintf(stderr, "  detail (%zu bytes): %.*s\n", aDetail.size(), static_cast<int>(aDetail.size()),
                 aDetail.data());
  std::abort();
}

inline void FuzzCheck(bool aHolds, std::string_view aWhat, std::string_view aDetail = {}) {
  if (!aHolds) FuzzFail(aWhat, aDetail);
}
