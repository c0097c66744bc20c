// The pages in the readers' languages, from the real QX8_WWW program with
// the catalogues the build made (build/share/locale) against a simulator
// serving the page fixture: the language chosen from lang= and
// Accept-Language, the fixed texts, plural forms and month names in it,
// lang= kept in the page's links, the chooser, Vary; and a language that a
// school adds by dropping a .mo into the installed locale folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "serviceTestHttp.h"
#include "serviceTestProcess.h"
#include "support/qxsimProcess.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

class LanguagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gSim = std::make_unique<TSimProcess>(
        QXSIM_PATH,
        std::vector<std::string>{"--marcxml", std::string(QX_FIXTURES) + "/pages-catalogue.xml"});
  }
  static void TearDownTestSuite() { gSim.reset(); }

  // Starts aBinary (the build's program, or a copy in another prefix) with
  // the simulator's address and a free web port; false when it never answered.
  bool Start(const std::string& aBinary = QX8_WWW_PATH, const std::string& aMore = "") {
    zWebPort = FreeLoopbackPort();
    const fs::path base = zData.Path() / "Quirolex" / "v8";
    fs::create_directories(base);
    std::ofstream(base / "Quirolex.ini") << "[QX8server]\nHost=127.0.0.1\nPort=" << gSim->Port()
                                         << "\nTestRetries=1\nTestGap=0\n[QXwwwSVC]\nPort=" << zWebPort
                                         // Availability changes between the searches of a test.
                                         << "\n[QX8_WWWservice]\nReplyReuseSeconds=0\n" << aMore;
    zService = std::make_unique<TServiceProcess>(zData.Path(), std::vector<std::string>{},
                                                 std::map<std::string, std::string>{}, aBinary);
    return zService->WaitForState("running");
  }

  // GET aTarget with an Accept-Language header (none when empty).
  THttpReply Get(const std::string& aTarget, const std::string& aAcceptLanguage = "") {
    THttpClient client(zWebPort);
    client.SendRaw("GET " + aTarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                   (aAcceptLanguage.empty() ? "" : "Accept-Language: " + aAcceptLanguage + "\r\n") +
                   "\r\n");
    return client.Read();
  }

  static std::string HtmlLang(const std::string& aPage) {
    std::smatch m;
    return std::regex_search(aPage, m, std::regex("<html class=\"no-js\" lang=\"([^\"]*)\">")) ? m[1].str()
                                                                                                 : "";
  }

  static inline std::unique_ptr<TSimProcess> gSim;
  TTempDir zData{"qx8www-lang"};
  std::uint16_t zWebPort = 0;
  std::unique_ptr<TServiceProcess> zService;
};

