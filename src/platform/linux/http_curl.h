// The HTTPS client on libcurl.
#pragma once

#include "platform/http_client.h"

namespace kestrale {

class CurlHttpClient : public HttpClient {
 public:
  CurlHttpClient();
  Result<std::unique_ptr<HttpResponse>> send(const HttpRequest& request) override;
};

}  // namespace kestrale
