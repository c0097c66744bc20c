// The catalogue copy as the pages use it, and the notice of a page answered
// from it.
#include "QXwwwSVCcatalogueCopy.h"

#include <utility>

#include "QXwwwSVCpageParts.h"
#include "kxDateTime.h"
#include "kxHTML.h"
#include "kxMessages.h"

// Only Reuse is set. A zero or negative ReplyReuseSeconds gives no reuse window (−5 gives 0 s, 30
// gives 30 s).
TQXsharedRequests::TLimits SharedLimits(const TWebSettings& aWeb) {
  TQXsharedRequests::TLimits limits;
  limits.Reuse = std::chrono::seconds(aWeb.ReplyReuseSeconds > 0 ? aWeb.ReplyReuseSeconds : 0);
  return limits;
}

TCatalogueCopy::TCatalogueCopy(const std::filesystem::path& aFile, const TWebSettings& aWeb,
                               TStoreLog aLog)
    : zShared(SharedLimits(aWeb)) {
  // When the copy is off, zWriter and zReader stay null, so Enabled() is false and Writer() and
  // Reader() return null.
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
  // The same options are reused, with only the role switched to Read, and the writer is built
  // first.
  options.Role = TStoreRole::Read;
  zReader = std::make_unique<TQXstore>(options);
}

void TCatalogueCopy::SetWebSettings(const TWebSettings& aWeb) { zShared.SetLimits(SharedLimits(aWeb)); }

std::string CopyNotice(std::int64_t aNewest) {
  const TDateTime when = DateTimeFromUnix(static_cast<std::time_t>(aNewest));
  const std::string stamp = FormatDateTimeShort(when);  // "d MMM yyyy  hh:nn"
  // The stamp has the shape "d MMM yyyy  hh:nn", and the double space splits it into the date and
  // the time for %1$s and %2$s.
  const std::size_t gap = stamp.rfind("  ");
  return TrFormat(Tr("The library catalogue is not answering at the moment. These titles come from a copy "
                     "made on %1$s at %2$s; whether a copy is on the shelf may have changed since."),
                  {stamp.substr(0, gap), stamp.substr(gap + 2)});
}

std::string CopyNoticeSection(std::int64_t aNewest) {
  // The translated notice is HTML-escaped before it is wrapped in markup.
  return "<section><p>" + HTMLtext(CopyNotice(aNewest)) + "</p></section>";
}
