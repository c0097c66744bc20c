// The collections' names as the window asks the main server for them: the
// "info" request, the record's Collection section, and no names without an
// answer. The main server is a scripted transport here.
#include "QXwwwMGR_mainCollections.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The scripted record pads "Reference" with spaces, escapes the ampersand and gives C2 its own
// number and C3 nothing, so the checks show names come back trimmed and unescaped, a bare number
// or blank becomes "", and element i holds C(i+1): C12 lands at index 11, and index 31 exists.
TEST(AskCollectionNames, NamesFromTheInfoRecordNumbersLeftEmpty) {
  TQXcomms comms;
  std::vector<std::string> urls;
  comms.SetTransport([&](const std::string& aURL, const TQXlimits&, std::stop_token) {
    urls.push_back(aURL);
    return std::string(
        "<root><Collection><C1>  Reference  </C1><C2>2</C2><C3></C3><C12>Fiction &amp; poetry</C12>"
        "<SearchCollections>1,2,3</SearchCollections></Collection></root>");
  });
  // The padded host still yields a URL without the spaces, so the host is trimmed before it is
  // asked.
  const std::optional<TCollectionNames> names = AskCollectionNames(comms, " catalogue.school.example ", 16002);
  ASSERT_TRUE(names);
  EXPECT_THAT(urls, ::testing::ElementsAre(::testing::StartsWith("http://catalogue.school.example:16002/info")));
  EXPECT_EQ((*names)[0], "Reference");
  EXPECT_EQ((*names)[1], "") << "a collection named by its number has no name";
  EXPECT_EQ((*names)[2], "");
  EXPECT_EQ((*names)[11], "Fiction & poetry");
  EXPECT_EQ((*names)[31], "");
}

TEST(AskCollectionNames, NothingWithoutAnAnswer) {
  TQXcomms comms;
  int requests = 0;
  comms.SetTransport([&](const std::string&, const TQXlimits&, std::stop_token) -> std::string {
    ++requests;
    throw std::runtime_error("connection refused");
  });
  EXPECT_FALSE(AskCollectionNames(comms, "localhost", 16001));
  EXPECT_FALSE(AskCollectionNames(comms, "  ", 16001)) << "no host: nothing asked";
  // One request only: the blank host never reaches the throwing transport.
  EXPECT_EQ(requests, 1);
  // An answer with no Collection section gives no names either.
  comms.SetTransport([](const std::string&, const TQXlimits&, std::stop_token) { return std::string("<html/>"); });
  EXPECT_FALSE(AskCollectionNames(comms, "localhost", 16001)) << "not an information record";
}

TEST(CollectionItemText, NumberThenName) {
  // An en dash joins number and name; an empty name leaves the number alone.
  EXPECT_EQ(CollectionItemText(3, "Fiction"), "3 \u2013 Fiction");
  EXPECT_EQ(CollectionItemText(17, ""), "17");
}

}  // namespace
