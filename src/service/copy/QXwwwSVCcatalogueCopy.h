// TCatalogueCopy: what the pages use of the local catalogue copy, as one
// object the service owns: the background writer that pages feed with
// their good replies, the reader that answers when the main server does
// not, and the harvest that fills the copy with the whole catalogue while
// no page is asking the main server (pages say when they ask: TAsking).
//
// Ownership: the service creates it when it starts and drops it when it
// stops (the writer's thread is joined then); each page request holds a
// shared reference for as long as it runs. With the copy switched off
// (StoreEnabled=0) it has no writer, reader or harvest and its file is
// deleted: pages then answer only from the main server.
//
// Thread-safety: every method may be called from any thread.
#pragma once

#include <filesystem>
#include <memory>

#include <atomic>

#include "copy/QXwwwSVCharvest.h"
#include "copy/QXwwwSVCstore.h"
#include "copy/QXwwwSVCstoreVocabulary.h"
#include "copy/QXwwwSVCstoreWriter.h"
#include "qxWebSettings.h"

class TCatalogueCopy {
 public:
  // The copy in aFile with aWeb's bounds; aLog receives its few log lines.
  // With aHarvest's Fetch set (and HarvestEnabled) the harvest runs; its
  // PageAsking is this object's own. aWords times the vocabulary's
  // refreshes (tests refresh at every change).
  TCatalogueCopy(const std::filesystem::path& aFile, const TWebSettings& aWeb, TStoreLog aLog,
                 THarvestHooks aHarvest = {}, std::chrono::milliseconds aPause = std::chrono::seconds(15),
                 TVocabularyOptions aWords = {});
  ~TCatalogueCopy();
  TCatalogueCopy(const TCatalogueCopy&) = delete;
  TCatalogueCopy& operator=(const TCatalogueCopy&) = delete;

  bool Enabled() const { return zReader != nullptr; }
  // Null when the copy is off.
  TQXstoreWriter* Writer() { return zWriter.get(); }
  TQXstore* Reader() { return zReader.get(); }
  // What the writer last published (titles, newest): never waits on the copy.
  TStoreStats Counts() const;
  // Null when the copy or the harvest is off.
  const TQXharvest* Harvest() const { return zHarvest.get(); }
  // Ends the harvest for good (its hooks are called no more), though pages
  // may still hold this copy: the service calls it before it goes.
  void StopHarvest() {
    if (zHarvest) zHarvest->Stop();
  }
  // True when the catalogue is larger than StoreMaxRecords.
  bool Full() const { return zCounts && zCounts->Full.load(); }
  // Pages' replies left out of the copy because its writer was behind
  // (the harvest waits instead, so none of its records are among them).
  std::uint64_t Dropped() const { return zWriter ? zWriter->Dropped() : 0; }

  // A page asking the main server, for as long as this object lives: the
  // harvest waits meanwhile.
  class TAsking {
   public:
    explicit TAsking(TCatalogueCopy* aCopy) : zCopy(aCopy) {
      if (zCopy) ++zCopy->zPagesAsking;
    }
    ~TAsking() {
      if (zCopy) --zCopy->zPagesAsking;
    }
    TAsking(const TAsking&) = delete;
    TAsking& operator=(const TAsking&) = delete;

   private:
    TCatalogueCopy* zCopy;
  };
  // The copy's words (did you mean, completions); null when the copy is off.
  TStoreVocabulary* Vocabulary() { return zVocabulary.get(); }

 private:
  std::atomic<int> zPagesAsking{0};
  std::shared_ptr<TStoreCounts> zCounts;
  std::unique_ptr<TQXstoreWriter> zWriter;  // first the writer: it starts the file
  std::unique_ptr<TQXstore> zReader;
  std::unique_ptr<TStoreVocabulary> zVocabulary;  // reads through zReader
  std::unique_ptr<TQXharvest> zHarvest;  // last: stopped first, it uses both
};
