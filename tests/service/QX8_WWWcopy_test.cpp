// The QX8_WWW program with its catalogue copy, against a real simulator:
// identical searches share one request to the main server; with the main
// server off, searches and records come from the copy with the notice
// (200, no-store), a search the copy cannot answer gets the 503 notice, and
// pages are live again once it is back; the copy keeps no search text.
// Each test prints its figures.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "serviceTestHttp.h"
#include "serviceTestProcess.h"
#include "support/qxsimProcess.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kCopyNotice =
    "The library catalogue is not answering at the moment. These titles come from a copy made on ";
constexpr std::string_view kNotAnswering = "The library catalogue is not answering at the moment. Please try";

std::string FileBytes(const fs::path& aFile) {
  std::ifstream in(aFile, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CopyServiceTest : public ::testing::Test {
 protected:
  fs::path Base() const { return zData.Path() / "Quirolex" / "v8"; }
  fs::path StoreFile() const { return Base() / "Store" / "catalogue.sqlite"; }

  void StartSim(std::uint16_t aPort = 0, std::vector<std::string> aArgs = {"--synthetic", "200"}) {
    zSim = std::make_unique<TSimProcess>(QXSIM_PATH, std::move(aArgs), "127.0.0.1", aPort);
  }
  std::string Sim(const std::string& aTarget) { return THttpClient(zSim->Port()).Get(aTarget).Body; }
  int SimSearches() { return std::stoi(Sim("/_sim/count?command=search")); }

  void StartService(const std::string& aExtra = "") {
    if (zWebPort == 0) zWebPort = FreeLoopbackPort();
    fs::create_directories(Base() / "Image");
    std::ofstream(Base() / "Quirolex.ini")
        << "[QX8server]\nHost=127.0.0.1\nPort=" << zSim->Port() << "\nTestRetries=1\nTestGap=0\n"
        << "[QX8_WWWservice]\nPort=" << zWebPort
        << "\nPageConnectMs=500\nPageTimeoutMs=3000\nRetryPauseSeconds=2\n"
        << aExtra;
    fs::remove(Base() / "run" / "QX8_WWW.state");  // a previous run's state is not this one's
    zService = std::make_unique<TServiceProcess>(zData.Path());
    ASSERT_TRUE(zService->WaitForState("running")) << zService->Log();
  }
  void StopService() {
    zService->Signal(SIGTERM);
    ASSERT_TRUE(zService->WaitExit(10s));
    zService.reset();
  }
  THttpReply Get(const std::string& aTarget) { return THttpClient(zWebPort).Get(aTarget); }
  // Waits (bounded) until /health says the copy holds at least aTitles.
  bool WaitForCopy(int aTitles) {
    const std::regex titles("\"titles\":([0-9]+)");
    for (int i = 0; i < 200; ++i) {
      std::smatch m;
      const std::string body = Get("/health").Body;
      if (std::regex_search(body, m, titles) && std::stoi(m[1]) >= aTitles) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // Waits (bounded) until the copy's file holds the record of aID (not
  // only a list that named it). Replies are written in turn, so the lists
  // a page received before it are written too.
  bool WaitForRecord(const std::string& aID) {
    for (int i = 0; i < 200; ++i) {
      sqlite3* db = nullptr;
      int count = 0;
      if (sqlite3_open_v2(StoreFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        const std::string sql =
            "SELECT count(*) FROM alias a JOIN title t ON t.cc = a.cc WHERE t.detail = 1 AND a.id = " + aID;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
          count = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
      }
      sqlite3_close_v2(db);
      if (count > 0) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  TTempDir zData{"qx8copy"};
  std::unique_ptr<TSimProcess> zSim;
  std::unique_ptr<TServiceProcess> zService;
  std::uint16_t zWebPort = 0;
};

// A class searching the same words at the same moment: one search reaches
// the main server; the default reuse window covers a search 1 s later, and
// with ReplyReuseSeconds=0 every page asks.
TEST_F(CopyServiceTest, IdenticalSearchesShareOneRequest) {
  StartSim();
  StartService();
  Sim("/_sim/clear");
  Sim("/_sim/fault?mode=slow&command=search&ms=1500");
  constexpr int kReaders = 20;
  std::vector<int> statuses(kReaders);
  {
    std::vector<std::jthread> readers;
    for (int i = 0; i < kReaders; ++i)
      readers.emplace_back([&, i] { statuses[i] = Get("/search?srchtext=the+history").Status; });
  }
  for (const int status : statuses) EXPECT_EQ(status, 200);
  const int simultaneous = SimSearches();
  EXPECT_EQ(simultaneous, 1);
  Sim("/_sim/clear");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(Get("/search?srchtext=the+history").Status, 200);
  const int oneSecondLater = SimSearches();
  EXPECT_EQ(oneSecondLater, 0) << "a search 1 s later asked again within the reuse window";

  StopService();
  StartService("ReplyReuseSeconds=0\n");
  Sim("/_sim/clear");
  EXPECT_EQ(Get("/search?srchtext=the+history").Status, 200);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(Get("/search?srchtext=the+history").Status, 200);
  const int withoutReuse = SimSearches();
  EXPECT_EQ(withoutReuse, 2);
  std::printf("shared requests: %d simultaneous searches -> %d request(s); 1 s later -> %d more; "
              "ReplyReuseSeconds=0, two searches 1 s apart -> %d\n",
              kReaders, simultaneous, oneSecondLater, withoutReuse);
}

// The main server off: a search and a record the copy saw come from it with
// the notice; a search it cannot answer gets the 503 notice; the main
// server back, the next page is live. No search text reaches the copy's
// files or the log.
TEST_F(CopyServiceTest, MainServerOffAnsweredFromCopy) {
  const std::string secret = "zqxsecretword4711";
  StartSim();
  StartService("ReplyReuseSeconds=0\n");
  const THttpReply live = Get("/search?srchtext=history");
  ASSERT_EQ(live.Status, 200);
  EXPECT_EQ(live.Body.find(kCopyNotice), std::string::npos);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(live.Body, m, std::regex("DETAIL\\?id=([0-9]+)\">([^<]+)</a>")));
  const std::string id = m[1], title = m[2];
  const THttpReply liveDetail = Get("/DETAIL?id=" + id);
  ASSERT_EQ(liveDetail.Status, 200);
  EXPECT_EQ(Get("/search?srchtext=" + secret).Status, 200);  // found nothing, live
  // What the browser's search box sends as the reader types is not kept either.
  const THttpReply typed = Get("/suggest?q=" + secret);
  EXPECT_EQ(typed.Status, 200);
  EXPECT_EQ(typed.Header("content-type"), "application/x-suggestions+json");
  EXPECT_EQ(typed.Body, "[\"" + secret + "\",[]]");
  // A pasted 16 KB text is answered, not refused: an empty list, a page.
  const std::string pasted(16 * 1024, 'q');
  EXPECT_EQ(Get("/suggest?q=" + pasted).Body, "[\"" + pasted + "\",[]]");
  // (The simulator refuses a request line that long, so the search page
  // gets its notice; the point is that the service answers with a page.)
  const THttpReply pastedPage = Get("/search?srchtext=" + pasted);
  EXPECT_NE(pastedPage.Status, 414);
  EXPECT_NE(pastedPage.Body.find("name=\"srchtext\""), std::string::npos);
  ASSERT_TRUE(WaitForRecord(id)) << "the record never reached the copy";
  // The harvest walks meanwhile (the privacy check below covers it too).
  const std::string walking = Get("/health").Body;
  EXPECT_NE(walking.find("\"harvest\":{\"state\":\"walking\",\"pass\":1,"), std::string::npos) << walking;

  const std::uint16_t simPort = zSim->Port();
  zSim->Stop();
  const THttpReply search = Get("/search?srchtext=history");
  EXPECT_EQ(search.Status, 200);
  EXPECT_EQ(search.Header("cache-control"), "no-store");
  EXPECT_NE(search.Body.find(kCopyNotice), std::string::npos) << search.Body;
  EXPECT_NE(search.Body.find(title), std::string::npos);
  const THttpReply detail = Get("/DETAIL?id=" + id);
  EXPECT_EQ(detail.Status, 200);
  EXPECT_EQ(detail.Header("cache-control"), "no-store");
  EXPECT_NE(detail.Body.find(kCopyNotice), std::string::npos);
  EXPECT_NE(detail.Body.find("<th scope=\"col\">Barcode</th>"), std::string::npos);
  // The record's rows and copies as the live page showed them.
  const auto rows = [](const std::string& aPage) {
    const std::size_t from = aPage.find("<tr><td><b>");
    return aPage.substr(from, aPage.find("</tbody>") - from);
  };
  EXPECT_EQ(rows(detail.Body), rows(liveDetail.Body));
  const THttpReply unknown = Get("/search?srchtext=" + secret);
  EXPECT_EQ(unknown.Status, 503);
  EXPECT_NE(unknown.Body.find(kNotAnswering), std::string::npos);
  EXPECT_EQ(Get("/DETAIL?id=99999").Status, 503);
  const std::string health = Get("/health").Body;
  EXPECT_NE(health.find("\"answeringFrom\":\"copy\""), std::string::npos) << health;
  const std::size_t at = search.Body.find(kCopyNotice);
  std::printf("main server off: search %d (%s), detail %d, unknown search %d\n  notice: %s\n  health: %s",
              search.Status, search.Header("cache-control").c_str(), detail.Status, unknown.Status,
              search.Body.substr(at, search.Body.find("</p>", at) - at).c_str(), health.c_str());

  // Back on the same port: after the breaker's pause the next page is live.
  StartSim(simPort);
  std::this_thread::sleep_for(2100ms);
  THttpReply back;
  for (int i = 0; i < 20 && (back = Get("/search?srchtext=history")).Body.find(kCopyNotice) != std::string::npos; ++i)
    std::this_thread::sleep_for(200ms);
  EXPECT_EQ(back.Status, 200);
  EXPECT_EQ(back.Body.find(kCopyNotice), std::string::npos);
  EXPECT_NE(Get("/health").Body.find("\"answeringFrom\":\"mainServer\""), std::string::npos);

  // Privacy: the unique search word is nowhere on disk.
  zService->Signal(SIGTERM);
  ASSERT_TRUE(zService->WaitExit(10s));
  std::string bytes;
  for (const char* suffix : {"", "-wal", "-shm"}) bytes += FileBytes(StoreFile().string() + suffix);
  const std::size_t copyBytes = bytes.size();
  bytes += zService->Log();
  EXPECT_NE(bytes.find(title.substr(0, 12)), std::string::npos);  // the check sees the catalogue
  EXPECT_EQ(bytes.find(secret), std::string::npos);
  std::printf("privacy: \"%s\" searched live and from the copy and typed into /suggest; found %s in %zu bytes of the copy "
              "(file, WAL) and its log\n",
              secret.c_str(), bytes.find(secret) == std::string::npos ? "0 times" : "AGAIN", copyBytes);
}

// Accents are found however the reader types them, live and from the copy:
// the record writes "o" and a combining mark, a keyboard sends the composed
// letter, some readers leave the accent out. The page shows the record's
// own bytes.
TEST_F(CopyServiceTest, AccentsFoundLiveAndFromTheCopy) {
  const std::string konigin = "Die Ko\xCC\x88nigin von Saba", aida = "A\xC3\xAF" "da";
  const auto record = [](const std::string& aTitle) {
    return "<record><datafield tag=\"245\" ind1=\"0\" ind2=\"0\"><subfield code=\"a\">" + aTitle +
           "</subfield></datafield></record>";
  };
  std::ofstream(zData.Path() / "accents.xml")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><collection xmlns=\"http://www.loc.gov/MARC21/slim\">"
      << record(konigin) << record(aida) << record("Kings of the sea") << "</collection>";
  StartSim(0, {"--marcxml", (zData.Path() / "accents.xml").string()});
  StartService("ReplyReuseSeconds=0\n");
  // Composed (as typed), without the accent, decomposed (as stored), capitals.
  const std::vector<std::pair<std::string, std::string>> searches = {
      {"k%C3%B6nigin", konigin}, {"konigin", konigin}, {"ko%CC%88nigin", konigin}, {"K%C3%96NIGIN", konigin},
      {"A%C3%AFda", aida}, {"aida", aida}};
  for (const auto& [text, title] : searches) {
    const THttpReply live = Get("/search?srchtext=" + text);
    EXPECT_EQ(live.Status, 200) << text;
    EXPECT_NE(live.Body.find(title), std::string::npos) << "live: " << text;
    EXPECT_EQ(live.Body.find("Kings of the sea"), std::string::npos) << text;
  }
  ASSERT_TRUE(WaitForCopy(2));
  zSim->Stop();
  for (const auto& [text, title] : searches) {
    const THttpReply copy = Get("/search?srchtext=" + text);
    EXPECT_EQ(copy.Status, 200) << text;
    EXPECT_NE(copy.Body.find(kCopyNotice), std::string::npos) << text;
    EXPECT_NE(copy.Body.find(title), std::string::npos) << "from the copy: " << text;
  }
}

// StoreEnabled=0: no copy is kept and a file left from before is deleted;
// with the main server off, pages get the 503 notice.
TEST_F(CopyServiceTest, StoreDisabledDeletesTheFile) {
  StartSim();
  StartService();
  ASSERT_EQ(Get("/search?srchtext=history").Status, 200);
  ASSERT_TRUE(WaitForCopy(1));
  StopService();
  ASSERT_TRUE(fs::exists(StoreFile()));
  std::ofstream(StoreFile().string() + ".bad") << "a copy moved aside";
  StartService("StoreEnabled=0\nReplyReuseSeconds=0\n");
  EXPECT_FALSE(fs::exists(StoreFile()));
  EXPECT_FALSE(fs::exists(StoreFile().string() + ".bad"));
  EXPECT_NE(Get("/health").Body.find("\"copy\":null"), std::string::npos);
  zSim->Stop();
  EXPECT_EQ(Get("/search?srchtext=history").Status, 503);
  EXPECT_FALSE(fs::exists(StoreFile()));
}

}  // namespace
