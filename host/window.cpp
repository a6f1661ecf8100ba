#include "host/window.h"

#include <gdk/gdk.h>

#include <cstdint>

#include "app/closing.h"
#include "app/glib_ptr.h"
#include "app/main_thread.h"
#include "app/single_instance.h"
#include "app/window_geometry.h"
#include "host/color_scheme.h"
#include "host/frame_extents.h"
#include "host/webview_environment.h"
#include "host/window_actions.h"

namespace qm::host {
namespace {

constexpr const char* kLayoutResizable = "menu:minimize,maximize,close";
constexpr const char* kLayoutFixed = "menu:minimize,close";

GdkWindowHints to_gdk(app::SizeHint flags) {
  unsigned gdk = 0;
  if ((static_cast<unsigned>(flags) & static_cast<unsigned>(app::SizeHint::Min)) != 0)
    gdk |= GDK_HINT_MIN_SIZE;
  if ((static_cast<unsigned>(flags) & static_cast<unsigned>(app::SizeHint::Max)) != 0)
    gdk |= GDK_HINT_MAX_SIZE;
  return static_cast<GdkWindowHints>(gdk);
}

// Which edge of the window a press at (x, y) lies on, within `border`
// physical pixels; used to start a resize drag on undecorated windows.
std::optional<GdkWindowEdge> edge_at(double x, double y, int width, int height, int border) {
  const bool left = x < border, right = x >= width - border;
  const bool top = y < border, bottom = y >= height - border;
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

// The work area of the monitor a new window opens on: the primary monitor,
// or the one under the pointer when no monitor is primary (as under most
// Wayland compositors). Logical pixels, so GDK_SCALE=2 halves it.
std::optional<app::WindowSize> opening_work_area(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) {
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer != nullptr) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
  }
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return app::WindowSize{area.width, area.height};
}

}  // namespace

Window::Window(const app::WindowConfig& config, std::function<void(Window&)> on_destroyed)
    : config_(config), on_destroyed_(std::move(on_destroyed)) {}

