/* The reference for the host benchmarks: the least a GTK 3 + WebKitGTK 4.1 program
 * does to show an empty page from a custom scheme. Like the launcher it shows its
 * undecorated 1100x700 window once the page has loaded and quits on SIGTERM/SIGINT.
 * Its "echo" message handler replies at once on the main thread: the floor for a
 * bridge round trip.
 *   kestrale-bench-baseline [--automation]   (automation: WebDriver may drive it) */
#include <gtk/gtk.h>
#include <glib-unix.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

/* The page sent for every request of the custom scheme; sizeof kPage - 1 drops the terminating
   NUL, so the stream and the declared length match exactly. */
static const char kPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>baseline</title></head>"
    "<body style=\"background:#0A0810\"></body></html>";

static void on_request(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  /* Any URI under the "baseline" scheme gets this same page, whatever its path; the stream reads
     the static array in place, with no destroy function, since the array lives as long as the
     process. */
  GInputStream *stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, NULL);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  /* Drops this function's own reference once the request has been handed the stream. */
  g_object_unref(stream);
}

static void on_load(WebKitWebView *view, WebKitLoadEvent event, gpointer window) {
  /* Only the finished load shows the window, so it never appears with a blank view; the earlier
     load events are ignored. */
  if (event != WEBKIT_LOAD_FINISHED) return;
  /* Disconnects itself, so later loads (a reload or an automation navigation) do not show and
     present the window again. */
  g_signal_handlers_disconnect_by_func(view, (gpointer)on_load, window);
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_window_present(GTK_WINDOW(window));
}

/* Shared by the view's close, the window's delete-event and both Unix signals; _exit ends the
   process at once, without atexit handlers or GTK teardown. */
static gboolean on_quit(gpointer data) {
  (void)data;
  _exit(0);
}

static gboolean on_echo(WebKitUserContentManager *manager, JSCValue *value, WebKitScriptMessageReply *reply,
                        gpointer data) {
  (void)manager;
  (void)data;
  /* Replies synchronously with the very value received; returning TRUE tells WebKit the message is
     handled. */
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

static WebKitWebView *on_create_web_view(WebKitAutomationSession *session, gpointer view) {
  (void)session;
  /* Any view an automation session asks for is the one existing view, so WebDriver drives the
     window the page loaded into. */
  return WEBKIT_WEB_VIEW(view);
}

static void on_automation(WebKitWebContext *context, WebKitAutomationSession *session, gpointer view) {
  (void)context;
  WebKitApplicationInfo *info = webkit_application_info_new();
  webkit_application_info_set_name(info, "kestrale-bench-baseline");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

int main(int argc, char **argv) {
  /* Only the first argument is checked: "--automation" in any other place leaves automation off. */
  gboolean automation = argc > 1 && strcmp(argv[1], "--automation") == 0;
  /* Exits with code 1 when GTK cannot start, for example with no display. */
  if (!gtk_init_check(NULL, NULL)) return 1;
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Kestrale Baseline");
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 700);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  WebKitWebContext *context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "baseline", on_request, NULL, NULL);
  WebKitUserContentManager *content = webkit_user_content_manager_new();
  /* Registered in the default script world (NULL); the "::echo" detail binds on_echo to this
     handler's messages only. */
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", NULL);
  g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(on_echo), NULL);
  /* "is-controlled-by-automation" is a construct-only property, so it has to be given here, at
     creation. */
  WebKitWebView *view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                      "user-content-manager", content,
                                                      "is-controlled-by-automation", automation, NULL));
  if (automation) {
    /* Automation must be allowed on the context before a session can start; on_automation then
       names the program and lends the session this view. */
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation), view);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  /* The window is not shown here; on_load shows it once the page has finished loading. */
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), window);
  g_signal_connect(view, "close", G_CALLBACK(on_quit), NULL);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_quit), NULL);
  g_unix_signal_add(SIGTERM, on_quit, NULL);
  g_unix_signal_add(SIGINT, on_quit, NULL);
  /* Events of this load are handled only once gtk_main runs the loop. */
  webkit_web_view_load_uri(view, "baseline://page/");
  gtk_main();
  return 0;
}
