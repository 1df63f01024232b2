// Property strings against the real class records: the first byte picks the
// class (the main window's or one of its controls'), the rest is the string.
// A string either decodes into records that encode back to exactly the same
// bytes, or raises UnsupportedFormatException and sets nothing on an object.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "browser/Window1.h"
#include "fuzz/Check.h"
#include "platform/Controls.h"
#include "platform/Properties.h"

namespace {

using namespace platform;

struct Target {
  const ClassInfo& cls;
  std::function<std::shared_ptr<Object>()> make;
  PropertyStore& (*store)(Object&);
};

template <typename T>
Target TargetOf() {
  return {T::StaticClass(), [] { return std::make_shared<T>(); },
          [](Object& object) -> PropertyStore& { return static_cast<T&>(object); }};
}

const std::vector<Target>& Targets() {
  static const std::vector<Target> targets = {
      TargetOf<tesmora::Window1>(), TargetOf<HTMLViewer>(), TargetOf<TextField>(),
      TargetOf<PushButton>(),       TargetOf<ImageWell>(),  TargetOf<Separator>(),
  };
  return targets;
}

String Encode(const PropertyRecord& record) {
  switch (record.declaration->type) {
    case PropertyType::Int32: return Int32Record(record.name, record.value.AsInt32());
    case PropertyType::Boolean: return BooleanRecord(record.name, record.value.AsBoolean());
    case PropertyType::Color: return ColorRecord(record.name, record.value.AsColor());
    case PropertyType::String: return StringRecord(record.name, record.value.AsString());
  }
  std::abort();
}

std::size_t IndexOf(PropertyType type) {
  switch (type) {
    case PropertyType::Int32: return 0;
    case PropertyType::Boolean: return 1;
    case PropertyType::Color: return 2;
    case PropertyType::String: return 3;
  }
  std::abort();
}

// Every property the class declares, its superclasses' included.
std::vector<const PropertyDeclaration*> Declared(const ClassInfo& cls) {
  std::vector<const PropertyDeclaration*> all;
  for (const ClassInfo* c = &cls; c; c = c->super)
    for (const PropertyDeclaration& declaration : c->properties) all.push_back(&declaration);
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Target& target = Targets()[data[0] % Targets().size()];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  bool decoded = false;
  std::vector<PropertyRecord> records;
  try {
    records = DecodeProperties(target.cls, bytes);
    decoded = true;
  } catch (const UnsupportedFormatException&) {
  }

  if (decoded) {
    String encoded;
    for (const PropertyRecord& record : records) {
      FUZZ_CHECK(record.declaration != nullptr);
      FUZZ_CHECK(target.cls.FindProperty(record.name) == record.declaration);
      FUZZ_CHECK(record.value.value.index() == IndexOf(record.declaration->type));
      encoded += Encode(record);
    }
    FUZZ_CHECK(encoded == bytes);
  }

  // The same string on a fresh object of the class, with no backend: setters
  // act on the object alone while it has no peer.
  std::shared_ptr<Object> object = target.make();
  bool set = false;
  try {
    SetProperties(*object, bytes);
    set = true;
  } catch (const UnsupportedFormatException&) {
  }
  FUZZ_CHECK(set == decoded);

  std::map<String, PropertyValue> last;
  for (const PropertyRecord& record : records) last[record.declaration->name] = record.value;
  PropertyStore& store = target.store(*object);
  for (const PropertyDeclaration* declaration : Declared(target.cls)) {
    const PropertyValue* stored = store.StoredProperty(declaration->name);
    auto expected = last.find(declaration->name);
    if (expected == last.end()) {
      FUZZ_CHECK(stored == nullptr);
    } else {
      FUZZ_CHECK(stored != nullptr && *stored == expected->second);
    }
  }
  return 0;
}