Window::~Window() {
  // The webview goes after this object's members: it must not call back.
  if (webview_) {
    webview_->set_on_print_dialog({});
    webview_->set_on_waiting({});
  }
  filter_events(false);
  connections_.clear();
  if (!destroyed_ && window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
}

Result<std::unique_ptr<Window>> Window::create(
    GtkApplication* application, const app::WindowConfig& config, const app::WindowIcon& icon,
    bool wayland, WebviewEnvironment& environment, std::function<void(Window&)> on_destroyed,
    std::optional<std::string> state_directory, const app::NoPageNotice* notice) {
  assert_main_thread("Window::create");
  std::unique_ptr<Window> self(new Window(config, std::move(on_destroyed)));
  if (auto made = self->make_gtk_window(application); !made) return made.error();
  if (wayland) self->add_title_bar();
  std::optional<app::SavedWindowState> restored;
  if (state_directory) restored = restore_window_state(*state_directory);
  // Decorations first: the frame the window manager reports for the
  // geometry depends on them.
  self->apply_decorations();
  self->apply_geometry(restored);
  GtkBox* box = self->add_content_box();
  self->box_ = box;
  self->environment_ = &environment;
  self->follow_color_scheme();
  // Under Wayland the window is shown before its webview: weston leaves a
  // window inactive that is first mapped with the focused webview in it.
  if (wayland) self->show();
  self->connect_signals();
  if (state_directory)
    self->state_keeper_ = std::make_unique<WindowStateKeeper>(
        self->window_, std::move(*state_directory), self->opening_, restored);
  if (auto set = self->set_icon(icon); !set) return set.error();
  if (notice != nullptr) {
    Window* raw = self.get();
    self->add_notice(*notice, "Quit", [raw] { gtk_window_close(raw->window_); });
    self->show();
    return self;
  }
  if (auto added = self->add_webview(box, environment); !added) return added.error();
  // Mapped with the webview already packed, the view gets its size before
  // it is mapped, and its page's first frame comes sooner. A view added to
  // a window that is already on screen is mapped before it is sized, and
  // its first frame comes later: often too late for the loading page to be
  // drawn at all before the hosted application replaces it.
  if (!wayland) self->show();
  self->watch_webview();
  return self;
}

Result<void> Window::make_gtk_window(GtkApplication* application) {
  // Whether the window takes focus can only be set at construction.
  GtkWidget* widget = GTK_WIDGET(
      g_object_new(GTK_TYPE_APPLICATION_WINDOW, "application", application, "accept-focus",
                   config_.focus && config_.focusable ? TRUE : FALSE, nullptr));
  if (widget == nullptr) return Error{"GTK could not create the window"};
  window_ = GTK_WINDOW(widget);
  return {};
}

// Wayland has no server-side decorations to rely on: the window draws a
// title bar of its own.
void Window::add_title_bar() {
  GtkWidget* header = gtk_header_bar_new();
  g_object_set(header, "show-close-button", TRUE, "decoration-layout", kLayoutResizable, "title",
               config_.title.c_str(), nullptr);
  GtkWidget* event_box = gtk_event_box_new();
  gtk_event_box_set_above_child(GTK_EVENT_BOX(event_box), TRUE);
  gtk_widget_set_visible(event_box, TRUE);
  gtk_widget_set_can_focus(event_box, FALSE);
  gtk_container_add(GTK_CONTAINER(event_box), header);
  gtk_window_set_titlebar(window_, event_box);
  connections_.push_back(connect<void(GObject*, GParamSpec*)>(
      window_, "notify::resizable", [header](GObject* object, GParamSpec*) {
        const bool resizable = gtk_window_get_resizable(GTK_WINDOW(object));
        g_object_set(header, "decoration-layout", resizable ? kLayoutResizable : kLayoutFixed,
                     nullptr);
      }));
}

void Window::apply_geometry(const std::optional<app::SavedWindowState>& restored) {
  const app::SizeHints hints = app::size_hints_for(config_);
  std::optional<app::WindowSize> work_area = opening_work_area(window_);
  // The window manager's frame takes part of the work area: the content
  // gets the rest, so that the whole window fits.
  if (work_area) {
    if (const std::optional<app::FrameExtents> frame = request_frame_extents(window_)) {
      g_debug("window: the window manager's frame: left %d, right %d, top %d, bottom %d",
              frame->left, frame->right, frame->top, frame->bottom);
      work_area = app::content_area(*work_area, *frame);
    }
  }
  opening_ =
      app::opening_geometry({static_cast<int>(config_.width), static_cast<int>(config_.height)},
                            {hints.min_width, hints.min_height}, restored, work_area);
  g_debug("window: opens at %dx%d%s, minimum %dx%d, work area %s", opening_.size.width,
          opening_.size.height, opening_.maximize ? " maximized" : "", opening_.minimum.width,
          opening_.minimum.height,
          work_area
              ? (std::to_string(work_area->width) + "x" + std::to_string(work_area->height)).c_str()
              : "unknown");

  // A default size of 1x1 lets the resize below, not GTK's minimum, decide
  // the first size.
  gtk_window_set_default_size(window_, 1, 1);
  gtk_window_resize(window_, opening_.size.width, opening_.size.height);
  gtk_window_set_resizable(window_, config_.resizable);
  // Asked before the window is shown, the window manager maps it
  // maximized, and the size asked for above is the one it returns to.
  if (opening_.maximize) gtk_window_maximize(window_);
  gtk_window_set_deletable(window_, config_.closable);
  GdkGeometry geometry{};
  geometry.min_width = opening_.minimum.width;
  geometry.min_height = opening_.minimum.height;
  geometry.max_width = hints.max_width;
  geometry.max_height = hints.max_height;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, to_gdk(hints.flags));

  // Without a configured position the window manager places the window.
  if (config_.x && config_.y)
    gtk_window_move(window_, static_cast<int>(*config_.x), static_cast<int>(*config_.y));
}

// The box holds the webview or the notice; the overlay around it adds the
// wait indicator, which the webview's waits show and hide.
GtkBox* Window::add_content_box() {
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(window_), overlay);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(overlay), box);
  wait_indicator_ = WaitIndicator::attach(GTK_OVERLAY(overlay));
  return GTK_BOX(box);
}

void Window::apply_decorations() {
  gtk_window_set_title(window_, config_.title.c_str());
  gtk_window_set_decorated(window_, config_.decorations);
  if (config_.alwaysOnBottom) gtk_window_set_keep_below(window_, TRUE);
  if (config_.alwaysOnTop) gtk_window_set_keep_above(window_, TRUE);
  if (config_.visibleOnAllWorkspaces) gtk_window_stick(window_);
}

