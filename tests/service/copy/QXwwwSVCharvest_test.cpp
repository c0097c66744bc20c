// The harvest against a main server made of a table of records: the numbers
// it asks (one request per title, the gap that ends a pass), what leaves the
// copy after a complete pass and what an interrupted one leaves alone, the
// restart that goes on where it stopped, the pauses (no answer, breaker
// open, a page asking), the pace, and the bound on the copy's size.
#include "copy/QXwwwSVCharvest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "copy/QXwwwSVCstore.h"
#include "copy/QXwwwSVCstoreWriter.h"
#include "storeReplies.h"
#include "support/tempdir.h"

namespace {

using namespace std::chrono_literals;

// A main server's records: each title under each of its copy numbers.
class TFakeServer {
 public:
  void AddTitle(std::int32_t aCC, const std::string& aTitle, const std::vector<std::int32_t>& aCopies) {
    std::scoped_lock lock(zLock);
    for (const std::int32_t id : aCopies) zRecords[id] = {aCC, aTitle, aCopies};
  }
  void RemoveTitle(std::int32_t aCC) {
    std::scoped_lock lock(zLock);
    std::erase_if(zRecords, [&](const auto& r) { return r.second.CC == aCC; });
  }
  // The next aCount requests for aID get no answer.
  void FailNext(std::int32_t aID, int aCount) {
    std::scoped_lock lock(zLock);
    zFail[aID] = aCount;
  }
  TQXstatus Fetch(std::int32_t aID, const IXMLDocument& aInto) {
    std::scoped_lock lock(zLock);
    zAsked.push_back(aID);
    zTimes.push_back(std::chrono::steady_clock::now());
    if (auto f = zFail.find(aID); f != zFail.end() && f->second > 0) {
      --f->second;
      return {TQXstatus::TKind::NoAnswer, "no answer"};
    }
    XMLresetDoc(aInto);
    const auto r = zRecords.find(aID);
    if (r == zRecords.end()) return {};  // answered: no such record
    std::vector<TCopyRow> copies;
    for (const std::int32_t id : r->second.Copies) copies.emplace_back(id);
    const IXMLDocument reply = RecordReply(aID, r->second.CC, {{"title", r->second.Title}}, copies);
    aInto->reset(*reply);
    return {};
  }
  std::vector<std::int32_t> Asked() {
    std::scoped_lock lock(zLock);
    return zAsked;
  }
  std::vector<std::chrono::steady_clock::time_point> Times() {
    std::scoped_lock lock(zLock);
    return zTimes;
  }
  void ClearAsked() {
    std::scoped_lock lock(zLock);
    zAsked.clear();
    zTimes.clear();
  }

