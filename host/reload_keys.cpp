#include "host/reload_keys.h"

#include <gdk/gdk.h>

#include "app/reload_keys.h"

namespace qm::host {
namespace {

static_assert(app::kKeyF5 == GDK_KEY_F5);
static_assert(app::kKeyLowerR == GDK_KEY_r);
static_assert(app::kKeyUpperR == GDK_KEY_R);
static_assert(app::kKeyLowerQ == GDK_KEY_q);
static_assert(app::kKeyUpperQ == GDK_KEY_Q);

app::KeyPress key_press(const GdkEventKey& event) {
  const auto state = static_cast<GdkModifierType>(event.state);
  app::KeyPress key;
  key.keyval = event.keyval;
  key.control = (state & GDK_CONTROL_MASK) != 0;
  key.shift = (state & GDK_SHIFT_MASK) != 0;
  key.alt = (state & GDK_MOD1_MASK) != 0;
  key.super = (state & (GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK)) != 0;
  return key;
}

// Asks every window of the program to close, as its close button does: each
// gets "delete-event" and goes through its own close flow, and the program
// exits once the last one is gone.
void close_all_windows(GtkWidget* window) {
  GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window));
  if (application == nullptr) {
    gtk_window_close(GTK_WINDOW(window));
    return;
  }
  // Closing only schedules each window's release, but the list is copied
  // so that nothing it holds can go away under the loop.
  GList* windows = g_list_copy(gtk_application_get_windows(application));
  for (GList* item = windows; item != nullptr; item = item->next) g_object_ref(item->data);
  for (GList* item = windows; item != nullptr; item = item->next)
    gtk_window_close(GTK_WINDOW(item->data));
  g_list_free_full(windows, g_object_unref);
}

}  // namespace

Connection attach_window_keys(GtkWidget* window, std::function<WebKitWebView*()> view) {
  // Connected on the window, this handler runs before GtkWindow's own,
  // which is what hands the key to the focused view and so to the page.
  return connect<gboolean(GtkWidget*, GdkEventKey*)>(
      window, "key-press-event",
      [view = std::move(view)](GtkWidget* widget, GdkEventKey* event) -> gboolean {
        const app::KeyAction action = app::window_key_action(key_press(*event));
        if (action == app::KeyAction::None) return FALSE;
        if (action == app::KeyAction::Quit) {
          close_all_windows(widget);
          return TRUE;
        }
        WebKitWebView* target = view();
        if (target == nullptr) return FALSE;
        if (action == app::KeyAction::ReloadBypassingCache)
          webkit_web_view_reload_bypass_cache(target);
        else
          webkit_web_view_reload(target);
        return TRUE;
      });
}

}  // namespace qm::host
