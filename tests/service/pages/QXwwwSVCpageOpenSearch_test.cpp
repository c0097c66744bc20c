// The browser's search box: the OpenSearch description, its link in every
// page's head, and /suggest's completions from the copy, with input that
// must never become an error or invalid JSON.
#include <gtest/gtest.h>

#include "QXwwwSVCpageCopySim.h"
#include "pages/QXwwwSVCpageOpenSearch.h"
#include "qxSvrInfo.h"

namespace {

class OpenSearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gSim = new TCopySim(300);
    ASSERT_TRUE(gComms->UpdateSvrInfo(gSim->Address(), gSim->Port()));
    gSim->Fill({"srchtext=history", "srchtext=dragon", "srchtext=mountain"});
  }
  static void TearDownTestSuite() {
    delete gSim;
    gSim = nullptr;
  }
  static THTTPAnswer Suggest(std::string_view aQuery) { return DoSuggestPage(gSim->Request("suggest", aQuery)); }
  static inline TCopySim* gSim = nullptr;
};

TEST_F(OpenSearchTest, TheDescriptionNamesTheLibraryAndBothTemplates) {
  const std::string owner = gSvrInfo->Owner();
  gSvrInfo->SetOwner("St Mary's & St John's College Library");
  TPageRequest r = gSim->Request("opensearch.xml", "");
  r.SiteAddress = "http://127.0.0.1:8181";
  const THTTPAnswer answer = DoOpenSearchPage(r);
  gSvrInfo->SetOwner(owner);
  EXPECT_EQ(answer.ContentType, "application/opensearchdescription+xml");
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(answer.Body.c_str())) << answer.Body;
  const pugi::xml_node root = doc.child("OpenSearchDescription");
  EXPECT_STREQ(root.attribute("xmlns").value(), "http://a9.com/-/spec/opensearch/1.1/");
  EXPECT_STREQ(root.child_value("ShortName"), "St Mary's & St J");  // at most 16 characters
  EXPECT_STREQ(root.child_value("Description"), "Search the catalogue of St Mary's & St John's College Library");
  EXPECT_STREQ(root.child_value("Image"), "http://127.0.0.1:8181/favicon.ico");
  std::map<std::string, std::string> templates;
  for (const pugi::xml_node url : root.children("Url")) templates[url.attribute("type").value()] = url.attribute("template").value();
  EXPECT_EQ(templates["text/html"], "http://127.0.0.1:8181/SEARCH?srchtext={searchTerms}");
  EXPECT_EQ(templates["application/x-suggestions+json"], "http://127.0.0.1:8181/suggest?q={searchTerms}");

  // Every page's head links to it.
  for (const std::string& page : {DoSearchPage(gSim->Request("search", "")).Body,
                                  DoDetailPage(gSim->Request("detail", "id=1")).Body}) {
    const std::size_t link = page.find("<link rel=\"search\" type=\"application/opensearchdescription+xml\" "
                                       "href=\"/opensearch.xml\" title=\"");
    EXPECT_NE(link, std::string::npos);
    EXPECT_LT(link, page.find("</head>"));
  }
}

TEST_F(OpenSearchTest, SuggestCompletesFromTheCopyMostFrequentFirst) {
  const THTTPAnswer answer = Suggest("q=hist");
  EXPECT_EQ(answer.ContentType, "application/x-suggestions+json");
  // The word first, then titles holding a word that starts so.
  ASSERT_TRUE(answer.Body.starts_with("[\"hist\",[\"history\",")) << answer.Body;
  EXPECT_NE(answer.Body.find("History of "), std::string::npos) << answer.Body;
  EXPECT_LE(CountOf(answer.Body, "\",\""), 9);  // at most ten
  // Earlier words kept as typed, the last completed.
  EXPECT_TRUE(Suggest("q=The+drag").Body.starts_with("[\"The drag\",[\"The dragon\"")) << Suggest("q=The+drag").Body;
}

TEST_F(OpenSearchTest, BadInputGetsAnEmptyListNeverAnError) {
  const std::string longText(16 * 1024, 'a');
  struct {
    std::string query;
    std::string body;
  } cases[] = {
      {"", "[\"\",[]]"},
      {"q=", "[\"\",[]]"},
      {"q=%20%20", "[\"  \",[]]"},
      {"q=%21%3F%2E%2C", "[\"!?.,\",[]]"},
      {"q=" + longText, "[\"" + longText + "\",[]]"},
      {"q=zzzzqq", "[\"zzzzqq\",[]]"},
      // Quotes, backslashes, markup and control bytes are escaped.
      {"q=%22%5C%3C%0A", "[\"\\\"\\\\\\u003c\\u000a\",[]]"},
      // Bytes that are not UTF-8 are read as Windows-1252: valid JSON.
      {"q=%FF%FE", "[\"\xc3\xbf\xc3\xbe\",[]]"},
  };
  for (const auto& c : cases) {
    const THTTPAnswer answer = Suggest(c.query);
    EXPECT_EQ(answer.Status, 200u) << c.query.substr(0, 40);
    EXPECT_EQ(answer.Body, c.body) << c.query.substr(0, 40);
  }
  // Without a copy the list is empty too.
  TPageRequest none = gSim->Request("suggest", "q=hist");
  none.Copy = nullptr;
  EXPECT_EQ(DoSuggestPage(none).Body, "[\"hist\",[]]");
}

}  // namespace
