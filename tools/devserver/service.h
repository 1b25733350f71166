// The devserver: the web service and the download host on one loopback port, and the
// control API (faults, request log) on a second one.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>

#include "archives.h"
#include "faults.h"
#include "innkeeper.h"
#include "reply.h"
#include "request_log.h"
#include "store.h"
#include "updater.h"
#include "wakeup.h"

namespace kestrale::devserver {

struct ServiceConfig {
  Archives archives;
  SigningKey signingKey;
  std::string latestVersion;
  int replyDelayMs = 2000;
};

class Service {
 public:
  explicit Service(ServiceConfig config);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds both ports on 127.0.0.1 (0: any free port). False with an error text.
  bool bind(int port, int controlPort, std::string& error);
  int port() const { return port_; }
  int controlPort() const { return controlPort_; }
  // Seeds the demo data and starts serving on threads of their own.
  void start();
  // Ends every wait, stops both servers and joins their threads.
  void stop();

 private:
  using Handler = std::function<Reply(const httplib::Request&)>;
  // Every service route goes through here: logged, then faults applied.
  void route(const std::string& method, const std::string& pattern, Handler handler);
  void installApiRoutes();
  void installStorageRoutes();
  void installControlRoutes();
  std::string baseUrl(const httplib::Request& req) const;
  std::string latestVersion() const;

  ServiceConfig config_;
  Wakeup wakeup_;
  Store store_;
  FaultTable faults_{wakeup_};
  RequestLog log_;
  std::unique_ptr<Innkeeper> innkeeper_;
  httplib::Server service_;
  httplib::Server control_;
  int port_ = 0;
  int controlPort_ = 0;
  std::thread serviceThread_;
  std::thread controlThread_;
  mutable std::mutex versionMutex_;
  std::string latestVersion_;  // protected by versionMutex_; changeable through the control API
};

// Accounts, friends, conversations of the demo; answers the innkeeper's account number.
int64_t seedDemo(Store& store);

// The demo account, printed at start.
inline constexpr const char* kDemoUsername = "demo";
inline constexpr const char* kDemoPassword = "kestrale-demo";

}  // namespace kestrale::devserver
