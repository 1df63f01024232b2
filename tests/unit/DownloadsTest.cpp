/*
 * Tests the download helpers in platform::downloads. The pure functions turn a suggested name into
 * a plain file name, number a name that clashes, and choose the downloads folder. ScratchFolder
 * makes a private folder for one download and removes it with everything inside.
 * RemoveStaleScratchFolders clears such folders once their owner process is dead, and
 * MoveToFreeName moves a finished file to the first unused name. Each file-system test works in a
 * fresh temporary directory, which the fixture removes. In the stale-folder test the order
 * matters: live folders, including one held by a forked child, exist before the cleanup runs.
 */
#include "platform/Downloads.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Fixture.h"

namespace {

using namespace platform::downloads;
using testing_support::MakeTempDir;
using testing_support::ReadFile;
using testing_support::WriteFile;
namespace fs = std::filesystem;

// Concatenates text times times, so a count of zero or less gives an empty string; the cases use
// it to build long multibyte names.
std::string Repeat(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// Only the last path component is kept, and both '/' and '\\' count as separators. Leading dots
// and spaces and trailing spaces are trimmed, and control bytes (DEL, ESC, C1) are dropped while
// other non-ASCII text stays; an empty result becomes "download". Length is capped at 255 bytes
// with the extension kept: 300 'a' plus ".pdf" becomes 251 + 4 = 255, and 200 two-byte é plus
// ".txt" becomes 125 × 2 + 4 = 254, because 126 would give 256. An over-long extension is cut from
// the end instead.
TEST(DownloadsTest, FileNameIsAPlainNameFromTheSuggestedOne) {
  struct Case {
    std::string suggested, expected;
  };
  const Case cases[] = {
      {"notes.txt", "notes.txt"},
      {"report 2024.pdf", "report 2024.pdf"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\setup.exe", "setup.exe"},
      {"folder/", "download"},
      {"", "download"},
      {".", "download"},
      {"..", "download"},
      {" . . ", "download"},
      {". .profile ", "profile"},
      {"...tar.gz", "tar.gz"},
      {"re\nport\t.pdf\r", "report.pdf"},
      {"a\x7f" "b\x1b[31m", "ab[31m"},
      {"a\xc2\x85" "b\xc2\x9f", "ab"},                   // C1 controls
      {"caf\xc3\xa9\xc2\xa0menu.txt", "caf\xc3\xa9\xc2\xa0menu.txt"},  // é and a no-break space stay
      {"x/\n../.y", "y"},
      {std::string(300, 'a') + ".pdf", std::string(251, 'a') + ".pdf"},
      // Shortened between two characters, never inside one.
      {Repeat("\xc3\xa9", 200) + ".txt", Repeat("\xc3\xa9", 125) + ".txt"},
      {"a." + std::string(300, 'x'), "a." + std::string(253, 'x')},
  };
  // The input is printed in quotes so that leading or trailing spaces in a failing case are
  // visible.
  for (const Case& c : cases) EXPECT_EQ(DownloadFileName(c.suggested), c.expected) << '"' << c.suggested << '"';
}

// n = 0 returns the name unchanged; otherwise " (n)" goes before the extension, which may be a
// double one like .tar.gz. A dot part holding a space, or 40 characters long, counts as no
// extension, so the number goes at the end. To stay within 255 bytes the stem shrinks by the four
// bytes of " (1)": 251 becomes 247.
TEST(DownloadsTest, VariantsNumberTheNameBeforeItsExtension) {
  struct Case {
    std::string name;
    unsigned n;
    std::string expected;
  };
  const Case cases[] = {
      {"notes.txt", 0, "notes.txt"},
      {"notes.txt", 1, "notes (1).txt"},
      {"notes.txt", 12, "notes (12).txt"},
      {"README", 2, "README (2)"},
      {"archive.tar.gz", 1, "archive (1).tar.gz"},
      {"BACKUP.TAR.XZ", 3, "BACKUP (3).TAR.XZ"},
      {"tar.gz", 1, "tar (1).gz"},
      {"my.report.pdf", 1, "my.report (1).pdf"},
      {"v2. final draft", 1, "v2. final draft (1)"},
      {"a." + std::string(40, 'x'), 1, "a." + std::string(40, 'x') + " (1)"},
      {std::string(251, 'a') + ".pdf", 1, std::string(247, 'a') + " (1).pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(DownloadNameVariant(c.name, c.n), c.expected) << c.name << ' ' << c.n;
}

// An absolute configured folder is used with its trailing slash dropped. An empty or relative one,
// or home under any spelling ("/home/u/./", "/home/x/../u"), falls back to home/Downloads.
TEST(DownloadsTest, FolderIsTheConfiguredOneUnlessThatIsHome) {
  struct Case {
    fs::path configured, home, expected;
  };
  const Case cases[] = {
      {"/home/u/Fetched", "/home/u", "/home/u/Fetched"},
      {"/home/u/Fetched/", "/home/u", "/home/u/Fetched"},
      {"/data/downloads", "/home/u", "/data/downloads"},
      {"", "/home/u", "/home/u/Downloads"},
      {"/home/u", "/home/u", "/home/u/Downloads"},
      {"/home/u/", "/home/u", "/home/u/Downloads"},
      {"/home/u/./", "/home/u/", "/home/u/Downloads"},
      {"/home/x/../u", "/home/u", "/home/u/Downloads"},
      {"Fetched", "/home/u", "/home/u/Downloads"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DownloadsFolder(c.configured, c.home), c.expected) << c.configured << " in " << c.home;
}

// Each test gets its own temporary directory. The error_code overload of remove_all keeps a failed
// cleanup from throwing out of the destructor.
class DownloadsFilesTest : public ::testing::Test {
 protected:
  ~DownloadsFilesTest() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The names are sorted so that comparisons do not depend on the order the directory lists them
  // in.
  std::vector<std::string> Listing(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  const fs::path dir_ = MakeTempDir();
};

// A symlink to home counts as home, so the comparison looks at the files the paths name and not
// just at their text.
TEST_F(DownloadsFilesTest, FolderThatIsHomeByAnotherPathIsHome) {
  fs::create_directories(dir_ / "home");
  fs::create_directory_symlink(dir_ / "home", dir_ / "link");
  EXPECT_EQ(DownloadsFolder(dir_ / "link", dir_ / "home"), dir_ / "home" / "Downloads");
}

// Make creates the missing parents, and every call gives a new, distinct child of folder with mode
// 0700.
TEST_F(DownloadsFilesTest, ScratchFolderIsNewPrivateAndGoesWithWhatItHolds) {
  std::error_code error;
  const fs::path folder = dir_ / "missing" / "Downloads";
  ScratchFolder first = ScratchFolder::Make(folder, error);
  ASSERT_FALSE(error) << error.message();
  ScratchFolder second = ScratchFolder::Make(folder, error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_NE(first.Path(), second.Path());
  for (const ScratchFolder* scratch : {&first, &second}) {
    EXPECT_EQ(scratch->Path().parent_path(), folder);
    EXPECT_TRUE(fs::is_directory(scratch->Path()));
    struct stat status {};
    ASSERT_EQ(stat(scratch->Path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << scratch->Path();
  }

  const fs::path firstPath = first.Path(), secondPath = second.Path();
  WriteFile(firstPath / "download", "half");
  WriteFile(secondPath / "download.part" / "deeper", "half");
  // Remove deletes the folder with its contents and leaves Path empty.
  first.Remove();
  EXPECT_EQ(first.Path(), fs::path());
  // A move hands the folder over without removing it; only the destruction of its last holder
  // removes it.
  ScratchFolder moved = std::move(second);
  EXPECT_EQ(moved.Path(), secondPath);
  EXPECT_TRUE(fs::exists(secondPath)) << "a move is no removal";
  { ScratchFolder gone = std::move(moved); }
  // `gone`, destroyed at the end of its scope just above, removed the second folder, so both
  // scratch folders are gone while folder itself remains.
  EXPECT_EQ(Listing(folder), std::vector<std::string>{});

  // When a regular file stands where the folder should be, Make returns an empty path, sets error
  // and leaves the file untouched.
  WriteFile(dir_ / "file", "in the way");
  EXPECT_EQ(ScratchFolder::Make(dir_ / "file", error).Path(), fs::path());
  EXPECT_TRUE(error);
  EXPECT_EQ(ReadFile(dir_ / "file"), "in the way");
}

// The web engine writes the download by path from a process of its own and,
// once cancelled, deletes its files there while the folder is being removed:
// a writer that makes and deletes a file there as fast as it can stands for
// it. Nothing may stay, however their steps interleave.
TEST_F(DownloadsFilesTest, ScratchFolderGoesWhileAnotherWriterMakesAndDeletesFilesInIt) {
  const fs::path folder = dir_ / "Downloads";
  // The removal is repeated 100 times to make many different interleavings with the writer likely.
  for (int round = 0; round < 100; ++round) {
    std::error_code error;
    ScratchFolder scratch = ScratchFolder::Make(folder, error);
    ASSERT_FALSE(error) << error.message();
    const fs::path file = scratch.Path() / "download";
    std::atomic<int> made{0};
    std::atomic<bool> stop{false};
    // Creates the file exclusively, then unlinks it, in a tight loop, so entries keep appearing
    // inside the folder while it is being removed.
    std::thread writer([&] {
      while (!stop) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
          ::close(fd);
          ++made;
        }
        ::unlink(file.c_str());
      }
    });
    while (made < 2) std::this_thread::yield();
    // Waiting for two creations ensures the writer is already working inside the folder when
    // Remove starts.
    scratch.Remove();
    // stop is set only after Remove returns, so the writer races the whole removal.
    stop = true;
    writer.join();
    // The parent must be empty even though the writer may have recreated its file during the
    // removal.
    ASSERT_EQ(Listing(folder), std::vector<std::string>{}) << "round " << round;
  }
}

// What a process killed while downloading leaves goes; what a live one holds,
// here or in another process, and whatever else is in the folder stay.
TEST_F(DownloadsFilesTest, StaleScratchFoldersGoAndNothingElse) {
  const fs::path folder = dir_ / "Downloads";
  std::error_code error;
  ScratchFolder live = ScratchFolder::Make(folder, error);
  ASSERT_FALSE(error) << error.message();
  WriteFile(live.Path() / "download", "being written here");

  // The child reports its folder name over this pipe once the folder exists.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child makes and fills its own scratch folder and reports its name. It then waits forever,
  // standing for a live owner in another process.
  if (child == 0) {
    std::error_code childError;
    ScratchFolder own = ScratchFolder::Make(folder, childError);
    if (!childError) WriteFile(own.Path() / "download", "being written there");
    const std::string name = own.Path().filename().string() + "\n";
    (void)!write(ready[1], name.data(), name.size());
    for (;;) pause();  // until killed, its folder never removed
  }
  // Killed at the end, also when the test fails early.
  std::unique_ptr<const pid_t, void (*)(const pid_t*)> reaper(&child, [](const pid_t* pid) {
    // Kills the child and reaps it. unique_ptr runs this once, either at reset() below or at scope
    // exit, and not again after a reset.
    if (kill(*pid, SIGKILL) == 0) waitpid(*pid, nullptr, 0);
  });
  std::string childName;
  // Reads one byte at a time until the newline the child sends after its name.
  for (char c; read(ready[0], &c, 1) == 1 && c != '\n';) childName.push_back(c);
  ::close(ready[0]);
  ::close(ready[1]);
  // If the child's Make failed, its empty path has an empty filename and only the newline arrives.
  ASSERT_FALSE(childName.empty()) << "the other process could not make its folder";

  // A dead owner's folder, with links inside that lead out of it.
  const fs::path stale = folder / ".tesmora-download-Dead01";
  // This name matches the scratch-folder pattern, but no process owns it.
  WriteFile(stale / "download", "half");
  WriteFile(stale / "sub" / "download.part", "half");
  WriteFile(dir_ / "outside" / "keep", "mine");
  fs::create_directory_symlink(dir_ / "outside", stale / "to-folder");
  fs::create_symlink(dir_ / "outside" / "keep", stale / "sub" / "to-file");
  // Near misses, a file and a link named like a scratch folder.
  const std::vector<std::string> others = {
      ".tesmora-download-notes", ".tesmora-download-abcdefg", ".tesmora-download-abc-de", ".tesmora-download-",
      "x.tesmora-download-abcdef", "tesmora-download-abcdef", ".Tesmora-download-abcdef", ".tesmora-abcdef"};
  // Each near miss differs from a real scratch name in its prefix, the prefix's case, or the
  // length or characters of the suffix, and must survive the cleanup.
  for (const std::string& name : others) WriteFile(folder / name / "download", "mine");
  // A regular file and a directory symlink that carry a matching name are not scratch folders and
  // stay; the link's target stays too.
  WriteFile(folder / ".tesmora-download-file00", "mine");
  WriteFile(dir_ / "target" / "download", "mine");
  fs::create_directory_symlink(dir_ / "target", folder / ".tesmora-download-linked");

  RemoveStaleScratchFolders(folder);
  std::vector<std::string> expected = others;
  expected.insert(expected.end(), {".tesmora-download-file00", ".tesmora-download-linked",
                                   live.Path().filename().string(), childName});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(folder), expected) << "the dead owner's folder goes, the live owners' stay";
  EXPECT_EQ(ReadFile(live.Path() / "download"), "being written here");
  EXPECT_EQ(ReadFile(folder / childName / "download"), "being written there");
  EXPECT_EQ(ReadFile(dir_ / "outside" / "keep"), "mine");
  EXPECT_EQ(ReadFile(dir_ / "target" / "download"), "mine");
  for (const std::string& name : others) EXPECT_EQ(ReadFile(folder / name / "download"), "mine") << name;

  // Killed, the other process leaves its folder to the next download.
  reaper.reset();
  // Make runs the stale cleanup itself: the dead child's folder goes, while this process's live
  // one stays.
  ScratchFolder next = ScratchFolder::Make(folder, error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_FALSE(fs::exists(folder / childName));
  EXPECT_TRUE(fs::exists(live.Path() / "download"));
}

// A file, a second file, a directory and a dangling symlink all count as taken, so the first free
// name is "notes (4).txt". The dangling link is taken as it is, not followed.
TEST_F(DownloadsFilesTest, MoveTakesTheFirstFreeNameAndReplacesNothing) {
  const fs::path folder = dir_ / "Downloads";
  WriteFile(folder / "notes.txt", "first");
  WriteFile(folder / "notes (1).txt", "second");
  fs::create_directory(folder / "notes (2).txt");
  fs::create_symlink(folder / "nowhere", folder / "notes (3).txt");
  WriteFile(dir_ / "scratch" / "download", "new");

  std::error_code error;
  EXPECT_EQ(MoveToFreeName(dir_ / "scratch" / "download", folder, "notes.txt", error), folder / "notes (4).txt");
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(ReadFile(folder / "notes (4).txt"), "new");
  EXPECT_EQ(ReadFile(folder / "notes.txt"), "first");
  EXPECT_EQ(ReadFile(folder / "notes (1).txt"), "second");
  EXPECT_TRUE(fs::is_directory(folder / "notes (2).txt"));
  EXPECT_TRUE(fs::is_symlink(folder / "notes (3).txt"));
  EXPECT_FALSE(fs::exists(folder / "nowhere")) << "the move followed a dangling link";
  // The source has been moved away, so the scratch folder is empty.
  EXPECT_EQ(Listing(dir_ / "scratch"), std::vector<std::string>{});

  WriteFile(dir_ / "scratch" / "download", "other");
  // A free name is used unchanged, with no number.
  EXPECT_EQ(MoveToFreeName(dir_ / "scratch" / "download", folder, "report.pdf", error), folder / "report.pdf");
  EXPECT_EQ(ReadFile(folder / "report.pdf"), "other");
}

TEST_F(DownloadsFilesTest, MoveThatCannotHappenSaysWhy) {
  std::error_code error;
  EXPECT_EQ(MoveToFreeName(dir_ / "missing", dir_, "x.txt", error), fs::path());
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);

  WriteFile(dir_ / "file", "kept");
  EXPECT_EQ(MoveToFreeName(dir_ / "file", dir_ / "no-folder", "x.txt", error), fs::path());
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_EQ(ReadFile(dir_ / "file"), "kept");
}

}  // namespace
