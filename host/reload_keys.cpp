#include "host/reload_keys.h"

#include <gdk/gdk.h>

#include "app/reload_keys.h"

namespace qm::host {
namespace {

static_assert(app::kKeyF5 == GDK_KEY_F5);
static_assert(app::kKeyLowerR == GDK_KEY_r);
static_assert(app::kKeyUpperR == GDK_KEY_R);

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

}  // namespace

Connection attach_reload_keys(GtkWidget* window, std::function<WebKitWebView*()> view) {
  // Connected on the window, this handler runs before GtkWindow's own,
  // which is what hands the key to the focused view and so to the page.
  return connect<gboolean(GtkWidget*, GdkEventKey*)>(
      window, "key-press-event",
      [view = std::move(view)](GtkWidget*, GdkEventKey* event) -> gboolean {
        const app::KeyAction action = app::reload_key_action(key_press(*event));
        if (action == app::KeyAction::None) return FALSE;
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
