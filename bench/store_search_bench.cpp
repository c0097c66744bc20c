// Searches from a 100,000-title copy against the live page, in one run.
//
// qxsim serves --synthetic 100000 on 127.0.0.1 (port 0); the copy is filled
// with every one of its records (resourceget, one request a title, as the
// harvest asks them) and the search set is drawn from those records' words
// as the comparison test draws it (tests/support/storeSearchSet.h): every
// field x method, joins, two-word searches, common words. Then:
// - every search is asked of both and their lists compared (speed must not
//   change answers): the count of identical lists is printed, with the
//   differences;
// - each search's page is built live (DoSearchPage on the simulator) and
//   from the copy (the breaker open, so the copy answers), the sort order
//   taken in turn from title, author and call number, rounds of the whole
//   set interleaved; p50, p90, p99 and the largest of both, and their
//   ratios, are printed; so is the copy's search alone against the
//   simulator's reply alone.
//
// Options: --titles N (100000), --rounds N (3; 0: no pages), --slowest N
// (10: the copy's slowest searches, described), --search-rounds N (0: the
// copy's searches alone asked N more times, for a profiler), --only TEXT
// (those N rounds ask only the searches whose description holds TEXT), --keep FILE (the filled copy is kept there
// and taken again when it exists, so a second run skips the filling).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "copy/QXwwwSVCcatalogueCopy.h"
#include "kxApplicationInfo.h"
#include "kxHTML.h"
#include "kxHttp.h"
#include "kxStrings.h"
#include "mainserver/QXwwwSVCbreaker.h"
#include "pages/QXwwwSVCpageSearch.h"
#include "QXwwwSVCprocessMemory.h"
#include "qxProcess.h"
#include "support/qxsimProcess.h"
#include "support/storeSearchSet.h"
#include "testdata.h"

