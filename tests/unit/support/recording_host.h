// A HostContext double that records events and answers pickers from a script.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"

namespace kestrale::testing {

class RecordingHost : public HostContext {
 public:
  struct Event {
    std::string name;
    nlohmann::json payload;
    std::chrono::steady_clock::time_point at;
  };

  void emit(const std::string& name, const nlohmann::json& payload) override {
    // Notified under the lock: once a waiter sees the event the host may be destroyed.
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back({name, payload, std::chrono::steady_clock::now()});
    cv_.notify_all();
  }

  std::string pickFolder(const std::string& title) override { return answer(title); }
  std::string pickFile(const std::string& title, const std::string&, const std::string&) override {
    return answer(title);
  }
  void quit() override {
    std::lock_guard<std::mutex> lock(mu_);
    ++quits_;
  }

  // Next picker answers, in order; an empty queue answers a cancel.
  void queuePick(std::string path) {
    std::lock_guard<std::mutex> lock(mu_);
    picks_.push_back(std::move(path));
  }

  std::vector<Event> events() const {
    std::lock_guard<std::mutex> lock(mu_);
    return events_;
  }

  // Waits until at least n events were recorded; false on timeout.
  bool waitForEvents(size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return events_.size() >= n; });
  }

  std::vector<std::string> pickerTitles() const {
    std::lock_guard<std::mutex> lock(mu_);
    return titles_;
  }
  int quits() const {
    std::lock_guard<std::mutex> lock(mu_);
    return quits_;
  }

 private:
  std::string answer(const std::string& title) {
    std::lock_guard<std::mutex> lock(mu_);
    titles_.push_back(title);
    if (picks_.empty()) return "";
    std::string p = picks_.front();
    picks_.pop_front();
    return p;
  }

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Event> events_;
  std::deque<std::string> picks_;
  std::vector<std::string> titles_;
  int quits_ = 0;
};

}  // namespace kestrale::testing
