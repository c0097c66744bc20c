// The client's transport: URL building and value encoding, reply decoding,
// and every way a server can fail a request, against a real simulator.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "qxComms.h"
#include "qxCommsTestSim.h"

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

TEST(QXencodeValue, KeepsOnlyHarmlessCharacters) {
  const struct {
    std::string_view In, Out;
  } cases[] = {
      {"cat", "cat"},
      {"a|b", "a%7Cb"},           // a separator inside a value stays inside it
      {"a&b=c", "a%26b%3Dc"},     // nor can a value add a pair
      {"50% #1", "50%25%20%231"},  // "#" would end the query
      {"a+b", "a%2Bb"},           // "+" would read as a space
      {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},  // UTF-8 bytes of "été"
      {"1,2,3", "1,2,3"},
      {"-._~:/@", "-._~:/@"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(QXencodeValue(c.In), c.Out) << c.In;
}

TEST(QXbuildURL, JoinsPairsInOrder) {
  EXPECT_EQ(QXbuildURL("srv", 16001, "info", {}), "http://srv:16001/info");
  EXPECT_EQ(QXbuildURL("10.0.0.1", 80, "search", {{"T", "1"}, {"SQ", "cat"}}),
            "http://10.0.0.1:80/search?T=1|SQ=cat");
  EXPECT_EQ(QXbuildURL("h", 1, "search", {{"HL", "-1", false}, {"HO", "0", false}, {"V", "true"}}),
            "http://h:1/search?HL-1|HO0|V=true");
  EXPECT_EQ(QXbuildURL("h", 1, "x", {{"S", "a|b&c"}}), "http://h:1/x?S=a%7Cb%26c");
}

TEST(QXdecodeReply, ByteOrderMarksAndFallback) {
  const struct {
    std::string In, Out, Why;
  } cases[] = {
      {"\xEF\xBB\xBF<r>\xC3\xA9</r>", "<r>\xC3\xA9</r>", "UTF-8 BOM dropped"},
      {"\xEF\xBB\xBF<r>caf\xE9 \x80</r>", "<r>caf\xC3\xA9 \xE2\x82\xAC</r>",
       "UTF-8 BOM before Windows-1252 bytes: read as Windows-1252"},
      {"\xFF\xFE<\0r\0>\0\xE9\0"s, "<r>\xC3\xA9", "UTF-16LE"},
      {"\xFE\xFF\0<\xD8\x3D\xDE\x00"s, "<\xF0\x9F\x98\x80", "UTF-16BE surrogate pair"},
      {"\xFF\xFE\x3D\xD8"s, "\xEF\xBF\xBD", "unpaired surrogate"},
      {"<r>\xE2\x82\xAC</r>", "<r>\xE2\x82\xAC</r>", "valid UTF-8 kept"},
      {"<r>\x80 caf\xE9</r>", "<r>\xE2\x82\xAC caf\xC3\xA9</r>", "not UTF-8: Windows-1252"},
      {"\xC0\xAF", "\xC3\x80\xC2\xAF", "overlong form is not UTF-8"},
      {"\x81", "\xC2\x81", "unassigned 1252 byte keeps its code"},
  };
  for (const auto& c : cases) EXPECT_EQ(QXdecodeReply(c.In), c.Out) << c.Why;
}

TEST(QXloadReply, MalformedLeavesUsableEmptyRoot) {
  IXMLDocument doc;
  XMLnewDoc(doc);
  ASSERT_TRUE(QXloadReply(doc, "\xFF\xFE<\0x\0 \0a\0=\0\"\0\xE9\0\"\0/\0>\0"sv));
  EXPECT_STREQ(doc->document_element().name(), "x");
  EXPECT_EQ(XMLgetAttrStr(doc->document_element(), "a", ""), "\xC3\xA9");

  for (std::string_view bad : {"<root><a>", "plain text", "<a></b>"}) {
    EXPECT_FALSE(QXloadReply(doc, bad)) << bad;
    const IXMLNode root = doc->document_element();
    ASSERT_TRUE(root) << bad;
    EXPECT_STREQ(root.name(), "root");
    EXPECT_FALSE(root.first_child());
    EXPECT_EQ(XMLgetStr(root, "x", "dflt"), "dflt");
    XMLsetStr(root, "x", "written");  // writers do not fail either
  }
}

// A reply nested aLevels deep below root: "<root><a><a>...x...</a></a></root>".
std::string NestedReply(std::size_t aLevels) {
  std::string text = "<root>";
  text.reserve(aLevels * 7 + 16);
  for (std::size_t i = 0; i < aLevels; ++i) text += "<a>";
  text += "x";
  for (std::size_t i = 0; i < aLevels; ++i) text += "</a>";
  return text + "</root>";
}

TEST(QXloadReply, DepthLimitRefusesLikeAFailedRequest) {
  TQXlimits limits;
  limits.MaxDepth = 6;
  IXMLDocument doc;
  XMLnewDoc(doc);
  // root, four a elements and the text: six levels.
  EXPECT_TRUE(QXloadReply(doc, NestedReply(4), limits));
  EXPECT_EQ(XMLdepth(*doc), 6u);
  EXPECT_THROW(QXloadReply(doc, NestedReply(5), limits), TQXcommsError);
  ASSERT_TRUE(doc->document_element());
  EXPECT_STREQ(doc->document_element().name(), "root");
  EXPECT_FALSE(doc->document_element().first_child());
}

// A transport put in place answers every request of the client: it sees the
// URL as sent ("|" turned into "&"), its body becomes the reply, and its
// failure is a failed request like any other.
TEST(QXcommsTransport, AReplacedTransportAnswersEveryRequest) {
  TQXcomms comms;
  std::vector<std::string> urls;
  bool fail = false;
  comms.SetTransport([&](const std::string& aURL, const TQXlimits&, std::stop_token) -> std::string {
    urls.push_back(aURL);
    if (fail) throw TQXcommsError("down");
    return "<root><resource><title>Stub</title></resource></root>";
  });
  IXMLDocument doc;
  XMLnewDoc(doc);
  ASSERT_TRUE(comms.xxXMLreq("http://127.0.0.1:1/search?T=1|W1=a%26b", doc));
  EXPECT_EQ(XMLgetStr(doc->document_element().child("resource"), "title", ""), "Stub");
  fail = true;
  EXPECT_FALSE(comms.xxXMLreq("http://127.0.0.1:1/info", doc));
  EXPECT_FALSE(doc->document_element().first_child());
  EXPECT_EQ(urls, (std::vector<std::string>{"http://127.0.0.1:1/search?T=1&W1=a%26b", "http://127.0.0.1:1/info"}));
}

// Peak resident memory of this process in KiB.
long PeakRSSkiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

class QXcommsFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gSim = new TTestSim({"--synthetic", "200"}); }
  static void TearDownTestSuite() {
    delete gSim;
    gSim = nullptr;
  }
  void SetUp() override { gSim->Clear(); }

  static inline TTestSim* gSim = nullptr;
};

