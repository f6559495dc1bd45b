/*
 * Works out how a downloaded installer is run and then runs it. DetectInstallerKind sorts a file
 * by its first bytes. PlanInstaller turns that kind into a program and its arguments: scripts and
 * programs run directly, while a package goes to apt-get, through pkexec unless the process is
 * already root. ProcessLauncher renames and marks the file, asks for a plan, and starts a QProcess
 * owned by a hidden QObject. It reports the exit through the handler on the caller's event loop.
 */
#include "platform/installer/InstallerLauncher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform {

// Reads at most 32 bytes; n bounds every comparison, so an empty, short or unreadable file comes
// out as Unknown.
InstallerKind DetectInstallerKind(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[32] = {};
    in.read(head, sizeof head);
    const auto n = static_cast<size_t>(in.gcount());
    auto starts = [&](const char* magic, size_t length) {
        return n >= length && std::memcmp(head, magic, length) == 0;
    };
    // The 8-byte ar header "!<arch>\n" followed by a first member named debian-binary, 21 bytes in
    // all.
    if (starts("!<arch>\ndebian-binary", 21)) return InstallerKind::DebianPackage;
    if (starts("#!", 2)) return InstallerKind::Script;
    // The literal is split so the hex escape \x7f does not swallow the hex digits E and F that
    // follow.
    if (starts("\x7f"
               "ELF",
               4))
        return InstallerKind::Program;
    return InstallerKind::Unknown;
}

InstallerPlan PlanInstaller(const std::string& path, InstallerKind kind, bool asRoot,
                            const std::function<std::string(const std::string&)>& findProgram) {
    InstallerPlan plan;
    switch (kind) {
    case InstallerKind::Unknown: plan.problem = InstallerPlan::Problem::UnknownKind; return plan;
    case InstallerKind::Script:
    case InstallerKind::Program:
        plan.problem = InstallerPlan::Problem::None;
        plan.program = path;
        return plan;
    case InstallerKind::DebianPackage: break;
    }
    // Only a package reaches this point, so only a package is judged by its exit status.
    plan.judgedByExit = true;
    const std::string apt = findProgram ? findProgram("apt-get") : std::string();
    // With no findProgram, apt stays empty and the plan fails; pkexec is looked up only when it is
    // needed.
    const std::string pkexec = asRoot || !findProgram ? std::string() : findProgram("pkexec");
    // Example: not root, apt-get found, pkexec missing gives NoPackageInstaller; as root only
    // apt-get is needed.
    if (apt.empty() || (!asRoot && pkexec.empty())) {
        plan.problem = InstallerPlan::Problem::NoPackageInstaller;
        return plan;
    }
    plan.problem = InstallerPlan::Problem::None;
    // The package manager asks for the user's password through the desktop's agent.
    if (asRoot) {
        plan.program = apt;
        plan.arguments = {"install", "--yes", path};
    } else {
        plan.program = pkexec;
        // pkexec runs apt-get by the full path found, e.g. pkexec /usr/bin/apt-get install --yes
        // /tmp/x.deb.
        plan.arguments = {apt, "install", "--yes", path};
    }
    return plan;
}

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// An empty QString comes back when nothing is found, which gives the "" that PlanInstaller treats
// as missing.
std::string FindInPath(const std::string& name) {
    return QStandardPaths::findExecutable(QString::fromStdString(name)).toStdString();
}

class ProcessLauncher : public IInstallerLauncher {
public:
    // Every QProcess is made a child of context_ so the destructor can find them all.
    ProcessLauncher() : context_(std::make_unique<QObject>()) {}
    ~ProcessLauncher() override {
        // Nobody is told any more. An installer still at work is left to finish: a
        // firmware update cut off half way could leave a device unusable.
        for (QProcess* p : context_->findChildren<QProcess*>()) {
            // Dropping the connection keeps onExit from running after the launcher is gone.
            // Running processes lose their parent, so deleting context_ does not destroy them;
            // finished ones go with it.
            p->disconnect();
            if (p->state() != QProcess::NotRunning) p->setParent(nullptr);
        }
    }

    Result Start(const std::string& path, bool, ExitHandler onExit) override {
        std::string file = path;
        const InstallerKind kind = DetectInstallerKind(file);
        // The file on disk is renamed, so the installer runs under a name that differs from path.
        if (kind == InstallerKind::DebianPackage && !EndsWith(file, ".deb")) {
            // The package manager takes a local file only by its ".deb" name.
            std::error_code ec;
            std::filesystem::rename(file, file + ".deb", ec);
            if (ec) return Result::FailedToStart;
            file += ".deb";
        }
        // Scripts and programs are executed directly, so the owner needs the execute bit.
        if (kind == InstallerKind::Script || kind == InstallerKind::Program) ::chmod(file.c_str(), 0700);
        const InstallerPlan plan = PlanInstaller(file, kind, ::geteuid() == 0, FindInPath);
        if (!plan.Possible()) return Result::CannotStart;

        auto* process = new QProcess(context_.get());
        process->setProgram(QString::fromStdString(plan.program));
        QStringList args;
        for (const std::string& a : plan.arguments) args << QString::fromStdString(a);
        process->setArguments(args);
        // No standard stream is connected, so the installer cannot prompt on a terminal and its
        // output is discarded.
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        const bool judged = plan.judgedByExit;
        QObject::connect(process, &QProcess::finished, context_.get(),
                         [process, onExit, judged](int code, QProcess::ExitStatus status) {
                             // The process object deletes itself later, once control is back in
                             // the event loop, rather than inside its own signal.
                             process->deleteLater();
                             if (onExit) onExit(status == QProcess::NormalExit && code == 0, judged);
                         });
        process->start();
        // Blocks for up to 5000 ms. On failure it disconnects first, so onExit never runs for a
        // result other than Started.
        if (!process->waitForStarted(5000)) {
            process->disconnect();
            delete process;
            return Result::FailedToStart;
        }
        return Result::Started;
    }

private:
    std::unique_ptr<QObject> context_;
};

} // namespace

std::unique_ptr<IInstallerLauncher> MakeProcessLauncher() { return std::make_unique<ProcessLauncher>(); }

} // namespace platform
