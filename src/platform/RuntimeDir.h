#pragma once
// The per-user folder that holds the program's socket and locks, and locks opened in it.
// Without $XDG_RUNTIME_DIR that folder sits in the shared temporary folder, where another
// user may have made it first or planted links in it: only a folder that is ours, private
// and not a link is used, and no lock is ever opened through a link.
#include <sys/types.h>

#include <string>

namespace platform {

struct RuntimeDirPlaces {
    std::string xdgRuntimeDir; // empty: unset
    std::string tempDir; // $TMPDIR or /tmp
    std::string homeDir; // for the last resort, <home>/.cache/zandri-<uid>
    uid_t uid = 0;
};

// The places of this process: its environment and effective user.
RuntimeDirPlaces CurrentRuntimeDirPlaces();

// True when path is a directory that is not a link, belongs to uid and gives nobody else
// any access. With create, a missing folder is made 0700 and one of ours with a wider mode
// is narrowed. why, when given, says what is wrong.
bool UsePrivateDir(const std::string& path, uid_t uid, bool create, std::string* why = nullptr);

// $XDG_RUNTIME_DIR when it is a private folder of uid; else <temp>/zandri-<uid>; else (that
// name belongs to someone else or is a link) <home>/.cache/zandri-<uid>. Empty when none of
// them can be used; why then says so.
std::string PrivateRuntimeDirFor(const RuntimeDirPlaces& places, std::string* why = nullptr);
// The same for this process. Never empty: without a private folder it gives the temporary
// folder's name unchecked (ok false), which every user of it checks again and refuses.
std::string OpenPrivateRuntimeDir(bool* ok = nullptr, std::string* why = nullptr);

// Opens (creating, mode 0600) the lock file at path for flock(). Refuses a file in a folder
// that is not private to this user, a link, anything but a regular file and a file of
// another user: -1 with errno set (ELOOP, EPERM ...).
int OpenLockNoFollow(const std::string& path);

} // namespace platform
