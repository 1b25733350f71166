// One curl "multi" handle per response so that the body can be read piece by piece
// on the caller's thread. Redirects are followed here, not by curl, so that the
// credentials and the body never reach another origin and https never drops to http.
#include "platform/linux/http_curl.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>

namespace kestrale {

namespace {

constexpr int kMaxRedirects = 10;

struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> originOf(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<Origin> out;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(u, CURLUPART_HOST, &host, 0);
    curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
    if (scheme && host) out = Origin{scheme, host, port ? port : ""};
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return out;
}

class CurlResponse : public HttpResponse {
 public:
  CurlResponse() = default;
  ~CurlResponse() override {
    if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    if (headerList_) curl_slist_free_all(headerList_);
  }

  // Starts the transfer and waits for the status line and headers (or the end).
  Status start(const HttpRequest& request) {
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
    if (!multi_ || !easy_) return Status::Error("curl: initialisation impossible");
    errorText_[0] = '\0';
    curl_easy_setopt(easy_, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, request.limits.connectTimeoutMs);
    if (request.limits.totalTimeoutMs > 0) curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, request.limits.totalTimeoutMs);
    if (request.limits.noDataTimeoutMs > 0) {
      curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, (request.limits.noDataTimeoutMs + 999) / 1000);
    }
    for (const auto& [name, value] : request.headers) {
      headerList_ = curl_slist_append(headerList_, (name + ": " + value).c_str());
    }
    // No "Expect: 100-continue" round trip for small JSON bodies.
    headerList_ = curl_slist_append(headerList_, "Expect:");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
    if (request.method == "POST") {
      curl_easy_setopt(easy_, CURLOPT_POST, 1L);
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    } else if (request.method != "GET") {
      curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlResponse::onData);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlResponse::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_multi_add_handle(multi_, easy_);

    while (!headersDone_ && !finished_) pump();
    if (finished_ && result_ != CURLE_OK) return Status::Error(errorMessage());
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    status_ = static_cast<int>(code);
    curl_off_t length = -1;
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) length_ = static_cast<int64_t>(length);
    return {};
  }

  // The "Location" of this answer resolved against `base`. Read from the header itself:
  // curl fills CURLINFO_REDIRECT_URL only once the body has ended, which it has not
  // when the redirect carries a body that arrives after the headers.
  std::string redirectUrl(const std::string& base) const {
    curl_header* location = nullptr;
    if (curl_easy_header(easy_, "Location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK || !location) return "";
    std::string out;
    CURLU* u = curl_url();
    if (u && curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location->value, 0) == CURLUE_OK) {
      char* resolved = nullptr;
      if (curl_url_get(u, CURLUPART_URL, &resolved, 0) == CURLUE_OK && resolved) out = resolved;
      curl_free(resolved);
    }
    curl_url_cleanup(u);
    return out;
  }

  int status() const override { return status_; }
  std::optional<int64_t> contentLength() const override { return length_; }

  Chunk read(char* buffer, size_t capacity) override {
    Chunk chunk;
    size_t n = std::min(pending_.size() - pendingPos_, capacity);
    if (n) {
      std::memcpy(buffer, pending_.data() + pendingPos_, n);
      pendingPos_ += n;
      if (pendingPos_ == pending_.size()) {
        pending_.clear();
        pendingPos_ = 0;
      }
    } else if (capacity) {
      // Body data goes straight into the caller's buffer; only what does not fit is kept.
      target_ = buffer;
      targetRoom_ = capacity;
      targetFilled_ = 0;
      while (targetFilled_ == 0 && pending_.empty() && !finished_) pump();
      n = targetFilled_;
      target_ = nullptr;
    }
    chunk.size = n;
    if (finished_ && pendingPos_ == pending_.size()) {
      if (result_ != CURLE_OK) {
        chunk.error = errorMessage();
      } else {
        chunk.end = true;
      }
    }
    return chunk;
  }

 private:
  static size_t onData(char* data, size_t size, size_t count, void* self) {
    auto* me = static_cast<CurlResponse*>(self);
    me->headersDone_ = true;
    const size_t total = size * count;
    size_t direct = 0;
    if (me->target_) {
      direct = std::min(total, me->targetRoom_ - me->targetFilled_);
      std::memcpy(me->target_ + me->targetFilled_, data, direct);
      me->targetFilled_ += direct;
    }
    me->pending_.append(data + direct, total - direct);
    return total;
  }

  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto* me = static_cast<CurlResponse*>(self);
    const size_t n = size * count;
    if (n <= 2 && (n == 0 || data[0] == '\r' || data[0] == '\n')) {
      long code = 0;
      curl_easy_getinfo(me->easy_, CURLINFO_RESPONSE_CODE, &code);
      if (code >= 200) me->headersDone_ = true;  // 1xx answers are followed by the real one
    }
    return n;
  }

  void pump() {
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        finished_ = true;
        result_ = msg->data.result;
      }
    }
    // Wait for the socket only when there is nothing to hand out yet.
    if (!finished_ && pendingPos_ == pending_.size() && targetFilled_ == 0) {
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
  }

  std::string errorMessage() const {
    if (errorText_[0]) return errorText_;
    return curl_easy_strerror(result_);
  }

  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  curl_slist* headerList_ = nullptr;
  char errorText_[CURL_ERROR_SIZE];
  std::string pending_;  // body data that arrived while no read was waiting for it
  size_t pendingPos_ = 0;
  char* target_ = nullptr;  // the buffer of the read in progress, if any
  size_t targetRoom_ = 0;
  size_t targetFilled_ = 0;
  bool headersDone_ = false;
  bool finished_ = false;
  CURLcode result_ = CURLE_OK;
  int status_ = 0;
  std::optional<int64_t> length_;
};

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

