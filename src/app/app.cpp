/*
 * Implements App's lifecycle hooks, the locked read of the session slot and the two token
 * operations, which hand the work to the platform.
 */
#include "app/app.h"

#include <cstdlib>

namespace kestrale {

App::App(Platform& platform, HttpClient& http, Settings settings)
    : platform_(platform), http_(http), settings_(std::move(settings)) {}

void App::startup(HostContext* ctx) {
  ctx_ = ctx;
  stopPoll_ = std::make_shared<StopSignal>();
}

void App::shutdown() {
  // No waiting: _Exit ends every thread straight after.
  if (stopPoll_) stopPoll_->requestStop();
  std::_Exit(0);
}

void App::beforeClose() { std::_Exit(0); }

std::shared_ptr<const Session> App::currentSession() const {
  std::lock_guard<std::mutex> lock(sessionMu_);
  return session_;
}

std::string App::ProtectToken(const std::string& token) {
  // An empty token skips the platform; a platform failure (nullopt) also answers "", so the page
  // sees both the same way.
  if (token.empty()) return "";
  return platform_.protectToken(token).value_or("");
}

std::string App::UnprotectToken(const std::string& protectedToken) {
  if (protectedToken.empty()) return "";
  return platform_.unprotectToken(protectedToken).value_or("");
}

}  // namespace kestrale
