// Downloads on WebKitGTK.
#pragma once

#include <webkit2/webkit2.h>

namespace platform::gtk {

// Sends every download of the context into the user's Downloads folder under
// a free plain name and reports each one's outcome on stderr.
void HandleDownloads(WebKitWebContext* context);

}  // namespace platform::gtk
