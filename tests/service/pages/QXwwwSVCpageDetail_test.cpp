// The detail page against a real simulator: the record rows, the copies
// table, and the QR code image, read back by zbarimg.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>

#include "pages/QXwwwSVCpageParts.h"
#include "QXwwwSVCpageTestSim.h"
#include "service/cannedServer.h"
#include "kxApplicationInfo.h"
#include "kxDateTime.h"
#include "kxFiles.h"
#include "kxLog.h"
#include "qxSvrInfo.h"

namespace {

namespace fs = std::filesystem;

class DetailPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gSim = new TPageSim();
    ASSERT_TRUE(gComms->UpdateSvrInfo(gSim->Address(), gSim->Port()));
    fs::create_directories(gAppInfo->FolderImage());
  }
  static void TearDownTestSuite() {
    delete gSim;
    gSim = nullptr;
  }
  void SetUp() override { gSim->Clear(); }

  static std::string Detail(std::string_view aQuery) {
    return DoDetailPage(gSim->Request("detail", aQuery)).Body;
  }
  static std::string Body(const std::string& aPage) {
    return Between(aPage, "<div role=\"main\">", "</div><footer>");
  }
  // The record table's rows, "<tr>...</tr>" each.
  static std::vector<std::string> RecordRows(const std::string& aPage) {
    std::vector<std::string> rows;
    const std::string table = Between(aPage, "</colgroup>", "\r\n</table></td><td>\r\n</td></tr></table>");
    for (const std::string& line : SplitString(table, "\r\n"))
      if (line.starts_with("<tr><td><b>")) rows.push_back(line);
    return rows;
  }
  // The copies table's rows: the cells of each, joined by "|".
  static std::vector<std::string> CopyRows(const std::string& aPage) {
    std::vector<std::string> rows;
    for (const std::string& row :
         SplitString(Between(aPage, "<tbody>\r\n", "\r\n</tbody>"), "\r\n</tr>")) {
      std::string cells;
      for (const std::string& line : SplitString(row, "\r\n")) {
        if (!line.starts_with("<td>")) continue;
        cells += (cells.empty() ? "" : "|") + line.substr(4, line.size() - 9);
      }
      if (!cells.empty()) rows.push_back(cells);
    }
    return rows;
  }
  static fs::path QRFile(int aID) {
    return fs::path(gAppInfo->FolderImage()) / ("QR" + std::to_string(aID) + ".png");
  }

  static inline TPageSim* gSim = nullptr;
};

