// The search page against a real simulator: the form, what reached the
// main server (its request log), and how the reply is listed.
#include <gtest/gtest.h>

#include <filesystem>

#include "pages/QXwwwSVCpageParts.h"
#include "QXwwwSVCpageTestSim.h"
#include "service/cannedServer.h"
#include "kxApplicationInfo.h"
#include "qxVars.h"

namespace {

namespace fs = std::filesystem;

class SearchPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gSim = new TPageSim();
    // Display names come from the server's "info" (dewey "Call No." ...).
    ASSERT_TRUE(gComms->UpdateSvrInfo(gSim->Address(), gSim->Port()));
  }
  static void TearDownTestSuite() {
    delete gSim;
    gSim = nullptr;
  }
  void SetUp() override { gSim->Clear(); }

  static std::string Search(std::string_view aQuery, std::string aCommand = "search") {
    return DoSearchPage(gSim->Request(std::move(aCommand), aQuery)).Body;
  }
  static std::string Body(const std::string& aPage) {
    return Between(aPage, "<div role=\"main\">", "</div><footer>");
  }

  static inline TPageSim* gSim = nullptr;
};

// The header of a page without a search: the form with the default choices,
// each control named by its label.
const std::string kDefaultForm =
    "\r\n<hr><form action=\"SEARCH\"><table><tr><td><b>&nbsp;&nbsp;<label for=\"srchtext\">"
    "Search Text</label>&nbsp;&nbsp;</b><input type=\"search\" id=\"srchtext\" name=\"srchtext\" "
    "value=\"\" required autofocus autocomplete=\"off\" placeholder=\"Search terms\"/>&nbsp;&nbsp;"
    "<input type=\"submit\" value=\"Search\"/></td></tr><tr><td><label for=\"srchfield\">Field to "
    "Search</label>&nbsp;<select id=\"srchfield\" name=\"srchfield\">"
    "  <option value=\"searchable\" selected=selected>Searchable</option>"
    "  <option value=\"title\">Title</option>  <option value=\"series\">Series</option>"
    "  <option value=\"author\">Author</option>  <option value=\"dewey\">Call Number</option>"
    "  <option value=\"subject\">subject</option>  <option value=\"genre\">Genre</option>"
    "  <option value=\"tags\">tags</option>  <option value=\"publisher\">Publisher</option>"
    "</select>&nbsp;<label for=\"srchmethod\">Search Method</label>&nbsp;"
    "<select id=\"srchmethod\" name=\"srchmethod\">"
    "  <option value=\"0\">Whole Word</option>"
    "  <option value=\"1\" selected=selected>Start of Word</option>"
    "  <option value=\"2\">Anywhere in Text</option></select>&nbsp;<label for=\"sortorder\">"
    "Results sorted by</label>&nbsp;<select id=\"sortorder\" name=\"sortorder\">"
    "  <option value=\"title\" selected=selected>Title</option>"
    "  <option value=\"author\">Author</option>  <option value=\"dewey\">Call Number</option>"
    "</select></td></tr></table></form><hr>"
    "\r\nPlease enter your Search text OR login for more options</header>";

TEST_F(SearchPageTest, WithoutSearchTextOnlyTheFormAndNoRequest) {
  for (const auto& [command, query] : {std::pair{"", ""}, {"search", "srchtext=%20"},
                                       {"clear", "srchtext=cat&srchfield=title&sortorder=author"},
                                       {"logout", "sortorder=Title"}}) {
    const std::string page = Search(query, command);
    EXPECT_NE(page.find(PageHeader("") + kDefaultForm), std::string::npos) << command << query;
    EXPECT_EQ(Body(page), "") << command << query;
  }
  EXPECT_TRUE(gSim->Requests().empty());
}

