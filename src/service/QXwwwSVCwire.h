// What goes over the wire besides the content: gzip for text answers that
// the browser accepts it for, the caching policy and validators of files
// (304 for an unchanged one), and the headers every answer carries against
// content sniffing, injected scripts, framing by other sites and leaking a
// pupil's search text to other sites.
//
// TGzipCache keeps the compressed bytes of static files while they are
// unchanged (same size and modification time), so a style sheet is
// compressed once, not at every request. Thread-safe (one mutex); the
// listener's polling thread uses it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "QXwwwSVCanswer.h"

// Answers smaller than this are sent as they are: gzip would save little
// and cost a round of work on both sides.
inline constexpr std::size_t kGzipMinBytes = 1024;
// Files larger than this are not kept compressed (the web root holds style
// sheets and scripts of a few kilobytes).
inline constexpr std::size_t kGzipMaxFileBytes = 4 * 1024 * 1024;

// An HTTP date (IMF-fixdate); names are English whatever the locale.
std::string HTTPDate(time_t aTime);

// Whether the request's Accept-Encoding allows gzip (a "q=0" refuses it).
bool AcceptsGzip(const THTTPRequest& aRequest);
// Whether answers of aContentType are worth compressing (text, scripts,
// SVG, JSON, XML; not images).
bool IsCompressible(std::string_view aContentType);
// aData compressed as a gzip member (zlib, level 6). Throws
// std::runtime_error when zlib fails.
std::string GzipText(std::string_view aData);

// Compresses aAnswer's body when the request allows it and it is worth it,
// and says Vary: Accept-Encoding for every compressible answer.
void CompressBody(const THTTPRequest& aRequest, THTTPAnswer& aAnswer);

class TGzipCache {
 public:
  explicit TGzipCache(std::size_t aMaxFiles = 64) : zMaxFiles(aMaxFiles) {}
  // The gzip form of the open file aAnswer (FileSize bytes from offset 0)
  // identified by aPath, aSize and aModified: from the cache while the file
  // is unchanged, else read and compressed now. Null when it cannot be read
  // or is too large.
  std::shared_ptr<const std::string> Compressed(const std::string& aPath, int aFd,
                                                std::uint64_t aSize, std::int64_t aModified);

 private:
  struct TEntry {
    std::uint64_t Size = 0;
    std::int64_t Modified = 0;
    std::shared_ptr<const std::string> Gzip;
    std::list<std::string>::iterator Use;
  };
  const std::size_t zMaxFiles;
  std::mutex zLock;
  std::map<std::string, TEntry> zEntries;  // guarded by zLock
  std::list<std::string> zUse;             // guarded by zLock; most recent first
};

// The caching policy and validators of a static file answer: ETag and
// Last-Modified; "public, max-age=86400, must-revalidate" for the web
// root's files (style sheets, scripts, the logo and placeholders: a day,
// then asked for again, never served stale, so an edit staff make reaches
// every reader by the next day), "no-cache" for covers,
// photos and QR images (they change with the catalogue). A request whose
// If-None-Match (or, without it, If-Modified-Since) matches gets 304 with
// no body.
void CacheFileAnswer(const THTTPRequest& aRequest, THTTPAnswer& aAnswer, std::uint64_t aSize,
                     std::int64_t aModifiedNs, bool aChangesWithCatalogue);

// The headers every answer carries; aFrameOrigins lists the origins besides
// the catalogue's own that may frame its pages (blanks between them).
THTTPHeaders SecurityHeaders(std::string_view aFrameOrigins);

// Why a request that changes the service's state (/config) must be refused
// as coming from another site or through a proxy; "" when it may pass.
// Refused: a Sec-Fetch-Site other than same-origin or none; an Origin or
// Referer of another origin than the Host; a Host that is not a loopback
// name or address; a Forwarded or X-Forwarded-For header (a proxy's).
std::string CrossSiteReason(const THTTPRequest& aRequest);

// The reader's address for the page turns: the last address of
// X-Forwarded-For when the connection comes from one of aTrustedProxies
// (commas or blanks between them), else the connection's own address.
std::string ClientAddress(const THTTPRequest& aRequest, std::string_view aTrustedProxies);
