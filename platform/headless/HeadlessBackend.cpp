/*
 * Records, for tests to read back, what the program asks of the display, and stands in for the
 * rest: pictures come from the PNG header alone, the screen has the size the test set, and the
 * event loop drains queued functions. Every control peer writes into the one journal the backend
 * owns, so the order across controls is kept. Tests reach the recorded state through PeerOf, and
 * queue input with Post before or during RunEventLoop.
 */
#include "platform/headless/HeadlessBackend.h"

#include <array>
#include <fstream>

#include "platform/Controls.h"
#include "platform/Window.h"

namespace platform::headless {

void HeadlessControlPeer::SetImage(const std::shared_ptr<Picture>& picture) {
  // image keeps only the latest picture, which may be null; images and the journal keep every
  // call, null ones included.
  image = picture;
  images.push_back(picture);
  journal_.push_back({name_, "Image", picture});
}

void HeadlessControlPeer::Act(const String& action) {
  actions.push_back(action);
  journal_.push_back({name_, action, nullptr});
}

HeadlessBackend::HeadlessBackend() = default;
HeadlessBackend::~HeadlessBackend() = default;

HeadlessWindowPeer& HeadlessBackend::PeerOf(const Window& window) {
  // The reference dynamic_cast throws std::bad_cast if the window's peer was made by some other
  // backend.
  return dynamic_cast<HeadlessWindowPeer&>(*window.Peer());
}

HeadlessControlPeer& HeadlessBackend::PeerOf(const Control& control) {
  return dynamic_cast<HeadlessControlPeer&>(*control.Peer());
}

std::unique_ptr<WindowPeer> HeadlessBackend::CreateWindowPeer(Window&) {
  return std::make_unique<HeadlessWindowPeer>();
}

std::unique_ptr<ControlPeer> HeadlessBackend::CreateControlPeer(Control& control, WindowPeer&) {
  // Every peer holds a reference to this backend's journal, so peers must not outlive the backend.
  return std::make_unique<HeadlessControlPeer>(control.Name(), journal);
}

// Reads the file as a real decoder would, but takes only what a PNG's header
// says: its signature and the size in its IHDR chunk.
std::shared_ptr<Picture> HeadlessBackend::LoadPicture(const std::filesystem::path& file) {
  ++pictureFilesRead;
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, 24> header{};
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return nullptr;
  static constexpr std::array<unsigned char, 16> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                                               0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  // The first 16 bytes must match exactly; width and height then follow as two big-endian 32-bit
  // values at offsets 16 and 20.
  if (!std::equal(kSignature.begin(), kSignature.end(), header.begin())) return nullptr;
  auto be32 = [&](int at) {
    return static_cast<int>(header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]);
  };
  int width = be32(16), height = be32(20);
  // A zero or negative size gives no picture, just like a short read or a wrong signature.
  if (width <= 0 || height <= 0) return nullptr;
  return std::make_shared<Picture>(width, height);
}

void HeadlessBackend::ScreenSize(int, int32_t& width, int32_t& height) {
  // The screen index is ignored: every screen has the test's size.
  width = screenWidth;
  height = screenHeight;
}

void HeadlessBackend::RunEventLoop() {
  loopRan = true;
  // Cleared on entry, so a Quit left over from an earlier run does not stop this one.
  quit_ = false;
  // The queue is checked on each pass, so an event that Posts another has it run in this same
  // loop.
  while (!quit_ && !queue_.empty()) {
    // The event is moved out and popped before it runs, so a Post made from inside it cannot
    // disturb the running function.
    auto event = std::move(queue_.front());
    queue_.pop_front();
    ++eventsProcessed;
    event();
  }
}

}  // namespace platform::headless
