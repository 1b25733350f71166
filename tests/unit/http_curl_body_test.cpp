// A streamed body read back in pieces of any size is the body, byte for byte: data goes
// into the reader's buffer directly and what does not fit waits for the next read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/linux/http_curl.h"
#include "support/test_server.h"

namespace kestrale {
namespace {

std::string patternBody(size_t size) {
  std::string body(size, '\0');
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 31 + i / 977) % 251);
  return body;
}

TEST(HttpCurlBody, ReadsOfAnySizeGiveBackTheWholeBody) {
  const std::string body = patternBody(3 * 1024 * 1024 + 12345);
  testing::TestServer server;
  // Uneven pieces, so that reads and arrivals never line up.
  server.server().Get("/blob", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/octet-stream",
                             [&](size_t offset, size_t length, httplib::DataSink& sink) {
                               const size_t piece = std::min<size_t>(length, 1000 + offset % 70001);
                               sink.write(body.data() + offset, piece);
                               return true;
                             });
  });
  server.start();

  for (size_t capacity : {size_t{1}, size_t{7}, size_t{4096}, size_t{65536}, size_t{524288}, size_t{8 << 20}}) {
    CurlHttpClient http;
    HttpRequest request;
    request.url = server.url() + "/blob";
    auto sent = http.send(request);
    ASSERT_TRUE(sent.ok()) << sent.error();
    auto response = std::move(sent.value());
    ASSERT_EQ(response->status(), 200);
    EXPECT_EQ(response->contentLength(), static_cast<int64_t>(body.size()));
    // A one-byte reader reads a shorter prefix only, to keep the test quick.
    const size_t want = capacity == 1 ? 200000 : body.size();
    std::vector<char> buffer(capacity);
    std::string got;
    bool ended = false;
    while (got.size() < want) {
      HttpResponse::Chunk chunk = response->read(buffer.data(), buffer.size());
      ASSERT_TRUE(chunk.error.empty()) << chunk.error;
      ASSERT_LE(chunk.size, capacity);
      got.append(buffer.data(), chunk.size);
      if (chunk.end) {
        ended = true;
        break;
      }
    }
    ASSERT_GE(got.size(), want) << "capacity " << capacity;
    EXPECT_TRUE(got.compare(0, want, body, 0, want) == 0) << "capacity " << capacity;
    if (want == body.size()) {
      // The end comes with the last bytes or with an empty read right after them.
      if (!ended) {
        HttpResponse::Chunk last = response->read(buffer.data(), buffer.size());
        EXPECT_EQ(last.size, 0u);
        EXPECT_TRUE(last.end);
      }
      EXPECT_EQ(got.size(), body.size()) << "capacity " << capacity;
    }
  }
}

}  // namespace
}  // namespace kestrale
