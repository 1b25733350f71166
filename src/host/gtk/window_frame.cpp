// The window has no frame, so the host resizes it from a thin band along its edges
// and moves it when the page asks from one of its drag regions.
#include "host/gtk/host_parts.h"

namespace kestrale {

namespace {

// With a view 1100 pixels wide, x = 1096 is in the right band because 1096 >= 1100 - 6.
constexpr int kBand = 6;  // pixels along each edge that resize

// The last button press on the view; a move starts from it. Main thread only.
struct LastPress {
  // True from a press until its release or until it is used for a resize or move, so a stale press
  // never starts a move.
  bool held = false;
  guint button = 0;
  gint xRoot = 0, yRoot = 0;
  guint32 time = 0;
} gLastPress;

// Corners are tested before single edges, so a point in two bands is diagonal: x = 2, y = 3 gives
// NORTH_WEST. A maximized or fixed-size window never reports an edge, so it gets no resize cursor
// and no resize.
bool edgeAt(GtkWindow* window, GtkWidget* view, double x, double y, GdkWindowEdge& edge) {
  if (gtk_window_is_maximized(window) || !gtk_window_get_resizable(window)) return false;
  const int w = gtk_widget_get_allocated_width(view);
  const int h = gtk_widget_get_allocated_height(view);
  const bool left = x < kBand, right = x >= w - kBand, top = y < kBand, bottom = y >= h - kBand;
  if (top && left) edge = GDK_WINDOW_EDGE_NORTH_WEST;
  else if (top && right) edge = GDK_WINDOW_EDGE_NORTH_EAST;
  else if (bottom && left) edge = GDK_WINDOW_EDGE_SOUTH_WEST;
  else if (bottom && right) edge = GDK_WINDOW_EDGE_SOUTH_EAST;
  else if (top) edge = GDK_WINDOW_EDGE_NORTH;
  else if (bottom) edge = GDK_WINDOW_EDGE_SOUTH;
  else if (left) edge = GDK_WINDOW_EDGE_WEST;
  else if (right) edge = GDK_WINDOW_EDGE_EAST;
  else return false;
  return true;
}

const char* cursorName(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
    case GDK_WINDOW_EDGE_NORTH: return "n-resize";
    case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
    case GDK_WINDOW_EDGE_WEST: return "w-resize";
    case GDK_WINDOW_EDGE_EAST: return "e-resize";
  }
  // Any other edge value falls back to the default cursor.
  return "default";
}

// Only single presses are recorded; double and triple clicks come with other event types and are
// ignored here.
gboolean onPress(GtkWidget* view, GdkEventButton* event, gpointer data) {
  GtkWindow* window = GTK_WINDOW(data);
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  gLastPress = {true, event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                event->time};
  GdkWindowEdge edge;
  if (event->button == GDK_BUTTON_PRIMARY && edgeAt(window, view, event->x, event->y, edge)) {
    // A press that resizes can no longer start a move.
    gLastPress.held = false;
    gtk_window_begin_resize_drag(window, edge, event->button, gLastPress.xRoot, gLastPress.yRoot, event->time);
    return TRUE;  // the page never sees a press that resizes
  }
  return FALSE;
}

// Clears held, so a move requested after the button is up does nothing.
gboolean onRelease(GtkWidget*, GdkEventButton*, gpointer) {
  gLastPress.held = false;
  return FALSE;
}

gboolean onMotion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
  // Remembers that this handler set a cursor, so the cursor is reset only once, on leaving the
  // band.
  static bool onEdge = false;
  GdkWindowEdge edge;
  GdkWindow* target = gtk_widget_get_window(view);
  // While the primary button is down, such as during a drag, the resize cursor is not shown.
  if (!(event->state & GDK_BUTTON1_MASK) && edgeAt(GTK_WINDOW(data), view, event->x, event->y, edge)) {
    GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(view), cursorName(edge));
    gdk_window_set_cursor(target, cursor);
    if (cursor) g_object_unref(cursor);
    onEdge = true;
    return TRUE;  // keep the page from replacing the resize cursor
  }
  if (onEdge) {
    gdk_window_set_cursor(target, nullptr);
    onEdge = false;
  }
  return FALSE;
}

}  // namespace

void attachWindowFrame(GtkWindow* window, WebKitWebView* view) {
  GtkWidget* widget = GTK_WIDGET(view);
  // The view must ask for these events, or the signals below never fire.
  gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  g_signal_connect(widget, "button-press-event", G_CALLBACK(onPress), window);
  g_signal_connect(widget, "button-release-event", G_CALLBACK(onRelease), window);
  g_signal_connect(widget, "motion-notify-event", G_CALLBACK(onMotion), window);
}

void beginMoveFromLastPress(GtkWindow* window) {
  // Only a held primary press can start a move. Clearing held means one press starts at most one
  // move, using that press's root position and time.
  if (!gLastPress.held || gLastPress.button != GDK_BUTTON_PRIMARY) return;
  gLastPress.held = false;
  gtk_window_begin_move_drag(window, gLastPress.button, gLastPress.xRoot, gLastPress.yRoot, gLastPress.time);
}

}  // namespace kestrale
