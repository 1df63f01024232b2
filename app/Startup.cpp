/*
 * Runs the process from runtime start to exit. main registers the framework's classes, App and
 * Window1, then calls Main and afterwards cleans up. Main runs Startup inside the framework's
 * initialisation and then runs the event loop. Startup's steps run in the order listed, so the
 * plug-in entry table is filled and the application object exists before MakeDefaultView builds
 * the first window.
 */
#include <exception>

#include "app/App.h"
#include "browser/Window1.h"

namespace tesmora {

// Each name fills the entry slot at its own index, so inserting or reordering a name shifts every
// later slot; the array's size, 41, is also the size of the table that gets allocated.
const std::array<const char*, 41> kPluginEntryNames = {
    "_",
    "BevelButton.Caption.Get",
    "BevelButton.Caption.Set",
    "BevelButton.CaptionAlign.Get",
    "BevelButton.CaptionAlign.Set",
    "BevelButton.Icon.Get",
    "BevelButton.Icon.Set",
    "BevelButton.Value.Get",
    "BevelButton.Value.Set",
    "BevelButton.ButtonType.Get",
    "BevelButton.ButtonType.Set",
    "BevelButton.AddRow(text as String)",
    "BevelButton.DeleteAllRows",
    "Placard.Value.Get",
    "Placard.Value.Set",
    "Placard.Image.Get",
    "Placard.Image.Set",
    "Placard.Caption.Get",
    "Placard.Caption.Set",
    "DisclosureTriangle.Value.Get",
    "DisclosureTriangle.Value.Set",
    "DisclosureTriangle.Facing.Get",
    "DisclosureTriangle.Facing.Set",
    "ImageWell.HasBorder.Get",
    "ImageWell.HasBorder.Set",
    "ImageWell.Caption.Get",
    "ImageWell.Caption.Set",
    "ImageWell.Image.Get",
    "ImageWell.Image.Set",
    "_HTMLViewerPlugin.LoadURL(url as String)",
    "_HTMLViewerPlugin.LoadPage(source as String, base as FolderItem)",
    "_HTMLViewerPlugin.Cancel",
    "_HTMLViewerPlugin.Print",
    "_HTMLViewerPlugin.Renderer.Get",
    "_HTMLViewerPlugin.Renderer.Set",
    "_HTMLViewerPlugin.Handle.Get",
    "_HTMLViewerPlugin.IsAvailable",
    "_HTMLViewerPlugin.ZoomTextIn",
    "_HTMLViewerPlugin.ZoomTextOut",
    "HTMLViewer.GoBackMBS",
    "HTMLViewer.GoForwardMBS",
};

// App and Window1 are registered before Main, so both classes are known by the time Startup
// creates their objects; the exit value is whatever ShutdownRuntime returns.
int32_t main() {
  platform::StartRuntime();
  platform::RegisterFrameworkClasses();
  platform::RegisterClass(App::StaticClass());
  platform::RegisterClass(Window1::StaticClass());
  Main();
  platform::ModuleCleanup();
  return platform::ShutdownRuntime();
}

void Main() {
  try {
    platform::RunFrameworkInitialization(&Startup);
    platform::RunEventLoop();
  } catch (...) {
    // Catches an exception of any type, from initialisation or from the event loop, and hands it
    // to the framework's handler; main's cleanup follows only if that handler returns.
    platform::UnhandledException(std::current_exception());
  }
}

void Startup() {
  platform::InitPluginClasses();
  InitPluginEntrypoints();
  InitFileTypes();
  NewAppInstance();
  ApplicationAddMenuHandlers();
  MakeDefaultView();
}

void InitPluginEntrypoints() {
  // The table is sized from the name list first, so every index k used below falls within it.
  platform::AllocatePluginEntryTable(kPluginEntryNames.size());
  for (std::size_t k = 0; k < kPluginEntryNames.size(); ++k)
    platform::SetPluginEntry(k, kPluginEntryNames[k], platform::LookupPluginEntry(kPluginEntryNames[k]));
}

void InitFileTypes() {}

void NewAppInstance() { platform::RegisterAppObject(std::make_shared<App>()); }

void ApplicationAddMenuHandlers() {}

// globals::Window1 builds the main window when no implicit Window1 exists yet; the pointer it
// returns is not kept.
void MakeDefaultView() { globals::Window1(); }

}  // namespace tesmora
