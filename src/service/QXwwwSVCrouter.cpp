// The request router: a file below the web root, a cover or photo from the
// images folder, a placeholder image, or a page chosen by the command word.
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

// An HTTP date (RFC 9110 IMF-fixdate); names are English whatever the locale.
std::string HTTPDate(time_t aTime) {
  static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  tm parts{};
  gmtime_r(&aTime, &parts);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday],
                parts.tm_mday, kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour,
                parts.tm_min, parts.tm_sec);
  return text;
}

// The regular file aFile, links followed, when it lies inside aFolder (also
// after resolving links); empty otherwise.
fs::path FileInside(const fs::path& aFile, const fs::path& aFolder) {
  std::error_code ec;
  const fs::path file = fs::canonical(aFile, ec);
  if (ec) return {};
  const fs::path folder = fs::canonical(aFolder, ec);
  if (ec) return {};
  const auto [inFolder, inFile] =
      std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  if (inFolder != folder.end() || inFile == file.end()) return {};
  return file;
}

bool IsFile(const std::string& aPath) {
  std::error_code ec;
  return fs::is_regular_file(aPath, ec);
}

// aFolder/aName when that file exists, else aFolder/<aName in lower case>
// when that one does (names are matched as asked first: file systems here
// tell case apart, and QR images and covers are named in mixed case); "".
std::string ExistingFile(const std::string& aFolder, const std::string& aName) {
  if (aName.empty()) return {};
  if (std::string exact = aFolder + "/" + aName; IsFile(exact)) return exact;
  if (std::string lower = aFolder + "/" + LowerCase(aName); IsFile(lower)) return lower;
  return {};
}

bool IsLoopback(std::string_view aPeer) {
  return aPeer.starts_with("127.") || aPeer == "::1" || aPeer.starts_with("::ffff:127.");
}

// The file at aPath, opened now, as an answer.
THTTPAnswer FileAnswer(const std::string& aPath) {
  TFileHandle file(open(aPath.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!file.Valid() || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
    throw std::runtime_error("cannot send " + aPath);
  THTTPAnswer answer;
  answer.ContentType = ContentTypeOf(aPath);
  answer.FileSize = static_cast<std::uint64_t>(info.st_size);
  answer.LastModified = HTTPDate(info.st_mtime);
  answer.File = std::move(file);
  return answer;
}

// The path part of a request target, percent-decoded.
std::string DecodedPath(std::string_view aPath) {
  std::string path(aPath);
  path.resize(MHD_http_unescape(path.data()));
  return path;
}

}  // namespace

TQX8_WWWservice::TFileCheck TQX8_WWWservice::CheckFile(std::string& aWord) const {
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

  fs::path root = zWWWpath;
  candidate = ExistingFile(zWWWpath, word);
  bool found = !candidate.empty();
  if (!found) {
    const std::string folderName = fs::path(folderPart).filename().string();
    if (SameText(folderName, "cover") || SameText(folderName, "photo")) {
      candidate = ExistingFile(gAppInfo->FolderImage(), fileName);
      root = gAppInfo->FolderImage();
      found = !candidate.empty();
    }
  }
  if (!found) {
    for (const std::string_view kind : kPlaceholderExtensions) {
      if (!SameText(extension, kind)) continue;
      candidate = zWWWpath + "/empty" + std::string(kind);
      root = zWWWpath;
      found = IsFile(candidate);
      break;
    }
  }
  if (!found) return TFileCheck::None;
  const fs::path inside = FileInside(candidate, root);
  if (inside.empty()) return TFileCheck::Refused;
  aWord = inside.string();
  return TFileCheck::File;
}

THTTPAnswer TQX8_WWWservice::HTTPSvrCommandGet(const THTTPRequest& aRequest) {
  std::unique_lock lock(zLock);
  try {
    return xRoute(aRequest);
  } catch (const std::exception& e) {
    gLogger->Log("Request failed : " + aRequest.Target + " : " + e.what());
  } catch (...) {
  }
  return PlainAnswer(MHD_HTTP_INTERNAL_SERVER_ERROR, "Internal Server Error");
}

THTTPAnswer TQX8_WWWservice::xRoute(const THTTPRequest& aRequest) {
  const std::string_view target = aRequest.Target;
  const std::size_t question = target.find('?');
  const std::string path = DecodedPath(target.substr(0, question));
  const std::string query =
      question == std::string_view::npos ? "" : std::string(target.substr(question + 1));
  if (path.find('\0') != std::string::npos) return PlainAnswer(MHD_HTTP_NOT_FOUND, "Not Found");

  std::string word = LowerCase(Trim(path));
  if (word.starts_with("/")) word.erase(0, 1);

  // Files are looked up with the case of the request (CheckFile falls back
  // to lower case); the command word ignores it.
  std::string file = Trim(path);
  if (file.starts_with("/")) file.erase(0, 1);
  switch (CheckFile(file)) {
    case TFileCheck::Refused:
      gLogger->Trace("Refused : " + path);
      return PlainAnswer(MHD_HTTP_NOT_FOUND, "Not Found");
    case TFileCheck::File:
      gLogger->Trace("Serving File : " + file);
      return FileAnswer(file);
    case TFileCheck::None:
      break;
  }

  TPageRequest request;
  request.Command = word;
  request.Params = SplitString(Trim(query), "&");
  request.QXhost = QXhost();
  request.QXport = QXport();
  request.WWWpath = zWWWpath;

  THTTPAnswer answer;
  if (word.empty() || word == "search" || word == "find" || word == "logout" || word == "clear") {
    answer.Body = zPages.Search(request);
  } else if (word == "config") {
    if (!IsLoopback(aRequest.Peer)) return PlainAnswer(MHD_HTTP_FORBIDDEN, "Forbidden");
    answer.Body = DoConfigPage(aRequest);
  } else if (word == "login") {
    answer.Body = DoLoginPage();
  } else if (word == "detail") {
    answer.Body = zPages.Detail(request);
  } else if (word == "circpat") {
    answer.Body = DoCircPatPage();
  } else if (word == "circres") {
    answer.Body = DoCircResPage();
  }
  return answer;
}
