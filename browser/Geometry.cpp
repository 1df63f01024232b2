#include <iostream>

#include "browser/Window1.h"
#include "platform/Files.h"
#include "platform/Runtime.h"
#include "platform/Strings.h"

namespace tesmora {

using namespace platform;

namespace {

// The geometry file of the site that TextField1 names, read afresh each time.
std::shared_ptr<FolderItem> GeometryFile(Window1& self, const char* suffix) {
  auto preferences = SpecialFolder::Preferences();
  if (!preferences) return nullptr;
  return preferences->Child(self.FindControl<TextField>("TextField1")->Text() + suffix);
}

bool Exists(const std::shared_ptr<FolderItem>& item) { return item && item->Exists(); }

void PlaceAtDefault(Window1& self) {
  globals::Window1()->SetWidth(1020);
  globals::Window1()->SetHeight(677);
  self.SetLeft(DoubleToInt32(Screen(0).Width() / 2.0 - self.Width() / 2.0));
  self.SetTop(DoubleToInt32(Screen(0).Height() / 2.0 - self.Height() / 2.0));
}

int32_t ReadValue(TextInputStream& stream) { return DoubleToInt32(CDbl(stream.ReadAll())); }

}  // namespace

void RestoreGeometry(Window1& self) {
  auto top = GeometryFile(self, "-top.txt");
  auto topStream = top ? top->OpenAsTextFile() : nullptr;
  bool allExist = Exists(top) && Exists(GeometryFile(self, "-left.txt")) &&
                  Exists(GeometryFile(self, "-height.txt")) && Exists(GeometryFile(self, "-width.txt"));
  if (!allExist) {
    if (topStream) topStream->Close();
    PlaceAtDefault(self);
    return;
  }
  // A file that exists but cannot be read (a folder of that name, no
  // permission) counts as missing: the default placement then sets all four
  // values again.
  if (!topStream) return PlaceAtDefault(self);
  globals::Window1()->SetTop(ReadValue(*topStream));
  topStream->Close();

  struct Value {
    const char* suffix;
    void (Window::*set)(int32_t);
  };
  for (auto [suffix, set] : {Value{"-left.txt", &Window::SetLeft}, Value{"-height.txt", &Window::SetHeight},
                             Value{"-width.txt", &Window::SetWidth}}) {
    auto item = GeometryFile(self, suffix);
    auto stream = item ? item->OpenAsTextFile() : nullptr;
    if (!stream) return PlaceAtDefault(self);
    (*globals::Window1().*set)(ReadValue(*stream));
    stream->Close();
  }
}

void Window1::Event_Close() {
  const int32_t top = globals::Window1()->Top();
  const int32_t left = globals::Window1()->Left();
  const int32_t height = globals::Window1()->Height();
  const int32_t width = globals::Window1()->Width();
  for (auto [suffix, value] : {std::pair{"-top.txt", top}, std::pair{"-left.txt", left},
                               std::pair{"-height.txt", height}, std::pair{"-width.txt", width}}) {
    auto item = GeometryFile(*this, suffix);
    auto stream = item ? item->CreateTextFile() : nullptr;
    // One file that cannot be written must not keep the others from being
    // saved, nor the application from quitting.
    if (!stream) {
      std::cerr << "Could not save the window's geometry to \""
                << (item ? item->NativePath().string() : FindControl<TextField>("TextField1")->Text() + suffix)
                << "\" in the preferences folder." << std::endl;
      continue;
    }
    stream->Write(Str(value));
    stream->Close();
  }
  Quit(0);
}

}  // namespace tesmora
