// A scripted web service on 127.0.0.1 for the account and KesNET tests: every request
// is recorded (method, target with its query, headers, raw body) and answered with the
// reply set for its method and path; a reply can be held until the test releases it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/test_server.h"

namespace kestrale::testing {

class ServiceDouble {
 public:
  struct Reply {
    int status = 200;
    std::string body = "{}";
    std::string contentType = "application/json";
    bool hold = false;                   // answer only after release()
    std::chrono::milliseconds delay{0};  // answer this much later
    httplib::Headers headers;            // extra answer headers (e.g. "Location")
  };
  struct Request {
    std::string method, path, target, body;
    httplib::Headers headers;
    std::string header(const std::string& name) const {
      auto it = headers.find(name);
      return it == headers.end() ? "" : it->second;
    }
    bool has(const std::string& name) const { return headers.count(name) > 0; }
  };

  ServiceDouble() {
    // Route handlers (not a pre-routing one) so that the body has been read.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); };
    server_.server().Get(".*", handler).Post(".*", handler);
    server_.start();
  }
  ~ServiceDouble() {
    release();
    server_.stop();
  }

  std::string url() const { return server_.url(); }

  // The reply for `method` and `path` (without query); unknown routes answer 404 "{}".
  void answer(const std::string& method, const std::string& path, Reply reply) {
    std::lock_guard<std::mutex> lock(mu_);
    replies_[method + " " + path] = std::move(reply);
  }

  // Lets every held reply go, now and from now on.
  void release() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }

  std::vector<Request> requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }
  size_t count(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mu_);
    size_t n = 0;
    for (const auto& r : requests_) n += r.path == path;
    return n;
  }
  // Waits until `n` requests for `path` arrived; false after the timeout.
  bool waitFor(const std::string& path, size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, timeout, [&] {
      size_t seen = 0;
      for (const auto& r : requests_) seen += r.path == path;
      return seen >= n;
    });
  }

 private:
  void serve(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock<std::mutex> lock(mu_);
    requests_.push_back({req.method, req.path, req.target, req.body, req.headers});
    cv_.notify_all();
    Reply reply;
    reply.status = 404;
    if (auto it = replies_.find(req.method + " " + req.path); it != replies_.end()) reply = it->second;
    if (reply.hold) cv_.wait(lock, [&] { return released_; });
    if (reply.delay.count() > 0) {
      lock.unlock();
      std::this_thread::sleep_for(reply.delay);
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name.c_str(), value);
    res.set_content(reply.body, reply.contentType.c_str());
  }

  TestServer server_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, Reply> replies_;  // guarded by mu_
  std::vector<Request> requests_;         // guarded by mu_
  bool released_ = false;                 // guarded by mu_
};

}  // namespace kestrale::testing
