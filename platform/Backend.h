// What a backend provides: the display (windows, controls, the web engine,
// pictures, screens, the default browser) and the event loop. The framework's
// rules live in the shared layer; a backend realises them and reports input
// back through the framework objects' Deliver... operations.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Object.h"
#include "platform/Picture.h"

namespace platform {

class Control;
class Window;

// The unit of a control's font size; Default is the desktop's own.
enum class FontUnits : uint8_t { Default = 0, Pixel = 1, Point = 2, Inch = 3, Millimeter = 4 };

class WindowPeer {
 public:
  virtual ~WindowPeer() = default;
  virtual void SetTitle(const String& title) = 0;
  virtual void Move(int32_t left, int32_t top) = 0;
  virtual void Resize(int32_t width, int32_t height) = 0;
  virtual void SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight) = 0;
  virtual void SetResizeable(bool resizeable) = 0;
  virtual void Show() = 0;
};

// One peer type for every control; each backend acts on what its kind of
// control has and ignores the rest.
class ControlPeer {
 public:
  virtual ~ControlPeer() = default;
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetHelpTag(const String& text) = 0;
  virtual void SetCaption(const String&) {}
  virtual void SetText(const String&) {}
  virtual void SetImage(const std::shared_ptr<Picture>&) {}
  virtual void SetTextUnit(FontUnits) {}
  virtual void Refresh(bool /*eraseBackground*/) {}
  // HTML viewers.
  virtual void LoadURL(const String&) {}
  virtual void GoBack() {}
  virtual void GoForward() {}
  // The viewer's own editing command, for an Edit command left unhandled.
  virtual void PerformEditCommand(const String&) {}
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual std::filesystem::path ExecutablePath() = 0;
  virtual std::unique_ptr<WindowPeer> CreateWindowPeer(Window& window) = 0;
  virtual std::unique_ptr<ControlPeer> CreateControlPeer(Control& control, WindowPeer& window) = 0;
  // None when the file is missing, unreadable or not a picture.
  virtual std::shared_ptr<Picture> LoadPicture(const std::filesystem::path& file) = 0;
  virtual void ScreenSize(int index, int32_t& width, int32_t& height) = 0;
  // Hands a URL that passed the framework's checks to the default browser.
  virtual void LaunchDefaultBrowser(const String& url) = 0;
  // Runs events until QuitEventLoop; an exception from a handler ends the
  // loop and leaves this call.
  virtual void RunEventLoop() = 0;
  virtual void QuitEventLoop() = 0;
  // Shows the report of an unhandled exception to the user, where there is a
  // display; the framework has already written it to stderr.
  virtual void ShowErrorMessage(const String& /*message*/) {}
};

// The backend the framework uses; set by the process entry or by a test.
Backend& CurrentBackend();
void SetBackend(Backend* backend);

}  // namespace platform
