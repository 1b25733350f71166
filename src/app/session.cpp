// Sign-in, registration, restore, sign-out and the authenticated request helpers.
// The session slot holds an immutable Session: it is replaced whole under the lock,
// and a request reads it once at its start and keeps that copy to the end.
#include <utility>

#include "app/app.h"
#include "app/json_fields.h"

namespace kestrale {

namespace {

constexpr char kUnreachable[] = "Serveur inaccessible";
constexpr char kInvalidAnswer[] = "Réponse invalide";
constexpr char kNotLoggedIn[] = "not logged in";

// An answer that arrived: its status and its body read as one JSON value
// (discarded when the body is empty, not JSON, or could not be read to its end).
struct ServiceAnswer {
  int status = 0;
  json value = json(json::value_t::discarded);
};

// Sends the request; an error means that no answer arrived. The response (and so
// the body) is closed on every path when it goes out of scope.
Result<ServiceAnswer> exchange(HttpClient& http, const HttpRequest& request) {
  auto response = http.send(request);
  if (!response.ok()) return response.status();
  ServiceAnswer answer;
  answer.status = response.value()->status();
  std::string body;
  char buffer[16 * 1024];
  for (;;) {
    HttpResponse::Chunk chunk = response.value()->read(buffer, sizeof buffer);
    body.append(buffer, chunk.size);
    // A body cut short is an answer that cannot be read, not a missing answer.
    if (!chunk.error.empty()) return answer;
    if (chunk.end) break;
  }
  answer.value = json::parse(body, nullptr, /*allow_exceptions=*/false);
  return answer;
}

// Readable as an answer object for sign-in and registration: an object or the literal null.
bool readable(const json& value) { return value.is_object() || value.is_null(); }

json failure(const std::string& error) { return {{"ok", false}, {"error", error}}; }

// Never throws: text that is not UTF-8 is replaced rather than refused.
std::string encode(const nlohmann::ordered_json& body) {
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string encode(const json& body) { return body.dump(-1, ' ', false, json::error_handler_t::replace); }

HttpRequest jsonPost(const std::string& url, std::string body) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = std::move(body);
  return request;
}

}  // namespace

json App::Login(const std::string& username, const std::string& password) {
  const nlohmann::ordered_json body = {{"username", username}, {"password", password}};
  auto answer = exchange(http_, jsonPost(settings_.serviceBaseUrl + "/api/launcher/auth", encode(body)));
  if (!answer.ok()) return failure(kUnreachable);
  const json& value = answer->value;
  if (!readable(value)) return failure(kInvalidAnswer);

  const json* ok = member(value, "ok");
  if (ok && ok->is_boolean() && ok->get<bool>()) {
    auto token = stringMember(value, "token");
    auto accountId = truncatedMember(value, "accountId");
    auto name = stringMember(value, "username");
    // A success that does not carry a usable session is not a success.
    if (!token || !accountId || !name) return failure(kInvalidAnswer);
    signIn(Session{*token, *accountId, *name});
  }
  return value;
}

json App::Register(const std::string& username, const std::string& email, const std::string& password) {
  const nlohmann::ordered_json body = {{"username", username},
                                       {"email", email},
                                       {"password", password},
                                       {"skillLevel", 1},
                                       {"hardcore", false}};
  auto answer = exchange(http_, jsonPost(settings_.serviceBaseUrl + "/api/register", encode(body)));
  if (!answer.ok()) return failure(kUnreachable);
  if (!readable(answer->value)) return failure(kInvalidAnswer);
  if (answer->status < 400) return Login(username, password);

  auto error = stringMember(answer->value, "error");
  if (error && !error->empty()) return failure(*error);
  return failure("Erreur HTTP " + std::to_string(answer->status));
}

void App::RestoreSession(const std::string& token, int64_t accountId, const std::string& username) {
  if (token.empty()) return;
  signIn(Session{token, accountId, username});
}

void App::signIn(Session session) {
  auto made = std::make_shared<const Session>(std::move(session));
  uint64_t generation = 0;
  {
    // The generation is taken with the slot so that a sign-out cannot fall between
    // them: a poller belongs to the stops requested after its session was put in.
    std::lock_guard<std::mutex> lock(sessionMu_);
    session_ = std::move(made);
    if (stopPoll_) generation = stopPoll_->current();
  }
  startPolling(generation);
}

void App::Logout() {
  std::lock_guard<std::mutex> lock(sessionMu_);
  session_.reset();
  // After the slot is emptied, so that a poll still running finds no session.
  if (stopPoll_) stopPoll_->requestStop();
}

std::optional<Session> App::GetSession() {
  auto s = currentSession();
  if (!s) return std::nullopt;
  return *s;
}

Result<std::optional<json>> App::apiGet(const std::string& path) {
  using R = Result<std::optional<json>>;
  const auto session = currentSession();
  if (!session) return R::Error(kNotLoggedIn);
  HttpRequest request;
  request.url = settings_.serviceBaseUrl + path;
  request.headers = {{"Authorization", "Bearer " + session->Token}};
  auto answer = exchange(http_, request);
  if (!answer.ok()) return answer.status();
  if (!answer->value.is_object()) return R(std::optional<json>());
  return R(std::optional<json>(std::move(answer->value)));
}

Result<std::optional<json>> App::apiPost(const std::string& path, const json& body) {
  using R = Result<std::optional<json>>;
  const auto session = currentSession();
  if (!session) return R::Error(kNotLoggedIn);
  HttpRequest request = jsonPost(settings_.serviceBaseUrl + path, encode(body));
  request.headers.emplace_back("Authorization", "Bearer " + session->Token);
  auto answer = exchange(http_, request);
  if (!answer.ok()) return answer.status();
  if (!answer->value.is_object()) return R(std::optional<json>());
  return R(std::optional<json>(std::move(answer->value)));
}

}  // namespace kestrale