// The window follows the desktop's light or dark preference unless it has a
// theme of its own.
void Window::follow_color_scheme() {
  if (config_.theme) {
    apply_color_scheme(*config_.theme);
  } else if (auto desktop = read_color_scheme()) {
    apply_color_scheme(*desktop);
  }
}

void Window::show() {
  if (config_.visible)
    gtk_widget_show_all(GTK_WIDGET(window_));
  else
    gtk_widget_hide(GTK_WIDGET(window_));
}

// The configuration's icon pixels live for the whole run, so the pixbuf may
// point into them.
Result<void> Window::set_icon(const app::WindowIcon& icon) {
  const int row_length = app::icon_row_length(icon.width);
  if (!app::icon_is_valid(icon.width, icon.height, row_length, icon.rgba.size()))
    return Error{"invalid window icon"};
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                               icon.height, row_length, nullptr, nullptr));
  gtk_window_set_icon(window_, pixbuf.get());
  return {};
}

Result<void> Window::add_webview(GtkBox* box, WebviewEnvironment& environment) {
  auto webview = Webview::create(box, config_, environment);
  if (!webview) return webview.error();
  webview_ = std::move(webview).value();
  return {};
}

void Window::add_notice(const app::NoPageNotice& notice, const char* button,
                        std::function<void()> pressed) {
  remove_notice();
  // GTK's own widgets in the theme's colours, light or dark: without a web
  // process there is no page to draw anything else with.
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_start(column, 32);
  gtk_widget_set_margin_end(column, 32);
  gtk_widget_set_margin_top(column, 32);
  gtk_widget_set_margin_bottom(column, 32);

  GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error-symbolic", GTK_ICON_SIZE_DIALOG);
  gtk_box_pack_start(GTK_BOX(column), icon, FALSE, FALSE, 0);

  GtkWidget* title = gtk_label_new(nullptr);
  GCharPtr markup(g_markup_printf_escaped("<span size=\"x-large\" weight=\"bold\">%s</span>",
                                          notice.title.c_str()));
  gtk_label_set_markup(GTK_LABEL(title), markup.get());
  gtk_label_set_line_wrap(GTK_LABEL(title), TRUE);
  gtk_box_pack_start(GTK_BOX(column), title, FALSE, FALSE, 0);

  // Plain text, never markup: a notice may quote another program's words
  // (bubblewrap's cause). It can be selected, so a variable's name and a
  // cause can be copied.
  GtkWidget* body = gtk_label_new(notice.body.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(body), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(body), 72);
  gtk_label_set_selectable(GTK_LABEL(body), TRUE);
  gtk_label_set_xalign(GTK_LABEL(body), 0.0F);
  gtk_box_pack_start(GTK_BOX(column), body, FALSE, FALSE, 0);

  // The window's one control, and its focus: a selectable label that took
  // the focus would show all its text selected.
  GtkWidget* action = gtk_button_new_with_label(button);
  gtk_widget_set_halign(action, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(column), action, FALSE, FALSE, 0);
  // The button goes with the notice, and its handler with it.
  connect<void(GtkButton*)>(action, "clicked", [pressed = std::move(pressed)](GtkButton*) {
    pressed();
  }).forget();

  gtk_box_pack_start(box_, column, TRUE, TRUE, 0);
  gtk_widget_show_all(column);
  gtk_widget_grab_focus(action);
  notice_ = column;
}

void Window::remove_notice() {
  if (notice_ == nullptr) return;
  gtk_widget_destroy(notice_);
  notice_ = nullptr;
}

// A page's window.close() took the view away (WebKit lets a page close a
// window whose history it alone made). The window stays, as the user
// opened it, and offers the page again: the button and F5 make a new view,
// which loads the loading page and hands over as at start.
void Window::page_closed() {
  g_debug("window: the page closed itself; a notice in its place");
  page_closed_ = true;
  add_notice(app::page_closed_notice(), "Open Again", [this] {
    invoke_on_main([this, alive = std::weak_ptr<bool>(alive_)] {
      if (!alive.expired()) open_page_again();
    });
  });
}

void Window::open_page_again() {
  assert_main_thread("Window::open_page_again");
  if (!page_closed_ || webview_ || destroyed_) return;
  remove_notice();
  if (auto added = add_webview(box_, *environment_); !added) {
    g_warning("the page cannot be opened again: %s", added.error().message.c_str());
    page_closed();
    return;
  }
  page_closed_ = false;
  g_debug("window: the page opened again");
  if (!handover_.empty()) webview_->hand_over(handover_);
  watch_webview();
}

