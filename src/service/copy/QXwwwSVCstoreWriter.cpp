// The catalogue copy's background writer: a bounded queue and one thread.
#include "copy/QXwwwSVCstoreWriter.h"

#include <chrono>
#include <utility>

std::int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {

TStoreOptions AsWriter(TStoreOptions aOptions) {
  aOptions.Role = TStoreRole::Write;
  return aOptions;
}

}  // namespace

// The thread starts during construction and opens the store itself in xRun, so the constructor
// returns without waiting for the file.
TQXstoreWriter::TQXstoreWriter(TStoreOptions aStore, std::size_t aMaxQueued, TUnixNow aNow)
    : zOptions(AsWriter(std::move(aStore))),
      zMaxQueued(aMaxQueued),
      zNow(std::move(aNow)),
      zThread([this](std::stop_token aStop) { xRun(aStop); }) {}

// Flush waits without a stop token, so notify_all is what wakes it to see stop_requested; waits
// that take the token wake on request_stop, and the jthread then joins.
TQXstoreWriter::~TQXstoreWriter() {
  zThread.request_stop();
  zChanged.notify_all();
}

bool TQXstoreWriter::OfferList(IXMLDocument aReply) {
  return xOffer({TItem::TKind::List, 0, std::move(aReply), {}});
}

bool TQXstoreWriter::OfferRecord(std::int32_t aID, IXMLDocument aReply) {
  return xOffer({TItem::TKind::Record, aID, std::move(aReply), {}});
}

// Harvest items wait for room in the queue rather than being dropped.
bool TQXstoreWriter::OfferHarvested(const THarvestMark& aMark, std::int32_t aID, IXMLDocument aReply,
                                    std::stop_token aStop) {
  return xOfferWaiting({TItem::TKind::Harvested, aID, std::move(aReply), aMark}, aStop);
}

bool TQXstoreWriter::OfferPassEnd(const THarvestMark& aMark, std::stop_token aStop) {
  return xOfferWaiting({TItem::TKind::PassEnd, 0, nullptr, aMark}, aStop);
}

bool TQXstoreWriter::xOfferWaiting(TItem aItem, std::stop_token aStop) {
  {
    std::unique_lock lock(zLock);
    // False when stop is requested first, or when writing has stopped: then the predicate holds at
    // once but nothing is queued.
    if (!zChanged.wait(lock, aStop, [this] { return !zWriting || zQueue.size() < zMaxQueued; }) || !zWriting)
      return false;
    zQueue.push_back(std::move(aItem));
  }
  // Notified after the lock is released, so the woken thread need not block on it.
  zChanged.notify_all();
  return true;
}

// List and record replies are never waited for: a full queue counts one in zDropped and refuses; a
// stopped writer or a null reply refuses without counting.
bool TQXstoreWriter::xOffer(TItem aItem) {
  {
    std::scoped_lock lock(zLock);
    if (!zWriting || !aItem.Reply) return false;
    if (zQueue.size() >= zMaxQueued) {
      ++zDropped;
      return false;
    }
    zQueue.push_back(std::move(aItem));
  }
  zChanged.notify_all();
  return true;
}

void TQXstoreWriter::Flush() {
  std::unique_lock lock(zLock);
  // zBusy keeps Flush waiting while the last item taken is still being written, even though the
  // queue is already empty.
  zChanged.wait(lock, [this] { return (zQueue.empty() && !zBusy) || zThread.get_stop_token().stop_requested(); });
}

bool TQXstoreWriter::Writing() const {
  std::scoped_lock lock(zLock);
  return zWriting;
}

std::uint64_t TQXstoreWriter::Dropped() const {
  std::scoped_lock lock(zLock);
  return zDropped;
}

// Logs before taking zLock; clearing the queue discards whatever was waiting, and later offers
// return false.
void TQXstoreWriter::xStopWriting(const std::string& aLine) {
  if (zOptions.Log) zOptions.Log(aLine);
  std::scoped_lock lock(zLock);
  zWriting = false;
  zQueue.clear();
}

