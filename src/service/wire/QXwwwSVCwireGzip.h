// Compression on the wire: gzip for text answers that the browser accepts
// it for. TGzipCache keeps the compressed bytes of static files while they
// are unchanged (same size and modification time), so a style sheet is
// compressed once, not at every request. Thread-safe (one mutex); the
// listener's polling threads use it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "listener/QXwwwSVCanswer.h"

// Answers smaller than this are sent as they are: gzip would save little
// and cost a round of work on both sides.
inline constexpr std::size_t kGzipMinBytes = 1024;
// Files larger than this are not kept compressed (the web root holds style
// sheets and scripts of a few kilobytes).
inline constexpr std::size_t kGzipMaxFileBytes = 4 * 1024 * 1024;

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
