// TQXstoreWriter: the one background writer of the catalogue copy. Pages
// hand it the good replies they received (search lists, records); its
// thread writes them into the copy. A page never waits: the queue is
// bounded, and a reply that finds it full is left out of the copy (never
// out of the page).
//
// Faults stay inside: a full disk stops the writing (logged once; pages go
// on as before); a file found damaged while writing is moved aside and a new
// one started (by TQXstore, logged once); a file that cannot be started at
// all stops the writing (logged once).
//
// Ownership: the service object owns it for as long as the service runs
// (created in its start-up, destroyed by its stop). The destructor stops the
// thread and joins it; replies still queued are dropped.
//
// Thread-safety: Offer*, Flush and the counters may be called from any
// thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "copy/QXwwwSVCstore.h"

// The wall clock as Unix seconds; tests pass their own.
using TUnixNow = std::function<std::int64_t()>;
std::int64_t UnixNow();

class TQXstoreWriter {
 public:
  // aStore: the copy's file, bound and log (its Role is set to Write).
  explicit TQXstoreWriter(TStoreOptions aStore, std::size_t aMaxQueued = 64, TUnixNow aNow = UnixNow);
  ~TQXstoreWriter();
  TQXstoreWriter(const TQXstoreWriter&) = delete;
  TQXstoreWriter& operator=(const TQXstoreWriter&) = delete;

  // Queue a search list reply / the record reply asked by aID. False when it
  // was dropped (queue full, or the writer has stopped writing).
  // REQUIRES: nobody changes aReply afterwards (the thread reads it later).
  bool OfferList(IXMLDocument aReply);
  bool OfferRecord(std::int32_t aID, IXMLDocument aReply);
  // The harvest's record for number aID (null: it answered nothing) with
  // where the harvest stands; waits while the queue is full (the harvest
  // may wait, a page never does). False when aStop ended the wait or the
  // writer has stopped writing.
  bool OfferHarvested(const THarvestMark& aMark, std::int32_t aID, IXMLDocument aReply, std::stop_token aStop);
  // Ends the harvest's complete pass (see TQXstore::EndHarvestPass) and
  // logs what it found and removed; waits as OfferHarvested.
  bool OfferPassEnd(const THarvestMark& aMark, std::stop_token aStop);

  // Waits until every reply queued so far is written (or dropped).
  void Flush();
  // False once the writer has stopped writing (full disk, no file).
  bool Writing() const;
  // Replies left out of the copy because the queue was full.
  std::uint64_t Dropped() const;

 private:
  struct TItem {
    enum class TKind { List, Record, Harvested, PassEnd } Kind = TKind::List;
    std::int32_t ID = 0;
    IXMLDocument Reply;
    THarvestMark Mark;  // Harvested, PassEnd
  };
  bool xOffer(TItem aItem);
  bool xOfferWaiting(TItem aItem, std::stop_token aStop);
  void xRun(std::stop_token aStop);
  void xWrite(TQXstore& aStore, const TItem& aItem);
  void xStopWriting(const std::string& aLine);

  const TStoreOptions zOptions;
  const std::size_t zMaxQueued;
  const TUnixNow zNow;

  mutable std::mutex zLock;
  std::condition_variable_any zChanged;
  std::deque<TItem> zQueue;     // guarded by zLock
  bool zBusy = false;           // guarded by zLock; an item is being written
  bool zWriting = true;         // guarded by zLock
  std::uint64_t zDropped = 0;   // guarded by zLock
  std::unique_ptr<TQXstore> zStore;  // only the thread touches it
  int zFailedWrites = 0;              // in a row; only the thread touches it
  // Last: the thread starts when everything it uses exists, and stops
  // (joined) before any of it goes.
  std::jthread zThread;
};
