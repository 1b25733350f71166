/*
 * Keeps a mutex-guarded, in-memory list of JSON records of service requests, which the control API
 * reads back; jsonText is the shared serializer. record builds each entry outside the lock,
 * lower-casing header names, dropping httplib's address pseudo-headers and splitting the query off
 * the target. It takes the lock only to trim and append, so seq numbers follow the order of
 * appends.
 */
#include "request_log.h"

#include <algorithm>

namespace kestrale::devserver {

std::string jsonText(const nlohmann::json& value) {
  // Compact output; invalid UTF-8 is replaced with U+FFFD instead of raising an exception.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void RequestLog::record(const httplib::Request& req) {
  nlohmann::json headers = nlohmann::json::object();
  for (const auto& [name, value] : req.headers) {
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Headers that httplib adds on its own are not part of what the client sent.
    if (key == "remote_addr" || key == "remote_port" || key == "local_addr" || key == "local_port") continue;
    // Repeated headers share one lower-case key, so a later value overwrites an earlier one.
    headers[key] = value;
  }
  size_t question = req.target.find('?');
  std::string query = question == std::string::npos ? "" : req.target.substr(question + 1);
  std::lock_guard<std::mutex> lock(mutex_);
  // Bounded, so a long benchmark run cannot grow it without end.
  if (entries_.size() >= kMaxEntries) entries_.erase(entries_.begin(), entries_.begin() + kMaxEntries / 10);
  entries_.push_back({{"seq", nextSeq_++},
                      {"method", req.method},
                      {"target", req.target},
                      {"path", req.path},
                      {"query", query},
                      {"headers", headers},
                      {"body", req.body}});
}

nlohmann::json RequestLog::list() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {{"requests", entries_}};
}

void RequestLog::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

}  // namespace kestrale::devserver
