// The one HTTPS client of the back end. Implementations: libcurl on Linux
// (platform/linux/http_curl.cpp); WinHTTP on Windows. Nothing else includes curl.
//
// Contract for every implementation:
//  - certificate verification on; redirects followed up to 10, never from https to
//    http; request headers that carry credentials ("Authorization") and the body are
//    never sent to a host other than the one first asked;
//  - the proxy comes from the environment; no retry;
//  - every request has limits so that no caller waits forever (see Limits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace kestrale {

struct HttpLimits {
  long connectTimeoutMs = 10'000;
  // API requests: the whole answer must arrive within this time (0 = no total limit).
  long totalTimeoutMs = 30'000;
  // Downloads: the transfer ends as a failed read after this long without any data
  // (0 = no such limit). Downloads set totalTimeoutMs to 0 and use this instead.
  long noDataTimeoutMs = 0;

  static HttpLimits api() { return {}; }
  static HttpLimits download() { return {10'000, 0, 30'000}; }
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent when method is POST
  HttpLimits limits = HttpLimits::api();
};

// A response whose status and headers have arrived; the body is read piece by piece.
// Destroying it closes the connection, so the body is closed on every path.
class HttpResponse {
 public:
  virtual ~HttpResponse() = default;
  virtual int status() const = 0;
  // The announced length in bytes ("Content-Length"); nullopt when none was announced.
  virtual std::optional<int64_t> contentLength() const = 0;

  struct Chunk {
    size_t size = 0;       // bytes placed in the buffer (may be 0)
    bool end = false;      // the body has ended (may come with data in the same read)
    std::string error;     // non-empty: the read failed (stall, cut connection, short body)
  };
  // Blocks until some data, the end, or an error. A body shorter than its announced
  // length is an error, not an end.
  virtual Chunk read(char* buffer, size_t capacity) = 0;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends the request and waits for the status and headers. The error is the
  // transport's own text (name resolution, connection, TLS, limits).
  virtual Result<std::unique_ptr<HttpResponse>> send(const HttpRequest& request) = 0;
};

// Reads a whole body (API answers). The error is the read's error text.
struct HttpBody {
  int status = 0;
  std::string body;
};
Result<HttpBody> fetchWhole(HttpClient& client, const HttpRequest& request);

}  // namespace kestrale
