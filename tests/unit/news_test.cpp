/*
 * Checks App::GetNews against a local HTTP server: the answer is the object elements of the body's
 * news list, or null when the body, the list or the connection fails. Each case gets a fresh
 * server and App. Each case also checks the fixed query and that no Authorization header is sent.
 */
#include <gtest/gtest.h>

#include "app/app.h"
#include "platform/linux/http_curl.h"
#include "platform/linux/linux_platform.h"
#include "support/test_server.h"

namespace kestrale {
namespace {

// The news request needs no session: an App pointed at the given service is enough.
json newsFrom(const std::string& serviceUrl) {
  LinuxPlatform platform;
  CurlHttpClient http;
  Settings settings = Settings::builtIn();
  // A fresh App per call, with built-in settings, no session, and only the service address
  // replaced.
  settings.serviceBaseUrl = serviceUrl;
  App app(platform, http, settings);
  return app.GetNews();
}

struct NewsCase {
  const char* name;
  int status;
  const char* body;
  const char* expected;  // JSON text of the answer
};

TEST(GetNews, ReadsOnlyTheObjectsOfTheNewsList) {
  // Non-object elements are dropped without failing the list, and the status is ignored once the
  // body holds a list. A missing or non-list news member, a top-level list or a body that is not
  // JSON gives null, while text after a valid JSON value does not spoil it.
  const std::vector<NewsCase> cases = {
      {"empty list", 200, R"({"news":[]})", "[]"},
      {"mixed elements", 200, R"({"news":["x",3,{"title":"A"},null,[1],true]})", R"([{"title":"A"}])"},
      {"no objects", 200, R"({"news":["x",3]})", "[]"},
      {"error object", 200, R"({"ok":false})", "null"},
      {"news not a list", 200, R"({"news":{"title":"A"}})", "null"},
      {"top-level list", 200, R"([{"title":"A"}])", "null"},
      {"literal null", 200, "null", "null"},
      {"html page", 502, "<html><body>Bad gateway</body></html>", "null"},
      {"empty body", 200, "", "null"},
      {"error status with a list", 500, R"({"news":[{"title":"A"}]})", R"([{"title":"A"}])"},
      {"extra members kept", 200, R"({"news":[{"title":"A","views":12.5,"tags":["x"],"author":{"n":"B"}}]})",
       R"([{"title":"A","views":12.5,"tags":["x"],"author":{"n":"B"}}])"},
      {"trailing text ignored", 200, R"({"news":[{"slug":"s"}]} trailing)", R"([{"slug":"s"}])"},
  };
  for (const auto& c : cases) {
    testing::TestServer server;
    std::string query;
    // Starts true so that a handler that never ran also fails the check below.
    bool authorized = true;
    server.server().Get("/api/news", [&](const httplib::Request& req, httplib::Response& res) {
      query = req.target;
      authorized = req.has_header("Authorization");
      res.status = c.status;
      res.set_content(c.body, "application/json");
    });
    server.start();
    EXPECT_EQ(newsFrom(server.url()), json::parse(c.expected)) << c.name;
    EXPECT_EQ(query, "/api/news?status=published&limit=20") << c.name;
    EXPECT_FALSE(authorized) << c.name;
  }
}

TEST(GetNews, AnswersNullWhenTheServiceCannotBeReached) {
  int port;
  {
    testing::TestServer server;  // bound then closed: nothing listens there any more
    server.start();
    // The port is read while the server listens and is used after it closed, so the connection is
    // refused.
    port = server.port();
  }
  EXPECT_TRUE(newsFrom("http://127.0.0.1:" + std::to_string(port)).is_null());
}

TEST(GetNews, PassesOnEveryArticleBeyondTwenty) {
  testing::TestServer server;
  json body = {{"news", json::array()}};
  for (int i = 0; i < 25; ++i) body["news"].push_back({{"slug", "a" + std::to_string(i)}});
  server.server().Get("/api/news", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body.dump(), "application/json");
  });
  server.start();
  // The query asks for 20, but GetNews does not cut the list it receives.
  EXPECT_EQ(newsFrom(server.url()).size(), 25u);
}

}  // namespace
}  // namespace kestrale
