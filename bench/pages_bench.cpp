// The catalogue pages' own cost: DoSearchPage and DoDetailPage against qxsim
// (20,000 synthetic titles) next to the one backend request each page makes,
// sent through the same client. The difference is what reading the request,
// building the page and (for a record with a link) drawing and writing its QR
// code cost. Beside them, what the copy's writer spends on a search page's
// reply (on its own thread), against the page. qxsim is started from the
// folder of this binary on 127.0.0.1, port 0; the process objects use a
// private data folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "copy/QXwwwSVCstoreWriter.h"
#include "pages/QXwwwSVCpageDetail.h"
#include "pages/QXwwwSVCpageSearch.h"
#include "QXwwwSVCprocessMemory.h"
#include "benchRatios.h"
#include "kxStrings.h"
#include "qxProcess.h"
#include "support/qxsimProcess.h"
#include "testdata.h"

namespace {

std::uint16_t gPort = 0;
std::int32_t gLinkID = 0;   // a record with a url
std::int32_t gPlainID = 0;  // one without

TPageRequest Request(std::string aCommand, std::string_view aQuery) {
  TPageRequest r;
  r.Command = std::move(aCommand);
  r.Params = SplitString(aQuery, "&");
  r.QXhost = "127.0.0.1";
  r.QXport = gPort;
  return r;
}

// The request the search page sends, with the service's default settings.
TQXsearchRequest PageSearch() {
  const TWebSettings web = TWebSettings::Defaults(TWebReader::Service);
  TQXsearchRequest search;
  search.Query = "history";
  search.Words = {" HISTORY", "", "", ""};
  search.Fields.fill("searchable");
  search.Joins = {1, 1, 1};
  search.Collections = web.Collections;
  search.HideLost = web.HideLost;
  search.HideOrdered = web.HideOrdered;
  search.MaxCount = web.MaxResults;
  return search;
}

void BM_SearchBackend(benchmark::State& state) {
  IXMLDocument doc;
  XMLnewDoc(doc);
  const TQXsearchRequest search = PageSearch();
  for (auto _ : state) gComms->QXsearch("127.0.0.1", gPort, search, doc);
}

// What the copy's writer does, on its own thread, with the reply of every
// search page: here the same list again, as readers repeat a search.
void BM_CopyStoresList(benchmark::State& state) {
  IXMLDocument doc;
  XMLnewDoc(doc);
  gComms->QXsearch("127.0.0.1", gPort, PageSearch(), doc);
  TStoreOptions options;
  options.File = std::filesystem::path(gAppInfo->FolderBase()) / "Copy" / "catalogue.sqlite";
  options.Role = TStoreRole::Write;
  TQXstore store(options);
  const std::int64_t now = UnixNow();
  for (auto _ : state) store.PutList(doc, now);
}

void BM_SearchPage(benchmark::State& state) {
  const TPageRequest r =
      Request("search", "srchtext=history&srchfield=searchable&srchmethod=1&sortorder=title");
  std::size_t bytes = 0;
  for (auto _ : state) bytes = DoSearchPage(r).Body.size();
  state.counters["page_bytes"] = static_cast<double>(bytes);
}

void BM_DetailBackend(benchmark::State& state) {
  IXMLDocument doc;
  XMLnewDoc(doc);
  for (auto _ : state) gComms->XMLresource("127.0.0.1", gPort, gLinkID, doc);
}

void BM_DetailPage(benchmark::State& state) {
  const TPageRequest r =
      Request("detail", "id=" + std::to_string(state.range(0) ? gLinkID : gPlainID));
  for (auto _ : state) benchmark::DoNotOptimize(DoDetailPage(r));
  state.SetLabel(state.range(0) ? "with a link (QR drawn)" : "without a link");
}

BENCHMARK(BM_SearchBackend)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_SearchPage)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_DetailBackend)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_DetailPage)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_CopyStoresList)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The first record numbers with and without a url.
void FindRecords() {
  for (std::int32_t id = 1; id < 500 && (gLinkID == 0 || gPlainID == 0); ++id) {
    IXMLDocument doc;
    XMLnewDoc(doc);
    gComms->XMLresource("127.0.0.1", gPort, id, doc);
    const IXMLNode rec = XMLfindNode(doc->document_element(), "resource", false);
    std::int32_t& slot = XMLgetStr(rec, "url", "").empty() ? gPlainID : gLinkID;
    if (slot == 0) slot = id;
  }
}

// With QX_PAGES_DUMP=DIR, the pages the benchmarks build (and a few more
// sort orders) are written to DIR first, so two builds can be compared byte
// for byte.
void DumpPages(const std::filesystem::path& aDir) {
  std::filesystem::create_directories(aDir);
  const std::pair<const char*, std::string> pages[] = {
      {"search-title", "srchtext=history&srchfield=searchable&srchmethod=1&sortorder=title"},
      {"search-author", "srchtext=history&srchfield=searchable&srchmethod=1&sortorder=author"},
      {"search-dewey", "srchtext=history&srchfield=searchable&srchmethod=2&sortorder=dewey"},
      {"search-words", "srchtext=the+-history&srchfield=title&srchmethod=0&sortorder=title"},
      {"detail-link", "id=" + std::to_string(gLinkID)},
      {"detail-plain", "id=" + std::to_string(gPlainID)}};
  for (const auto& [name, query] : pages) {
    const std::string_view kind(name);
    const TPageRequest r = Request(kind.starts_with("search") ? "search" : "detail", query);
    const THTTPAnswer answer = kind.starts_with("search") ? DoSearchPage(r) : DoDetailPage(r);
    WriteFileAtomic(aDir / (std::string(name) + ".html"), answer.Body);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  KeepPageMemory();  // as the service does
  TPrivateDataDir data_dir;
  TProductObjects process_objects;
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  const TSimProcess sim((self.parent_path() / "qxsim").string(), {"--synthetic", "20000"});
  gPort = sim.Port();
  std::filesystem::create_directories(gAppInfo->FolderImage());
  FindRecords();
  if (const char* dump = std::getenv("QX_PAGES_DUMP")) DumpPages(dump);
  TRatioReporter reporter({{"BM_SearchPage", "BM_SearchBackend"},
                           {"BM_DetailPage/1", "BM_DetailBackend"},
                           {"BM_DetailPage/0", "BM_DetailBackend"},
                           {"BM_CopyStoresList", "BM_SearchPage"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
