// The background poller against a real HTTP service on loopback, with a shortened
// period where speed matters and one check of the real 5-second period.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/kesnet_fixture.h"

namespace kestrale {
namespace {

using namespace std::chrono_literals;
using testing::KesnetTest;
using testing::ServiceDouble;
using Clock = std::chrono::steady_clock;

constexpr char kSocial[] = "/api/me/social";
constexpr char kUnread[] = "/api/me/social/messages/unread";
constexpr auto kPeriod = 200ms;

const char kFriends[] = R"({"friends":[{"friend_id":4,"username":"Thrall","online_total":1}]})";

class PollerTest : public KesnetTest {
 protected:
  void SetUp() override {
    KesnetTest::SetUp();
    makeApp(service_.url(), kPeriod);
    service_.answer("GET", kUnread, reply(200, R"({"count":3})"));
    service_.answer("GET", kSocial, reply(200, kFriends));
  }

  std::vector<testing::RecordingHost::Event> eventsAfter(size_t n) {
    auto all = host_.events();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size())), all.end()};
  }

  const json friends_ =
      json::parse(R"([{"friend_id":4,"username":"Thrall","online_total":1,"characters":null}])");
};

TEST_F(PollerTest, EachTickPushesUnreadThenContactsOnTheGridCountedFromTheStart) {
  // Polls that take 200 ms: a poller that waited a whole period after each poll would
  // fall 800 ms behind the grid between the first and the fifth tick.
  constexpr auto period = 400ms;
  makeApp(service_.url(), period);
  for (const char* path : {kUnread, kSocial}) {
    ServiceDouble::Reply slow = reply(200, path == kUnread ? R"({"count":3})" : kFriends);
    slow.delay = 100ms;
    service_.answer("GET", path, slow);
  }
  const auto t0 = Clock::now();
  app_->RestoreSession("tok", 1, "A");
  ASSERT_TRUE(host_.waitForEvents(10, 10s));
  app_->Logout();
  auto events = host_.events();
  for (size_t k = 0; k < 5; ++k) {
    const auto& unread = events[2 * k];
    const auto& contacts = events[2 * k + 1];
    EXPECT_EQ(unread.name, "kesnet:unread");
    EXPECT_EQ(unread.payload, 3);
    EXPECT_EQ(contacts.name, "kesnet:contacts");
    EXPECT_EQ(contacts.payload, friends_);
    // Never before its grid point, the first one period after the start.
    EXPECT_GE(unread.at - t0, period * (k + 1)) << k;
  }
  // The grid does not drift with the time the polls take.
  EXPECT_LT(events[8].at - events[0].at, period * 4 + 400ms);
}

TEST_F(PollerTest, TicksMissedDuringALongPollAreDroppedNotMadeUp) {
  constexpr auto period = 300ms;
  makeApp(service_.url(), period);
  ServiceDouble::Reply held = reply(200, R"({"count":1})");
  held.hold = true;
  service_.answer("GET", kUnread, held);
  const auto t0 = Clock::now();
  app_->RestoreSession("tok", 1, "A");
  ASSERT_TRUE(service_.waitFor(kUnread, 1, 10s));
  std::this_thread::sleep_until(t0 + 1000ms);  // the ticks at 600 and 900 ms pass meanwhile
  const auto released = Clock::now();
  service_.release();
  ASSERT_TRUE(host_.waitForEvents(8, 10s));
  app_->Logout();
  auto events = host_.events();
  EXPECT_GE(events[0].at, released);
  // One poll at once for the missed ticks, then back on the grid (1200, 1500 ms).
  EXPECT_LT(events[2].at - t0, 1200ms);
  EXPECT_GE(events[4].at - t0, 1200ms);
  EXPECT_GE(events[6].at - t0, 1500ms);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(events[i].name, i % 2 ? "kesnet:contacts" : "kesnet:unread");
}

TEST_F(PollerTest, SignOutWhileWaitingEndsThePollerAndNothingMoreArrives) {
  app_->RestoreSession("tok", 1, "A");
  ASSERT_TRUE(host_.waitForEvents(2, 10s));
  app_->Logout();
  ASSERT_TRUE(waitForPollers(0));
  const size_t seen = host_.events().size();
  const size_t requests = service_.requests().size();
  std::this_thread::sleep_for(kPeriod * 3);
  EXPECT_EQ(host_.events().size(), seen);
  EXPECT_EQ(service_.requests().size(), requests);
}

