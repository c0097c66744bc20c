/*
 * Implements the breaker's state changes under one lock: Allow hands out tickets, and each ticket
 * bound to the breaker reports its request's outcome to xRecord at most once, by Record or by its
 * destructor. xRecord and RecordRefresh move the state and update the health record that Snapshot
 * copies out, and xSetAnswering logs only when the answering flag flips.
 */
#include "mainserver/QXwwwSVCbreaker.h"

#include <utility>

#include "kxLog.h"

TQXbreaker::TQXbreaker(std::chrono::milliseconds aPause, TTimeSource aNow)
    : zNow(std::move(aNow)), zPause(aPause) {
  zHealth.Since = std::chrono::system_clock::now();
}

void TQXbreaker::SetPause(std::chrono::milliseconds aPause) {
  std::scoped_lock lock(zLock);
  zPause = aPause;
}

std::chrono::seconds TQXbreaker::Pause() const {
  std::scoped_lock lock(zLock);
  // Rounded up: a 1500 ms pause reports as 2 s.
  return std::chrono::ceil<std::chrono::seconds>(zPause);
}

// The moved-from ticket loses its breaker, so only the new one records.
TQXbreaker::TTicket::TTicket(TTicket&& aOther) noexcept
    : zBreaker(std::exchange(aOther.zBreaker, nullptr)), zAllowed(aOther.zAllowed) {}

TQXbreaker::TTicket::~TTicket() {
  if (zBreaker) zBreaker->xRecord({TQXstatus::TKind::Stopped, "the request ended without an outcome"});
}

void TQXbreaker::TTicket::Record(const TQXstatus& aStatus) {
  if (TQXbreaker* breaker = std::exchange(zBreaker, nullptr)) breaker->xRecord(aStatus);
}

TQXbreaker::TTicket TQXbreaker::Allow() {
  std::scoped_lock lock(zLock);
  switch (zState) {
    case TState::Closed: return TTicket(this, true);
    // Only one trial at a time: other pages are refused with a ticket that records nothing.
    case TState::Trial: return TTicket(nullptr, false);
    case TState::Open:
      if (zNow() < zOpenUntil) return TTicket(nullptr, false);
      zState = TState::Trial;
      return TTicket(this, true);
  }
  return TTicket(this, true);
}

void TQXbreaker::xRecord(const TQXstatus& aStatus) {
  std::scoped_lock lock(zLock);
  switch (aStatus.Kind) {
    case TQXstatus::TKind::Answered:
      zState = TState::Closed;
      xSetAnswering(true, "");
      break;
    case TQXstatus::TKind::Refused:
      // The server is there but its reply was of no use: readers get the
      // notice, and nobody needs to be kept from asking.
      zState = TState::Closed;
      xSetAnswering(false, aStatus.Error);
      break;
    case TQXstatus::TKind::NoAnswer:
      zState = TState::Open;
      // With a 30 s pause, a failure at t refuses every page until t+30 s; the first page after
      // that becomes the trial.
      zOpenUntil = zNow() + zPause;
      xSetAnswering(false, aStatus.Error);
      break;
    case TQXstatus::TKind::Stopped:
      // zOpenUntil is already past, so the next Allow starts a new trial; a stop while Closed
      // changes nothing.
      if (zState == TState::Trial) zState = TState::Open;  // the pause is over already
      break;
  }
}

void TQXbreaker::RecordRefresh(bool aAnswered) {
  std::scoped_lock lock(zLock);
  if (!aAnswered) return;  // the pages find out for themselves
  zHealth.LastRefresh = std::chrono::system_clock::now();
  if (zState == TState::Trial) return;  // its outcome will say
  zState = TState::Closed;
  xSetAnswering(true, "");
}

TQXbreaker::TSnapshot TQXbreaker::Snapshot() const {
  std::scoped_lock lock(zLock);
  TSnapshot snapshot = zHealth;
  snapshot.State = zState;
  return snapshot;
}

void TQXbreaker::xSetAnswering(bool aAnswering, const std::string& aError) {
  // The error is kept from every failure, but the log line only comes on a change.
  if (!aAnswering) zHealth.LastError = aError;
  if (zHealth.Answering == aAnswering) return;
  zHealth.Answering = aAnswering;
  zHealth.Since = std::chrono::system_clock::now();
  gLogger->Log(aAnswering ? std::string("Main server answering again")
                          : "Main server NOT answering : " + aError);
}

const char* BreakerStateText(TQXbreaker::TState aState) {
  switch (aState) {
    case TQXbreaker::TState::Closed: return "closed";
    case TQXbreaker::TState::Open: return "open";
    case TQXbreaker::TState::Trial: return "trial";
  }
  return "closed";
}
