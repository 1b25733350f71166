// KesNET: friends, conversations, unread count. Each operation is one authenticated
// request and keeps nothing; records are filled member by member, and a member whose
// JSON type does not fit leaves only its own field empty.
#include <string>

#include "app/app.h"
#include "app/json_fields.h"

namespace kestrale {

namespace {

Character characterFrom(const json& e) {
  Character c;
  c.Name = stringMember(e, "name").value_or("");
  c.Online = boolMember(e, "online").value_or(false);
  return c;
}

Contact contactFrom(const json& e) {
  Contact c;
  c.AccountID = integerMember(e, "friend_id").value_or(0);
  c.Username = stringMember(e, "username").value_or("");
  c.OnlineTotal = integerMember(e, "online_total").value_or(0);
  if (const json* list = member(e, "characters"); list && list->is_array()) {
    c.Characters.emplace();
    for (const json& item : *list) c.Characters->push_back(characterFrom(item));
  }
  return c;
}

Message messageFrom(const json& e) {
  Message m;
  m.ID = integerMember(e, "id").value_or(0);
  m.Mine = boolMember(e, "mine").value_or(false);
  m.Body = stringMember(e, "body").value_or("");
  m.Ts = integerMember(e, "ts").value_or(0);
  return m;
}

// The records of the list member `key`; no list when the answer or the member is missing.
// Elements that are not objects give all-empty records (the member readers see no members).
template <class T, class Fill>
std::optional<std::vector<T>> listFrom(const Result<std::optional<json>>& answer, const char* key,
                                       Fill fill) {
  if (!answer.ok() || !answer.value()) return std::nullopt;
  const json* list = member(*answer.value(), key);
  if (!list || !list->is_array()) return std::nullopt;
  std::vector<T> out;
  out.reserve(list->size());
  for (const json& element : *list) out.push_back(fill(element));
  return out;
}

// A passed-through answer: the object itself, or null when the body held none.
json passThrough(const std::optional<json>& answer) { return answer ? *answer : json(nullptr); }

}  // namespace

std::optional<std::vector<Contact>> App::GetContacts() {
  return listFrom<Contact>(apiGet("/api/me/social"), "friends", contactFrom);
}

std::optional<std::vector<Message>> App::GetMessages(int64_t friendId) {
  return listFrom<Message>(apiGet("/api/me/social/messages?with=" + std::to_string(friendId)), "messages",
                           messageFrom);
}

json App::SendMessage(int64_t friendId, const std::string& body) {
  auto answer = apiPost("/api/me/social/messages/send", json{{"body", body}, {"to_account_id", friendId}});
  if (!answer.ok()) return {{"ok", false}, {"error", answer.error()}};
  return passThrough(answer.value());
}

int64_t App::GetUnreadCount() {
  auto answer = apiGet("/api/me/social/messages/unread");
  if (!answer.ok() || !answer.value()) return 0;
  return truncatedMember(*answer.value(), "count").value_or(0);
}

json App::AddContact(const std::string& username) {
  auto answer = apiPost("/api/me/social/add", json{{"username", username}});
  if (!answer.ok()) return {{"ok", false}};
  return passThrough(answer.value());
}

}  // namespace kestrale