TEST_F(QXcommsFaults, GoodReplyLoads) {
  TQXcomms comms;
  IXMLDocument doc;
  XMLnewDoc(doc);
  ASSERT_TRUE(comms.xxXMLreq(QXbuildURL(gSim->Address(), gSim->Port(), "info", {}), doc));
  EXPECT_STREQ(doc->document_element().name(), "root");
  EXPECT_TRUE(doc->document_element().first_child());
}

// Each failure mode, through the transport and through operations of every
// group: each returns its failure value and nothing is thrown; a page's
// request says why in its status, and the Boolean form logs that reason.
TEST_F(QXcommsFaults, EveryFailureGivesTheFailureValue) {
  using TReason = TQXstatus::TReason;
  const struct {
    std::string Mode;
    bool BodyArrived;  // xxXMLreq's result
    TReason Reason;
    std::string Logged;
  } modes[] = {
      {"refused", false, TReason::NoAnswer, "no answer"},
      {"status500", false, TReason::HTTPstatus, "HTTP status"},
      {"redirect", false, TReason::HTTPstatus, "HTTP status (HTTP status 302)"},
      {"empty", false, TReason::Unreadable, "unreadable (empty reply)"},
      {"malformed", true, TReason::Unreadable, "unreadable (reply is not well-formed XML)"},
      {"reset", false, TReason::NoAnswer, "no answer"},
      {"stall", false, TReason::TimeLimit, "time limit"},
      {"huge", false, TReason::Refused, "refused"},
  };
  for (const auto& m : modes) {
    SCOPED_TRACE(m.Mode);
    gSim->Clear();
    std::uint16_t port = gSim->Port();
    if (m.Mode == "refused")
      port = DeadLoopbackPort();
    else
      gSim->Fault(m.Mode);
    TQXcomms comms;
    TQXlimits limits;
    // Only the stall waits out its limit; the others keep the default, so
    // a busy machine cannot turn their reason into a time limit.
    if (m.Mode == "stall") limits.TotalTimeout = std::chrono::milliseconds(700);
    comms.SetLimits(limits);
    const std::string ip = gSim->Address();

    IXMLDocument doc;
    XMLnewDoc(doc);
    XMLsetStr(doc->document_element(), "stale", "1");
    const long rssBefore = PeakRSSkiB();
    {
      TTestLog log("fault-" + m.Mode);
      EXPECT_EQ(comms.xxXMLreq(QXbuildURL(ip, port, "info", {}), doc), m.BodyArrived);
      EXPECT_EQ(log.Count("QXv8 Server request \"info\" failed : " + m.Logged), 1) << log.Text();
    }
    ASSERT_TRUE(doc->document_element());
    EXPECT_FALSE(doc->document_element().first_child()) << "old content or a partial reply left";
    // A 100 MB reply is refused long before it is held in memory.
    EXPECT_LT(PeakRSSkiB() - rssBefore, 80 * 1024);

    EXPECT_FALSE(comms.QXsearch(ip, port, "cat", "cat", "", "", "", "title", "", "", "", 1, 1, 1,
                                "", false, false, 50, 1, doc));
    EXPECT_FALSE(comms.XMLresource(ip, port, 1, doc));
    const TQXstatus status = comms.XMLresource(ip, port, 1, doc, TQXcall{});
    EXPECT_EQ(status.Reason, m.Reason) << status.Describe();
    EXPECT_EQ(status.Kind, m.Reason == TReason::NoAnswer || m.Reason == TReason::TimeLimit
                               ? TQXstatus::TKind::NoAnswer
                               : TQXstatus::TKind::Refused);
    EXPECT_FALSE(comms.XMLexternal(1, "engine", ip, port));
    EXPECT_EQ(comms.GetQXini(ip, port, 'S', "Sec", "Key", 5), 5);
    EXPECT_FALSE(comms.SetQXini(ip, port, 'S', "Sec", "Key", true));
    std::int64_t size = -1;
    std::string ver = "x";
    TDateTime dt = 1;
    EXPECT_FALSE(comms.FileInfo(ip, port, 'M', "a.jpg", size, ver, dt));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(ver, "");
    EXPECT_EQ(dt, 0);
    std::string kind, mkr, txt, coll;
    std::int32_t id = 7;
    EXPECT_FALSE(comms.FindBarcode(ip, port, "123", kind, id, mkr, txt, coll));
    EXPECT_EQ(kind, "?");
    EXPECT_EQ(id, 0);
    std::string msg = "x";
    EXPECT_EQ(comms.XMLsvcStatus(ip, port, "svc", msg), m.BodyArrived);
    EXPECT_EQ(msg, "");
  }
}

