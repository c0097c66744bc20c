#include "listener/QXwwwSVCfiles.h"

#include <fcntl.h>
#include <microhttpd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <mutex>
#include <climits>
#include <system_error>

#include "wire/QXwwwSVCwireCache.h"
#include "kxLog.h"
#include "kxStrings.h"

namespace fs = std::filesystem;

namespace {

// Kept files: at most this large (bigger ones go out by sendfile), and this
// many (about 32 MiB at worst; a site has a few dozen).
constexpr std::uint64_t kKeptFileMaxBytes = 64 * 1024;
constexpr std::size_t kKeptFilesMax = 512;

struct TContentType {
  std::string_view Extension;
  std::string_view Type;
};

constexpr std::array<TContentType, 16> kContentTypes = {{
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".bmp", "image/bmp"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".txt", "text/plain; charset=utf-8"},
    {".json", "application/json"},
    {".xml", "application/xml"},
    {".woff2", "font/woff2"},
    {".webp", "image/webp"},
}};

// Placeholder kinds, tried in this order.
constexpr std::array<std::string_view, 4> kPlaceholderExtensions = {".png", ".jpg", ".bmp", ".gif"};

std::string ContentTypeOf(const fs::path& aFile) {
  const std::string extension = LowerCase(aFile.extension().string());
  for (const TContentType& entry : kContentTypes)
    if (entry.Extension == extension) return std::string(entry.Type);
  return "application/octet-stream";
}