// The word slots, their operators and the query text as the server got them.
TEST_F(SearchPageTest, SearchTextBecomesSlotsOfTheRequest) {
  struct {
    const char* query;
    const char* shown;  // the form's value
    const char* sent;   // the request target from "SQ=" to "&CL="
  } cases[] = {
      {"srchtext=harry+potter", "harry+potter",
       "SQ=harry%20potter&W1=%20HARRY&F1=searchable&B2=1&W2=%20POTTER&F2=searchable&B3=1&W3="
       "&F3=searchable&B4=1&W4=&F4=searchable"},
      // A typed plus arrives as %2B and ends up as a space.
      {"srchtext=x%2By&srchfield=title", "x+y",
       "SQ=x%20y&W1=%20X&F1=title&B2=1&W2=%20Y&F2=title&B3=1&W3=&F3=title&B4=1&W4=&F4=title"},
      {"srchtext=a+b+c+d+e", "a+b+c+d+e",
       "SQ=a%20b%20c%20d%20e&W1=%20A&F1=searchable&B2=1&W2=%20B&F2=searchable&B3=1&W3=%20C"
       "&F3=searchable&B4=1&W4=%20D%20E&F4=searchable"},
      // A NOT word gets the last slot and the code 3.
      // The form shows the text as typed; the server gets it with spaces.
      {"srchtext=++cats++-big+&srchfield=title", "++cats++-big+",
       "SQ=%20%20cats%20%20-big%20&W1=%20CATS&F1=title&B2=1&W2=&F2=title&B3=1&W3=&F3=title&B4=3"
       "&W4=%20BIG&F4=title"},
  };
  for (const auto& c : cases) {
    gSim->Clear();
    const std::string page = Search(c.query);
    EXPECT_NE(page.find("name=\"srchtext\" value=\"" + std::string(c.shown) + "\""),
              std::string::npos)
        << c.query;
    const auto requests = gSim->Requests();
    ASSERT_EQ(requests.size(), 1u) << c.query;
    EXPECT_EQ(Between(requests[0], "/search?T=1&", "&CL="), c.sent) << c.query;
    EXPECT_NE(requests[0].find("&CL=1,2,3,4,5,6,7,8&M=1&HL-1&HO-1&V=true&N=50"),
              std::string::npos);
  }
}

TEST_F(SearchPageTest, NotWordLeavesItsTitlesOut) {
  const std::string body = Body(Search("srchtext=cats+-big&srchfield=title"));
  EXPECT_EQ(CountOf(body, "<article"), 2);
  EXPECT_EQ(body.find("Big Cats"), std::string::npos);
}

TEST_F(SearchPageTest, TitlesAreGroupedByHowTheyMatched) {
  // "Cats", "Cats" (Match 1) and "Big Cats" (Match 3). One section holds
  // the summary and the groups, headed one level below the library's name.
  const std::string body = Body(Search("srchtext=cats&srchfield=title&srchmethod=0"));
  EXPECT_TRUE(body.starts_with("\r\n<section>\r\n\"<b>Whole Word</b>\" search for \"<b>cats</b>\" in "
                               "\"<b>Title</b>\" -> <b>3</b> titles\r\n<hr>"))
      << body;
  EXPECT_EQ(CountOf(body, "<section>"), 1);
  const std::size_t exact = body.find("\r\n<hr>\r\n<h2>Exact Title Match</h2>\r\n<article");
  const std::size_t somewhere = body.find("\r\n<hr>\r\n<h2>Found somewhere in title</h2>\r\n<article");
  ASSERT_NE(exact, std::string::npos);
  ASSERT_NE(somewhere, std::string::npos);
  EXPECT_EQ(CountOf(body, "<hr>"), 2);
  EXPECT_EQ(CountOf(body.substr(exact, somewhere - exact), ">Cats</a>"), 2);
  EXPECT_NE(body.find(">Big Cats</a>", somewhere), std::string::npos);
  EXPECT_TRUE(body.ends_with("</article>\r\n</section>"));
}

TEST_F(SearchPageTest, SortOrderAuthorOrDeweyListsUnderOneRule) {
  struct {
    const char* sort;
    std::vector<std::string> order;  // title links in the order listed
  } cases[] = {
      {"AUTHOR", {"DETAIL?id=2\"", "DETAIL?id=4\"", "DETAIL?id=1\""}},  // Alpha, Mid, Zeta
      {"dewey", {"DETAIL?id=4\"", "DETAIL?id=1\"", "DETAIL?id=2\""}},   // 599.75, 636.8, 636.81
  };
  for (const auto& c : cases) {
    const std::string body =
        Body(Search("srchtext=cats&srchfield=title&sortorder=" + std::string(c.sort)));
    EXPECT_NE(body.find(" titles\r\n<hr>\r\n<article"), std::string::npos) << c.sort;
    EXPECT_EQ(CountOf(body, "<hr>"), 1) << c.sort;
    EXPECT_EQ(body.find("<h2>"), std::string::npos) << c.sort;
    std::size_t at = 0;
    for (const std::string& link : c.order) {
      const std::size_t next = body.find(link);
      EXPECT_GT(next, at) << c.sort << " " << link;
      at = next;
    }
  }
  // Any other order sorts by title.
  const std::string page = Search("srchtext=cats&srchfield=title&sortorder=xyz");
  EXPECT_NE(page.find("<option value=\"title\" selected=selected>"), std::string::npos);
  EXPECT_NE(page.find("<h2>Exact Title Match</h2>"), std::string::npos);
}