 private:
  struct TRecord {
    std::int32_t CC;
    std::string Title;
    std::vector<std::int32_t> Copies;
  };
  std::mutex zLock;
  std::map<std::int32_t, TRecord> zRecords;  // guarded by zLock
  std::map<std::int32_t, int> zFail;        // guarded by zLock
  std::vector<std::int32_t> zAsked;         // guarded by zLock
  std::vector<std::chrono::steady_clock::time_point> zTimes;  // guarded by zLock
};

class HarvestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zServer.AddTitle(1, "Whales", {1, 2, 3});
    zServer.AddTitle(2, "Oceans", {4});
    zServer.AddTitle(3, "Rivers", {10, 11});
    OpenCopy();
  }
  void OpenCopy(std::int64_t aMax = 200000, std::size_t aQueue = 64) {
    zHarvest.reset();
    zReader.reset();
    zWriter.reset();
    TStoreOptions o;
    o.File = zDir.Path() / "Store" / "catalogue.sqlite";
    o.MaxTitles = aMax;
    o.Log = [this](std::string_view aLine) { Log(aLine); };
    o.Counts = zCounts;
    zWriter = std::make_unique<TQXstoreWriter>(o, aQueue, [this] { return zNow.load(); });
    o.Role = TStoreRole::Read;
    o.Counts = nullptr;
    zReader = std::make_unique<TQXstore>(o);
  }
  void Start(std::int32_t aGap = 6, std::int32_t aRate = 100) {
    THarvestSettings s;
    s.Rate = aRate;
    s.Gap = aGap;
    s.EveryHours = 6;
    s.Pause = 50ms;
    s.Recheck = 20ms;
    THarvestHooks h;
    h.Fetch = [this](std::int32_t aID, const IXMLDocument& aInto, std::stop_token) { return zServer.Fetch(aID, aInto); };
    h.PageAsking = [this] { return zPageAsking.load(); };
    h.BreakerOpen = [this] { return zBreakerOpen.load(); };
    h.Log = [this](std::string_view aLine) { Log(aLine); };
    h.Now = [this] { return zNow.load(); };
    zHarvest = std::make_unique<TQXharvest>(s, h, *zWriter, *zReader);
  }
  // Waits (bounded) until aPass is complete and written.
  bool WaitForPass(std::int64_t aPass) {
    for (int i = 0; i < 2000; ++i) {
      const THarvestStatus s = zHarvest->Status();
      if (s.Pass == aPass && s.LastComplete > 0 && s.State == THarvestState::Waiting) {
        zWriter->Flush();
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  std::set<std::int32_t> Held() {
    std::set<std::int32_t> held;
    IXMLDocument reply;
    XMLnewDoc(reply);
    for (const std::int32_t id : {1, 4, 10})
      if (zReader->Record(id, reply).Found) held.insert(id);
    return held;
  }
  void Log(std::string_view aLine) {
    std::scoped_lock lock(zLogLock);
    zLog.emplace_back(aLine);
  }
  std::vector<std::string> Lines() {
    std::scoped_lock lock(zLogLock);
    return zLog;
  }

  TTempDir zDir{"qxharvest"};
  TFakeServer zServer;
  std::atomic<std::int64_t> zNow{1'765'634'520};
  std::atomic<bool> zPageAsking{false}, zBreakerOpen{false};
  std::mutex zLogLock;
  std::vector<std::string> zLog;  // guarded by zLogLock
  std::shared_ptr<TStoreCounts> zCounts = std::make_shared<TStoreCounts>();
  std::unique_ptr<TQXstoreWriter> zWriter;
  std::unique_ptr<TQXstore> zReader;
  std::unique_ptr<TQXharvest> zHarvest;  // last: stopped first
};

// One request per title: copy numbers a record listed are not asked; a
// pass ends once Gap numbers in a row past the highest known answered
// nothing. A later pass removes a title that is gone; one gone from a pass
// that was interrupted stays.
TEST_F(HarvestTest, WalksOncePerTitleAndRemovesWhatIsGone) {
  Start(6);
  ASSERT_TRUE(WaitForPass(1));
  EXPECT_EQ(zServer.Asked(), (std::vector<std::int32_t>{1, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17}));
  EXPECT_EQ(Held(), (std::set<std::int32_t>{1, 4, 10}));
  EXPECT_EQ(zCounts->Titles.load(), 3);
  ASSERT_GE(Lines().size(), 2u);
  EXPECT_EQ(Lines()[0], "Catalogue harvest: pass 1 started (record numbers up to 0 known)");
  EXPECT_EQ(Lines()[1], "Catalogue harvest: pass 1 complete: 3 titles, 0 removed, took 0 min 0 s");

  // Not due yet: nothing asked. Due: pass 2 finds "Oceans" gone.
  zServer.RemoveTitle(2);
  zServer.ClearAsked();
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(zServer.Asked().empty());
  zNow += 6 * 3600 + 60;
  ASSERT_TRUE(WaitForPass(2));
  EXPECT_EQ(Held(), (std::set<std::int32_t>{1, 10}));
  EXPECT_EQ(Lines().back(), "Catalogue harvest: pass 2 complete: 2 titles, 1 removed, took 0 min 0 s");
}

// A pass stopped half way removes nothing, and the next start goes on from
// the number where it stood (kept in the copy's file), not from 1.
TEST_F(HarvestTest, RestartGoesOnWhereItStopped) {
  Start(6);
  ASSERT_TRUE(WaitForPass(1));
  zServer.RemoveTitle(1);
  // Pass 2 walks up to 10, which gets no answer, and is stopped there.
  zServer.FailNext(10, 1000);
  zNow += 7 * 3600;
  const auto at = [&] {
    const THarvestStatus s = zHarvest->Status();
    return s.Pass == 2 && s.Position == 9 && s.State == THarvestState::Paused;  // 10 gets no answer
  };
  for (int i = 0; i < 1000 && !at(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(at());
  zHarvest.reset();
  zWriter->Flush();
  EXPECT_EQ(Held(), (std::set<std::int32_t>{1, 4, 10}));  // interrupted: nothing removed

  OpenCopy();
  zServer.FailNext(10, 0);
  zServer.ClearAsked();
  Start(6);
  ASSERT_TRUE(WaitForPass(2));
  const std::vector<std::int32_t> asked = zServer.Asked();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), 10);  // went on at the number that got no answer
  EXPECT_EQ(Held(), (std::set<std::int32_t>{4, 10}));
}

// No request while a reader's page is asking or the breaker is open; a
// number that got no answer is asked again after the pause and never
// counts as missing.
TEST_F(HarvestTest, GivesWayAndPauses) {
  zPageAsking = true;
  Start(6);
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(zServer.Asked().empty());
  EXPECT_EQ(zHarvest->Status().State, THarvestState::Walking);
  zPageAsking = false;
  zBreakerOpen = true;
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(zServer.Asked().empty());
  EXPECT_EQ(zHarvest->Status().State, THarvestState::Paused);
  zServer.FailNext(4, 2);
  zBreakerOpen = false;
  ASSERT_TRUE(WaitForPass(1));
  EXPECT_EQ(zServer.Asked(), (std::vector<std::int32_t>{1, 4, 4, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17}));
  EXPECT_EQ(Held(), (std::set<std::int32_t>{1, 4, 10}));
}

// At HarvestRate=20 requests start at least 50 ms apart (a lower bound: a
// busy machine only spreads them further).
TEST_F(HarvestTest, KeepsItsPace) {
  Start(6, 20);
  ASSERT_TRUE(WaitForPass(1));
  const auto times = zServer.Times();
  ASSERT_EQ(times.size(), 14u);
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 49ms) << i;
}

// A catalogue larger than StoreMaxRecords fills the copy to the bound and
// says so once.
TEST_F(HarvestTest, FillsToTheBound) {
  OpenCopy(2);
  Start(6);
  ASSERT_TRUE(WaitForPass(1));
  EXPECT_EQ(Held(), (std::set<std::int32_t>{1, 4}));
  EXPECT_TRUE(zCounts->Full.load());
  int said = 0;
  for (const std::string& line : Lines()) said += line.find("more than StoreMaxRecords (2)") != std::string::npos;
  EXPECT_EQ(said, 1);
}

// A writer that is behind makes the harvest wait, never lose a record: a
// queue of one, kept full by a large list the writer is still storing
// while the walk goes on at full pace.
TEST_F(HarvestTest, WaitsForABusyWriterInsteadOfDropping) {
  OpenCopy(200000, 1);
  constexpr std::int32_t kFirst = 20, kTitles = 200;
  for (std::int32_t id = kFirst; id < kFirst + kTitles; ++id) zServer.AddTitle(1000 + id, "Harvested " + std::to_string(id), {id});
  std::vector<TListRow> rows;
  for (std::int32_t cc = 100000; cc < 105000; ++cc) rows.push_back({cc, cc, "1", "1", "Listed by a page " + std::to_string(cc)});
  ASSERT_TRUE(zWriter->OfferList(ListReply(rows)));
  Start(20);
  ASSERT_TRUE(WaitForPass(1));
  EXPECT_EQ(zWriter->Dropped(), 0u);
  EXPECT_EQ(zCounts->Titles.load(), 3 + kTitles + 5000);
  IXMLDocument reply;
  XMLnewDoc(reply);
  int held = 0;
  for (std::int32_t id = kFirst; id < kFirst + kTitles; ++id) held += zReader->Record(id, reply).Found ? 1 : 0;
  EXPECT_EQ(held, kTitles);
}

// A writer that cannot write (here its folder is a plain file) ends the
// walk, and the status says so rather than "walking" for ever.
TEST_F(HarvestTest, EndsWhenTheCopyIsNotWritten) {
  zWriter.reset();
  zReader.reset();
  std::filesystem::remove_all(zDir.Path() / "Store");
  { std::ofstream(zDir.Path() / "Store") << "not a folder"; }
  OpenCopy();
  // The writer fails on its own thread; once it has, the walk's first
  // record is its last (how many it asks before then is a matter of speed).
  for (int i = 0; i < 500 && zWriter->Writing(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(zWriter->Writing());
  Start(6);
  const auto ended = [&] { return !zServer.Asked().empty() && zHarvest->Status().State == THarvestState::Off; };
  for (int i = 0; i < 500 && !ended(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(ended());
  EXPECT_EQ(zServer.Asked().size(), 1u);
  int said = 0;
  for (const std::string& line : Lines()) said += line.find("Catalogue copy not written") != std::string::npos;
  EXPECT_EQ(said, 1);
}

}  // namespace
