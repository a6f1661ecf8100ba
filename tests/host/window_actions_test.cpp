// The window's keys, pressed on the program's window while its webview has
// the focus: which combinations start which action of the window (the
// history keys on a view with no history, where they move nowhere), which
// ones the page gets instead, that Ctrl+Q closes every window of the
// application, and that no other process can reach those actions over the
// session bus.
//
// The keys are sent as the X server sends them: the key code that the
// display's keymap gives the key, with the modifiers held, so GTK matches
// them through the keymap as it matches a real key press.
#include <atomic>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/glib_ptr.h"
#include "app/signal.h"
#include "host/application.h"
#include "host/single_instance.h"
#include "host/window_actions.h"
#include "tests/host/host_test.h"

namespace qm::host::test {
namespace {

constexpr const char* kActionNames[] = {"reload", "reload-bypass-cache", "quit", "go-back",
                                        "go-forward"};

// Sends a press and a release of the key that gives `keyval` without
// modifiers, with `modifiers` held, to `toplevel`.
::testing::AssertionResult press_key(GtkWidget* toplevel, guint keyval, GdkModifierType modifiers) {
  GdkDisplay* display = gtk_widget_get_display(toplevel);
  GdkKeymap* keymap = gdk_keymap_get_for_display(display);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (!gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count) || count == 0)
    return ::testing::AssertionFailure() << "no key gives " << gdk_keyval_name(keyval);
  const GdkKeymapKey key = keys[0];
  g_free(keys);
  guint translated = 0;
  if (!gdk_keymap_translate_keyboard_state(keymap, key.keycode, modifiers, key.group, &translated,
                                           nullptr, nullptr, nullptr))
    return ::testing::AssertionFailure() << "the keymap cannot translate key " << key.keycode;
  GdkWindow* window = gtk_widget_get_window(toplevel);
  if (window == nullptr) return ::testing::AssertionFailure() << "the window is not realized";
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = modifiers;
    event->key.keyval = translated;
    event->key.hardware_keycode = static_cast<guint16>(key.keycode);
    event->key.group = static_cast<guint8>(key.group);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);  // drops the window's reference too
  }
  return ::testing::AssertionSuccess();
}

