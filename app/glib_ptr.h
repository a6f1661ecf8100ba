// Ownership handles for GLib and GObject values.
//
// GObjectPtr<T> holds one strong reference to a GObject. It never converts
// implicitly from a raw pointer: the caller has to say whether it hands over
// a reference it already owns (adopt) or whether the handle takes one of its
// own (retain, which also sinks a floating reference). Copies add a
// reference, moves transfer it, destruction drops it.
//
// GPtr<T, Free> is a unique_ptr whose deleter is a GLib free function, for
// strings, errors, string vectors, byte buffers and the like.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace qm {

template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() noexcept = default;
  GObjectPtr(std::nullptr_t) noexcept {}

  // Takes over a reference the caller owns (a "transfer full" return value).
  [[nodiscard]] static GObjectPtr adopt(T* object) noexcept { return GObjectPtr(object); }

  // Adds a reference of the handle's own. A floating reference (a fresh
  // GtkWidget, a WebKitUserScript source) is sunk instead.
  [[nodiscard]] static GObjectPtr retain(T* object) noexcept {
    if (object != nullptr) g_object_ref_sink(G_OBJECT(object));
    return GObjectPtr(object);
  }

  GObjectPtr(const GObjectPtr& other) noexcept : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(G_OBJECT(object_));
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() { reset(); }

  void reset() noexcept {
    if (T* old = std::exchange(object_, nullptr); old != nullptr) g_object_unref(G_OBJECT(old));
  }
  // Gives the reference back to the caller, who then owns it.
  [[nodiscard]] T* release() noexcept { return std::exchange(object_, nullptr); }

  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  bool operator==(const GObjectPtr& other) const noexcept { return object_ == other.object_; }

 private:
  explicit GObjectPtr(T* object) noexcept : object_(object) {}
  T* object_ = nullptr;
};

// A deleter that calls a GLib free function; null pointers are skipped.
template <auto Free>
struct GFree {
  template <typename T>
  void operator()(T* pointer) const noexcept {
    if (pointer != nullptr) Free(pointer);
  }
};

template <typename T, auto Free>
using GPtr = std::unique_ptr<T, GFree<Free>>;

using GCharPtr = GPtr<char, g_free>;
using GErrorPtr = GPtr<GError, g_error_free>;
using GStrvPtr = GPtr<char*, g_strfreev>;
using GBytesPtr = GPtr<GBytes, g_bytes_unref>;
using GVariantPtr = GPtr<GVariant, g_variant_unref>;
using GUriPtr = GPtr<GUri, g_uri_unref>;
using GKeyFilePtr = GPtr<GKeyFile, g_key_file_unref>;

// Out-parameter helper: `call(..., out(error))` fills a GErrorPtr.
class GErrorOut {
 public:
  explicit GErrorOut(GErrorPtr& target) noexcept : target_(target) {}
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  ~GErrorOut() { target_.reset(raw_); }
  operator GError**() noexcept { return &raw_; }

 private:
  GErrorPtr& target_;
  GError* raw_ = nullptr;
};

inline GErrorOut out(GErrorPtr& target) noexcept {
  target.reset();
  return GErrorOut(target);
}

}  // namespace qm
