/*
 * Answers questions about class records by walking the superclass chain from a record up to the
 * root, where super is null. It also holds the one process-wide backend: SetBackend installs it
 * and CurrentBackend hands it out.
 */
#include "platform/Object.h"

#include "platform/Backend.h"
#include "platform/Strings.h"

namespace platform {

// Compares records by address, so each class is a itself and any of its ancestors.
bool ClassInfo::IsA(const ClassInfo& other) const {
  for (const ClassInfo* cls = this; cls; cls = cls->super)
    if (cls == &other) return true;
  return false;
}

const PropertyDeclaration* ClassInfo::FindProperty(std::string_view property) const {
  // The most derived class is searched first, so a property it declares hides a superclass's of
  // the same name.
  for (const ClassInfo* cls = this; cls; cls = cls->super)
    for (const auto& declaration : cls->properties)
      if (Equals(declaration.name, property)) return &declaration;
  return nullptr;
}

const EventDeclaration* ClassInfo::FindEvent(std::string_view event) const {
  for (const ClassInfo* cls = this; cls; cls = cls->super)
    for (const auto& declaration : cls->events)
      if (Equals(declaration.name, event)) return &declaration;
  return nullptr;
}

namespace {
Backend* currentBackend = nullptr;
}

Backend& CurrentBackend() {
  // Raises until SetBackend has given a backend, and again after it is given null.
  if (!currentBackend) throw NilObjectException("no backend is installed");
  return *currentBackend;
}

void SetBackend(Backend* backend) { currentBackend = backend; }

}  // namespace platform
