// A library the end-to-end tests preload into the program (LD_PRELOAD): its
// hand-over to the default browser raises a C++ exception, as a failing call
// inside an event handler would, so that the report of an unhandled
// exception can be tried on the real program.
#include <gio/gio.h>

#include <stdexcept>

extern "C" G_MODULE_EXPORT gboolean g_app_info_launch_default_for_uri(const char*, GAppLaunchContext*, GError**) {
  throw std::runtime_error("the default browser cannot be started");
}
