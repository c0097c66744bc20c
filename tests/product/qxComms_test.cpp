// The client's command set against a real simulator: the exact request
// targets that reached it (from its request log) and what each operation
// reads from the replies.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "kxApplicationInfo.h"
#include "kxFiles.h"
#include "kxStrings.h"
#include "qxComms.h"
#include "qxCommsTestSim.h"

namespace {

namespace fs = std::filesystem;

// One simulator serves the whole suite from a folder of server files written before it starts;
// each test gets a fresh client, and SetUp clears the simulator so its request log and any fault
// belong to that test alone.
class QXcommsCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gFiles = fs::path(gTestDataDir) / "server-files";
    // Each file here is read back by a later test: covers/123.jpg by the download, _17.jpg by
    // UpdateCover, P/5.jpg by UpdatePhoto, and app.bin with its 100 bytes and ".ver" text by
    // FileInfo.
    WriteTestFile(gFiles / "M" / "covers" / "123.jpg", "cover image 123 bytes");
    WriteTestFile(gFiles / "M" / "_17.jpg", "cover image of record 17");
    WriteTestFile(gFiles / "P" / "5.jpg", "photo of patron 5");
    WriteTestFile(gFiles / "U" / "app.bin", std::string(100, 'x'));
    // The trailing newline is part of the stored version; FileInfo still reads "8.1.2", so the
    // reply or the reader drops it.
    WriteTestFile(gFiles / "U" / "app.bin.ver", "8.1.2\n");
    gSim = new TTestSim({"--synthetic", "300", "--files", gFiles.string()});
  }
  // The pointer is reset so a later suite cannot reach the deleted simulator.
  static void TearDownTestSuite() {
    delete gSim;
    gSim = nullptr;
  }
  void SetUp() override { gSim->Clear(); }

  const std::string& IP() const { return gSim->Address(); }
  std::uint16_t Port() const { return gSim->Port(); }

  static inline TTestSim* gSim = nullptr;
  static inline fs::path gFiles;
  // Built anew for every test, so no limits or transport set in one test carry into another.
  TQXcomms zComms;
};

TEST_F(QXcommsCommands, SearchSendsEveryPairInOrder) {
  IXMLDocument doc;
  XMLnewDoc(doc);
  // Arguments map to the target in order: SQ, W1 to W4, F1 to F4, the three B values 1, 2, 3, CL,
  // the two Booleans, N and M; true, false becomes "HL-1&HO0".
  EXPECT_TRUE(zComms.QXsearch(IP(), Port(), "", "history", "art", "", "", "title", "searchable",
                              "author", "series", 1, 2, 3, "1,2,3,4,5,6,7,8", true, false, 50, 2,
                              doc));
  // The "|" joins of QXbuildURL arrive as "&"; the commas of CL stay unencoded, and "V=true" is
  // sent whatever the arguments.
  EXPECT_EQ(gSim->LastRequest(),
            "/search?T=1&SQ=&W1=history&F1=title&B2=1&W2=art&F2=searchable&B3=2&W3=&F3=author"
            "&B4=3&W4=&F4=series&CL=1,2,3,4,5,6,7,8&M=2&HL-1&HO0&V=true&N=50");
  // "info", "query", then the records.
  EXPECT_GT(XMLgetAttrInt(XMLfindNode(doc->document_element(), "info", false), "found", 0), 0);
}

// The text tries every way to break out of its value: "&" and "|" to add pairs, "N=1" to override
// the limit, "%" and "#" and "+", and UTF-8 bytes.
TEST_F(QXcommsCommands, SearchTextCannotChangeTheQuery) {
  const std::string text = "cat & dog|N=1 50% #1 \xC3\xA9t\xC3\xA9+";
  IXMLDocument doc;
  XMLnewDoc(doc);
  // Here the Booleans are false, true, giving "HL0&HO-1", the reverse of the first search.
  zComms.QXsearch(IP(), Port(), text, "", "", "", "", "", "", "", "", 0, 0, 0, "", false, true,
                  20, 1, doc);
  EXPECT_EQ(gSim->LastRequest(),
            "/search?T=1&SQ=cat%20%26%20dog%7CN%3D1%2050%25%20%231%20%C3%A9t%C3%A9%2B&W1=&F1=&B2=0"
            "&W2=&F2=&B3=0&W3=&F3=&B4=0&W4=&F4=&CL=&M=1&HL0&HO-1&V=true&N=20");
  // The server read the whole text as one value, and the limit as sent.
  const IXMLNode query = XMLfindNode(doc->document_element(), "query", false);
  // The server echoes the decoded text and the limit, so both prove the value stayed whole and N
  // stayed 20 rather than 1.
  EXPECT_EQ(XMLgetAttrStr(query, "text", ""), text);
  EXPECT_EQ(XMLgetAttrInt(query, "limit", 0), 20);
}

