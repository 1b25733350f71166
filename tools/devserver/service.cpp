/*
 * Runs two httplib servers on loopback: service_ carries the API and storage routes, and control_
 * carries the control routes. The order of use is construction (server settings and route
 * installation), bind (service port first, then control), start (demo data, the innkeeper hooked
 * in as message listener, one listening thread per server), and stop. route wraps every service
 * handler, so each request is logged first; a Fault taken for it may then delay it, replace its
 * body or status, and shape how it is delivered.
 */
#include "service.h"

namespace kestrale::devserver {

namespace {

constexpr const char* kLoopback = "127.0.0.1";

}  // namespace

Service::Service(ServiceConfig config)
    : config_(std::move(config)), latestVersion_(config_.latestVersion) {
  for (httplib::Server* server : {&service_, &control_}) {
    // Each server runs its handlers on its own pool of 64 threads.
    server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    // A throttled or stalled body must still write each piece within 60 seconds.
    server->set_write_timeout(60, 0);
    // SO_REUSEADDR only: the library's default also sets SO_REUSEPORT, which would let a
    // second service double share a taken port and silently answer part of the requests.
    server->set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
    });
  }
  installApiRoutes();
  installStorageRoutes();
  installControlRoutes();
}

Service::~Service() { stop(); }

bool Service::bind(int port, int controlPort, std::string& error) {
  // bind_to_any_port returns the chosen port or a negative value; an explicit port yields either
  // that port or -1. The error text shows the requested port, 0 when any port was asked for.
  port_ = port == 0 ? service_.bind_to_any_port(kLoopback) : (service_.bind_to_port(kLoopback, port) ? port : -1);
  if (port_ <= 0) {
    error = "cannot listen on " + std::string(kLoopback) + ":" + std::to_string(port);
    return false;
  }
  controlPort_ = controlPort == 0 ? control_.bind_to_any_port(kLoopback)
                                  : (control_.bind_to_port(kLoopback, controlPort) ? controlPort : -1);
  if (controlPort_ <= 0) {
    error = "cannot listen on " + std::string(kLoopback) + ":" + std::to_string(controlPort) + " (control)";
    return false;
  }
  return true;
}

void Service::start() {
  // Demo data is seeded before the listening threads start, so the first request already sees it.
  int64_t innkeeper = seedDemo(store_);
  innkeeper_ = std::make_unique<Innkeeper>(store_, innkeeper, std::chrono::milliseconds(config_.replyDelayMs));
  Innkeeper* bot = innkeeper_.get();
  // The listener holds a raw pointer to the innkeeper, which Service owns for its whole lifetime.
  store_.setMessageListener([bot](int64_t from, int64_t to, const std::string& body) { bot->onMessage(from, to, body); });
  serviceThread_ = std::thread([this] { service_.listen_after_bind(); });
  controlThread_ = std::thread([this] { control_.listen_after_bind(); });
}

void Service::stop() {
  // The wakeup is stopped first so handlers sleeping on delays, stalls or rates return, and the
  // server stops and joins do not wait for those sleeps.
  wakeup_.stop();
  service_.stop();
  control_.stop();
  // joinable() makes the destructor's second call after main's stop() skip the joins.
  if (serviceThread_.joinable()) serviceThread_.join();
  if (controlThread_.joinable()) controlThread_.join();
  if (innkeeper_) innkeeper_->stop();
}

void Service::route(const std::string& method, const std::string& pattern, Handler handler) {
  auto wrapped = [this, handler](const httplib::Request& req, httplib::Response& res) {
    log_.record(req);
    std::optional<Fault> fault = faults_.take(req.method, req.path);
    // The delay comes before the handler runs, so the route's work happens after it.
    if (fault && fault->delayMs > 0) wakeup_.sleepFor(std::chrono::milliseconds(fault->delayMs));
    // A fault with a body replaces the handler completely, and the handler is not called; a fault
    // status overrides either kind of reply.
    Reply reply = fault && fault->body ? faultReply(*fault) : handler(req);
    if (fault && fault->status) reply.status = *fault->status;
    deliver(std::move(reply), fault, wakeup_, res);
  };
  // Any other method name registers nothing.
  if (method == "GET") service_.Get(pattern, wrapped);
  else if (method == "POST") service_.Post(pattern, wrapped);
  else if (method == "PUT") service_.Put(pattern, wrapped);
  else if (method == "DELETE") service_.Delete(pattern, wrapped);
}

std::string Service::baseUrl(const httplib::Request& req) const {
  std::string host = req.get_header_value("Host");
  // Using Host keeps absolute picture addresses on the host and port the client actually used.
  if (host.empty()) host = std::string(kLoopback) + ":" + std::to_string(port_);
  return "http://" + host;
}

std::string Service::latestVersion() const {
  std::lock_guard<std::mutex> lock(versionMutex_);
  return latestVersion_;
}

}  // namespace kestrale::devserver
