// The pollers' stop signal: a generation counter under a mutex with a condition
// variable. A poller remembers the generation at its start; a stop request moves
// the generation on, so it reaches every poller running at that moment, is never
// lost (the counter only grows), and never reaches a poller started after it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kestrale {

class StopSignal {
 public:
  using Clock = std::chrono::steady_clock;

  // The generation a poller starting now belongs to.
  uint64_t current() const {
    std::lock_guard<std::mutex> lock(mu_);
    return generation_;
  }

  // Reaches every poller started before this call; the caller does not wait.
  void requestStop() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++generation_;
    }
    cv_.notify_all();
  }

  bool stopped(uint64_t startedIn) const {
    std::lock_guard<std::mutex> lock(mu_);
    return generation_ != startedIn;
  }

  // Waits until the deadline or a stop; true when a stop reached a poller of startedIn.
  bool waitUntil(Clock::time_point deadline, uint64_t startedIn) const {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_until(lock, deadline, [&] { return generation_ != startedIn; });
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  uint64_t generation_ = 0;  // guarded by mu_
};

}  // namespace kestrale