TEST_F(QXcommsCommands, QueriesSendTheirTargetsAndReadTheReplies) {
  IXMLDocument doc;
  XMLnewDoc(doc);
  std::vector<TQXlookupItem> items;
  // The search text is trimmed before it is sent: "  my  " goes out as "S=my".
  zComms.Lookup(IP(), Port(), 5, "  my  ", items);
  EXPECT_EQ(gSim->LastRequest(), "/textlookup?W=5&S=my");
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].Text, "Mystery");
  EXPECT_GT(items[0].Key, 0);

  gSim->Clear();
  // A text that is blank after trimming sends nothing and still empties the list left by the call
  // before.
  zComms.Lookup(IP(), Port(), 5, "   ", items);
  EXPECT_TRUE(items.empty());
  EXPECT_TRUE(gSim->Requests().empty()) << "a blank look-up must not be sent";

  std::string kind, mkr, txt, coll;
  std::int32_t id = 0;
  // The barcode is trimmed too; the simulator answers "P00005" as patron 5, giving kind "P" and id
  // 5.
  EXPECT_TRUE(zComms.FindBarcode(IP(), Port(), " P00005 ", kind, id, mkr, txt, coll));
  EXPECT_EQ(gSim->LastRequest(), "/barcode?bc=P00005");
  EXPECT_EQ(kind, "P");
  EXPECT_EQ(id, 5);
  EXPECT_FALSE(mkr.empty());
  EXPECT_FALSE(txt.empty());
  // A failed look-up resets kind to "?" and id to 0 rather than keeping the patron just found.
  EXPECT_FALSE(zComms.FindBarcode(IP(), Port(), "nothing", kind, id, mkr, txt, coll));
  EXPECT_EQ(kind, "?");
  EXPECT_EQ(id, 0);

  // Each record call paired with the exact target it must send; XMLexternal encodes the space in
  // the engine name and sends the simulator's own port as a pair.
  const struct {
    std::function<bool()> Call;
    std::string Target;
  } records[] = {
      {[&] { return zComms.XMLresource(IP(), Port(), 249, doc); }, "/resourceget?id=249"},
      {[&] { return zComms.XMLpatron(IP(), Port(), 5, doc); }, "/patronget?id=5"},
      {[&] { return zComms.XMLlevel(IP(), Port(), 8, doc); }, "/levelget?level=8"},
      {[&] { return zComms.XMLgroup(IP(), Port(), "8B", doc); }, "/groupget?group=8B"},
      {[&] { return zComms.XMLexternal(3, "engine one", IP(), Port()); },
       "/externalengine?type=3&name=engine%20one&port=" + std::to_string(Port())},
      {[&] { return zComms.XMLsvcRestart(IP(), Port(), "qxdb"); }, "/service?A=R&C=qxdb"},
  };
  for (const auto& r : records) {
    // Cleared before each call so LastRequest is that call's target and not the one before it.
    gSim->Clear();
    EXPECT_TRUE(r.Call()) << r.Target;
    EXPECT_EQ(gSim->LastRequest(), r.Target);
  }
  // An id the simulator does not know gives an empty root, which reads as false.
  EXPECT_FALSE(zComms.XMLresource(IP(), Port(), 999999, doc)) << "unknown record: empty root";

  std::string msg;
  EXPECT_TRUE(zComms.XMLsvcStatus(IP(), Port(), "qxdb", msg));
  EXPECT_EQ(gSim->LastRequest(), "/service?A=S&C=qxdb");
  EXPECT_NE(msg.find("qxdb running"), std::string::npos) << msg;
}

