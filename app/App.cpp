/*
 * Gives App a class record that names the framework's Application as its superclass, and returns
 * the registered application object cast to App.
 */
#include "app/App.h"

namespace tesmora {

const platform::ClassInfo& App::StaticClass() {
  static const platform::ClassInfo info{"App", &platform::Application::StaticClass(), {}, {}};
  return info;
}

std::shared_ptr<tesmora::App> globals::App() { return platform::Cast<tesmora::App>(platform::GetAppObject()); }

}  // namespace tesmora
