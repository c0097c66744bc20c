// The client's own cost on a search: a 50-title QXsearch against qxsim
// (20,000 synthetic titles) compared with the same request sent as a bare
// libcurl GET whose body is thrown away. The difference is what building
// the URL, decoding the reply and loading it into a document costs.
//
// qxsim is started from the folder of this binary on 127.0.0.1, port 0.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "kxStrings.h"
#include "qxProcess.h"

extern char** environ;

namespace {

std::uint16_t gPort = 0;

std::vector<TQXpair> SearchPairs() {
  return {{"T", "1"},  {"SQ", ""},   {"W1", "the"}, {"F1", "searchable"}, {"B2", "1"},
          {"W2", ""},  {"F2", ""},   {"B3", "1"},   {"W3", ""},           {"F3", ""},
          {"B4", "1"}, {"W4", ""},   {"F4", ""},    {"CL", ""},           {"HL", "0", false},
          {"HO", "0", false}, {"V", "true"}, {"N", "50"}};
}

void BM_QXsearch(benchmark::State& state) {
  IXMLDocument doc;
  XMLnewDoc(doc);
  std::int64_t resources = 0;
  for (auto _ : state) {
    const bool found = gComms->QXsearch("127.0.0.1", gPort, "", "the", "", "", "", "searchable", "",
                                        "", "", 1, 1, 1, "", false, false, 50, 1, doc);
    if (!found) state.SkipWithError("search failed");
    resources = 0;
    for (IXMLNode n = doc->document_element().first_child(); n; n = n.next_sibling()) ++resources;
  }
  state.counters["children"] = static_cast<double>(resources);
}

std::size_t Discard(char*, std::size_t aSize, std::size_t aCount, void* aTotal) {
  *static_cast<std::size_t*>(aTotal) += aSize * aCount;
  return aSize * aCount;
}

void BM_BareCurlGet(benchmark::State& state) {
  const std::string url = ReplaceAll(QXbuildURL("127.0.0.1", gPort, "search", SearchPairs()), "|", "&");
  std::size_t bytes = 0;
  for (auto _ : state) {
    CURL* h = curl_easy_init();
    bytes = 0;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &bytes);
    if (curl_easy_perform(h) != CURLE_OK) state.SkipWithError("GET failed");
    curl_easy_cleanup(h);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_QXsearch)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->Repetitions(3);
BENCHMARK(BM_BareCurlGet)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->Repetitions(3);

// Prints the ratio of the two medians after the usual console output.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& aRuns) override {
    ConsoleReporter::ReportRuns(aRuns);
    for (const Run& run : aRuns)
      if (run.aggregate_name == "median") {
        zMedian[run.run_name.function_name] = run.GetAdjustedRealTime();
        zMedianCPU[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Wall time includes the simulator's work and the machine's noise; the
    // client's own CPU time shows its overhead more steadily.
    Print("wall", zMedian);
    Print("client CPU", zMedianCPU);
  }

 private:
  static void Print(const char* aWhat, std::map<std::string, double>& aMedians) {
    const double client = aMedians["BM_QXsearch"];
    const double bare = aMedians["BM_BareCurlGet"];
    if (client > 0 && bare > 0)
      std::cout << aWhat << ": QXsearch median " << client << " us, bare GET median " << bare
                << " us, ratio " << client / bare << ", difference " << client - bare
                << " us per search\n";
  }

  std::map<std::string, double> zMedian;
  std::map<std::string, double> zMedianCPU;
};

// The simulator for the run; stopped when main returns.
class TSim {
 public:
  TSim() {
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string sim = (self.parent_path() / "qxsim").string();
    zOut = std::filesystem::temp_directory_path() / ("comms-bench-" + std::to_string(getpid()) + ".out");
    std::vector<std::string> args = {sim, "--bind", "127.0.0.1", "--port", "0", "--synthetic", "20000"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, zOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&zPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) zPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; zPid > 0 && i < 1000 && gPort == 0; ++i) {
      std::ifstream in(zOut);
      std::string line;
      std::int32_t port = 0;
      if (std::getline(in, line) && in.good() && TryStrToInt(line.substr(line.rfind(':') + 1), port))
        gPort = static_cast<std::uint16_t>(port);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~TSim() {
    if (zPid > 0) {
      kill(zPid, SIGTERM);
      waitpid(zPid, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove(zOut, ec);
  }

 private:
  pid_t zPid = -1;
  std::filesystem::path zOut;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TProductObjects process_objects;
  TSim sim;
  if (gPort == 0) {
    std::cerr << "comms_bench: qxsim did not start\n";
    return 1;
  }
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
