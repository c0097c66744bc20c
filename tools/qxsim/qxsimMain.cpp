// qxsim: a stand-in for the main library server, for integration tests,
// benchmarks and the demo. Prints "listening on ADDRESS:PORT" as its first
// line once it accepts connections, then serves until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "kxProcess.h"
#include "kxStrings.h"
#include "qxsimServer.h"

namespace {

constexpr std::string_view kUsage =
    "usage: qxsim [--port P] [--bind 127.0.0.1] [--marcxml FILE]... [--synthetic N] [--seed S]\n"
    "             [--latency-ms MS] [--owner TEXT] [--hostlist LIST] [--files DIR]\n";

bool ParseInt(const char* aText, std::int64_t aMin, std::int64_t aMax, std::int64_t& aValue) {
  return TryStrToInt64(aText, aValue) && aValue >= aMin && aValue <= aMax;
}

// Fills aOptions from the command line; false (after a message) when wrong.
bool ParseOptions(int argc, char** argv, TSimOptions& aOptions) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
    if (i + 1 >= argc) {
      std::cerr << "qxsim: " << arg << " needs a value\n" << kUsage;
      return false;
    }
    const char* value = argv[++i];
    std::int64_t n = 0;
    bool good = true;
    if (arg == "--port") {
      good = ParseInt(value, 0, 65535, n);
      aOptions.Port = static_cast<int>(n);
    } else if (arg == "--bind") {
      aOptions.Bind = value;
    } else if (arg == "--marcxml") {
      aOptions.MarcFiles.emplace_back(value);
    } else if (arg == "--synthetic") {
      good = ParseInt(value, 0, 5000000, n);
      aOptions.Synthetic = static_cast<int>(n);
    } else if (arg == "--seed") {
      good = ParseInt(value, 0, INT64_MAX, n);
      aOptions.Seed = static_cast<std::uint64_t>(n);
    } else if (arg == "--latency-ms") {
      good = ParseInt(value, 0, 600000, n);
      aOptions.LatencyMs = static_cast<int>(n);
    } else if (arg == "--owner") {
      aOptions.Owner = value;
    } else if (arg == "--hostlist") {
      aOptions.HostList = value;
    } else if (arg == "--files") {
      aOptions.Files = value;
    } else {
      std::cerr << "qxsim: unknown option " << arg << "\n" << kUsage;
      return false;
    }
    if (!good) {
      std::cerr << "qxsim: bad value for " << arg << ": " << value << "\n";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Block the stop signals before any thread starts (the foundation's clock
  // starts one), so every thread inherits the mask and only sigwait below
  // sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  TFoundationObjects process_objects;
  TSimOptions options;
  if (!ParseOptions(argc, argv, options)) return 2;

  try {
    TSimServer server(options);
    server.Start();
    std::cout << "listening on " << options.Bind << ":" << server.Port() << std::endl;
    std::cout << "catalogue: " << server.TitleCount() << " titles, " << server.CopyCount() << " copies" << std::endl;
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.Stop();
  } catch (const std::exception& e) {
    std::cerr << "qxsim: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
