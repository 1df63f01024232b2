// What an object keeps of the stored properties it was given.
#pragma once

#include <map>

#include "platform/Properties.h"

namespace platform {

// Keeps every stored property as it was set, for the properties that have no
// behaviour of their own and for reading a stored value back.
class PropertyStore {
 public:
  virtual ~PropertyStore() = default;
  void StoreProperty(const String& name, const PropertyValue& value) { stored_[name] = value; }
  const PropertyValue* StoredProperty(const String& name) const;

 private:
  std::map<String, PropertyValue> stored_;
};

}  // namespace platform
