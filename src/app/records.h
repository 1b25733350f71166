// The records that cross the bridge. A record always carries every member in its
// JSON form, also when empty; an unset list is null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrale {

using json = nlohmann::json;

struct Session {
  std::string Token;
  int64_t AccountID = 0;
  std::string Username;
};

struct Character {
  std::string Name;
  bool Online = false;
};

struct Contact {
  int64_t AccountID = 0;
  std::string Username;
  int64_t OnlineTotal = 0;
  std::optional<std::vector<Character>> Characters;  // nullopt: the service sent no list
};

struct Message {
  int64_t ID = 0;
  bool Mine = false;
  std::string Body;
  int64_t Ts = 0;
};

struct DetectResult {
  bool Found = false;
  std::string ExePath;
  std::string Variant;
  std::string Dir;
};

struct InstallInfo {
  std::string OS;
  bool Compatible = false;
  std::string InstallDir;
  bool StandardInstalled = false;
  bool HDInstalled = false;
};

struct DownloadProgress {
  double Percent = 0;
  std::string Speed;
  bool Done = false;
  std::string Error;
  std::string Phase;
  std::string ExePath;
};

json toJson(const Session& s);
json toJson(const Character& c);
json toJson(const Contact& c);
json toJson(const Message& m);
json toJson(const DetectResult& d);
json toJson(const InstallInfo& i);
json toJson(const DownloadProgress& p);

// A list answer: an array, or null when there is no list.
template <class T>
json toJson(const std::optional<std::vector<T>>& list) {
  if (!list) return nullptr;
  json out = json::array();
  for (const auto& item : *list) out.push_back(toJson(item));
  return out;
}

}  // namespace kestrale
