#pragma once
// The commands of zandrictl as a function of their arguments, so the tool and its
// tests run the same code: the tests against an emulated bus in the same process.
#include "devices/DeviceTables.h"
#include "hid/ReportProtocol.h"

#include <functional>
#include <string>
#include <vector>

namespace devices {
class DeviceSession;
} // namespace devices

namespace zandrictl {

// Exit codes scripts can tell apart.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // no such profile or rule, a file that cannot be read or written
inline constexpr int kExitUsage = 2; // bad arguments
inline constexpr int kExitNoDevice = 3; // no such device attached
inline constexpr int kExitNoAnswer = 4; // the device did not answer, or refused the command
inline constexpr int kExitDenied = 5; // the device exists but this user may not open it

struct Result {
    int code = kExitOk;
    std::string out; // for stdout: text, or one JSON document with --json
    std::string err; // for stderr: one line per error
    bool busy = false; // the devices were held by another process (not carried over the socket)
};

// The running program, which owns the devices while it runs: the commands change
// the profile files and leave the device writes to it.
class DeviceOwner {
public:
    virtual ~DeviceOwner() = default;
    // Whether the program has a device of the family attached.
    virtual bool Attached(const std::string& family) = 0;
    // What the attached device told about itself.
    virtual hid::proto::DeviceInfo Info(const std::string& family) = 0;
    // The family's profile files (the selection included) changed: load them into the
    // window and write them to the device, as a profile the user chose.
    virtual void ProfileChanged(const std::string& family) = 0;
    // Runs fn on the session of the family's attached device, after the work the program
    // queued for it before, and waits for it. False when none is attached or it went away.
    virtual bool RunOnSession(const std::string& family, const std::function<void(devices::DeviceSession&)>& fn) = 0;
    // The family's profile files changed and the device already has them: the program shows
    // them (the selection included) without writing them again.
    virtual void ProfileWritten(const std::string& family) = 0;
    // A macro called name was added to the family's macro list.
    virtual void MacroAdded(const std::string& family, const std::string& name) = 0;
    // The interfaces the program has attached, as its tiles show them.
    virtual std::vector<devices::DeviceSlot> ConnectedSlots() = 0;
};

// args without the program name. "--simulate" is the caller's business (it
// chooses the HID backend) and is skipped here. Without an owner the commands
// open the devices themselves.
Result Run(const std::vector<std::string>& args, DeviceOwner* owner = nullptr);

// --- the program's per-user socket ------------------------------------------------------

// $XDG_RUNTIME_DIR (or <tmp>/zandri-<uid>) + "/" + $ZANDRI_INSTANCE_NAME (or the
// program's own name): where the running program listens.
std::string ProgramSocketPath();

// One request line ("ctl " + JSON array of the arguments) and its answer line.
// One owner per device: the program holds this lock for as long as it runs, and a tool
// holds it while it has a device open, so two processes never write to one device at once.
// Beside the program's socket (ProgramSocketPath() + ".lock"), so one instance name, one lock.
std::string DeviceLockPath();
class DeviceLock {
public:
    DeviceLock() = default;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
    ~DeviceLock();
    // Waits up to timeoutMs for another holder; false when it kept the lock that long.
    // Without a folder to lock in it goes ahead (true).
    bool Take(int timeoutMs);

private:
    int fd_ = -1;
};

std::string EncodeRequest(const std::vector<std::string>& args);
// False for anything that is not a JSON array of strings after "ctl ".
bool DecodeRequest(const std::string& line, std::vector<std::string>& args);
std::string EncodeReply(const Result& r);
bool DecodeReply(const std::string& line, Result& r);

// Commands that go to the running program when there is one (the others run here).
bool GoesToProgram(const std::vector<std::string>& args);

enum class Sent { NoProgram, Answered, NoAnswer };
// Sends the command to the running program, waiting at most timeoutMs for its answer.
// NoProgram when nobody listens on a socket of this user's.
Sent SendToProgram(const std::vector<std::string>& args, int timeoutMs, Result& r);

std::string UsageText();

} // namespace zandrictl
