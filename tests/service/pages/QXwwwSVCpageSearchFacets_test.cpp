// The search page's reading aids against a real simulator and a catalogue
// copy filled as the service fills it: narrowing a long list (every value's
// page lists exactly its count; combined; removed; the main server asked
// the same) and "did you mean" on a search that found nothing.
#include <gtest/gtest.h>

#include <regex>

#include "QXwwwSVCpageCopySim.h"
#include "kxHTML.h"
#include "qxVars.h"

namespace {

class ReadingAidsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gSim = new TCopySim();
    ASSERT_TRUE(gComms->UpdateSvrInfo(gSim->Address(), gSim->Port()));
    // The copy learns the words of a few searches and the records of the
    // first list (their languages and dates).
    gSim->Fill({"srchtext=history", "srchtext=egypt", "srchtext=dragon", "srchtext=mountain", "srchtext=garden"});
    const std::string list = Search("srchtext=history");
    const std::regex id("DETAIL\\?id=([0-9]+)");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), id); it != std::sregex_iterator(); ++it)
      DoDetailPage(gSim->Request("detail", "id=" + (*it)[1].str()));
    gSim->Copy().Writer()->Flush();
  }
  static void TearDownTestSuite() {
    delete gSim;
    gSim = nullptr;
  }

  static std::string Search(std::string_view aQuery) { return DoSearchPage(gSim->Request("search", aQuery)).Body; }
  static std::string Nav(const std::string& aPage) {
    const std::size_t from = aPage.find("<nav class=\"facets\"");
    return from == std::string::npos ? std::string() : aPage.substr(from, aPage.find("</nav>", from) + 6 - from);
  }
  // The links of a narrowing: (query, label, count).
  struct TLink {
    std::string Query, Label;
    int Count;
  };
  static std::vector<TLink> Links(const std::string& aNav) {
    std::vector<TLink> links;
    const std::regex link("<a href=\"/SEARCH\\?([^\"]+)\">([^<]+) \\(([0-9]+)\\)</a>");
    for (auto it = std::sregex_iterator(aNav.begin(), aNav.end(), link); it != std::sregex_iterator(); ++it)
      links.push_back({(*it)[1], (*it)[2], std::stoi((*it)[3])});
    return links;
  }
  static int Titles(const std::string& aPage) { return CountOf(aPage, "<article"); }

  static inline TCopySim* gSim = nullptr;
};

TEST_F(ReadingAidsTest, EveryNarrowingListsExactlyItsCountAndCombines) {
  const std::string page = Search("srchtext=history");
  const std::string nav = Nav(page);
  ASSERT_GT(Titles(page), 10);
  ASSERT_FALSE(nav.empty());
  EXPECT_NE(nav.find("aria-label=\"Narrow the list\""), std::string::npos);
  const std::vector<TLink> links = Links(nav);
  // Every kind is offered: types, the shelf, libraries, languages, decades.
  for (const char* param : {"&type=", "&shelf=1", "&library=", "&textlang=", "&decade="})
    EXPECT_TRUE(std::any_of(links.begin(), links.end(), [&](const TLink& l) { return l.Query.find(param) != std::string::npos; }))
        << param << "\n" << nav;
  for (const TLink& l : links) {
    const std::string narrowed = Search(l.Query);
    EXPECT_EQ(Titles(narrowed), l.Count) << l.Query;
    // The chosen value is shown with a link that removes it (back to the whole list).
    const std::string chosen = Nav(narrowed);
    std::smatch remove;
    ASSERT_TRUE(std::regex_search(chosen, remove, std::regex("class=\"facet-remove\" href=\"/SEARCH\\?([^\"]+)\">Remove: ")))
        << chosen;
    EXPECT_EQ(Titles(Search(remove[1].str())), Titles(page)) << l.Query;
    // A second kind on top: its counts hold too.
    for (const TLink& second : Links(chosen)) {
      if (second.Query.find("&shelf=1") == std::string::npos || l.Query.find("&shelf=1") != std::string::npos) continue;
      EXPECT_EQ(Titles(Search(second.Query)), second.Count) << second.Query;
      EXPECT_LE(second.Count, l.Count);
    }
  }
}

TEST_F(ReadingAidsTest, NarrowingAsksTheSameAndAValueNotOfferedChangesNothing) {
  gSim->Clear();
  const std::string whole = Search("srchtext=history&srchfield=title");
  const std::string narrowed = Search("srchtext=history&srchfield=title&type=DVD&shelf=1");
  const std::vector<std::string> asked = gSim->Requests();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], asked[1]);  // narrowing works on the reply, never on the request
  EXPECT_LT(Titles(narrowed), Titles(whole));
  // Values the list does not offer: the page is the page without them.
  for (const char* bad : {"&type=Papyrus", "&shelf=yes", "&library=%FF%FE", "&decade=1066", "&textlang=<b>"})
    EXPECT_EQ(Between(Search(std::string("srchtext=history&srchfield=title") + bad), "<div role=\"main\">", "</div><footer>"),
              Between(whole, "<div role=\"main\">", "</div><footer>"))
        << bad;
  // A short list is as it always was: no narrowing.
  const std::string shortList = Search("srchtext=history+birds&srchfield=title");
  EXPECT_GT(Titles(shortList), 0);
  EXPECT_LE(Titles(shortList), 10);
  EXPECT_EQ(Nav(shortList), "");
}

TEST_F(ReadingAidsTest, ASearchThatFindsNothingOffersTheNearestCatalogueWords) {
  TPageRequest r = gSim->Request("search", "srchtext=Hisory+of+Egpyt&srchfield=title&srchmethod=0&sortorder=author");
  r.QueryLanguage = "fr";
  const std::string page = DoSearchPage(r).Body;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(page, m, std::regex("<p class=\"suggest\">Did you mean: <a href=\"([^\"]+)\">([^<]+)</a>")))
      << page;
  EXPECT_EQ(m[2].str(), "History of Egypt");  // the reader's case kept
  // The same search (field, method, sort, language) with the corrected text.
  EXPECT_EQ(m[1].str(), "/SEARCH?srchtext=History%20of%20Egypt&srchfield=title&srchmethod=0&sortorder=author&amp;lang=fr");
  EXPECT_GT(Titles(Search(m[1].str().substr(8))), 0);
  EXPECT_LT(page.find("class=\"suggest\""), page.find("<section>"));  // above the results' notice

  // Titles found: nothing suggested; nothing near: nothing suggested.
  EXPECT_EQ(Search("srchtext=history").find("class=\"suggest\""), std::string::npos);
  EXPECT_EQ(Search("srchtext=qqqqqqqq").find("class=\"suggest\""), std::string::npos);
  EXPECT_EQ(Search("srchtext=%21%21%21").find("class=\"suggest\""), std::string::npos);

  // Main server off: the copy finds nothing, and the suggestion stands above the 503 notice.
  TPageRequest off = gSim->Request("search", "srchtext=mountian");
  off.QXport = 1;  // nothing listens there
  const THTTPAnswer down = DoSearchPage(off);
  EXPECT_EQ(down.Status, 503u);
  const std::size_t suggest = down.Body.find("<p class=\"suggest\">Did you mean: <a href=\"/SEARCH?srchtext=mountain&");
  ASSERT_NE(suggest, std::string::npos) << down.Body;
  EXPECT_LT(suggest, down.Body.find("is not answering"));
}

}  // namespace