std::string RunCommand(const std::string& aCommand) {
  std::string out;
  FILE* p = popen(aCommand.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  pclose(p);
  return out;
}

TEST_F(DetailPageTest, ARecordWithItsRowsLinkAndQRCode) {
  fs::remove(QRFile(1));
  const std::string page = Detail("id=1");
  EXPECT_EQ(gSim->LastRequest(), "/resourceget?id=1");
  // The record names its page, then the library.
  EXPECT_NE(page.find("<title>Cats - Quirolex Demo School</title>"), std::string::npos);
  // The images say what they show: no cover, and the QR code of the address.
  EXPECT_NE(page.find("<tr><td>\r\n<br><br><img src=\"/empty.jpg\" alt=\"No cover\" width=\"150\" "
                      "height=\"245\">&nbsp;&nbsp;\r\n<br><br><img src=\"\\cover\\QR1.png\" "
                      "alt=\"QR code of this title's web address\" width=\"150\" height=\"150\">"
                      "&nbsp;&nbsp;\r\n</td><td>\r\n"),
            std::string::npos);
  // The record table is closed before the outer table's last cell, and the
  // outer table before the copies.
  EXPECT_NE(page.find("</a><br></td></tr>\r\n</table></td><td>\r\n</td></tr></table>\r\n</section>"
                      "\r\n<section>\r\n<br>Copies"),
            std::string::npos);
  // Labels are the server's display names (author "Author(s)") or the defaults.
  const std::vector<std::string> expected = {
      "<tr><td><b>&nbsp;&nbsp;</b></td><td><h2>Cats</h2></td></tr>",
      "<tr><td><b>Link&nbsp;</b></td><td><a href=\"https://library.example/cats?a=1&amp;b=2\">Link"
      "</a></td></tr>",
      "<tr><td><b>ISBN&nbsp;</b></td><td>9780000000011</td></tr>",
      "<tr><td><b>Author(s)&nbsp;</b></td><td><b><a href=\"/SEARCH?srchtext=Zeta,%20Anna"
      "&srchfield=author&srchmethod=&sortorder=\">Zeta, Anna</a></b><br></td></tr>",
      "<tr><td><b>Series&nbsp;</b></td><td><b><a href=\"/SEARCH?srchtext=Pets&srchfield=series"
      "&srchmethod=&sortorder=\">Pets</a> - 4</b><br/></td></tr>",
      "<tr><td><b>Edition&nbsp;</b></td><td>2nd ed.</td></tr>",
      // A plain year is kept after its separator.
      "<tr><td><b>Publisher&nbsp;</b></td><td>Penguin - London : 1999</td></tr>",
      "<tr><td><b>Language&nbsp;</b></td><td>English</td></tr>",
      // The first subject's hyphens become spaces; later subjects stay as they are.
      "<tr><td><b>Subjects&nbsp;</b></td><td><a href=\"/SEARCH?srchtext=Cats%20Domestic"
      "&srchfield=subject&srchmethod=1&sortorder=\">Cats Domestic</a><br></td></tr>",
      "<tr><td><b>&nbsp;</b></td><td><a href=\"/SEARCH?srchtext=Dogs-Wild&srchfield=subject"
      "&srchmethod=1&sortorder=\">Dogs-Wild</a><br></td></tr>",
  };
  EXPECT_EQ(RecordRows(page), expected);
  EXPECT_EQ(gSvrInfo->ShowQRcodes(), 1);

  // The image holds the record's address exactly, as a scanner reads it.
  ASSERT_TRUE(fs::exists(QRFile(1)));
  EXPECT_EQ(RunCommand("zbarimg --quiet --raw '" + QRFile(1).string() + "' 2>/dev/null"),
            "https://library.example/cats?a=1&b=2\n");
  // Written by rename: no temporary file is left beside it.
  for (const auto& entry : fs::directory_iterator(gAppInfo->FolderImage()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
}

// Each view draws the image: a stale file is replaced, while a file that
// already holds the same image is left alone (same inode: no new file).
TEST_F(DetailPageTest, TheQRImageIsReplacedOnlyWhenItDiffers) {
  auto inode = [](const fs::path& aFile) {
    struct stat st {};
    return ::stat(aFile.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  WriteFileAtomic(QRFile(1), "the image of an address the record no longer has");
  const ino_t stale = inode(QRFile(1));
  Detail("id=1");
  EXPECT_NE(inode(QRFile(1)), stale);
  EXPECT_EQ(RunCommand("zbarimg --quiet --raw '" + QRFile(1).string() + "' 2>/dev/null"),
            "https://library.example/cats?a=1&b=2\n");
  const ino_t drawn = inode(QRFile(1));
  Detail("id=1");
  EXPECT_EQ(inode(QRFile(1)), drawn);
}

// A view draws nothing while the file is as it left it; whatever happens
// to the file in between, the next view gives the image of the address.
TEST_F(DetailPageTest, AQRFileChangedSinceItWasDrawnIsDrawnAgain) {
  const std::string kImage = "https://library.example/cats?a=1&b=2\n";
  const std::pair<const char*, std::function<void(const fs::path&)>> changes[] = {
      {"removed", [](const fs::path& aFile) { fs::remove(aFile); }},
      {"replaced", [](const fs::path& aFile) { WriteFileAtomic(aFile, "not an image"); }},
      {"rewritten in place, same size", [](const fs::path& aFile) {
         // File times move with the kernel's clock tick: wait one out.
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
         std::fstream f(aFile, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(static_cast<std::streamoff>(fs::file_size(aFile) / 2));
         f.write("\x55\xAA\x55\xAA", 4);
       }},
  };
  for (const auto& [what, change] : changes) {
    Detail("id=1");
    std::string drawn;
    ASSERT_TRUE(ReadFileText(QRFile(1), drawn));
    change(QRFile(1));
    Detail("id=1");
    std::string now;
    EXPECT_TRUE(ReadFileText(QRFile(1), now) && now == drawn) << what;
    EXPECT_EQ(RunCommand("zbarimg --quiet --raw '" + QRFile(1).string() + "' 2>/dev/null"), kImage) << what;
  }
}

TEST_F(DetailPageTest, SearchLinksCarryTheReadersChoices) {
  const std::string page = Detail("id=1&user=jo%20b&pswd=x%26y&srchmethod=2&sortorder=author");
  EXPECT_NE(page.find("<a href=\"/SEARCH?srchtext=Zeta,%20Anna&srchfield=author&srchmethod=2"
                      "&sortorder=author&user=jo%20b&pswd=x%26y\">"),
            std::string::npos);
  // Subject links always search from the start of words.
  EXPECT_NE(page.find("<a href=\"/SEARCH?srchtext=Cats%20Domestic&srchfield=subject&srchmethod=1"
                      "&sortorder=author&user=jo%20b&pswd=x%26y\">"),
            std::string::npos);
}

TEST_F(DetailPageTest, ARecordWithoutAddressHasNoLinkAndNoQRCode) {
  fs::remove(QRFile(2));
  const std::string page = Detail("id=2");
  EXPECT_EQ(page.find("Link"), std::string::npos);
  EXPECT_EQ(page.find("QR"), std::string::npos);
  EXPECT_FALSE(fs::exists(QRFile(2)));
  const std::vector<std::string> rows = RecordRows(page);
  // No date: its separator stays. No language: English.
  EXPECT_NE(std::find(rows.begin(), rows.end(),
                      "<tr><td><b>Publisher&nbsp;</b></td><td>Penguin - London :</td></tr>"),
            rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(),
                      "<tr><td><b>Language&nbsp;</b></td><td>English</td></tr>"),
            rows.end());
}

TEST_F(DetailPageTest, CopiesShowTheirStateAndDueDate) {
  // "Stars at Night": copy 25 on the shelf, 26 lent until 21 March 2020.
  gSim->SetLoan(25);
  gSim->SetLoan(26, EncodeDate(2020, 3, 21) + 0.5);
  const std::vector<std::string> rows = CopyRows(Detail("id=25"));
  ASSERT_GE(rows.size(), 2u);
  EXPECT_TRUE(rows[0].starts_with("IN|On Shelf|523.8|R000025|")) << rows[0];
  EXPECT_TRUE(rows[1].starts_with("OUT|21 Mar 2020|523.8|R000026|")) << rows[1];
}

TEST_F(DetailPageTest, CopiesOutWithoutDateAreOnLoan) {
  // Copies that are lost or on order are away from the shelf with no due date.
  IXMLDocument record;
  XMLnewDoc(record);
  ASSERT_TRUE(gComms->XMLresource(gSim->Address(), gSim->Port(), 9, record));
  std::vector<std::string> away;
  for (IXMLNode c = record->document_element().first_child(); c; c = c.next_sibling())
    if (XMLgetAttrInt(c, "location", 0) != XMLgetAttrInt(c, "library", 0) &&
        XMLgetAttrFloat(c, "due", 0) == 0)
      away.push_back(XMLgetStr(c, "barcode", ""));
  ASSERT_FALSE(away.empty()) << "the fixture's title 6 should have a lost or ordered copy";
  for (const std::string& row : CopyRows(Detail("id=9"))) {
    const bool isAway = std::find_if(away.begin(), away.end(), [&](const std::string& bc) {
                          return row.find("|" + bc + "|") != std::string::npos;
                        }) != away.end();
    if (isAway) {
      EXPECT_TRUE(row.starts_with("OUT|On Loan|")) << row;
    }
  }
}

TEST_F(DetailPageTest, ServerValuesAreEscaped) {
  const std::string page = Detail("id=5");
  const std::vector<std::string> rows = RecordRows(page);
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0],
            "<tr><td><b>&nbsp;&nbsp;</b></td><td><h2>&lt;script&gt;alert(\"t\")&lt;/script&gt; "
            "&amp; 'Tom'</h2></td></tr>");
  EXPECT_EQ(rows[1], "<tr><td><b>Link&nbsp;</b></td><td><a href=\"http://javascript:alert(1)\">"
                     "Link</a></td></tr>");
  EXPECT_EQ(rows[2], "<tr><td><b>ISBN&nbsp;</b></td><td>\"&gt;&lt;img src=x onerror=alert(1)&gt;"
                     "</td></tr>");
  EXPECT_NE(page.find("<a href=\"/SEARCH?srchtext=%C3%89l%C3%A9phants&srchfield=subject"
                      "&srchmethod=1&sortorder=\">\xC3\x89l\xC3\xA9phants</a>"),
            std::string::npos);
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_EQ(page.find("<img src=x"), std::string::npos);
  // The QR code holds the value as catalogued, not the link made of it.
  EXPECT_EQ(RunCommand("zbarimg --quiet --raw '" + QRFile(5).string() + "' 2>/dev/null"), "javascript:alert(1)\n");
}

// A record that is not there, or no number to name one: 404 with a notice
// and the search form instead of a page that shows nothing. Without a
// number the main server is not asked.
TEST_F(DetailPageTest, NoSuchRecordGives404WithTheNoticeAndTheForm) {
  for (const char* query : {"", "id=0", "id=-3", "id=abc", "id=12x", "id=99999"}) {
    SCOPED_TRACE(query);
    gSim->Clear();
    const THTTPAnswer answer = DoDetailPage(gSim->Request("detail", query));
    EXPECT_EQ(answer.Status, 404u);
    EXPECT_EQ(Body(answer.Body), "\r\n<section><p>This title is not in the catalogue</p></section>");
    EXPECT_NE(answer.Body.find("<title>Title not found</title>"), std::string::npos);
    EXPECT_NE(answer.Body.find("<form action=\"SEARCH\">"), std::string::npos);
    EXPECT_EQ(gSim->Requests().size(), std::string_view(query) == "id=99999" ? 1u : 0u);
  }
}

TEST_F(DetailPageTest, NoServerGivesTheNoticeWith503) {
  TPageRequest r = gSim->Request("detail", "id=1");
  r.QXport = DeadLoopbackPort();
  const THTTPAnswer answer = DoDetailPage(r);
  EXPECT_EQ(answer.Status, 503u);
  EXPECT_EQ(answer.Header("Retry-After"), "15");
  EXPECT_NE(answer.Body.find(kNotAnsweringNotice), std::string::npos);
}

TEST_F(DetailPageTest, CopiesWithoutTheirRecordStillGiveEveryRow) {
  const TCannedServer server(
      "<root><copy library=\"1\" location=\"1\" due=\"0\"><barcode>R1</barcode></copy>"
      "<copy library=\"1\" location=\"7\" due=\"x\"><barcode>R2</barcode>"
      "<library>Main</library></copy></root>");
  TPageRequest r = gSim->Request("detail", "id=3");
  r.QXport = server.Port();
  const std::string page = DoDetailPage(r).Body;
  // No empty heading and no link without text: only the language is left.
  EXPECT_EQ(RecordRows(page),
            std::vector<std::string>{"<tr><td><b>Language&nbsp;</b></td><td>English</td></tr>"});
  EXPECT_EQ(page.find("<h2>"), std::string::npos);
  EXPECT_EQ(page.find("\"></a>"), std::string::npos);
  // A due date that is not a number counts as none; a missing library is "0".
  EXPECT_EQ(CopyRows(page), (std::vector<std::string>{"IN|On Shelf||R1|0", "OUT|On Loan||R2|Main"}));
}

// Empty subjects make no empty links; the label goes to the first one shown.
TEST_F(DetailPageTest, EmptySubjectsAndSeriesLeaveNoEmptyLink) {
  const TCannedServer server(
      "<root><resource><id>3</id><title>Birds</title><subject>; Birds;  ;Nests</subject>"
      "<seriesno>4</seriesno></resource></root>");
  TPageRequest r = gSim->Request("detail", "id=3");
  r.QXport = server.Port();
  const std::vector<std::string> rows = RecordRows(DoDetailPage(r).Body);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2], "<tr><td><b>Subjects&nbsp;</b></td><td><a href=\"/SEARCH?srchtext=%20Birds"
                     "&srchfield=subject&srchmethod=1&sortorder=\"> Birds</a><br></td></tr>");
  EXPECT_EQ(rows[3], "<tr><td><b>&nbsp;</b></td><td><a href=\"/SEARCH?srchtext=Nests"
                     "&srchfield=subject&srchmethod=1&sortorder=\">Nests</a><br></td></tr>");
}

TEST_F(DetailPageTest, AQRImageThatCannotBeWrittenLeavesThePageWithoutItAndIsLoggedOnce) {
  const std::string images = gAppInfo->FolderImage();
  // A file where the folder should be: no one, root included, can write there.
  const fs::path blocked = fs::path(images) / "blocked";
  std::ofstream(blocked) << "not a folder";
  gAppInfo->SetFolderImage((blocked / "folder").string());
  const auto logged = [] {
    std::string log;
    ReadFileText(gLogger->Filename(), log);
    std::size_t count = 0;
    for (std::size_t at = 0; (at = log.find("QR code image not written", at)) != std::string::npos; ++at)
      ++count;
    return count;
  };
  gLogger->Open((fs::path(images) / "detail.log").string(), true);
  const std::size_t before = logged();
  const std::string first = Detail("id=1");
  const std::string second = Detail("id=1");
  gAppInfo->SetFolderImage(images);
  fs::remove(blocked);
  const std::size_t after = logged();
  gLogger->Close();
  for (const std::string& page : {first, second}) {
    EXPECT_NE(page.find("<h2>Cats</h2>"), std::string::npos);
    EXPECT_EQ(page.find("QR1.png"), std::string::npos);
  }
  EXPECT_EQ(after, before + 1);
  // Once the folder can be written again, the image is back.
  EXPECT_NE(Detail("id=1").find("QR1.png"), std::string::npos);
}

}  // namespace