CurlHttpClient::CurlHttpClient() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Result<std::unique_ptr<HttpResponse>> CurlHttpClient::send(const HttpRequest& original) {
  using R = Result<std::unique_ptr<HttpResponse>>;
  // A line break in a header would let a value (a token from outside) add header lines.
  for (const auto& [name, value] : original.headers) {
    if ((name + value).find_first_of("\r\n") != std::string::npos) return R::Error("En-tête de requête invalide");
  }
  HttpRequest request = original;
  const auto firstOrigin = originOf(original.url);
  // The answer limit holds for the whole request, not for each redirect hop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(original.limits.totalTimeoutMs);
  for (int hop = 0;; ++hop) {
    if (original.limits.totalTimeoutMs > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      request.limits.totalTimeoutMs = left.count() > 1 ? static_cast<long>(left.count()) : 1L;
    }
    auto response = std::make_unique<CurlResponse>();
    Status started = response->start(request);
    if (!started.ok()) return started;
    const std::string next = response->redirectUrl(request.url);
    if (!isRedirect(response->status()) || next.empty()) return R(std::unique_ptr<HttpResponse>(std::move(response)));
    if (hop == kMaxRedirects) return R::Error("Maximum (10) redirects followed");

    const auto from = originOf(request.url);
    const auto to = originOf(next);
    if (!from || !to) return R::Error("Redirection invalide : " + next);
    if (from->scheme == "https" && to->scheme != "https") {
      return R::Error("Redirection refusée de https vers http : " + next);
    }
    if (response->status() == 303 || ((response->status() == 301 || response->status() == 302) &&
                                       request.method == "POST")) {
      request.method = "GET";
      request.body.clear();
      std::erase_if(request.headers, [](const auto& h) { return curl_strequal(h.first.c_str(), "Content-Type"); });
    }
    if (!firstOrigin || *to != *firstOrigin) {
      // Credentials and bodies stay with the origin they were meant for.
      if (!request.body.empty()) return R::Error("Redirection refusée vers un autre hôte : " + next);
      std::erase_if(request.headers, [](const auto& h) {
        return curl_strequal(h.first.c_str(), "Authorization") || curl_strequal(h.first.c_str(), "Cookie");
      });
    }
    request.url = next;
  }
}

}  // namespace kestrale
