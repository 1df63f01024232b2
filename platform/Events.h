// Event functions. A binding hands the framework a bare function; the
// framework calls it with the object that raised the event first, then the
// event's own arguments, and the function's result is the event's result.
// Handler() wraps a typed function and derives its signature text ("( Int32,
// Int32 ) as Boolean"), which the framework checks against the event's
// declared signature when the binding is made.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/Object.h"

namespace platform {

using Value = std::variant<std::monostate, bool, int32_t, String, std::shared_ptr<Object>>;

struct EventFunction {
  std::function<Value(Object& sender, std::span<const Value> args)> call;
  String signature;
  // The wrapped function, so that a binding shows which function it holds.
  void (*target)() = nullptr;
};

namespace detail {

template <typename T>
struct TypeName;
template <>
struct TypeName<int32_t> {
  static String Get() { return "Int32"; }
};
template <>
struct TypeName<bool> {
  static String Get() { return "Boolean"; }
};
template <>
struct TypeName<String> {
  static String Get() { return "String"; }
};
template <typename T>
struct TypeName<std::shared_ptr<T>> {
  static String Get() { return T::StaticClass().name; }
};

template <typename T>
using Plain = std::remove_cvref_t<T>;

template <typename T>
Plain<T> FromValue(const Value& value) {
  using P = Plain<T>;
  if constexpr (std::is_same_v<P, int32_t> || std::is_same_v<P, bool> || std::is_same_v<P, String>) {
    return std::get<P>(value);
  } else {
    const auto& object = std::get<std::shared_ptr<Object>>(value);
    return object ? Cast<typename P::element_type>(object) : P{};
  }
}

template <typename R>
Value ToValue(R&& result) {
  using P = Plain<R>;
  if constexpr (std::is_same_v<P, int32_t> || std::is_same_v<P, bool> || std::is_same_v<P, String>) {
    return Value(std::forward<R>(result));
  } else {
    return Value(std::shared_ptr<Object>(std::forward<R>(result)));
  }
}

template <typename R, typename... A>
String Signature() {
  String text = "(";
  if constexpr (sizeof...(A) == 0) {
    text += "  ";
  } else {
    String separator = " ";
    ((text += separator + TypeName<Plain<A>>::Get(), separator = ", "), ...);
    text += " ";
  }
  text += ")";
  if constexpr (!std::is_void_v<R>) text += " as " + TypeName<Plain<R>>::Get();
  return text;
}

}  // namespace detail

// Wraps fn(sender, args...) where sender is the raising object's class.
template <typename R, typename Sender, typename... A>
EventFunction Handler(R (*fn)(Sender&, A...)) {
  EventFunction result;
  result.signature = detail::Signature<R, A...>();
  result.target = reinterpret_cast<void (*)()>(fn);
  result.call = [fn](Object& sender, std::span<const Value> args) -> Value {
    if (args.size() != sizeof...(A)) throw UnsupportedOperationException("event raised with the wrong number of arguments");
    auto& typed = dynamic_cast<Sender&>(sender);
    return [&]<std::size_t... I>(std::index_sequence<I...>) -> Value {
      if constexpr (std::is_void_v<R>) {
        fn(typed, detail::FromValue<A>(args[I])...);
        return Value{};
      } else {
        return detail::ToValue(fn(typed, detail::FromValue<A>(args[I])...));
      }
    }(std::index_sequence_for<A...>{});
  };
  return result;
}

}  // namespace platform
