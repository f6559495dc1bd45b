#pragma once
// Starts a downloaded installer without a shell and watches it until it ends. What
// the server offers for this platform is a native package, a script or a program;
// a package is handed to the system's package installer, the others run as they are.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class InstallerKind { Unknown, DebianPackage, Script, Program };

// Decided by the file's first bytes, never by its name.
InstallerKind DetectInstallerKind(const std::string& path);

struct InstallerPlan {
    enum class Problem { None, UnknownKind, NoPackageInstaller };
    Problem problem = Problem::UnknownKind;
    std::string program; // absolute path of what is executed
    std::vector<std::string> arguments;
    // The exit status is the only report (a package installer); a script or program
    // is expected to report through the updater's progress message.
    bool judgedByExit = false;
    bool Possible() const { return problem == Problem::None; }
};

// How path is started on this machine. findProgram maps a program name to its path in
// PATH ("" when missing); asRoot: the program runs as the superuser (no pkexec needed).
InstallerPlan PlanInstaller(const std::string& path, InstallerKind kind, bool asRoot,
                            const std::function<std::string(const std::string&)>& findProgram);

class IInstallerLauncher {
public:
    enum class Result { Started, CannotStart, FailedToStart };
    // succeeded: ended normally with status 0. judgedByExit as in InstallerPlan.
    using ExitHandler = std::function<void(bool succeeded, bool judgedByExit)>;
    virtual ~IInstallerLauncher() = default;
    // visible: the installer brings a window of its own (the desktop decides; nothing is
    // hidden on Linux). onExit runs on the calling thread's event loop once it ended;
    // it is never called when the result is not Started.
    virtual Result Start(const std::string& path, bool visible, ExitHandler onExit) = 0;
};

// The real launcher (Qt's process class, on the thread that calls Start).
std::unique_ptr<IInstallerLauncher> MakeProcessLauncher();

} // namespace platform
