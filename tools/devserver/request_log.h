// Every request the service port received, for tests to read back.
#pragma once

#include <mutex>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace kestrale::devserver {

class RequestLog {
 public:
  static constexpr size_t kMaxEntries = 10000;  // the oldest tenth goes when full

  // Kept in memory only, never written anywhere.
  void record(const httplib::Request& req);
  // {"requests":[{"seq","method","target","path","query","headers":{lower-case name: value},"body"}]}
  nlohmann::json list() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  // Protected by mutex_.
  std::vector<nlohmann::json> entries_;
  uint64_t nextSeq_ = 1;
};

// JSON text; invalid UTF-8 in strings is replaced rather than thrown on.
std::string jsonText(const nlohmann::json& value);

}  // namespace kestrale::devserver
