// The GTK 3 + WebKitGTK 4.1 backend, for the process entry.
#pragma once

#include <memory>

#include "platform/Backend.h"

namespace platform::gtk {

// Opens the display (X11 preferred) and gives the backend. Raises
// UnsupportedOperationException when no display can be opened.
std::unique_ptr<platform::Backend> MakeBackend(int& argc, char**& argv);

}  // namespace platform::gtk
