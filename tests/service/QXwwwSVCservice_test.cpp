// The service object in this process against a real simulator: which
// settings it takes, the minute refresh driven by a test clock, the router's
// table and its files (hostile paths included), and the configuration page.
#include "QXwwwSVCservice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kxApplicationInfo.h"
#include "kxDateTime.h"
#include "kxFiles.h"
#include "kxINI.h"
#include "kxSystemClock.h"
#include "serviceTestHttp.h"
#include "support/endedProcess.h"
#include "support/qxsimProcess.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

TDateTime At(int aHour, int aMinute, int aSecond) {
  return EncodeDateTime({2026, 3, 2, aHour, aMinute, aSecond, 0});
}

void WriteText(const fs::path& aPath, const std::string& aText) {
  fs::create_directories(aPath.parent_path());
  std::ofstream(aPath, std::ios::binary) << aText;
}

std::string ReadText(const fs::path& aPath) {
  std::string text;
  ReadFileText(aPath, text);
  return text;
}

// What a page builder was handed, as the recording builders saw it.
struct TPageCall {
  std::string Builder;
  TPageRequest Request;
};

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() : zClock([this] { return zTime.load(); }, 0) {}

  static void SetUpTestSuite() {
    gSim = std::make_unique<TSimProcess>(QXSIM_PATH, std::vector<std::string>{"--synthetic", "20"});
  }
  static void TearDownTestSuite() { gSim.reset(); }

  void SetUp() override {
    std::error_code ec;
    fs::remove_all(gAppInfo->FolderBase(), ec);
    zWebPort = FreeLoopbackPort();
    zBase = gAppInfo->FolderBase();
  }
  void TearDown() override {
    if (zService) {
      zService->ServiceStop();
      zService.reset();
    }
  }

  // The settings file: the simulator's address, a quick server search, a
  // free web port, then aMore.
  void WriteSettings(const std::string& aMore = "", bool aWebPort = true) {
    WriteText(gAppInfo->PRODini(),
              "[QX8server]\nHost=127.0.0.1\nPort=" + std::to_string(gSim->Port()) +
                  "\nTestRetries=1\nTestGap=0\n" +
                  (aWebPort ? "[QXwwwSVC]\nPort=" + std::to_string(zWebPort) + "\n" : "") + aMore);
  }

  TQX8_WWWservice& Create() {
    TPageBuilder search = [this](const TPageRequest& aRequest) {
      zCalls.push_back({"search", aRequest});
      THTTPAnswer answer;
      answer.Body = "search page";
      return answer;
    };
    TPageBuilder detail = [this](const TPageRequest& aRequest) {
      zCalls.push_back({"detail", aRequest});
      if (ParamValue(aRequest.Params, "id") == "fail") throw std::runtime_error("no such record");
      THTTPAnswer answer;
      answer.Body = "detail page";
      return answer;
    };
    TRoutes routes = DefaultRoutes();
    for (const std::string_view word : {"", "search", "find", "logout", "clear"}) ReplaceRoute(routes, word, search);
    ReplaceRoute(routes, "detail", detail);
    zService = std::make_unique<TQX8_WWWservice>(zClock, routes);
    zService->ServiceCreate();
    return *zService;
  }

  THTTPAnswer Ask(const std::string& aTarget, const std::string& aPeer = "127.0.0.1",
                  THTTPHeaders aHeaders = {}) {
    THTTPRequest request;
    request.Method = "GET";
    request.Target = aTarget;
    request.Peer = aPeer;
    request.Headers = std::move(aHeaders);
    return zService->HTTPSvrCommandGet(request);
  }

  // The body of an answer, read from its file or kept bytes when it has them.
  static std::string BodyOf(const THTTPAnswer& aAnswer) {
    if (aAnswer.Kept) return *aAnswer.Kept;
    if (!aAnswer.File.Valid()) return aAnswer.Body;
    std::string body(aAnswer.FileSize, '\0');
    if (pread(aAnswer.File.Get(), body.data(), body.size(), 0) != static_cast<ssize_t>(body.size()))
      return "<short read>";
    return body;
  }

  static int InfoRequests() {
    THttpClient client(gSim->Port());
    const std::string log = client.Get("/_sim/requests").Body;
    int count = 0;
    for (std::size_t at = 0; (at = log.find("/info", at)) != std::string::npos; ++at) ++count;
    return count;
  }

  static inline std::unique_ptr<TSimProcess> gSim;
  std::atomic<TDateTime> zTime{At(10, 0, 30)};
  TClock zClock;
  std::unique_ptr<TQX8_WWWservice> zService;
  std::vector<TPageCall> zCalls;
  std::uint16_t zWebPort = 0;
  fs::path zBase;
};

