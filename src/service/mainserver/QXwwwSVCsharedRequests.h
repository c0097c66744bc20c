// TQXsharedRequests: pages that ask the main server the same thing within a
// short while share one reply. A good reply is kept for ReplyReuseSeconds
// (0: not kept) and answers identical page requests in that time, so a
// class of thirty searching the same words costs the main server one
// search, and narrowing a list (the same request again) costs none.
// Failures are never kept. Requests in flight are not joined: pages are
// built one at a time on the listener's page worker, so two identical page
// requests are never in flight together.
//
// Memory: the kept replies are bounded in number and in bytes (their
// serialised size); the oldest go first, and a reply larger than the whole
// budget is not kept. Nothing is written to disk.
//
// Ownership: the service object owns it; pages reach it through their
// request. Thread-safety: every method may be called from any thread; the
// request itself runs on the caller's thread without the lock held.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kxXMLutils.h"
#include "qxComms.h"
#include "qxWebSettings.h"

class TQXsharedRequests {
 public:
  using TTime = std::chrono::steady_clock::time_point;
  using TTimeSource = std::function<TTime()>;
  // Asks the main server, filling the given document (the caller's).
  using TFetch = std::function<TQXstatus(const IXMLDocument& aReply)>;

  struct TLimits {
    std::chrono::seconds Reuse{10};  // how long a good reply answers again; 0: never
    std::size_t MaxEntries = 256;
    std::size_t MaxBytes = 16u << 20;
  };
  struct TCounts {
    std::uint64_t Asked = 0;   // requests that went to the main server
    std::uint64_t Reused = 0;  // answered by a kept reply
  };

  TQXsharedRequests();
  explicit TQXsharedRequests(TLimits aLimits, TTimeSource aNow = std::chrono::steady_clock::now);
  TQXsharedRequests(const TQXsharedRequests&) = delete;
  TQXsharedRequests& operator=(const TQXsharedRequests&) = delete;

  // The reply for aKey into aReply (replaced): a kept one, or aFetch's.
  // aKey must name everything that makes the reply (the request's command
  // and values).
  TQXstatus Ask(const std::string& aKey, const IXMLDocument& aReply, const TFetch& aFetch);

  // New limits (the listener's restart); kept replies that no longer fit go.
  void SetLimits(const TLimits& aLimits);
  TCounts Counts() const;
  std::size_t KeptBytes() const;

 private:
  struct TKept {
    std::string Key;
    TTime At;
    std::size_t Bytes = 0;
    std::shared_ptr<const pugi::xml_document> Reply;
  };
  // REQUIRES: zLock held.
  void xKeep(const std::string& aKey, std::shared_ptr<const pugi::xml_document> aReply,
             std::size_t aBytes);
  void xTrim();
  void xForget(std::list<TKept>::iterator aAt);

  const TTimeSource zNow;
  mutable std::mutex zLock;
  TLimits zLimits;                                         // guarded by zLock
  std::list<TKept> zKept;                                  // guarded by zLock; newest first
  std::map<std::string, std::list<TKept>::iterator> zKeptByKey;  // guarded by zLock
  std::size_t zKeptBytes = 0;                              // guarded by zLock
  TCounts zCounts;                                         // guarded by zLock
};

// The limits of the shared requests for aWeb (its reuse window).
TQXsharedRequests::TLimits SharedLimits(const TWebSettings& aWeb);