TEST_F(QXcommsCommands, CirculationUsesTheProcessNumberFormat) {
  // The separator is process-wide; it is put back right after the call so no later assertion or
  // test runs with ",".
  const char saved = DecimalSeparator();
  SetDecimalSeparator(',');
  IXMLDocument doc;
  XMLnewDoc(doc);
  zComms.XMLcirc(IP(), Port(), 'R', "patron code", 0, 249, 101, "A History of Art", "978-1",
                 "B&1", 12.5f, 5, "Walker", "Mia", "10C", 10, 45700.5, doc);
  SetDecimalSeparator(saved);
  // With ",", 12.5f becomes "acqprice=12,5" and the date 45700.5 becomes "D=45700,5"; "B&1" is
  // encoded as "B%261".
  EXPECT_EQ(gSim->LastRequest(),
            "/circ?A=R&L=0&R=249&X=101&T=A%20History%20of%20Art&I=978-1&acqprice=12,5&B=B%261"
            "&P=5&F=Walker&G=Mia&C=10C&V=10&D=45700,5");
  EXPECT_TRUE(doc->document_element().first_child());

  // A single is sent with the digits it holds, not its double expansion.
  zComms.XMLcirc(IP(), Port(), 'R', "", 0, 0, 0, "", "", "", 0.1f, 0, "", "", "", 0, 0, doc);
  // 0.1f widened to double would print many more digits; the target shows the float's own shortest
  // form.
  EXPECT_NE(gSim->LastRequest().find("&acqprice=0.1&"), std::string::npos) << gSim->LastRequest();
}

