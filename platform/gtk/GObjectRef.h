// One owned reference to a GObject, released with the owner.
#pragma once

#include <glib-object.h>

#include <utility>

namespace platform::gtk {

template <typename T>
class GObjectRef {
 public:
  GObjectRef() = default;
  // Takes over a reference the caller already owns ("transfer full").
  static GObjectRef Adopt(T* object) {
    GObjectRef ref;
    ref.object_ = object;
    return ref;
  }
  // Takes a reference of its own; a floating reference is sunk, so a new
  // widget stays alive after its container lets it go.
  static GObjectRef Sink(T* object) {
    if (object) g_object_ref_sink(object);
    return Adopt(object);
  }

  // Takes a reference of its own on an object someone else owns.
  static GObjectRef Ref(T* object) {
    if (object) g_object_ref(object);
    return Adopt(object);
  }

  GObjectRef(const GObjectRef& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectRef& operator=(GObjectRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectRef() {
    if (object_) g_object_unref(object_);
  }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() { GObjectRef().swap(*this); }
  void swap(GObjectRef& other) noexcept { std::swap(object_, other.object_); }

 private:
  T* object_ = nullptr;
};

}  // namespace platform::gtk