TEST_F(LanguagesTest, TheReadersLanguageIsChosenAndKept) {
  ASSERT_TRUE(Start()) << zService->Log();
  struct {
    const char* target;
    const char* accept;
    const char* lang;
    const char* label;  // the search box's label
  } cases[] = {
      {"/", "fr-CA,fr;q=0.9,en;q=0.5", "fr", "Votre recherche"},
      {"/?lang=de", "fr-CA,fr;q=0.9", "de", "Suchbegriff"},
      {"/", "es-MX", "es", "Texto de búsqueda"},
      {"/?lang=xx", "", "en", "Search Text"},
      {"/", "ja, zh;q=0.8", "en", "Search Text"},
      {"/", "", "en", "Search Text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + c.accept);
    const THttpReply reply = Get(c.target, c.accept);
    ASSERT_EQ(reply.Status, 200);
    EXPECT_EQ(HtmlLang(reply.Body), c.lang);
    EXPECT_NE(reply.Body.find(std::string(">") + c.label + "</label>"), std::string::npos);
    EXPECT_NE(reply.Header("vary").find("Accept-Language"), std::string::npos) << reply.Header("vary");
  }
  // The chooser names each language in itself, marks the one shown and
  // links the others with the request's own query.
  const std::string french = Get("/SEARCH?srchtext=cats&lang=fr").Body;
  EXPECT_NE(french.find("<a href=\"?srchtext=cats&amp;lang=de\" lang=\"de\" hreflang=\"de\">Deutsch</a>"),
            std::string::npos);
  EXPECT_NE(french.find("<span lang=\"fr\" aria-current=\"true\">Français</span>"), std::string::npos);
  EXPECT_NE(french.find("lang=\"es\" hreflang=\"es\">Español</a>"), std::string::npos);
  EXPECT_NE(french.find("lang=\"en\" hreflang=\"en\">English</a>"), std::string::npos);
  // lang= asked for in the query stays in the page's own links and form.
  EXPECT_NE(french.find("<input type=\"hidden\" name=\"lang\" value=\"fr\">"), std::string::npos);
  EXPECT_NE(french.find("<a href=\"Clear?lang=fr\">"), std::string::npos);
  const std::regex detailLink("href=\"DETAIL\\?id=\\d+&amp;lang=fr\"");
  EXPECT_TRUE(std::regex_search(french, detailLink));
  // ... and not where the browser chose it.
  const std::string byBrowser = Get("/SEARCH?srchtext=cats", "fr").Body;
  EXPECT_EQ(HtmlLang(byBrowser), "fr");
  EXPECT_EQ(byBrowser.find("lang=fr\""), std::string::npos);
}

// Each shipped language: the search page's texts and plural forms, and the
// detail page's copy table with a due date in the language's month names.
// "Stars at Night" has four copies (25 to 28); the simulator lends them.
TEST_F(LanguagesTest, SearchAndDetailPagesInEachShippedLanguage) {
  ASSERT_TRUE(Start()) << zService->Log();
  const auto circ = [](const std::string& aQuery) {
    THttpClient sim(gSim->Port());
    ASSERT_EQ(sim.Get("/circ?" + aQuery).Status, 200) << aQuery;
  };
  constexpr const char* kDue = "43911.5";  // 21 March 2020, noon
  struct {
    const char* lang;
    std::vector<std::string> search;  // texts of the results of "cats"
    const char* threeOfFour;          // "Stars at Night" with one copy lent
    const char* oneOfFour;            // ... with three
    const char* noneOfFour;           // ... with all four
    const char* oneTitle;             // its summary: one title, four copies
    std::vector<std::string> detail;  // its detail page
  } cases[] = {
      {"fr",
       {"<h2>Titre exact</h2>", "( 1 disponible sur 1 )", "Nouvelle&nbsp;recherche",
        "Recherche « <b>cats</b> » (<b>Début de mot</b>) dans « <b>Tous les champs</b> » : <b>3</b> "
        "titres\r\n",
        "<option value=\"dewey\">Cote</option>", "alt=\"Pas de couverture\""},
       "( 3 disponibles sur 4 )", "( 1 disponible sur 4 )", "( 0 disponible sur 4 )",
       " : <b>1</b> titre (4 exemplaires)\r\n",
       {"Exemplaires ....", "<th scope=\"col\">État</th>", "<td>PRÉSENT</td>", "<td>En rayon</td>",
        "<td>SORTI</td>", "<td>21 mars 2020</td>", "<title>Stars at Night - Quirolex Demo School</title>",
        "<b>Auteur(s)&nbsp;</b>", "<b>Langue&nbsp;</b>"}},
      {"de",
       {"<h2>Titel stimmt genau überein</h2>", "( 1 von 1 verfügbar )", "Neue&nbsp;Suche",
        ": <b>3</b> Titel\r\n"},
       "( 3 von 4 verfügbar )", "( 1 von 4 verfügbar )", "( 0 von 4 verfügbar )",
       ": <b>1</b> Titel (4 Exemplare)\r\n",
       {"Exemplare ....", "<th scope=\"col\">Rückgabe bis</th>", "<td>Im Regal</td>",
        "<td>21 März 2020</td>", "<b>Verfasser&nbsp;</b>", "<b>Sprache&nbsp;</b>"}},
      {"es",
       {"<h2>Coincide el título exacto</h2>", "( 1 de 1 disponible )", "Nueva&nbsp;búsqueda",
        ": <b>3</b> títulos\r\n"},
       "( 3 de 4 disponibles )", "( 1 de 4 disponible )", "( 0 de 4 disponibles )",
       ": <b>1</b> título (4 ejemplares)\r\n",
       {"Ejemplares ....", "<td>En la estantería</td>", "<td>21 mar. 2020</td>", "<b>Autor(es)&nbsp;</b>", "<b>Idioma&nbsp;</b>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    const std::string lang = std::string("&lang=") + c.lang;
    const THttpReply search = Get("/SEARCH?srchtext=cats" + lang);
    ASSERT_EQ(search.Status, 200);
    for (const std::string& text : c.search) EXPECT_NE(search.Body.find(text), std::string::npos) << text;
    EXPECT_EQ(search.Body.find("available"), std::string::npos);

    const auto stars = [&] { return Get("/SEARCH?srchtext=stars" + lang).Body; };
    for (const char* copy : {"25", "26", "27", "28"}) circ(std::string("A=R&R=") + copy);
    circ(std::string("A=L&R=26&P=1&D=") + kDue);
    const std::string starsPage = stars();
    EXPECT_NE(starsPage.find(c.threeOfFour), std::string::npos) << c.threeOfFour;
    EXPECT_NE(starsPage.find(c.oneTitle), std::string::npos) << c.oneTitle;
    const THttpReply detail = Get("/DETAIL?id=25" + lang);
    ASSERT_EQ(detail.Status, 200);
    EXPECT_EQ(HtmlLang(detail.Body), c.lang);
    for (const std::string& text : c.detail) EXPECT_NE(detail.Body.find(text), std::string::npos) << text;
    circ(std::string("A=L&R=27&P=1&D=") + kDue);
    circ(std::string("A=L&R=28&P=1&D=") + kDue);
    EXPECT_NE(stars().find(c.oneOfFour), std::string::npos) << c.oneOfFour;
    circ(std::string("A=L&R=25&P=1&D=") + kDue);
    EXPECT_NE(stars().find(c.noneOfFour), std::string::npos) << c.noneOfFour;
  }
}

// A school's own language: a .mo dropped into the locale folder of an
// installed program (here a copy of the program in a prefix of the test's)
// is offered at the next start, with nothing else changed.
TEST_F(LanguagesTest, AMoDroppedIntoTheLocaleFolderIsOffered) {
  const TTempDir prefix("qx8www-prefix");
  fs::create_directories(prefix / "bin");
  fs::copy_file(QX8_WWW_PATH, prefix / "bin" / "QX8_WWW");
  fs::create_directories(prefix / "share");
  // The default web content, as it lies beside the build's program.
  fs::create_directory_symlink(fs::path(QX8_WWW_PATH).parent_path().parent_path() / "share" / "quirolex",
                               prefix / "share" / "quirolex");
  const fs::path messages = prefix / "share" / "locale" / "qx" / "LC_MESSAGES";
  fs::create_directories(messages);
  std::ofstream(prefix / "qx.po")
      << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
         "\"Plural-Forms: nplurals=1; plural=0;\\n\"\n"
         "msgctxt \"language name\"\nmsgid \"English\"\nmsgstr \"Qxish\"\n"
         "msgid \"Search Text\"\nmsgstr \"Qx-Suchtext\"\n";
  const std::string msgfmt = "msgfmt --check -o '" + (messages / "quirolex-www.mo").string() + "' '" +
                             (prefix / "qx.po").string() + "'";
  ASSERT_EQ(std::system(msgfmt.c_str()), 0);

  ASSERT_TRUE(Start((prefix / "bin" / "QX8_WWW").string())) << zService->Log();
  const std::string english = Get("/").Body;
  EXPECT_NE(english.find("<a href=\"?lang=qx\" lang=\"qx\" hreflang=\"qx\">Qxish</a>"), std::string::npos);
  // The shipped languages are not installed in this prefix.
  EXPECT_EQ(english.find("Français"), std::string::npos);
  const std::string qx = Get("/", "qx;q=0.8, fr;q=0.9").Body;
  EXPECT_EQ(HtmlLang(qx), "qx");
  EXPECT_NE(qx.find(">Qx-Suchtext</label>"), std::string::npos);
  // A text the .po leaves out stays as written.
  EXPECT_NE(qx.find(">Field to Search</label>"), std::string::npos);
}

}  // namespace
