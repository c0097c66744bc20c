// The reading aids: "did you mean", /suggest and narrowing, on a catalogue
// copy filled from qxsim (the 100,000 synthetic titles by default; the
// demo's Library of Congress records with --marcxml FILE...).
//
// Quality (printed first): a misspelling of every catalogue word of three
// letters or more, made with one edit (a letter dropped, doubled, swapped
// with its neighbour or replaced; a fixed seed), searched as a one-word
// search that found nothing: how often the intended word is the first
// suggestion and among the first three; misspellings that are themselves
// catalogue words cannot be told from a right spelling and are counted
// apart. Every word spelt right must get no suggestion.
//
// Cost, each against a reference in the same run:
// - a no-result page with suggestions (copy on) / the same page without a
//   copy: what suggestions add;
// - /suggest / the live search page the reader would otherwise load;
// - narrowing a 100-title list (NarrowList alone) / that whole page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "benchRatios.h"
#include "copy/QXwwwSVCcatalogueCopy.h"
#include "kxApplicationInfo.h"
#include "kxStrings.h"
#include "pages/QXwwwSVCpageDetail.h"
#include "pages/QXwwwSVCpageOpenSearch.h"
#include "pages/QXwwwSVCpageSearch.h"
#include "pages/QXwwwSVCpageSearchFacets.h"
#include "qxProcess.h"
#include "support/qxsimProcess.h"
#include "testdata.h"

namespace {

std::uint16_t gPort = 0;
std::shared_ptr<TCatalogueCopy> gCopy;
std::shared_ptr<const TWebSettings> gWeb;  // MaxResults 100
std::string gMisspelt = "hisory";          // a no-result search (set from the catalogue's words)
std::string gPrefix = "hist";
std::string gLongList = "the";             // a search listing 100 titles (set to the most frequent word)

TPageRequest Request(const std::string& aCommand, const std::string& aQuery, bool aCopy) {
  TPageRequest r;
  r.Command = aCommand;
  r.Params = SplitString(aQuery, "&");
  r.QXhost = "127.0.0.1";
  r.QXport = gPort;
  r.Web = gWeb;
  if (aCopy) r.Copy = gCopy;
  return r;
}

void BM_NoResultPageSuggesting(benchmark::State& state) {
  const TPageRequest r = Request("search", "srchtext=" + gMisspelt, true);
  for (auto _ : state) {
    const THTTPAnswer a = DoSearchPage(r);
    if (a.Body.find("class=\"suggest\"") == std::string::npos) state.SkipWithError("no suggestion");
  }
}
void BM_NoResultPageWithoutCopy(benchmark::State& state) {
  const TPageRequest r = Request("search", "srchtext=" + gMisspelt, false);
  for (auto _ : state) benchmark::DoNotOptimize(DoSearchPage(r));
}
void BM_Suggest(benchmark::State& state) {
  const TPageRequest r = Request("suggest", "q=" + gPrefix, true);
  for (auto _ : state) {
    const THTTPAnswer a = DoSuggestPage(r);
    if (a.Body.size() < 10) state.SkipWithError("no completion");
  }
}
void BM_SearchPage(benchmark::State& state) {
  const TPageRequest r = Request("search", "srchtext=" + gPrefix, false);
  for (auto _ : state) benchmark::DoNotOptimize(DoSearchPage(r));
}
void BM_LongListPage(benchmark::State& state) {
  const TPageRequest r = Request("search", "srchtext=" + gLongList, true);
  for (auto _ : state) benchmark::DoNotOptimize(DoSearchPage(r));
}
void BM_Narrowing(benchmark::State& state) {
  const TPageRequest r = Request("search", "srchtext=" + gLongList, true);
  IXMLDocument reply;
  XMLnewDoc(reply);
  TQXsearchRequest search;
  search.Query = gLongList;
  search.Words[0] = " " + UpperCase(gLongList);
  search.Fields.fill("searchable");
  search.Joins = {1, 1, 1};
  search.MaxCount = 100;
  gComms->QXsearch(r.QXhost, r.QXport, search, reply, {});
  for (auto _ : state) {
    const TNarrowedList list = NarrowList(r, reply, gLongList, {});
    if (list.Nav.empty()) state.SkipWithError("no narrowing");
  }
}

BENCHMARK(BM_NoResultPageSuggesting)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_NoResultPageWithoutCopy)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_Suggest)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_SearchPage)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_LongListPage)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_Narrowing)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->Repetitions(3);

// One edit of aWord, as pupils make them.
std::string Misspell(const std::string& aWord, std::mt19937& aRandom) {
  std::string w = aWord;
  const std::size_t at = std::uniform_int_distribution<std::size_t>(0, w.size() - 1)(aRandom);
  switch (std::uniform_int_distribution<int>(0, 3)(aRandom)) {
    case 0: w.erase(at, 1); break;                       // dropped
    case 1: w.insert(at, 1, w[at]); break;                // doubled
    case 2:                                               // swapped with the next (or previous)
      if (at + 1 < w.size()) std::swap(w[at], w[at + 1]);
      else std::swap(w[at], w[at - 1]);
      break;
    default: {                                            // wrong letter
      char c;
      do c = static_cast<char>('a' + std::uniform_int_distribution<int>(0, 25)(aRandom));
      while (c == w[at]);
      w[at] = c;
    }
  }
  return w;
}

