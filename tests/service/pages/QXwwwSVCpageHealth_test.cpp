// The health answer never waits on the catalogue copy: while a long search
// holds the copy's reader, /health still answers at once, from the counts
// the writer published.
#include "pages/QXwwwSVCpageHealth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "copy/QXwwwSVCcatalogueCopy.h"
#include "pages/QXwwwSVCpageRequest.h"
#include "support/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration aTime) { return std::chrono::duration<double, std::milli>(aTime).count(); }

// A copy of its own, without the harvest.
std::shared_ptr<TCatalogueCopy> OwnCopy(const TTempDir& aDir) {
  TWebSettings web;
  web.HarvestEnabled = false;
  return std::make_shared<TCatalogueCopy>(aDir.Path() / "catalogue.sqlite", web, nullptr);
}

// A list reply of aCount titles numbered from aFirst, each a "Whales" title.
IXMLDocument ListOf(int aFirst, int aCount) {
  IXMLDocument list;
  XMLnewDoc(list);
  for (int i = aFirst; i < aFirst + aCount; ++i) {
    IXMLNode res = list->document_element().append_child("resource");
    XMLsetAttrInt(res, "CC", i);
    XMLsetAttrInt(res, "ID", i);
    XMLsetAttrStr(res, "LocID", "1");
    XMLsetAttrStr(res, "LibID", "1");
    XMLsetStr(res, "title", "Whales and seas volume " + std::to_string(i));
  }
  return list;
}

TEST(HealthPageTest, NeverWaitsOnALongCopySearch) {
  TTempDir dir("qxhealth");
  auto copy = OwnCopy(dir);
  // Titles whose words hold an "e" somewhere: a search anywhere in a word
  // for "e", without a limit, reads and lists every one of them (enough of
  // them that the search stays long on a fast machine: 5,000 took 27 ms).
  constexpr int kTitles = 15000;
  ASSERT_TRUE(copy->Writer()->OfferList(ListOf(1, kTitles)));
  copy->Writer()->Flush();
  TStoreQuery longSearch;
  longSearch.Words[0] = " E";
  longSearch.Fields.fill("searchable");
  longSearch.Method = 2;
  longSearch.MaxTitles = 0;
  IXMLDocument reply;
  XMLnewDoc(reply);
  const auto start = Clock::now();
  ASSERT_TRUE(copy->Reader()->Search(longSearch, reply).Found);
  const auto searchTime = Clock::now() - start;
  ASSERT_GE(Ms(searchTime), 20) << "the search is too short to show anything";

  TPageRequest request;
  request.Command = "health";
  request.Copy = copy;
  std::atomic<bool> stop = false;
  std::jthread searcher([&] {
    IXMLDocument answer;
    XMLnewDoc(answer);
    while (!stop) copy->Reader()->Search(longSearch, answer);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Clock::duration worst{};
  std::string body;
  for (int i = 0; i < 20; ++i) {
    const auto asked = Clock::now();
    body = DoHealthPage(request).Body;
    worst = std::max(worst, Clock::now() - asked);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  // The old way, for the record: the copy's own count waits for the search.
  const auto counted = Clock::now();
  const std::int64_t titles = copy->Reader()->Stats().Titles;
  const auto statsTime = Clock::now() - counted;
  stop = true;
  searcher.join();
  EXPECT_NE(body.find("\"copy\":{\"titles\":" + std::to_string(kTitles) + ","), std::string::npos) << body;
  EXPECT_NE(body.find("\"harvest\":{\"state\":\"off\",\"pass\":0,\"position\":0,\"lastComplete\":null}"),
            std::string::npos)
      << body;
  EXPECT_EQ(titles, kTitles);
  EXPECT_LT(Ms(worst), Ms(searchTime) / 4) << "health waited behind the search";
  std::printf("long copy search %.1f ms; /health during it: worst %.2f ms of 20; the copy's own count: %.1f ms\n",
              Ms(searchTime), Ms(worst), Ms(statsTime));
}

// Pages' replies that found the writer's queue full are counted in the
// copy's object: one large list keeps the writer busy while a hundred small
// ones arrive back to back, more than its queue holds.
TEST(HealthPageTest, CountsRepliesTheWriterWasTooBusyToStore) {
  TTempDir dir("qxhealth");
  auto copy = OwnCopy(dir);
  TPageRequest request;
  request.Command = "health";
  request.Copy = copy;
  EXPECT_NE(DoHealthPage(request).Body.find("\"copy\":{\"titles\":0,\"newest\":null,\"dropped\":0"),
            std::string::npos);

  ASSERT_TRUE(copy->Writer()->OfferList(ListOf(1, 20000)));
  std::uint64_t refused = 0;
  for (int i = 0; i < 100; ++i) refused += copy->Writer()->OfferList(ListOf(100000 + i, 1)) ? 0 : 1;
  copy->Writer()->Flush();
  ASSERT_GT(refused, 0u) << "the writer kept up: nothing to count";
  EXPECT_EQ(copy->Dropped(), refused);
  const std::string body = DoHealthPage(request).Body;
  EXPECT_NE(body.find(",\"dropped\":" + std::to_string(refused) + "}"), std::string::npos) << body;
  EXPECT_EQ(copy->Counts().Titles, static_cast<std::int64_t>(20000 + 100 - refused));
}

}  // namespace
