/*
 * Connects the page to App through a WebKit script message handler with replies, and carries
 * results and events back to the page. attach injects the page script and registers the handler.
 * onMessage then checks the sender's address, parses the JSON message, and either runs a window
 * command at once or starts an App operation on a detached worker thread. Each worker posts its
 * outcome to the main thread, where deliverAnswer matches it to the held reply through pending_.
 * Events from any thread queue under eventsMu_ and are drained on the main thread, one script call
 * per batch.
 */
#include "host/gtk/channel.h"

#include <chrono>
#include <exception>
#include <thread>

#include "app/bridge.h"

namespace kestrale {

namespace {

constexpr const char* kHandlerName = "kestrale";
constexpr const char* kChannelScript = "/kestrale/host/channel.js";

// Runs in the page: hands an event to the channel's listeners, its payload passed as
// an argument (JSON text parsed there), never spliced into script text.
constexpr const char* kDeliverBody =
    "const deliver = window.__kestraleDeliver; if (deliver) deliver(batch);";

}  // namespace

// Carries a worker's outcome to the main thread; it is allocated by the worker and deleted by
// deliverAnswer.
struct GtkChannel::Answer {
  GtkChannel* channel;
  uint64_t call;
  CallOutcome outcome;
};

GtkChannel::GtkChannel(App& app, GtkWindow* window, WebKitWebView* view)
    : app_(app), window_(window), view_(view) {}

// Must run before the page loads; js_ stays null until the end of this call, and answer() needs
// it. Fails when the script resource is missing or another handler already holds the name.
Status GtkChannel::attach(WebKitUserContentManager* manager) {
  GBytes* source = g_resources_lookup_data(kChannelScript, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!source) return Status::Error("script du canal absent");
  const std::string text(static_cast<const char*>(g_bytes_get_data(source, nullptr)), g_bytes_get_size(source));
  g_bytes_unref(source);
  // The script goes only into the top frame of pages on the launcher's origin, at document start,
  // so it exists before the page's own scripts run.
  static const char* const kAllowed[] = {"kestrale://app/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAllowed, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr)) {
    return Status::Error("canal du launcher déjà pris");
  }
  // The "::kestrale" detail matches the handler name registered above, so only its messages reach
  // onMessage, with this channel as data.
  g_signal_connect(manager, "script-message-with-reply-received::kestrale", G_CALLBACK(onMessage), this);
  js_ = jsc_context_new();
  return {};
}

gboolean GtkChannel::onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer data) {
  auto* self = static_cast<GtkChannel*>(data);
  // Only the launcher's own page may call, checked on every call.
  if (!isPageAddress(webkit_web_view_get_uri(self->view_))) {
    refuse(reply, "Appel refusé : la page n'est pas celle du launcher");
    return TRUE;
  }
  // Starts as discarded, so a non-string message, or text that fails to parse (parse without
  // exceptions yields discarded), falls to the refusal below.
  json msg = json::value_t::discarded;
  if (jsc_value_is_string(message)) {
    gchar* text = jsc_value_to_string(message);
    msg = json::parse(text, nullptr, false);
    g_free(text);
  }
  if (!msg.is_object()) {
    refuse(reply, "Message du canal illisible");
    return TRUE;
  }
  // A "shell" key wins over "op" when a message carries both; a missing "arg" or "args" becomes
  // null.
  if (msg.contains("shell") && msg["shell"].is_string()) {
    self->runShell(msg["shell"].get<std::string>(), msg.value("arg", json()), reply);
  } else if (msg.contains("op") && msg["op"].is_string()) {
    self->startCall(msg["op"].get<std::string>(), msg.contains("args") ? msg["args"] : json(), reply);
  } else {
    refuse(reply, "Message du canal sans opération");
  }
  // TRUE tells WebKit this handler owns the reply, including replies answered later from
  // deliverAnswer.
  return TRUE;
}

void GtkChannel::startCall(const std::string& op, json args, WebKitScriptMessageReply* reply) {
  const Operation* found = findOperation(op);
  // Call ids start at 1 and are used on the main thread only, so they need no lock.
  const uint64_t call = nextCall_++;
  // The reply is referenced so it outlives this signal. An unknown op keeps hasAnswer true, so
  // dispatch's outcome for it is passed on as is.
  pending_[call] = {webkit_script_message_reply_ref(reply), found ? found->hasAnswer : true};
  try {
    // The worker gets its own copies of op and args; only dispatch runs off the main thread.
    std::thread([this, call, op, args = std::move(args)] {
      auto* done = new Answer{this, call, dispatch(app_, op, args)};
      // The default context is owned by the main loop, so this queues deliverAnswer there; the
      // worker never touches pending_.
      g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliverAnswer, done, nullptr);
    }).detach();
  } catch (const std::exception&) {
    Pending p = pending_[call];
    pending_.erase(call);
    refuse(p.reply, "Appel refusé : plus de fil d'exécution disponible");
    webkit_script_message_reply_unref(p.reply);
  }
}