TEST_F(PollerTest, SignOutDuringAPollLetsThatPollFinishWithoutASessionThenEnds) {
  ServiceDouble::Reply held = reply(200, R"({"count":3})");
  held.hold = true;
  service_.answer("GET", kUnread, held);
  app_->RestoreSession("tok", 1, "A");
  ASSERT_TRUE(service_.waitFor(kUnread, 1, 10s));
  app_->Logout();
  service_.release();
  ASSERT_TRUE(waitForPollers(0));
  auto events = host_.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "kesnet:unread");
  EXPECT_EQ(events[0].payload, 3);  // the request had started with the session
  EXPECT_EQ(events[1].name, "kesnet:contacts");
  EXPECT_EQ(events[1].payload, nullptr);  // started after the sign-out: "not logged in"
  EXPECT_EQ(service_.count(kSocial), 0u);
}

TEST_F(PollerTest, AStopNeverReachesAPollerStartedAfterIt) {
  app_->RestoreSession("old", 1, "A");
  ASSERT_TRUE(host_.waitForEvents(2, 10s));
  app_->Logout();
  const auto t1 = Clock::now();
  app_->RestoreSession("new", 2, "B");
  ASSERT_TRUE(waitForPollers(1));
  const size_t before = host_.events().size();
  ASSERT_TRUE(host_.waitForEvents(before + 4, 10s));
  auto events = eventsAfter(before);
  EXPECT_GE(events[0].at - t1, kPeriod);  // the new grid counts from the new start
  EXPECT_EQ(app_->runningPollers(), 1);
  auto reqs = service_.requests();
  EXPECT_EQ(reqs.back().header("Authorization"), "Bearer new");
}

TEST_F(PollerTest, TwoSignInsRunTwoPollersAndOneSignOutEndsBoth) {
  auto login = reply(200, R"({"ok":true,"token":"t","accountId":1,"username":"A"})");
  service_.answer("POST", "/api/launcher/auth", login);
  app_->Login("a", "p");
  app_->Login("a", "p");
  EXPECT_EQ(app_->runningPollers(), 2);
  ASSERT_TRUE(host_.waitForEvents(4, 10s));
  auto events = host_.events();
  int unread = 0, contacts = 0;
  for (size_t i = 0; i < 4; ++i) (events[i].name == "kesnet:unread" ? unread : contacts)++;
  EXPECT_EQ(unread, 2);
  EXPECT_EQ(contacts, 2);
  app_->Logout();
  EXPECT_TRUE(waitForPollers(0));
}

TEST_F(PollerTest, RestoreWithAnEmptyTokenStartsNoPoller) {
  app_->RestoreSession("", 1, "A");
  EXPECT_EQ(app_->runningPollers(), 0);
}

TEST_F(PollerTest, FailedRequestsPushZeroAndNullNotAnEmptyList) {
  service_.answer("GET", kUnread, reply(500, "<html>panne</html>", "text/html"));
  service_.answer("GET", kSocial, reply(502, "<html>panne</html>", "text/html"));
  app_->RestoreSession("tok", 1, "A");
  ASSERT_TRUE(host_.waitForEvents(4, 10s));  // and the poller goes on after a failure
  for (const auto& e : host_.events())
    EXPECT_EQ(e.payload, e.name == "kesnet:unread" ? json(0) : json(nullptr));
}

// Sign-ins and sign-outs from several threads at once, with pollers mid-poll: the last
// sign-out ends every poller, whatever the interleaving (run under TSan too).
TEST_F(PollerTest, OverlappingSignInsAndSignOutsLeaveNoPollerAfterTheLastSignOut) {
  makeApp(service_.url(), 5ms);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 25; ++i) {
        app_->RestoreSession("tok" + std::to_string(t), t, "A");
        if (i % 3 == 0) std::this_thread::sleep_for(7ms);
        app_->Logout();
      }
    });
  }
  go = true;
  for (auto& th : threads) th.join();
  EXPECT_TRUE(waitForPollers(0));
  EXPECT_EQ(app_->GetSession(), std::nullopt);
}

TEST_F(PollerTest, TheRealPeriodIsFiveSeconds) {
  makeApp(service_.url());  // the built-in period
  const auto t0 = Clock::now();
  app_->RestoreSession("tok", 1, "A");
  ASSERT_TRUE(host_.waitForEvents(2, 8s));
  app_->Logout();
  auto events = host_.events();
  EXPECT_EQ(events[0].name, "kesnet:unread");
  EXPECT_EQ(events[1].name, "kesnet:contacts");
  EXPECT_GE(events[0].at - t0, 5000ms);
  EXPECT_LT(events[0].at - t0, 6000ms);
}

}  // namespace
}  // namespace kestrale
