// Sign-in, registration, restore, sign-out and the request helpers, against a real
// HTTP service on loopback.
#include <gtest/gtest.h>

#include "support/kesnet_fixture.h"

namespace kestrale {
namespace {

using testing::KesnetTest;
using testing::ServiceDouble;

constexpr char kAuth[] = "/api/launcher/auth";
constexpr char kRegister[] = "/api/register";

// Null when no session is set, else the session's JSON, so the tables can compare both states with
// one value.
json sessionJson(App& app) {
  auto s = app.GetSession();
  return s ? toJson(*s) : json(nullptr);
}

class SessionTest : public KesnetTest {};

TEST_F(SessionTest, SignInSendsBothMembersInOrderWithStandardEscapingAndNoCredentialsHeader) {
  service_.answer("POST", kAuth, reply(200, R"({"ok":false})"));
  app_->Login("Jaïna \"la\" \\ Portvaillant/", "p\x01\n\t<&>");
  auto reqs = service_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, kAuth);
  EXPECT_EQ(reqs[0].body, R"({"username":"Jaïna \"la\" \\ Portvaillant/","password":"p\u0001\n\t<&>"})");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
  // Sign-in goes out without any token, even though no session exists at this point.
  EXPECT_FALSE(reqs[0].has("Authorization"));
}

TEST_F(SessionTest, RegistrationSendsItsFiveMembersInOrder) {
  service_.answer("POST", kRegister, reply(409, R"({"error":"pris"})"));
  app_->Register("Arthas", "a\"@b.fr", "givrelame");
  auto reqs = service_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, kRegister);
  // Besides the three given values, skillLevel 1 and hardcore false are sent as fixed values, and
  // they come last.
  EXPECT_EQ(
      reqs[0].body,
      R"({"username":"Arthas","email":"a\"@b.fr","password":"givrelame","skillLevel":1,"hardcore":false})");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
  EXPECT_FALSE(reqs[0].has("Authorization"));
}

// Each row: the sign-in answer, what the page receives, and the session afterwards
// (null: the earlier session stays and no poller starts).
struct SignInCase {
  const char* name;
  int status;
  std::string body;
  std::string type;
  // The "self" sentinel means the expected answer is the response body, parsed as it came.
  json answer;   // expected answer; nullptr for "the body itself"
  // Null means the session restored before the call must still be there afterwards.
  json session;  // expected new session, or null
};

