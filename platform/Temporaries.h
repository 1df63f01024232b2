// Temporary items, files or folders, that a writer makes beside what it
// writes and holds locked (flock) from their creation until it is done with
// them. The kernel drops a lock when its process ends, however it ends, so a
// temporary that can be locked at once was left by a writer that died.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace platform::temporaries {

// The letters and digits after a temporary's prefix, as many as mkstemp and
// mkdtemp put there.
constexpr std::size_t kLetters = 6;

// Locks fd, open on the temporary just made at path, for as long as it stays
// open. False when a cleaner took the new item for a dead writer's before the
// lock and removed it (or is removing it): the writer then makes another.
bool LockNew(int fd, const std::filesystem::path& path);

enum class Kind { File, Folder };

// Removes from folder every temporary named prefix + letters that is of the
// kind (a link or any other item is left alone) and that no process holds
// locked; a folder goes with everything in it, following no link.
void RemoveStale(const std::filesystem::path& folder, std::string_view prefix, Kind kind);

}  // namespace platform::temporaries
