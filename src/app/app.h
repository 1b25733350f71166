// App: the one back-end object. Its public operations are exactly the 23 that the
// page may call (registered by name in bridge.cpp); the hooks are called by the host.
// Operations never throw across the bridge: each answers its failure form.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/records.h"
#include "app/settings.h"
#include "app/stop_signal.h"
#include "host/host.h"
#include "platform/http_client.h"
#include "platform/platform.h"

namespace kestrale {

class App {
 public:
  App(Platform& platform, HttpClient& http, Settings settings = Settings::builtIn());
  // Requests the pollers' stop and waits for them to end (they use this object).
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // --- Hooks (not callable from the page) ----------------------------------
  // Keeps the context and makes a new stop signal; nothing else.
  void startup(HostContext* ctx);
  // Requests the pollers' stop without waiting, then ends the process (exit code 0).
  [[noreturn]] void shutdown();
  // Ends the process at once with exit code 0.
  [[noreturn]] static void beforeClose();

  // --- Operations bound to the page ----------------------------------------
  json AddContact(const std::string& username);
  json ApplyUpdate(const std::string& downloadUrl);
  DetectResult AutoDetectWow();
  json CheckForUpdate();
  void DownloadClient(const std::string& variant);
  std::optional<std::vector<Contact>> GetContacts();
  InstallInfo GetInstallInfo();
  std::optional<std::vector<Message>> GetMessages(int64_t friendId);
  json GetNews();
  std::optional<Session> GetSession();
  int64_t GetUnreadCount();
  json LaunchWow(const std::string& exePath);
  json LaunchWowAutoLogin(const std::string& exePath, const std::string& accountName,
                          const std::string& password);
  DetectResult LocateWowDir();
  json Login(const std::string& username, const std::string& password);
  void Logout();
  std::string ProtectToken(const std::string& token);
  json Register(const std::string& username, const std::string& email, const std::string& password);
  void RestoreSession(const std::string& token, int64_t accountId, const std::string& username);
  std::string SelectWowExe();
  json SendMessage(int64_t friendId, const std::string& body);
  std::string UnprotectToken(const std::string& protectedToken);
  bool ValidateWowPath(const std::string& path);

  // --- Internal helpers shared between subsystems --------------------------
  const Settings& settings() const { return settings_; }
  Platform& platform() { return platform_; }
  HttpClient& http() { return http_; }
  HostContext* ctx() const { return ctx_; }
  // The current session, read once under the lock; null when signed out.
  std::shared_ptr<const Session> currentSession() const;
  // How many pollers run now; each ends only after a stop request.
  int runningPollers() const;

 private:
  Platform& platform_;
  HttpClient& http_;
  const Settings settings_;

  // Written once by startup() before the first call is served; read-only after.
  HostContext* ctx_ = nullptr;
  std::shared_ptr<StopSignal> stopPoll_;

  // The session slot: replaced whole, never changed in place.
  mutable std::mutex sessionMu_;
  std::shared_ptr<const Session> session_;  // guarded by sessionMu_

  // --- Accounts and KesNET (session.cpp, social.cpp, poller.cpp) ---
  // The authenticated helpers: "not logged in" (nothing sent) or the transport's
  // error; otherwise the answer object, nullopt when the body is not a JSON object.
  Result<std::optional<json>> apiGet(const std::string& path);
  Result<std::optional<json>> apiPost(const std::string& path, const json& body);
  // Puts a new session in the slot and starts one more poller.
  void signIn(Session session);
  // Starts a poller that belongs to the stop generation `generation`.
  void startPolling(uint64_t generation);
  void poll(uint64_t generation);

  mutable std::mutex pollersMu_;
  std::condition_variable pollersCv_;
  int runningPollers_ = 0;  // guarded by pollersMu_
  // --- Installation (install.cpp, download.cpp, extract.cpp) ---
};

}  // namespace kestrale
