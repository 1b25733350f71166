// KesNET operations against a real HTTP service on loopback: record filling, the
// unread count, the failure table, request paths, headers and bodies.
#include <gtest/gtest.h>

#include "support/kesnet_fixture.h"

namespace kestrale {
namespace {

using testing::KesnetTest;

// The five routes the service double is scripted on. answer() matches on method and path without
// the query, so kMessages serves every "?with=" target.
constexpr char kSocial[] = "/api/me/social";
constexpr char kMessages[] = "/api/me/social/messages";
constexpr char kSend[] = "/api/me/social/messages/send";
constexpr char kUnread[] = "/api/me/social/messages/unread";
constexpr char kAdd[] = "/api/me/social/add";

// Signs in with a restored session before each test, so every operation sends a bearer token
// unless a test logs out first.
class SocialTest : public KesnetTest {
 protected:
  void SetUp() override {
    KesnetTest::SetUp();
    // The token "tok-7" is what BearerRequestsCarryTheTokenAndSortedBodies expects in every
    // Authorization header.
    app_->RestoreSession("tok-7", 7, "Jaina");
  }
};

// Each row: the service's answer body and the list the page receives.
struct ListCase {
  // Fed to SCOPED_TRACE so that a failing row names itself.
  const char* name;
  std::string body;
  // The list after toJson. Null means the body gave no list (missing, null or not an array), which
  // is kept apart from an empty array.
  json expected;
};

TEST_F(SocialTest, ContactsAreFilledMemberByMember) {
  // The record each friend falls back to when nothing fits: zero id and count, empty name, null
  // characters.
  const json empty = {{"friend_id", 0}, {"username", ""}, {"online_total", 0}, {"characters", nullptr}};
  const std::vector<ListCase> cases = {
      {"complete friend, unknown members dropped",
       R"({"friends":[{"friend_id":12,"username":"Thrall","online_total":1,"extra":true,
           "characters":[{"name":"Go'el","online":true,"level":80},{"name":"Durotan","online":false}]}]})",
       json::parse(R"([{"friend_id":12,"username":"Thrall","online_total":1,
           "characters":[{"name":"Go'el","online":true},{"name":"Durotan","online":false}]}])")},
      {"fraction in an integer leaves only that field empty",
       R"({"friends":[{"friend_id":12.5,"username":"Thrall","online_total":2,"characters":[]}]})",
       json::parse(R"([{"friend_id":0,"username":"Thrall","online_total":2,"characters":[]}])")},
      {"a whole number written with a point fits", R"({"friends":[{"friend_id":12.0,"online_total":1e2}]})",
       json::parse(R"([{"friend_id":12,"username":"","online_total":100,"characters":null}])")},
      {"wrong types leave their fields empty",
       R"({"friends":[{"friend_id":"12","username":5,"online_total":true,"characters":{"name":"x"}}]})",
       json::array({empty})},
      {"nulls leave their fields empty",
       R"({"friends":[{"friend_id":null,"username":null,"online_total":null,"characters":null}]})",
       json::array({empty})},
      {"numbers beyond 64 bits do not fit",
       R"({"friends":[{"friend_id":9223372036854775808,"username":"a","online_total":-1e300}]})",
       json::parse(R"([{"friend_id":0,"username":"a","online_total":0,"characters":null}])")},
      {"64-bit limits fit",
       R"({"friends":[{"friend_id":9223372036854775807,"online_total":-9223372036854775808}]})",
       json::parse(R"([{"friend_id":9223372036854775807,"username":"","online_total":-9223372036854775808,
           "characters":null}])")},
      {"element that is not an object gives an empty record",
       R"({"friends":[3,{"friend_id":4,"username":"B"}]})",
       json::array(
           {empty, {{"friend_id", 4}, {"username", "B"}, {"online_total", 0}, {"characters", nullptr}}})},
      {"characters filled by the same rules",
       R"({"friends":[{"friend_id":1,"characters":[{"name":7,"online":"yes"},"x",{"name":"Ok","online":true}]}]})",
       json::parse(R"([{"friend_id":1,"username":"","online_total":0,"characters":[
           {"name":"","online":false},{"name":"","online":false},{"name":"Ok","online":true}]}])")},
      {"service order kept", R"({"friends":[{"username":"b"},{"username":"a"}]})",
       json::parse(R"([{"friend_id":0,"username":"b","online_total":0,"characters":null},
           {"friend_id":0,"username":"a","online_total":0,"characters":null}])")},
      {"empty list", R"({"friends":[]})", json::array()},
      {"no list", R"({"other":[]})", nullptr},
      {"list null", R"({"friends":null})", nullptr},
      {"not a list", R"({"friends":{"0":{}}})", nullptr},
  };
  // Each row replaces the reply for GET kSocial before asking, so no row sees an earlier row's
  // body.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.answer("GET", kSocial, reply(200, c.body));
    // Example: "friend_id":12.5 is not a whole number, so only friend_id becomes 0.
    // "online_total":1e2 is whole, so it reads as 100.
    EXPECT_EQ(toJson(app_->GetContacts()), c.expected);
  }
}

