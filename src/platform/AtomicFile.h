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

// Write-behind for saves the UI thread must not wait for: queues the bytes for
// WriteFileAtomic on the program's file-writer thread and returns at once. Writes
// happen in the order they were queued; a write queued right after one for the
// same path replaces it. ReadWholeFile sees a queued write at once. A failed
// write raises a NotWritable notice (FileNotices.h).
void WriteFileBehind(const std::string& path, std::string bytes);
// Waits until every write queued so far has been done (at exit, and before a
// reader outside this process looks at the files). False when timeoutMs passed first.
bool FlushFileWrites(int timeoutMs = -1);

// Test seam: when set, WriteFileAtomic stops after writing the temporary file
// (as a crash between write and rename would) and returns false.
void SetAtomicWriteCrashForTests(bool crash);

} // namespace platform
