// The request router: a file below the web root, a cover or photo from the
// images folder, a placeholder image, or a page chosen by the command word
// from the route table.
#include <fcntl.h>
#include <microhttpd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>

#include "QXwwwSVCserver.h"
#include "QXwwwSVCwire.h"
#include "kxApplicationInfo.h"
#include "kxLog.h"
#include "kxStrings.h"

namespace fs = std::filesystem;

namespace {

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

std::string ResolvedFolder(const fs::path& aKnown, const std::string& aFolder) {
  if (!aKnown.empty()) return aKnown.string();
  std::error_code ec;
  const fs::path real = fs::canonical(aFolder, ec);
  return ec ? std::string() : real.string();
}

bool IsLoopback(std::string_view aPeer) {
  return aPeer.starts_with("127.") || aPeer == "::1" || aPeer.starts_with("::ffff:127.");
}

// The open file aFile as an answer: its caching policy and validators (304
// when the reader's copy is current), and its gzip form (kept in aGzip
// while the file is unchanged) when the reader takes it.
THTTPAnswer FileAnswer(const THTTPRequest& aRequest, TOpenFile aFile, TGzipCache& aGzip,
                       bool aChangesWithCatalogue) {
  const struct stat& info = aFile.Info;
  THTTPAnswer answer;
  answer.ContentType = ContentTypeOf(aFile.Path);
  answer.FileSize = static_cast<std::uint64_t>(info.st_size);
  answer.AddHeader(MHD_HTTP_HEADER_LAST_MODIFIED, HTTPDate(info.st_mtime));
  answer.File = std::move(aFile.File);
  const std::int64_t modifiedNs =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  CacheFileAnswer(aRequest, answer, answer.FileSize, modifiedNs, aChangesWithCatalogue);
  if (answer.Status == MHD_HTTP_NOT_MODIFIED || !IsCompressible(answer.ContentType)) return answer;
  answer.AddHeader("Vary", "Accept-Encoding");
  if (answer.FileSize < kGzipMinBytes || !AcceptsGzip(aRequest)) return answer;
  if (auto gzip = aGzip.Compressed(aFile.Path, answer.File.Get(), answer.FileSize, modifiedNs)) {
    answer.Body = *gzip;
    answer.File = TFileHandle();
    answer.FileSize = 0;
    answer.AddHeader("Content-Encoding", "gzip");
  }
  return answer;
}

// The path part of a request target, percent-decoded.
std::string DecodedPath(std::string_view aPath) {
  std::string path(aPath);
  path.resize(MHD_http_unescape(path.data()));
  return path;
}

// A request target taken apart as the router needs it.
struct TTargetParts {
  std::string Path;   // percent-decoded
  std::string Query;  // as received
  std::string Word;   // the command word: lower case, trimmed, no leading "/"
  std::string File;   // the path trimmed, no leading "/", its case kept
};

TTargetParts SplitTarget(std::string_view aTarget) {
  TTargetParts parts;
  const std::size_t question = aTarget.find('?');
  parts.Path = DecodedPath(aTarget.substr(0, question));
  if (question != std::string_view::npos) parts.Query = aTarget.substr(question + 1);
  parts.File = Trim(parts.Path);
  if (parts.File.starts_with("/")) parts.File.erase(0, 1);
  parts.Word = LowerCase(parts.File);
  return parts;
}

}  // namespace

THTTPAnswer TQX8_WWWservice::xHealthAnswer() const {
  const TQXbreaker::TSnapshot health = zBreaker.Snapshot();
  const bool stopping = zStopping.stop_requested();
  const bool up = health.Answering && health.State == TQXbreaker::TState::Closed && !stopping;
  auto time = [](std::chrono::system_clock::time_point aWhen) -> std::string {
    if (aWhen == std::chrono::system_clock::time_point{}) return "null";
    const time_t seconds = std::chrono::system_clock::to_time_t(aWhen);
    tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "\"%Y-%m-%dT%H:%M:%SZ\"", &parts);
    return text;
  };
  std::string body = "{\"service\":\"";
  body.append(stopping ? "stopping" : "running");
  body.append("\",\"mainServer\":\"").append(health.Answering ? "answering" : "not answering");
  body.append("\",\"since\":").append(time(health.Since));
  body.append(",\"lastRefresh\":").append(time(health.LastRefresh));
  body.append(",\"breaker\":\"").append(BreakerStateText(health.State));
  body.append("\",\"version\":\"" QX_VERSION "\"}\n");
  THTTPAnswer answer;
  answer.Status = up ? MHD_HTTP_OK : MHD_HTTP_SERVICE_UNAVAILABLE;
  answer.ContentType = "application/json";
  answer.AddHeader(MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  answer.Body = std::move(body);
  return answer;
}