// Messages follow the same member-by-member rules: unknown members such as "to" are dropped, and
// any field that does not fit reads as 0, false or "".
TEST_F(SocialTest, MessagesAreFilledMemberByMember) {
  const std::vector<ListCase> cases = {
      {"complete messages in service order",
       R"({"messages":[{"id":2,"mine":true,"body":"<b>salut</b>","ts":41024448000,"to":1},
                       {"id":1,"mine":false,"body":"re","ts":1700000000}]})",
       json::parse(R"([{"id":2,"mine":true,"body":"<b>salut</b>","ts":41024448000},
                       {"id":1,"mine":false,"body":"re","ts":1700000000}])")},
      {"wrong types leave their fields empty",
       R"({"messages":[{"id":1.5,"mine":1,"body":["x"],"ts":"1700000000"}]})",
       json::parse(R"([{"id":0,"mine":false,"body":"","ts":0}])")},
      {"missing time of sending", R"({"messages":[{"id":3,"body":"sans date"}]})",
       json::parse(R"([{"id":3,"mine":false,"body":"sans date","ts":0}])")},
      {"element that is not an object", R"({"messages":[null,"x"]})",
       json::parse(R"([{"id":0,"mine":false,"body":"","ts":0},{"id":0,"mine":false,"body":"","ts":0}])")},
      {"empty list", R"({"messages":[]})", json::array()},
      {"no list", R"({})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.answer("GET", kMessages, reply(200, c.body));
    // The account number 3 only shapes the query string; the reply is chosen by path alone.
    EXPECT_EQ(toJson(app_->GetMessages(3)), c.expected);
  }
}

// Numbers truncate toward zero, so 3.9 gives 3 and -1.5 gives -1. Values outside the int64 range
// (1e300, -1e19) give 0, as do strings, booleans, null, bodies that are not objects and bodies
// that are not JSON.
TEST_F(SocialTest, UnreadCountIsTruncatedFromAJsonNumberOnly) {
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {R"({"count":4})", 4},
      {R"({"count":3.9})", 3},
      {R"({"count":-1.5})", -1},
      {R"({"count":"4"})", 0},
      {R"({"count":null})", 0},
      {R"({"count":true})", 0},
      {R"({})", 0},
      {R"([4])", 0},
      {"4", 0},
      {R"({"count":1e300})", 0},
      {R"({"count":-1e19})", 0},
      {"<html>5</html>", 0},
      {R"({"count":9223372036854775807})", INT64_MAX},
  };
  for (const auto& [body, expected] : cases) {
    service_.answer("GET", kUnread, reply(200, body));
    EXPECT_EQ(app_->GetUnreadCount(), expected) << body;
  }
}

TEST_F(SocialTest, ConversationPathCarriesTheAccountNumberInDecimal) {
  service_.answer("GET", kMessages, reply(200, R"({"messages":[]})"));
  // The two int64 extremes check that the full decimal form, sign included, reaches the query.
  for (int64_t id : {int64_t{7}, int64_t{0}, int64_t{-3}, INT64_MAX, INT64_MIN}) app_->GetMessages(id);
  std::vector<std::string> targets;
  // target keeps the query string, unlike path, which is what makes the "with=" values visible.
  for (const auto& r : service_.requests()) targets.push_back(r.target);
  EXPECT_EQ(targets,
            (std::vector<std::string>{"/api/me/social/messages?with=7", "/api/me/social/messages?with=0",
                                      "/api/me/social/messages?with=-3",
                                      "/api/me/social/messages?with=9223372036854775807",
                                      "/api/me/social/messages?with=-9223372036854775808"}));
}

// Nothing is scripted, so each route answers 404 "{}". That is enough here, since only the
// outgoing requests are checked.
TEST_F(SocialTest, BearerRequestsCarryTheTokenAndSortedBodies) {
  app_->GetContacts();
  app_->GetUnreadCount();
  app_->SendMessage(12, "Salut \"toi\" é\n");
  app_->AddContact("Bob");
  auto reqs = service_.requests();
  ASSERT_EQ(reqs.size(), 4u);
  for (const auto& r : reqs) EXPECT_EQ(r.header("Authorization"), "Bearer tok-7") << r.target;
  EXPECT_EQ(reqs[0].method + " " + reqs[0].target, std::string("GET ") + kSocial);
  EXPECT_EQ(reqs[1].method + " " + reqs[1].target, std::string("GET ") + kUnread);
  EXPECT_EQ(reqs[2].method + " " + reqs[2].target, std::string("POST ") + kSend);
  // Keys come out in sorted order ("body" before "to_account_id"). Quotes and the newline are
  // escaped, and é stays raw UTF-8.
  EXPECT_EQ(reqs[2].body, R"({"body":"Salut \"toi\" é\n","to_account_id":12})");
  EXPECT_EQ(reqs[2].header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[3].method + " " + reqs[3].target, std::string("POST ") + kAdd);
  EXPECT_EQ(reqs[3].body, R"({"username":"Bob"})");
  EXPECT_EQ(reqs[3].header("Content-Type"), "application/json");
}