namespace {

using TSteady = std::chrono::steady_clock;

double Millis(TSteady::duration aTime) { return std::chrono::duration<double, std::milli>(aTime).count(); }

// The value at fraction aAt of aTimes (sorted here), nearest rank.
double Percentile(std::vector<double> aTimes, double aAt) {
  if (aTimes.empty()) return 0;
  std::sort(aTimes.begin(), aTimes.end());
  const std::size_t rank = static_cast<std::size_t>(aAt * static_cast<double>(aTimes.size()) + 0.999999);
  return aTimes[std::clamp<std::size_t>(rank, 1, aTimes.size()) - 1];
}

std::vector<std::string> Items(const std::string& aValue) {
  std::vector<std::string> out;
  for (std::string& item : SplitString(aValue, ";"))
    if (!Trim(item).empty()) out.push_back(Trim(item));
  return out;
}

// Fills aFile with every record of the simulator at aBase (record numbers
// from 1 until 500 in a row answer nothing, the copies a record lists
// skipped) and returns the titles' searchable values.
std::vector<TTitle> Fill(const std::string& aBase, const std::filesystem::path& aFile, bool aStore) {
  std::unique_ptr<TQXstore> store;
  if (aStore) {
    TStoreOptions o;
    o.File = aFile;
    o.Role = TStoreRole::Write;
    store = std::make_unique<TQXstore>(o);
  }
  THttpLimits limits;
  limits.KeepAlive = true;
  std::vector<TTitle> titles;
  std::set<std::int64_t> listed;
  for (std::int32_t id = 1, nothing = 0; nothing < 500; ++id) {
    if (listed.contains(id)) continue;
    IXMLDocument doc;
    XMLnewDoc(doc);
    const IXMLNode res = XMLloadText(doc, HttpGet(aBase + "/resourceget?id=" + std::to_string(id), limits))
                             ? XMLfindNode(doc->document_element(), "resource", false)
                             : IXMLNode();
    if (!res) {
      ++nothing;
      continue;
    }
    nothing = 0;
    for (IXMLNode c = doc->document_element().child("copy"); c; c = c.next_sibling("copy"))
      listed.insert(XMLgetAttrInt(c, "id", 0));
    if (store) store->PutRecord(id, doc, 1765634520);
    TTitle t;
    t.Title = XMLgetStr(res, "title", "");
    t.Author = XMLgetStr(res, "author", "");
    t.Series = XMLgetStr(res, "series", "");
    t.Dewey = XMLgetStr(res, "dewey", "");
    t.Publisher = XMLgetStr(res, "publisher", "");
    t.Subjects = Items(XMLgetStr(res, "subject", ""));
    t.Genres = Items(XMLgetStr(res, "genre", ""));
    titles.push_back(std::move(t));
  }
  return titles;
}

// The text a reader types for aCase: the slots' words, a NOT slot's each
// with "-" (an OR cannot be typed: its words are searched with the others).
std::string Typed(const TCase& aCase) {
  std::string text;
  for (std::size_t slot = 0; slot < aCase.Words.size(); ++slot)
    for (const std::string& word : SplitString(Trim(aCase.Words[slot]), " "))
      if (!word.empty()) text.append(text.empty() ? "" : " ").append(slot > 0 && aCase.Joins[slot - 1] == 3 ? "-" : "").append(word);
  return text;
}

struct TPagePair {
  TPageRequest Live, Copy;
};

TPagePair PagesOf(const TCase& aCase, std::size_t aIndex, std::uint16_t aPort,
                  const std::shared_ptr<TCatalogueCopy>& aCopy, TQXbreaker* aOpen) {
  static const char* const kSorts[] = {"title", "author", "dewey"};
  TPageRequest r;
  r.Command = "search";
  r.Params = {"srchtext=" + URLencode(Typed(aCase)), "srchfield=" + aCase.Field,
              "srchmethod=" + std::to_string(aCase.Method), std::string("sortorder=") + kSorts[aIndex % 3]};
  r.QXhost = "127.0.0.1";
  r.QXport = aPort;
  TWebSettings web;
  web.MaxResults = aCase.Limit;
  web.HideLost = aCase.HideLost;
  web.HideOrdered = aCase.HideOrdered;
  web.Collections.clear();
  for (const auto c : aCase.Collections) web.Collections += (web.Collections.empty() ? "" : ",") + std::to_string(c);
  if (aCase.Collections.empty()) web.Collections = "1,2,3,4,5,6,7,8";
  r.Web = std::make_shared<const TWebSettings>(web);
  TPagePair pair{r, r};
  pair.Copy.Copy = aCopy;
  pair.Copy.Breaker = aOpen;
  return pair;
}

void PrintRow(const char* aName, const std::vector<double>& aTimes) {
  std::printf("%-34s %8zu %9.2f %9.2f %9.2f %9.2f\n", aName, aTimes.size(), Percentile(aTimes, 0.5),
              Percentile(aTimes, 0.9), Percentile(aTimes, 0.99), Percentile(aTimes, 1.0));
}

void PrintRatio(const char* aName, const std::vector<double>& aOurs, const std::vector<double>& aReference) {
  std::printf("ratio %-28s p50 %.2f / %.2f = %.2f, p99 %.2f / %.2f = %.2f\n", aName, Percentile(aOurs, 0.5),
              Percentile(aReference, 0.5), Percentile(aOurs, 0.5) / Percentile(aReference, 0.5),
              Percentile(aOurs, 0.99), Percentile(aReference, 0.99),
              Percentile(aOurs, 0.99) / Percentile(aReference, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
  int titles = 100000, rounds = 3, slowest = 10, searchRounds = 0;
  std::filesystem::path keep;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--titles")) titles = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--slowest")) slowest = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--keep")) keep = argv[i + 1];
    else if (!std::strcmp(argv[i], "--search-rounds")) searchRounds = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--only")) only = argv[i + 1];
  }
  KeepPageMemory();  // as the service does
  TPrivateDataDir data_dir;
  TProductObjects process_objects;
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  const TSimProcess sim((self.parent_path() / "qxsim").string(), {"--synthetic", std::to_string(titles)});
  std::filesystem::create_directories(gAppInfo->FolderImage());
  gComms->UpdateSvrInfo("127.0.0.1", sim.Port());

  const std::filesystem::path file = keep.empty() ? std::filesystem::path(gAppInfo->FolderBase()) / "Copy" / "catalogue.sqlite" : keep;
  const bool filled = !keep.empty() && std::filesystem::exists(file);
  const TSteady::time_point fillStart = TSteady::now();
  const std::vector<TTitle> catalogue = Fill(sim.Base(), file, !filled);
  std::printf("%zu titles %s in %.0f s; file %.1f MB\n", catalogue.size(), filled ? "read (copy kept)" : "copied",
              Millis(TSteady::now() - fillStart) / 1000, std::filesystem::file_size(file) / 1e6);

  TWebSettings web = TWebSettings::Defaults(TWebReader::Service);
  web.StoreMaxRecords = std::max(titles, 1);
  web.HarvestEnabled = false;
  auto copy = std::make_shared<TCatalogueCopy>(file, web, nullptr);
  TQXbreaker open(std::chrono::hours(1));
  open.Allow().Record({TQXstatus::TKind::NoAnswer, "bench: the main server is off"});

  // The first search after the copy changed reads what the reader keeps
  // (the title order, the index's words): its time, once.
  {
    TCase first;
    first.Words[0] = " THE";
    first.Method = 2;
    IXMLDocument reply;
    XMLnewDoc(reply);
    const TSteady::time_point t0 = TSteady::now();
    copy->Reader()->Search(StoreQueryOf(first), reply);
    std::printf("first search of the copy (reads what the reader keeps: title order, titles' words, collections and copies' locations, the index's words): %.1f ms\n",
                Millis(TSteady::now() - t0));
  }

