// The framework runtime: start-up and shut-down, the class records, the
// application object, the plug-in entry table, the event loop, the report of
// unhandled exceptions, screens and the default browser.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Events.h"
#include "platform/Files.h"
#include "platform/Object.h"

namespace platform {

class Application : public Object {
  PLATFORM_CLASS(Application)
 public:
  std::shared_ptr<FolderItem> ExecutableFile() const;
};

// --- Runtime life -----------------------------------------------------------
void StartRuntime();
// Ends the runtime and gives the process's exit value: the code given to
// Quit, or 1 once an unhandled exception was reported (a later Quit leaves it).
int32_t ShutdownRuntime();
// What ShutdownRuntime would give now.
int32_t ExitValue();
// Releases the implicit window instances, the window list and the class
// records.
void ModuleCleanup();

// Class records in the order they are set up; the framework's own come first.
void RegisterFrameworkClasses();
void RegisterClass(const ClassInfo& cls);
const std::vector<const ClassInfo*>& RegisteredClasses();

// Makes the classes of the framework's plug-ins ready and their entries
// available to LookupPluginEntry.
void InitPluginClasses();
// Initialises the framework and runs the start-up routine once.
void RunFrameworkInitialization(void (*startup)());
// Runs events until Quit.
void RunEventLoop();
void Quit(int32_t code);
// Writes the exception's class and message to stderr (and shows it where
// there is a display).
void UnhandledException(std::exception_ptr exception);

// --- Application object -----------------------------------------------------
void RegisterAppObject(std::shared_ptr<Application> app);
std::shared_ptr<Application> GetAppObject();

// --- Plug-in entries ----------------------------------------------------------
// A plug-in entry: the function a plug-in provides under a fixed name. It gets
// the object it works on and the caller's arguments as they stand.
using PluginFunction = void (*)(Object& self, std::span<const Value> args);

// What the framework's plug-ins provide, found by name; none when no plug-in
// provides the name.
PluginFunction LookupPluginEntry(const String& name);
void ProvidePluginEntry(const String& name, PluginFunction function);
// The process's table of entries, allocated by the start-up.
void AllocatePluginEntryTable(std::size_t size);
void SetPluginEntry(std::size_t index, const String& name, PluginFunction function);
// Calls through the entry of that name; one that was not found raises
// UnsupportedOperationException naming it.
void CallPluginEntry(const String& name, Object& self, std::span<const Value> args);

// --- Screens and the default browser ---------------------------------------
class Screen {
 public:
  explicit Screen(int index);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

 private:
  int32_t width_ = 0, height_ = 0;
};

// Hands the URL to the default browser when it parses and its scheme is
// http, https or mailto; anything else is refused and reported on stderr.
void ShowURL(const String& url);
bool IsSafeForDefaultBrowser(const String& url);

}  // namespace platform
