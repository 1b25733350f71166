// Interruptible waits: stalls and delays end early when the faults change or the server stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kestrale::devserver {

class Wakeup {
 public:
  // Waits up to `duration`; false when it was cut short by wakeAll() or stop().
  bool sleepFor(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(mutex_);
    uint64_t seen = generation_;
    return !cv_.wait_for(lock, duration, [&] { return stopping_ || generation_ != seen; });
  }
  void wakeAll() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++generation_;
    }
    cv_.notify_all();
  }
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
  }
  bool stopping() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  // Protected by mutex_.
  uint64_t generation_ = 0;
  bool stopping_ = false;
};

}  // namespace kestrale::devserver
