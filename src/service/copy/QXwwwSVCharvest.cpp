// The harvest's walk: passes over the record numbers, paced and paused.
#include "copy/QXwwwSVCharvest.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The answer times the median is taken over: recent enough to follow a
// change, enough to ignore one slow answer.
constexpr std::size_t kTimesKept = 101;
// Where the walk stands is saved at least every so many numbers that
// answered nothing (a record saves it anyway).
constexpr std::int64_t kSaveEvery = 50;

steady_clock::duration Median(std::deque<steady_clock::duration> aTimes) {
  std::nth_element(aTimes.begin(), aTimes.begin() + static_cast<std::ptrdiff_t>(aTimes.size() / 2), aTimes.end());
  return aTimes[aTimes.size() / 2];
}

}  // namespace

const char* HarvestStateText(THarvestState aState) {
  switch (aState) {
    case THarvestState::Waiting: return "waiting";
    case THarvestState::Walking: return "walking";
    case THarvestState::Paused: return "paused";
    case THarvestState::Off: break;
  }
  return "off";
}

TQXharvest::TQXharvest(THarvestSettings aSettings, THarvestHooks aHooks, TQXstoreWriter& aWriter, TQXstore& aReader)
    : zSettings(aSettings),
      zHooks(std::move(aHooks)),
      zWriter(aWriter),
      zReader(aReader),
      zThread([this](std::stop_token aStop) {
        if (zSettings.Enabled) xRun(aStop);
      }) {}

TQXharvest::~TQXharvest() { Stop(); }

void TQXharvest::Stop() {
  std::scoped_lock lock(zStopLock);
  zThread.request_stop();
  if (zThread.joinable()) zThread.join();
}

THarvestStatus TQXharvest::Status() const {
  return {zState.load(), zPass.load(), zPosition.load(), zLastComplete.load()};
}

void TQXharvest::xPublish(THarvestState aState) {
  zState = aState;
  zPass = zMark.Pass;
  zPosition = zMark.Position;
  zLastComplete = zMark.LastComplete;
}

bool TQXharvest::xSleep(steady_clock::duration aFor, std::stop_token aStop) {
  std::mutex lock;
  std::condition_variable_any wake;
  std::unique_lock hold(lock);
  wake.wait_for(hold, aStop, aFor, [] { return false; });
  return !aStop.stop_requested();
}

void TQXharvest::xRun(std::stop_token aStop) {
  zMark = zReader.HarvestMark();
  xPublish(THarvestState::Waiting);
  while (!aStop.stop_requested()) {
    if (!zMark.Active) {
      const std::int64_t due = zMark.LastComplete + std::int64_t{zSettings.EveryHours} * 3600;
      if (zMark.LastComplete > 0 && zHooks.Now() < due) {
        xPublish(THarvestState::Waiting);
        if (!xSleep(std::min<steady_clock::duration>(std::chrono::seconds(due - zHooks.Now()), zSettings.Recheck),
                    aStop))
          return;
        continue;
      }
      const THarvestMark known = zReader.HarvestMark();
      zMark.Pass += 1;
      zMark.Position = 0;
      zMark.PassStart = zHooks.Now();
      zMark.Highest = std::max(zMark.Highest, known.Highest);
      zMark.Active = true;
      if (zHooks.Log)
        zHooks.Log("Catalogue harvest: pass " + std::to_string(zMark.Pass) + " started (record numbers up to " +
                   std::to_string(zMark.Highest) + " known)");
    }
    if (!xWalk(aStop)) {
      // Not stopped: the writer no longer writes (a full disk, no file; it
      // said why), so the walk ends until the service starts again.
      if (!aStop.stop_requested()) xPublish(THarvestState::Off);
      return;
    }
  }
}

bool TQXharvest::xWalk(std::stop_token aStop) {
  const milliseconds interval(1000 / std::clamp(zSettings.Rate, 1, 100));
  std::set<std::int64_t> listed;  // copy numbers that fetched records listed
  std::deque<steady_clock::duration> times;
  std::int64_t missing = 0, unsaved = 0;
  bool slow = false;
  steady_clock::time_point next = steady_clock::now();
  xPublish(THarvestState::Walking);
  while (true) {
    if (aStop.stop_requested()) return false;
    if (zHooks.BreakerOpen && zHooks.BreakerOpen()) {
      xPublish(THarvestState::Paused);
      if (!xSleep(milliseconds(500), aStop)) return false;
      continue;
    }
    // A reader's page goes first.
    if (zHooks.PageAsking && zHooks.PageAsking()) {
      if (!xSleep(milliseconds(20), aStop)) return false;
      continue;
    }
    const std::int64_t id = zMark.Position + 1;
    if (id > INT32_MAX) break;
    // A number passed is never asked again in this pass: it leaves the set,
    // which so holds only the numbers ahead (a 100,000-title walk would
    // otherwise keep every copy number it skipped).
    if (listed.erase(id)) {
      zMark.Position = id;
      continue;
    }
    if (const auto now = steady_clock::now(); now < next && !xSleep(next - now, aStop)) return false;

    IXMLDocument reply;
    XMLnewDoc(reply);
    const auto asked = steady_clock::now();
    const TQXstatus status = zHooks.Fetch(static_cast<std::int32_t>(id), reply, aStop);
    const auto took = steady_clock::now() - asked;
    // The pace counts from each request's start: a slow answer uses up its
    // own share of the interval rather than adding to it.
    next = asked + (slow ? 2 * interval : interval);
    if (status.Kind == TQXstatus::TKind::Stopped || aStop.stop_requested()) return false;
    if (status.Kind != TQXstatus::TKind::Answered) {
      // No answer, or one that cannot be used: this number is asked again
      // after the pause, so a fault never counts as a missing record.
      zWriter.OfferHarvested(zMark, 0, nullptr, aStop);
      unsaved = 0;
      xPublish(THarvestState::Paused);
      if (!xSleep(zSettings.Pause, aStop)) return false;
      xPublish(THarvestState::Walking);
      continue;
    }
    times.push_back(took);
    if (times.size() > kTimesKept) times.pop_front();
    slow = times.size() >= 5 && took > 2 * Median(times);

    zMark.Position = id;
    const IXMLNode root = reply->document_element();
    if (XMLfindNode(root, "resource", false)) {
      missing = 0;
      for (IXMLNode c = root.child("copy"); c; c = c.next_sibling("copy"))
        if (const std::int64_t copy = XMLgetAttrInt64(c, "id", 0); copy > id) listed.insert(copy);
      zMark.Highest = std::max(zMark.Highest, id);
      if (!zWriter.OfferHarvested(zMark, static_cast<std::int32_t>(id), std::move(reply), aStop)) return false;
      unsaved = 0;
    } else {
      ++missing;
      if (++unsaved >= kSaveEvery) {
        if (!zWriter.OfferHarvested(zMark, 0, nullptr, aStop)) return false;
        unsaved = 0;
      }
    }
    xPublish(THarvestState::Walking);
    if (id > zMark.Highest && missing >= zSettings.Gap) break;
  }
  zMark.Active = false;
  zMark.LastComplete = zHooks.Now();
  if (!zWriter.OfferPassEnd(zMark, aStop)) return false;
  xPublish(THarvestState::Waiting);
  return true;
}
