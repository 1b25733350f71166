// The background pollers: each on a detached thread of its own, pushing the unread
// count then the friends list on its grid until a stop request reaches it.
#include "app/poller.h"

#include <system_error>
#include <thread>

#include "app/app.h"

namespace kestrale {

App::~App() {
  if (stopPoll_) stopPoll_->requestStop();
  std::unique_lock<std::mutex> lock(pollersMu_);
  pollersCv_.wait(lock, [&] { return runningPollers_ == 0; });
}

int App::runningPollers() const {
  std::lock_guard<std::mutex> lock(pollersMu_);
  return runningPollers_;
}

void App::startPolling(uint64_t generation) {
  // Without the start hook there is no stop signal to end a poller and no page to tell.
  if (!stopPoll_ || !ctx_) return;
  {
    std::lock_guard<std::mutex> lock(pollersMu_);
    ++runningPollers_;
  }
  try {
    std::thread([this, generation] { poll(generation); }).detach();
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(pollersMu_);
    --runningPollers_;
  }
}

void App::poll(uint64_t generation) {
  PollGrid grid(PollGrid::Clock::now(), settings_.pollPeriod);
  while (!stopPoll_->waitUntil(grid.nextTick(), generation)) {
    ctx_->emit("kesnet:unread", json(GetUnreadCount()));
    ctx_->emit("kesnet:contacts", toJson(GetContacts()));
    // A stop that came during the poll ends the poller at the next wait, at once.
    grid.pollEnded(PollGrid::Clock::now());
  }
  // Notified under the lock: once the count falls to zero this object may be destroyed.
  std::lock_guard<std::mutex> lock(pollersMu_);
  --runningPollers_;
  pollersCv_.notify_all();
}

}  // namespace kestrale
