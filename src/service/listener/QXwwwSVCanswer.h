// THTTPRequest and THTTPAnswer: one request as the router and the page
// builders see it, and the answer they give back, which carries its own
// status, content type and headers, so a builder says 503 or adds a header
// without the listener knowing. Plain values: each belongs to one request.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kxFiles.h"

using THTTPHeaders = std::vector<std::pair<std::string, std::string>>;

// One request as the router sees it.
struct THTTPRequest {
  std::string Method;  // "GET" or "HEAD"
  std::string Target;  // the request target exactly as received (not decoded)
  std::string Peer;    // the connection's IP address as text
  // Whose turn a queued page request takes: the reader's address. The
  // dispatcher may set it (behind a trusted proxy); empty means Peer.
  std::string Client;
  THTTPHeaders Headers;  // as received, in order

  // The first header named aName (any case); "" when there is none.
  std::string Header(std::string_view aName) const;
  bool HasHeader(std::string_view aName) const;
};

// The answer to one request: either Body or an open File of FileSize bytes,
// with its status, content type and any further headers, sent as they are.
struct THTTPAnswer {
  unsigned Status = 200;
  std::string ContentType = "text/html; charset=utf-8";
  THTTPHeaders Headers;
  std::string Body;
  TFileHandle File;
  std::uint64_t FileSize = 0;
  // A body kept by a cache and sent without a copy (Body and File unused).
  std::shared_ptr<const std::string> Kept;

  void AddHeader(std::string_view aName, std::string_view aValue) {
    Headers.emplace_back(aName, aValue);
  }
  // The first header named aName (any case); "" when there is none.
  std::string Header(std::string_view aName) const;
  bool HasHeader(std::string_view aName) const;
};

// A regular file opened for an answer, with its status when opened.
struct TOpenFile {
  std::string Path;
  TFileHandle File;
  struct stat Info {};
};

// The items of a comma-separated header value, trimmed, empty ones left out.
std::vector<std::string> HeaderTokens(std::string_view aValue);

// Plain-text answers of the listener itself.
THTTPAnswer PlainAnswer(unsigned aStatus, std::string_view aText);