// A million levels (7 MB) into a document the caller reuses: refused, and
// the next request on the same document empties it without recursion and
// loads the good reply.
TEST_F(QXcommsFaults, DeepReplyRefusedAndTheReusedDocumentGoesOn) {
  TQXcomms comms;
  IXMLDocument doc;
  XMLnewDoc(doc);
  const std::string url = QXbuildURL(gSim->Address(), gSim->Port(), "resourceget", {{"id", "1"}});
  gSim->Serve(NestedReply(1'000'000));
  EXPECT_FALSE(comms.xxXMLreq(url, doc));
  ASSERT_TRUE(doc->document_element());
  EXPECT_FALSE(doc->document_element().first_child());
  EXPECT_FALSE(comms.XMLresource(gSim->Address(), gSim->Port(), 1, doc));

  gSim->Clear();
  EXPECT_TRUE(comms.XMLresource(gSim->Address(), gSim->Port(), 1, doc));
  EXPECT_EQ(XMLgetInt(doc->document_element().child("resource"), "id", 0), 1);
}

// Dates in replies outside the years 1 to 9999 read as the caller's
// default, like out-of-range integers.
TEST_F(QXcommsFaults, HugeDatesInRepliesReadAsDefaults) {
  TQXcomms comms;
  const std::string ip = gSim->Address();
  for (const std::string huge : {"99999999999999999999", "1e300"}) {
    gSim->Serve("<root><exists>True</exists><ver>1.0</ver><dt>" + huge + "</dt><size>5</size></root>",
                "fileinfo");
    std::int64_t size = 0;
    std::string ver;
    TDateTime dt = 1;
    EXPECT_TRUE(comms.FileInfo(ip, gSim->Port(), 'M', "a.jpg", size, ver, dt)) << huge;
    EXPECT_EQ(dt, 0.0) << huge;
    EXPECT_EQ(size, 5) << huge;

    gSim->Serve("<root Value=\"" + huge + "\"/>", "iniget");
    EXPECT_EQ(comms.GetQXini(ip, gSim->Port(), 'S', "Sec", "When", TDateTime{45000.5}), 45000.5)
        << huge;
  }
}

TEST_F(QXcommsFaults, BodyOverTheCapFails) {
  TQXcomms comms;
  TQXlimits limits;
  limits.MaxBody = 64;  // the info reply is far larger
  comms.SetLimits(limits);
  IXMLDocument doc;
  XMLnewDoc(doc);
  EXPECT_FALSE(comms.xxXMLreq(QXbuildURL(gSim->Address(), gSim->Port(), "info", {}), doc));
  EXPECT_THROW(QXhttpGet(gSim->Base() + "/info", limits), TQXcommsError);
}

TEST_F(QXcommsFaults, DownloadErrorsReachTheCaller) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qxcomms-dl-" + std::to_string(getpid()));
  TQXcomms comms;
  TQXlimits limits;
  limits.TotalTimeout = std::chrono::milliseconds(700);
  comms.SetLimits(limits);
  for (const std::string mode : {"status500", "redirect", "reset", "stall", "huge"}) {
    gSim->Clear();
    gSim->Fault(mode);
    EXPECT_THROW(comms.DownloadFile(gSim->Address(), gSim->Port(), 'M', "a.jpg", folder.string()),
                 TQXcommsError)
        << mode;
  }
  gSim->Clear();
  gSim->Fault("empty");
  EXPECT_FALSE(comms.DownloadFile(gSim->Address(), gSim->Port(), 'M', "a.jpg", folder.string()));
  EXPECT_FALSE(std::filesystem::exists(folder / "a.jpg"));
  std::filesystem::remove_all(folder);
}

}  // namespace
