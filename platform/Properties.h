// Stored properties. An object's stored properties are one property string: a
// run of records, each the property's name, one blank, and the value in the
// width of the type the object's class declares for it (Int32: 4 bytes big
// endian; Boolean: 1 byte; Color: 3 bytes; String: 4-byte big-endian count,
// then the bytes). The string's length ends the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Object.h"

namespace platform {

struct Color {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Color&) const = default;
};

struct PropertyValue {
  std::variant<int32_t, bool, Color, String> value;

  int32_t AsInt32() const { return std::get<int32_t>(value); }
  bool AsBoolean() const { return std::get<bool>(value); }
  Color AsColor() const { return std::get<Color>(value); }
  const String& AsString() const { return std::get<String>(value); }
  bool operator==(const PropertyValue&) const = default;
};

struct PropertyRecord {
  String name;  // as written in the string
  const PropertyDeclaration* declaration;
  PropertyValue value;
};

// Decodes a whole property string against a class's declared properties.
// A truncated record, a name the class does not declare, or a count running
// past the end raises UnsupportedFormatException; nothing past the end is read.
std::vector<PropertyRecord> DecodeProperties(const ClassInfo& cls, std::string_view bytes);

// Decodes the string and sets each property on the object in the string's
// order. The whole string is decoded first, so a damaged string sets nothing.
void SetProperties(Object& object, std::string_view bytes);

// Builders for property strings, one per value type, so that a stored form
// reads as a table of name and value.
String Int32Record(std::string_view name, int32_t value);
String BooleanRecord(std::string_view name, bool value);
String ColorRecord(std::string_view name, Color value);
String StringRecord(std::string_view name, std::string_view value);

}  // namespace platform
