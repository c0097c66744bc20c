// Shared page requests: one request for identical ones in flight, a good
// reply reused within the window (and only then), failures shared but never
// kept, and the kept replies bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "mainserver/QXwwwSVCsharedRequests.h"

namespace {

using namespace std::chrono_literals;

// A time source the test moves by hand.
struct TFakeTime {
  TQXsharedRequests::TTime Now{};
  TQXsharedRequests::TTimeSource Source() {
    return [this] { return Now; };
  }
};

IXMLDocument NewDoc() {
  IXMLDocument doc;
  XMLnewDoc(doc);
  return doc;
}

// A fetch that answers with <root><n>calls</n></root> and counts its calls.
TQXsharedRequests::TFetch Answering(std::atomic<int>& aCalls, std::string aText = "") {
  return [&aCalls, aText](const IXMLDocument& aReply) {
    const int n = ++aCalls;
    XMLsetStr(aReply->document_element(), "n", aText.empty() ? std::to_string(n) : aText);
    return TQXstatus{};
  };
}

// The reuse window: within it the kept reply answers, after it (or with 0)
// the main server is asked again; a different key is its own request.
TEST(SharedRequestsTest, ReuseWindow) {
  struct TCase {
    std::chrono::seconds Reuse, Gap;
    int Calls;
  } cases[] = {{10s, 1s, 1}, {10s, 10s, 1}, {10s, 11s, 2}, {0s, 1s, 2}, {1s, 2s, 2}};
  for (const TCase& c : cases) {
    TFakeTime time;
    TQXsharedRequests shared(TQXsharedRequests::TLimits{c.Reuse}, time.Source());
    std::atomic<int> calls{0};
    IXMLDocument first = NewDoc(), second = NewDoc();
    shared.Ask("k", first, Answering(calls));
    time.Now += c.Gap;
    shared.Ask("k", second, Answering(calls));
    EXPECT_EQ(calls.load(), c.Calls) << c.Reuse.count() << "s window, " << c.Gap.count() << "s apart";
    EXPECT_EQ(XMLgetStr(second->document_element(), "n", ""), std::to_string(c.Calls));
  }
  TQXsharedRequests shared;
  std::atomic<int> calls{0};
  IXMLDocument doc = NewDoc();
  shared.Ask("search?W1=A", doc, Answering(calls));
  shared.Ask("search?W1=B", doc, Answering(calls));
  EXPECT_EQ(calls.load(), 2);
}

// A failure is not kept: the next page asks again.
TEST(SharedRequestsTest, FailuresAreNotKept) {
  TQXsharedRequests shared;
  std::atomic<int> calls{0};
  auto failing = [&](const IXMLDocument&) {
    ++calls;
    return TQXstatus{TQXstatus::TKind::NoAnswer, "time-out"};
  };
  IXMLDocument doc = NewDoc();
  EXPECT_EQ(shared.Ask("k", doc, failing).Kind, TQXstatus::TKind::NoAnswer);
  EXPECT_EQ(shared.Ask("k", doc, failing).Kind, TQXstatus::TKind::NoAnswer);
  EXPECT_EQ(calls.load(), 2);
}

// Kept replies stay within their count and bytes; the oldest go first, and
// one larger than the whole budget is not kept.
TEST(SharedRequestsTest, KeptRepliesAreBounded) {
  TFakeTime time;
  TQXsharedRequests::TLimits limits{10s, 3, 1000};
  TQXsharedRequests shared(limits, time.Source());
  std::atomic<int> calls{0};
  for (const char* key : {"a", "b", "c", "d"}) shared.Ask(key, NewDoc(), Answering(calls));
  EXPECT_LE(shared.KeptBytes(), 1000u);
  shared.Ask("a", NewDoc(), Answering(calls));  // "a" was the oldest of four: gone
  EXPECT_EQ(calls.load(), 5);
  shared.Ask("d", NewDoc(), Answering(calls));  // still kept
  EXPECT_EQ(calls.load(), 5);

  shared.Ask("huge", NewDoc(), Answering(calls, std::string(2000, 'x')));
  shared.Ask("huge", NewDoc(), Answering(calls, std::string(2000, 'x')));
  EXPECT_EQ(calls.load(), 7);
  EXPECT_LE(shared.KeptBytes(), 1000u);
  // A smaller budget at a restart drops what no longer fits.
  shared.SetLimits({10s, 1, 1000});
  shared.Ask("a", NewDoc(), Answering(calls));  // the newest kept stays
  EXPECT_EQ(calls.load(), 7);
  shared.Ask("d", NewDoc(), Answering(calls));
  EXPECT_EQ(calls.load(), 8);
}

}  // namespace
