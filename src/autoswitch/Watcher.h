#pragma once
// The watcher: gathers the running processes and the focused window on a thread of its own
// at most every two seconds and hands the facts over when they changed. It never touches a
// control; its owner decides on which thread the facts are used (the main window posts them
// to the UI thread).
#include "autoswitch/AutoRules.h"
#include "platform/Event.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace autoswitch {

inline constexpr int kScanIntervalMs = 2000;
// How long a focus event waits for the rest of its move (see Watcher::Run).
inline constexpr int kFocusSettleMs = 15;
inline constexpr int kFocusSettleRounds = 4;

// Every process of procRoot ("/proc" or a fake tree in tests): the numeric folders, their
// "comm" (without the line end) and their "exe" link. Processes that end while being read,
// and kernel threads without a name, are left out. Sorted by pid.
std::vector<ProcessInfo> ScanProcesses(const std::string& procRoot = "/proc");

// The same scan, cheaper when repeated: the "comm" file of a process seen before stays open
// and is read again in place (opening a /proc file costs several times a read), and a
// process that still has the same name keeps the executable read then. A process that runs
// another program (exec) changes its name and is read in full again; one that ended fails
// the read, so a reused pid is never taken for the old process.
class ProcessScanner {
public:
    // At most this many files stay open, so a machine with thousands of processes does not
    // take the program's descriptors; the rest are opened on every scan.
    static constexpr size_t kMaxOpenFiles = 512;

    explicit ProcessScanner(std::string procRoot = "/proc") : root_(std::move(procRoot)) {}
    ~ProcessScanner();
    ProcessScanner(const ProcessScanner&) = delete;
    ProcessScanner& operator=(const ProcessScanner&) = delete;

    std::vector<ProcessInfo> Scan();
    size_t OpenFiles() const;

    struct Known {
        ProcessInfo info;
        int commFd = -1;
    };

private:
    std::string root_;
    std::vector<Known> known_; // sorted by pid
};

// Where the focused window comes from.
class FocusSource {
public:
    virtual ~FocusSource() = default;
    // The focused window now; stop cuts a wait for the display server short.
    virtual FocusInfo Query(const platform::Event* stop) = 0;
    // Why the focus cannot be known ("" when it can).
    virtual std::string Unavailable() const = 0;
    // What tells us the focus ("X11", "sway IPC", ...; "" for none), for the rules window.
    virtual std::string Name() const { return ""; }
    // Sources that are told of focus changes: a descriptor that becomes readable when the
    // compositor sent something, so the watcher waits on it instead of polling. -1: the
    // source is asked on each scan only.
    virtual int EventFd() const { return -1; }
    // Takes what arrived on EventFd() without blocking; true when the focus may have changed.
    virtual bool ReadEvents() { return false; }
};

// Sources that need the program's event loop (D-Bus on KDE Plasma and GNOME, see
// DesktopFocus.h); each returns null with why set when it cannot be used.
struct DesktopFocusMakers {
    std::function<std::unique_ptr<FocusSource>(std::string&why)> kwin, gnome;
};

// The source the session offers (see FocusChooser.cpp for the order), or one that says
// why the focused window cannot be known here and what the user can do.
std::unique_ptr<FocusSource> MakeFocusSource(const DesktopFocusMakers& desktop = {});
// A source that never knows the focus, with that reason.
std::unique_ptr<FocusSource> MakeNoFocusSource(std::string reason);
// The single sources; each returns null with why set when it cannot be used here.
std::unique_ptr<FocusSource> MakeX11FocusSource(std::string& why);
std::unique_ptr<FocusSource> MakeWlrFocusSource(std::string& why); // wlr-foreign-toplevel
std::unique_ptr<FocusSource> MakeSwayFocusSource(std::string& why, const std::string& socketPath);
// $HYPRLAND_INSTANCE_SIGNATURE's sockets.
std::unique_ptr<FocusSource> MakeHyprlandFocusSource(std::string& why);

class Watcher {
public:
    using Sink = std::function<void(const Facts&)>;
    using Scan = std::function<std::vector<ProcessInfo>()>;

    // sink runs on the watcher's thread, with facts that differ from the ones it had last.
    Watcher(
        Sink sink, std::unique_ptr<FocusSource> focus, Scan scan = [] { return ScanProcesses(); },
        int intervalMs = kScanIntervalMs);
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // The thread body: scans until exit is signalled. Every wait is on exit.
    void Run(const platform::Event& exit);
    // While paused nothing is scanned and nothing handed over; a scan follows the resume.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    // Scans now instead of at the end of the interval (after a resume, or rules edited).
    void Wake() { wake_.Set(); }
    const FocusSource& Focus() const { return *focus_; }
    uint64_t Scans() const { return scans_; }

private:
    Sink sink_;
    std::unique_ptr<FocusSource> focus_;
    Scan scan_;
    int intervalMs_;
    std::atomic<bool> paused_{false};
    std::atomic<uint64_t> scans_{0};
    platform::Event wake_{false, false}; // auto-reset
};

} // namespace autoswitch
