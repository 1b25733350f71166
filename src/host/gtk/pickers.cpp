// Native choosers, shown on the main thread while the asking worker waits.
#include <future>

#include "host/gtk/host_parts.h"

namespace kestrale {

namespace {

struct PendingPick {
  GtkWindow* parent;
  PickerRequest request;
  std::promise<std::string> answer;
};

// Runs on the main thread when the dialog answers. Any response other than accept, such as a
// cancel or a closed dialog, leaves the path empty. The promise is set before pick is deleted,
// which wakes the waiting worker, and the unref releases the dialog that showChooser created.
void onResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pick = static_cast<PendingPick*>(data);
  std::string path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = name;
      g_free(name);
    }
  }
  pick->answer.set_value(std::move(path));
  delete pick;
  g_object_unref(dialog);
}

// Runs once as a main-loop callback, since it returns G_SOURCE_REMOVE. It adds a filter only for a
// file pick with a non-empty pattern, and hands pick to onResponse, which then owns it.
gboolean showChooser(gpointer data) {
  auto* pick = static_cast<PendingPick*>(data);
  const PickerRequest& r = pick->request;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      r.title.c_str(), pick->parent,
      r.folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "Choisir", "Annuler");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  if (!r.folder && !r.pattern.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, r.filterName.c_str());
    gtk_file_filter_add_pattern(filter, r.pattern.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);  // takes the filter
  }
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), pick);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return G_SOURCE_REMOVE;
}

}  // namespace

// A scripted answer skips the dialog. Otherwise pick goes to the main loop, and get blocks this
// worker until onResponse sets the promise.
std::string pickOnMainThread(GtkWindow* parent, const PickerRequest& request) {
  if (auto scripted = scriptedPick()) return *scripted;
  // Waiting on the main thread would stop the loop that shows the dialog.
  if (g_main_context_is_owner(g_main_context_default())) return "";
  // Heap-allocated because it must outlive this call's wait on the main thread; onResponse deletes
  // it.
  auto* pick = new PendingPick{parent, request, {}};
  std::future<std::string> answer = pick->answer.get_future();
  g_main_context_invoke(nullptr, showChooser, pick);
  return answer.get();
}

}  // namespace kestrale