// --- Settings -------------------------------------------------------------

TEST_F(ServiceTest, SearchSettingsComeFromTheManagersSectionFirstThenTheServices) {
  struct TCase {
    std::string Settings;
    bool HideLost, HideOrdered;
    std::int32_t MaxResults;
    std::string CollList;
  } cases[] = {
      {"", true, true, 50, "1,2,3,4,5,6,7,8"},  // the defaults
      {"MaxResults=abc\nHideLost=0\n", false, true, 50, "1,2,3,4,5,6,7,8"},
      {"HideLost=yes\nHideOrdered=0\nCollList=3,4\n", true, false, 50, "3,4"},
      {"HideLost= 0 \nMaxResults=20\n", false, true, 20, "1,2,3,4,5,6,7,8"},
      {"MaxResults=30\nHideLost=1\nCollList=5\n[QX8_WWWservice]\nMaxResults=20\nHideLost="
       "0\nCollections=1,2\n",
       false, true, 20, "1,2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Settings);
    WriteSettings(c.Settings);
    ASSERT_TRUE(Create().ServiceStart());
    const std::shared_ptr<const TWebSettings> web = zService->WebSettings();
    EXPECT_EQ(web->HideLost, c.HideLost);
    EXPECT_EQ(web->HideOrdered, c.HideOrdered);
    EXPECT_EQ(web->MaxResults, c.MaxResults);
    EXPECT_EQ(web->Collections, c.CollList);
    // ... and each page request receives that very snapshot.
    zCalls.clear();
    Ask("/search?srchtext=x");
    ASSERT_EQ(zCalls.size(), 1u);
    EXPECT_EQ(zCalls[0].Request.Web, web);
    zService->ServiceStop();
    zService.reset();
  }
}

// Every answer carries the security headers, the listener's own refusals
// included; pages say they must not be reused unchecked.
// The harvest asks the main server through the service (its address, its
// breaker): once the service stops it asks no more, though a page that is
// still running holds the copy, and the service may then go.
TEST_F(ServiceTest, TheHarvestEndsWithTheServiceThoughThePagesStillHoldTheCopy) {
  WriteSettings("[QX8_WWWservice]\nHarvestRate=100\nHarvestGap=5000\n");
  ASSERT_TRUE(Create().ServiceStart());
  const std::shared_ptr<TCatalogueCopy> held = zService->CatalogueCopy();
  ASSERT_TRUE(held);
  const auto asked = [] {
    THttpClient client(gSim->Port());
    return std::stoi(client.Get("/_sim/count?command=resourceget").Body);
  };
  const int before = asked();
  for (int i = 0; i < 500 && asked() < before + 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(asked(), before + 3) << "the harvest never walked";
  zService->ServiceStop();
  const int atStop = asked();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(asked(), atStop);
  zService.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(asked(), atStop);
}

TEST_F(ServiceTest, EveryAnswerCarriesTheSecurityHeaders) {
  WriteSettings("[QX8_WWWservice]\nFrameOrigins=https://school.example\n");
  ASSERT_TRUE(Create().ServiceStart());
  struct TCase {
    std::string Request;
    int Status;
  } const cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", 200},
      {"GET /css/style.css HTTP/1.1\r\nHost: x\r\n\r\n", 200},
      {"GET /../x HTTP/1.1\r\nHost: x\r\n\r\n", 404},
      {"GET /config?port=9 HTTP/1.1\r\nHost: evil.example\r\n\r\n", 403},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Request.substr(0, c.Request.find('\r')));
    THttpClient client(zWebPort);
    client.SendRaw(c.Request);
    const THttpReply reply = client.Read();
    EXPECT_EQ(reply.Status, c.Status);
    EXPECT_EQ(reply.Header("x-content-type-options"), "nosniff");
    EXPECT_EQ(reply.Header("referrer-policy"), "strict-origin-when-cross-origin");
    EXPECT_NE(reply.Header("content-security-policy").find("frame-ancestors 'self' https://school.example"),
              std::string::npos);
  }
  THttpClient client(zWebPort);
  EXPECT_EQ(client.Get("/search?srchtext=x").Header("cache-control"), "no-cache");
}

