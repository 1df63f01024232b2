// The framework with no display. Windows and controls keep what they were
// told in memory; the event loop runs queued events; tests act as the user
// and the web engine through the framework's Deliver... operations (usually
// from events queued with Post) and read back what happened.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Backend.h"

namespace platform::headless {

class HeadlessWindowPeer : public WindowPeer {
 public:
  void SetTitle(const String& value) override { title = value; }
  void Move(int32_t l, int32_t t) override { left = l, top = t; }
  void Resize(int32_t w, int32_t h) override { width = w, height = h; }
  void SetSizeLimits(int32_t minW, int32_t minH, int32_t maxW, int32_t maxH) override {
    minWidth = minW, minHeight = minH, maxWidth = maxW, maxHeight = maxH;
  }
  void SetResizeable(bool value) override { resizeable = value; }
  void Show() override { shown = true; }

  String title;
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  bool resizeable = false, shown = false;
};

// What a control was given to show or asked to do, in the order of all the
// controls together.
struct JournalEntry {
  String control;  // the control's name
  String what;     // "Image", or one of the viewer's actions below
  std::shared_ptr<Picture> picture;  // for "Image": the picture, or none
};

class HeadlessControlPeer : public ControlPeer {
 public:
  HeadlessControlPeer(String name, std::vector<JournalEntry>& journal) : name_(std::move(name)), journal_(journal) {}

  void SetBounds(int32_t l, int32_t t, int32_t w, int32_t h) override { left = l, top = t, width = w, height = h; }
  void SetVisible(bool value) override { visible = value; }
  void SetEnabled(bool value) override { enabled = value; }
  void SetHelpTag(const String& value) override { helpTag = value; }
  void SetCaption(const String& value) override { caption = value; }
  void SetText(const String& value) override { text = value; }
  void SetImage(const std::shared_ptr<Picture>& picture) override;
  void SetTextUnit(FontUnits unit) override { textUnits.push_back(unit); }
  void Refresh(bool eraseBackground) override { refreshes.push_back(eraseBackground); }
  void LoadURL(const String& url) override { Act("LoadURL " + url); }
  void GoBack() override { Act("GoBack"); }
  void GoForward() override { Act("GoForward"); }
  void PerformEditCommand(const String& command) override { Act("Edit " + command); }

  int32_t left = 0, top = 0, width = 0, height = 0;
  bool visible = false, enabled = false;
  String helpTag, caption, text;
  std::shared_ptr<Picture> image;
  // Every picture the control was given, in order (none included).
  std::vector<std::shared_ptr<Picture>> images;
  // Every font-size unit the control was given, in order.
  std::vector<FontUnits> textUnits;
  // Each redraw asked for, by whether the background was to be erased.
  std::vector<bool> refreshes;
  // What the viewer was asked to do, in order: "LoadURL <url>", "GoBack",
  // "GoForward", "Edit <command>".
  std::vector<String> actions;

 private:
  void Act(const String& action);

  String name_;
  std::vector<JournalEntry>& journal_;
};

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend();
  ~HeadlessBackend() override;

  // --- Set up by the test ---------------------------------------------------
  std::filesystem::path executable;
  int32_t screenWidth = 1280, screenHeight = 1024;
  // Runs while the report of an unhandled exception is shown, as whoever
  // acts on the program then.
  std::function<void()> whileReporting;

  // Queues an event; the event loop runs queued events in order.
  void Post(std::function<void()> event) { queue_.push_back(std::move(event)); }

  // --- Read back ----------------------------------------------------------------
  std::vector<String> launchedURLs;   // handed to the default browser
  std::vector<String> errorMessages;  // shown to the user
  // Every picture set and viewer action of every control, in order.
  std::vector<JournalEntry> journal;
  int pictureFilesRead = 0;
  bool loopRan = false;
  std::size_t eventsProcessed = 0;

  static HeadlessWindowPeer& PeerOf(const Window& window);
  static HeadlessControlPeer& PeerOf(const Control& control);

  // --- Backend --------------------------------------------------------------------
  std::filesystem::path ExecutablePath() override { return executable; }
  std::unique_ptr<WindowPeer> CreateWindowPeer(Window& window) override;
  std::unique_ptr<ControlPeer> CreateControlPeer(Control& control, WindowPeer& window) override;
  std::shared_ptr<Picture> LoadPicture(const std::filesystem::path& file) override;
  void ScreenSize(int index, int32_t& width, int32_t& height) override;
  void LaunchDefaultBrowser(const String& url) override { launchedURLs.push_back(url); }
  // Runs queued events until Quit or until none is left.
  void RunEventLoop() override;
  void QuitEventLoop() override { quit_ = true; }
  void ShowErrorMessage(const String& message) override {
    errorMessages.push_back(message);
    if (whileReporting) whileReporting();
  }

 private:
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
};

}  // namespace platform::headless
