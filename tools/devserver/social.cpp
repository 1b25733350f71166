// Friends, conversations and the unread count.
#include <chrono>

#include "store.h"

namespace kestrale::devserver {

namespace {

// The limit is in bytes, so each accented UTF-8 letter counts as two.
constexpr size_t kMaxMessageBytes = 2000;

nlohmann::json failure(const std::string& error) { return {{"ok", false}, {"error", error}}; }

int64_t nowSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// An unknown account gets an empty friend list with status 200; online_total counts that friend's
// online characters.
Outcome Store::friendsOf(int64_t me) const {
  std::lock_guard<std::mutex> lock(mutex_);
  nlohmann::json friends = nlohmann::json::array();
  auto self = accounts_.find(me);
  if (self != accounts_.end()) {
    for (int64_t id : self->second.friends) {
      // at() expects every friend id to name an existing account.
      const Account& other = accounts_.at(id);
      nlohmann::json characters = nlohmann::json::array();
      int online = 0;
      for (const Character& c : other.characters) {
        characters.push_back({{"name", c.name}, {"online", c.online}});
        if (c.online) ++online;
      }
      friends.push_back({{"friend_id", other.id},
                         {"username", other.username},
                         {"online_total", online},
                         {"characters", characters}});
    }
  }
  return {200, {{"friends", friends}}};
}

Outcome Store::addFriend(int64_t me, const std::string& username) {
  std::lock_guard<std::mutex> lock(mutex_);
  Account* other = findByNameLocked(username);
  if (!other) return {404, failure("Joueur introuvable")};
  // Friendship is mutual: both accounts are updated under the same lock.
  if (other->id == me) return {400, failure("Tu ne peux pas t'ajouter toi-même")};
  accounts_.at(me).friends.insert(other->id);
  other->friends.insert(me);
  return {200, {{"ok", true}}};
}

// Returns both directions in stored order, and marks as read the messages addressed to `me`, which
// lowers unreadCount.
Outcome Store::conversation(int64_t me, int64_t with) {
  std::lock_guard<std::mutex> lock(mutex_);
  nlohmann::json list = nlohmann::json::array();
  for (Message& m : messages_) {
    bool mine = m.from == me && m.to == with;
    bool theirs = m.from == with && m.to == me;
    if (!mine && !theirs) continue;
    if (theirs) m.read = true;
    list.push_back({{"id", m.id}, {"mine", mine}, {"body", m.body}, {"ts", m.ts}});
  }
  return {200, {{"messages", list}}};
}

// The listener is copied under the lock and called after it is released, so it can call back into
// the Store, whose methods take the same non-recursive mutex.
Outcome Store::send(int64_t me, int64_t to, const std::string& body) {
  std::string error;
  MessageListener listener;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!sendLocked(me, to, body, error)) return {400, failure(error)};
    listener = listener_;
  }
  if (listener) listener(me, to, body);
  return {200, {{"ok", true}}};
}

// The caller must hold mutex_. Checks run in order: blank body, length, then friendship, which is
// checked only from the sender's side.
std::optional<int64_t> Store::sendLocked(int64_t me, int64_t to, const std::string& body,
                                         std::string& error) {
  // A body made only of whitespace, such as " \n", counts as empty.
  if (body.find_first_not_of(" \t\r\n") == std::string::npos) {
    error = "Message vide";
    return std::nullopt;
  }
  if (body.size() > kMaxMessageBytes) {
    error = "Message trop long";
    return std::nullopt;
  }
  auto self = accounts_.find(me);
  if (self == accounts_.end() || !self->second.friends.count(to)) {
    error = "Ce joueur n'est pas dans ta liste d'amis";
    return std::nullopt;
  }
  Message m;
  m.id = nextMessageId_++;
  m.from = me;
  m.to = to;
  m.body = body;
  // The timestamp is the server clock in Unix seconds.
  m.ts = nowSeconds();
  messages_.push_back(std::move(m));
  return messages_.back().id;
}

Outcome Store::unreadCount(int64_t me) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int count = 0;
  for (const Message& m : messages_) {
    // Counts unread messages from every sender together.
    if (m.to == me && !m.read) ++count;
  }
  return {200, {{"count", count}}};
}

void Store::befriend(int64_t a, int64_t b) {
  std::lock_guard<std::mutex> lock(mutex_);
  accounts_.at(a).friends.insert(b);
  accounts_.at(b).friends.insert(a);
}

// The seeding helper skips the blank, length and friendship checks, takes its timestamp and read
// flag from the caller, and does not notify the listener.
void Store::seedMessage(int64_t from, int64_t to, const std::string& body, int64_t ts, bool read) {
  std::lock_guard<std::mutex> lock(mutex_);
  Message m;
  m.id = nextMessageId_++;
  m.from = from;
  m.to = to;
  m.body = body;
  m.ts = ts;
  m.read = read;
  messages_.push_back(std::move(m));
}

void Store::setMessageListener(MessageListener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_ = std::move(listener);
}

}  // namespace kestrale::devserver
