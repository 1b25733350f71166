// Test builds only (KESTRALE_AUTOMATION=ON): WebDriver drives the real window, and
// pickers answer from KESTRALE_TEST_PICKS so tests can script them.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "host/gtk/host_parts.h"

namespace kestrale {

namespace {

constexpr const char* kAutomationName = "kestrale-launcher";

WebKitWebView* onCreateWebView(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kAutomationName);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(onCreateWebView), view);
}

}  // namespace

bool automationRequested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) return true;
  }
  return false;
}

void allowAutomation(WebKitWebContext* context, WebKitWebView* view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(onAutomationStarted), view);
}

std::optional<std::string> scriptedPick() {
  static std::mutex mu;
  static bool loaded = false;                             // guarded by mu
  static std::optional<std::deque<std::string>> picks;    // guarded by mu
  std::lock_guard<std::mutex> lock(mu);
  if (!loaded) {
    loaded = true;
    if (const char* list = std::getenv("KESTRALE_TEST_PICKS")) {
      picks.emplace();
      const std::string all = list;
      size_t start = 0;
      for (size_t colon; (colon = all.find(':', start)) != std::string::npos; start = colon + 1) {
        picks->push_back(all.substr(start, colon - start));
      }
      picks->push_back(all.substr(start));
    }
  }
  if (!picks) return std::nullopt;
  if (picks->empty()) return std::string();  // used up: a cancel
  std::string next = std::move(picks->front());
  picks->pop_front();
  return next;
}

}  // namespace kestrale
