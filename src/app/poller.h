// The poller's 5-second grid, counted from its start. Ticks missed while a poll ran
// long are dropped: the next poll starts at once, then the grid resumes.
#pragma once

#include <chrono>
#include <cstdint>

namespace kestrale {

class PollGrid {
 public:
  using Clock = std::chrono::steady_clock;

  PollGrid(Clock::time_point start, Clock::duration period) : start_(start), period_(period) {}

  // When the next poll is due (the first: one period after the start).
  Clock::time_point nextTick() const { return start_ + period_ * tick_; }

  // Called when a poll has ended at `now`: moves to the next tick, or, when ticks
  // were missed, to the latest one missed (so it is due at once) and drops the rest.
  void pollEnded(Clock::time_point now) {
    const int64_t passed = (now - start_) / period_;
    tick_ = passed > tick_ ? passed : tick_ + 1;
  }

 private:
  Clock::time_point start_;
  Clock::duration period_;
  int64_t tick_ = 1;
};

}  // namespace kestrale