gboolean GtkChannel::deliverAnswer(gpointer data) {
  auto* done = static_cast<Answer*>(data);
  GtkChannel* self = done->channel;
  auto it = self->pending_.find(done->call);
  // An answer with no matching entry is dropped; done is freed either way.
  if (it != self->pending_.end()) {
    Pending p = it->second;
    self->pending_.erase(it);
    // A refusal wins over hasAnswer: an operation with no answer still reports its refusal, and
    // otherwise returns undefined.
    if (done->outcome.refused) {
      refuse(p.reply, done->outcome.refusal);
    } else if (!p.hasAnswer) {
      self->answerNothing(p.reply);
    } else {
      self->answer(p.reply, toWire(done->outcome.value).c_str());
    }
    webkit_script_message_reply_unref(p.reply);
  }
  delete done;
  return G_SOURCE_REMOVE;
}

void GtkChannel::answer(WebKitScriptMessageReply* reply, const char* wireJson) {
  // A null value means wireJson did not parse; the page gets that as a refusal.
  JSCValue* value = jsc_value_new_from_json(js_, wireJson);
  if (!value) return refuse(reply, "Réponse illisible");
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

void GtkChannel::answerNothing(WebKitScriptMessageReply* reply) {
  JSCValue* value = jsc_value_new_undefined(js_);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

void GtkChannel::refuse(WebKitScriptMessageReply* reply, const std::string& why) {
  webkit_script_message_reply_return_error_message(reply, why.c_str());
}

// Window commands run on the main thread inside the message signal. A known command that succeeds
// answers undefined; a failure returns early with a refusal.
void GtkChannel::runShell(const std::string& command, const json& arg, WebKitScriptMessageReply* reply) {
  if (command == "minimise") {
    gtk_window_iconify(window_);
  } else if (command == "toggleMaximise") {
    if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
    else gtk_window_maximize(window_);
  } else if (command == "quit") {
    App::beforeClose();
  } else if (command == "openUrl") {
    if (!arg.is_string()) return refuse(reply, "openUrl attend une adresse");
    Status opened = openInBrowser(arg.get<std::string>());
    if (!opened.ok()) return refuse(reply, opened.error());
  } else if (command == "startDrag") {
    beginMoveFromLastPress(window_);
  } else {
    return refuse(reply, "Commande inconnue : " + command);
  }
  answerNothing(reply);
}

void GtkChannel::emit(const std::string& name, const nlohmann::json& payload) {
  // Each hand-over to the page costs a script call and a message to the web process,
  // whatever it carries: a burst is handed over at most once per frame, and the first
  // event after a quiet spell at once.
  std::chrono::milliseconds due{0};
  {
    std::lock_guard<std::mutex> lock(eventsMu_);
    events_.emplace_back(name, toWire(payload));
    // A drain is already pending and will take this event too, so no second one is scheduled.
    if (drainScheduled_) return;
    drainScheduled_ = true;
    // Time left until one interval after the last drain, rounded up: 10 ms after a drain gives 6
    // ms, and 20 ms after gives -4 and a drain at once. lastDrain_ starts at the clock's epoch, so
    // the very first event also goes at once.
    due = std::chrono::ceil<std::chrono::milliseconds>(lastDrain_ + kEventBatchInterval -
                                                       std::chrono::steady_clock::now());
  }
  if (due.count() <= 0) {
    // From a worker this queues drainEvents on the main loop; on the main thread GLib calls it
    // directly, which is why the lock was released first.
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, drainEvents, this, nullptr);
  } else {
    // After attach the main context holds the timer, and drainEvents returning G_SOURCE_REMOVE
    // makes it fire once.
    GSource* timer = g_timeout_source_new(static_cast<guint>(due.count()));
    g_source_set_callback(timer, drainEvents, this, nullptr);
    g_source_attach(timer, nullptr);
    g_source_unref(timer);
  }
}

gboolean GtkChannel::drainEvents(gpointer data) {
  auto* self = static_cast<GtkChannel*>(data);
  std::vector<std::pair<std::string, std::string>> batch;
  {
    std::lock_guard<std::mutex> lock(self->eventsMu_);
    batch.swap(self->events_);
    // The flag is cleared under the same lock as the swap, so any event emitted after this point
    // schedules its own drain.
    self->drainScheduled_ = false;
    self->lastDrain_ = std::chrono::steady_clock::now();
  }
  if (batch.empty()) return G_SOURCE_REMOVE;
  // Everything emitted since the last drain goes to the page in one call, in emit order:
  // a download emits thousands of progress events a second, and one script call each
  // would take the CPU the download needs. The batch is JSON data, never script text.
  std::string text = "[";
  for (const auto& [name, payload] : batch) {
    if (text.size() > 1) text += ',';
    // Two events become [["progress",{...}],["done",null]]: the name is made a JSON string by
    // toWire, and the payload is already JSON text.
    text += "[" + toWire(json(name)) + "," + payload + "]";
  }
  text += "]";
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  // The batch travels as the string argument named batch, which kDeliverBody reads; the floating
  // variant from g_variant_dict_end is handed to the call.
  g_variant_dict_insert(&args, "batch", "s", text.c_str());
  webkit_web_view_call_async_javascript_function(self->view_, kDeliverBody, -1, g_variant_dict_end(&args), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

// Blocks the calling worker until the chooser answers; filter and pattern stay empty for folders.
std::string GtkChannel::pickFolder(const std::string& title) {
  return pickOnMainThread(window_, {true, title, "", ""});
}

std::string GtkChannel::pickFile(const std::string& title, const std::string& filterName,
                                 const std::string& pattern) {
  return pickOnMainThread(window_, {false, title, filterName, pattern});
}

void GtkChannel::quit() { App::beforeClose(); }

}  // namespace kestrale
