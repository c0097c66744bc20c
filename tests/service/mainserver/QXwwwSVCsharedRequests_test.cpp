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

// Twenty pages asking the same while the first is in flight: one request,
// and every page gets its reply in its own document.
TEST(SharedRequestsTest, InFlightIdenticalRequestsShareOne) {
  TQXsharedRequests shared(TQXsharedRequests::TLimits{0s});  // no reuse: only the flight shares
  constexpr int kPages = 20;
  std::atomic<int> calls{0};
  std::atomic<bool> release{false};
  auto slow = [&](const IXMLDocument& aReply) {
    ++calls;
    // Held until every other page has joined this request.
    while (!release.load()) std::this_thread::sleep_for(1ms);
    XMLsetStr(aReply->document_element(), "title", "Volcanoes");
    return TQXstatus{};
  };
  std::vector<IXMLDocument> replies(kPages);
  std::vector<std::jthread> pages;
  for (int i = 0; i < kPages; ++i) {
    replies[i] = NewDoc();
    pages.emplace_back([&, i] { EXPECT_TRUE(shared.Ask("search?W1=VOLCANOES", replies[i], slow).Answered()); });
  }
  while (shared.Counts().Joined + shared.Counts().Asked < kPages) std::this_thread::sleep_for(1ms);
  release = true;
  pages.clear();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(shared.Counts().Asked, 1u);
  EXPECT_EQ(shared.Counts().Joined, kPages - 1u);
  for (const IXMLDocument& r : replies) EXPECT_EQ(XMLgetStr(r->document_element(), "title", ""), "Volcanoes");
  // Nothing kept with reuse off: the next page asks again.
  IXMLDocument again = NewDoc();
  shared.Ask("search?W1=VOLCANOES", again, slow);
  EXPECT_EQ(calls.load(), 2);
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

// A failure reaches the pages that waited for it, but the next page asks
// again; a fetch that throws releases those waiting too.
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

  std::atomic<bool> release{false};
  auto throwing = [&](const IXMLDocument&) -> TQXstatus {
    while (!release.load()) std::this_thread::sleep_for(1ms);
    throw std::runtime_error("boom");
  };
  TQXstatus waited;
  std::jthread leader([&] { EXPECT_THROW(shared.Ask("t", NewDoc(), throwing), std::runtime_error); });
  while (shared.Counts().Asked < 3) std::this_thread::sleep_for(1ms);
  std::jthread follower([&] { waited = shared.Ask("t", NewDoc(), throwing); });
  while (shared.Counts().Joined < 1) std::this_thread::sleep_for(1ms);
  release = true;
  leader.join();
  follower.join();
  EXPECT_FALSE(waited.Answered());
}

// A page waiting for a request in flight stops waiting when the service stops.
TEST(SharedRequestsTest, StopEndsTheWait) {
  TQXsharedRequests shared;
  std::atomic<bool> release{false};
  auto slow = [&](const IXMLDocument&) {
    while (!release.load()) std::this_thread::sleep_for(1ms);
    return TQXstatus{};
  };
  std::jthread leader([&] { shared.Ask("k", NewDoc(), slow); });
  while (shared.Counts().Asked < 1) std::this_thread::sleep_for(1ms);
  std::stop_source stop;
  TQXstatus waited;
  std::jthread follower([&] { waited = shared.Ask("k", NewDoc(), slow, stop.get_token()); });
  while (shared.Counts().Joined < 1) std::this_thread::sleep_for(1ms);
  stop.request_stop();
  follower.join();
  EXPECT_EQ(waited.Kind, TQXstatus::TKind::Stopped);
  release = true;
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