TEST_F(QXcommsCommands, RemoteSettingsRoundTrip) {
  const char w = 'S';
  const std::string sec = "Sec A";
  // Every part is encoded, so "&", "|" and "=" in the value cannot add pairs; the read sends the
  // caller's default as V.
  EXPECT_TRUE(zComms.SetQXini(IP(), Port(), w, sec, "Text", "a&b|c=d"));
  EXPECT_EQ(gSim->LastRequest(), "/iniset?W=S&S=Sec%20A&P=Text&V=a%26b%7Cc%3Dd");
  EXPECT_EQ(zComms.GetQXini(IP(), Port(), w, sec, "Text", "dflt"), "a&b|c=d");
  EXPECT_EQ(gSim->LastRequest(), "/iniget?W=S&S=Sec%20A&P=Text&V=dflt");

  EXPECT_TRUE(zComms.SetQXini(IP(), Port(), w, sec, "Flag", true));
  // True is stored as "-1", and a Boolean default of false goes out as "V=0".
  EXPECT_EQ(gSim->LastRequest(), "/iniset?W=S&S=Sec%20A&P=Flag&V=-1");
  EXPECT_TRUE(zComms.GetQXini(IP(), Port(), w, sec, "Flag", false));
  EXPECT_EQ(gSim->LastRequest(), "/iniget?W=S&S=Sec%20A&P=Flag&V=0");

  EXPECT_TRUE(zComms.SetQXini(IP(), Port(), w, sec, "Count", 42));
  EXPECT_EQ(zComms.GetQXini(IP(), Port(), w, sec, "Count", 5), 42);
  EXPECT_EQ(gSim->LastRequest(), "/iniget?W=S&S=Sec%20A&P=Count&V=5");
  EXPECT_TRUE(zComms.SetQXini(IP(), Port(), w, sec, "Count", "abc"));
  // A stored "abc" is neither a number nor a Boolean, so each typed read returns whatever default
  // it was given.
  EXPECT_EQ(zComms.GetQXini(IP(), Port(), w, sec, "Count", 5), 5) << "not a number: the default";
  EXPECT_TRUE(zComms.GetQXini(IP(), Port(), w, sec, "Count", true)) << "not a Boolean: the default";
  EXPECT_FALSE(zComms.GetQXini(IP(), Port(), w, sec, "Count", false));
  // Any number but 0 reads as true, not only whole numbers.
  EXPECT_TRUE(zComms.SetQXini(IP(), Port(), w, sec, "Count", "2.5"));
  EXPECT_TRUE(zComms.GetQXini(IP(), Port(), w, sec, "Count", false));
  EXPECT_TRUE(zComms.SetQXini(IP(), Port(), w, sec, "Count", "0.0"));
  EXPECT_FALSE(zComms.GetQXini(IP(), Port(), w, sec, "Count", true));

  EXPECT_TRUE(zComms.SetQXini(IP(), Port(), w, sec, "Price", 12.5f));
  EXPECT_EQ(gSim->LastRequest(), "/iniset?W=S&S=Sec%20A&P=Price&V=12.5");
  EXPECT_EQ(zComms.GetQXini(IP(), Port(), w, sec, "Price", 1.0f), 12.5f);
  EXPECT_TRUE(zComms.SetQXini(IP(), Port(), w, sec, "When", TDateTime{43831.5}));
  EXPECT_EQ(gSim->LastRequest(), "/iniset?W=S&S=Sec%20A&P=When&V=43831.5");
  EXPECT_EQ(zComms.GetQXini(IP(), Port(), w, sec, "When", TDateTime{0}), 43831.5);

  const std::vector<std::string> list = {"a", "b c", "d", "quote\"d", "with\x12sep"};
  // Items are joined by the 0x12 byte; an item holding a quote or that byte is wrapped in quotes
  // with inner quotes doubled, so "quote\"d" goes out as "\"quote\"\"d\"".
  EXPECT_TRUE(zComms.SetQXini(IP(), Port(), w, sec, "List", list));
  EXPECT_EQ(gSim->LastRequest(),
            "/iniset?W=S&S=Sec%20A&P=List&V=a%12b%20c%12d%12%22quote%22%22d%22%12%22with%12sep%22");
  // The stale entry must vanish: the read replaces the vector, and a missing key leaves it empty
  // and returns false.
  std::vector<std::string> back = {"stale"};
  EXPECT_TRUE(zComms.GetQXini(IP(), Port(), w, sec, "List", back));
  EXPECT_EQ(gSim->LastRequest(), "/iniget?W=S&S=Sec%20A&P=List&V=");
  EXPECT_EQ(back, list);
  EXPECT_FALSE(zComms.GetQXini(IP(), Port(), w, sec, "NoList", back));
  EXPECT_TRUE(back.empty());

  // Whole sections: cleared, then written line by line.
  gSim->Clear();
  // A section write is one iniclear and then one iniset per line, split at "=" into P and V.
  EXPECT_TRUE(zComms.SetQXiniSection(IP(), Port(), w, "Web", {"Port=8181", "Host=srv1"}));
  EXPECT_EQ(gSim->Requests(), (std::vector<std::string>{"/iniclear?W=S&S=Web",
                                                        "/iniset?W=S&S=Web&P=Port&V=8181",
                                                        "/iniset?W=S&S=Web&P=Host&V=srv1"}));
  std::vector<std::string> lines;
  EXPECT_TRUE(zComms.GetQXiniSection(IP(), Port(), w, "Web", lines));
  EXPECT_EQ(gSim->LastRequest(), "/inisection?W=S&S=Web");
  EXPECT_EQ(lines, (std::vector<std::string>{"Port=8181", "Host=srv1"}));
  gSim->Clear();
  // An empty list still clears the section, so nothing written before survives.
  EXPECT_TRUE(zComms.SetQXiniSection(IP(), Port(), w, "Web", {}));
  EXPECT_EQ(gSim->Requests(), std::vector<std::string>{"/iniclear?W=S&S=Web"});
  EXPECT_TRUE(zComms.GetQXiniSection(IP(), Port(), w, "Web", lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(zComms.ClearQXiniSection(IP(), Port(), w, "Web"));
  EXPECT_EQ(gSim->LastRequest(), "/iniclear?W=S&S=Web");
}

TEST_F(QXcommsCommands, FileInformationAndDownloads) {
  std::int64_t size = 0;
  std::string ver;
  TDateTime dt = 0;
  // Only the last part of the Windows path is sent: "C:\\Quirolex\\app.bin" goes out as
  // "fn=app.bin".
  EXPECT_TRUE(zComms.FileInfo(IP(), Port(), 'U', "C:\\Quirolex\\app.bin", size, ver, dt));
  EXPECT_EQ(gSim->LastRequest(), "/fileinfo?sft=U&fn=app.bin");
  EXPECT_EQ(ver, "8.1.2");
  EXPECT_EQ(size, 100);
  EXPECT_GT(dt, 40000);
  // A missing file resets all three outputs to zero and empty, not to what the previous call read.
  EXPECT_FALSE(zComms.FileInfo(IP(), Port(), 'U', "missing.bin", size, ver, dt));
  EXPECT_EQ(size, 0);
  EXPECT_EQ(ver, "");
  EXPECT_EQ(dt, 0);

  // The "|" before "file=" stays; the name's backslash is a value byte.
  const fs::path local = fs::path(gTestDataDir) / "downloads";
  gSim->Clear();
  // The file is saved under the last part of its name, 123.jpg, directly in the local folder.
  EXPECT_TRUE(zComms.DownloadFile(IP(), Port(), 'M', "covers\\123.jpg", local.string()));
  EXPECT_EQ(gSim->LastRequest(), "/fileget?sft=M|file=covers%5C123.jpg");
  std::string data;
  EXPECT_TRUE(ReadFileText(local / "123.jpg", data));
  EXPECT_EQ(data, "cover image 123 bytes");
  // A server-side name can never place the file outside the folder (the
  // simulator answers any name with some bytes under this fault).
  gSim->Fault("malformed", "fileget");
  // A name whose last part is ".." has no file name to save under, so the download fails.
  EXPECT_FALSE(zComms.DownloadFile(IP(), Port(), 'M', "covers\\..", local.string()));
  // Each ".." part is dropped; the bytes land as evil.txt inside the folder and not two levels
  // above it.
  EXPECT_TRUE(zComms.DownloadFile(IP(), Port(), 'M', "..\\..\\evil.txt", local.string()));
  EXPECT_TRUE(fs::exists(local / "evil.txt"));
  EXPECT_FALSE(fs::exists(local.parent_path().parent_path() / "evil.txt"));
}

TEST_F(QXcommsCommands, RecordImagesLandInTheImagesFolder) {
  const fs::path images = gAppInfo->FolderImage();
  // UpdateCover asks for the cover first and then downloads the name the reply gives, returning
  // the saved path in the images folder.
  EXPECT_EQ(zComms.UpdateCover(IP(), Port(), 17, ""), (images / "_17.jpg").string());
  EXPECT_EQ(gSim->Requests(), (std::vector<std::string>{"/cover?id=17&ISBN=", "/fileget?sft=M|file=_17.jpg"}));
  std::string data;
  EXPECT_TRUE(ReadFileText(images / "_17.jpg", data));
  EXPECT_EQ(data, "cover image of record 17");

  gSim->Clear();
  EXPECT_EQ(zComms.UpdatePhoto(IP(), Port(), 5), (images / "5.jpg").string());
  EXPECT_EQ(gSim->Requests(), (std::vector<std::string>{"/photo?id=5", "/fileget?sft=P|file=5.jpg"}));
  EXPECT_TRUE(fs::exists(images / "5.jpg"));

  // No image: the download of an empty name is still asked and fails
  // quietly; no file was saved, so the caller gets no path.
  gSim->Clear();
  std::string path = "x";
  EXPECT_NO_THROW(path = zComms.UpdateCover(IP(), Port(), 999, "0-00"));
  EXPECT_EQ(path, "");
  EXPECT_EQ(gSim->Requests(), (std::vector<std::string>{"/cover?id=999&ISBN=0-00", "/fileget?sft=M|file="}));
}

TEST_F(QXcommsCommands, LoginSendsNothing) {
  std::string m = "x", c;
  std::int32_t x = 3;
  // Login makes no request at all; it returns false with m empty, x zero and c "FFFF".
  EXPECT_FALSE(zComms.Login(IP(), Port(), "user", "pswd", m, x, c));
  EXPECT_EQ(m, "");
  EXPECT_EQ(x, 0);
  EXPECT_EQ(c, "FFFF");
  EXPECT_TRUE(gSim->Requests().empty());
}

}  // namespace
