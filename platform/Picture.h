// A decoded picture. A backend makes them (its own subclass, holding what its
// toolkit draws); the framework only passes them on.
#pragma once

#include "platform/Object.h"

namespace platform {

class Picture : public Object {
  PLATFORM_CLASS(Picture)
 public:
  Picture(int width, int height) : width_(width), height_(height) {}
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  int width_, height_;
};

}  // namespace platform
