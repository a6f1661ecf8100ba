#include "host/color_scheme.h"

#include <dbus/dbus.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "app/main_thread.h"
#include "app/portal_reply.h"
#include "host/session_bus.h"

namespace qm::host {
namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr int kReadTimeoutMs = 5000;
// The bus delivers the portal's signals only: a rule naming the portal's
// well-known name matches whichever client owns it at the time. The listener
// checks the sender again, because a signal sent to us directly skips match
// rules.
constexpr const char* kChangeRule =
    "type='signal',sender='org.freedesktop.portal.Desktop',path='/org/freedesktop/portal/desktop',"
    "interface='org.freedesktop.portal.Settings',member='SettingChanged'";
// Ownership changes of the portal's name, so that a restarted portal is
// believed and its predecessor's unique name no longer is.
constexpr const char* kOwnerRule =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.freedesktop.portal."
    "Desktop'";
constexpr const char* kBusName = "org.freedesktop.DBus";
// Deeper values are of no interest to the colour scheme; the bound keeps a
// hostile message from recursing far.
constexpr int kMaxDepth = 8;

app::PortalValue read_value(DBusMessageIter* iter, int depth) {
  switch (dbus_message_iter_get_arg_type(iter)) {
    case DBUS_TYPE_UINT32: {
      dbus_uint32_t number = 0;
      dbus_message_iter_get_basic(iter, &number);
      return app::PortalValue::uint32(number);
    }
    case DBUS_TYPE_STRING: {
      const char* text = nullptr;
      dbus_message_iter_get_basic(iter, &text);
      return app::PortalValue::string(text != nullptr ? text : "");
    }
    case DBUS_TYPE_VARIANT: {
      if (depth >= kMaxDepth) return app::PortalValue::other();
      DBusMessageIter inner;
      dbus_message_iter_recurse(iter, &inner);
      return app::PortalValue::variant(read_value(&inner, depth + 1));
    }
    default:
      return app::PortalValue::other();
  }
}

// The message's arguments as the pure decoders take them.
std::vector<app::PortalValue> read_arguments(DBusMessage* message) {
  std::vector<app::PortalValue> arguments;
  DBusMessageIter iter;
  if (!dbus_message_iter_init(message, &iter)) return arguments;
  do {
    arguments.push_back(read_value(&iter, 0));
  } while (dbus_message_iter_next(&iter));
  return arguments;
}

// The unique name that owns the portal's name now; empty when none does.
std::string portal_owner(DBusConnection* connection) {
  MessagePtr call(
      dbus_message_new_method_call(kBusName, "/org/freedesktop/DBus", kBusName, "GetNameOwner"));
  if (!call) return {};
  const char* name = app::kPortalBusName.data();
  if (!dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) return {};
  ErrorGuard error;
  MessagePtr reply(dbus_connection_send_with_reply_and_block(connection, call.get(), kReadTimeoutMs,
                                                             error.get()));
  if (!reply) return {};
  const char* owner = nullptr;
  if (!dbus_message_get_args(reply.get(), error.get(), DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID))
    return {};
  return owner != nullptr ? owner : "";
}

// The listener: reads the bus until the connection ends and hands each
// colour-scheme change to the main loop. It owns its connection, which no
// other thread touches. At exit the process ends while this thread may sit
// in a blocking read; the connection is never freed under it, because only
// this thread frees it, after its loop has ended.
void listen(DBusConnection* raw) {
  ConnectionPtr connection(raw);
  app::PortalSignalFilter filter;
  filter.set_owner(portal_owner(connection.get()));
  while (dbus_connection_read_write(connection.get(), -1)) {
    while (DBusMessage* raw_message = dbus_connection_pop_message(connection.get())) {
      MessagePtr message(raw_message);
      const char* sender = dbus_message_get_sender(message.get());
      if (dbus_message_is_signal(message.get(), kBusName, "NameOwnerChanged")) {
        const bool from_bus = sender != nullptr && std::string_view(sender) == kBusName;
        filter.on_name_owner_changed(from_bus, read_arguments(message.get()));
        continue;
      }
      if (!dbus_message_is_signal(message.get(), kSettingsInterface, "SettingChanged")) continue;
      if (!dbus_message_has_path(message.get(), kPortalPath)) continue;
      const auto theme =
          filter.on_setting_changed(sender != nullptr ? sender : "", read_arguments(message.get()));
      if (!theme) continue;
      if (!invoke_on_main([theme = *theme] { apply_color_scheme(theme); })) return;
    }
  }
}

}  // namespace

std::optional<app::Theme> read_color_scheme() {
  ConnectionPtr connection = open_session_bus();
  if (!connection) return std::nullopt;
  MessagePtr call(
      dbus_message_new_method_call(kPortalService, kPortalPath, kSettingsInterface, "Read"));
  if (!call) return std::nullopt;
  const char* name_space = app::kAppearanceNamespace.data();
  const char* key = app::kColorSchemeKey.data();
  if (!dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &name_space, DBUS_TYPE_STRING, &key,
                                DBUS_TYPE_INVALID)) {
    return std::nullopt;
  }
  ErrorGuard error;
  MessagePtr reply(dbus_connection_send_with_reply_and_block(connection.get(), call.get(),
                                                             kReadTimeoutMs, error.get()));
  if (!reply) return std::nullopt;
  return app::theme_from_read_reply(read_arguments(reply.get()));
}

void apply_color_scheme(app::Theme theme) {
  assert_main_thread("apply_color_scheme");
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  g_debug("colour scheme: %s", theme == app::Theme::Dark ? "dark" : "light");
  g_object_set(settings, "gtk-application-prefer-dark-theme",
               theme == app::Theme::Dark ? TRUE : FALSE, nullptr);
}

Result<void> start_color_scheme_watch() {
  // Two threads use libdbus from here on (this one for Read at window
  // creation, the listener for its own connection).
  dbus_threads_init_default();
  ConnectionPtr connection = open_session_bus();
  if (!connection) return {};
  ErrorGuard error;
  for (const char* rule : {kOwnerRule, kChangeRule}) {
    dbus_bus_add_match(connection.get(), rule, error.get());
    if (dbus_error_is_set(error.get())) return {};
  }
  try {
    std::thread(listen, connection.get()).detach();
  } catch (const std::system_error&) {
    return Error{"failed to spawn thread"};
  }
  // The thread owns the connection from here on.
  static_cast<void>(connection.release());
  return {};
}

}  // namespace qm::host
