/*
 * Finds a stored property by name, giving null when none was stored.
 */
#include "platform/PropertyStore.h"

namespace platform {

const PropertyValue* PropertyStore::StoredProperty(const String& name) const {
  auto found = stored_.find(name);
  return found == stored_.end() ? nullptr : &found->second;
}

}  // namespace platform
