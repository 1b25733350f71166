// Registration, sign-in and bearer tokens.
#include <sodium.h>

#include <algorithm>
#include <regex>

#include "store.h"

namespace kestrale::devserver {

namespace {

// Lowercases byte by byte through unsigned char, so bytes of multibyte UTF-8 characters reach
// std::tolower as non-negative values; both the name and the email lookups compare through it.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Counted as the page counts them: UTF-16 units.
size_t characterCount(const std::string& text) {
  // A byte that is not a continuation byte (10xxxxxx) starts a character and counts once. A lead
  // byte of 0xF0 or above starts a four-byte sequence, which UTF-16 stores as a surrogate pair, so
  // it counts once more. Example: "é" (C3 A9) gives 1, and a four-byte emoji gives 2.
  size_t count = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;
    if (c >= 0xF0) ++count;
  }
  return count;
}

std::string randomToken() {
  // 32 random bytes become 64 hex characters; the buffer holds 65 so sodium_bin2hex has room for
  // the terminating NUL.
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

nlohmann::json failure(const std::string& error) { return {{"ok", false}, {"error", error}}; }

}  // namespace

std::optional<std::string> registrationError(const std::string& username, const std::string& email,
                                             const std::string& password) {
  // regex_match must cover the whole string, so "ab" (too short) and "a b" (space) both fail; each
  // pattern is built once, on the first call.
  static const std::regex kName("[A-Za-z0-9_-]{3,16}");
  static const std::regex kEmail(R"([^\s@]+@[^\s@]+\.[^\s@]+)");
  // Checks run in this order and only the first failure is reported, so an empty field hides any
  // other problem.
  if (username.empty() || email.empty() || password.empty()) return "Tous les champs sont requis";
  if (!std::regex_match(username, kName)) return "Pseudo : 3-16 caractères (lettres, chiffres, _ et -)";
  if (!std::regex_match(email, kEmail)) return "Email invalide";
  // The minimum of 8 counts UTF-16 units, not bytes: "éééé" is 8 bytes but 4 units, so it is
  // refused.
  if (characterCount(password) < 8) return "Mot de passe : 8 caractères minimum";
  return std::nullopt;
}

// crypto_pwhash_str writes a NUL-terminated string that carries its own salt and cost settings,
// which crypto_pwhash_str_verify reads back in signIn; an empty result means hashing failed.
std::string hashPassword(const std::string& password) {
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return {};
  }
  return hash;
}

Outcome Store::registerAccount(const std::string& username, const std::string& email,
                               const std::string& password) {
  if (auto error = registrationError(username, email, password)) return {400, failure(*error)};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A quick duplicate check before the slow hash, so a taken name or email is refused without
    // paying for the hash.
    if (findByNameLocked(username)) return {409, failure("Ce pseudo est déjà pris")};
    if (emailTakenLocked(email)) return {409, failure("Cette adresse email est déjà utilisée")};
  }
  // Hashing is slow on purpose: do it outside the lock, then check again.
  std::string hash = hashPassword(password);
  if (hash.empty()) return {500, failure("Erreur interne, réessaie plus tard")};
  // Another request may have registered the same name or email while the hash was computed, so
  // both checks repeat under the lock that also covers the insert.
  std::lock_guard<std::mutex> lock(mutex_);
  if (findByNameLocked(username)) return {409, failure("Ce pseudo est déjà pris")};
  if (emailTakenLocked(email)) return {409, failure("Cette adresse email est déjà utilisée")};
  insertLocked(username, email, std::move(hash), {});
  return {201, {{"ok", true}}};
}

Outcome Store::signIn(const std::string& username, const std::string& password) {
  std::string hash;
  int64_t id = 0;
  std::string stored;
  {
    // The fields are copied out under the lock, and the slow verification then runs without it.
    std::lock_guard<std::mutex> lock(mutex_);
    if (const Account* account = findByNameLocked(username)) {
      hash = account->passwordHash;
      id = account->id;
      stored = account->username;
    }
  }
  // An unknown name leaves hash empty and gets the same 401 as a wrong password.
  if (hash.empty() || crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) != 0) {
    return {401, failure("Identifiants incorrects")};
  }
  std::string token = randomToken();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each successful sign-in adds a new token; earlier tokens for the account stay in the map.
    tokens_[token] = id;
  }
  return {200, {{"ok", true}, {"token", token}, {"accountId", id}, {"username", stored}}};
}

std::optional<int64_t> Store::accountForToken(const std::string& token) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = tokens_.find(token);
  if (it == tokens_.end()) return std::nullopt;
  return it->second;
}

// Unlike registerAccount, this stores the given hash as is, with no validation or duplicate check.
int64_t Store::createAccount(const std::string& username, const std::string& email,
                             const std::string& passwordHash, std::vector<Character> characters) {
  std::lock_guard<std::mutex> lock(mutex_);
  return insertLocked(username, email, passwordHash, std::move(characters));
}

std::optional<int64_t> Store::findAccount(const std::string& username) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Account* account = findByNameLocked(username);
  if (!account) return std::nullopt;
  return account->id;
}

// A linear scan with case-insensitive comparison, so "Demo" and "demo" name one account; the
// caller must hold mutex_.
Store::Account* Store::findByNameLocked(const std::string& username) {
  std::string wanted = lower(username);
  for (auto& [id, account] : accounts_) {
    if (lower(account.username) == wanted) return &account;
  }
  return nullptr;
}

const Store::Account* Store::findByNameLocked(const std::string& username) const {
  // The const overload reuses the same search, which changes nothing.
  return const_cast<Store*>(this)->findByNameLocked(username);
}

bool Store::emailTakenLocked(const std::string& email) const {
  std::string wanted = lower(email);
  // Emails also compare case-insensitively, across every account.
  return std::any_of(accounts_.begin(), accounts_.end(),
                     [&](const auto& entry) { return lower(entry.second.email) == wanted; });
}

int64_t Store::insertLocked(const std::string& username, const std::string& email, std::string hash,
                            std::vector<Character> characters) {
  Account account;
  // Ids come from a counter that only grows here, so each inserted account gets a new one; the
  // caller must hold mutex_.
  account.id = nextAccountId_++;
  account.username = username;
  account.email = email;
  account.passwordHash = std::move(hash);
  account.characters = std::move(characters);
  // The id is kept before account is moved from.
  int64_t id = account.id;
  accounts_.emplace(id, std::move(account));
  return id;
}

}  // namespace kestrale::devserver
