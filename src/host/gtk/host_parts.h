// Pieces of the GTK host, shared between its files. Only the host includes this.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/result.h"

namespace kestrale {

// --- The page (page_scheme.cpp) ----------------------------------------------

// The one fixed origin the page is served under; its storage lives under it.
inline constexpr const char* kPageScheme = "kestrale";
inline constexpr const char* kPageHost = "app";
inline constexpr const char* kPageUrl = "kestrale://app/";

// Serves the bundled page under kPageUrl: "/" is index.html, any other path the
// file at that path, 404 otherwise; every answer carries its Content-Type and the
// Content-Security-Policy.
void registerPageScheme(WebKitWebContext* context);

// True when the address is on the page's own origin.
bool isPageAddress(const char* uri);

// --- Navigation and the browser (navigation.cpp) -----------------------------

// Keeps the view on the page's origin, refuses new windows and sends link clicks to
// http/https addresses to the default browser.
void guardNavigation(WebKitWebView* view);

// Opens an http or https address in the default browser; any other address is refused.
Status openInBrowser(const std::string& uri);

// --- The window's frame (window_frame.cpp) ------------------------------------

// Resizing from the edges (the window has no frame of its own) and moving on request
// of the page's drag regions.
void attachWindowFrame(GtkWindow* window, WebKitWebView* view);
// Starts moving the window with the last button press on the view, if one is held.
void beginMoveFromLastPress(GtkWindow* window);

// --- Pickers (pickers.cpp) -----------------------------------------------------

struct PickerRequest {
  bool folder = false;
  std::string title;
  std::string filterName;  // files only
  std::string pattern;     // files only
};

// Shows a native chooser on the main thread and blocks the calling worker until the
// player answers: the chosen path, or "" for anything but an acceptance.
std::string pickOnMainThread(GtkWindow* parent, const PickerRequest& request);

// --- Storage (storage_dir.cpp) --------------------------------------------------

// $XDG_DATA_HOME/<executable file name> (default ~/.local/share/...), created 0700.
Result<std::string> pageDataDir(Platform& platform);

// --- Automation (automation_on.cpp / automation_off.cpp) ------------------------

// True when this is an automation build started with --automation.
bool automationRequested(int argc, char** argv);
// Lets WebDriver drive this view.
void allowAutomation(WebKitWebContext* context, WebKitWebView* view);
// Automation builds only: the next scripted picker answer from KESTRALE_TEST_PICKS
// ("path1:path2", an empty entry is a cancel, the list used up answers cancels).
// nullopt when pickers are not scripted.
std::optional<std::string> scriptedPick();

}  // namespace kestrale
