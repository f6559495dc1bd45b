#pragma once
// Whole-file reads and crash-safe writes (temporary file in the same folder,
// flushed, renamed over the target, folder flushed).
#include <optional>
#include <string>

namespace platform {

// The whole file, or nothing when it cannot be opened or read completely.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Writes bytes to path through a new temporary file "<path>.tmp-<pid>-<6 hex>" beside it
// (mode 0666 less the umask, or the existing file's mode), fsync, rename, fsync of the
// folder. First removes temporary files of that pattern in the folder that no live writer
// holds (left by a save that was killed). Safe from several threads, also for one path.
// False on any failure, with errno telling why; the old file is then untouched.
bool WriteFileAtomic(const std::string& path, const std::string& bytes);

// Test seam: when set, WriteFileAtomic stops after writing the temporary file
// (as a crash between write and rename would) and returns false.
void SetAtomicWriteCrashForTests(bool crash);

} // namespace platform
