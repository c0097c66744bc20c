// The catalogue copy's cost, each beside its reference in the same run:
// - the live search page with the copy on (every good reply handed to the
//   writer, ReplyReuseSeconds=0 so every page asks) against the same page
//   with the copy off: filling the copy must add nothing measurable;
// - the search page answered from a copy of 100,000 titles (the main server
//   "not answering": the breaker open) against the live search page on
//   qxsim with 100,000 synthetic titles: the copy must not be the slow path.
// The copy is prepared through TQXstore with records shaped as the
// simulator's (every field a record shows, 1 to 4 copies); the file's size
// per title and this process's peak memory are printed. qxsim is started
// from the folder of this binary on 127.0.0.1, port 0; everything else is in
// a private data folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "mainserver/QXwwwSVCbreaker.h"
#include "copy/QXwwwSVCcatalogueCopy.h"
#include "pages/QXwwwSVCpageSearch.h"
#include "QXwwwSVCprocessMemory.h"
#include "benchRatios.h"
#include "kxApplicationInfo.h"
#include "kxStrings.h"
#include "qxProcess.h"
#include "support/qxsimProcess.h"
#include "testdata.h"

namespace {

constexpr int kTitles = 100000;
std::uint16_t gPort = 0;
std::shared_ptr<TCatalogueCopy> gCopy;      // the prepared 100,000-title copy
std::shared_ptr<TCatalogueCopy> gFillCopy;  // a copy being filled by live pages
std::unique_ptr<TQXbreaker> gOpen;          // a breaker that says "not answering"

constexpr const char* kQuery = "srchtext=history&srchfield=searchable&srchmethod=1&sortorder=title";

// The searches from the copy besides kQuery: by author, and a narrower one.
constexpr const char* kCopyQueries[] = {
    kQuery, "srchtext=history&srchfield=searchable&srchmethod=1&sortorder=author",
    "srchtext=medicine+kingdom&srchfield=searchable&srchmethod=1&sortorder=title"};

TPageRequest Request(const char* aQuery = kQuery) {
  TPageRequest r;
  r.Command = "search";
  r.Params = SplitString(aQuery, "&");
  r.QXhost = "127.0.0.1";
  r.QXport = gPort;
  return r;
}

void BM_SearchPageLive(benchmark::State& state) {
  const TPageRequest r = Request();
  for (auto _ : state) benchmark::DoNotOptimize(DoSearchPage(r));
}

void BM_SearchPageLiveCopyOn(benchmark::State& state) {
  TPageRequest r = Request();
  r.Copy = gFillCopy;
  for (auto _ : state) benchmark::DoNotOptimize(DoSearchPage(r));
}

void BM_SearchPageFromCopy(benchmark::State& state) {
  TPageRequest r = Request(kCopyQueries[state.range(0)]);
  state.SetLabel(kCopyQueries[state.range(0)]);
  r.Copy = gCopy;
  r.Breaker = gOpen.get();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const THTTPAnswer a = DoSearchPage(r);
    bytes = a.Body.size();
    if (a.Status != 200) state.SkipWithError("the copy did not answer");
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_SearchPageLive)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(3);
BENCHMARK(BM_SearchPageLiveCopyOn)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(3);
BENCHMARK(BM_SearchPageFromCopy)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(3);

// Words of the prepared titles, as the simulator builds its own ("A History
// of ...", "The ... of ..."), so "history" finds many of them.
const char* const kAdj[] = {"Silent", "Golden", "Hidden", "Broken", "Last", "Secret", "Wild", "Lost"};
const char* const kNoun[] = {"River", "Garden", "Mountain", "Kingdom", "Forest", "Ocean", "City", "Island"};
const char* const kTopic[] = {"Rome", "Science", "Music", "Flight", "Medicine", "Trade", "Art", "Maps"};

std::string TitleOf(int aN) {
  switch (aN % 4) {
    case 0: return std::string("A History of ") + kTopic[aN / 4 % 8] + " " + std::to_string(aN);
    case 1: return std::string("The ") + kAdj[aN % 8] + " " + kNoun[aN / 8 % 8];
    case 2: return std::string(kNoun[aN % 8]) + " of the " + kAdj[aN / 8 % 8] + " " + kNoun[aN / 64 % 8];
    default: return std::string("Stories of the ") + kNoun[aN / 3 % 8] + " " + std::to_string(aN);
  }
}

void PrepareCopy(const std::filesystem::path& aFile) {
  TStoreOptions o;
  o.File = aFile;
  o.Role = TStoreRole::Write;
  TQXstore store(o);
  int copyID = 1;
  for (int t = 1; t <= kTitles; ++t) {
    IXMLDocument doc;
    XMLnewDoc(doc);
    IXMLNode root = doc->document_element();
    IXMLNode res = root.append_child("resource");
    XMLsetInt(res, "id", copyID);
    XMLsetInt(res, "cc", t);
    XMLsetStr(res, "title", TitleOf(t));
    XMLsetStr(res, "author", std::string(kNoun[t % 8]) + "son, " + kAdj[t / 8 % 8] + " J.");
    XMLsetStr(res, "isbn", "978" + std::to_string(1000000000 + t));
    XMLsetStr(res, "dewey", std::to_string(100 + t % 800) + "." + std::to_string(t % 97));
    XMLsetStr(res, "gmd", t % 5 ? "Book" : "Sound recording");
    XMLsetStr(res, "publisher", std::string(kAdj[t % 8]) + " Press,");
    XMLsetStr(res, "pubplace", "Melbourne :");
    XMLsetStr(res, "pubdate", "c" + std::to_string(1950 + t % 70) + ".");
    XMLsetStr(res, "subject", std::string(kTopic[t % 8]) + (t % 8 ? "-Fiction;" : "-History;") + kNoun[t / 8 % 8] + "s-Juvenile fiction");
    XMLsetStr(res, "language", "English");
    if (t % 3 == 0) XMLsetStr(res, "url", "https://library.example/title/" + std::to_string(t));
    if (t % 4 == 0) XMLsetStr(res, "series", std::string(kTopic[t % 8]) + " for young readers ;");
    for (int c = 0; c < 1 + t % 4; ++c, ++copyID) {
      IXMLNode copy = root.append_child("copy");
      XMLsetAttrInt(copy, "id", copyID);
      XMLsetAttrInt(copy, "library", c % 3);
      XMLsetAttrInt(copy, "location", c == 1 ? 1000 + t % 200 : c % 3);
      XMLsetAttrFloat(copy, "due", c == 1 ? 45800.0 + t % 90 : 0);
      XMLsetStr(copy, "dewey", std::to_string(100 + t % 800));
      XMLsetStr(copy, "barcode", "R" + std::to_string(100000 + copyID));
      XMLsetStr(copy, "library", c % 3 == 0 ? "Main Library" : "Senior Library");
    }
    store.PutRecord(copyID - 1, doc, 1765634520 + t);
  }
}

// A line of /proc/self/status in kB ("VmHWM:", "RssAnon:", ...).
long StatusKB(std::string_view aKey) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(aKey)) return std::stol(line.substr(aKey.size()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  KeepPageMemory();  // as the service does
  TPrivateDataDir data_dir;
  TProductObjects process_objects;
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  const TSimProcess sim((self.parent_path() / "qxsim").string(), {"--synthetic", std::to_string(kTitles)});
  gPort = sim.Port();
  std::filesystem::create_directories(gAppInfo->FolderImage());
  gComms->UpdateSvrInfo("127.0.0.1", gPort);

  const std::filesystem::path base = gAppInfo->FolderBase();
  const std::filesystem::path file = base / "Prepared" / "catalogue.sqlite";
  PrepareCopy(file);
  TWebSettings web = TWebSettings::Defaults(TWebReader::Service);
  web.StoreMaxRecords = kTitles;
  gCopy = std::make_shared<TCatalogueCopy>(file, web, nullptr);
  web.ReplyReuseSeconds = 0;  // every live page asks and feeds the writer
  gFillCopy = std::make_shared<TCatalogueCopy>(base / "Filled" / "catalogue.sqlite", web, nullptr);
  gOpen = std::make_unique<TQXbreaker>(std::chrono::hours(1));
  gOpen->Allow().Record({TQXstatus::TKind::NoAnswer, "bench: the main server is off"});

  const auto bytes = std::filesystem::file_size(file) +
                     (std::filesystem::exists(file.string() + "-wal") ? std::filesystem::file_size(file.string() + "-wal") : 0);
  std::printf("copy of %d titles: %.1f MB, %.0f bytes a title (target at most 2048)\n", kTitles, bytes / 1e6,
              static_cast<double>(bytes) / kTitles);
  TRatioReporter reporter({{"BM_SearchPageLiveCopyOn", "BM_SearchPageLive"},
                           {"BM_SearchPageFromCopy/0", "BM_SearchPageLive"},
                           {"BM_SearchPageFromCopy/1", "BM_SearchPageLive"},
                           {"BM_SearchPageFromCopy/2", "BM_SearchPageLive"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("peak RSS of this process (pages, copy reader and writer): %.1f MB\n", StatusKB("VmHWM:") / 1024.0);
  // Mapped files are the program and its libraries (the reader does not map
  // the copy): shared with other processes, not this one's own memory.
  std::printf("RSS now: %.1f MB own, %.1f MB mapped files\n", StatusKB("RssAnon:") / 1024.0,
              StatusKB("RssFile:") / 1024.0);
  gFillCopy.reset();
  gCopy.reset();
  return 0;
}
