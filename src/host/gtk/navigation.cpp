// The view never leaves the page's origin: other addresses go to the default browser
// (http and https only, and only when the player clicked a link), everything else is
// refused. No new windows.
#include <cstring>

#include "host/gtk/host_parts.h"

namespace kestrale {

namespace {

bool isWebAddress(const char* text) {
  if (!text) return false;
  GUri* uri = g_uri_parse(text, G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const bool web = (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
                   g_uri_get_host(uri) && *g_uri_get_host(uri);
  g_uri_unref(uri);
  return web;
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // WebKit's default
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && isPageAddress(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      webkit_navigation_action_is_user_gesture(action) && isWebAddress(uri)) {
    openInBrowser(uri);  // nowhere to show a failure for a plain link
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

void guardNavigation(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(onCreate), nullptr);
}

Status openInBrowser(const std::string& uri) {
  if (!isWebAddress(uri.c_str())) return Status::Error("Adresse refusée : seules http et https s'ouvrent");
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    Status failed = Status::Error(error ? error->message : "Impossible d'ouvrir le navigateur");
    g_clear_error(&error);
    return failed;
  }
  return {};
}

}  // namespace kestrale
