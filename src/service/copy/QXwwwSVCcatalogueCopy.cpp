// The catalogue copy as the pages use it.
#include "copy/QXwwwSVCcatalogueCopy.h"

#include <utility>


TCatalogueCopy::TCatalogueCopy(const std::filesystem::path& aFile, const TWebSettings& aWeb, TStoreLog aLog,
                               THarvestHooks aHarvest, std::chrono::milliseconds aPause,
                               TVocabularyOptions aWords) {
  // Off: every pointer stays null, so Enabled, Writer, Reader, Vocabulary and Harvest report no
  // copy and Counts returns empty stats.
  if (!aWeb.StoreEnabled) {
    // Switched off: nothing of the catalogue stays on this machine.
    TQXstore::Delete(aFile);
    return;
  }
  zCounts = std::make_shared<TStoreCounts>();
  TStoreOptions options;
  options.File = aFile;
  options.MaxTitles = aWeb.StoreMaxRecords;
  options.Log = aLog;
  // Only the writer gets zCounts, so Counts and Full show what it publishes; the reader gets none.
  options.Counts = zCounts;
  zWriter = std::make_unique<TQXstoreWriter>(options);
  options.Role = TStoreRole::Read;
  options.Counts = nullptr;
  zReader = std::make_unique<TQXstore>(options);
  zVocabulary = std::make_unique<TStoreVocabulary>(*zReader, std::move(aWords));
  if (aWeb.HarvestEnabled && aHarvest.Fetch) {
    THarvestSettings settings;
    settings.Rate = aWeb.HarvestRate;
    settings.Gap = aWeb.HarvestGap;
    settings.EveryHours = aWeb.HarvestEveryHours;
    settings.Pause = aPause;
    // Any PageAsking the caller set is replaced by this object's counter, which TAsking raises and
    // lowers.
    aHarvest.PageAsking = [this] { return zPagesAsking.load() > 0; };
    // A harvest without its own log writes to the copy's.
    if (!aHarvest.Log) aHarvest.Log = aLog;
    zHarvest = std::make_unique<TQXharvest>(settings, std::move(aHarvest), *zWriter, *zReader);
  }
}

TCatalogueCopy::~TCatalogueCopy() = default;

TStoreStats TCatalogueCopy::Counts() const {
  if (!zCounts) return {};
  return {zCounts->Titles.load(), zCounts->Newest.load()};
}
