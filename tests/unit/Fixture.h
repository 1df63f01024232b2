// A bundle on disk and the headless backend, for driving the whole program
// the way a user and a web engine would.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "app/App.h"
#include "browser/Window1.h"
#include "platform/headless/HeadlessBackend.h"

namespace testing_support {

namespace fs = std::filesystem;
using platform::headless::HeadlessBackend;
using platform::headless::HeadlessControlPeer;

inline fs::path MakeTempDir() {
  std::random_device random;
  fs::path dir = fs::temp_directory_path() / ("tesmora-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
  fs::create_directories(dir);
  return dir;
}

inline std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the file, making its folder first where it is missing.
inline void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A bundle named <bundle>.app with the built toolbar pictures, a private
// preferences folder, and the headless backend installed.
class HeadlessProgram {
 public:
  explicit HeadlessProgram(const std::string& bundleDirectory = "example.com.app", bool withResources = true)
      : root_(MakeTempDir()), preferences_(root_ / "config"), env_("XDG_CONFIG_HOME", preferences_.string()) {
    fs::path contents = root_ / "Applications" / bundleDirectory / "Contents";
    fs::create_directories(contents / "MacOS");
    if (withResources) fs::copy(TESMORA_RESOURCES_DIR, contents / "Resources", fs::copy_options::recursive);
    backend.executable = contents / "MacOS" / "tesmora";
    platform::SetBackend(&backend);
  }
  ~HeadlessProgram() {
    platform::SetBackend(nullptr);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Runs the whole program; the main window is kept for inspection when the
  // loop ends without closing it.
  int Run() {
    backend.Post([this] { window = platform::Cast<tesmora::Window1>(platform::GetImplicitWindow("Window1.Window1")); });
    for (auto& event : events_) backend.Post(std::move(event));
    events_.clear();
    return tesmora::main();
  }
  // Runs the program with body as its one event, once the window is open.
  int RunWith(std::function<void()> body) {
    Then(std::move(body));
    return Run();
  }
  // Queues an event for the running program, after the window is open.
  void Then(std::function<void()> event) { events_.push_back(std::move(event)); }

  template <typename T = platform::RectControl>
  T& Control(const std::string& name) const {
    return *window->FindControl<T>(name);
  }
  HeadlessControlPeer& Peer(const std::string& name) const { return HeadlessBackend::PeerOf(Control(name)); }

  const fs::path& Root() const { return root_; }
  const fs::path& Preferences() const { return preferences_; }
  fs::path Resources() const { return backend.executable.parent_path().parent_path() / "Resources"; }

  HeadlessBackend backend;
  std::shared_ptr<tesmora::Window1> window;

 private:
  fs::path root_, preferences_;
  ScopedEnv env_;
  std::vector<std::function<void()>> events_;
};

// Runs body in a new process (the test binary started again for this test
// alone), so that state kept for the life of the process, such as the
// toolbar pictures, starts fresh; its failures fail the test.
inline void InFreshProcess(const std::function<void()>& body) {
  EXPECT_EXIT(
      {
        body();
        // The fresh process reports nothing itself; GoogleTest shows its
        // stderr when the check fails.
        const ::testing::TestResult& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
        for (int i = 0; i < result.total_part_count(); ++i)
          if (result.GetTestPartResult(i).failed()) std::cerr << result.GetTestPartResult(i) << '\n';
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "")
      << "the check in the fresh process failed (its failures are above)";
}

}  // namespace testing_support
