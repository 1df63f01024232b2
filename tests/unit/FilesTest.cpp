/*
 * Tests the platform file layer. FolderItem shows native paths in a colon-separated form and
 * stores '/' in names as ':' on disk. Its streams read files byte for byte, and CreateTextFile
 * writes to a temporary file in the same folder that replaces the target only on Close. Saves also
 * remove temporary files that no live writer holds locked. Other tests cover
 * SpecialFolder::Preferences and the lookups that go through a backend. Every test works in a
 * fresh temporary directory removed by its fixture, and BackendFilesTest installs a headless
 * backend for exactly one test's lifetime.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Fixture.h"
#include "platform/headless/HeadlessBackend.h"

namespace {

using namespace platform;
using namespace std::string_literals;
using testing_support::MakeTempDir;
using testing_support::ReadFile;
using testing_support::WriteFile;
using testing_support::ScopedEnv;
namespace fs = std::filesystem;

// Lists the names in a folder, sorted so comparisons do not depend on directory order.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class FilesTest : public ::testing::Test {
 protected:
  ~FilesTest() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // Makes a FolderItem for a path under this test's directory.
  std::shared_ptr<FolderItem> Item(const fs::path& relative) const { return std::make_shared<FolderItem>(dir_ / relative); }

  const fs::path dir_ = MakeTempDir();
};

// The path is normalised first (".", "..", a trailing slash, "//"). The root shows as ":", each
// component gets a leading ':', and colons inside a native name show as '/'. For example,
// "/x/a:b:c/d" shows as ":x:a/b/c:d".
TEST(FolderItemPathTest, AbsolutePathShowsColonsBetweenComponents) {
  struct Case {
    const char* native;
    const char* shown;
  };
  const Case cases[] = {
      {"/", ":"},
      {"/tmp/a", ":tmp:a"},
      {"/tmp/a/", ":tmp:a"},
      {"/x/./y/../z", ":x:z"},
      {"//x", ":x"},
      {"/x/example.com:blog.app", ":x:example.com/blog.app"},
      {"/x/a:b:c/d", ":x:a/b/c:d"},
  };
  for (const Case& c : cases) EXPECT_EQ(FolderItem(c.native).AbsolutePath(), c.shown) << c.native;

  // A relative path is resolved against the working directory, shown here in colon form. When that
  // is the root, its ":" would double the separator, so the prefix is empty.
  std::string cwd = fs::current_path().string();
  std::replace(cwd.begin(), cwd.end(), '/', ':');
  EXPECT_EQ(FolderItem("relative/x/..").AbsolutePath(), (cwd == ":" ? "" : cwd) + ":relative");
}

// Child stores '/' in the name as ':' on disk. Names that are empty, "." or ".." give nullptr.
TEST(FolderItemPathTest, ChildTakesSlashForColon) {
  FolderItem folder("/x/y/");
  auto child = folder.Child("example.com/blog-top.txt");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->NativePath(), "/x/y/example.com:blog-top.txt");
  EXPECT_EQ(child->AbsolutePath(), ":x:y:example.com/blog-top.txt");
  EXPECT_EQ(folder.Child("a b")->NativePath(), "/x/y/a b");
  for (const char* none : {"", ".", ".."}) EXPECT_EQ(folder.Child(none), nullptr) << '"' << none << '"';
}

// Parent of the root is nullptr, and so is Parent of a path that normalises to it, like "/a/..".
// "/a/b/.." normalises to "/a", whose parent is "/".
TEST(FolderItemPathTest, ParentStopsAtTheRoot) {
  EXPECT_EQ(FolderItem("/a/b/").Parent()->NativePath(), "/a");
  EXPECT_EQ(FolderItem("/a/b/..").Parent()->NativePath(), "/");
  EXPECT_EQ(FolderItem("/a").Parent()->NativePath(), "/");
  EXPECT_EQ(FolderItem("/").Parent(), nullptr);
  EXPECT_EQ(FolderItem("/a/..").Parent(), nullptr);
}

// Symlinks are followed: a broken one does not exist, and one to a folder is a folder. A path
// through a file or a 300-byte name gives false rather than an exception.
TEST_F(FilesTest, ExistsAndIsFolderNeverThrow) {
  WriteFile(dir_ / "file", "x");
  WriteFile(dir_ / "a:b", "x");
  fs::create_directory(dir_ / "folder");
  fs::create_symlink(dir_ / "missing", dir_ / "broken");
  fs::create_symlink(dir_ / "folder", dir_ / "linked");
  struct Case {
    std::string name;
    bool exists, folder;
  };
  const Case cases[] = {
      {"file", true, false},
      {"folder", true, true},
      {"missing", false, false},
      {"broken", false, false},
      {"linked", true, true},
      {"file/below", false, false},
      {std::string(300, 'n'), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Item(c.name)->Exists(), c.exists) << c.name;
    EXPECT_EQ(Item(c.name)->IsFolder(), c.folder) << c.name;
  }
  // Child maps "a/b" to the file a:b written above.
  EXPECT_TRUE(FolderItem(dir_).Child("a/b")->Exists()) << "the file a:b on disk";
}

// CRLF, an embedded NUL and a 0xff byte come back unchanged. ReadAll returns what is left, so a
// second call gives "". Close may be called twice, and reads after it give "".
TEST_F(FilesTest, OpenAsTextFileReadsTheBytesAsTheyAre) {
  const std::string content = "line 1\r\nline 2\n\0tail\xff"s;
  WriteFile(dir_ / "text", content);
  auto stream = Item("text")->OpenAsTextFile();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->ReadAll(), content);
  EXPECT_EQ(stream->ReadAll(), "") << "the rest of the file";
  stream->Close();
  stream->Close();
  EXPECT_EQ(stream->ReadAll(), "");

  // A 200000-byte file must come back whole.
  const std::string big(200000, 'b');
  WriteFile(dir_ / "big", big);
  EXPECT_EQ(Item("big")->OpenAsTextFile()->ReadAll(), big);

  fs::create_directory(dir_ / "folder");
  EXPECT_EQ(Item("folder")->OpenAsTextFile(), nullptr);
  EXPECT_EQ(Item("missing")->OpenAsTextFile(), nullptr);
  // A FIFO with no writer would block a plain open for ever.
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  // nullptr is expected here without hanging, as for the folder above.
  EXPECT_EQ(Item("fifo")->OpenAsTextFile(), nullptr);
}

TEST_F(FilesTest, CreateTextFileReplacesTheFileOnClose) {
  const mode_t oldMask = umask(022);
  WriteFile(dir_ / "prefs", "old");
  auto stream = Item("prefs")->CreateTextFile();
  ASSERT_NE(stream, nullptr);
  stream->Write("new ");
  stream->Write("");
  stream->Write("text\n");
  // Until Close, writes go to the temporary file only, and the target keeps its old content.
  EXPECT_EQ(ReadFile(dir_ / "prefs"), "old") << "the old file stays until Close";
  stream->Close();
  EXPECT_EQ(ReadFile(dir_ / "prefs"), "new text\n");
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"prefs"}) << "no temporary file left";
  EXPECT_EQ(fs::status(dir_ / "prefs").permissions(), fs::perms(0644)) << "the umask applies";
  // After Close, further writes and a second Close change nothing.
  stream->Write("ignored");
  stream->Close();
  EXPECT_EQ(ReadFile(dir_ / "prefs"), "new text\n");
  umask(oldMask);

  {
    // A stream destroyed without Close still puts its file in place.
    auto dropped = Item("fresh")->CreateTextFile();
    ASSERT_NE(dropped, nullptr);
    dropped->Write("by the destructor");
  }
  EXPECT_EQ(ReadFile(dir_ / "fresh"), "by the destructor");
  // The temporary stream is destroyed at the end of this expression, which leaves an empty file.
  EXPECT_NE(Item("empty")->CreateTextFile(), nullptr);
  EXPECT_EQ(ReadFile(dir_ / "empty"), "");
}

// nullptr comes when the target is a folder, its parent is missing or is a file, or the path is
// the root; the listing shows nothing stray is left behind.
TEST_F(FilesTest, CreateTextFileGivesNoneWhereNoFileCanBe) {
  fs::create_directory(dir_ / "folder");
  EXPECT_EQ(Item("folder")->CreateTextFile(), nullptr);
  EXPECT_EQ(Item("missing/file")->CreateTextFile(), nullptr);
  WriteFile(dir_ / "file", "x");
  EXPECT_EQ(Item("file/below")->CreateTextFile(), nullptr);
  EXPECT_EQ(FolderItem("/").CreateTextFile(), nullptr);
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"file", "folder"}));
}

TEST_F(FilesTest, CreateTextFileWorksAtTheNameLimit) {
  // 255 bytes is the usual limit on one path component, so this name just fits.
  const std::string longest(255, 'n');
  auto stream = Item(longest)->CreateTextFile();
  ASSERT_NE(stream, nullptr);
  stream->Write("fits");
  stream->Close();
  EXPECT_EQ(ReadFile(dir_ / longest), "fits");

  // The temporary file can be made, but not renamed to a name one too long.
  const std::string tooLong(256, 'n');
  auto failing = Item(tooLong)->CreateTextFile();
  ASSERT_NE(failing, nullptr);
  failing->Write("lost");
  ::testing::internal::CaptureStderr();
  failing->Close();
  std::string error = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(error.find(tooLong), std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(ENAMETOOLONG)), std::string::npos) << error;
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{longest});
}

TEST_F(FilesTest, FailedWriteKeepsTheOldFile) {
  WriteFile(dir_ / "prefs", "old");
  // A stream whose writes fail: its descriptor is /dev/full, its temporary
  // file a real one in the folder.
  const fs::path temporary = dir_ / ".tesmora-test";
  WriteFile(temporary, "");
  int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Built directly so its writes go to /dev/full and fail with ENOSPC. The temporary file exists
  // so that the cleanup of it can be checked.
  TextOutputStream stream(fd, temporary, dir_ / "prefs");
  ::testing::internal::CaptureStderr();
  stream.Write("new");
  stream.Write("more");
  stream.Close();
  stream.Close();
  std::string error = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadFile(dir_ / "prefs"), "old");
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"prefs"}) << "the temporary file is removed";
  EXPECT_NE(error.find((dir_ / "prefs").string()), std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
  // Two failed writes and two Close calls still give exactly one error line.
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
}

// A rename cannot replace a non-empty folder, so the folder stays and the temporary file is
// removed.
TEST_F(FilesTest, FailedRenameLeavesWhatIsInTheWay) {
  auto stream = Item("prefs")->CreateTextFile();
  ASSERT_NE(stream, nullptr);
  stream->Write("new");
  // A folder takes the target's place before the file is complete.
  fs::create_directories(dir_ / "prefs" / "inside");
  ::testing::internal::CaptureStderr();
  stream->Close();
  std::string error = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::is_directory(dir_ / "prefs" / "inside"));
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"prefs"}) << "the temporary file is removed";
  EXPECT_NE(error.find((dir_ / "prefs").string()), std::string::npos) << error;
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
}

// ASSERT_NE in a void helper returns from Save only, not from the calling test.
void Save(const std::shared_ptr<FolderItem>& item, const std::string& text) {
  auto stream = item->CreateTextFile();
  ASSERT_NE(stream, nullptr);
  stream->Write(text);
  stream->Close();
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FilesTest, ASaveRemovesTheTemporaryFilesOfDeadWritersOnly) {
  // A save in progress in this process...
  auto inProgress = Item("other")->CreateTextFile();
  ASSERT_NE(inProgress, nullptr);
  inProgress->Write("still being written");
  ASSERT_EQ(Listing(dir_).size(), 1u);
  // The in-progress stream's temporary file is the only entry so far.
  const std::string own = Listing(dir_)[0];

  // ... one in another process...
  int ready[2], finish[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(finish), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child creates a temporary-named file and holds an exclusive flock on it. It sends '1' on
    // success and exits, releasing the lock, only after the parent writes to finish.
    int fd = ::open((dir_ / ".tesmora-Child1").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    char byte = fd >= 0 && flock(fd, LOCK_EX) == 0 ? '1' : '0';
    (void)!write(ready[1], &byte, 1);
    (void)!read(finish[0], &byte, 1);  // until the parent is done
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, '1') << "the other process could not make its temporary file";

  // ... one left by a writer that died (no one holds it locked), and what is
  // not a temporary file of ours, whatever it holds.
  WriteFile(dir_ / ".tesmora-Dead01", "half");
  // Near-miss names, plus a symlink and a folder with temporary-file names, none of which may be
  // removed.
  const std::vector<std::string> others = {".tesmora-notes",  ".tesmora-abcdefg", ".tesmora-abc-d", ".tesmora-abc de",
                                           "tesmora-abcdef",  "x.tesmora-abc",    "x.tesmora-abcdef",
                                           ".Tesmora-abcdef", ".tesmora-linked",  ".tesmora-folder", "target"};
  for (const std::string& name : others) WriteFile(dir_ / name, "mine");
  fs::remove(dir_ / ".tesmora-linked");
  fs::create_symlink(dir_ / "target", dir_ / ".tesmora-linked");
  fs::remove(dir_ / ".tesmora-folder");
  fs::create_directory(dir_ / ".tesmora-folder");

  // The save removes only the dead writer's unlocked file. The in-process stream's file and the
  // child's locked one stay.
  Save(Item("prefs"), "saved");
  EXPECT_EQ(ReadFile(dir_ / "prefs"), "saved");
  std::vector<std::string> expected = others;
  expected.insert(expected.end(), {"prefs", own, ".tesmora-Child1"});
  EXPECT_EQ(Listing(dir_), Sorted(expected)) << "the dead writer's file is gone, the live writers' stay";
  EXPECT_EQ(ReadFile(dir_ / ".tesmora-notes"), "mine");
  EXPECT_EQ(ReadFile(dir_ / "target"), "mine");

  // The cleanup did not disturb the save in progress.
  inProgress->Close();
  EXPECT_EQ(ReadFile(dir_ / "other"), "still being written") << "the save in progress completes";

  // Once the other process has ended, its temporary file is stale too.
  ASSERT_EQ(write(finish[1], "x", 1), 1);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  for (int fd : {ready[0], ready[1], finish[0], finish[1]}) ::close(fd);
  Save(Item("prefs"), "again");
  expected = others;
  expected.insert(expected.end(), {"prefs", "other"});
  EXPECT_EQ(Listing(dir_), Sorted(expected));
}

// An absolute XDG_CONFIG_HOME is used and created with its parents. An empty or relative value
// falls back to HOME/.config, and a file in the way gives nullptr.
TEST_F(FilesTest, PreferencesFollowsTheXdgConfigFolder) {
  ScopedEnv home("HOME", (dir_ / "home").string());
  {
    ScopedEnv config("XDG_CONFIG_HOME", (dir_ / "xdg" / "deep").string());
    auto folder = SpecialFolder::Preferences();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->NativePath(), dir_ / "xdg" / "deep");
    EXPECT_TRUE(folder->IsFolder()) << "created";
  }
  for (const char* ignored : {"", "relative/config"}) {
    ScopedEnv config("XDG_CONFIG_HOME", ignored);
    auto folder = SpecialFolder::Preferences();
    ASSERT_NE(folder, nullptr) << ignored;
    EXPECT_EQ(folder->NativePath(), dir_ / "home" / ".config") << ignored;
    EXPECT_TRUE(folder->IsFolder());
  }
  {
    WriteFile(dir_ / "in-the-way", "x");
    ScopedEnv config("XDG_CONFIG_HOME", (dir_ / "in-the-way").string());
    EXPECT_EQ(SpecialFolder::Preferences(), nullptr);
  }
}

// Installs a headless backend for the test's life.
class BackendFilesTest : public FilesTest {
 protected:
  // Installs the backend before any test body runs; the destructor clears it so no test leaves it
  // set.
  BackendFilesTest() { SetBackend(&backend_); }
  ~BackendFilesTest() override { SetBackend(nullptr); }
  headless::HeadlessBackend backend_;
};

// Resources is the sibling of the executable's folder and must already exist. An empty executable
// path, or one directly under the root, gives nullptr.
TEST_F(BackendFilesTest, BundleResourcesAreBesideTheExecutablesFolder) {
  const fs::path contents = dir_ / "example.com.app" / "Contents";
  fs::create_directories(contents / "MacOS");
  backend_.executable = contents / "MacOS" / "tesmora";
  EXPECT_EQ(GetApplicationBundleResources(), nullptr) << "no Resources folder yet";
  fs::create_directory(contents / "Resources");
  auto resources = GetApplicationBundleResources();
  ASSERT_NE(resources, nullptr);
  EXPECT_EQ(resources->NativePath(), contents / "Resources");

  for (const char* executable : {"", "/tesmora"}) {
    backend_.executable = executable;
    EXPECT_EQ(GetApplicationBundleResources(), nullptr) << '"' << executable << '"';
  }
}

TEST_F(BackendFilesTest, OpenAsPictureLoadsReadableFilesOnly) {
  // The signature and header of a 3 x 2 PNG picture.
  const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x03\0\0\0\x02\x08\x06\0\0\0"s;
  WriteFile(dir_ / "picture.png", png);
  auto picture = Item("picture.png")->OpenAsPicture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), 3);
  EXPECT_EQ(picture->Height(), 2);

  WriteFile(dir_ / "text.png", "not a picture");
  EXPECT_EQ(Item("text.png")->OpenAsPicture(), nullptr);
  // Counted after text.png, which did reach the backend; the folder and the missing file must not.
  const int readsBefore = backend_.pictureFilesRead;
  fs::create_directory(dir_ / "folder.png");
  EXPECT_EQ(Item("folder.png")->OpenAsPicture(), nullptr);
  EXPECT_EQ(Item("missing.png")->OpenAsPicture(), nullptr);
  EXPECT_EQ(backend_.pictureFilesRead, readsBefore) << "only files reach the backend";
}

}  // namespace
