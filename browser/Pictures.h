// The toolbar pictures. Each is read from the bundle's Resources folder on
// first use and kept for the life of the process; one that fails to load is
// tried again at its next use.
#pragma once

#include <memory>

#include "platform/Picture.h"

namespace tesmora {

std::shared_ptr<platform::Picture> NavBackButton();
std::shared_ptr<platform::Picture> NavBackButtonPushed2();
std::shared_ptr<platform::Picture> NavForwardButton2();
std::shared_ptr<platform::Picture> NavForwardButtonPushed2();
std::shared_ptr<platform::Picture> ToolbarHomepageButton();
std::shared_ptr<platform::Picture> ToolbarHomepageButtonPushed();

}  // namespace tesmora
