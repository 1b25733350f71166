// The host's lifecycle: check the runtime, make the hidden window and its web view,
// run the start hook, load the page, show the window once it has loaded, and end the
// process through the hooks.
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "host/gtk/channel.h"
#include "host/gtk/host_parts.h"
#include "host/gtk/host_run.h"

namespace kestrale {

namespace {

constexpr const char* kWindowIcon = "/kestrale/page/assets/kestrale-favicon-512.png";
constexpr const char* kCrashText = "The WebView2 process crashed and the application needs to be restarted.";

// A runtime older than the headers this build was made with lacks what it relies on.
std::optional<std::string> runtimeTooOld() {
  // Compares major, minor and micro in order, and the first part that differs decides. A runtime
  // of 2.40.1 against headers of 2.38.0 passes at minor, 2.38.0 against 2.40.0 fails, and equal
  // parts throughout pass.
  const guint have[] = {webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version()};
  const guint need[] = {WEBKIT_MAJOR_VERSION, WEBKIT_MINOR_VERSION, WEBKIT_MICRO_VERSION};
  for (int i = 0; i < 3; ++i) {
    if (have[i] > need[i]) return std::nullopt;
    if (have[i] < need[i]) {
      char text[200];
      std::snprintf(text, sizeof text, "WebKitGTK %u.%u.%u est trop ancien : ce launcher demande %u.%u.%u ou plus récent",
                    have[0], have[1], have[2], need[0], need[1], need[2]);
      return std::string(text);
    }
  }
  return std::nullopt;
}

// Added through g_unix_signal_add, so it runs as a main-loop callback for SIGINT and SIGTERM, not
// inside the signal handler.
gboolean onSignal(gpointer) {
  std::fputs("\nCtrl+C detected. Shutting down...\n", stderr);
  std::fflush(stderr);
  App::beforeClose();
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer) { App::beforeClose(); }

void onViewClosed(WebKitWebView*, gpointer) { App::beforeClose(); }

gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // no menu at all
}

// Any zoom change is put back to 1.0; the reset fires this notification again, which then finds
// 1.0 and stops.
void onZoomChanged(WebKitWebView* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

// The window stays hidden until the first load finishes. The handler disconnects itself, so later
// loads never show or centre it again.
void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  GtkWindow* window = GTK_WINDOW(data);
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(onLoadChanged), data);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_window_present(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

// A web process ended through the API is ignored. Any other end shows a modal error and, once it
// is closed, leaves through _Exit without calling App's hooks.
void onWebProcessGone(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(data), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                          "%s", kCrashText);
  gtk_window_set_title(GTK_WINDOW(box), "Error");
  gtk_dialog_run(GTK_DIALOG(box));
  std::_Exit(-1);
}

// A missing icon resource leaves the window without an icon. Otherwise the one image is scaled to
// six sizes for the window manager to choose from.
void setWindowIcon(GtkWindow* window) {
  GdkPixbuf* source = gdk_pixbuf_new_from_resource(kWindowIcon, nullptr);
  if (!source) return;
  GList* icons = nullptr;
  for (int size : {256, 128, 64, 48, 32, 16}) {
    icons = g_list_append(icons, gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_BILINEAR));
  }
  gtk_window_set_icon_list(window, icons);
  // gtk_window_set_icon_list takes its own references, so the list and its scaled copies are freed
  // here.
  g_list_free_full(icons, g_object_unref);
  g_object_unref(source);
}

GtkWindow* makeWindow(const WindowLook& look, const GdkRGBA& background) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, look.title.c_str());
  // The window manager draws no frame; edges and moving come from attachWindowFrame.
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_default_size(window, look.width, look.height);
  GdkGeometry hints{};
  hints.min_width = look.minWidth;
  hints.min_height = look.minHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  // The window gets the view's background colour through CSS at application priority, so both show
  // the same colour.
  gchar* rgba = gdk_rgba_to_string(&background);
  gchar* css = g_strdup_printf("window { background-color: %s; }", rgba);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
  g_free(css);
  g_free(rgba);
  setWindowIcon(window);
  return window;
}

WebKitSettings* makeSettings() {
  return webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "enable-back-forward-navigation-gestures", FALSE,
      "javascript-can-open-windows-automatically", FALSE, "enable-write-console-messages-to-stdout", FALSE,
      "enable-html5-local-storage", TRUE,
      // The page is a static layout: painting it on the CPU needs no GL compositor, which
      // cost a third of the launcher's memory and slowed its first frames where the GPU is
      // emulated in software.
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
}

}  // namespace

HostEnd runHost(App& app, const WindowLook& look, int argc, char** argv) {
  using Kind = HostEnd::Kind;
  // Read before GTK starts, so the view can be marked as controlled by automation when it is
  // created.
  const bool automation = automationRequested(argc, argv);
  if (!gtk_init_check(nullptr, nullptr)) return {Kind::CannotRun, "impossible d'ouvrir l'affichage"};
  if (auto old = runtimeTooOld()) return {Kind::CannotRun, *old};

  // Channels of 0 to 255 become 0.0 to 1.0: 255 gives 1.0 and 128 about 0.502.
  const GdkRGBA background{look.red / 255.0, look.green / 255.0, look.blue / 255.0, look.alpha / 255.0};
  GtkWindow* window = makeWindow(look, background);

  // Page storage lives in the data directory, and the web cache in its "cache" subdirectory.
  Result<std::string> dataDir = pageDataDir(app.platform());
  if (!dataDir.ok()) return {Kind::WebViewFailed, dataDir.error()};
  const std::string cacheDir = app.platform().joinPath(dataDir.value(), "cache");
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", dataDir.value().c_str(), "base-cache-directory", cacheDir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // One page that never navigates: no back/forward cache, small memory caches.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  registerPageScheme(context);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitSettings* settings = makeSettings();
  // The context, content manager and settings are set at construction, so the channel's script and
  // handler apply from the view's first page.
  GObject* made = static_cast<GObject*>(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings", settings,
      "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  if (!made) return {Kind::WebViewFailed, "vue web impossible à créer"};
  WebKitWebView* view = WEBKIT_WEB_VIEW(made);
  webkit_web_view_set_background_color(view, &background);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  // Lives as long as the process: every end of it goes through _exit.
  auto* channel = new GtkChannel(app, window, view);
  if (Status attached = channel->attach(content); !attached.ok()) return {Kind::WebViewFailed, attached.error()};
  guardNavigation(view);
  attachWindowFrame(window, view);
  if (automation) allowAutomation(context, view);

  g_signal_connect(view, "context-menu", G_CALLBACK(onContextMenu), nullptr);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(onZoomChanged), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(onViewClosed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessGone), window);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), window);
  g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), nullptr);
  // SIGINT and SIGTERM end through the same close hook as the window's close request.
  g_unix_signal_add(SIGINT, onSignal, nullptr);
  g_unix_signal_add(SIGTERM, onSignal, nullptr);

  // The start hook returns before the page exists, so before its first call.
  app.startup(channel);
  // Loading starts only after the start hook has run, and the window appears when the load
  // finishes, through onLoadChanged.
  webkit_web_view_load_uri(view, kPageUrl);
  // Blocks until the main loop is quit; the steps below run only after that.
  gtk_main();

  gtk_widget_destroy(GTK_WIDGET(window));
  app.shutdown();
}

}  // namespace kestrale