// aPath opened for reading when it is a regular file (links followed);
// invalid otherwise. O_NONBLOCK: a FIFO put in the web root must not hold
// the listener's thread.
TOpenFile OpenRegular(const std::string& aPath) {
  TOpenFile file;
  file.Path = aPath;
  file.File = TFileHandle(open(aPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.File.Valid() || fstat(file.File.Get(), &file.Info) != 0 || !S_ISREG(file.Info.st_mode))
    file.File = TFileHandle();
  return file;
}

// aFolder/aName opened when that file exists, else aFolder/<aName in lower
// case> when that one does (names are matched as asked first: file systems
// here tell case apart, and QR images and covers are named in mixed case).
TOpenFile OpenExisting(const std::string& aFolder, const std::string& aName) {
  if (aName.empty()) return {};
  if (TOpenFile exact = OpenRegular(aFolder + "/" + aName); exact.File.Valid()) return exact;
  return OpenRegular(aFolder + "/" + LowerCase(aName));
}

// Where an open file's path and links led: the kernel's name for it (one
// look-up instead of resolving every component again); the resolved path
// when the kernel's name cannot be read.
std::string RealPathOf(const TOpenFile& aFile) {
  char link[PATH_MAX];
  const std::string proc = "/proc/self/fd/" + std::to_string(aFile.File.Get());
  const ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
  if (n > 0) return std::string(link, static_cast<std::size_t>(n));
  std::error_code ec;
  const fs::path real = fs::canonical(aFile.Path, ec);
  return ec ? std::string() : real.string();
}

// Whether aReal names something inside the folder aFolderReal (resolved).
bool IsInside(std::string_view aReal, const std::string& aFolderReal) {
  return !aFolderReal.empty() && aReal.size() > aFolderReal.size() + 1 &&
         aReal.starts_with(aFolderReal) && aReal[aFolderReal.size()] == '/';
}

// aFolder with its links resolved; empty when it cannot be.
fs::path Resolved(const std::string& aFolder) {
  std::error_code ec;
  fs::path real = fs::canonical(aFolder, ec);
  return ec ? fs::path() : real;
}

// aKnown, or aFolder resolved now when it could not be at start.
std::string ResolvedFolder(const fs::path& aKnown, const std::string& aFolder) {
  return (aKnown.empty() ? Resolved(aFolder) : aKnown).string();
}

// The open file aFile as an answer: its caching policy and validators (304
// when the reader's copy is current), and its gzip form (kept in aGzip
// while the file is unchanged) when the reader takes it.
THTTPAnswer FileAnswer(const THTTPRequest& aRequest, TOpenFile aFile, TGzipCache& aGzip,
                       TFileCaching aCaching) {
  const struct stat& info = aFile.Info;
  THTTPAnswer answer;
  answer.ContentType = ContentTypeOf(aFile.Path);
  answer.FileSize = static_cast<std::uint64_t>(info.st_size);
  answer.AddHeader(MHD_HTTP_HEADER_LAST_MODIFIED, HTTPDate(info.st_mtime));
  answer.File = std::move(aFile.File);
  const std::int64_t modifiedNs =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  CacheFileAnswer(aRequest, answer, answer.FileSize, modifiedNs, aCaching);
  if (!IsCompressible(answer.ContentType)) return answer;
  // The 304 says the same as the answer it stands for.
  answer.AddHeader("Vary", "Accept-Encoding");
  if (answer.Status == MHD_HTTP_NOT_MODIFIED) return answer;
  if (answer.FileSize < kGzipMinBytes || !AcceptsGzip(aRequest)) return answer;
  if (auto gzip = aGzip.Compressed(aFile.Path, answer.File.Get(), answer.FileSize, modifiedNs)) {
    answer.Kept = std::move(gzip);
    answer.File = TFileHandle();
    answer.FileSize = 0;
    answer.AddHeader("Content-Encoding", "gzip");
  }
  return answer;
}

// Whether aNow is still the file aKept was read from: the same file (device
// and inode, so a link changed to lead elsewhere is not), unchanged.
bool SameVersion(const struct stat& aNow, const struct stat& aKept) {
  return S_ISREG(aNow.st_mode) && aNow.st_dev == aKept.st_dev && aNow.st_ino == aKept.st_ino &&
         aNow.st_size == aKept.st_size && aNow.st_mtim.tv_sec == aKept.st_mtim.tv_sec &&
         aNow.st_mtim.tv_nsec == aKept.st_mtim.tv_nsec && aNow.st_ctim.tv_sec == aKept.st_ctim.tv_sec &&
         aNow.st_ctim.tv_nsec == aKept.st_ctim.tv_nsec;
}

// aFile's bytes when it is small enough to keep and reads whole.
std::shared_ptr<const std::string> ReadWhole(const TOpenFile& aFile) {
  const auto size = static_cast<std::uint64_t>(aFile.Info.st_size);
  if (size > kKeptFileMaxBytes) return nullptr;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(aFile.File.Get(), bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n <= 0) return nullptr;
    got += static_cast<std::size_t>(n);
  }
  return std::make_shared<const std::string>(std::move(bytes));
}

std::optional<THTTPAnswer> Refused(const std::string& aFile) {
  gLogger->Trace("Refused : " + aFile);
  return PlainAnswer(MHD_HTTP_NOT_FOUND, "Not Found");
}

}  // namespace

void TFileAnswers::SetFolders(std::string aWebRoot, std::string aImages) {
  zWebRoot = std::move(aWebRoot);
  zImages = std::move(aImages);
  zWebRootReal = Resolved(zWebRoot);
  zImagesReal = Resolved(zImages);
}

