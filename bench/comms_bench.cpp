// The client's own cost on a search: a 50-title QXsearch against qxsim
// (20,000 synthetic titles) compared with the same request sent as a bare
// libcurl GET whose body is thrown away. The difference is what building
// the URL, decoding the reply and loading it into a document costs.
//
// qxsim is started from the folder of this binary on 127.0.0.1, port 0.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "kxStrings.h"
#include "qxProcess.h"
#include "support/qxsimProcess.h"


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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TProductObjects process_objects;
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  const TSimProcess sim((self.parent_path() / "qxsim").string(), {"--synthetic", "20000"});
  gPort = sim.Port();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
