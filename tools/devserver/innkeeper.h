// A demo friend who answers every message a moment later, in French.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "store.h"

namespace kestrale::devserver {

class Innkeeper {
 public:
  Innkeeper(Store& store, int64_t accountId, std::chrono::milliseconds delay);
  ~Innkeeper();
  Innkeeper(const Innkeeper&) = delete;
  Innkeeper& operator=(const Innkeeper&) = delete;

  // Hooked to Store::setMessageListener: queues an answer to messages sent to the innkeeper.
  void onMessage(int64_t from, int64_t to, const std::string& body);
  void stop();

 private:
  struct Pending {
    std::chrono::steady_clock::time_point due;
    int64_t to = 0;
    std::string text;
  };
  void run();
  std::string answerTo(const std::string& body);

  Store& store_;
  const int64_t accountId_;
  const std::chrono::milliseconds delay_;
  std::mutex mutex_;
  std::condition_variable cv_;
  // Protected by mutex_.
  std::deque<Pending> pending_;
  bool stopping_ = false;
  unsigned answered_ = 0;
  std::thread thread_;
};

}  // namespace kestrale::devserver
