// The native window: a GtkApplicationWindow holding one webview in a
// vertical box, with the host's record of its position, size and state.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/result.h"
#include "app/signal.h"
#include "host/webview.h"

namespace qm::host {

struct WebviewEnvironment;

// What a window reports to the rest of the host. Positions and sizes are in
// physical pixels (logical times the window's integer scale factor).
struct WindowEvent {
  enum class Kind { CloseRequested, Destroyed, Moved, Resized, Focused, Blurred };
  Kind kind;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The host's record of an open window; logical pixels.
struct WindowState {
  std::string label;
  guint window_id = 0;
  int x = 0, y = 0;
  int outer_x = 0, outer_y = 0;
  int width = 0, height = 0;
  bool maximized = false;
  bool minimized = false;
  bool always_on_top = false;
  int scale_factor = 1;
  std::optional<app::Theme> theme;  // as found at creation; not updated later
  std::optional<app::Rgba> background;
};

class Window {
 public:
  struct Callbacks {
    // Every window event, in the order GTK produced them.
    std::function<void(Window&, const WindowEvent&)> on_event;
    // The user asked to close the window; handled from the main loop.
    std::function<void(Window&)> on_close_requested;
    // GTK destroyed the window.
    std::function<void(Window&)> on_destroyed;
  };

  static Result<std::unique_ptr<Window>> create(GtkApplication* application,
                                                const app::WindowConfig& config,
                                                const app::WindowIcon& icon, bool wayland,
                                                WebviewEnvironment& environment,
                                                Callbacks callbacks);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Destroys the webview and the GTK window.
  void release();

  // The window's webview; null once the page has closed itself.
  Webview* webview() const { return webview_.get(); }
  GtkWindow* gtk_window() const { return window_; }
  GtkWidget* header_bar() const { return header_bar_; }
  const WindowState& state() const { return state_; }
  const std::string& label() const { return state_.label; }

 private:
  Window(const app::WindowConfig& config, Callbacks callbacks);
  void connect_signals();
  void emit(const WindowEvent& event);
  void report_moved_resized(int x, int y, int width, int height);
  void attach_edge_resize(GtkWidget* view);

  app::WindowConfig config_;
  Callbacks callbacks_;
  WindowState state_;
  GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  GtkWidget* box_ = nullptr;
  GtkWidget* header_bar_ = nullptr;
  std::unique_ptr<Webview> webview_;
  std::vector<Connection> connections_;
  bool destroyed_ = false;
  // Queued work checks this to learn whether the window still exists.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qm::host
