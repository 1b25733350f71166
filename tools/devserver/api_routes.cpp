// The web service's requests: accounts, KesNET and news.
#include <cstdlib>

#include "news.h"
#include "service.h"

namespace kestrale::devserver {

namespace {

nlohmann::json failure(const std::string& error) { return {{"ok", false}, {"error", error}}; }

Reply fromOutcome(const Outcome& outcome) { return Reply::json(outcome.status, outcome.body); }

// The request's JSON object; none when the body is not one.
std::optional<nlohmann::json> jsonObject(const httplib::Request& req) {
  // Parsing with exceptions off yields a discarded value on bad JSON. Arrays and scalars are
  // refused too, so every handler can call find on the result.
  nlohmann::json value = nlohmann::json::parse(req.body, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

// A missing or non-string field becomes an empty string, which registrationError then reports as a
// missing field.
std::string text(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<int64_t> wholeNumber(const std::string& textValue) {
  if (textValue.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  // Parses in base 10. strtoll accepts leading whitespace and a sign, but any trailing character
  // is refused: "12" gives 12, while "12abc" and "" give none. Values outside long long also give
  // none, through ERANGE.
  long long value = std::strtoll(textValue.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE) return std::nullopt;
  return value;
}

std::optional<std::string> bearerToken(const httplib::Request& req) {
  std::string header = req.get_header_value("Authorization");
  const std::string scheme = "bearer ";
  // The scheme is matched case-insensitively and at least one character must follow it: "Bearer "
  // alone (7 characters) gives none, while "bearer abc" gives "abc".
  if (header.size() <= scheme.size()) return std::nullopt;
  for (size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(header[i])) != scheme[i]) return std::nullopt;
  }
  return header.substr(scheme.size());
}

// Built once and copied by each handler that rejects a body.
const Reply kBadRequest = Reply::json(400, failure("Requête invalide"));

}  // namespace

void Service::installApiRoutes() {
  route("POST", "/api/register", [this](const httplib::Request& req) {
    auto body = jsonObject(req);
    if (!body) return kBadRequest;
    // Missing fields pass through as empty strings, so the store's own validation produces the
    // message.
    return fromOutcome(store_.registerAccount(text(*body, "username"), text(*body, "email"), text(*body, "password")));
  });

  route("POST", "/api/launcher/auth", [this](const httplib::Request& req) {
    auto body = jsonObject(req);
    if (!body) return kBadRequest;
    return fromOutcome(store_.signIn(text(*body, "username"), text(*body, "password")));
  });

  // Every /api/me/ request runs as the account its bearer token belongs to.
  auto signedIn = [this](std::function<Reply(const httplib::Request&, int64_t)> handler) {
    // The wrapped handler runs only when the header carries a token the store knows, and it
    // receives that token's account id; every other case gets a 401.
    return [this, handler](const httplib::Request& req) {
      auto token = bearerToken(req);
      auto account = token ? store_.accountForToken(*token) : std::nullopt;
      if (!account) return Reply::json(401, failure("Non authentifié : reconnecte-toi"));
      return handler(req, *account);
    };
  };

  route("GET", "/api/me/social", signedIn([this](const httplib::Request&, int64_t me) {
          return fromOutcome(store_.friendsOf(me));
        }));

  route("POST", "/api/me/social/add", signedIn([this](const httplib::Request& req, int64_t me) {
          auto body = jsonObject(req);
          if (!body) return kBadRequest;
          return fromOutcome(store_.addFriend(me, text(*body, "username")));
        }));

  route("GET", "/api/me/social/messages", signedIn([this](const httplib::Request& req, int64_t me) {
          auto with = wholeNumber(req.get_param_value("with"));
          // A missing "with" parameter reads as an empty string and so also gets this 400.
          if (!with) return Reply::json(400, failure("Paramètre « with » invalide"));
          return fromOutcome(store_.conversation(me, *with));
        }));

  route("POST", "/api/me/social/messages/send", signedIn([this](const httplib::Request& req, int64_t me) {
          auto body = jsonObject(req);
          if (!body) return kBadRequest;
          auto to = body->find("to_account_id");
          // The recipient must be a JSON integer; the string "12" is refused.
          if (to == body->end() || !to->is_number_integer()) {
            return Reply::json(400, failure("Destinataire invalide"));
          }
          return fromOutcome(store_.send(me, to->get<int64_t>(), text(*body, "body")));
        }));

  route("GET", "/api/me/social/messages/unread", signedIn([this](const httplib::Request&, int64_t me) {
          return fromOutcome(store_.unreadCount(me));
        }));

  route("GET", "/api/news", [this](const httplib::Request& req) {
    std::string status = req.has_param("status") ? req.get_param_value("status") : "published";
    // Only published news is served; any other status gets an empty list rather than an error.
    if (status != "published") return Reply::json(200, {{"news", nlohmann::json::array()}});
    auto limit = wholeNumber(req.get_param_value("limit"));
    // The limit is capped at 100 and defaults to 20 when absent, non-numeric or not positive:
    // limit=500 gives 100, while limit=0 or limit=abc gives 20.
    int count = limit && *limit > 0 ? static_cast<int>(std::min<int64_t>(*limit, 100)) : 20;
    return Reply::json(200, newsList(baseUrl(req), "published", count));
  });

  route("GET", "/news/(.+)", [](const httplib::Request& req) {
    // The text captured after /news/ picks the article; when no page comes back, the 404 page is
    // served.
    auto page = articlePage(req.matches[1]);
    return page ? Reply::html(200, *page) : Reply::html(404, notFoundPage());
  });
}

}  // namespace kestrale::devserver
