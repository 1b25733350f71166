// Registration rules, sign-in and bearer token checks, against the real server.
#include <gtest/gtest.h>

#include "devserver_process.h"

namespace kestrale::devserver::testing {
namespace {

// One row of the registration table: the fields posted to /api/register, the status expected back,
// and for a refused row the exact error text.
struct RegistrationCase {
  const char* username;
  const char* email;
  const char* password;
  int status;
  const char* error;  // empty when accepted
};

// All rows go to a single server process, so the two accepted rows need names and addresses no
// earlier row registered; refused rows create nothing.
TEST(Registration, FollowsTheSignInScreenRules) {
  // Shared by the four name rows: 2 characters, 17 characters, a non-ASCII letter and a space all
  // give this same text.
  const char* kName = "Pseudo : 3-16 caractères (lettres, chiffres, _ et -)";
  const RegistrationCase cases[] = {
      {"", "a@b.fr", "motdepasse", 400, "Tous les champs sont requis"},
      {"ab", "a@b.fr", "motdepasse", 400, kName},
      {"abcdefghijklmnopq", "a@b.fr", "motdepasse", 400, kName},
      {"héros", "a@b.fr", "motdepasse", 400, kName},
      {"deux mots", "a@b.fr", "motdepasse", 400, kName},
      {"joueur", "pas-une-adresse", "motdepasse", 400, "Email invalide"},
      {"joueur", "a@b", "motdepasse", 400, "Email invalide"},
      {"joueur", "a b@c.fr", "motdepasse", 400, "Email invalide"},
      {"joueur", "a@b.fr", "1234567", 400, "Mot de passe : 8 caractères minimum"},
      {"abc", "abc@mail.example.fr", "12345678", 201, ""},
      {"Abcdefgh_-123456", "x@y.z", "éèàùçôîï", 201, ""},
  };
  DevserverProcess server;
  auto client = server.client();
  for (const auto& c : cases) {
    // Labels any failure with the row's three fields, since every row runs inside one test.
    SCOPED_TRACE(std::string(c.username) + " " + c.email + " " + c.password);
    // The duplicate-name test posts without skillLevel and hardcore and still expects 201, so
    // these two fields are not required for acceptance.
    nlohmann::json body = {{"username", c.username}, {"email", c.email}, {"password", c.password},
                           {"skillLevel", 1}, {"hardcore", false}};
    auto res = client.Post("/api/register", body.dump(), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    nlohmann::json answer = parse(res->body);
    // An accepted row is checked end to end: the body is exactly {"ok":true} and the new
    // credentials then sign in to a non-empty token.
    if (c.status == 201) {
      EXPECT_EQ(answer, (nlohmann::json{{"ok", true}}));
      EXPECT_FALSE(signIn(client, c.username, c.password).empty());
    } else {
      EXPECT_EQ(answer["ok"], false);
      EXPECT_EQ(answer["error"], c.error);
    }
  }
}

// Name and address uniqueness ignore letter case, and a seeded account counts as taken like a
// registered one.
TEST(Registration, RefusesATakenNameOrAddressWhateverTheCase) {
  DevserverProcess server;
  auto client = server.client();
  auto post = [&](const char* name, const char* email) {
    nlohmann::json body = {{"username", name}, {"email", email}, {"password", "motdepasse"}};
    return client.Post("/api/register", body.dump(), "application/json");
  };
  // ASSERT rather than EXPECT, because the 409 checks below only mean something once Veilleur
  // exists.
  ASSERT_EQ(post("Veilleur", "veilleur@kestrale.test")->status, 201);
  auto sameName = post("VEILLEUR", "autre@kestrale.test");
  EXPECT_EQ(sameName->status, 409);
  EXPECT_EQ(parse(sameName->body)["error"], "Ce pseudo est déjà pris");
  auto sameEmail = post("Autre", "Veilleur@Kestrale.test");
  EXPECT_EQ(sameEmail->status, 409);
  EXPECT_EQ(parse(sameEmail->body)["error"], "Cette adresse email est déjà utilisée");
  // DEMO collides with the seeded demo account, not with anything this test registered.
  auto seeded = post("DEMO", "nouveau@kestrale.test");
  EXPECT_EQ(seeded->status, 409);
}

// The name goes out as DeMo but comes back with the stored spelling demo; each sign-in gives a
// different token of at least 64 characters.
TEST(SignIn, AnswersTheStoredNameAndAFreshTokenEachTime) {
  DevserverProcess server;
  auto client = server.client();
  nlohmann::json body = {{"username", "DeMo"}, {"password", "kestrale-demo"}};
  auto first = parse(client.Post("/api/launcher/auth", body.dump(), "application/json")->body);
  auto second = parse(client.Post("/api/launcher/auth", body.dump(), "application/json")->body);
  EXPECT_EQ(first["ok"], true);
  EXPECT_EQ(first["username"], "demo");
  EXPECT_TRUE(first["accountId"].is_number_integer());
  EXPECT_GE(first["token"].get<std::string>().size(), 64u);
  EXPECT_NE(first["token"], second["token"]);
  // Both tokens are tried after the second sign-in, which shows that a newer token does not revoke
  // an older one.
  for (const auto& answer : {first, second}) {
    auto res = client.Get("/api/me/social", bearer(answer["token"]));
    EXPECT_EQ(res->status, 200);
  }
}

// An unknown user, a wrong password and an empty password all get the same 401 text and no token,
// so the answer never tells which part was wrong.
TEST(SignIn, RefusesWrongCredentialsWith401) {
  DevserverProcess server;
  auto client = server.client();
  const std::pair<const char*, const char*> cases[] = {
      {"demo", "mauvais-mot"}, {"inconnu", "kestrale-demo"}, {"demo", ""}};
  for (const auto& [user, password] : cases) {
    nlohmann::json body = {{"username", user}, {"password", password}};
    auto res = client.Post("/api/launcher/auth", body.dump(), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    auto answer = parse(res->body);
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"], "Identifiants incorrects");
    EXPECT_FALSE(answer.contains("token"));
  }
}

TEST(BearerToken, EveryPlayerRequestRefusesAMissingOrWrongToken) {
  DevserverProcess server;
  auto client = server.client();
  std::string token = signIn(client, "demo", "kestrale-demo");
  ASSERT_FALSE(token.empty());
  const std::vector<httplib::Headers> refused = {
      {}, bearer("0123456789abcdef"), bearer(token + "0"), {{"Authorization", "Basic " + token}}, {{"Authorization", token}}};
  const std::pair<const char*, const char*> requests[] = {
      {"GET", "/api/me/social"},
      {"GET", "/api/me/social/messages?with=1003"},
      {"GET", "/api/me/social/messages/unread"},
      {"POST", "/api/me/social/add"},
      {"POST", "/api/me/social/messages/send"},
  };
  for (const auto& [method, path] : requests) {
    SCOPED_TRACE(path);
    for (const auto& headers : refused) {
      // POST routes get the same body naming Thalia for refused and accepted tries; GET routes
      // send none.
      auto res = std::string(method) == "GET" ? client.Get(path, headers)
                                              : client.Post(path, headers, R"({"username":"Thalia"})", "application/json");
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 401);
      auto answer = parse(res->body);
      EXPECT_EQ(answer["ok"], false);
      EXPECT_TRUE(answer["error"].is_string());
    }
    // The accepted try only has to be something other than 401; any other status, an error
    // included, passes.
    auto accepted = std::string(method) == "GET"
                        ? client.Get(path, bearer(token))
                        : client.Post(path, bearer(token), R"({"username":"Thalia"})", "application/json");
    EXPECT_NE(accepted->status, 401);
  }
}

}  // namespace
}  // namespace kestrale::devserver::testing
