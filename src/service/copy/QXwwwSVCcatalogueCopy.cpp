// The catalogue copy as the pages use it.
#include "copy/QXwwwSVCcatalogueCopy.h"

#include <utility>


TCatalogueCopy::TCatalogueCopy(const std::filesystem::path& aFile, const TWebSettings& aWeb,
                               TStoreLog aLog, TVocabularyOptions aWords) {
  if (!aWeb.StoreEnabled) {
    // Switched off: nothing of the catalogue stays on this machine.
    TQXstore::Delete(aFile);
    return;
  }
  TStoreOptions options;
  options.File = aFile;
  options.MaxTitles = aWeb.StoreMaxRecords;
  options.Log = std::move(aLog);
  zWriter = std::make_unique<TQXstoreWriter>(options);
  options.Role = TStoreRole::Read;
  zReader = std::make_unique<TQXstore>(options);
  zVocabulary = std::make_unique<TStoreVocabulary>(*zReader, std::move(aWords));
}