TEST_F(ServiceTest, TheManagersWebPortAndRootWin) {
  const std::uint16_t managerPort = FreeLoopbackPort();
  const fs::path root = zBase / "site";
  WriteSettings("[QX8_WWWservice]\nPort=" + std::to_string(managerPort) +
                "\nRoot=" + root.string() + "\n");
  TQX8_WWWservice& service = Create();
  EXPECT_EQ(service.WWWpath(), root.string());
  ASSERT_TRUE(service.ServiceStart());
  EXPECT_EQ(service.ListenerPort(), managerPort);
  THttpClient client(managerPort);
  EXPECT_EQ(client.Get("/").Body, "search page");
}

TEST_F(ServiceTest, AWebPortThatIsNoPortFallsBackToTheDefault) {
  for (const std::string port : {"70000", "0", "-5"}) {
    WriteSettings("[QX8_WWWservice]\nPort=" + port + "\n");
    Create();
    EXPECT_EQ(zService->SVCport(), TQX8_WWWservice::kDefaultWebPort) << port;
    zService.reset();
  }
}

// A crash during a save leaves its temporary file; the next start clears
// those of writers that are gone, beside the settings and the images.
TEST_F(ServiceTest, AStartClearsTheTemporaryFilesOfCrashedSaves) {
  WriteSettings();
  const pid_t gone = EndedProcessId();
  const std::string ini = gAppInfo->PRODini();
  const fs::path staleSettings = ini + ".tmp" + std::to_string(gone) + ".1";
  const fs::path staleImage =
      fs::path(gAppInfo->FolderImage()) / ("QR3.png.tmp" + std::to_string(gone) + ".2");
  const fs::path running = ini + ".tmp" + std::to_string(getpid()) + ".3";
  for (const fs::path& file : {staleSettings, staleImage, running}) WriteText(file, "cut off");
  Create();
  EXPECT_FALSE(fs::exists(staleSettings));
  EXPECT_FALSE(fs::exists(staleImage));
  EXPECT_TRUE(fs::exists(running));
}

// --- Minute refresh -------------------------------------------------------

TEST_F(ServiceTest, MinuteRefreshRunsWhenTheListenerComesOnAndAtSecondZero) {
  WriteSettings();
  TQX8_WWWservice& service = Create();
  const int created = InfoRequests();
  ASSERT_TRUE(service.ServiceStart());
  // One "info" finds the server, one refreshes right after the listener is on.
  EXPECT_EQ(InfoRequests(), created + 2);
  zTime = At(10, 0, 59);
  zClock.Tick();
  EXPECT_EQ(InfoRequests(), created + 2);
  zTime = At(10, 1, 0);
  zClock.Tick();
  EXPECT_EQ(InfoRequests(), created + 3);
  zTime = At(10, 1, 1);
  zClock.Tick();
  EXPECT_EQ(InfoRequests(), created + 3);
  // Still registered after a stop, but a stopped service asks nothing;
  // gone after ServiceDestroy.
  service.ServiceStop();
  zTime = At(10, 2, 0);
  zClock.Tick();
  EXPECT_EQ(InfoRequests(), created + 3);
  service.ServiceDestroy();
  EXPECT_EQ(zClock.CountOnMinute(), 0u);
  EXPECT_EQ(zClock.CountOnSecond(), 0u);
}

// --- Router ---------------------------------------------------------------

