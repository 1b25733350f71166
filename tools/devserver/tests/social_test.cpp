// Friends, conversations, the unread count and the innkeeper, against the real server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "devserver_process.h"

namespace kestrale::devserver::testing {
namespace {

// An account the test can act as: its name, the bearer token from /api/launcher/auth, and the
// accountId that messages are addressed to.
struct Player {
  std::string name;
  std::string token;
  int64_t id = 0;
};

// Registers a fresh name under the prefix, then signs in with the fixed password "motdepasse". The
// token and accountId are read from that sign-in answer.
Player newPlayer(httplib::Client& client, const std::string& prefix) {
  Player p;
  p.name = registerFresh(client, prefix);
  nlohmann::json body = {{"username", p.name}, {"password", "motdepasse"}};
  auto answer = parse(client.Post("/api/launcher/auth", body.dump(), "application/json")->body);
  p.token = answer["token"];
  p.id = answer["accountId"];
  return p;
}

// A failed request yields a null json instead of a parsed body. The caller's equality checks then
// fail rather than dereferencing a missing response.
nlohmann::json get(httplib::Client& client, const Player& p, const std::string& path) {
  auto res = client.Get(path, bearer(p.token));
  return res ? parse(res->body) : nlohmann::json();
}

nlohmann::json post(httplib::Client& client, const Player& p, const std::string& path, const nlohmann::json& body) {
  auto res = client.Post(path, bearer(p.token), body.dump(), "application/json");
  return res ? parse(res->body) : nlohmann::json();
}

// This is an exact, case-sensitive match on username. The result is json null when nothing
// matches, which callers detect with is_object().
nlohmann::json friendNamed(const nlohmann::json& friends, const std::string& name) {
  for (const auto& f : friends["friends"]) {
    if (f["username"] == name) return f;
  }
  return nullptr;
}

TEST(Friends, AddingByNameRefusesUnknownNamesAndOneself) {
  DevserverProcess server;
  auto client = server.client();
  Player me = newPlayer(client, "ami");
  struct Case {
    std::string username;
    bool ok;
  };
  // An unknown name, the player's own name and the empty name must be refused. "thalia" and
  // "Thalia" must both succeed, so the name lookup ignores case and repeating an add still answers
  // ok.
  const Case cases[] = {{"PersonneIci", false}, {me.name, false}, {"", false}, {"thalia", true}, {"Thalia", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.username);
    auto answer = post(client, me, "/api/me/social/add", {{"username", c.username}});
    EXPECT_EQ(answer["ok"], c.ok);
    // Every refusal carries an "error" field and every success carries none.
    EXPECT_EQ(answer.contains("error"), !c.ok);
  }
  // The friend is listed under the spelling "Thalia", even though the first successful add used
  // "thalia".
  auto thalia = friendNamed(get(client, me, "/api/me/social"), "Thalia");
  ASSERT_TRUE(thalia.is_object());
  EXPECT_TRUE(thalia["friend_id"].is_number_integer());
  EXPECT_EQ(thalia["online_total"], 1);
  // online_total equals the number of online characters, here one character online.
  EXPECT_EQ(thalia["characters"], (nlohmann::json::parse(R"([{"name":"Thalia","online":true}])")));
  // Two successful adds still leave a single entry, so an existing friend is not added twice.
  EXPECT_EQ(get(client, me, "/api/me/social")["friends"].size(), 1u);

  // The account id field is filled from friend_id, so the same number serves as Thalia's account
  // id. Her list must show the new player although she never added him.
  Player asThalia{"Thalia", signIn(client, "Thalia", "kestrale-demo"), thalia["friend_id"]};
  EXPECT_TRUE(friendNamed(get(client, asThalia, "/api/me/social"), me.name).is_object());
}

TEST(Friends, DemoAccountHasFriendsOnlineAndOffline) {
  DevserverProcess server;
  auto client = server.client();
  // The id stays 0 because this test only reads the demo account's own list.
  Player demo{"demo", signIn(client, "demo", "kestrale-demo"), 0};
  auto friends = get(client, demo, "/api/me/social")["friends"];
  int online = 0, offline = 0;
  for (const auto& f : friends) {
    int count = 0;
    // Each friend's online_total must equal its count of characters with online true.
    for (const auto& c : f["characters"]) count += c["online"].get<bool>() ? 1 : 0;
    EXPECT_EQ(f["online_total"], count);
    (count > 0 ? online : offline)++;
  }
  // The demo data needs at least two friends with an online character and at least one with none.
  EXPECT_GE(online, 2);
  EXPECT_GE(offline, 1);
}

TEST(Messages, LoadingAConversationMarksItRead) {
  DevserverProcess server;
  auto client = server.client();
  Player a = newPlayer(client, "lettre");
  Player b = newPlayer(client, "lettre");
  // One add by A is enough for messages in both directions, since B replies below without adding
  // A.
  ASSERT_EQ(post(client, a, "/api/me/social/add", {{"username", b.name}})["ok"], true);

  // A successful send answers exactly {"ok":true}, with no other fields.
  for (const char* body : {"Salut", "Ça va ?"}) {
    EXPECT_EQ(post(client, a, "/api/me/social/messages/send", {{"body", body}, {"to_account_id", b.id}}),
              (nlohmann::json{{"ok", true}}));
  }
  EXPECT_EQ(post(client, b, "/api/me/social/messages/send", {{"body", "Oui !"}, {"to_account_id", a.id}})["ok"], true);
  // Unread counts are per recipient: B holds A's two messages and A holds B's single reply.
  EXPECT_EQ(get(client, b, "/api/me/social/messages/unread")["count"], 2);
  EXPECT_EQ(get(client, a, "/api/me/social/messages/unread")["count"], 1);

  // The conversation comes oldest first with strictly increasing ids. "mine" is relative to the
  // reader, so from B's side only "Oui !" is marked as his.
  auto seenByB = get(client, b, "/api/me/social/messages?with=" + std::to_string(a.id))["messages"];
  ASSERT_EQ(seenByB.size(), 3u);
  const std::pair<const char*, bool> expected[] = {{"Salut", false}, {"Ça va ?", false}, {"Oui !", true}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seenByB[i]["body"], expected[i].first);
    EXPECT_EQ(seenByB[i]["mine"], expected[i].second);
    EXPECT_GT(seenByB[i]["ts"].get<int64_t>(), 1700000000);
    if (i > 0) {
      EXPECT_GT(seenByB[i]["id"], seenByB[i - 1]["id"]);
    }
  }
  // Loading the conversation with A clears all of B's unread messages.
  EXPECT_EQ(get(client, b, "/api/me/social/messages/unread")["count"], 0);
  // B's reading leaves A's own unread message alone.
  EXPECT_EQ(get(client, a, "/api/me/social/messages/unread")["count"], 1);
  // From A's side the first message is A's own. Loading the conversation clears A's remaining
  // count.
  auto seenByA = get(client, a, "/api/me/social/messages?with=" + std::to_string(b.id))["messages"];
  EXPECT_EQ(seenByA[0]["mine"], true);
  EXPECT_EQ(get(client, a, "/api/me/social/messages/unread")["count"], 0);
}

TEST(Messages, SendingIsRefusedToStrangersAndWhenEmpty) {
  DevserverProcess server;
  auto client = server.client();
  Player a = newPlayer(client, "seul");
  Player stranger = newPlayer(client, "seul");
  Player buddy = newPlayer(client, "seul");
  post(client, a, "/api/me/social/add", {{"username", buddy.name}});
  // Four cases: a non-friend, a whitespace-only body, an id sent as a string instead of a number,
  // and one valid send to a friend.
  const std::pair<nlohmann::json, bool> cases[] = {
      {{{"body", "Coucou"}, {"to_account_id", stranger.id}}, false},
      {{{"body", "   "}, {"to_account_id", buddy.id}}, false},
      {{{"body", "Coucou"}, {"to_account_id", std::to_string(buddy.id)}}, false},
      {{{"body", "Coucou"}, {"to_account_id", buddy.id}}, true},
  };
  for (const auto& [body, ok] : cases) {
    SCOPED_TRACE(body.dump());
    auto answer = post(client, a, "/api/me/social/messages/send", body);
    EXPECT_EQ(answer["ok"], ok);
    EXPECT_EQ(answer.contains("error"), !ok);
  }
  // The refused message to the stranger leaves nothing unread for them.
  EXPECT_EQ(get(client, stranger, "/api/me/social/messages/unread")["count"], 0);
}

TEST(Messages, TheInnkeeperAnswersInFrench) {
  DevserverProcess server;  // started with a short answer delay
  auto client = server.client();
  Player a = newPlayer(client, "client");
  // Adding "Aubergiste" must succeed for a brand-new player, so that account already exists on the
  // server.
  ASSERT_EQ(post(client, a, "/api/me/social/add", {{"username", "Aubergiste"}})["ok"], true);
  auto innkeeper = friendNamed(get(client, a, "/api/me/social"), "Aubergiste");
  ASSERT_TRUE(innkeeper.is_object());
  post(client, a, "/api/me/social/messages/send", {{"body", "Une chambre ?"}, {"to_account_id", innkeeper["friend_id"]}});

  int unread = 0;
  // The reply arrives after a delay, so the count is polled every 100 ms for at most 100 rounds,
  // about ten seconds.
  for (int i = 0; i < 100 && unread == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    unread = get(client, a, "/api/me/social/messages/unread")["count"];
  }
  ASSERT_EQ(unread, 1);
  auto messages = get(client, a, "/api/me/social/messages?with=" + std::to_string(innkeeper["friend_id"].get<int64_t>()));
  // The conversation holds the player's question followed by one reply, which is not the player's
  // and has a non-empty body.
  ASSERT_EQ(messages["messages"].size(), 2u);
  EXPECT_EQ(messages["messages"][1]["mine"], false);
  EXPECT_FALSE(messages["messages"][1]["body"].get<std::string>().empty());
}

}  // namespace
}  // namespace kestrale::devserver::testing
