// File answers: a file below the web root, a cover or photo from the images
// folder ("/cover/NAME", "/photo/NAME"), or the placeholder "empty.<ext>" of
// the web root for an image that is not there. Each file is sent from an
// open descriptor with a content type from its extension, its caching
// policy and validators, and its gzip form when the reader takes it. Small
// files of the web root (the site's style sheets, scripts and pictures) are
// kept in memory while a stat() shows them unchanged, as a web server's
// open-file cache does.
//
// A path with a ".." part, or one whose links lead out of the folder it was
// found in, is refused (404). Names are tried as asked first, then in lower
// case (file systems here tell case apart; QR images and covers are named
// in mixed case).
//
// Ownership: the service object owns one instance, set up by its start-up
// steps. Thread-safety: Answer may run on several polling threads at once
// (the folders are fixed at construction; the gzip cache and the kept files
// have their own locks).
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "listener/QXwwwSVCanswer.h"
#include "wire/QXwwwSVCwireGzip.h"

class TFileAnswers {
 public:
  TFileAnswers() = default;
  TFileAnswers(const TFileAnswers&) = delete;
  TFileAnswers& operator=(const TFileAnswers&) = delete;

  // Files of aWebRoot and covers and photos of aImages. Links in the two
  // folder paths are resolved once, here. REQUIRES: no Answer runs (the
  // service sets them before its listener starts).
  void SetFolders(std::string aWebRoot, std::string aImages);

  // The answer for aFile (the request path, "/" and surrounding blanks
  // trimmed, its case kept): the file, 404 when refused, nothing when no
  // file answers to it (a page's word). A file's first answer after a
  // change compresses it on the calling polling thread (up to
  // kGzipMaxFileBytes); later ones come from the cache.
  std::optional<THTTPAnswer> Answer(const THTTPRequest& aRequest, const std::string& aFile);

 private:
  // A small file of the web root found as asked, kept whole with the status
  // it had: a repeated answer is one stat() and no open, read or close.
  struct TKeptFile {
    std::string Real;  // the path its links led to
    struct stat Info {};
    std::shared_ptr<const std::string> Bytes, Gzip;  // Gzip: null when not sent compressed
  };
  // The kept answer for aPath while its file is unchanged; nothing otherwise.
  std::optional<THTTPAnswer> xKeptAnswer(const THTTPRequest& aRequest, const std::string& aPath);
  void xKeep(const std::string& aPath, const TOpenFile& aFile);

  std::string zWebRoot, zImages;
  // The two folders with links resolved; empty when they could not be.
  std::filesystem::path zWebRootReal, zImagesReal;
  TGzipCache zGzip;
  std::mutex zKeptLock;
  std::unordered_map<std::string, TKeptFile> zKept;  // by the path asked for
};