TEST_F(ServiceTest, CommandWordsReachTheirPages) {
  WriteSettings();
  Create();
  // The reserved account words answer a page with a title and nothing on it.
  const std::string login =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Login</title></head>"
      "<body></body></html>";
  const std::string circulation =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Circulation</title>"
      "</head><body></body></html>";
  // A word no route knows gets 404 with the notice and the search form.
  const std::string notFound = "<section><p>There is no page at this address.</p></section>";
  struct TCase {
    std::string Target, Builder, Command, Body;
    unsigned Status = 200;
  } cases[] = {
      {"/", "search", "", "search page"},
      {"/?srchtext=x", "search", "", "search page"},
      {"/Search", "search", "search", "search page"},
      {"/FIND", "search", "find", "search page"},
      {"/logout", "search", "logout", "search page"},
      {"/Clear", "search", "clear", "search page"},
      {"/detail?id=12", "detail", "detail", "detail page"},
      {"/DETAIL.htm", "", "", notFound, 404},
      {"/login?user=x", "", "", login},
      {"/circpat", "", "", circulation},
      {"/CIRCRES", "", "", circulation},
      {"/unknown", "", "", notFound, 404},
      {"/css/missing.css", "", "", notFound, 404},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Target);
    zCalls.clear();
    THTTPAnswer answer = Ask(c.Target);
    EXPECT_EQ(answer.Status, c.Status);
    EXPECT_EQ(answer.ContentType, "text/html; charset=utf-8");
    if (c.Status == 404) {
      EXPECT_NE(answer.Body.find(c.Body), std::string::npos);
      EXPECT_NE(answer.Body.find("<title>Page not found</title>"), std::string::npos);
      EXPECT_NE(answer.Body.find("<form action=\"SEARCH\">"), std::string::npos);
    } else {
      EXPECT_EQ(answer.Body, c.Body);
    }
    if (c.Builder.empty()) {
      EXPECT_TRUE(zCalls.empty());
      continue;
    }
    ASSERT_EQ(zCalls.size(), 1u);
    EXPECT_EQ(zCalls[0].Builder, c.Builder);
    EXPECT_EQ(zCalls[0].Request.Command, c.Command);
  }
}

TEST_F(ServiceTest, PagesGetTheRawParametersAndTheServersAddress) {
  WriteSettings();
  Create();
  Ask("/search?A=1&&b=caf%C3%A9+x&a=2");
  ASSERT_EQ(zCalls.size(), 1u);
  const TPageRequest& request = zCalls[0].Request;
  EXPECT_EQ(request.Params, (std::vector<std::string>{"A=1", "", "b=caf%C3%A9+x", "a=2"}));
  EXPECT_EQ(ParamValue(request.Params, "a"), "1");
  EXPECT_EQ(request.QXhost, "127.0.0.1");
  EXPECT_EQ(request.QXport, gSim->Port());
  EXPECT_EQ(request.WWWpath, zService->WWWpath());
}

TEST_F(ServiceTest, AFailingPageGivesAPlain500AndTheNextRequestIsServed) {
  WriteSettings();
  Create();
  const THTTPAnswer failed = Ask("/detail?id=fail");
  EXPECT_EQ(failed.Status, 500u);
  EXPECT_EQ(failed.Body.find("no such record"), std::string::npos);
  EXPECT_EQ(Ask("/detail?id=1").Body, "detail page");
  // The log names the page and the reason, never the query: it holds what
  // the reader typed.
  const std::string log = ReadText(gAppInfo->LOGname());
  EXPECT_NE(log.find("Request failed : /detail : no such record"), std::string::npos) << log;
  EXPECT_EQ(log.find("id=fail"), std::string::npos) << log;
}

class ServiceFilesTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    WriteSettings();
    Create();
    const fs::path web = zService->WWWpath();
    const fs::path images = gAppInfo->FolderImage();
    // Only the files below: not the default content copied in at creation.
    fs::remove_all(web);
    fs::create_directories(web);
    WriteText(web / "logo.jpg", "logo bytes");
    WriteText(web / "css" / "style.css", "body { color: black; }");
    WriteText(web / "empty.jpg", "jpg placeholder");
    WriteText(web / "empty.gif", "gif placeholder");
    fs::create_directories(web / "cover");
    WriteText(web / "cover" / "7.jpg", "cover in web root");
    WriteText(images / "_12.jpg", "cover from images");
    WriteText(images / "5.jpg", "photo from images");
    WriteText(images / "QR12.png", "QR code of record 12");
    // Secrets outside the three folders, and links that point at them.
    WriteText(zBase / "secret.css", "SECRET");
    fs::create_symlink(zBase / "secret.css", web / "outside.css");
    fs::create_symlink("/etc", web / "etc");
    fs::create_symlink(web / "logo.jpg", web / "logo-link.jpg");
  }
};

TEST_F(ServiceFilesTest, FilesComeFromTheWebRootThenTheImagesFolderThenThePlaceholders) {
  struct TCase {
    std::string Target, Body, ContentType;
  } cases[] = {
      {"/logo.jpg", "logo bytes", "image/jpeg"},
      {"/LOGO.JPG", "logo bytes", "image/jpeg"},
      {"/logo-link.jpg", "logo bytes", "image/jpeg"},  // a link inside the web root
      {"/css/style.css", "body { color: black; }", "text/css; charset=utf-8"},
      {"/cover/7.jpg", "cover in web root", "image/jpeg"},
      {"/cover/_12.jpg", "cover from images", "image/jpeg"},
      {"/cover/QR12.png", "QR code of record 12", "image/png"},  // mixed case as named
      {"/%5Ccover%5CQR12.png", "QR code of record 12", "image/png"},
      {"/photo/5.jpg", "photo from images", "image/jpeg"},
      {"/photo/sub/5.jpg", "jpg placeholder", "image/jpeg"},  // images folder not tried
      {"/cover/404.jpg", "jpg placeholder", "image/jpeg"},
      {"/nothing.GIF", "gif placeholder", "image/gif"},
  };
  // Twice each: the second answer of a small web-root file comes from memory.
  for (const TCase& c : cases)
    for (int time = 0; time < 2; ++time) {
      SCOPED_TRACE(c.Target + (time ? " again" : ""));
      THTTPAnswer answer = Ask(c.Target);
      EXPECT_EQ(answer.Status, 200u);
      EXPECT_EQ(BodyOf(answer), c.Body);
      EXPECT_EQ(answer.ContentType, c.ContentType);
      EXPECT_EQ(answer.File.Valid() || answer.Kept, !c.Body.empty());
      if (answer.File.Valid() || answer.Kept) {
        EXPECT_TRUE(answer.Header("Last-Modified").ends_with(" GMT"));
      }
    }
  // No placeholder of that kind: the not-found page, no file.
  const THTTPAnswer none = Ask("/nothing.png");
  EXPECT_EQ(none.Status, 404u);
  EXPECT_FALSE(none.File.Valid());
  EXPECT_EQ(none.ContentType, "text/html; charset=utf-8");
  EXPECT_TRUE(zCalls.empty());
}

