#include "host/window_actions.h"

#include <array>
#include <string>

#include "app/glib_ptr.h"
#include "host/webview.h"

// The actions live in a GSimpleActionGroup of each window's own, inserted
// with gtk_widget_insert_action_group, and not on the GtkApplicationWindow
// or the GtkApplication: GApplication exports the application's actions and
// every GtkApplicationWindow's own ones on the session bus, at the object
// path of the identifier it registers there, so any other process of the
// session could reload or quit the program through org.gtk.Actions. An
// inserted group is seen only by the window's own widgets and keys. Quit is
// "win.quit" for the same reason: "app." resolves to the application's
// exported group. Inside the window the inserted group takes the place of
// GtkApplicationWindow's own "win" group, to which the program adds nothing;
// on the bus that one stays what is exported.
//
// GTK matches an accelerator by the key's code through the keymap, and a
// GtkWindow tries its accelerators before it hands a key to the focused
// widget, so the page never sees these keys. Through the keymap, Ctrl+R
// with Caps Lock on (which arrives as "R" without Shift) still matches
// <Primary>r, while Ctrl+Shift+Q does not match <Primary>q and reaches the
// page, as do Shift+Alt+Left, Ctrl+Left, the other Alt and Super
// combinations and Ctrl+F5.

namespace qm::host {
namespace {

// Asks every window of the program to close, as its close button does: each
// gets "delete-event" and goes through its own close flow, and the program
// exits once the last one is gone. The program runs its own main loop, so
// g_application_quit would not end it.
void close_all_windows(GtkWindow* window) {
  GtkApplication* application = gtk_window_get_application(window);
  if (application == nullptr) {
    gtk_window_close(window);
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

// What an action acts on: the window, its webview (null when it has none)
// and the window's way to open its page again when the page closed itself.
struct Target {
  GtkWindow* window;
  Webview* webview;
  const std::function<void()>& reopen;
};

// A reload while the loading page shows loads it again, and its commit
// hands over again (host/webview.cpp). Without a view, the page closed
// itself: a reload opens it again.
void reload(const Target& target) {
  if (target.webview != nullptr)
    target.webview->reload(false);
  else if (target.reopen)
    target.reopen();
}

void reload_bypass_cache(const Target& target) {
  if (target.webview != nullptr)
    target.webview->reload(true);
  else if (target.reopen)
    target.reopen();
}

void quit(const Target& target) {
  close_all_windows(target.window);
}

// The history keys move in the view's history as the mouse's back and
// forward buttons do, with nothing to move to doing nothing. Unlike the
// buttons, which the page first gets as MouseEvents and may prevent, the
// keys are the window's own, as every other key of this table and as in
// GNOME Web: GTK tries them before the page could see them, and a page that
// could keep them would keep the user from leaving it by the keyboard. A
// page that wants Alt+Left for itself is rare on this desktop, where
// editing keys never use it.
void go_back(const Target& target) {
  if (target.webview != nullptr) target.webview->go_back();
}

void go_forward(const Target& target) {
  if (target.webview != nullptr) target.webview->go_forward();
}

struct WindowAction {
  const char* name;  // within kWindowActionPrefix
  // Null-terminated, as gtk_application_set_accels_for_action takes them.
  std::array<const char*, 4> accels;
  void (*activate)(const Target& target);
};

// A key added later is one more row.
// GTK matches <Alt>Left on the keys that give Left only, so the keypad's
// arrows (NumLock off) are rows of their own; Back and Forward are the
// keyboards' own history keys (XF86Back, XF86Forward).
constexpr WindowAction kWindowActions[] = {
    {"reload", {"F5", "<Primary>r", nullptr, nullptr}, reload},
    {"reload-bypass-cache",
     {"<Shift>F5", "<Shift><Primary>r", nullptr, nullptr},
     reload_bypass_cache},
    {"quit", {"<Primary>q", nullptr, nullptr, nullptr}, quit},
    {"go-back", {"<Alt>Left", "<Alt>KP_Left", "Back", nullptr}, go_back},
    {"go-forward", {"<Alt>Right", "<Alt>KP_Right", "Forward", nullptr}, go_forward},
};

}  // namespace

void set_window_action_accels(GtkApplication* application) {
  for (const WindowAction& action : kWindowActions) {
    const std::string name = std::string(kWindowActionPrefix) + "." + action.name;
    gtk_application_set_accels_for_action(application, name.c_str(), action.accels.data());
  }
}

bool is_window_action_key(const char* name, const GdkEventKey& event) {
  const GdkModifierType modifiers = static_cast<GdkModifierType>(
      event.state & static_cast<guint>(gtk_accelerator_get_default_mod_mask()));
  for (const WindowAction& action : kWindowActions) {
    if (g_strcmp0(action.name, name) != 0) continue;
    for (const char* accel : action.accels) {
      if (accel == nullptr) break;
      guint key = 0;
      GdkModifierType wanted{};
      gtk_accelerator_parse(accel, &key, &wanted);
      if (key != 0 && gdk_keyval_to_lower(event.keyval) == gdk_keyval_to_lower(key) &&
          modifiers == wanted)
        return true;
    }
  }
  return false;
}

std::vector<Connection> add_window_actions(GtkWindow* window,
                                           const std::function<Webview*()>& webview,
                                           const std::function<void()>& reopen) {
  auto group = GObjectPtr<GSimpleActionGroup>::adopt(g_simple_action_group_new());
  std::vector<Connection> connections;
  for (const WindowAction& entry : kWindowActions) {
    auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(entry.name, nullptr));
    connections.push_back(connect<void(GSimpleAction*, GVariant*)>(
        action.get(), "activate",
        [window, webview, reopen, activate = entry.activate](GSimpleAction*, GVariant*) {
          activate(Target{window, webview(), reopen});
        }));
    g_action_map_add_action(G_ACTION_MAP(group.get()), G_ACTION(action.get()));
  }
  gtk_widget_insert_action_group(GTK_WIDGET(window), kWindowActionPrefix,
                                 G_ACTION_GROUP(group.get()));
  return connections;
}

}  // namespace qm::host
