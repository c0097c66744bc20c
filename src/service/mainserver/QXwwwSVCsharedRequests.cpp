// Shared page requests to the main server: one in flight per key, good
// replies kept for a short while.
#include "mainserver/QXwwwSVCsharedRequests.h"

#include <utility>

namespace {

// Counts the bytes of a document's text without keeping them.
class TByteCounter : public pugi::xml_writer {
 public:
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
                                 const TFetch& aFetch, std::stop_token aStop) {
  std::shared_ptr<TFlight> flight;
  bool leader = false;
  {
    std::unique_lock lock(zLock);
    if (auto kept = zKeptByKey.find(aKey); kept != zKeptByKey.end()) {
      if (zNow() - kept->second->At <= zLimits.Reuse) {
        const std::shared_ptr<const pugi::xml_document> reply = kept->second->Reply;
        ++zCounts.Reused;
        lock.unlock();
        CopyInto(aReply, *reply);
        return {};
      }
      xForget(kept->second);
    }
    if (auto it = zFlights.find(aKey); it != zFlights.end()) {
      flight = it->second;
      ++flight->Waiters;
      ++zCounts.Joined;
      if (!zDone.wait(lock, aStop, [&] { return flight->Done; }))
        return {TQXstatus::TKind::Stopped, "stopped while waiting for a shared request"};
    } else {
      flight = std::make_shared<TFlight>();
      zFlights.emplace(aKey, flight);
      ++zCounts.Asked;
      leader = true;
    }
  }
  if (!leader) {
    if (flight->Reply) CopyInto(aReply, *flight->Reply);
    else XMLresetDoc(aReply);
    return flight->Status;
  }

  // The leader asks. However that ends (an exception included), those
  // waiting are released with its outcome.
  TQXstatus status{TQXstatus::TKind::Refused, "the request ended without a reply"};
  std::shared_ptr<const pugi::xml_document> shared;
  std::size_t bytes = 0;
  struct TRelease {
    TQXsharedRequests& Owner;
    const std::string& Key;
    TFlight& Flight;
    TQXstatus& Status;
    std::shared_ptr<const pugi::xml_document>& Shared;
    std::size_t& Bytes;
    bool Dismissed = false;
    void Dismiss() { Dismissed = true; }
    ~TRelease() {
      if (Dismissed) return;
      {
        std::scoped_lock lock(Owner.zLock);
        Flight.Status = Status;
        Flight.Reply = Shared;
        Flight.Done = true;
        Owner.zFlights.erase(Key);
        if (Shared) Owner.xKeep(Key, Shared, Bytes);
      }
      Owner.zDone.notify_all();
    }
  } release{*this, aKey, *flight, status, shared, bytes};

  status = aFetch(aReply);
  bool share = false;
  {
    // Nobody to share with and nothing to keep: the reply stays the leader's.
    std::scoped_lock lock(zLock);
    share = zLimits.Reuse.count() > 0 || flight->Waiters > 0;
    if (!share) {
      flight->Status = status;
      flight->Done = true;
      zFlights.erase(aKey);
      release.Dismiss();
    }
  }
  if (share && status.Answered()) {
    auto copy = std::make_shared<pugi::xml_document>();
    copy->reset(*aReply);
    TByteCounter counter;
    copy->save(counter, "", pugi::format_raw);
    bytes = counter.Bytes();
    shared = std::move(copy);
  }
  return status;
}

// REQUIRES: zLock held.
void TQXsharedRequests::xKeep(const std::string& aKey,
                              std::shared_ptr<const pugi::xml_document> aReply, std::size_t aBytes) {
  if (zLimits.Reuse.count() <= 0 || zLimits.MaxEntries == 0 || aBytes > zLimits.MaxBytes) return;
  if (auto old = zKeptByKey.find(aKey); old != zKeptByKey.end()) xForget(old->second);
  zKept.push_front({aKey, zNow(), aBytes, std::move(aReply)});
  zKeptByKey[aKey] = zKept.begin();
  zKeptBytes += aBytes;
  xTrim();
}

// REQUIRES: zLock held. Drops the oldest until the kept replies fit.
void TQXsharedRequests::xTrim() {
  while (!zKept.empty() && (zKept.size() > zLimits.MaxEntries || zKeptBytes > zLimits.MaxBytes ||
                            zLimits.Reuse.count() <= 0))
    xForget(std::prev(zKept.end()));
}

// REQUIRES: zLock held.
void TQXsharedRequests::xForget(std::list<TKept>::iterator aAt) {
  zKeptBytes -= aAt->Bytes;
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
  limits.Reuse = std::chrono::seconds(aWeb.ReplyReuseSeconds > 0 ? aWeb.ReplyReuseSeconds : 0);
  return limits;
}