void Window::watch_webview() {
  // A page that closes itself takes the webview away; the window stays and
  // drops its webview from the main loop (not inside the view's "destroy").
  webview_->set_on_destroyed([this, alive = std::weak_ptr<bool>(alive_)] {
    invoke_on_main([this, alive] {
      if (alive.expired() || !webview_) return;
      if (wait_indicator_) wait_indicator_->set_waiting(false);
      handover_ = webview_->handover_script();
      webview_.reset();
      // The page agreed to a close request: the window closes.
      if (asking_close_) {
        release();
        return;
      }
      // The window itself closing takes its view first; only a page that
      // closed itself leaves the window without one.
      if (!destroyed_) page_closed();
    });
  });
  // The page agreed to a close request: the window goes from the screen
  // at once, and the page is left for an empty one, so that its pagehide
  // and unload handlers run and what they send leaves, before the window
  // is released. A page's own window.close() is not the window's.
  webview_->set_on_close([this, alive = std::weak_ptr<bool>(alive_)]() -> bool {
    if (!asking_close_) return false;
    // Kept as the window is on screen, before it goes from it.
    if (state_keeper_) state_keeper_->save();
    state_keeper_.reset();
    gtk_widget_hide(GTK_WIDGET(window_));
    webview_->leave_page([this, alive] {
      if (!alive.expired()) release();
    });
    return true;
  });
  // The user stayed on the page that asked: the close request is over.
  webview_->set_on_leave_answer([this](bool leave) {
    if (leave || !asking_close_) return;
    g_debug("window: the user stays on the page, the window stays");
    asking_close_ = false;
    close_bound_.stop();
  });
  webview_->set_on_print_dialog([this](GtkWindow* dialog) { print_dialog_changed(dialog); });
  webview_->set_on_waiting([this](bool waiting) {
    if (wait_indicator_) wait_indicator_->set_waiting(waiting);
  });
  attach_edge_resize();
}

void Window::connect_signals() {
  GtkWidget* widget = GTK_WIDGET(window_);

  // The window's close request (its close button, the window manager's
  // close, Ctrl+Q).
  connections_.push_back(connect<gboolean(GtkWidget*, GdkEvent*)>(
      widget, "delete-event", [this](GtkWidget*, GdkEvent*) -> gboolean {
        request_close();
        return TRUE;
      }));

  connections_.push_back(connect<void(GtkWidget*)>(widget, "destroy", [this](GtkWidget*) {
    destroyed_ = true;
    if (on_destroyed_) on_destroyed_(*this);
  }));

  // The reload keys and Ctrl+Q work on every page, the error page included.
  for (Connection& connection : add_window_actions(
           window_, [this]() -> Webview* { return webview_.get(); }, [this] { open_page_again(); }))
    connections_.push_back(std::move(connection));

  if (config_.backgroundColor) {
    connections_.push_back(
        connect<gboolean(GtkWidget*, cairo_t*)>(widget, "draw", [this](GtkWidget*, cairo_t* cr) {
          const app::Rgba& c = *config_.backgroundColor;
          cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
          cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
          cairo_paint(cr);
          return FALSE;
        }));
  }

  gtk_widget_add_events(widget, GDK_POINTER_MOTION_MASK | GDK_BUTTON1_MOTION_MASK |
                                    GDK_BUTTON_PRESS_MASK | GDK_FOCUS_CHANGE_MASK |
                                    GDK_STRUCTURE_MASK | GDK_SCROLL_MASK | GDK_TOUCH_MASK);
}

void Window::attach_edge_resize() {
  // Only an undecorated, resizable, unmaximised window needs this; a
  // decorated one is resized through the window manager's frame.
  webview_->set_press_filter([this](const Webview::Press& press) -> gboolean {
    if (gtk_window_get_decorated(window_) || !gtk_window_get_resizable(window_) ||
        gtk_window_is_maximized(window_))
      return FALSE;
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    auto edge = edge_at(press.x * scale, press.y * scale, width * scale, height * scale, 5 * scale);
    if (!edge) return FALSE;
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk_window == nullptr) return FALSE;
    gdk_window_begin_resize_drag(gdk_window, *edge, static_cast<int>(press.button),
                                 static_cast<int>(press.root_x), static_cast<int>(press.root_y),
                                 press.time);
    return TRUE;
  });
}

