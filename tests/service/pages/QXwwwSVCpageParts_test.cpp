// The parts that every catalogue page shares, and the search text's slots.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pages/QXwwwSVCpageParts.h"
#include "pages/QXwwwSVCpageSearch.h"
#include "pages/QXwwwSVCpageDetail.h"
#include "kxApplicationInfo.h"
#include "kxDateTime.h"
#include "kxMessages.h"
#include "qxSvrInfo.h"

namespace {

namespace fs = std::filesystem;

// gSvrInfo is global, so the owner is saved here and restored afterwards for the other tests; the
// name is escaped both in the logo's alt text and in the heading.
TEST(PagePartsTest, HeaderShowsTheLibrarysNameEscaped) {
  const std::string owner = gSvrInfo->Owner();
  gSvrInfo->SetOwner("Smith & Jones <High>");
  EXPECT_EQ(PageHeader("<i>x</i>"),
            "<table style=\"width:90%; \"><colgroup><col style=\"width:10%; \"><col "
            "style=\"width:55%; \"><col style=\"width:35%; font-size:small;\"></colgroup><tr><td>"
            "<img src=\"/logo.jpg\" alt=\"Smith &amp; Jones &lt;High&gt;\" width=\"100\" "
            "height=\"50\"></td><td><h1>"
            "Smith &amp; Jones &lt;High&gt;</h1></td><td><i>x</i></td><td><a href=\"Clear\">"
            "New&nbsp;Search</a><br></td></tr></table>");
  gSvrInfo->SetOwner(owner);
}

// Record labels: a name the main server ships with comes in the page's
// language (the build's French catalogue), a name the library chose stays.
TEST(PagePartsTest, FieldNamesShippedAreTranslatedOthersKept) {
  // Uses the French catalogue built into QX_LOCALE_DIR; TLanguageScope keeps French active only
  // until the end of this test.
  const TMessageCatalogue catalogue("quirolex-www", QX_LOCALE_DIR);
  const TLanguageScope french(catalogue, "fr");
  struct {
    const char* field;
    const char* name;   // as the main server gives it
    const char* shown;
  } cases[] = {
      {"author", "Author(s)", "Auteur(s)"}, {"author", "Author", "Auteur"},
      {"dewey", "Call No.", "Cote"},        {"publisher", "Publisher", "Éditeur"},
      {"language", "Language", "Langue"},   {"edition", "Edition", "Édition"},
      {"author", "Writer", "Writer"},       {"publisher", "Éditions", "Éditions"},
      {"series", "Call No.", "Call No."},  // another field's name is the library's choice
  };
  // Each case sets the field's display name and then puts the earlier one back, so no case leaks
  // into the next.
  for (const auto& c : cases) {
    const std::string before = gSvrInfo->xxGetDispName("resource", c.field);
    gSvrInfo->xxSetDispName("resource", c.field, c.name);
    EXPECT_EQ(FieldDisplayName(c.field), c.shown) << c.field << " " << c.name;
    gSvrInfo->xxSetDispName("resource", c.field, before);
  }
}

// A tab shows about 70 characters: the library's name comes only when it
// fits, a long text is cut at a word (characters, not bytes) with "…".
TEST(PagePartsTest, PageTitleFitsWhatATabShows) {
  // In the long-title case, the library's name does not fit, so it is dropped and the title is cut
  // at the last space before the limit. Trace: the cut gives "…organizing, and" followed by the
  // ellipsis. A 69-character title passes whole but without the library's name, while 80
  // characters with no space are cut after the 69th.
  const std::string longTitle =
      "Global feminism : transnational women's activism, organizing, and human rights";
  struct {
    std::string what, library, title;
  } cases[] = {
      {"Cats", "Demo School", "Cats - Demo School"},
      {"Cats", "", "Cats"},
      {longTitle, "Demo School", "Global feminism : transnational women's activism, organizing, and\u2026"},
      {std::string(69, 'x'), "Demo School", std::string(69, 'x')},
      {std::string(80, 'x'), "", std::string(69, 'x') + "\u2026"},  // one word: cut inside it
  };
  for (const auto& c : cases) EXPECT_EQ(PageTitle(c.what, c.library), c.title) << c.what;
  // 80 two-byte letters: cut after 69 of them, never inside one.
  std::string accents;
  // Each "é" is two bytes, so 69 characters are 138 bytes; the cut must fall on that character
  // boundary, not at byte 69.
  for (int i = 0; i < 80; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(PageTitle(accents, "L"), accents.substr(0, 69 * 2) + "\u2026");
}

TEST(PagePartsTest, FooterShowsTheDateAndTime) {
  struct {
    TDateParts when;
    const char* shown;
  } cases[] = {
      {{2020, 3, 1, 9, 5, 59, 0}, "1 Mar 2020  09:05"},
      {{1999, 12, 31, 23, 59, 0, 0}, "31 Dec 1999  23:59"},
      {{2024, 1, 15, 0, 0, 0, 0}, "15 Jan 2024  00:00"},
  };
  // PageFooterAt takes a fixed encoded time, so the output is predictable. Hours and minutes are
  // zero-padded, and seconds are dropped rather than rounded, so 09:05:59 shows as 09:05.
  for (const auto& c : cases) {
    EXPECT_EQ(PageFooterAt(EncodeDateTime(c.when)),
              "<hr><table style=\"width:90% \"><colgroup><col style=\"width:70% \"><col "
              "style=\"width:20% \"></colgroup><tr><td><a href=\"https://www.quirolex.example/\">"
              "Quirolex</a></td><td>" +
                  std::string(c.shown) + "</td></tr></table>");
  }
}

// The arguments are user, password, method, sort order, field, then text. With an empty user and
// password, no user= or pswd= appear. A comma stays literal while a space becomes %20.
TEST(PagePartsTest, SearchLinkEncodesEveryValue) {
  EXPECT_EQ(SearchLink("", "", "1", "title", "author", "Smith, J."),
            "/SEARCH?srchtext=Smith,%20J.&srchfield=author&srchmethod=1&sortorder=title");
  // The characters &, ", +, < and > are percent-encoded in both the search text and the password,
  // so no value can break the query string.
  EXPECT_EQ(SearchLink("ann", "p&w=1", "2", "author", "subject", "Cats & \"Dogs\"+<b>"),
            "/SEARCH?srchtext=Cats%20%26%20%22Dogs%22%2B%3Cb%3E&srchfield=subject&srchmethod=2"
            "&sortorder=author&user=ann&pswd=p%26w%3D1");
}

TEST(PagePartsTest, MakeLink) {
  struct {
    const char* url;
    const char* link;
  } cases[] = {
      {"manual", "\\eFile\\manual"},
      {" manual  ", "\\eFile\\manual"},
      {"library.example/x", "http://library.example/x"},
      {"HTTP://Library.example", "HTTP://Library.example"},
      {"https://a.example/?q=1&r=2", "https://a.example/?q=1&r=2"},
      {"File:///srv/a.pdf", "File:///srv/a.pdf"},
      {"javascript:alert(1)", "http://javascript:alert(1)"},
      {"JavaScript:alert(1)//http:", "http://JavaScript:alert(1)//http:"},
      {"c:\\docs\\a", "http://c:\\docs\\a"},
      {" ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeLink(c.url), c.link) << c.url;
}

// A record's own "_<id>.jpg" beats the "<isbn>.jpg" file, and with neither present the result is
// /empty.jpg. The "../outside" case shows that a name reaching outside the image folder yields
// /empty.jpg even though that file exists.
TEST(PagePartsTest, CoverURLPrefersTheRecordsOwnImage) {
  const fs::path images = gAppInfo->FolderImage();
  fs::create_directories(images);
  std::ofstream(images / "_12.jpg") << "record";
  std::ofstream(images / "978.jpg") << "isbn";
  std::ofstream(fs::path(images).parent_path() / "outside.jpg") << "not a cover";
  EXPECT_EQ(CoverURL(12, "978"), "/cover/_12.jpg");
  EXPECT_EQ(CoverURL(13, "978"), "/cover/978.jpg");
  EXPECT_EQ(CoverURL(13, "979"), "/empty.jpg");
  EXPECT_EQ(CoverURL(13, ""), "/empty.jpg");
  EXPECT_EQ(CoverURL(13, "../outside"), "/empty.jpg");
  fs::remove(images / "_12.jpg");
  fs::remove(images / "978.jpg");
  fs::remove(fs::path(images).parent_path() / "outside.jpg");
}

// Words are upper-cased with a leading space and fill four slots, and any overflow is joined into
// the last slot. Signed words take slots from the end, with code 3 for "-" and 2 for "+" against
// the plain 1. Trace of "x +a -b": X goes in slot 1, A in slot 3 with code 2, and B in slot 4 with
// code 3.
TEST(PagePartsTest, SplitQuery) {
  struct {
    const char* text;
    std::array<const char*, 4> w;
    std::array<int, 3> b;
  } cases[] = {
      {"harry potter", {" HARRY", " POTTER", "", ""}, {1, 1, 1}},
      {"  a   b  c d e ", {" A", " B", " C", " D E"}, {1, 1, 1}},
      {"", {"", "", "", ""}, {1, 1, 1}},
      {"caf\xC3\xA9 x", {" CAF\xC3\xA9", " X", "", ""}, {1, 1, 1}},  // ASCII letters only
      // Signed words take the last slots, with their operator codes.
      {"cats -dogs", {" CATS", "", "", " DOGS"}, {1, 1, 3}},
      {"a b -c -d", {" A", " B", " C", " D"}, {1, 3, 3}},
      {"a b c -d", {" A", " B", " C", " D"}, {1, 1, 3}},
      {"a b c d -e", {" A", " B", " C D", " E"}, {1, 1, 3}},
      {"-a b", {" B", "", "", " A"}, {1, 1, 3}},
      {"-a", {"", "", "", " A"}, {1, 1, 3}},
      {"x -a -b -c -d", {" X", " A", " B", " C D"}, {3, 3, 3}},
      {"x +a -b", {" X", "", " A", " B"}, {1, 2, 3}},
      {"x - y", {" X", " Y", "", ""}, {1, 1, 1}},  // a sign alone is no word
  };
  for (const auto& c : cases) {
    const TQuerySlots s = SplitQuery(c.text, "title");
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(s.W[i], c.w[i]) << c.text << " W" << i + 1;
      EXPECT_EQ(s.F[i], "title");
    }
    // B holds the operator codes of slots 2 to 4, hence the label B(i+2).
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.B[i], c.b[i]) << c.text << " B" << i + 2;
  }
}

// The whole value is compared without regard to case; a longer value that merely starts with it
// does not match.
TEST(PagePartsTest, SelectedMarkIgnoresCase) {
  EXPECT_EQ(SelectedMark("Title", "title"), " selected=selected");
  EXPECT_EQ(SelectedMark("titles", "title"), "");
  EXPECT_EQ(SelectedMark("", "0"), "");
}

// A blank value adds no row, and the value of the other row is trimmed before it is placed in the
// main div.
TEST(PagePartsTest, DetailRowsSkipEmptyValues) {
  THTML5 page("t", "d");
  AddDetailRow(page, "isbn", "ISBN", "  ");
  AddDetailRow(page, "isbn", "ISBN", " 978 ");
  const std::string text = page.ThePage();
  EXPECT_NE(text.find("<div role=\"main\">\r\n<tr><td><b>ISBN&nbsp;</b></td><td>978</td></tr></div>"),
            std::string::npos);
}

}  // namespace
