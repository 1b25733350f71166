/*
 * Validates fault descriptions from the control API into Fault values, turns them back into JSON
 * for listing, and keeps the active ones in FaultTable. add, remove and clear change the list
 * under mutex_, then wake wakeup_ outside the lock. take serves a request with the newest matching
 * fault and consumes it when it is marked once. A fault matches on its method, when one is set,
 * and on an exact path or a "*" prefix.
 */
#include "faults.h"

namespace kestrale::devserver {

namespace {

bool readCount(const nlohmann::json& in, const char* name, std::optional<uint64_t>& out, std::string& error) {
  // An absent or null field leaves out untouched; only unsigned integers pass, so negative,
  // fractional and non-numeric values are refused.
  if (!in.contains(name) || in[name].is_null()) return true;
  if (!in[name].is_number_unsigned()) {
    error = std::string(name) + " must be a number >= 0";
    return false;
  }
  out = in[name].get<uint64_t>();
  return true;
}

bool readMs(const nlohmann::json& in, const char* name, int& out, std::string& error) {
  if (!in.contains(name) || in[name].is_null()) return true;
  // The value is bounded at 3600000 before it is converted to int, so it always fits.
  if (!in[name].is_number_unsigned() || in[name].get<uint64_t>() > 3600000) {
    error = std::string(name) + " must be a number of milliseconds (at most one hour)";
    return false;
  }
  out = in[name].get<int>();
  return true;
}

bool matches(const Fault& f, const std::string& method, const std::string& path) {
  if (!f.method.empty() && f.method != method) return false;
  if (!f.path.empty() && f.path.back() == '*') {
    return path.compare(0, f.path.size() - 1, f.path, 0, f.path.size() - 1) == 0;
  }
  return f.path == path;
}

}  // namespace

bool parseFault(const nlohmann::json& in, Fault& out, std::string& error) {
  if (!in.is_object()) {
    error = "a fault is a JSON object";
    return false;
  }
  // out is filled field by field, so after a failure it may already hold some fields.
  if (!in.contains("path") || !in["path"].is_string() || in["path"].get<std::string>().empty()) {
    error = "path (string) is required";
    return false;
  }
  out.path = in["path"];
  if (in.contains("method")) {
    if (!in["method"].is_string()) {
      error = "method must be a string";
      return false;
    }
    out.method = in["method"];
  }
  if (in.contains("status") && !in["status"].is_null()) {
    // The unsigned check runs first, so -1 or 200.5 fail before the range check; the range 100-599
    // is inclusive.
    if (!in["status"].is_number_unsigned() || in["status"] < 100 || in["status"] > 599) {
      error = "status must be an HTTP status (100-599)";
      return false;
    }
    out.status = in["status"].get<int>();
  }
  if (in.contains("body") && !in["body"].is_null()) {
    if (!in["body"].is_string()) {
      error = "body must be a string";
      return false;
    }
    out.body = in["body"].get<std::string>();
  }
  if (in.contains("contentType")) {
    if (!in["contentType"].is_string()) {
      error = "contentType must be a string";
      return false;
    }
    out.contentType = in["contentType"];
  }
  std::optional<uint64_t> rate;
  // Short-circuit order means the error names the first bad field.
  if (!readMs(in, "delayMs", out.delayMs, error) || !readMs(in, "stallMs", out.stallMs, error) ||
      !readCount(in, "stallAfterBytes", out.stallAfterBytes, error) ||
      !readCount(in, "cutAfterBytes", out.cutAfterBytes, error) || !readCount(in, "rateBytesPerSec", rate, error)) {
    return false;
  }
  out.rateBytesPerSec = rate.value_or(0);
  if (in.contains("once")) {
    if (!in["once"].is_boolean()) {
      error = "once must be a boolean";
      return false;
    }
    out.once = in["once"];
  }
  return true;
}

nlohmann::json Fault::toJson() const {
  // Besides id, path and once, only fields that differ from their defaults appear; stallMs appears
  // only alongside stallAfterBytes.
  nlohmann::json out = {{"id", id}, {"path", path}, {"once", once}};
  if (!method.empty()) out["method"] = method;
  if (status) out["status"] = *status;
  if (body) out["body"] = *body;
  if (!contentType.empty()) out["contentType"] = contentType;
  if (delayMs) out["delayMs"] = delayMs;
  if (stallAfterBytes) {
    out["stallAfterBytes"] = *stallAfterBytes;
    out["stallMs"] = stallMs;
  }
  if (cutAfterBytes) out["cutAfterBytes"] = *cutAfterBytes;
  if (rateBytesPerSec) out["rateBytesPerSec"] = rateBytesPerSec;
  return out;
}

int FaultTable::add(Fault fault) {
  int id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Ids are assigned under the lock, so concurrent adds get distinct ids.
    fault.id = id = nextId_++;
    faults_.push_back(std::move(fault));
  }
  // Waking after the change, outside the lock, lets waiting stalls and delays see the new list.
  wakeup_.wakeAll();
  return id;
}

bool FaultTable::remove(int id) {
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
      if (it->id == id) {
        faults_.erase(it);
        found = true;
        break;
      }
    }
  }
  wakeup_.wakeAll();
  return found;
}

void FaultTable::clear() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
  }
  wakeup_.wakeAll();
}

nlohmann::json FaultTable::list() const {
  std::lock_guard<std::mutex> lock(mutex_);
  nlohmann::json out = nlohmann::json::array();
  for (const Fault& f : faults_) out.push_back(f.toJson());
  return out;
}

std::optional<Fault> FaultTable::take(const std::string& method, const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Scanning from the back makes the most recently added match win.
  for (auto it = faults_.rbegin(); it != faults_.rend(); ++it) {
    if (!matches(*it, method, path)) continue;
    Fault found = *it;
    // std::next(it).base() is the forward iterator to the same element; found is a copy, so
    // erasing does not touch the returned fault.
    if (found.once) faults_.erase(std::next(it).base());
    return found;
  }
  return std::nullopt;
}

}  // namespace kestrale::devserver
