/*
 * Holds the process's runtime state in one record, which StartRuntime and ShutdownRuntime reset.
 * Quit and UnhandledException together fix the exit value: once an exception is reported, it stays
 * 1. Text written to stderr has its control bytes escaped. A URL reaches the backend only after
 * its scheme and form are checked.
 */
#include "platform/Runtime.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <typeinfo>

#include "platform/Backend.h"
#include "platform/Controls.h"
#include "platform/Strings.h"
#include "platform/Window.h"

namespace platform {

namespace {

struct RuntimeState {
  int32_t exitCode = 0;
  bool quitRequested = false;
  // An unhandled exception was reported: the process fails, whatever Quit
  // is given later (a close while the report is up, say).
  bool failed = false;
  std::shared_ptr<Application> app;
  std::vector<const ClassInfo*> classes;
  std::map<String, PluginFunction> provided;
  // Slots in table order; an unset slot has an empty name and no function.
  std::vector<std::pair<String, PluginFunction>> entries;
};

RuntimeState& State() {
  static RuntimeState state;
  return state;
}

// Bytes below 0x20 and 0x7F become \xHH, so a tab gives \x09; bytes from 0x80 up pass through
// unchanged.
String Printable(std::string_view text) {
  String out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

const ClassInfo& Application::StaticClass() {
  static const ClassInfo info{"Application", nullptr, {}, {}};
  return info;
}

std::shared_ptr<FolderItem> Application::ExecutableFile() const {
  return std::make_shared<FolderItem>(CurrentBackend().ExecutablePath());
}

void StartRuntime() { State() = RuntimeState{}; }

int32_t ShutdownRuntime() {
  // Read before the reset, which sets it back to 0.
  int32_t code = State().exitCode;
  State() = RuntimeState{};
  return code;
}

int32_t ExitValue() { return State().exitCode; }

void ModuleCleanup() {
  ReleaseWindows();
  State().classes.clear();
}

void RegisterFrameworkClasses() {
  // RegisteredClasses gives these back in this order, after any class registered earlier.
  for (const ClassInfo* cls :
       {&Application::StaticClass(), &Window::StaticClass(), &Control::StaticClass(), &RectControl::StaticClass(),
        &TextEdit::StaticClass(), &TextField::StaticClass(), &PushButton::StaticClass(), &ImageWell::StaticClass(),
        &Separator::StaticClass(), &HTMLViewerPlugin::StaticClass(), &HTMLViewer::StaticClass(),
        &FolderItem::StaticClass(), &TextInputStream::StaticClass(), &TextOutputStream::StaticClass(),
        &Picture::StaticClass()})
    RegisterClass(*cls);
}

void RegisterClass(const ClassInfo& cls) { State().classes.push_back(&cls); }

const std::vector<const ClassInfo*>& RegisteredClasses() { return State().classes; }

void RunFrameworkInitialization(void (*startup)()) { startup(); }

void RunEventLoop() {
  // A Quit during start-up means the loop is never entered.
  if (State().quitRequested) return;
  CurrentBackend().RunEventLoop();
}

void Quit(int32_t code) {
  // After an unhandled exception the code stays 1, but the quit flag is still set and the loop is
  // still told to end.
  if (!State().failed) State().exitCode = code;
  State().quitRequested = true;
  CurrentBackend().QuitEventLoop();
}

// Rethrows to learn the kind: a RuntimeException gives its own class name, another standard
// exception its typeid name, and anything else a fixed text. The exit state is set before the
// dialog, so a Quit during the dialog keeps the code at 1.
void UnhandledException(std::exception_ptr exception) {
  String message;
  try {
    std::rethrow_exception(exception);
  } catch (const RuntimeException& e) {
    message = String("An exception of class ") + e.ClassName() + " was not handled: " + e.what();
  } catch (const std::exception& e) {
    message = String("An exception of class ") + typeid(e).name() + " was not handled: " + e.what();
  } catch (...) {
    message = "An exception of unknown class was not handled.";
  }
  // So "...not handled: disk full" gets a period before the shut-down sentence.
  if (!message.empty() && message.back() != '.') message += '.';
  message += " The application must shut down.";
  std::cerr << Printable(message) << std::endl;
  State().exitCode = 1;
  State().failed = true;
  try {
    CurrentBackend().ShowErrorMessage(message);
  } catch (...) {
    // The report on stderr stands; the dialog is a courtesy.
  }
}

void RegisterAppObject(std::shared_ptr<Application> app) { State().app = std::move(app); }

std::shared_ptr<Application> GetAppObject() { return State().app; }

void ProvidePluginEntry(const String& name, PluginFunction function) { State().provided[name] = function; }

PluginFunction LookupPluginEntry(const String& name) {
  auto found = State().provided.find(name);
  return found == State().provided.end() ? nullptr : found->second;
}

void AllocatePluginEntryTable(std::size_t size) { State().entries.assign(size, {}); }

void SetPluginEntry(std::size_t index, const String& name, PluginFunction function) {
  auto& entries = State().entries;
  // Valid indexes run from 0 to size - 1, so the table must be allocated before entries are set.
  if (index >= entries.size()) throw OutOfBoundsException("plug-in entry " + std::to_string(index) + " is past the table");
  entries[index] = {name, function};
}

// Searches slots in order, so with duplicate names only the first is ever called. A matching slot
// without a function and a name in no slot raise different messages.
void CallPluginEntry(const String& name, Object& self, std::span<const Value> args) {
  for (const auto& [entryName, function] : State().entries) {
    if (entryName != name) continue;
    if (!function) throw UnsupportedOperationException("the plug-in entry \"" + name + "\" was not found at start-up");
    function(self, args);
    return;
  }
  throw UnsupportedOperationException("the plug-in entry \"" + name + "\" is not in the entry table");
}

Screen::Screen(int index) { CurrentBackend().ScreenSize(index, width_, height_); }

// The scheme before the first colon must start with a letter and hold only letters, digits, '+',
// '-' or '.'. A blank or control byte anywhere refuses the URL. Schemes compare ignoring case.
bool IsSafeForDefaultBrowser(const String& url) {
  auto colon = url.find(':');
  if (colon == String::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    unsigned char c = url[i];
    bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  String scheme = url.substr(0, colon);
  String rest = url.substr(colon + 1);
  // Nothing after the colon of a mailto address is checked.
  if (Equals(scheme, "mailto")) return true;
  if (!Equals(scheme, "http") && !Equals(scheme, "https")) return false;
  // A web address needs a host: "//" and at least one character before the
  // path, query or fragment.
  if (rest.rfind("//", 0) != 0) return false;
  auto hostEnd = rest.find_first_of("/?#", 2);
  String authority = rest.substr(2, hostEnd == String::npos ? String::npos : hostEnd - 2);
  // The last '@' ends the user information: for a rest of "//a@b:80/x" the host is "b:80" and is
  // accepted, while "//a@:80" leaves ":80" and is refused.
  auto at = authority.rfind('@');
  String host = at == String::npos ? authority : authority.substr(at + 1);
  return !host.empty() && host[0] != ':';
}

void ShowURL(const String& url) {
  if (!IsSafeForDefaultBrowser(url)) {
    std::cerr << "Not opening \"" << Printable(url)
              << "\" in the default browser: only http, https and mailto addresses are handed on." << std::endl;
    return;
  }
  CurrentBackend().LaunchDefaultBrowser(url);
}

}  // namespace platform