TEST_F(SearchPageTest, ATitleIsListedOnceWithItsCopiesCounted) {
  // The third title has three copies (5, 6, 7): two on the shelf, one lent.
  for (int copy : {5, 6, 7}) gSim->SetLoan(copy);
  gSim->SetLoan(5, 46000);
  gSim->Clear();
  const std::string body = Body(Search("srchtext=O%27Brien&srchfield=author"));
  // The summary counts the titles listed, then the copies they stand for.
  EXPECT_NE(body.find("-> <b>1</b> title (3 copies)\r\n"), std::string::npos) << body;
  EXPECT_EQ(CountOf(body, "<article"), 1);
  EXPECT_NE(body.find("</a></b>\r\n  <em>( 2 of 3 available )</em>\r\n"), std::string::npos);
}

TEST_F(SearchPageTest, CoversFromTheImagesFolderElseThePlaceholder) {
  const fs::path images = gAppInfo->FolderImage();
  fs::create_directories(images);
  std::ofstream(images / "9780000000028.jpg") << "isbn cover";  // second "Cats", copy 2
  std::ofstream(images / "_4.jpg") << "record cover";            // "Big Cats", copy 4
  const std::string body = Body(Search("srchtext=cats&srchfield=title"));
  fs::remove(images / "9780000000028.jpg");
  fs::remove(images / "_4.jpg");
  // A cover is announced by its title, the placeholder as what it shows.
  struct {
    const char* id;
    const char* cover;
    const char* alt;
  } cases[] = {{"1", "/empty.jpg", "No cover"},
               {"2", "/cover/9780000000028.jpg", "Cats"},
               {"4", "/cover/_4.jpg", "Big Cats"}};
  for (const auto& c : cases) {
    const std::string article = Between(body, "DETAIL?id=" + std::string(c.id) + "\"", "</article>");
    EXPECT_NE(article.find("<img src=\"" + std::string(c.cover) + "\" alt=\"" + c.alt +
                           "\" width=\"74\" height=\"120\">&nbsp;&nbsp;"),
              std::string::npos)
        << c.id;
  }
}

TEST_F(SearchPageTest, ARecordIsListedWithItsFieldsAndDisplayNames) {
  const std::string article =
      Between(Body(Search("srchtext=cats&srchfield=title")), "<a href=\"DETAIL?id=1\">", "</article>");
  EXPECT_EQ(article,
            "Cats</a></b>\r\n  <em>( 1 of 1 available )</em>"
            "\r\n<a href=\"https://library.example/cats?a=1&amp;b=2\">Link</a> "
            "\r\n<table><tr>\r\n<td>"
            "\r\n<img src=\"/empty.jpg\" alt=\"No cover\" width=\"74\" height=\"120\">&nbsp;&nbsp;"
            "\r\n</td><td><table>"
            "\r\n<tr><td>Call No.</td><td>636.8  [ Sound_recording ]<br></td></tr>"
            "\r\n<tr><td>Author(s)</td><td><a href=\"/SEARCH?srchtext=Zeta,%20Anna&srchfield=author"
            "&srchmethod=1&sortorder=title\">Zeta, Anna</a><br></td></tr>"
            "\r\n</table></td>\r\n</tr></table>\r\n");
}