// The program's application and windows, as main() makes them, on an
// application registered on the test's session bus. It does not own a
// name there (as a start opened to automation does not), so that tests
// running at the same time do not meet; its objects are exported all the
// same, at the application's object path.
class WindowActionsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    WebviewEnvironment& env = environment();
    // An identifier of each test's own: one process may run several tests.
    static std::atomic<int> serial{0};
    const std::string identifier = "com.quillmere.HostTest.Actions" + std::to_string(++serial);
    gtk_application_ = GObjectPtr<GtkApplication>::adopt(register_application(identifier, false));
    application_ = &keep(
        std::make_unique<Application>(config(), gtk_application_.get(), DisplayKind::X11, env));
    application_->open_windows();
    Webview* webview = application_->webview("main");
    ASSERT_NE(webview, nullptr);
    view_ = webview->view();
    ASSERT_NE(view_, nullptr);
    toplevel_ = gtk_widget_get_toplevel(GTK_WIDGET(view_));
    ASSERT_TRUE(GTK_IS_APPLICATION_WINDOW(toplevel_));
    loads_ = &record_loads(view_);
    ASSERT_TRUE(wait_for_load(*loads_));
    ASSERT_EQ(gtk_window_get_focus(GTK_WINDOW(toplevel_)), GTK_WIDGET(view_))
        << "the webview has the focus, as in the program";
    expect_finalized(toplevel_, "the window");
  }

  // Counts the activations of each window action from now on.
  void count_activations() {
    GActionGroup* group = gtk_widget_get_action_group(toplevel_, kWindowActionPrefix);
    ASSERT_TRUE(G_IS_ACTION_MAP(group));
    for (const char* name : kActionNames) {
      GAction* action = g_action_map_lookup_action(G_ACTION_MAP(group), name);
      ASSERT_NE(action, nullptr) << name;
      connections_.push_back(connect<void(GSimpleAction*, GVariant*)>(
          action, "activate",
          [this, name = std::string(name)](GSimpleAction*, GVariant*) { ++activations_[name]; }));
    }
  }

  // From now on, every page of the view reports each keydown it gets, as
  // "ctrl+alt+meta+shift+key", in order.
  void record_page_keys() {
    static constexpr const char* kListener =
        "addEventListener('keydown', (e) => window.webkit.messageHandlers.qmKeys.postMessage("
        "(e.ctrlKey ? 'ctrl+' : '') + (e.altKey ? 'alt+' : '') + (e.metaKey ? 'meta+' : '') +"
        "(e.shiftKey ? 'shift+' : '') + e.key.toLowerCase()), true);";
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
    connections_.push_back(connect<void(WebKitUserContentManager*, WebKitJavascriptResult*)>(
        manager, "script-message-received::qmKeys",
        [this](WebKitUserContentManager*, WebKitJavascriptResult* result) {
          GCharPtr text(jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
          page_keys_.emplace_back(text ? text.get() : "");
        }));
    ASSERT_TRUE(webkit_user_content_manager_register_script_message_handler(manager, "qmKeys"));
    // The reloaded pages get it from the start; the page shown now at once.
    WebKitUserScript* script =
        webkit_user_script_new(kListener, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    ASSERT_EQ(run_async(view_, std::string(kListener) + " return true;"), "true");
  }

  int activations() const {
    int total = 0;
    for (const auto& [name, count] : activations_) total += count;
    return total;
  }

  // Outlives the application object and its windows, which the fixture
  // releases at teardown.
  GObjectPtr<GtkApplication> gtk_application_;
  Application* application_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* toplevel_ = nullptr;
  LoadRecord* loads_ = nullptr;
  std::map<std::string, int> activations_;
  std::vector<std::string> page_keys_;
  std::vector<Connection> connections_;
};

constexpr auto kNone = static_cast<GdkModifierType>(0);
constexpr auto kCtrl = GDK_CONTROL_MASK;
constexpr auto kShift = GDK_SHIFT_MASK;
constexpr auto kAlt = GDK_MOD1_MASK;
constexpr auto kCapsLock = GDK_LOCK_MASK;
// How an X server reports Super: Mod4, which GDK also names Super.
constexpr auto kSuper = static_cast<GdkModifierType>(GDK_SUPER_MASK | GDK_MOD4_MASK);

GdkModifierType operator|(GdkModifierType a, GdkModifierType b) {
  return static_cast<GdkModifierType>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

struct KeyCase {
  const char* name;
  guint keyval;  // the key, as it gives without modifiers
  GdkModifierType modifiers;
  // The action the key starts, or null; `page_key`, the key as the page
  // gets it, or null when the window keeps the key. A key with both goes
  // to the page first and, since this page leaves it, then to the action.
  const char* action;
  const char* page_key;
};

TEST_F(WindowActionsTest, WindowKeysStartTheirActionAndEveryOtherKeyReachesThePage) {
  ASSERT_NO_FATAL_FAILURE(count_activations());
  ASSERT_NO_FATAL_FAILURE(record_page_keys());
  // Each key of an action is followed by one the page gets: the page's
  // reports come back in order, so an action's key that reached the page
  // too would show up before the next report.
  const KeyCase cases[] = {
      {"F5", GDK_KEY_F5, kNone, "reload", "f5"},
      {"plain r is typing", GDK_KEY_r, kNone, nullptr, "r"},
      {"Ctrl+R", GDK_KEY_r, kCtrl, "reload", "ctrl+r"},
      {"Shift+R is typing", GDK_KEY_r, kShift, nullptr, "shift+r"},
      // Caps Lock makes the key "R" without Shift.
      {"Ctrl+R with Caps Lock", GDK_KEY_r, kCtrl | kCapsLock, "reload", "ctrl+r"},
      {"Ctrl+F5", GDK_KEY_F5, kCtrl, nullptr, "ctrl+f5"},
      {"Shift+F5", GDK_KEY_F5, kShift, "reload-bypass-cache", "shift+f5"},
      {"Alt+F5", GDK_KEY_F5, kAlt, nullptr, "alt+f5"},
      {"Ctrl+Shift+R", GDK_KEY_r, kCtrl | kShift, "reload-bypass-cache", "ctrl+shift+r"},
      {"Ctrl+Alt+R", GDK_KEY_r, kCtrl | kAlt, nullptr, "ctrl+alt+r"},
      {"Ctrl+Shift+R with Caps Lock", GDK_KEY_r, kCtrl | kShift | kCapsLock, "reload-bypass-cache",
       "ctrl+shift+r"},
      // WebKit hands Super to the page as no modifier of the DOM's.
      {"Ctrl+Super+R", GDK_KEY_r, kCtrl | kSuper, nullptr, "ctrl+r"},
      {"Super+R", GDK_KEY_r, kSuper, nullptr, "r"},
      {"F6", GDK_KEY_F6, kNone, nullptr, "f6"},
      {"Ctrl+Shift+Q", GDK_KEY_q, kCtrl | kShift, nullptr, "ctrl+shift+q"},
      {"Ctrl+Shift+Q with Caps Lock", GDK_KEY_q, kCtrl | kShift | kCapsLock, nullptr,
       "ctrl+shift+q"},
      {"Alt+Q", GDK_KEY_q, kAlt, nullptr, "alt+q"},
      {"Ctrl+Alt+Q", GDK_KEY_q, kCtrl | kAlt, nullptr, "ctrl+alt+q"},
      {"Ctrl+Super+Q", GDK_KEY_q, kCtrl | kSuper, nullptr, "ctrl+q"},
      {"plain q is typing", GDK_KEY_q, kNone, nullptr, "q"},
      {"Alt+Left", GDK_KEY_Left, kAlt, "go-back", nullptr},
      {"plain Left", GDK_KEY_Left, kNone, nullptr, "arrowleft"},
      {"Alt+Right", GDK_KEY_Right, kAlt, "go-forward", nullptr},
      {"plain Right", GDK_KEY_Right, kNone, nullptr, "arrowright"},
      {"Alt+Left with Caps Lock", GDK_KEY_Left, kAlt | kCapsLock, "go-back", nullptr},
      {"Ctrl+Left moves by word", GDK_KEY_Left, kCtrl, nullptr, "ctrl+arrowleft"},
      {"Shift+Alt+Left", GDK_KEY_Left, kShift | kAlt, nullptr, "alt+shift+arrowleft"},
      {"Ctrl+Alt+Right", GDK_KEY_Right, kCtrl | kAlt, nullptr, "ctrl+alt+arrowright"},
      {"Super+Alt+Left", GDK_KEY_Left, kSuper | kAlt, nullptr, "alt+arrowleft"},
      {"Alt+Up", GDK_KEY_Up, kAlt, nullptr, "alt+arrowup"},
      // The keypad's arrows, NumLock off, give keys of their own.
      {"Alt+keypad Left", GDK_KEY_KP_Left, kAlt, "go-back", nullptr},
      {"Alt+keypad Right", GDK_KEY_KP_Right, kAlt, "go-forward", nullptr},
      {"keypad Left", GDK_KEY_KP_Left, kNone, nullptr, "arrowleft"},
      // The keyboard's own history keys.
      {"Back key", GDK_KEY_Back, kNone, "go-back", nullptr},
      {"Forward key", GDK_KEY_Forward, kNone, "go-forward", nullptr},
  };
  // The history keys leave a view without history where it is; only the
  // reload keys load a page.
  const std::set<std::string> loading_actions = {"reload", "reload-bypass-cache"};
  std::vector<std::string> expected_page_keys;
  std::map<std::string, int> expected_activations;
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int loads_before = loads_->finished;
    ASSERT_TRUE(press_key(toplevel_, c.keyval, c.modifiers));
    if (c.action != nullptr && c.page_key != nullptr) {
      // The page has the key first; the window's action follows, once.
      expected_page_keys.emplace_back(c.page_key);
      ASSERT_TRUE(wait_until([&] { return page_keys_.size() >= expected_page_keys.size(); },
                             kScriptBound, "the page to report the key"));
      EXPECT_EQ(page_keys_, expected_page_keys);
      ++expected_activations[c.action];
      ASSERT_TRUE(wait_until([&] { return activations_ == expected_activations; }, kScriptBound,
                             "the action after the page left the key"));
      ASSERT_TRUE(wait_until([&] { return loads_->finished > loads_before; }, kLoadBound,
                             "the reloaded page"));
    } else if (c.action != nullptr) {
      ++expected_activations[c.action];
      ASSERT_EQ(activations_, expected_activations);
      // The reload has to be done before the next key, which the page
      // that it loads must see.
      if (loading_actions.count(c.action) != 0) {
        ASSERT_TRUE(wait_until([&] { return loads_->finished > loads_before; }, kLoadBound,
                               "the reloaded page"));
      }
    } else {
      expected_page_keys.emplace_back(c.page_key);
      ASSERT_TRUE(wait_until([&] { return page_keys_.size() >= expected_page_keys.size(); },
                             kScriptBound, "the page to report the key"));
      EXPECT_EQ(page_keys_, expected_page_keys);
      EXPECT_EQ(activations_, expected_activations) << "no action for a key the page gets";
    }
  }
  EXPECT_EQ(page_keys_, expected_page_keys);
}

struct QuitCase {
  const char* name;
  GdkModifierType modifiers;
  friend std::ostream& operator<<(std::ostream& out, const QuitCase& c) { return out << c.name; }
};

class WindowQuitTest : public WindowActionsTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(WindowQuitTest, CtrlQClosesEveryWindowThroughItsOwnCloseFlow) {
  // A second window of the application, which closes the way GTK closes
  // a window whose "delete-event" nobody answers.
  GtkWidget* other = gtk_application_window_new(gtk_application_.get());
  gtk_widget_show_all(other);
  expect_finalized(other, "the application's other window");
  bool other_asked = false;
  connections_.push_back(connect<gboolean(GtkWidget*, GdkEvent*)>(
      other, "delete-event", [&other_asked](GtkWidget*, GdkEvent*) {
        other_asked = true;
        return FALSE;
      }));
  ASSERT_NO_FATAL_FAILURE(count_activations());

  ASSERT_TRUE(press_key(toplevel_, GDK_KEY_q, GetParam().modifiers));
  EXPECT_EQ(activations_["quit"], 1);
  EXPECT_EQ(activations(), 1);
  // The program's window goes through its own close flow: its webview goes
  // first, from the main loop, and then the window.
  ASSERT_TRUE(wait_until(
      [&] {
        return application_->webview("main") == nullptr &&
               gtk_application_get_windows(gtk_application_.get()) == nullptr;
      },
      kScriptBound, "every window to close"));
  EXPECT_TRUE(other_asked) << "the other window was asked to close";
}

INSTANTIATE_TEST_SUITE_P(Keys, WindowQuitTest,
                         ::testing::Values(QuitCase{"ctrl_q", kCtrl},
                                           // Caps Lock makes the key "Q" without Shift.
                                           QuitCase{"ctrl_q_with_caps_lock", kCtrl | kCapsLock}),
                         [](const auto& info) { return info.param.name; });

// The answer to one org.gtk.Actions.List call.
struct ActionList {
  bool done = false;
  std::string error;
  std::set<std::string> names;
};

TEST_F(WindowActionsTest, NoWindowActionIsPublishedOnTheSessionBus) {
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(gtk_application_.get()));
  ASSERT_NE(bus, nullptr) << "the application is on the session bus";
  const std::string owner = g_dbus_connection_get_unique_name(bus);
  const std::string root =
      g_application_get_dbus_object_path(G_APPLICATION(gtk_application_.get()));
  // The application's own actions, and each window's.
  std::vector<std::string> paths = {root};
  for (GList* item = gtk_application_get_windows(gtk_application_.get()); item != nullptr;
       item = item->next) {
    if (GTK_IS_APPLICATION_WINDOW(item->data))
      paths.push_back(
          root + "/window/" +
          std::to_string(gtk_application_window_get_id(GTK_APPLICATION_WINDOW(item->data))));
  }
  ASSERT_EQ(paths.size(), 2u) << "the application and its one window";

  // The actions are asked for over a connection of the test's own, as
  // another process of the session would ask.
  GErrorPtr error;
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, out(error)));
  ASSERT_TRUE(address) << error->message;
  auto other = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, out(error)));
  ASSERT_TRUE(other) << error->message;

  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // The answer comes from this process's main loop, so the call cannot
    // wait for it in place.
    auto list = std::make_shared<ActionList>();
    g_dbus_connection_call(
        other.get(), owner.c_str(), path.c_str(), "org.gtk.Actions", "List", nullptr,
        G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<ActionList>> holder(
              static_cast<std::shared_ptr<ActionList>*>(data));
          ActionList& list = **holder;
          GErrorPtr error;
          GVariantPtr reply(
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
          list.done = true;
          if (!reply) {
            list.error = error ? error->message : "no reply";
            return;
          }
          GVariantIter* names = nullptr;
          g_variant_get(reply.get(), "(as)", &names);
          const char* name = nullptr;
          while (g_variant_iter_next(names, "&s", &name)) list.names.insert(name);
          g_variant_iter_free(names);
        },
        new std::shared_ptr<ActionList>(list));
    ASSERT_TRUE(wait_until([&] { return list->done; }, kScriptBound, "org.gtk.Actions.List"));
    ASSERT_EQ(list->error, "") << "the path exports its actions";
    for (const char* name : kActionNames) {
      EXPECT_EQ(list->names.count(name), 0u) << name;
      EXPECT_EQ(list->names.count(std::string(kWindowActionPrefix) + "." + name), 0u) << name;
    }
  }
}

}  // namespace
}  // namespace qm::host::test
