// TQXbreaker: whether a page may ask the main server now, so that readers do
// not each wait out the same stall (a circuit breaker). It also keeps whether
// the main server answers and since when, for the log and the health answer.
//
// States and their changes:
//   Closed  every page asks the main server.
//           a page's request gets no answer (connection refused, time-out)
//           -> Open for the pause.
//   Open    pages get the notice at once, without asking.
//           the pause has passed and a page comes -> Trial (that page asks).
//   Trial   one page is asking; the others get the notice at once.
//           it is answered, or a reply comes that cannot be used (the server
//           is there) -> Closed; no answer -> Open for another pause; it was
//           stopped, or ended any other way (an exception) -> Open with the
//           pause over (the next page tries).
//   From Open, a good minute refresh -> Closed. In Trial the refresh leaves
//   the state to the trial's own outcome, which its ticket always records.
// "Answering" changes with every outcome (any failure: not answering) and is
// logged once per change, not once per request.
//
// Thread-safety: every method may be called from any thread (the page
// worker, the clock's thread, the listener's polling thread for health).
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "qxComms.h"

class TQXbreaker {
 public:
  using TTime = std::chrono::steady_clock::time_point;
  using TTimeSource = std::function<TTime()>;
  enum class TState { Closed, Open, Trial };

  // What the health answer reports.
  struct TSnapshot {
    TState State = TState::Closed;
    bool Answering = true;
    std::chrono::system_clock::time_point Since;  // of Answering's last change
    std::chrono::system_clock::time_point LastRefresh;  // epoch when none yet
    std::string LastError;
  };

  explicit TQXbreaker(std::chrono::milliseconds aPause, TTimeSource aNow = std::chrono::steady_clock::now);

  void SetPause(std::chrono::milliseconds aPause);
  std::chrono::seconds Pause() const;
  // A page's permission to ask the main server, and the promise that its
  // outcome is recorded: Record says how the request ended; a ticket that
  // ends unrecorded (its request ended by an exception) records a stop, so
  // a trial never outlives its request. Move-only.
  class TTicket {
   public:
    TTicket() = default;  // no breaker: always allowed, records nothing
    TTicket(TTicket&& aOther) noexcept;
    TTicket& operator=(TTicket&&) = delete;
    ~TTicket();
    explicit operator bool() const { return zAllowed; }
    void Record(const TQXstatus& aStatus);

   private:
    friend class TQXbreaker;
    TTicket(TQXbreaker* aBreaker, bool aAllowed) : zBreaker(aBreaker), zAllowed(aAllowed) {}
    TQXbreaker* zBreaker = nullptr;  // null once recorded, or when refused
    bool zAllowed = true;
  };

  // Whether this page may ask the main server now (the ticket converts to
  // true); in Open after the pause it makes this page the trial.
  TTicket Allow();
  // The outcome of a minute refresh; a good one closes the breaker.
  void RecordRefresh(bool aAnswered);
  TSnapshot Snapshot() const;

 private:
  // The outcome of a request that Allow let through.
  void xRecord(const TQXstatus& aStatus);
  // REQUIRES: zLock held.
  void xSetAnswering(bool aAnswering, const std::string& aError);

  const TTimeSource zNow;
  mutable std::mutex zLock;
  std::chrono::milliseconds zPause;  // guarded by zLock
  TState zState = TState::Closed;    // guarded by zLock
  TTime zOpenUntil{};                // guarded by zLock
  TSnapshot zHealth;                 // guarded by zLock (State unused)
};

const char* BreakerStateText(TQXbreaker::TState aState);
