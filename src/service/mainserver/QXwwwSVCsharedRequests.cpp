// Shared page requests to the main server: good replies kept for a short
// while.
#include "mainserver/QXwwwSVCsharedRequests.h"

#include <utility>

namespace {

// Counts the bytes of a document's text without keeping them.
class TByteCounter : public pugi::xml_writer {
 public:
  // Sums the sizes the writer is handed, giving the reply's raw text length without keeping the
  // text.
  void write(const void* /*aData*/, std::size_t aSize) override { zBytes += aSize; }
  std::size_t Bytes() const { return zBytes; }

 private:
  std::size_t zBytes = 0;
};

void CopyInto(const IXMLDocument& aTarget, const pugi::xml_document& aSource) {
  aTarget->reset(aSource);
}

}  // namespace

TQXsharedRequests::TQXsharedRequests() : TQXsharedRequests(TLimits{}) {}

TQXsharedRequests::TQXsharedRequests(TLimits aLimits, TTimeSource aNow)
    : zNow(std::move(aNow)), zLimits(aLimits) {}

TQXstatus TQXsharedRequests::Ask(const std::string& aKey, const IXMLDocument& aReply,
                                 const TFetch& aFetch) {
  {
    std::unique_lock lock(zLock);
    if (auto kept = zKeptByKey.find(aKey); kept != zKeptByKey.end()) {
      // A kept reply at most Reuse old is served: with Reuse 5 s, one kept at t serves asks up to
      // t+5 s; an older one is forgotten and fetched again.
      if (zNow() - kept->second->At <= zLimits.Reuse) {
        // Holding its own reference lets the copy run outside the lock even if another thread
        // forgets the entry meanwhile.
        const std::shared_ptr<const pugi::xml_document> reply = kept->second->Reply;
        ++zCounts.Reused;
        lock.unlock();
        CopyInto(aReply, *reply);
        return {};
      }
      xForget(kept->second);
    }
    ++zCounts.Asked;
    if (zLimits.Reuse.count() <= 0) {
      lock.unlock();
      return aFetch(aReply);
    }
  }
  // The fetch runs unlocked, so two asks for one key may both fetch; the later xKeep replaces the
  // earlier entry.
  const TQXstatus status = aFetch(aReply);
  if (!status.Answered()) return status;
  auto copy = std::make_shared<pugi::xml_document>();
  // A separate copy, so later changes to the caller's document leave the kept reply unchanged.
  copy->reset(*aReply);
  TByteCounter counter;
  copy->save(counter, "", pugi::format_raw);
  std::scoped_lock lock(zLock);
  xKeep(aKey, std::move(copy), counter.Bytes());
  return status;
}

// REQUIRES: zLock held.
void TQXsharedRequests::xKeep(const std::string& aKey,
                              std::shared_ptr<const pugi::xml_document> aReply, std::size_t aBytes) {
  if (zLimits.Reuse.count() <= 0 || zLimits.MaxEntries == 0 || aBytes > zLimits.MaxBytes) return;
  if (auto old = zKeptByKey.find(aKey); old != zKeptByKey.end()) xForget(old->second);
  // Newest at the front, so xTrim drops from the back, the oldest first.
  zKept.push_front({aKey, zNow(), aBytes, std::move(aReply)});
  zKeptByKey[aKey] = zKept.begin();
  zKeptBytes += aBytes;
  xTrim();
}

// REQUIRES: zLock held. Drops the oldest until the kept replies fit.
void TQXsharedRequests::xTrim() {
  // A Reuse of zero or less empties the cache entirely, as SetLimits may switch it off.
  while (!zKept.empty() && (zKept.size() > zLimits.MaxEntries || zKeptBytes > zLimits.MaxBytes ||
                            zLimits.Reuse.count() <= 0))
    xForget(std::prev(zKept.end()));
}

// REQUIRES: zLock held.
void TQXsharedRequests::xForget(std::list<TKept>::iterator aAt) {
  zKeptBytes -= aAt->Bytes;
  // The map entry goes before the list element, since aAt->Key lives in that element.
  zKeptByKey.erase(aAt->Key);
  zKept.erase(aAt);
}

void TQXsharedRequests::SetLimits(const TLimits& aLimits) {
  std::scoped_lock lock(zLock);
  zLimits = aLimits;
  xTrim();
}

TQXsharedRequests::TCounts TQXsharedRequests::Counts() const {
  std::scoped_lock lock(zLock);
  return zCounts;
}

std::size_t TQXsharedRequests::KeptBytes() const {
  std::scoped_lock lock(zLock);
  return zKeptBytes;
}

TQXsharedRequests::TLimits SharedLimits(const TWebSettings& aWeb) {
  TQXsharedRequests::TLimits limits;
  // A negative or zero setting becomes 0, which turns reuse off; other limits keep their defaults.
  limits.Reuse = std::chrono::seconds(aWeb.ReplyReuseSeconds > 0 ? aWeb.ReplyReuseSeconds : 0);
  return limits;
}
