/*
 * Reads a whole HTTP response into memory in 64 KiB reads, keeping any status code; a send failure
 * or a read error returns that error and drops the bytes already read.
 */
#include "platform/http_client.h"

namespace kestrale {

Result<HttpBody> fetchWhole(HttpClient& client, const HttpRequest& request) {
  auto response = client.send(request);
  if (!response.ok()) return response.status();
  HttpBody out;
  out.status = response.value()->status();
  char buffer[64 * 1024];
  for (;;) {
    HttpResponse::Chunk chunk = response.value()->read(buffer, sizeof buffer);
    out.body.append(buffer, chunk.size);
    if (!chunk.error.empty()) return Result<HttpBody>::Error(chunk.error);
    if (chunk.end) break;
  }
  return out;
}

}  // namespace kestrale