std::optional<THTTPAnswer> TFileAnswers::Answer(const THTTPRequest& aRequest, const std::string& aFile) {
  std::string word = ReplaceAll(aFile, "\\", "/");
  for (const std::string& part : SplitString(word, "/"))
    if (part == "..") return Refused(aFile);
  const std::string candidate = zWebRoot + "/" + word;
  const std::size_t slash = candidate.rfind('/');
  const std::string folderPart = candidate.substr(0, slash);
  const std::string fileName = candidate.substr(slash + 1);
  const std::size_t dot = fileName.rfind('.');
  const std::string extension = dot == std::string::npos ? "" : fileName.substr(dot);
  TTraceScope trace("CheckFile : " + candidate);

  if (std::optional<THTTPAnswer> kept = xKeptAnswer(aRequest, candidate)) return kept;

  TFileCaching caching = TFileCaching::Daily;
  bool fromImages = false;
  TOpenFile file = OpenExisting(zWebRoot, word);
  const bool asAsked = file.File.Valid() && file.Path == candidate;
  if (!file.File.Valid()) {
    const std::string folderName = fs::path(folderPart).filename().string();
    if (SameText(folderName, "cover") || SameText(folderName, "photo")) {
      file = OpenExisting(zImages, fileName);
      fromImages = true;
      caching = TFileCaching::Revalidate;
    }
  }
  if (!file.File.Valid()) {
    for (const std::string_view kind : kPlaceholderExtensions) {
      if (!SameText(extension, kind)) continue;
      file = OpenRegular(zWebRoot + "/empty" + std::string(kind));
      fromImages = false;
      caching = TFileCaching::Placeholder;
      break;
    }
  }
  if (!file.File.Valid()) return std::nullopt;
  // Links are followed, but never out of the folder the file was found in.
  const std::string real = RealPathOf(file);
  const std::string folder =
      fromImages ? ResolvedFolder(zImagesReal, zImages) : ResolvedFolder(zWebRootReal, zWebRoot);
  if (!IsInside(real, folder)) return Refused(aFile);
  file.Path = real;
  gLogger->Trace("Serving File : " + real);
  if (asAsked) xKeep(candidate, file);
  return FileAnswer(aRequest, std::move(file), zGzip, caching);
}

std::optional<THTTPAnswer> TFileAnswers::xKeptAnswer(const THTTPRequest& aRequest, const std::string& aPath) {
  TKeptFile kept;
  {
    std::scoped_lock lock(zKeptLock);
    const auto found = zKept.find(aPath);
    if (found == zKept.end()) return std::nullopt;
    kept = found->second;
  }
  struct stat now {};
  if (stat(aPath.c_str(), &now) != 0 || !SameVersion(now, kept.Info)) return std::nullopt;
  gLogger->Trace("Serving File : " + kept.Real);
  THTTPAnswer answer;
  answer.ContentType = ContentTypeOf(kept.Real);
  answer.AddHeader(MHD_HTTP_HEADER_LAST_MODIFIED, HTTPDate(kept.Info.st_mtime));
  answer.Kept = kept.Bytes;
  const std::int64_t modifiedNs =
      static_cast<std::int64_t>(kept.Info.st_mtim.tv_sec) * 1'000'000'000 + kept.Info.st_mtim.tv_nsec;
  CacheFileAnswer(aRequest, answer, kept.Bytes->size(), modifiedNs, TFileCaching::Daily);
  if (!IsCompressible(answer.ContentType)) return answer;
  answer.AddHeader("Vary", "Accept-Encoding");
  if (answer.Status == MHD_HTTP_NOT_MODIFIED || !kept.Gzip || !AcceptsGzip(aRequest)) return answer;
  answer.Kept = kept.Gzip;
  answer.AddHeader("Content-Encoding", "gzip");
  return answer;
}

void TFileAnswers::xKeep(const std::string& aPath, const TOpenFile& aFile) {
  TKeptFile kept;
  kept.Bytes = ReadWhole(aFile);
  if (!kept.Bytes) return;
  kept.Real = aFile.Path;
  kept.Info = aFile.Info;
  if (IsCompressible(ContentTypeOf(aFile.Path)) && kept.Bytes->size() >= kGzipMinBytes) {
    const std::int64_t modifiedNs =
        static_cast<std::int64_t>(aFile.Info.st_mtim.tv_sec) * 1'000'000'000 + aFile.Info.st_mtim.tv_nsec;
    kept.Gzip = zGzip.Compressed(aFile.Path, aFile.File.Get(), kept.Bytes->size(), modifiedNs);
  }
  std::scoped_lock lock(zKeptLock);
  // Bounded: a web root with more small files than this starts afresh.
  if (zKept.size() >= kKeptFilesMax && !zKept.contains(aPath)) zKept.clear();
  zKept[aPath] = std::move(kept);
}
