// Accounts, tokens, friendships and conversations, in memory.
// Every public method is safe to call from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrale::devserver {

struct Character {
  std::string name;
  bool online = false;
};

// The answer to one request: an HTTP status and a JSON body.
struct Outcome {
  int status = 200;
  nlohmann::json body;
};

class Store {
 public:
  // Called (outside the lock) whenever a message reaches an account.
  using MessageListener = std::function<void(int64_t from, int64_t to, const std::string& body)>;

  // Registration with the sign-in screen's rules; 201 {"ok":true} on success.
  Outcome registerAccount(const std::string& username, const std::string& email,
                          const std::string& password);
  // {"ok":true,"token","accountId","username"} or 401 with a French error.
  Outcome signIn(const std::string& username, const std::string& password);
  std::optional<int64_t> accountForToken(const std::string& token) const;

  Outcome friendsOf(int64_t me) const;
  Outcome addFriend(int64_t me, const std::string& username);
  // The conversation in sending order; marks the friend's messages to me as read.
  Outcome conversation(int64_t me, int64_t with);
  Outcome send(int64_t me, int64_t to, const std::string& body);
  Outcome unreadCount(int64_t me) const;

  // Seeding: an account without the registration rules, from a hashPassword() hash;
  // returns its number.
  int64_t createAccount(const std::string& username, const std::string& email,
                        const std::string& passwordHash, std::vector<Character> characters);
  void befriend(int64_t a, int64_t b);
  // A message stored as sent at `ts`, optionally already read.
  void seedMessage(int64_t from, int64_t to, const std::string& body, int64_t ts, bool read);
  std::optional<int64_t> findAccount(const std::string& username) const;
  void setMessageListener(MessageListener listener);

 private:
  struct Account {
    int64_t id = 0;
    std::string username;
    std::string email;
    std::string passwordHash;  // crypto_pwhash_str, never the password
    std::vector<Character> characters;
    std::set<int64_t> friends;
  };
  struct Message {
    int64_t id = 0;
    int64_t from = 0;
    int64_t to = 0;
    std::string body;
    int64_t ts = 0;
    bool read = false;
  };

  Account* findByNameLocked(const std::string& username);
  const Account* findByNameLocked(const std::string& username) const;
  bool emailTakenLocked(const std::string& email) const;
  int64_t insertLocked(const std::string& username, const std::string& email, std::string hash,
                       std::vector<Character> characters);
  std::optional<int64_t> sendLocked(int64_t me, int64_t to, const std::string& body, std::string& error);

  mutable std::mutex mutex_;
  // State below is protected by mutex_.
  std::map<int64_t, Account> accounts_;
  std::map<std::string, int64_t> tokens_;
  std::vector<Message> messages_;
  int64_t nextAccountId_ = 1001;
  int64_t nextMessageId_ = 1;
  MessageListener listener_;
};

// Texts of the rules, the same the sign-in screen shows.
std::optional<std::string> registrationError(const std::string& username, const std::string& email,
                                             const std::string& password);

// crypto_pwhash_str with the interactive limits; empty on failure.
std::string hashPassword(const std::string& password);

}  // namespace kestrale::devserver