// Request values and server values with markup, quotes, "&", "javascript:"
// and non-ASCII text: escaped in the page, percent-encoded in links, and the
// search they stand for reaches the server intact.
TEST_F(SearchPageTest, ValuesAreEscapedInThePageAndSearchedAsTyped) {
  const std::string page =
      Search("srchtext=%3Cscript%3E%22x%27+javascript:%C3%A9t%C3%A9+%26amp&srchfield=title");
  EXPECT_NE(page.find("value=\"&lt;script&gt;&quot;x&#39;+javascript:\xC3\xA9t\xC3\xA9+&amp;amp\""),
            std::string::npos);
  EXPECT_NE(page.find("search for \"<b>&lt;script&gt;\"x'+javascript:\xC3\xA9t\xC3\xA9+&amp;amp</b>"),
            std::string::npos);
  EXPECT_EQ(page.find("<script>\"x"), std::string::npos);
  // The page is named by what was searched and where, escaped like the rest.
  EXPECT_NE(page.find("<title>&lt;script&gt;\"x'+javascript:\xC3\xA9t\xC3\xA9+&amp;amp: search results - "
                      "Quirolex Demo School</title>"),
            std::string::npos);
  EXPECT_NE(gSim->LastRequest().find(
                "SQ=%3Cscript%3E%22x%27%20javascript:%C3%A9t%C3%A9%20%26amp&W1=%20%3CSCRIPT%3E%22X%27"
                "&F1=title&B2=1&W2=%20JAVASCRIPT:%C3%A9T%C3%A9&F2=title&B3=1&W3=%20%26AMP&"),
            std::string::npos);

  // The record whose values hold markup (title, author, link, ISBN).
  const std::string body = Body(Search("srchtext=O%27Brien&srchfield=author"));
  EXPECT_NE(body.find(">&lt;script&gt;alert(\"t\")&lt;/script&gt; &amp; 'Tom'</a></b>"),
            std::string::npos);
  EXPECT_NE(body.find("<a href=\"http://javascript:alert(1)\">Link</a> "), std::string::npos);
  EXPECT_EQ(body.find("<script>"), std::string::npos);
  const std::string link = "/SEARCH?srchtext=O%27Brien,%20%22Sam%22%20%3Cb%3E&srchfield=author"
                           "&srchmethod=1&sortorder=title";
  EXPECT_NE(body.find("<a href=\"" + link + "\">O'Brien, \"Sam\" &lt;b&gt;</a>"), std::string::npos);

  // Following the author link searches for the author exactly.
  gSim->Clear();
  const std::string again = Body(Search(link.substr(link.find('?') + 1)));
  EXPECT_NE(gSim->LastRequest().find("SQ=O%27Brien,%20%22Sam%22%20%3Cb%3E&"), std::string::npos);
  EXPECT_EQ(CountOf(again, "<article"), 1);
}

// A main server that does not answer is not an empty catalogue: the reader
// keeps the form and is told, with 503 and when to try again; a good reply
// with no records is still an empty list with 200.
TEST_F(SearchPageTest, ServerNotAnsweringGivesTheFormAndTheNoticeWith503) {
  TPageRequest r = gSim->Request("search", "srchtext=cats");
  r.QXport = DeadLoopbackPort();
  const THTTPAnswer answer = DoSearchPage(r);
  EXPECT_EQ(answer.Status, 503u);
  EXPECT_EQ(answer.Header("Retry-After"), "15");
  EXPECT_NE(answer.Body.find("value=\"cats\""), std::string::npos);
  EXPECT_EQ(Body(answer.Body), "\r\n" + NotAnsweringSection());

  const THTTPAnswer none = DoSearchPage(gSim->Request("search", "srchtext=zzzzqqqq"));
  EXPECT_EQ(none.Status, 200u);
  EXPECT_EQ(none.Body.find(kNotAnsweringNotice), std::string::npos);
}

// A record without a title still gets a link a reader can find and follow.
TEST_F(SearchPageTest, ARecordWithoutTitleIsListedWithALinkText) {
  const TCannedServer server(
      "<root><info/><resource ID=\"7\" CC=\"7\" Match=\"4\"><author>Nobody, N.</author></resource>"
      "<resource ID=\"8\" CC=\"8\" Match=\"4\"><title>Named</title></resource></root>");
  TPageRequest r = gSim->Request("search", "srchtext=n");
  r.QXport = server.Port();
  const std::string body = Body(DoSearchPage(r).Body);
  EXPECT_NE(body.find("<b><a href=\"DETAIL?id=7\">(no title)</a></b>"), std::string::npos) << body;
  EXPECT_NE(body.find("<b><a href=\"DETAIL?id=8\">Named</a></b>"), std::string::npos) << body;
  EXPECT_EQ(body.find("\"></a>"), std::string::npos) << body;
}

TEST_F(SearchPageTest, AMethodThatIsNoNumberIsSearchedAndSummarisedAsOne) {
  const std::string page = Search("srchtext=cats&srchfield=title&srchmethod=x");
  EXPECT_NE(gSim->LastRequest().find("&M=1&"), std::string::npos);
  EXPECT_NE(page.find("\"<b>Start of Word</b>\" search for"), std::string::npos);
  EXPECT_EQ(page.find("selected=selected>Start of Word"), std::string::npos);  // no option matches
}

}  // namespace