// The failure table, one column at a time: every operation's answer when signed out,
// when the service cannot be reached, when the body is not an object, and on an error
// status that carries an object.
struct Answers {
  // Every answer is held as json, including the unread count, so one table row can describe all
  // five operations.
  json contacts, messages, send, unread, add;
};

// Calls all five operations in a fixed order, one request each when signed in. Both message
// operations use account 3.
Answers askAll(App& app) {
  return {toJson(app.GetContacts()), toJson(app.GetMessages(3)), app.SendMessage(3, "x"),
          json(app.GetUnreadCount()), app.AddContact("Bob")};
}

// Compares member by member so that a failure names the operation that differs.
void expectAnswers(const Answers& got, const Answers& want) {
  EXPECT_EQ(got.contacts, want.contacts);
  EXPECT_EQ(got.messages, want.messages);
  EXPECT_EQ(got.send, want.send);
  EXPECT_EQ(got.unread, want.unread);
  EXPECT_EQ(got.add, want.add);
}

TEST_F(SocialTest, SignedOutAnswersFailureFormsAndSendsNothing) {
  // Signed out, only SendMessage carries an error text. AddContact gives a bare {"ok":false}, the
  // lists give null and the count gives 0.
  app_->Logout();
  expectAnswers(askAll(*app_),
                {nullptr, nullptr, {{"ok", false}, {"error", "not logged in"}}, 0, {{"ok", false}}});
  // The signed-out answers come without any request reaching the service.
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(SocialTest, UnreachableServiceAnswersFailureFormsWithTheTransportText) {
  // A new App aimed at a port where nothing listens. The session is restored again because the new
  // App starts without one.
  makeApp(deadUrl());
  app_->RestoreSession("tok", 1, "A");
  Answers got = askAll(*app_);
  EXPECT_EQ(got.send["ok"], false);
  ASSERT_TRUE(got.send["error"].is_string());
  EXPECT_FALSE(got.send["error"].get<std::string>().empty());
  // The text comes from the transport, not the signed-out text, and the answer has exactly the
  // "ok" and "error" members.
  EXPECT_NE(got.send["error"], "not logged in");
  EXPECT_EQ(got.send.size(), 2u);
  // The send answer is cleared once its variable text has been checked, so the rest compares
  // against a fixed row.
  got.send = nullptr;
  expectAnswers(got, {nullptr, nullptr, nullptr, 0, {{"ok", false}}});
}

TEST_F(SocialTest, BodiesThatAreNotObjectsGiveNullOrZero) {
  // Empty, HTML, an array, null, a string and truncated JSON: no body here is a JSON object.
  for (const std::string body : {"", "<html>oups</html>", "[1]", "null", "\"texte\"", "{\"count\":1"}) {
    SCOPED_TRACE(body);
    for (const char* path : {kSocial, kMessages, kUnread}) service_.answer("GET", path, reply(200, body));
    for (const char* path : {kSend, kAdd}) service_.answer("POST", path, reply(200, body));
    // With such bodies, send and add answer null rather than an {"ok":false} form.
    expectAnswers(askAll(*app_), {nullptr, nullptr, nullptr, 0, nullptr});
  }
}

TEST_F(SocialTest, ErrorStatusesWithAnObjectAreReadLikeAnyAnswer) {
  const std::string body = R"({"error":"Erreur interne","friends":[],"messages":[],"count":2})";
  // When the body is an object, the status makes no difference. Lists come from "friends" and
  // "messages", the count is 2, and send and add return the whole body.
  for (int status : {400, 401, 404, 500, 503}) {
    SCOPED_TRACE(status);
    for (const char* path : {kSocial, kMessages, kUnread}) service_.answer("GET", path, reply(status, body));
    for (const char* path : {kSend, kAdd}) service_.answer("POST", path, reply(status, body));
    expectAnswers(askAll(*app_), {json::array(), json::array(), json::parse(body), 2, json::parse(body)});
  }
  service_.answer("POST", kSend, reply(500, R"({"error":"boom"})"));
  // An error status with an object is returned as it stands, with no "ok" member added.
  EXPECT_EQ(app_->SendMessage(3, "x"), json({{"error", "boom"}}));  // no "ok" added
}

}  // namespace
}  // namespace kestrale
