// Handles for libdbus, which the program uses where GDBus cannot serve: on a
// thread of its own (the colour-scheme watch) and before GTK and GLib have
// started any thread (the accessibility bus check).
#pragma once

#include <dbus/dbus.h>

#include <memory>

namespace qm::host {

struct MessageUnref {
  void operator()(DBusMessage* message) const noexcept { dbus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<DBusMessage, MessageUnref>;

// A private bus connection: closed before its last reference goes, as
// libdbus requires for private connections.
struct ConnectionClose {
  void operator()(DBusConnection* connection) const noexcept {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
};
using ConnectionPtr = std::unique_ptr<DBusConnection, ConnectionClose>;

class ErrorGuard {
 public:
  ErrorGuard() { dbus_error_init(&error_); }
  ~ErrorGuard() { dbus_error_free(&error_); }
  ErrorGuard(const ErrorGuard&) = delete;
  ErrorGuard& operator=(const ErrorGuard&) = delete;
  DBusError* get() { return &error_; }

 private:
  DBusError error_;
};

// Connects to the session bus on a connection of our own. Nothing when the
// bus cannot be reached.
inline ConnectionPtr open_session_bus() {
  ErrorGuard error;
  DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SESSION, error.get());
  if (connection == nullptr) return nullptr;
  // libdbus would otherwise end the whole process when the bus goes away.
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  return ConnectionPtr(connection);
}

}  // namespace qm::host
