// Caching on the wire: HTTP dates, and the caching policy and validators of
// file answers (ETag, Last-Modified, 304 for a copy the reader has).
// Stateless; any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "listener/QXwwwSVCanswer.h"

// An HTTP date (IMF-fixdate); names are English whatever the locale.
std::string HTTPDate(time_t aTime);

// How long a reader may keep a file answer.
enum class TFileCaching {
  // The web root's files (style sheets, scripts, the logo): "public,
  // max-age=86400, must-revalidate": a day, then asked for again, never
  // served stale, so an edit staff make reaches every reader by the next day.
  Daily,
  // Covers, photos and QR images change with the catalogue: "no-cache".
  Revalidate,
  // A placeholder answered for a cover or photo that is not there yet:
  // "no-cache", with a validator that no real file can have, so the real
  // cover replaces it at the next view.
  Placeholder,
};

// Adds the caching policy and validators (ETag, from aSize and aModifiedNs)
// to a file answer. A request whose If-None-Match (or, without it,
// If-Modified-Since) matches gets 304 with no body.
void CacheFileAnswer(const THTTPRequest& aRequest, THTTPAnswer& aAnswer, std::uint64_t aSize,
                     std::int64_t aModifiedNs, TFileCaching aCaching);