// The window closes from the main loop, not inside GTK's "delete-event":
// release() drops the webview before the GTK window is destroyed.
void Window::request_close() {
  invoke_on_main([this, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.expired()) close_requested();
  });
}

// A page that asks before losing work gets its question once (WebKit asks
// only when the user has used the page); its "leave" closes the window
// through the view's "close". A second request while it is asked, or no
// answer within the bound, closes regardless (app/closing.h).
void Window::close_requested() {
  if (destroyed_) return;
  const bool page_answers = webview_ && webview_->page_answers_keys();
  if (app::close_step({page_answers, asking_close_}) == app::CloseStep::kCloseNow) {
    if (asking_close_) g_debug("window: closes without the page's answer");
    lingers_ = lingers_ || page_answers;
    release();
    return;
  }
  asking_close_ = true;
  lingers_ = true;
  g_debug("window: the page is asked whether it may close");
  close_bound_.start(app::kAnswerBound, [this] {
    g_debug("window: the page gave no answer, the window closes");
    release();
  });
  webview_->try_close();
}

// WebKit runs a page's print dialog modal, in a main loop nested in the
// program's (gtk_dialog_run), and the dialog's grab makes GTK drop the
// window's close request (GDK_DELETE is only handed to the window holding
// the grab) and hand every key to the dialog, Ctrl+Q included. So while the
// dialog is up GTK's event handler is this window's: both are answered by
// cancelling the dialog, which ends the nested loop, and then closing as
// usual. The closing runs from the main loop, after the nested loop has
// returned and WebKit has destroyed its dialog. Everything else goes on to
// GTK. The program has one window, so one handler is enough.
void Window::print_dialog_changed(GtkWindow* dialog) {
  print_dialog_ = GObjectPtr<GtkWidget>::retain(dialog != nullptr ? GTK_WIDGET(dialog) : nullptr);
  filter_events(dialog != nullptr);
}

void Window::filter_events(bool on) {
  if (on == filtering_events_) return;
  filtering_events_ = on;
  if (on)
    gdk_event_handler_set(&Window::filter_event, this, nullptr);
  else
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                          nullptr);
}

void Window::filter_event(GdkEvent* event, gpointer data) {
  try {
    if (static_cast<Window*>(data)->pass_through_print_dialog(event)) return;
  } catch (...) {
    warn_current_exception("the print dialog's event filter");
  }
  gtk_main_do_event(event);
}

bool Window::pass_through_print_dialog(GdkEvent* event) {
  GtkWidget* target = gtk_get_event_widget(event);
  GtkWidget* toplevel = target != nullptr ? gtk_widget_get_toplevel(target) : nullptr;
  if (!print_dialog_ || (toplevel != GTK_WIDGET(window_) && toplevel != print_dialog_.get()))
    return false;
  const bool close = event->type == GDK_DELETE && toplevel == GTK_WIDGET(window_);
  const bool quit = event->type == GDK_KEY_PRESS && is_window_action_key("quit", event->key);
  if (!close && !quit) return false;
  g_debug("print: cancelled, the window closes");
  if (webview_) webview_->cancel_print();
  if (close) {
    request_close();
  } else {
    // The quit action closes every window, each through its own close
    // request, which GTK delivers from the main loop once the dialog is gone.
    if (GActionGroup* actions =
            gtk_widget_get_action_group(GTK_WIDGET(window_), kWindowActionPrefix))
      g_action_group_activate_action(actions, "quit", nullptr);
  }
  return true;
}

void Window::release() {
  assert_main_thread("Window::release");
  close_bound_.stop();
  asking_close_ = false;
  filter_events(false);
  // Written while the window is still on screen, with the size it has.
  if (state_keeper_) state_keeper_->save();
  state_keeper_.reset();
  webview_.reset();
  if (!destroyed_ && window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
}

void Window::present(const std::optional<std::string>& startup_id) {
  assert_main_thread("Window::present");
  if (destroyed_ || window_ == nullptr) return;
  std::optional<std::uint32_t> time;
  if (startup_id) {
    // Sets the window's startup id (_NET_STARTUP_ID on X11) and tells the
    // launcher that the start it was waiting for is done.
    gtk_window_set_startup_id(window_, startup_id->c_str());
    time = app::startup_time(*startup_id);
  }
  gtk_window_present_with_time(window_, time.value_or(GDK_CURRENT_TIME));
}

}  // namespace qm::host
