#include "mainserver/QXwwwSVCbreaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "pages/QXwwwSVCpageRequest.h"

namespace {

using namespace std::chrono_literals;

// A breaker on a clock the test moves, and a page request that asks
// through it.
class BreakerTest : public ::testing::Test {
 protected:
  TQXbreaker::TTime zNow{};
  TQXbreaker zBreaker{15s, [this] { return zNow; }};
  TPageRequest zRequest = [this] {
    TPageRequest request;
    request.Breaker = &zBreaker;
    return request;
  }();
  int zAsked = 0;

  TQXstatus Ask(TQXstatus::TKind aOutcome) {
    return AskMainServer(zRequest, [&](const TQXcall&) {
      ++zAsked;
      return TQXstatus{aOutcome, aOutcome == TQXstatus::TKind::Answered ? "" : "no answer"};
    });
  }
  TQXbreaker::TState State() const { return zBreaker.Snapshot().State; }
};

// A trial whose request ends by an exception must not leave the breaker in
// its trial for good (every page would get the notice until a restart):
// the next page after it is the next trial, and its answer closes it.
TEST_F(BreakerTest, ATrialEndedByAnExceptionIsOverAndTheNextPageTriesAgain) {
  Ask(TQXstatus::TKind::NoAnswer);
  EXPECT_EQ(State(), TQXbreaker::TState::Open);
  zNow += 16s;
  EXPECT_THROW(AskMainServer(zRequest, [](const TQXcall&) -> TQXstatus {
                 throw std::runtime_error("transport failed in the middle");
               }),
               std::runtime_error);
  EXPECT_NE(State(), TQXbreaker::TState::Trial);
  const int before = zAsked;
  EXPECT_TRUE(Ask(TQXstatus::TKind::Answered).Answered());
  EXPECT_EQ(zAsked, before + 1) << "the next page was not let through as the trial";
  EXPECT_EQ(State(), TQXbreaker::TState::Closed);
  EXPECT_TRUE(zBreaker.Snapshot().Answering);
}

// The states and what moves them; pages in the pause are not let through.
TEST_F(BreakerTest, PauseTrialAndRefreshMoveTheStatesAsDocumented) {
  Ask(TQXstatus::TKind::NoAnswer);
  EXPECT_EQ(Ask(TQXstatus::TKind::Answered).Kind, TQXstatus::TKind::NoAnswer);  // in the pause
  EXPECT_EQ(zAsked, 1);
  zNow += 16s;
  Ask(TQXstatus::TKind::NoAnswer);  // the trial fails: another pause
  EXPECT_EQ(State(), TQXbreaker::TState::Open);
  EXPECT_EQ(zAsked, 2);
  zBreaker.RecordRefresh(true);  // a good minute refresh ends the pause early
  EXPECT_EQ(State(), TQXbreaker::TState::Closed);
  Ask(TQXstatus::TKind::Refused);  // the server is there: nobody is held back
  EXPECT_EQ(State(), TQXbreaker::TState::Closed);
  EXPECT_FALSE(zBreaker.Snapshot().Answering);
}

}  // namespace