// Files carry their caching policy and validators; a reader's current
// copy gets 304; text files go out compressed when the reader takes gzip,
// compressed again only once the file changed.
TEST_F(ServiceFilesTest, FilesAreCachedRevalidatedAndCompressed) {
  const fs::path big = fs::path(zService->WWWpath()) / "css" / "big.css";
  WriteText(big, std::string(4000, 'a'));
  THTTPAnswer plain = Ask("/css/big.css");
  const std::string etag = plain.Header("ETag");
  EXPECT_FALSE(etag.empty());
  EXPECT_EQ(plain.Header("Cache-Control"), "public, max-age=86400, must-revalidate");
  EXPECT_EQ(plain.Header("Vary"), "Accept-Encoding");
  EXPECT_EQ(BodyOf(plain), std::string(4000, 'a'));
  EXPECT_EQ(Ask("/cover/_12.jpg").Header("Cache-Control"), "no-cache");  // changes with the catalogue
  EXPECT_FALSE(Ask("/cover/_12.jpg").HasHeader("Vary"));

  struct TCase {
    std::string Name, Value;
    unsigned Status;
  } const cases[] = {
      {"If-None-Match", etag, 304},
      {"If-None-Match", "\"other\", " + etag, 304},
      {"If-None-Match", "\"other\"", 200},
      {"If-Modified-Since", plain.Header("Last-Modified"), 304},
      {"If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT", 200},
      {"If-Modified-Since", "not a date", 200},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name + ": " + c.Value);
    THTTPAnswer answer = Ask("/css/big.css", "127.0.0.1", {{c.Name, c.Value}});
    EXPECT_EQ(answer.Status, c.Status);
    if (c.Status == 304) {
      EXPECT_FALSE(answer.File.Valid());
      EXPECT_TRUE(BodyOf(answer).empty());
      // A cache keeps the gzip and plain forms apart on the 304 too.
      EXPECT_EQ(answer.Header("Vary"), "Accept-Encoding");
    }
  }

  const THTTPAnswer gzip = Ask("/css/big.css", "127.0.0.1", {{"Accept-Encoding", "gzip"}});
  EXPECT_EQ(gzip.Header("Content-Encoding"), "gzip");
  EXPECT_LT(BodyOf(gzip).size(), 100u);
  EXPECT_EQ(Ask("/css/style.css", "127.0.0.1", {{"Accept-Encoding", "gzip"}}).Header("Content-Encoding"),
            "");  // under 1 KB: as it is
  WriteText(big, std::string(5000, 'b'));
  const THTTPAnswer changed = Ask("/css/big.css", "127.0.0.1", {{"Accept-Encoding", "gzip"}});
  EXPECT_NE(BodyOf(changed), BodyOf(gzip));
  EXPECT_NE(changed.Header("ETag"), etag);
}

// A web-root file kept in memory is answered as the file on disk is now:
// changed in place, replaced by another file with the same size and time,
// turned into a link that leads out of the web root, removed.
TEST_F(ServiceFilesTest, AKeptFileFollowsTheFileOnDisk) {
  const fs::path file = fs::path(zService->WWWpath()) / "css" / "style.css";
  const auto body = [&] {
    THTTPAnswer answer = Ask("/css/style.css");
    return std::to_string(answer.Status) + " " + BodyOf(answer);
  };
  EXPECT_EQ(body(), "200 body { color: black; }");
  EXPECT_EQ(body(), "200 body { color: black; }");
  const auto stamp = fs::last_write_time(file);
  WriteText(file, "body { color: white; }");  // same size
  fs::last_write_time(file, stamp + std::chrono::seconds(1));
  EXPECT_EQ(body(), "200 body { color: white; }");
  const fs::path other = file.parent_path() / "other.css";
  WriteText(other, "body { color: green; }");
  fs::last_write_time(other, fs::last_write_time(file));
  fs::rename(other, file);  // another inode, same size and time
  EXPECT_EQ(body(), "200 body { color: green; }");
  fs::remove(file);
  fs::create_symlink(zBase / "secret.css", file);
  EXPECT_EQ(body(), "404 Not Found\n");
  fs::remove(file);
  EXPECT_EQ(body().find("color"), std::string::npos);
}

// A cover that is not there yet is answered with the placeholder, but never
// cached as that cover: once the cover arrives, the reader's next view (a
// revalidation with the placeholder's tag) gets it.
TEST_F(ServiceFilesTest, APlaceholderIsNotKeptOnceTheCoverArrives) {
  THTTPAnswer first = Ask("/cover/_99.jpg");
  EXPECT_EQ(BodyOf(first), "jpg placeholder");
  EXPECT_EQ(first.Header("Cache-Control"), "no-cache");
  const std::string placeholderTag = first.Header("ETag");
  // The placeholder asked for by its own name keeps the web root's policy,
  // and its tag differs from the one it has when it stands in for a cover.
  EXPECT_EQ(Ask("/empty.jpg").Header("Cache-Control"), "public, max-age=86400, must-revalidate");
  EXPECT_NE(Ask("/empty.jpg").Header("ETag"), placeholderTag);
  EXPECT_EQ(Ask("/cover/_99.jpg", "127.0.0.1", {{"If-None-Match", placeholderTag}}).Status, 304u);

  WriteText(fs::path(gAppInfo->FolderImage()) / "_99.jpg", "the real cover");
  THTTPAnswer second = Ask("/cover/_99.jpg", "127.0.0.1", {{"If-None-Match", placeholderTag}});
  EXPECT_EQ(second.Status, 200u);
  EXPECT_EQ(BodyOf(second), "the real cover");
}

