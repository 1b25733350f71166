/*
 * Builds Reply values and writes them into an httplib response, optionally passing the body
 * through a Fault that stalls, cuts or throttles it. deliver uses plain set_content for in-memory
 * bodies that need no shaping. Otherwise it shares an Outgoing, holding either the body or an open
 * file descriptor, with a content-provider lambda. httplib calls that lambda repeatedly, and each
 * call goes through sendPiece, which sends at most one 64 KiB piece. Outgoing lives across those
 * calls, keeps the stall and rate state, and closes the file when the last lambda copy is
 * destroyed. sendPiece checks wakeup.stopping() around every sleep, so a stopping server ends
 * bodies early.
 */
#include "reply.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "request_log.h"

namespace kestrale::devserver {

namespace {

constexpr size_t kPiece = 64 * 1024;

// One body on its way out: where its bytes come from and what the fault does to it.
struct Outgoing {
  std::string body;
  // A descriptor of -1 means the bytes come from `body`.
  int fd = -1;
  std::optional<Fault> fault;
  // Set once the stall has happened, so each body stalls at most once.
  bool stalled = false;
  // Anchors the rate clock at the first throttled piece, with startOffset being the offset at that
  // moment.
  std::optional<std::chrono::steady_clock::time_point> start;
  uint64_t startOffset = 0;
  ~Outgoing() {
    if (fd >= 0) close(fd);
  }
};

// Returning false aborts the body, and the client sees the connection close before Content-Length
// is reached.
bool sendPiece(Outgoing& out, Wakeup& wakeup, size_t offset, size_t length, httplib::DataSink& sink) {
  if (wakeup.stopping()) return false;
  size_t n = std::min(length, kPiece);
  if (out.fault) {
    const Fault& f = *out.fault;
    if (f.cutAfterBytes) {
      // Pieces are trimmed so the cut lands exactly. With a cut at 100000: offset 0 sends 65536,
      // offset 65536 sends 34464, and at offset 100000 the function returns false.
      if (offset >= *f.cutAfterBytes) return false;  // closes the connection mid-body
      n = std::min<uint64_t>(n, *f.cutAfterBytes - offset);
    }
    // Pieces before the stall point are trimmed to end on it; the call that reaches the point
    // sleeps stallMs once.
    if (f.stallAfterBytes && !out.stalled) {
      if (offset >= *f.stallAfterBytes) {
        out.stalled = true;
        wakeup.sleepFor(std::chrono::milliseconds(f.stallMs));
        if (wakeup.stopping()) return false;
      } else {
        n = std::min<uint64_t>(n, *f.stallAfterBytes - offset);
      }
    }
    if (f.rateBytesPerSec > 0) {
      using namespace std::chrono;
      if (!out.start) {
        out.start = steady_clock::now();
        out.startOffset = offset;
      }
      // A piece holds at most a twentieth of the per-second rate, and at least one byte. Its due
      // time is the start plus bytes already sent divided by the rate. At 40000 B/s pieces are
      // 2000 bytes, and offset 10000 is due 250000 µs after the start; the extra millisecond makes
      // up for truncation.
      n = std::min<uint64_t>(n, std::max<uint64_t>(1, f.rateBytesPerSec / 20));
      auto due = *out.start + microseconds((offset - out.startOffset) * 1000000 / f.rateBytesPerSec);
      auto now = steady_clock::now();
      if (due > now) wakeup.sleepFor(duration_cast<milliseconds>(due - now) + milliseconds(1));
      if (wakeup.stopping()) return false;
    }
  }
  if (out.fd < 0) return sink.write(out.body.data() + offset, n);
  std::string buffer(n, '\0');
  // pread reads at the offset without moving the file position; a short read sends only what was
  // read, and 0 or an error aborts the body.
  ssize_t got = pread(out.fd, buffer.data(), n, static_cast<off_t>(offset));
  if (got <= 0) return false;
  return sink.write(buffer.data(), static_cast<size_t>(got));
}

}  // namespace

Reply Reply::json(int status, const nlohmann::json& value) {
  Reply r;
  r.status = status;
  r.body = jsonText(value);
  return r;
}

Reply Reply::html(int status, std::string page) {
  Reply r;
  r.status = status;
  r.contentType = "text/html; charset=utf-8";
  r.body = std::move(page);
  return r;
}

Reply Reply::file(std::string path, std::string contentType) {
  Reply r;
  r.filePath = std::move(path);
  r.contentType = std::move(contentType);
  return r;
}

// Status defaults to 200. Without an explicit type, a body whose first non-whitespace character is
// '<' is sent as HTML, and anything else, including an empty body, as JSON.
Reply faultReply(const Fault& fault) {
  Reply r;
  r.status = fault.status.value_or(200);
  r.body = fault.body.value_or("");
  if (!fault.contentType.empty()) {
    r.contentType = fault.contentType;
  } else {
    size_t first = r.body.find_first_not_of(" \t\r\n");
    bool markup = first != std::string::npos && r.body[first] == '<';
    r.contentType = markup ? "text/html; charset=utf-8" : "application/json";
  }
  return r;
}

void deliver(Reply reply, const std::optional<Fault>& fault, Wakeup& wakeup, httplib::Response& res) {
  res.status = reply.status;
  for (auto& [name, value] : reply.headers) res.set_header(name, value);
  bool shaped = fault && fault->shapesBody();
  // No file and either no shaping fault or nothing to shape: the body goes out in one piece.
  if (reply.filePath.empty() && (!shaped || reply.body.empty())) {
    res.set_content(reply.body, reply.contentType);
    return;
  }
  auto out = std::make_shared<Outgoing>();
  // Faults that do not shape the body are not carried into the provider.
  out->fault = shaped ? fault : std::nullopt;
  size_t length = reply.body.size();
  if (!reply.filePath.empty()) {
    out->fd = open(reply.filePath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // The 500 replaces the route's status and body, but headers already copied from the reply
    // stay.
    if (out->fd < 0 || fstat(out->fd, &st) != 0) {
      res.status = 500;
      res.set_content("{\"ok\":false,\"error\":\"Fichier indisponible\"}", "application/json");
      return;
    }
    // The length is fixed from fstat when the file is opened, and Content-Length announces it.
    length = static_cast<size_t>(st.st_size);
  } else {
    out->body = std::move(reply.body);
  }
  // A raw pointer is captured, so the Wakeup must outlive every response still streaming.
  Wakeup* w = &wakeup;
  res.set_content_provider(length, reply.contentType,
                           [out, w](size_t offset, size_t left, httplib::DataSink& sink) {
                             return sendPiece(*out, *w, offset, left, sink);
                           });
}

}  // namespace kestrale::devserver
