// What a route answers, and how it is put on the wire with a fault applied.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "faults.h"
#include "wakeup.h"

namespace kestrale::devserver {

struct Reply {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::string filePath;  // when set, the body is streamed from this file instead
  std::vector<std::pair<std::string, std::string>> headers;

  static Reply json(int status, const nlohmann::json& value);
  static Reply html(int status, std::string page);
  static Reply file(std::string path, std::string contentType);
};

// The answer a fault with a fixed body gives in place of the route's.
Reply faultReply(const Fault& fault);

// Fills `res`. With a fault that shapes the body (stall, cut, rate) or with a file, the body
// is sent piece by piece from a content provider; Content-Length always announces the whole body.
void deliver(Reply reply, const std::optional<Fault>& fault, Wakeup& wakeup, httplib::Response& res);

}  // namespace kestrale::devserver
