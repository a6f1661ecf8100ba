/*
 * Asks the X11 window manager how wide its frame around a window will be and returns the four
 * widths in logical pixels. Early checks leave with nothing before any request is sent. After that
 * a client message goes to the root window, and the property meant to carry the reply is polled,
 * blocking the caller, until it reads well or time runs out.
 */
#include "host/frame_extents.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <chrono>

namespace qm::host {
namespace {

// The window's _NET_FRAME_EXTENTS (left, right, top, bottom), once set.
std::optional<app::FrameExtents> read_extents(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 4, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) != Success)
    return std::nullopt;
  std::optional<app::FrameExtents> extents;
  // An unset property still returns Success, with type None, so the type is what tells "not yet"
  // from an answer. The count check keeps values[3] in bounds.
  if (data != nullptr && type == XA_CARDINAL && format == 32 && count == 4) {
    // Xlib hands 32-bit items as longs.
    const auto* values = reinterpret_cast<const long*>(data);
    extents = app::FrameExtents{static_cast<int>(values[0]), static_cast<int>(values[1]),
                                static_cast<int>(values[2]), static_cast<int>(values[3])};
  }
  if (data != nullptr) XFree(data);
  return extents;
}

}  // namespace

std::optional<app::FrameExtents> request_frame_extents(GtkWindow* window, int wait_ms) {
  GdkDisplay* gdk_display = gtk_widget_get_display(GTK_WIDGET(window));
  if (!GDK_IS_X11_DISPLAY(gdk_display)) return std::nullopt;
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  if (!gdk_x11_screen_supports_net_wm_hint(
          screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
    return std::nullopt;
  // Realizing creates the X window without mapping it, so there is an id to ask about.
  gtk_widget_realize(GTK_WIDGET(window));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface == nullptr) return std::nullopt;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  const Window xid = GDK_WINDOW_XID(surface);
  const Atom property = XInternAtom(display, "_NET_FRAME_EXTENTS", False);

  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = xid;
  request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  // The message goes to the root window, where the window manager listens; xclient.window names
  // the window meant.
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(display);

  // The answer is a property on the window; it is read directly, while GDK
  // goes on with its own events afterwards.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  std::optional<app::FrameExtents> extents;
  // The body runs before the deadline is tested, so even a wait_ms of 0 reads once.
  do {
    // False keeps queued events for GDK; True would discard them.
    XSync(display, False);
    extents = read_extents(display, xid, property);
    if (extents) break;
    g_usleep(1000);
  } while (std::chrono::steady_clock::now() < deadline);
  if (!extents) {
    g_debug("window: the window manager gave no frame within %d ms", wait_ms);
    return std::nullopt;
  }
  // X counts physical pixels; the work area and the window's size are
  // logical ones.
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
  // Rounds up: at scale 2, 37 pixels give (37 + 1) / 2 = 19, not 18.
  const auto logical = [scale](int pixels) { return (pixels + scale - 1) / scale; };
  return app::FrameExtents{logical(extents->left), logical(extents->right), logical(extents->top),
                           logical(extents->bottom)};
}

}  // namespace qm::host
