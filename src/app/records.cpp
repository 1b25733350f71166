/*
 * Converts each record to a JSON object under the page's key names, writing every field even when
 * it is empty or zero. A contact's character list goes through the optional-list template and
 * becomes null when unset.
 */
#include "app/records.h"

namespace kestrale {

json toJson(const Session& s) {
  return {{"token", s.Token}, {"accountId", s.AccountID}, {"username", s.Username}};
}

json toJson(const Character& c) { return {{"name", c.Name}, {"online", c.Online}}; }

json toJson(const Contact& c) {
  // The account id goes out under "friend_id", the same key contactFrom reads it from.
  return {{"friend_id", c.AccountID},
          {"username", c.Username},
          {"online_total", c.OnlineTotal},
          {"characters", toJson(c.Characters)}};
}

json toJson(const Message& m) {
  return {{"id", m.ID}, {"mine", m.Mine}, {"body", m.Body}, {"ts", m.Ts}};
}

json toJson(const DetectResult& d) {
  return {{"found", d.Found}, {"exePath", d.ExePath}, {"variant", d.Variant}, {"dir", d.Dir}};
}

json toJson(const InstallInfo& i) {
  return {{"os", i.OS},
          {"compatible", i.Compatible},
          {"installDir", i.InstallDir},
          {"standardInstalled", i.StandardInstalled},
          {"hdInstalled", i.HDInstalled}};
}

json toJson(const DownloadProgress& p) {
  return {{"percent", p.Percent}, {"speed", p.Speed},   {"done", p.Done},
          {"error", p.Error},     {"phase", p.Phase},   {"exePath", p.ExePath}};
}

}  // namespace kestrale
