// TCatalogueCopy: what the pages use of the local catalogue copy and of the
// shared requests, as one object the service owns: the background writer
// that pages feed with their good replies, the reader that answers when
// the main server does not, and the shared page requests. Also the notice
// above a page answered from the copy.
//
// Ownership: the service creates it when it starts and drops it when it
// stops (the writer's thread is joined then); each page request holds a
// shared reference for as long as it runs. With the copy switched off
// (StoreEnabled=0) it has no writer and no reader, its file is deleted,
// and only the shared requests remain.
//
// Thread-safety: every method may be called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "QXwwwSVCsharedRequests.h"
#include "QXwwwSVCstore.h"
#include "QXwwwSVCstoreWriter.h"
#include "qxWebSettings.h"

class TCatalogueCopy {
 public:
  // The copy in aFile with aWeb's bounds; aLog receives its few log lines.
  TCatalogueCopy(const std::filesystem::path& aFile, const TWebSettings& aWeb, TStoreLog aLog);
  TCatalogueCopy(const TCatalogueCopy&) = delete;
  TCatalogueCopy& operator=(const TCatalogueCopy&) = delete;

  bool Enabled() const { return zReader != nullptr; }
  // Null when the copy is off.
  TQXstoreWriter* Writer() { return zWriter.get(); }
  TQXstore* Reader() { return zReader.get(); }
  TQXsharedRequests& Shared() { return zShared; }
  // New web settings at a restart of the listener (the reuse window).
  void SetWebSettings(const TWebSettings& aWeb);

 private:
  TQXsharedRequests zShared;
  std::unique_ptr<TQXstoreWriter> zWriter;  // first the writer: it starts the file
  std::unique_ptr<TQXstore> zReader;
};

// The reuse limits of the shared requests for aWeb.
TQXsharedRequests::TLimits SharedLimits(const TWebSettings& aWeb);

// The notice above a page answered from the copy, naming the time (Unix
// seconds) of the newest record it shows, as local date and time.
std::string CopyNotice(std::int64_t aNewest);
std::string CopyNoticeSection(std::int64_t aNewest);