TQX8_WWWservice::TFileCheck TQX8_WWWservice::CheckFile(const std::string& aWord,
                                                      TFoundFile& aFound) const {
  std::string word = ReplaceAll(aWord, "\\", "/");
  for (const std::string& part : SplitString(word, "/"))
    if (part == "..") return TFileCheck::Refused;
  std::string candidate = zWWWpath + "/" + word;
  const std::size_t slash = candidate.rfind('/');
  const std::string folderPart = candidate.substr(0, slash);
  const std::string fileName = candidate.substr(slash + 1);
  const std::size_t dot = fileName.rfind('.');
  const std::string extension = dot == std::string::npos ? "" : fileName.substr(dot);
  TTraceScope trace("CheckFile : " + candidate);

  bool fromImages = false;
  TOpenFile file = OpenExisting(zWWWpath, word);
  if (!file.File.Valid()) {
    const std::string folderName = fs::path(folderPart).filename().string();
    if (SameText(folderName, "cover") || SameText(folderName, "photo")) {
      file = OpenExisting(gAppInfo->FolderImage(), fileName);
      fromImages = true;
    }
  }
  if (!file.File.Valid()) {
    for (const std::string_view kind : kPlaceholderExtensions) {
      if (!SameText(extension, kind)) continue;
      file = OpenRegular(zWWWpath + "/empty" + std::string(kind));
      fromImages = false;
      break;
    }
  }
  if (!file.File.Valid()) return TFileCheck::None;
  // Links are followed, but never out of the folder the file was found in.
  const std::string real = RealPathOf(file);
  const std::string folder =
      fromImages ? ResolvedFolder(zImagesReal, gAppInfo->FolderImage()) : ResolvedFolder(zWWWreal, zWWWpath);
  if (!IsInside(real, folder)) return TFileCheck::Refused;
  file.Path = real;
  aFound.Open = std::move(file);
  aFound.FromImages = fromImages;
  return TFileCheck::File;
}

std::vector<TQX8_WWWservice::TRoute> TQX8_WWWservice::xRoutes() {
  auto member = [this](THTTPAnswer (TQX8_WWWservice::*aBuild)(const TPageRequest&)) {
    return [this, aBuild](const TPageRequest& aRequest) { return (this->*aBuild)(aRequest); };
  };
  return {
      {"", zPages.Search},
      {"search", zPages.Search},
      {"find", zPages.Search},
      {"logout", zPages.Search},
      {"clear", zPages.Search},
      {"config", member(&TQX8_WWWservice::DoConfigPage), true},  // loopback, same site only
      {"login", member(&TQX8_WWWservice::DoLoginPage)},
      {"detail", zPages.Detail},
      {"circpat", member(&TQX8_WWWservice::DoCircPatPage)},
      {"circres", member(&TQX8_WWWservice::DoCircResPage)},
  };
}

std::optional<THTTPAnswer> TQX8_WWWservice::DispatchNow(THTTPRequest& aRequest) {
  try {
    const TTargetParts target = SplitTarget(aRequest.Target);
    if (target.Path.find('\0') != std::string::npos)
      return PlainAnswer(MHD_HTTP_NOT_FOUND, "Not Found");
    // Before the files: a file named "health" in the web root must not
    // hide the answer that monitoring polls.
    if (target.Word == "health") return xHealthAnswer();
    // Files are looked up with the case of the request (CheckFile falls back
    // to lower case); the command word ignores it.
    TFoundFile found;
    switch (CheckFile(target.File, found)) {
      case TFileCheck::Refused:
        gLogger->Trace("Refused : " + target.Path);
        return PlainAnswer(MHD_HTTP_NOT_FOUND, "Not Found");
      case TFileCheck::File:
        gLogger->Trace("Serving File : " + found.Open.Path);
        return FileAnswer(aRequest, std::move(found.Open), zGzip, found.FromImages);
      case TFileCheck::None:
        break;
    }
    for (const TRoute& route : zRoutes) {
      if (route.Word != target.Word || !route.ChangesState) continue;
      if (!IsLoopback(aRequest.Peer)) return PlainAnswer(MHD_HTTP_FORBIDDEN, "Forbidden");
      if (const std::string why = CrossSiteReason(aRequest); !why.empty()) {
        gLogger->Log("Refused /" + target.Word + " from " + aRequest.Peer + " : " + why);
        return PlainAnswer(MHD_HTTP_FORBIDDEN, "Forbidden");
      }
    }
    aRequest.Client = ClientAddress(aRequest, WebSettings()->TrustedProxies);
    return std::nullopt;
  } catch (const std::exception& e) {
    gLogger->Log("Request failed : " + aRequest.Target + " : " + e.what());
  } catch (...) {
  }
  return PlainAnswer(MHD_HTTP_INTERNAL_SERVER_ERROR, "Internal Server Error");
}

THTTPAnswer TQX8_WWWservice::HTTPSvrCommandGet(const THTTPRequest& aRequest, std::stop_token aStop) {
  THTTPRequest request = aRequest;
  if (std::optional<THTTPAnswer> now = DispatchNow(request)) return std::move(*now);
  return xPageAnswer(request, aStop);
}

THTTPAnswer TQX8_WWWservice::xPageAnswer(const THTTPRequest& aRequest, std::stop_token aStop) {
  try {
    THTTPAnswer answer = xPage(aRequest, aStop);
    // Pages show availability, which must be current at every view.
    if (!answer.HasHeader("Cache-Control")) answer.AddHeader("Cache-Control", "no-cache");
    CompressBody(aRequest, answer);
    return answer;
  } catch (const std::exception& e) {
    gLogger->Log("Request failed : " + aRequest.Target + " : " + e.what());
  } catch (...) {
  }
  return PlainAnswer(MHD_HTTP_INTERNAL_SERVER_ERROR, "Internal Server Error");
}

THTTPAnswer TQX8_WWWservice::xPage(const THTTPRequest& aRequest, std::stop_token aStop) {
  const TTargetParts target = SplitTarget(aRequest.Target);
  TPageRequest request;
  request.Command = target.Word;
  request.Params = SplitString(Trim(target.Query), "&");
  {
    std::scoped_lock lock(zAddressLock);
    request.QXhost = zQXhost;
    request.QXport = zQXport;
    request.Web = zWeb;
  }
  request.WWWpath = zWWWpath;
  request.Stop = aStop;
  request.Breaker = &zBreaker;
  for (const TRoute& route : zRoutes)
    if (route.Word == request.Command) return route.Build(request);
  // Any other word: an empty answer.
  return THTTPAnswer{};
}
