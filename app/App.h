// The application object and the process's start-up.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/Runtime.h"

namespace tesmora {

// The application class: the framework's Application, adding nothing.
class App : public platform::Application {
  PLATFORM_CLASS(App)
};

namespace globals {
// The one application object, registered at start-up.
std::shared_ptr<tesmora::App> App();
}  // namespace globals

// The names of the plug-in entries the program uses, looked up in this order
// at start-up; entry k of the table is filled from name k.
extern const std::array<const char*, 41> kPluginEntryNames;

// The life of the process: starts the runtime, sets up the classes, runs
// Main, cleans up and returns the runtime's exit value.
int32_t main();
// Runs the framework's initialisation with Startup, then the event loop,
// under the program's one catch.
void Main();
void Startup();
void InitPluginEntrypoints();
void InitFileTypes();
void NewAppInstance();
void ApplicationAddMenuHandlers();
void MakeDefaultView();

}  // namespace tesmora
