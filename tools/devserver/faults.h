// Fault modes that tests switch on for any path of the service port at run time.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "wakeup.h"

namespace kestrale::devserver {

struct Fault {
  int id = 0;
  std::string path;    // exact request path (no query); a trailing "*" matches a prefix
  std::string method;  // empty: any method
  std::optional<int> status;           // answer with this status (the route still runs unless `body` is set)
  std::optional<std::string> body;     // answer with this body instead of the route's (the route does not run)
  std::string contentType;             // of `body`; guessed when empty
  int delayMs = 0;                     // wait before answering
  std::optional<uint64_t> stallAfterBytes;  // send this many body bytes, then stop sending for stallMs
  int stallMs = 30000;
  std::optional<uint64_t> cutAfterBytes;    // send this many body bytes, then close the connection
  uint64_t rateBytesPerSec = 0;             // throttle the body; 0: full speed
  bool once = false;                        // removed after the first request it applies to

  bool shapesBody() const { return stallAfterBytes || cutAfterBytes || rateBytesPerSec > 0; }
  nlohmann::json toJson() const;
};

// Reads a fault from the control API's JSON; false with an error text.
bool parseFault(const nlohmann::json& in, Fault& out, std::string& error);

class FaultTable {
 public:
  explicit FaultTable(Wakeup& wakeup) : wakeup_(wakeup) {}
  int add(Fault fault);
  bool remove(int id);
  void clear();
  nlohmann::json list() const;
  // The newest fault for this request, used up when it is a `once` fault.
  std::optional<Fault> take(const std::string& method, const std::string& path);

 private:
  Wakeup& wakeup_;  // woken on every change, so stalls and delays end when tests move on
  mutable std::mutex mutex_;
  // Protected by mutex_.
  std::vector<Fault> faults_;
  int nextId_ = 1;
};

}  // namespace kestrale::devserver
