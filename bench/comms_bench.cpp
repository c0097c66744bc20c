// The client's own cost on a search: a 50-title QXsearch against qxsim
// (20,000 synthetic titles) compared with the same request sent as a bare
// libcurl GET whose body is thrown away. The difference is what building
// the URL, decoding the reply and loading it into a document costs.
//
// qxsim closes every connection after its answer, so the kept connection
// (THttpLimits::KeepAlive) is measured against a keep-alive peer in this
// process that answers every request with the same search reply, taken
// from qxsim at the start: QXsearch with and without a kept connection,
// against bare libcurl GETs with a new handle each (the reference above)
// and with one handle kept (libcurl's own floor for a kept connection).
//
// qxsim is started from the folder of this binary on 127.0.0.1, port 0.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <filesystem>
#include <memory>
#include <string>

#include "benchRatios.h"
#include "kxStrings.h"
#include "qxProcess.h"
#include "support/keepAliveServer.h"
#include "support/qxsimProcess.h"


namespace {

std::uint16_t gPort = 0;               // qxsim
std::uint16_t gKeepAlivePort = 0;      // the keep-alive peer

std::vector<TQXpair> SearchPairs() {
  return {{"T", "1"},  {"SQ", ""},   {"W1", "the"}, {"F1", "searchable"}, {"B2", "1"},
          {"W2", ""},  {"F2", ""},   {"B3", "1"},   {"W3", ""},           {"F3", ""},
          {"B4", "1"}, {"W4", ""},   {"F4", ""},    {"CL", ""},           {"HL", "0", false},
          {"HO", "0", false}, {"V", "true"}, {"N", "50"}};
}

std::string SearchURL(std::uint16_t aPort) {
  return ReplaceAll(QXbuildURL("127.0.0.1", aPort, "search", SearchPairs()), "|", "&");
}

void Search(benchmark::State& state, std::uint16_t aPort, bool aKeepAlive) {
  TQXlimits limits;
  limits.KeepAlive = aKeepAlive;
  gComms->SetLimits(limits);
  IXMLDocument doc;
  XMLnewDoc(doc);
  std::int64_t resources = 0;
  for (auto _ : state) {
    const bool found = gComms->QXsearch("127.0.0.1", aPort, "", "the", "", "", "", "searchable", "",
                                        "", "", 1, 1, 1, "", false, false, 50, 1, doc);
    if (!found) state.SkipWithError("search failed");
    resources = 0;
    for (IXMLNode n = doc->document_element().first_child(); n; n = n.next_sibling()) ++resources;
  }
  gComms->SetLimits(TQXlimits{});
  state.counters["children"] = static_cast<double>(resources);
}

std::size_t Discard(char*, std::size_t aSize, std::size_t aCount, void* aTotal) {
  *static_cast<std::size_t*>(aTotal) += aSize * aCount;
  return aSize * aCount;
}

struct TCurlDeleter {
  void operator()(CURL* aHandle) const { curl_easy_cleanup(aHandle); }
};

// A bare GET: a new handle for each request, or one handle for all (which
// keeps its connection).
void BareGet(benchmark::State& state, std::uint16_t aPort, bool aKeepHandle) {
  const std::string url = SearchURL(aPort);
  std::size_t bytes = 0;
  std::unique_ptr<CURL, TCurlDeleter> kept(aKeepHandle ? curl_easy_init() : nullptr);
  for (auto _ : state) {
    std::unique_ptr<CURL, TCurlDeleter> fresh(aKeepHandle ? nullptr : curl_easy_init());
    CURL* h = aKeepHandle ? kept.get() : fresh.get();
    bytes = 0;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &bytes);
    if (curl_easy_perform(h) != CURLE_OK) state.SkipWithError("GET failed");
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_QXsearch(benchmark::State& state) { Search(state, gPort, false); }
void BM_BareCurlGet(benchmark::State& state) { BareGet(state, gPort, false); }
void BM_PeerQXsearch(benchmark::State& state) { Search(state, gKeepAlivePort, false); }
void BM_PeerKeptQXsearch(benchmark::State& state) { Search(state, gKeepAlivePort, true); }
void BM_PeerCurlGet(benchmark::State& state) { BareGet(state, gKeepAlivePort, false); }
void BM_PeerKeptCurlGet(benchmark::State& state) { BareGet(state, gKeepAlivePort, true); }

BENCHMARK(BM_QXsearch)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->Repetitions(3);
BENCHMARK(BM_BareCurlGet)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->Repetitions(3);
BENCHMARK(BM_PeerQXsearch)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(3);
BENCHMARK(BM_PeerKeptQXsearch)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(3);
BENCHMARK(BM_PeerCurlGet)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(3);
BENCHMARK(BM_PeerKeptCurlGet)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TProductObjects process_objects;
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  const TSimProcess sim((self.parent_path() / "qxsim").string(), {"--synthetic", "20000"});
  gPort = sim.Port();
  const TKeepAliveServer peer(QXhttpGet(SearchURL(gPort), TQXlimits{}));
  gKeepAlivePort = peer.Port();
  // Wall time includes the server's work and the machine's noise; the
  // client's own CPU time shows its overhead more steadily.
  TRatioReporter reporter({{"BM_QXsearch", "BM_BareCurlGet"},
                           {"BM_PeerQXsearch", "BM_PeerCurlGet"},
                           {"BM_PeerKeptQXsearch", "BM_PeerCurlGet"},
                           {"BM_PeerKeptQXsearch", "BM_PeerKeptCurlGet"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
