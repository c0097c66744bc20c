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

TQXstoreWriter::TQXstoreWriter(TStoreOptions aStore, std::size_t aMaxQueued, TUnixNow aNow)
    : zOptions(AsWriter(std::move(aStore))),
      zMaxQueued(aMaxQueued),
      zNow(std::move(aNow)),
      zThread([this](std::stop_token aStop) { xRun(aStop); }) {}

TQXstoreWriter::~TQXstoreWriter() {
  zThread.request_stop();
  zChanged.notify_all();
}

bool TQXstoreWriter::OfferList(IXMLDocument aReply) { return xOffer({false, 0, std::move(aReply)}); }

bool TQXstoreWriter::OfferRecord(std::int32_t aID, IXMLDocument aReply) {
  return xOffer({true, aID, std::move(aReply)});
}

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
    zStore = std::make_unique<TQXstore>(zOptions);
  } catch (const TStoreError& e) {
    xStopWriting(std::string("Catalogue copy not written: ") + e.what());
  }
  while (!aStop.stop_requested()) {
    TItem item;
    {
      std::unique_lock lock(zLock);
      zBusy = false;
      zChanged.notify_all();
      if (!zChanged.wait(lock, aStop, [this] { return !zQueue.empty(); })) break;
      item = std::move(zQueue.front());
      zQueue.pop_front();
      zBusy = true;
    }
    if (zStore) xWrite(*zStore, item);
  }
  std::scoped_lock lock(zLock);
  zBusy = false;
  zQueue.clear();
  zChanged.notify_all();
}

void TQXstoreWriter::xWrite(TQXstore& aStore, const TItem& aItem) {
  try {
    if (aItem.Record) aStore.PutRecord(aItem.ID, aItem.Reply, zNow());
    else aStore.PutList(aItem.Reply, zNow());
  } catch (const TStoreError& e) {
    if (e.Full()) {
      xStopWriting(std::string("Catalogue copy: the disk is full (") + e.what() +
                   "); the copy is no longer written until the service restarts");
      zStore.reset();
      return;
    }
    // A file damaged under us: opening it again moves it aside and starts
    // a new one; the reply in hand is lost to the copy.
    zStore.reset();
    try {
      zStore = std::make_unique<TQXstore>(zOptions);
    } catch (const TStoreError& again) {
      xStopWriting(std::string("Catalogue copy not written: ") + again.what());
    }
  }
}
