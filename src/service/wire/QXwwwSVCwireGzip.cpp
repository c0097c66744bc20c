/*
 * Decides whether an answer is sent gzipped and keeps compressed copies of static files.
 * CompressBody handles answers whose body is in memory: IsCompressible checks the content type,
 * the size is checked against kGzipMinBytes, AcceptsGzip checks the request, and GzipText
 * compresses in one zlib call. File answers are left to TGzipCache. It keys compressed bytes by
 * path and keeps them while size and modification time still match. Its map and its use list are
 * changed together under zLock. The lock is not held while a file is read and compressed, so two
 * threads may compress the same file at once.
 */
#include "wire/QXwwwSVCwireGzip.h"

#include <unistd.h>
#include <zlib.h>

#include <stdexcept>

#include "kxStrings.h"

bool AcceptsGzip(const THTTPRequest& aRequest) {
  for (const std::string& item : HeaderTokens(aRequest.Header("Accept-Encoding"))) {
    const std::size_t semicolon = item.find(';');
    const std::string coding = LowerCase(Trim(item.substr(0, semicolon)));
    // Only the first token naming gzip or * is looked at, and it decides: "gzip;q=0, *" is refused
    // at gzip.
    if (coding != "gzip" && coding != "*") continue;
    if (semicolon == std::string::npos) return true;
    // Blanks are removed and case is lowered, so "Q = 0" is a refusal. Any other parameter, such
    // as q=0.5, counts as acceptance.
    const std::string parameter = ReplaceAll(LowerCase(item.substr(semicolon + 1)), " ", "");
    return !(parameter == "q=0" || parameter == "q=0.0" || parameter == "q=0.00" ||
             parameter == "q=0.000");
  }
  return false;
}

bool IsCompressible(std::string_view aContentType) {
  // A prefix test, so parameters such as "; charset=utf-8" and upper case in the type still match.
  const std::string type = LowerCase(aContentType);
  return type.starts_with("text/") || type.starts_with("application/json") ||
         type.starts_with("application/xml") || type.starts_with("image/svg+xml") ||
         type.starts_with("application/javascript");
}

std::string GzipText(std::string_view aData) {
  z_stream stream{};
  // 15 + 16: a gzip member rather than a bare zlib stream.
  if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: cannot start");
  // deflateBound gives the largest output these settings can make from this input, so one Z_FINISH
  // call can always finish into this buffer; it is trimmed after.
  std::string out(deflateBound(&stream, static_cast<uLong>(aData.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aData.data()));
  stream.avail_in = static_cast<uInt>(aData.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  // total_out is read before deflateEnd frees the stream. deflateEnd runs before the check, so a
  // failure frees the stream too.
  const std::size_t written = stream.total_out;
  deflateEnd(&stream);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip: cannot compress");
  out.resize(written);
  return out;
}

void CompressBody(const THTTPRequest& aRequest, THTTPAnswer& aAnswer) {
  if (!IsCompressible(aAnswer.ContentType)) return;
  // Vary is added before the size and acceptance checks, so a shared cache learns that the answer
  // depends on Accept-Encoding even when this reply goes out plain.
  aAnswer.AddHeader("Vary", "Accept-Encoding");
  if (aAnswer.File.Valid() || aAnswer.Body.size() < kGzipMinBytes || !AcceptsGzip(aRequest)) return;
  aAnswer.Body = GzipText(aAnswer.Body);
  aAnswer.AddHeader("Content-Encoding", "gzip");
}

std::shared_ptr<const std::string> TGzipCache::Compressed(const std::string& aPath, int aFd,
                                                          std::uint64_t aSize,
                                                          std::int64_t aModified) {
  {
    // This scope ends the lock before the file is read, so other threads are not held up during
    // the read and the compression.
    std::scoped_lock lock(zLock);
    if (auto it = zEntries.find(aPath); it != zEntries.end()) {
      // A hit needs both size and time equal. splice moves the node to the front without
      // invalidating the iterator the entry keeps.
      if (it->second.Size == aSize && it->second.Modified == aModified) {
        zUse.splice(zUse.begin(), zUse, it->second.Use);
        return it->second.Gzip;
      }
      // A stale entry is dropped at once, so a failed read below leaves no old copy behind.
      zUse.erase(it->second.Use);
      zEntries.erase(it);
    }
  }
  if (aSize > kGzipMaxFileBytes) return nullptr;
  std::string data(aSize, '\0');
  std::size_t done = 0;
  while (done < data.size()) {
    // pread leaves the descriptor's file position unchanged, so the caller can still send the file
    // from it.
    const ssize_t n = pread(aFd, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n <= 0) return nullptr;  // shorter than it said: changed meanwhile
    done += static_cast<std::size_t>(n);
  }
  auto gzip = std::make_shared<const std::string>(GzipText(data));
  std::scoped_lock lock(zLock);
  // Another thread may have stored this path meanwhile; its entry is kept, and this result is
  // returned uncached.
  if (zEntries.count(aPath) == 0) {
    zUse.push_front(aPath);
    zEntries[aPath] = TEntry{aSize, aModified, gzip, zUse.begin()};
    // With the default limit of 64, the 65th path evicts the least recently used one, at the back
    // of the list.
    if (zEntries.size() > zMaxFiles) {
      zEntries.erase(zUse.back());
      zUse.pop_back();
    }
  }
  return gzip;
}
