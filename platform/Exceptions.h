// The framework's exceptions. Each carries the name of its class and a message,
// which the report of an unhandled exception shows.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class RuntimeException : public std::runtime_error {
 public:
  RuntimeException(const char* className, const std::string& message)
      : std::runtime_error(message), className_(className) {}
  const char* ClassName() const noexcept { return className_; }

 private:
  const char* className_;
};

#define PLATFORM_EXCEPTION(Name)                                                  \
  class Name : public RuntimeException {                                          \
   public:                                                                        \
    explicit Name(const std::string& message) : RuntimeException(#Name, message) {} \
  };

PLATFORM_EXCEPTION(NilObjectException)
PLATFORM_EXCEPTION(OutOfBoundsException)
PLATFORM_EXCEPTION(IllegalCastException)
PLATFORM_EXCEPTION(UnsupportedFormatException)
PLATFORM_EXCEPTION(UnsupportedOperationException)

#undef PLATFORM_EXCEPTION

}  // namespace platform
