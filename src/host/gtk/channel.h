// The channel between the page and App: calls from the page run on worker threads,
// answers and events are handed back to the main thread and delivered there.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/app.h"
#include "host/gtk/host_parts.h"

namespace kestrale {

class GtkChannel : public HostContext {
 public:
  GtkChannel(App& app, GtkWindow* window, WebKitWebView* view);
  GtkChannel(const GtkChannel&) = delete;
  GtkChannel& operator=(const GtkChannel&) = delete;

  // Injects window.kestraleHost into the page and listens for its messages.
  Status attach(WebKitUserContentManager* manager);

  void emit(const std::string& name, const nlohmann::json& payload) override;
  std::string pickFolder(const std::string& title) override;
  std::string pickFile(const std::string& title, const std::string& filterName, const std::string& pattern) override;
  void quit() override;

 private:
  struct Pending {
    WebKitScriptMessageReply* reply;
    bool hasAnswer;
  };
  struct Answer;

  static gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer self);
  static gboolean deliverAnswer(gpointer answer);
  static gboolean drainEvents(gpointer self);

  void startCall(const std::string& op, json args, WebKitScriptMessageReply* reply);
  void runShell(const std::string& command, const json& arg, WebKitScriptMessageReply* reply);
  void answer(WebKitScriptMessageReply* reply, const char* wireJson);
  void answerNothing(WebKitScriptMessageReply* reply);
  static void refuse(WebKitScriptMessageReply* reply, const std::string& why);

  App& app_;
  GtkWindow* window_;
  WebKitWebView* view_;

  // Main thread only.
  JSCContext* js_ = nullptr;  // makes the answer values
  std::unordered_map<uint64_t, Pending> pending_;  // replies waiting for their worker
  uint64_t nextCall_ = 1;

  // Events wait here in emit order until the main thread hands them to the page.
  std::mutex eventsMu_;
  std::vector<std::pair<std::string, std::string>> events_;  // guarded by eventsMu_: name, payload JSON
  bool drainScheduled_ = false;                              // guarded by eventsMu_
  std::chrono::steady_clock::time_point lastDrain_{};        // guarded by eventsMu_
  static constexpr std::chrono::milliseconds kEventBatchInterval{16};
};

}  // namespace kestrale