// accountId is truncated toward zero and accepted within the signed 64-bit range, down to
// INT64_MIN, while 2^63, 1e19 and 1e400 give "Réponse invalide". A success is read whatever the
// HTTP status. The App signs in only when ok is the boolean true and the other members have the
// right types. With any other ok the body passes through and the session stays unchanged.
TEST_F(SessionTest, SignInAnswersTable) {
  const json invalid = {{"ok", false}, {"error", "Réponse invalide"}};
  const json self = "self";
  const std::vector<SignInCase> cases = {
      {"success passes every member through",
       200,
       R"({"ok":true,"token":"tk","accountId":42.9,"username":"Alice","extra":{"a":[1,null]}})",
       "application/json",
       self,
       {{"token", "tk"}, {"accountId", 42}, {"username", "Alice"}}},
      {"negative account number truncates toward zero",
       200,
       R"({"ok":true,"token":"tk","accountId":-42.9,"username":"Alice"})",
       "application/json",
       self,
       {{"token", "tk"}, {"accountId", -42}, {"username", "Alice"}}},
      {"lowest 64-bit account number",
       200,
       R"({"ok":true,"token":"tk","accountId":-9223372036854775808,"username":"A"})",
       "application/json",
       self,
       {{"token", "tk"}, {"accountId", INT64_MIN}, {"username", "A"}}},
      {"success read whatever the status",
       500,
       R"({"ok":true,"token":"t5","accountId":5,"username":"B"})",
       "application/json",
       self,
       {{"token", "t5"}, {"accountId", 5}, {"username", "B"}}},
      {"refusal passes through", 401, R"({"ok":false,"error":"Mot de passe incorrect"})", "application/json",
       self, nullptr},
      {"ok as text", 200, R"({"ok":"true","token":"t","accountId":1,"username":"a"})", "application/json",
       self, nullptr},
      {"ok as number", 200, R"({"ok":1,"token":"t","accountId":1,"username":"a"})", "application/json", self,
       nullptr},
      {"ok missing", 200, R"({"token":"t","accountId":1,"username":"a"})", "application/json", self, nullptr},
      {"literal null", 200, "null", "application/json", json(nullptr), nullptr},
      {"HTML error page", 502, "<html><body>Bad gateway</body></html>", "text/html", invalid, nullptr},
      {"empty body", 200, "", "application/json", invalid, nullptr},
      {"not JSON", 200, "{\"ok\":true", "application/json", invalid, nullptr},
      {"trailing garbage", 200, R"({"ok":false} x)", "application/json", invalid, nullptr},
      {"array", 200, "[1,2]", "application/json", invalid, nullptr},
      {"text", 200, "\"ok\"", "application/json", invalid, nullptr},
      {"token not text", 200, R"({"ok":true,"token":5,"accountId":1,"username":"a"})", "application/json",
       invalid, nullptr},
      {"username null", 200, R"({"ok":true,"token":"t","accountId":1,"username":null})", "application/json",
       invalid, nullptr},
      {"username missing", 200, R"({"ok":true,"token":"t","accountId":1})", "application/json", invalid,
       nullptr},
      {"account number as text", 200, R"({"ok":true,"token":"t","accountId":"1","username":"a"})",
       "application/json", invalid, nullptr},
      {"account number beyond 64 bits", 200, R"({"ok":true,"token":"t","accountId":1e19,"username":"a"})",
       "application/json", invalid, nullptr},
      {"account number 2^63", 200,
       R"({"ok":true,"token":"t","accountId":9223372036854775808,"username":"a"})", "application/json",
       invalid, nullptr},
      {"account number too large for a double", 200,
       R"({"ok":true,"token":"t","accountId":1e400,"username":"a"})", "application/json", invalid, nullptr},
  };
  const json old = {{"token", "old"}, {"accountId", 1}, {"username", "Old"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row restores the same old session first, which starts one poller, so a refusal can be
    // seen to keep it.
    app_->RestoreSession("old", 1, "Old");
    service_.answer("POST", kAuth, reply(c.status, c.body, c.type));
    json got = app_->Login("alice", "pw");
    EXPECT_EQ(got, c.answer == self ? json::parse(c.body) : c.answer);
    EXPECT_EQ(sessionJson(*app_), c.session.is_null() ? old : c.session);
    // A successful sign-in starts a second poller beside the old session's; a refused one starts
    // none.
    EXPECT_EQ(app_->runningPollers(), c.session.is_null() ? 1 : 2);
    app_->Logout();
    // Waiting for zero pollers keeps one row's pollers from being counted in the next row.
    ASSERT_TRUE(waitForPollers(0));
  }
}

TEST_F(SessionTest, UnreachableServiceAnswersServeurInaccessibleAndChangesNothing) {
  // Every request fails to connect here. Sign-in and registration then give the same answer and
  // leave the restored session and its poller in place.
  makeApp(deadUrl());
  app_->RestoreSession("old", 1, "Old");
  const json expected = {{"ok", false}, {"error", "Serveur inaccessible"}};
  EXPECT_EQ(app_->Login("a", "b"), expected);
  EXPECT_EQ(app_->Register("a", "e", "b"), expected);
  EXPECT_EQ(sessionJson(*app_), json({{"token", "old"}, {"accountId", 1}, {"username", "Old"}}));
  EXPECT_EQ(app_->runningPollers(), 1);
}

// Each row: the registration answer, the expected answer, and whether sign-in follows.
struct RegisterCase {
  const char* name;
  int status;
  std::string body;
  std::string type;
  // The "signin" sentinel means the expected answer is the follow-up sign-in's answer.
  json answer;  // expected; "signin" for the sign-in's answer
  bool signsIn;
};

// A 2xx answer with a JSON object or null counts as created and triggers a sign-in. An empty body
// on 201 and an HTML body on 200 or 500 give "Réponse invalide". An error status with a non-empty
// text error passes that text on. An empty text, a non-text error, null or an object without error
// gives "Erreur HTTP" and the status, for example "Erreur HTTP 409".
TEST_F(SessionTest, RegistrationAnswersTable) {
  const json signin = "signin";
  const std::string accepted = R"({"ok":true,"token":"nt","accountId":9,"username":"Neo","x":1})";
  const std::vector<RegisterCase> cases = {
      {"created with an object", 201, R"({"id":9})", "application/json", signin, true},
      {"created with null", 200, "null", "application/json", signin, true},
      {"created with an empty body",
       201,
       "",
       "application/json",
       {{"ok", false}, {"error", "Réponse invalide"}},
       false},
      {"created with HTML",
       200,
       "<p>ok</p>",
       "text/html",
       {{"ok", false}, {"error", "Réponse invalide"}},
       false},
      {"error page in HTML",
       500,
       "<p>boom</p>",
       "text/html",
       {{"ok", false}, {"error", "Réponse invalide"}},
       false},
      {"server error, empty object",
       500,
       "{}",
       "application/json",
       {{"ok", false}, {"error", "Erreur HTTP 500"}},
       false},
      {"conflict with a text",
       409,
       R"({"error":"Nom déjà utilisé"})",
       "application/json",
       {{"ok", false}, {"error", "Nom déjà utilisé"}},
       false},
      {"conflict with an empty text",
       409,
       R"({"error":""})",
       "application/json",
       {{"ok", false}, {"error", "Erreur HTTP 409"}},
       false},
      {"conflict with a number",
       409,
       R"({"error":3})",
       "application/json",
       {{"ok", false}, {"error", "Erreur HTTP 409"}},
       false},
      {"bad request with null",
       400,
       "null",
       "application/json",
       {{"ok", false}, {"error", "Erreur HTTP 400"}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceDouble service;
    // A fresh double and App per row, so request counts and the session start from nothing.
    makeApp(service.url());
    service.answer("POST", kRegister, reply(c.status, c.body, c.type));
    service.answer("POST", kAuth, reply(200, accepted));
    json got = app_->Register("neo", "n@e.o", "pw");
    EXPECT_EQ(got, c.answer == signin ? json::parse(accepted) : c.answer);
    ASSERT_EQ(service.count(kAuth), c.signsIn ? 1u : 0u);
    if (c.signsIn) {
      // The follow-up sign-in reuses the name and password given to Register, while the session
      // takes its username from the sign-in answer, here Neo.
      EXPECT_EQ(service.requests().back().body, R"({"username":"neo","password":"pw"})");
      EXPECT_EQ(sessionJson(*app_), json({{"token", "nt"}, {"accountId", 9}, {"username", "Neo"}}));
    } else {
      EXPECT_EQ(sessionJson(*app_), nullptr);
    }
    // Destroys the App while this row's service still exists, before service goes out of scope at
    // the end of the iteration.
    app_.reset();
  }
}

TEST_F(SessionTest, RegistrationAcceptedButSignInFailingAnswersTheSignInsFailure) {
  service_.answer("POST", kRegister, reply(201, "{}"));
  service_.answer("POST", kAuth, reply(503, "<html>maintenance</html>", "text/html"));
  // The registration succeeded, yet the failed sign-in's answer is returned and no session is set.
  EXPECT_EQ(app_->Register("a", "e", "p"), json({{"ok", false}, {"error", "Réponse invalide"}}));
  EXPECT_EQ(sessionJson(*app_), nullptr);
}

TEST_F(SessionTest, RestoreTakesExactlyTheGivenValuesWithoutARequest) {
  // Values are taken as given, a negative account number included, and no request is sent.
  app_->RestoreSession("tok", -7, "Jaina");
  EXPECT_EQ(sessionJson(*app_), json({{"token", "tok"}, {"accountId", -7}, {"username", "Jaina"}}));
  EXPECT_EQ(app_->runningPollers(), 1);
  app_->RestoreSession("", 8, "Other");  // an empty token changes nothing
  EXPECT_EQ(sessionJson(*app_), json({{"token", "tok"}, {"accountId", -7}, {"username", "Jaina"}}));
  EXPECT_EQ(app_->runningPollers(), 1);
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(SessionTest, SignOutEmptiesTheSlotAndIsHarmlessWhenSignedOut) {
  // Signing out with no session is allowed and leaves the slot empty.
  app_->Logout();
  EXPECT_EQ(sessionJson(*app_), nullptr);
  app_->RestoreSession("tok", 1, "A");
  app_->Logout();
  EXPECT_EQ(sessionJson(*app_), nullptr);
  EXPECT_TRUE(waitForPollers(0));
  EXPECT_TRUE(service_.requests().empty());
}

// The session is read once when a request starts: a sign-out or a new sign-in while it
// is in flight lets it finish with the token it started with, and the next uses the new one.
TEST_F(SessionTest, ARequestKeepsTheSessionItStartedWith) {
  // The held reply keeps the first request in flight until release() is called below.
  ServiceDouble::Reply held = reply(200, R"({"count":2})");
  held.hold = true;
  service_.answer("GET", "/api/me/social/messages/unread", held);
  app_->RestoreSession("first", 1, "A");
  int64_t count = -1;
  std::thread call([&] { count = app_->GetUnreadCount(); });
  // Waiting until the service has the request ensures the token was already read before the
  // session changes.
  ASSERT_TRUE(service_.waitFor("/api/me/social/messages/unread", 1, std::chrono::seconds(10)));
  app_->RestoreSession("second", 2, "B");
  app_->Logout();
  service_.release();
  call.join();
  // count is written by the thread and read only after join, so this read sees the write. The
  // value 2 shows that the held request completed despite the sign-out.
  EXPECT_EQ(count, 2);
  app_->RestoreSession("third", 3, "C");
  app_->GetUnreadCount();
  auto reqs = service_.requests();
  // Only two requests: the held one with first and the later one with third.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer first");
  EXPECT_EQ(reqs[1].header("Authorization"), "Bearer third");
}

// Credentials and bodies never leave for another origin (another port on loopback is
// another origin): a redirected POST is refused, a redirected GET arrives without the token.
TEST_F(SessionTest, RedirectsNeverCarryTheTokenOrTheBodyToAnotherOrigin) {
  // A second double on another loopback port stands for another origin.
  ServiceDouble other;
  other.answer("GET", "/elsewhere", reply(200, R"({"count":5,"friends":[]})"));
  other.answer("POST", "/elsewhere", reply(200, R"({"ok":true})"));
  // Every redirect status is tried against a GET with the token, a POST with a body, and the
  // sign-in POST carrying the password.
  for (int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    ServiceDouble::Reply moved = reply(status, "");
    moved.headers.emplace("Location", other.url() + "/elsewhere");
    service_.answer("GET", "/api/me/social/messages/unread", moved);
    service_.answer("POST", "/api/me/social/add", moved);
    service_.answer("POST", kAuth, moved);
    // Only requests made in this round are checked, since other keeps those of earlier rounds.
    const size_t before = other.requests().size();

    app_->RestoreSession("secret-token", 1, "A");
    app_->GetUnreadCount();
    app_->AddContact("Bob");
    app_->Login("alice", "secret-password");
    app_->Logout();

    auto reqs = other.requests();
    for (size_t i = before; i < reqs.size(); ++i) {
      EXPECT_FALSE(reqs[i].has("Authorization")) << reqs[i].method;
      EXPECT_EQ(reqs[i].body, "") << reqs[i].method;
      // Neither the token nor the password may appear in anything that reached the other origin.
      EXPECT_EQ(reqs[i].body.find("secret"), std::string::npos);
    }
    // The GET follows (without the token); so does a POST that a 301/302/303 turns into a GET.
    EXPECT_GE(reqs.size() - before, 1u);
  }
}

}  // namespace
}  // namespace kestrale
