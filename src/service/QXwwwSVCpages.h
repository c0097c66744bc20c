// What the router hands to a page builder, and the builders of the catalogue
// pages. The router (QXwwwSVCserver) fills one TPageRequest per request and
// holds the service's lock while a builder runs, so builders run one at a
// time; they read the process-wide objects (gComms, gSvrInfo, gAppInfo and
// the search settings) and keep nothing between requests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TPageRequest {
  std::string Command;              // command word: lower case, trimmed, no leading "/"
  std::vector<std::string> Params;  // the raw query split at every "&", not decoded
  std::string QXhost;               // the main server's address
  uint16_t QXport = 16001;
  std::string WWWpath;              // the web root
};

// Raw value of the first parameter whose name equals aName without regard to
// case: everything after the item's first "="; "" when there is none.
std::string ParamValue(const std::vector<std::string>& aParams, std::string_view aName);

// Page builders; each returns the whole page text. Errors propagate to the
// router, which answers with a plain 500.
std::string DoSearchPage(const TPageRequest& aRequest);
std::string DoDetailPage(const TPageRequest& aRequest);

// Lets the process keep up to 1 MiB of freed heap instead of returning it to
// the kernel. A page request allocates and frees a few hundred kilobytes;
// with the C library's default (128 KiB) that memory went back after each
// request and was faulted in again on the next, some 29 page faults per
// search page. Called once at start by the service (and its benchmark).
void KeepPageMemory();
