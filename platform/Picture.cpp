/*
 * Picture's run-time record: a root class declaring no properties or events.
 */
#include "platform/Picture.h"

namespace platform {

const ClassInfo& Picture::StaticClass() {
  static const ClassInfo info{"Picture", nullptr, {}, {}};
  return info;
}

}  // namespace platform
