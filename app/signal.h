// Typed signal connections.
//
//   auto c = qm::connect<gboolean(GtkWidget*, GdkEvent*)>(
//       widget, "delete-event", [this](GtkWidget*, GdkEvent*) { ... });
//
// The signature names the C handler's parameters without the trailing user
// data. The callable lives on the heap and is freed by the closure's destroy
// notify. The returned Connection disconnects the handler when it is
// destroyed, unless the instance is already gone (it holds only a weak
// reference), so an object that dies takes its handlers with it.
//
// No exception crosses into GLib: the trampoline catches it, logs it as a
// warning and returns a value-initialised result.
#pragma once

#include <glib-object.h>

#include <functional>
#include <type_traits>
#include <utility>

#include "app/log.h"

namespace qm {

class Connection {
 public:
  Connection() noexcept = default;
  Connection(gpointer instance, gulong handler_id) noexcept : handler_id_(handler_id) {
    g_weak_ref_init(&instance_, instance);
    armed_ = true;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Connection(Connection&& other) noexcept { take(other); }
  Connection& operator=(Connection&& other) noexcept {
    if (this != &other) {
      disconnect();
      take(other);
    }
    return *this;
  }
  ~Connection() { disconnect(); }

  void disconnect() noexcept {
    if (!armed_) return;
    if (gpointer instance = g_weak_ref_get(&instance_); instance != nullptr) {
      if (g_signal_handler_is_connected(instance, handler_id_))
        g_signal_handler_disconnect(instance, handler_id_);
      g_object_unref(instance);
    }
    g_weak_ref_clear(&instance_);
    armed_ = false;
  }

  // Leaves the handler connected for the instance's whole life.
  void forget() noexcept {
    if (!armed_) return;
    g_weak_ref_clear(&instance_);
    armed_ = false;
  }

  bool connected() const noexcept { return armed_; }

 private:
  void take(Connection& other) noexcept {
    armed_ = other.armed_;
    handler_id_ = other.handler_id_;
    if (armed_) {
      gpointer instance = g_weak_ref_get(&other.instance_);
      g_weak_ref_init(&instance_, instance);
      if (instance != nullptr) g_object_unref(instance);
      g_weak_ref_clear(&other.instance_);
      other.armed_ = false;
    }
  }

  GWeakRef instance_{};
  gulong handler_id_ = 0;
  bool armed_ = false;
};

namespace detail {

template <typename Signature>
struct Trampoline;

template <typename R, typename... Args>
struct Trampoline<R(Args...)> {
  using Function = std::function<R(Args...)>;

  static R call(Args... args, gpointer data) {
    try {
      return (*static_cast<Function*>(data))(args...);
    } catch (...) {
      warn_current_exception("signal handler");
    }
    if constexpr (!std::is_void_v<R>) return R{};
  }

  static void destroy(gpointer data, GClosure*) { delete static_cast<Function*>(data); }
};

}  // namespace detail

template <typename Signature, typename Callable>
[[nodiscard]] Connection connect(gpointer instance, const char* signal, Callable&& callable,
                                 GConnectFlags flags = static_cast<GConnectFlags>(0)) {
  using T = detail::Trampoline<Signature>;
  auto* function = new typename T::Function(std::forward<Callable>(callable));
  gulong id =
      g_signal_connect_data(instance, signal, G_CALLBACK(&T::call), function, &T::destroy, flags);
  if (id == 0) {
    // An unknown signal name: GLib warned and made no closure, so the
    // callable is still ours to free.
    delete function;
    return {};
  }
  return Connection(instance, id);
}

}  // namespace qm