  // The same lists, and the searches' own times.
  const std::vector<TCase> cases = StoreSearchSet(catalogue);
  THttpLimits limits;
  limits.KeepAlive = true;
  std::vector<double> liveSearch, copySearch;
  std::vector<std::pair<double, std::size_t>> copyByCase;
  int same = 0, found = 0;
  std::vector<std::string> differences;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    IXMLDocument live, mine;
    XMLnewDoc(live);
    XMLnewDoc(mine);
    TSteady::time_point t0 = TSteady::now();
    XMLloadText(live, HttpGet(sim.Base() + SimSearchTarget(cases[i]), limits));
    liveSearch.push_back(Millis(TSteady::now() - t0));
    t0 = TSteady::now();
    copy->Reader()->Search(StoreQueryOf(cases[i]), mine);
    copySearch.push_back(Millis(TSteady::now() - t0));
    copyByCase.emplace_back(copySearch.back(), i);
    const std::vector<TListed> a = Listed(live), b = Listed(mine);
    if (!a.empty()) ++found;
    if (a == b) ++same;
    else differences.push_back(cases[i].Describe() + "\n  main server: " + Show(a) + "\n  copy:        " + Show(b));
  }
  std::printf("searches: %zu, identical lists: %d, listing titles: %d\n", cases.size(), same, found);
  for (const std::string& d : differences) std::printf("difference: %s\n", d.c_str());

  // The copy's searches alone again (for a profiler: nothing else runs).
  for (int round = 0; round < searchRounds; ++round) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (!only.empty() && cases[i].Describe().find(only) == std::string::npos) continue;
      IXMLDocument mine;
      XMLnewDoc(mine);
      const TSteady::time_point t0 = TSteady::now();
      copy->Reader()->Search(StoreQueryOf(cases[i]), mine);
      copySearch.push_back(Millis(TSteady::now() - t0));
      copyByCase.emplace_back(copySearch.back(), i);
    }
  }

  // The pages, interleaved so that both meet the same machine.
  const std::uint16_t port = sim.Port();
  std::vector<TPagePair> pages;
  for (std::size_t i = 0; i < cases.size(); ++i) pages.push_back(PagesOf(cases[i], i, port, copy, &open));
  for (const TPagePair& p : rounds > 0 ? pages : std::vector<TPagePair>{}) {  // warm: first answers, the copy's vocabulary
    DoSearchPage(p.Live);
    DoSearchPage(p.Copy);
  }
  std::vector<double> livePage, copyPage, copyListed, copyNothing;
  int fromCopy = 0, sameCount = 0;
  const auto articles = [](const THTTPAnswer& aPage) {
    std::size_t n = 0;
    for (std::size_t at = aPage.Body.find("<article"); at != std::string::npos; at = aPage.Body.find("<article", at + 1)) ++n;
    return n;
  };
  for (int round = 0; round < rounds; ++round) {
    for (const TPagePair& p : pages) {
      TSteady::time_point t0 = TSteady::now();
      const THTTPAnswer live = DoSearchPage(p.Live);
      livePage.push_back(Millis(TSteady::now() - t0));
      t0 = TSteady::now();
      const THTTPAnswer mine = DoSearchPage(p.Copy);
      copyPage.push_back(Millis(TSteady::now() - t0));
      (mine.Status == 200 ? copyListed : copyNothing).push_back(copyPage.back());
      if (round == 0 && mine.Status == 200) ++fromCopy;
      if (round == 0 && articles(live) == articles(mine)) ++sameCount;
      if (live.Status != 200) std::printf("the live page answered %d\n", live.Status);
    }
  }
  std::printf("pages answered from the copy (200): %d of %zu; listing as many titles as live: %d\n\n", fromCopy,
              pages.size(), sameCount);
  std::printf("%-34s %8s %9s %9s %9s %9s\n", "ms", "n", "p50", "p90", "p99", "max");
  PrintRow("search page, live", livePage);
  PrintRow("search page, from the copy", copyPage);
  PrintRow("  of which listing titles", copyListed);
  PrintRow("  of which nothing (did you mean)", copyNothing);
  PrintRow("search alone, simulator's reply", liveSearch);
  PrintRow("search alone, copy's answer", copySearch);
  PrintRatio("page copy / live", copyPage, livePage);
  PrintRatio("search copy / simulator", copySearch, liveSearch);
  std::printf("targets: page from the copy p50 <= 3 ms, p99 <= 25 ms\n");

  std::sort(copyByCase.rbegin(), copyByCase.rend());
  for (int i = 0; i < slowest && i < static_cast<int>(copyByCase.size()); ++i)
    std::printf("slow: %.2f ms %s\n", copyByCase[i].first, cases[copyByCase[i].second].Describe().c_str());
  return same * 100 >= static_cast<int>(cases.size()) * 99 ? 0 : 1;
}
