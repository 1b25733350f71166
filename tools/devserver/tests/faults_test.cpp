// Each fault mode does what it says, seen from a client over 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>

#include "devserver_process.h"

namespace kestrale::devserver::testing {
namespace {

// Fault rules below name only /api/news, and still match this request with its query string.
const char* kNews = "/api/news?status=published&limit=20";

// What download saw: the transport error, the status and Content-Length from the headers, and the
// body bytes counted before the connection ended.
struct Received {
  httplib::Error error = httplib::Error::Success;
  int status = 0;
  std::string contentLength;
  size_t bytes = 0;
};

// Reads a body piece by piece, so a cut or a stall shows how far it got.
Received download(const DevserverProcess& server, const std::string& path, int readTimeoutMs) {
  httplib::Client client("127.0.0.1", server.port());
  // Splits milliseconds into seconds and microseconds; 700 becomes 0 s and 700000 us.
  client.set_read_timeout(readTimeoutMs / 1000, (readTimeoutMs % 1000) * 1000);
  Received got;
  auto res = client.Get(
      path,
      [&](const httplib::Response& r) {
        // Recorded as soon as headers arrive, so status and declared length survive a body that
        // later stalls or is cut.
        got.status = r.status;
        got.contentLength = r.get_header_value("Content-Length");
        return true;
      },
      [&](const char*, size_t n) {
        // Counts the bytes instead of keeping them, so large archives are never held in memory.
        got.bytes += n;
        return true;
      });
  // Read when the body stopped early or the timeout hit; Success only for a complete answer.
  got.error = res.error();
  return got;
}

// A body in a fault rule replaces the real answer; status falls back to 200 and content type to
// application/json unless the rule gives them, though the HTML row comes back as text/html without
// naming a type.
TEST(Faults, AFixedBodyReplacesTheAnswer) {
  DevserverProcess server;
  auto client = server.client();
  struct Case {
    nlohmann::json fault;
    int status;
    std::string body;
    std::string contentType;
  };
  const Case cases[] = {
      {{{"body", "<html><body><h1>502 Bad Gateway</h1></body></html>"}, {"status", 502}}, 502,
       "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html; charset=utf-8"},
      {{{"body", "{\"news\": [ pas du json"}}, 200, "{\"news\": [ pas du json", "application/json"},
      {{{"body", ""}, {"status", 201}}, 201, "", "application/json"},
      {{{"body", "null"}, {"contentType", "text/plain"}}, 200, "null", "text/plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault.dump());
    nlohmann::json fault = c.fault;
    fault["path"] = "/api/news";
    server.addFault(fault);
    auto res = client.Get(kNews);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->body, c.body);
    EXPECT_EQ(res->get_header_value("Content-Type"), c.contentType);
    // Clearing after each row means the next row meets only its own rule.
    server.clearFaults();
  }
  // With every rule cleared, the real news list is served again.
  EXPECT_TRUE(parse(client.Get(kNews)->body)["news"].is_array());
}

TEST(Faults, AForcedStatusKeepsTheRealBody) {
  DevserverProcess server;
  auto client = server.client();
  // A rule with a status and no body changes only the code; the real news body still comes
  // through.
  server.addFault({{"path", "/api/news"}, {"status", 500}});
  auto res = client.Get(kNews);
  EXPECT_EQ(res->status, 500);
  EXPECT_FALSE(parse(res->body)["news"].empty());
}

TEST(Faults, MatchByMethodAndPrefixAndOnce) {
  DevserverProcess server;
  auto client = server.client();
  std::string token = signIn(client, "demo", "kestrale-demo");
  // The trailing star makes the path a prefix, and the POST method keeps the GET of /api/me/social
  // untouched.
  server.addFault({{"path", "/api/me/*"}, {"method", "POST"}, {"status", 503}, {"body", "{}"}});
  // once removes the rule after its first match, so the second unread call gets the real 200 and
  // only the POST rule is left listed.
  server.addFault({{"path", "/api/me/social/messages/unread"}, {"status", 500}, {"once", true}});
  EXPECT_EQ(client.Post("/api/me/social/add", bearer(token), R"({"username":"Thalia"})", "application/json")->status, 503);
  EXPECT_EQ(client.Get("/api/me/social", bearer(token))->status, 200);
  EXPECT_EQ(client.Get("/api/me/social/messages/unread", bearer(token))->status, 500);
  EXPECT_EQ(client.Get("/api/me/social/messages/unread", bearer(token))->status, 200);
  auto listed = parse(server.control().Get("/faults")->body)["faults"];
  EXPECT_EQ(listed.size(), 1u);
}

TEST(Faults, ADelayHoldsTheAnswerBack) {
  DevserverProcess server;
  // A 4 s delay against a 0.5 s timeout: the client gives up before any header arrives, so the
  // status stays 0.
  server.addFault({{"path", "/kestrale/launcher/version.json"}, {"delayMs", 4000}});
  auto late = download(server, "/kestrale/launcher/version.json", 500);
  EXPECT_EQ(late.error, httplib::Error::Read);
  EXPECT_EQ(late.status, 0);
  server.clearFaults();
  auto onTime = download(server, "/kestrale/launcher/version.json", 5000);
  EXPECT_EQ(onTime.error, httplib::Error::Success);
  EXPECT_EQ(onTime.status, 200);
}

TEST(Faults, StallAndCutStopTheBodyWhereAsked) {
  DevserverProcess server;
  auto whole = download(server, "/kestrale/WoW.zip", 5000);
  ASSERT_EQ(whole.error, httplib::Error::Success);
  ASSERT_EQ(std::to_string(whole.bytes), whole.contentLength);

  // The stall holds the body for 20 s after 100000 bytes; the 700 ms timeout ends the read with
  // exactly that many, while the headers still announce the full length.
  server.addFault({{"path", "/kestrale/WoW.zip"}, {"stallAfterBytes", 100000}, {"stallMs", 20000}});
  auto stalled = download(server, "/kestrale/WoW.zip", 700);
  EXPECT_EQ(stalled.error, httplib::Error::Read);
  EXPECT_EQ(stalled.status, 200);
  EXPECT_EQ(stalled.contentLength, whole.contentLength);
  EXPECT_EQ(stalled.bytes, 100000u);
  server.clearFaults();

  // The cut closes the connection after 4096 bytes, giving a Read error with exactly that many
  // received and the full length still announced.
  server.addFault({{"path", "/kestrale/WoW.zip"}, {"cutAfterBytes", 4096}});
  auto cut = download(server, "/kestrale/WoW.zip", 5000);
  EXPECT_EQ(cut.error, httplib::Error::Read);
  EXPECT_EQ(cut.contentLength, whole.contentLength);
  EXPECT_EQ(cut.bytes, 4096u);
}

TEST(Faults, ARateThrottlesTheBodyButDeliversAllOfIt) {
  DevserverProcess server;
  auto client = server.client();
  std::string full = client.Get(kNews)->body;
  uint64_t rate = 1000;
  server.addFault({{"path", "/api/news"}, {"rateBytesPerSec", rate}});
  auto start = std::chrono::steady_clock::now();
  auto res = client.Get(kNews);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, full);
  // A lower bound only: a throttled body can never come faster than its rate allows.
  EXPECT_GE(seconds, 0.9 * static_cast<double>(full.size() - rate / 20) / static_cast<double>(rate));
}

TEST(Faults, ControlRefusesMalformedFaults) {
  DevserverProcess server;
  // In order: no path, a status given as a string, a negative delay, JSON cut short, and a path
  // that is not a string.
  for (const char* body : {"{}", R"({"path":"/x","status":"500"})", R"({"path":"/x","delayMs":-1})", "[", R"({"path":7})"}) {
    auto res = server.control().Post("/faults", body, "application/json");
    EXPECT_EQ(res->status, 400) << body;
  }
}

TEST(RequestLog, RecordsMethodTargetHeadersAndBodyUntilCleared) {
  DevserverProcess server;
  auto client = server.client();
  client.Get("/api/news?status=published&limit=20");
  client.Post("/api/launcher/auth", {{"X-Trace", "essai"}}, R"({"username":"demo","password":"x"})", "application/json");
  // Entries come in arrival order, each with the raw target and its path and query split apart.
  auto log = server.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["method"], "GET");
  EXPECT_EQ(log[0]["target"], "/api/news?status=published&limit=20");
  EXPECT_EQ(log[0]["path"], "/api/news");
  EXPECT_EQ(log[0]["query"], "status=published&limit=20");
  EXPECT_EQ(log[1]["method"], "POST");
  // Header names are stored lower-cased: X-Trace is sent, x-trace is read back.
  EXPECT_EQ(log[1]["headers"]["content-type"], "application/json");
  EXPECT_EQ(log[1]["headers"]["x-trace"], "essai");
  EXPECT_EQ(log[1]["body"], R"({"username":"demo","password":"x"})");
  server.clearLog();
  // After DELETE /log the log answers an empty list.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace kestrale::devserver::testing
