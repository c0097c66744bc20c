// TCatalogueCopy: what the pages use of the local catalogue copy, as one
// object the service owns: the background writer that pages feed with
// their good replies and the reader that answers when the main server does
// not.
//
// Ownership: the service creates it when it starts and drops it when it
// stops (the writer's thread is joined then); each page request holds a
// shared reference for as long as it runs. With the copy switched off
// (StoreEnabled=0) it has no writer and no reader and its file is deleted:
// pages then answer only from the main server.
//
// Thread-safety: every method may be called from any thread.
#pragma once

#include <filesystem>
#include <memory>

#include "copy/QXwwwSVCstore.h"
#include "copy/QXwwwSVCstoreVocabulary.h"
#include "copy/QXwwwSVCstoreWriter.h"
#include "qxWebSettings.h"

class TCatalogueCopy {
 public:
  // The copy in aFile with aWeb's bounds; aLog receives its few log lines;
  // aWords times the vocabulary's refreshes (tests refresh at every change).
  TCatalogueCopy(const std::filesystem::path& aFile, const TWebSettings& aWeb, TStoreLog aLog,
                 TVocabularyOptions aWords = {});
  TCatalogueCopy(const TCatalogueCopy&) = delete;
  TCatalogueCopy& operator=(const TCatalogueCopy&) = delete;

  bool Enabled() const { return zReader != nullptr; }
  // Null when the copy is off.
  TQXstoreWriter* Writer() { return zWriter.get(); }
  TQXstore* Reader() { return zReader.get(); }
  // The copy's words (did you mean, completions); null when the copy is off.
  TStoreVocabulary* Vocabulary() { return zVocabulary.get(); }

 private:
  std::unique_ptr<TQXstoreWriter> zWriter;  // first the writer: it starts the file
  std::unique_ptr<TQXstore> zReader;
  std::unique_ptr<TStoreVocabulary> zVocabulary;  // reads through zReader
};