TEST_F(ServiceFilesTest, HostilePathsGet404AndNeverAFileOutsideTheFolders) {
  const std::string targets[] = {
      "/../etc/passwd",
      "/%2e%2e/%2e%2e/etc/passwd",
      "/cover/..%2f..%2fQuirolex.ini",
      "/cover/../../Quirolex.ini",
      "/..\\..\\etc\\passwd",
      "/cover/..%5c..%5cQuirolex.ini",
      "/%2E%2E%5Csecret.css",
      "/logo.jpg%00.txt",
      "/%00",
      "/outside.css",
      "/etc/passwd",
      "//etc/passwd",
      "/etc/hostname",
      "/photo/..%2f..%2f..%2fsecret.css",
  };
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    THTTPAnswer answer = Ask(target);
    EXPECT_EQ(answer.Status, 404u);
    EXPECT_FALSE(answer.File.Valid() || answer.Kept);
    EXPECT_EQ(answer.Body.find("SECRET"), std::string::npos);
    EXPECT_EQ(answer.Body.find("root:"), std::string::npos);
  }
  // An absolute path stays below the web root: nothing there, nothing sent
  // but the not-found page.
  THTTPAnswer doubled = Ask("/" + (zBase / "secret.css").string());
  EXPECT_EQ(doubled.Status, 404u);
  EXPECT_FALSE(doubled.File.Valid());
  EXPECT_EQ(doubled.Body.find("SECRET"), std::string::npos);
  EXPECT_TRUE(zCalls.empty());
}

// --- Configuration page ---------------------------------------------------

// Every answer to /config that reaches the page, whatever it changed.
const std::string kConfigUpdated =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Configuration</title>"
    "</head><body><p>Configuration updated</p></body></html>";

TEST_F(ServiceTest, ConfigRecordsAValidPortFromLoopbackOnly) {
  WriteSettings();
  TQX8_WWWservice& service = Create();
  const std::uint16_t before = service.SVCport();
  auto storedPort = [] {
    TINI ini(gAppInfo->PRODini());
    return ini.ValueExists("QX8_WWWservice", "port") ? ini.ReadString("QX8_WWWservice", "port", "")
                                                     : "-";
  };

  const THTTPAnswer refused = Ask("/config?port=9090", "192.0.2.7");
  EXPECT_EQ(refused.Status, 403u);
  EXPECT_EQ(storedPort(), "-");

  for (const std::string bad : {"1024", "abc", "70000", "", "-9090"}) {
    SCOPED_TRACE(bad);
    const THTTPAnswer answer = Ask("/config?port=" + bad, "127.0.0.1");
    EXPECT_EQ(answer.Status, 200u);
    EXPECT_EQ(answer.Body, kConfigUpdated);
    EXPECT_EQ(storedPort(), "-");
    EXPECT_EQ(service.SVCport(), before);
    EXPECT_FALSE(service.RestartPending());
  }

  // The layer decodes "%209090" to " 9090"; the page trims it.
  const THTTPAnswer answer = Ask("/config?PORT=%209090", "127.0.0.1");
  EXPECT_EQ(answer.Body, kConfigUpdated);
  EXPECT_EQ(storedPort(), "9090");
  EXPECT_EQ(service.SVCport(), 9090);
  EXPECT_TRUE(service.RestartPending());
}

