// What the account requests rely on in the curl client: redirects are followed also
// when they carry a body, the answer limit holds for the whole request, redirects
// included, and header values cannot add header lines.
#include <gtest/gtest.h>

#include "platform/linux/http_curl.h"
#include "support/service_double.h"

namespace kestrale {
namespace {

using namespace std::chrono_literals;
using testing::ServiceDouble;

// Redirect answers usually carry a body (a short page); it must not hide the redirect.
TEST(HttpCurlLimits, RedirectsThatCarryABodyAreFollowed) {
  ServiceDouble service;
  for (int status : {301, 302, 303, 307, 308}) {
    ServiceDouble::Reply moved;
    moved.status = status;
    moved.body = "<html><body>Moved to <a href=/there>/there</a></body></html>";
    moved.contentType = "text/html";
    moved.headers.emplace("Location", "there?s=" + std::to_string(status));
    service.answer("GET", "/api/here", moved);
    ServiceDouble::Reply there;
    there.body = R"({"count":1})";
    service.answer("GET", "/api/there", there);
    CurlHttpClient http;
    HttpRequest request;
    request.url = service.url() + "/api/here";
    auto body = fetchWhole(http, request);
    ASSERT_TRUE(body.ok()) << status;
    EXPECT_EQ(body->status, 200);
    EXPECT_EQ(body->body, R"({"count":1})");
    EXPECT_EQ(service.requests().back().target, "/api/there?s=" + std::to_string(status));
  }
}

TEST(HttpCurlLimits, TheAnswerLimitCoversEveryRedirectHop) {
  ServiceDouble service;
  // Each hop answers after 300 ms and sends the request one hop further: 5 hops need
  // 1.5 s, more than the 1 s that the request is given.
  for (int i = 0; i < 5; ++i) {
    ServiceDouble::Reply hop;
    hop.status = 302;
    hop.delay = 300ms;
    hop.headers.emplace("Location", "/hop" + std::to_string(i + 1));
    service.answer("GET", "/hop" + std::to_string(i), hop);
  }
  service.answer("GET", "/hop5", ServiceDouble::Reply{});
  CurlHttpClient http;
  HttpRequest request;
  request.url = service.url() + "/hop0";
  request.limits.totalTimeoutMs = 1000;
  auto response = http.send(request);
  EXPECT_FALSE(response.ok());
  EXPECT_EQ(service.count("/hop4") + service.count("/hop5"), 0u);
}

TEST(HttpCurlLimits, LineBreaksInHeaderValuesAreRefusedBeforeSending) {
  ServiceDouble service;
  CurlHttpClient http;
  for (const char* value :
       {"Bearer a\r\nX-Injected: 1", "Bearer a\nX-Injected: 1", "Bearer a\rX-Injected: 1"}) {
    HttpRequest request;
    request.url = service.url() + "/api/me/social";
    request.headers = {{"Authorization", value}};
    EXPECT_FALSE(http.send(request).ok()) << value;
  }
  EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace kestrale
