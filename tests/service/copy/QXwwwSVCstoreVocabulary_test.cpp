// The copy's words: near words by edits (transpositions count one) and
// then by frequency, corrections that keep the reader's text, completions,
// the fields that count, and a vocabulary that follows the copy.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "copy/QXwwwSVCstore.h"
#include "copy/QXwwwSVCstoreVocabulary.h"
#include "storeReplies.h"
#include "support/tempdir.h"

namespace {

using namespace std::chrono_literals;
constexpr std::int64_t kSeen = 1765634520;

class VocabularyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TStoreOptions o;
    o.File = zDir / "Store" / "catalogue.sqlite";
    o.Role = TStoreRole::Write;
    zWriter = std::make_unique<TQXstore>(o);
    o.Role = TStoreRole::Read;
    zReader = std::make_unique<TQXstore>(o);
    // "history" and "france" three times, "cat" twice, "hat" once: the
    // frequencies that break ties.
    zWriter->PutList(ListReply({{1, 11, "1", "1", "A history of France"},
                                {2, 21, "1", "1", "History of France, 1789-1815"},
                                {3, 31, "1", "1", "France: a history"},
                                {4, 41, "1", "1", "The cat in the hat", "Seuss, Dr."},
                                {5, 51, "1", "1", "Cat and mouse stories"},
                                {6, 61, "1", "1", "Poetry for pupils"},
                                {7, 71, "1", "1", "L'élève et le maître"},
                                {8, 81, "1", "1", "Dogs", "", "636.7", "https://zebra.example/", "9780140449136"}}),
                     kSeen);
    TVocabularyOptions v;
    v.Now = [this] { return zNow; };
    v.Background = false;
    zWords = std::make_unique<TStoreVocabulary>(*zReader, v);
  }

  TTempDir zDir{"qxvocab"};
  std::unique_ptr<TQXstore> zWriter, zReader;
  std::unique_ptr<TStoreVocabulary> zWords;
  std::chrono::steady_clock::time_point zNow{std::chrono::hours(1)};
};

TEST_F(VocabularyTest, NearestWordsByEditsThenFrequency) {
  struct {
    const char* typed;
    std::vector<std::string> expected;  // best first
  } cases[] = {
      {"hisory", {"history"}},    // a letter dropped
      {"histroy", {"history"}},   // two letters swapped: one edit
      {"hsitroy", {"history"}},   // two swaps: two edits, allowed from 5 letters
      {"potry", {"poetry"}},
      {"dgos", {"dogs"}},         // under 5 letters: one edit
      {"dgso", {}},               // two edits are too many under 5 letters
      {"bat", {"cat", "hat"}},    // equally near: the more frequent first
      {"mous", {"mouse"}},
      {"zebra", {}},              // only in a link: not a word readers type
      {"9780140449137", {}},      // numbers are never corrected towards
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const TNearWord& w : zWords->Nearest(c.typed, 3)) got.push_back(w.Word);
    EXPECT_EQ(got, c.expected) << c.typed;
  }
  EXPECT_TRUE(zWords->Knows("eleve"));  // folded as the index folds it
  EXPECT_FALSE(zWords->Knows("zebra"));
  EXPECT_FALSE(zWords->Knows("636"));
}

TEST_F(VocabularyTest, CorrectionsReplaceOnlyUnknownWordsAndKeepTheText) {
  struct {
    const char* typed;
    std::vector<std::string> expected;
  } cases[] = {
      {"Hisory of  Frnace!", {"History of  France!"}},  // the reader's case, spaces and marks kept
      {"HISORY", {"HISTORY"}},
      {"bat", {"cat", "hat"}},
      {"the bat", {"the cat", "the hat"}},
      {"L'ÉLÈVE et le maitre", {}},   // every word known, accents or not
      {"élève hisory", {"élève history"}},  // a word after accented letters replaced where it stands
      {"hisory qqqqqqqq", {}},         // a word with nothing near: no suggestion at all
      {"", {}},
      {"!!! ??", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(zWords->Corrections(c.typed), c.expected) << c.typed;
  // A word after "-" is one the reader wants left out: never corrected.
  EXPECT_EQ(zWords->Corrections("cat -hisory"), std::vector<std::string>{});
  EXPECT_EQ(zWords->Corrections("hisory -frnace"), std::vector<std::string>{"history -frnace"});
  // Two unknown words: the combinations with the fewest edits first.
  const std::vector<std::string> two = zWords->Corrections("bat hisory", 3);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], "cat history");
  EXPECT_EQ(two[1], "hat history");
}

TEST_F(VocabularyTest, CompletionsByFrequencyAndTitlesHoldingTheWords) {
  EXPECT_EQ(zWords->Completions("c", 2), (std::vector<std::string>{"cat"}));
  EXPECT_EQ(zWords->Completions("A hist", 5), (std::vector<std::string>{"A history"}));
  EXPECT_EQ(zWords->Completions("hist ", 5), std::vector<std::string>{});  // the word was finished
  EXPECT_EQ(zWords->Completions("", 5), std::vector<std::string>{});
  const auto titles = zReader->TitlesWithWords({"of"}, {"france"}, 10);
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0].first, "A history of France");
  EXPECT_EQ(titles[0].second, 1);
}

TEST_F(VocabularyTest, FollowsTheCopyAtMostOncePerRefreshTime) {
  ASSERT_FALSE(zWords->Knows("volcano"));
  zWriter->PutList(ListReply({{9, 91, "1", "1", "Volcano"}}), kSeen + 60);
  EXPECT_FALSE(zWords->Knows("volcano"));  // read a moment ago
  zNow += 61s;
  EXPECT_TRUE(zWords->Knows("volcano"));
  EXPECT_EQ(zWords->Nearest("volcno", 1).front().Word, "volcano");
}

}  // namespace
