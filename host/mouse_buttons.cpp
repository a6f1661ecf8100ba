#include "host/mouse_buttons.h"

#include <utility>

namespace qm::host {
namespace {

app::MouseButtonInput read_event(const GdkEventButton* event) {
  app::MouseButtonInput input;
  input.button = event->button;
  input.press = event->type != GDK_BUTTON_RELEASE;
  input.x = event->x;
  input.y = event->y;
  guint clicks = 0;
  input.click_count =
      gdk_event_get_click_count(reinterpret_cast<const GdkEvent*>(event), &clicks) ? clicks : 0;
  const guint state = event->state;
  input.button1_held = (state & GDK_BUTTON1_MASK) != 0;
  input.button2_held = (state & GDK_BUTTON2_MASK) != 0;
  input.button3_held = (state & GDK_BUTTON3_MASK) != 0;
  input.control = (state & GDK_CONTROL_MASK) != 0;
  input.super = (state & GDK_SUPER_MASK) != 0;
  input.shift = (state & GDK_SHIFT_MASK) != 0;
  input.alt = (state & GDK_MOD1_MASK) != 0;
  return input;
}

}  // namespace

MouseButtons::MouseButtons(WebKitWebView* view, EvaluateScript evaluate)
    : evaluate_(std::move(evaluate)) {
  gtk_widget_add_events(GTK_WIDGET(view), GDK_BUTTON_PRESS_MASK | GDK_BUTTON1_MOTION_MASK);
}

gboolean MouseButtons::handle(GdkEventButton* event) {
  // GDK follows a second quick press with an extra 2BUTTON_PRESS (and a
  // third with 3BUTTON_PRESS) for the same physical press, which was
  // already handed to the page; it is swallowed so WebKit does not act on
  // it either.
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE)
    return event->button == app::kBackButton || event->button == app::kForwardButton;
  auto synthetic = held_.handle(read_event(event));
  if (!synthetic) return FALSE;  // Every other button is WebKit's.
  evaluate_(app::mouse_event_script(*synthetic));
  return TRUE;
}

}  // namespace qm::host
