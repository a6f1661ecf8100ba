#include "host/window_actions.h"

#include <array>
#include <string>

#include <webkit2/webkit2.h>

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
// widget. Through the keymap, Ctrl+R with Caps Lock on (which arrives as
// "R" without Shift) still matches <Primary>r, while Ctrl+Shift+Q does not
// match <Primary>q and reaches the page, as do Shift+Alt+Left, Ctrl+Left,
// the other Alt and Super combinations and Ctrl+F5.
//
// Web applications bind keys of their own: an editor's F5 runs the program
// being debugged, its Ctrl+R opens a recent file. So the window gives the
// page the first go at every key except those that let the user leave the
// page or end the program whatever it does (Ctrl+Q and the history keys),
// which GTK matches first as above: the view gets the key; WebKit sends it
// to the page and, when the page did not call preventDefault(), hands it
// back to the window, which then runs its action for it, once (what GNOME
// Web's window does with gtk_window_propagate_key_event and
// gtk_window_activate_key).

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

bool is_fullscreen(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  return surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

// F11 fills the screen with the window, and gives it back, as in a browser;
// a page's own request for full screen goes through WebKit as before.
void toggle_fullscreen(const Target& target) {
  if (is_fullscreen(target.window))
    gtk_window_unfullscreen(target.window);
  else
    gtk_window_fullscreen(target.window);
}

// Ctrl+P, when the page left it, prints the page, as in a browser: a
// page that prints only through the browser's key (a print preview) can
// be printed too.
void print_page(const Target& target) {
  if (target.webview != nullptr) target.webview->print_page();
}

// Escape, when the page left it, leaves full screen; otherwise it does
// nothing.
void leave_fullscreen(const Target& target) {
  if (is_fullscreen(target.window)) gtk_window_unfullscreen(target.window);
}

struct WindowAction {
  const char* name;  // within kWindowActionPrefix
  // Null-terminated, as gtk_application_set_accels_for_action takes them.
  std::array<const char*, 4> accels;
  void (*activate)(const Target& target);
  // The page gets the keys first and may keep them; otherwise they are the
  // window's own, which the page never sees.
  bool page_first;
};

// A key added later is one more row.
// GTK matches <Alt>Left on the keys that give Left only, so the keypad's
// arrows (NumLock off) are rows of their own; Back and Forward are the
// keyboards' own history keys (XF86Back, XF86Forward).
constexpr WindowAction kWindowActions[] = {
    {"reload", {"F5", "<Primary>r", nullptr, nullptr}, reload, true},
    {"reload-bypass-cache",
     {"<Shift>F5", "<Shift><Primary>r", nullptr, nullptr},
     reload_bypass_cache,
     true},
    {"fullscreen", {"F11", nullptr, nullptr, nullptr}, toggle_fullscreen, true},
    {"leave-fullscreen", {"Escape", nullptr, nullptr, nullptr}, leave_fullscreen, true},
    {"print", {"<Primary>p", nullptr, nullptr, nullptr}, print_page, true},
    {"quit", {"<Primary>q", nullptr, nullptr, nullptr}, quit, false},
    {"go-back", {"<Alt>Left", "<Alt>KP_Left", "Back", nullptr}, go_back, false},
    {"go-forward", {"<Alt>Right", "<Alt>KP_Right", "Forward", nullptr}, go_forward, false},
};

// Whether `event` is one of the keys of `action`: the key, in lower case,
// with exactly the accelerator's modifiers (Caps Lock and Num Lock aside).
bool key_matches(const WindowAction& action, const GdkEventKey& event) {
  const auto modifiers = static_cast<GdkModifierType>(
      event.state & static_cast<guint>(gtk_accelerator_get_default_mod_mask()));
  for (const char* accel : action.accels) {
    if (accel == nullptr) break;
    guint key = 0;
    GdkModifierType wanted{};
    gtk_accelerator_parse(accel, &key, &wanted);
    if (key != 0 && gdk_keyval_to_lower(event.keyval) == gdk_keyval_to_lower(key) &&
        modifiers == wanted)
      return true;
  }
  return false;
}

// Whether `event` is one of the keys the window keeps before the page.
bool kept_by_window(const GdkEventKey* event) {
  for (const WindowAction& action : kWindowActions)
    if (!action.page_first && key_matches(action, *event)) return true;
  return false;
}

// A key for the window while its view has the focus: the page first,
// unless the window keeps the key or the page cannot answer (its process
// ended or hangs, and the key would never come back). The view takes every
// key and sends it to the page; a key the page leaves comes back through
// this handler, and the view then passes it on, so it gets to the window's
// accelerators, once. The key is done here either way: GTK's own handling
// after this would give it to the view a second time.
gboolean key_pressed(GtkWindow* window, GdkEventKey* event, const Target& target) {
  GtkWidget* focus = gtk_window_get_focus(window);
  if (focus == nullptr || !WEBKIT_IS_WEB_VIEW(focus) || target.webview == nullptr ||
      target.webview->view() != WEBKIT_WEB_VIEW(focus) || !target.webview->page_answers_keys() ||
      kept_by_window(event))
    return FALSE;
  if (gtk_window_propagate_key_event(window, event) == FALSE)
    gtk_window_activate_key(window, event);
  return TRUE;
}

}  // namespace

void set_window_action_accels(GtkApplication* application) {
  for (const WindowAction& action : kWindowActions) {
    const std::string name = std::string(kWindowActionPrefix) + "." + action.name;
    gtk_application_set_accels_for_action(application, name.c_str(), action.accels.data());
  }
}

bool is_window_action_key(const char* name, const GdkEventKey& event) {
  for (const WindowAction& action : kWindowActions)
    if (g_strcmp0(action.name, name) == 0 && key_matches(action, event)) return true;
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
  connections.push_back(connect<gboolean(GtkWidget*, GdkEventKey*)>(
      GTK_WIDGET(window), "key-press-event",
      [window, webview, reopen](GtkWidget*, GdkEventKey* event) {
        return key_pressed(window, event, Target{window, webview(), reopen});
      }));
  return connections;
}

}  // namespace qm::host