void TQXstoreWriter::xRun(std::stop_token aStop) {
  // The file is opened here, so a long check of a large copy never holds up
  // the service's start.
  try {
    // On failure zStore stays null and the loop below still takes items and discards them, so
    // Flush still returns.
    zStore = std::make_unique<TQXstore>(zOptions);
  } catch (const TStoreError& e) {
    xStopWriting(std::string("Catalogue copy not written: ") + e.what());
  }
  while (!aStop.stop_requested()) {
    TItem item;
    {
      std::unique_lock lock(zLock);
      // Cleared and notified before waiting, so Flush sees the previous item finished.
      zBusy = false;
      zChanged.notify_all();
      if (!zChanged.wait(lock, aStop, [this] { return !zQueue.empty(); })) break;
      item = std::move(zQueue.front());
      zQueue.pop_front();
      zBusy = true;
    }
    if (zStore) xWrite(*zStore, item);
  }
  // After a stop, anything left is discarded and Flush is woken.
  std::scoped_lock lock(zLock);
  zBusy = false;
  zQueue.clear();
  zChanged.notify_all();
}

void TQXstoreWriter::xWrite(TQXstore& aStore, const TItem& aItem) {
  try {
    switch (aItem.Kind) {
      case TItem::TKind::List: aStore.PutList(aItem.Reply, zNow()); break;
      case TItem::TKind::Record: aStore.PutRecord(aItem.ID, aItem.Reply, zNow()); break;
      case TItem::TKind::Harvested:
        aStore.PutHarvested(aItem.Mark, aItem.ID, aItem.Reply ? &aItem.Reply : nullptr, zNow());
        break;
      case TItem::TKind::PassEnd: {
        const TQXstore::TPassEnd end = aStore.EndHarvestPass(aItem.Mark);
        // Split into minutes and seconds: 125 seconds logs as "2 min 5 s".
        const std::int64_t took = aItem.Mark.LastComplete - aItem.Mark.PassStart;
        if (zOptions.Log)
          zOptions.Log("Catalogue harvest: pass " + std::to_string(aItem.Mark.Pass) + " complete: " +
                       std::to_string(end.Found) + " titles, " + std::to_string(end.Removed) + " removed, took " +
                       std::to_string(took / 60) + " min " + std::to_string(took % 60) + " s");
        break;
      }
    }
  } catch (const TStoreError& e) {
    // A full disk stops writing for good; the store is let go.
    if (e.Full()) {
      xStopWriting(std::string("Catalogue copy: the disk is full (") + e.what() +
                   "); the copy is no longer written until the service restarts");
      zStore.reset();
      return;
    }
    // A file damaged under us: opening it again moves it aside and starts
    // a new one. A file that checks out but keeps refusing writes (a broken
    // index) is said once and, at its second failure in a row, moved aside
    // too. The reply in hand is lost to the copy either way.
    TStoreOptions options = zOptions;
    // zFailedWrites counts failures in a row: the first is logged and reopens normally, the second
    // reopens with StartAfresh and, if that opens, restarts the count.
    if (++zFailedWrites == 1 && zOptions.Log)
      zOptions.Log(std::string("Catalogue copy: a write failed (") + e.what() + "); the file is opened again");
    if (zFailedWrites >= 2) options.StartAfresh = std::string("keeps refusing writes (") + e.what() + ")";
    zStore.reset();
    try {
      zStore = std::make_unique<TQXstore>(options);
      if (zFailedWrites >= 2) zFailedWrites = 0;
    } catch (const TStoreError& again) {
      xStopWriting(std::string("Catalogue copy not written: ") + again.what());
    }
    return;
  }
  // A write that succeeds clears the count, so only consecutive failures lead to a fresh start.
  zFailedWrites = 0;
}