TEST_F(ServiceTest, RestartCheckMovesTheListenerToTheRecordedPort) {
  WriteSettings();
  TQX8_WWWservice& service = Create();
  ASSERT_TRUE(service.ServiceStart());
  const std::uint16_t newPort = FreeLoopbackPort();
  {
    THttpClient client(zWebPort);
    const THttpReply reply = client.Get("/config?port=" + std::to_string(newPort));
    EXPECT_EQ(reply.Body, kConfigUpdated);
  }
  EXPECT_EQ(service.ListenerPort(), zWebPort);  // nothing moves before the check
  zTime = At(10, 0, 31);
  zClock.Tick();
  EXPECT_EQ(service.ListenerPort(), newPort);
  EXPECT_FALSE(service.RestartPending());
  THttpClient client(newPort);
  EXPECT_EQ(client.Get("/").Body, "search page");
}

TEST_F(ServiceTest, ARecordedPortThatIsTakenLeavesTheListenerOnItsOldPort) {
  WriteSettings();
  TQX8_WWWservice& service = Create();
  ASSERT_TRUE(service.ServiceStart());
  THTTPServer holder({}, [](const THTTPRequest&, std::stop_token) { return THTTPAnswer{}; });
  holder.Start(0);
  Ask("/config?port=" + std::to_string(holder.Port()), "127.0.0.1");
  service.RestartCheck();
  EXPECT_EQ(service.ListenerPort(), zWebPort);
  THttpClient client(zWebPort);
  EXPECT_EQ(client.Get("/").Body, "search page");
}

// A restart whose new port cannot be had goes back to all of the previous
// settings (headers, pauses, the port), not only to the previous port, and
// the log says what happened.
TEST_F(ServiceTest, ARestartThatCannotStartRestoresThePreviousSettingsWhole) {
  WriteSettings();
  TQX8_WWWservice& service = Create();
  ASSERT_TRUE(service.ServiceStart());
  const std::string policy = THttpClient(zWebPort).Get("/").Header("content-security-policy");
  ASSERT_FALSE(policy.empty());
  THTTPServer holder({}, [](const THTTPRequest&, std::stop_token) { return THTTPAnswer{}; });
  holder.Start(0);
  // New settings: frames allowed from elsewhere, another pause, and a port
  // that is taken.
  WriteSettings("[QX8_WWWservice]\nFrameOrigins=https://frames.example\nRetryPauseSeconds=99\n");
  Ask("/config?port=" + std::to_string(holder.Port()), "127.0.0.1");
  service.RestartCheck();

  EXPECT_EQ(service.ListenerPort(), zWebPort);
  EXPECT_EQ(service.WebSettings()->FrameOrigins, "");
  EXPECT_EQ(service.WebSettings()->RetryPauseSeconds, 15);
  EXPECT_EQ(THttpClient(zWebPort).Get("/").Header("content-security-policy"), policy);
  const std::string log = ReadText(gAppInfo->LOGname());
  EXPECT_NE(log.find("HTTP failed to start on port " + std::to_string(holder.Port())), std::string::npos) << log;
  EXPECT_NE(log.find("previous web settings restored"), std::string::npos) << log;
}

// A certificate that cannot be used stops nothing: the listener goes on as
// it was, and the log does not claim a failed or a new start.
TEST_F(ServiceTest, ARestartWithAnUnusableCertificateLeavesTheListenerAsItWas) {
  WriteSettings();
  TQX8_WWWservice& service = Create();
  ASSERT_TRUE(service.ServiceStart());
  WriteSettings("[QX8_WWWservice]\nTLSCertFile=" + (zBase / "missing.pem").string() + "\nTLSKeyFile=" +
                (zBase / "missing.key").string() + "\n");
  const std::size_t logged = ReadText(gAppInfo->LOGname()).size();
  Ask("/config?port=" + std::to_string(zWebPort), "127.0.0.1");
  service.RestartCheck();
  EXPECT_EQ(service.ListenerPort(), zWebPort);
  EXPECT_FALSE(service.Secure());
  EXPECT_EQ(THttpClient(zWebPort).Get("/").Body, "search page");
  const std::string log = ReadText(gAppInfo->LOGname()).substr(logged);
  EXPECT_NE(log.find("Web settings not applied, the listener goes on as it was"), std::string::npos) << log;
  EXPECT_EQ(log.find("HTTP failed to start"), std::string::npos) << log;
  EXPECT_EQ(log.find("Active on port"), std::string::npos) << log;
}

}  // namespace
