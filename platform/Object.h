// The framework's object model: every framework and application class has a
// run-time record (name, superclass, declared properties and events), objects
// are shared and reference-counted, and casts go through the type test.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Strings.h"

namespace platform {

class Object;
struct PropertyValue;

// GCC 12 takes the scoped enumerator String for a declaration shadowing the
// String alias, which it cannot be: it is only ever named PropertyType::String.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class PropertyType { Int32, Boolean, Color, String };
#pragma GCC diagnostic pop

struct PropertyDeclaration {
  const char* name;
  PropertyType type;
  void (*set)(Object&, const PropertyValue&);
};

struct EventDeclaration {
  const char* name;
  const char* signature;  // e.g. "( Int32, Int32 ) as Boolean"
};

// The run-time record of a class. Records are static and live for the whole
// process; the runtime lists them in the order start-up sets them up.
struct ClassInfo {
  const char* name;
  const ClassInfo* super;
  std::vector<PropertyDeclaration> properties;
  std::vector<EventDeclaration> events;

  bool IsA(const ClassInfo& other) const;
  // Looked up through the superclasses; names match regardless of ASCII case.
  const PropertyDeclaration* FindProperty(std::string_view property) const;
  const EventDeclaration* FindEvent(std::string_view event) const;
};

class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  virtual const ClassInfo& Class() const = 0;
  bool IsA(const ClassInfo& cls) const { return Class().IsA(cls); }
};

// Every class declares `static const ClassInfo& StaticClass()` and overrides
// Class() with it; this keeps the two in step.
#define PLATFORM_CLASS(Name)                                               \
 public:                                                                   \
  static const ::platform::ClassInfo& StaticClass();                       \
  const ::platform::ClassInfo& Class() const override { return StaticClass(); }

// The framework's checked cast: raises IllegalCastException when the object is
// not of the class, NilObjectException when there is no object.
template <typename T>
std::shared_ptr<T> Cast(const std::shared_ptr<Object>& object);

// Use of a missing object raises NilObjectException, naming what was missing.
template <typename T>
T& Deref(const std::shared_ptr<T>& object, std::string_view what);

}  // namespace platform

#include "platform/Exceptions.h"

namespace platform {

template <typename T>
std::shared_ptr<T> Cast(const std::shared_ptr<Object>& object) {
  if (!object) throw NilObjectException("cast of a nil object to " + String(T::StaticClass().name));
  if (!object->IsA(T::StaticClass()))
    throw IllegalCastException(String("a ") + object->Class().name + " is not a " + T::StaticClass().name);
  return std::static_pointer_cast<T>(object);
}

template <typename T>
T& Deref(const std::shared_ptr<T>& object, std::string_view what) {
  if (!object) throw NilObjectException(String(what) + " is nil");
  return *object;
}

}  // namespace platform