void Quality(TStoreVocabulary& aWords, const char* aName) {
  std::mt19937 random(4711);
  int tried = 0, first = 0, three = 0, ambiguous = 0, rightGotOne = 0, right = 0;
  for (const auto& [word, count] : aWords.WordList()) {
    const bool plain = std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (!plain || word.size() < 3) continue;
    ++right;
    if (!aWords.Corrections(word).empty()) ++rightGotOne;
    std::string misspelt = Misspell(word, random);
    if (misspelt == word) continue;
    if (aWords.Knows(misspelt)) {
      ++ambiguous;
      continue;
    }
    ++tried;
    const std::vector<std::string> suggested = aWords.Corrections(misspelt, 3);
    if (!suggested.empty() && suggested[0] == word) ++first;
    if (std::find(suggested.begin(), suggested.end(), word) != suggested.end()) ++three;
  }
  std::printf("misspellings (%s, %zu words): %d tried, intended word first %d (%.1f %%, target >= 75), in first three "
              "%d (%.1f %%, target >= 90); %d misspellings were catalogue words themselves (not counted); "
              "right spellings given a suggestion: %d of %d\n",
              aName, aWords.Size(), tried, first, 100.0 * first / std::max(tried, 1), three,
              100.0 * three / std::max(tried, 1), ambiguous, rightGotOne, right);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::string> simArgs;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--marcxml" && i + 1 < argc) {
      simArgs.push_back("--marcxml");
      simArgs.push_back(argv[++i]);
    }
  const bool demo = !simArgs.empty();
  if (!demo) simArgs = {"--synthetic", "100000"};
  TPrivateDataDir data_dir;
  TProductObjects process_objects;
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  const TSimProcess sim((self.parent_path() / "qxsim").string(), simArgs);
  gPort = sim.Port();
  std::filesystem::create_directories(gAppInfo->FolderImage());
  gComms->UpdateSvrInfo("127.0.0.1", gPort);
  TWebSettings web = TWebSettings::Defaults(TWebReader::Service);
  web.MaxResults = 100;
  gWeb = std::make_shared<const TWebSettings>(web);

  // The copy holds every title: one search that matches them all, unbounded.
  const std::filesystem::path file = std::filesystem::path(gAppInfo->FolderBase()) / "Store" / "catalogue.sqlite";
  {
    TStoreOptions o;
    o.File = file;
    o.Role = TStoreRole::Write;
    TQXstore store(o);
    for (const char* letter : {"E", "A"}) {
      IXMLDocument all;
      XMLnewDoc(all);
      TQXsearchRequest search;
      search.Query = letter;
      search.Words[0] = std::string(" ") + letter;
      search.Fields.fill("searchable");
      search.Joins = {1, 1, 1};
      search.Method = 2;  // anywhere: nearly every title holds an "e" somewhere
      search.MaxCount = 0;
      TQXlimits limits = gComms->Limits();
      limits.TotalTimeout = std::chrono::minutes(5);
      limits.MaxBody = std::size_t{1} << 30;
      gComms->QXsearch("127.0.0.1", gPort, search, all, TQXcall{&limits, {}});
      store.PutList(all, 1765634520);
    }
  }
  gCopy = std::make_shared<TCatalogueCopy>(file, web, nullptr);
  // The read of the vocabulary (once, then again at most once a minute when the copy changed).
  const auto readFrom = std::chrono::steady_clock::now();
  std::vector<std::pair<std::string, std::int64_t>> byCount = gCopy->Vocabulary()->WordList();
  std::printf("vocabulary: %zu words read in %.1f ms (the page that reads it waits that long once)\n", byCount.size(),
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - readFrom).count());
  // The long list: the most frequent word whose search lists more than ten titles.
  std::stable_sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  for (std::size_t i = 0; i < byCount.size() && i < 300; ++i) {
    const std::string& word = byCount[i].first;
    if (word.size() < 3 || !std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; })) continue;
    const std::string page = DoSearchPage(Request("search", "srchtext=" + word, false)).Body;
    std::size_t titles = 0;
    for (std::size_t at = page.find("<article"); at != std::string::npos; at = page.find("<article", at + 1)) ++titles;
    if (titles > 10) {
      gLongList = word;
      break;
    }
  }
  // Records of the long list's titles, so narrowing offers languages and decades.
  {
    const std::string page = DoSearchPage(Request("search", "srchtext=" + gLongList, true)).Body;
    for (std::size_t at = page.find("DETAIL?id="); at != std::string::npos; at = page.find("DETAIL?id=", at + 1))
      DoDetailPage(Request("detail", "id=" + std::to_string(std::atoi(page.c_str() + at + 10)), true));
    gCopy->Writer()->Flush();
  }
  std::printf("copy: %lld titles\n", static_cast<long long>(gCopy->Reader()->Stats().Titles));
  TStoreVocabulary& words = *gCopy->Vocabulary();
  Quality(words, demo ? "demo catalogue" : "100,000 synthetic titles");
  // The cost runs search a misspelling of a frequent long word.
  std::int64_t best = 0;
  for (const auto& [word, count] : words.WordList())
    if (word.size() >= 7 && count > best && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
      best = count;
      gMisspelt = word.substr(0, 2) + word.substr(3);
      gPrefix = word.substr(0, 4);
    }
  std::printf("cost runs: no-result search \"%s\", /suggest?q=%s, long list \"%s\" (100 titles at most)\n",
              gMisspelt.c_str(), gPrefix.c_str(), gLongList.c_str());
  TRatioReporter reporter({{"BM_NoResultPageSuggesting", "BM_NoResultPageWithoutCopy"},
                           {"BM_Suggest", "BM_SearchPage"},
                           {"BM_Narrowing", "BM_LongListPage"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  gCopy.reset();
  return 0;
}
