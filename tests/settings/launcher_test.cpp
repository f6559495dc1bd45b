// Starting what the update server offers: the kind of file by its first bytes, what
// on this machine starts it, and a real process watched until it ends.
#include "app/AppTestSupport.h"
#include "platform/installer/InstallerLauncher.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include <fstream>

using platform::InstallerKind;
using platform::InstallerPlan;

namespace {

// Writes the bytes as given in binary mode; the unnamed stream is flushed and closed at the end of
// the statement, so the file is complete when the path is returned.
std::string Write(const QTemporaryDir& dir, const std::string& name, const std::string& bytes) {
    const std::string path = dir.path().toStdString() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The kind comes from the file's first bytes, not from its name: each name below suggests another
// kind than the one expected, and a path with no file behind it is Unknown.
TEST(InstallerLauncher, KindsAndWhatStartsThem) {
    QTemporaryDir dir;
    EXPECT_EQ(platform::DetectInstallerKind(Write(dir, "a.deb", "!<arch>\ndebian-binary   1")),
              InstallerKind::DebianPackage);
    EXPECT_EQ(platform::DetectInstallerKind(Write(dir, "a.exe", "#!/bin/sh\n")), InstallerKind::Script);
    EXPECT_EQ(platform::DetectInstallerKind(Write(dir, "a.sh",
                                                  std::string("\x7f"
                                                              "ELF\2\1\1",
                                                              7))),
              InstallerKind::Program);
    EXPECT_EQ(platform::DetectInstallerKind(Write(dir, "a.msi", "MZ\x90")), InstallerKind::Unknown);
    EXPECT_EQ(platform::DetectInstallerKind(dir.path().toStdString() + "/none"), InstallerKind::Unknown);

    // find(apt, pkexec) builds a program lookup that knows only the enabled tools, at fixed paths;
    // an empty string means the tool was not found.
    auto find = [](bool apt, bool pkexec) {
        return [apt, pkexec](const std::string& name) {
            if (name == "apt-get" && apt) return std::string("/usr/bin/apt-get");
            if (name == "pkexec" && pkexec) return std::string("/usr/bin/pkexec");
            return std::string();
        };
    };
    // Without root (third argument false) the package goes to apt-get through pkexec, and the exit
    // status decides success.
    const InstallerPlan user = PlanInstaller("/t/AP.deb", InstallerKind::DebianPackage, false, find(true, true));
    EXPECT_TRUE(user.Possible() && user.judgedByExit);
    EXPECT_EQ(user.program, "/usr/bin/pkexec");
    EXPECT_EQ(user.arguments, (std::vector<std::string>{"/usr/bin/apt-get", "install", "--yes", "/t/AP.deb"}));
    // As root apt-get runs directly; a missing apt-get, or a missing pkexec when not root, leaves
    // no plan, and both are reported as NoPackageInstaller.
    const InstallerPlan root = PlanInstaller("/t/AP.deb", InstallerKind::DebianPackage, true, find(true, false));
    EXPECT_EQ(root.program, "/usr/bin/apt-get");
    EXPECT_EQ(PlanInstaller("/t/AP.deb", InstallerKind::DebianPackage, false, find(true, false)).problem,
              InstallerPlan::Problem::NoPackageInstaller);
    EXPECT_EQ(PlanInstaller("/t/AP.deb", InstallerKind::DebianPackage, true, find(false, true)).problem,
              InstallerPlan::Problem::NoPackageInstaller);
    // A script is run as itself with no arguments, and its exit status does not judge it.
    const InstallerPlan script = PlanInstaller("/t/fw.sh", InstallerKind::Script, false, find(false, false));
    EXPECT_TRUE(script.Possible());
    EXPECT_FALSE(script.judgedByExit);
    EXPECT_EQ(script.program, "/t/fw.sh");
    EXPECT_TRUE(script.arguments.empty());
    // An unknown kind stays impossible even with every tool available.
    EXPECT_EQ(PlanInstaller("/t/x", InstallerKind::Unknown, true, find(true, true)).problem,
              InstallerPlan::Problem::UnknownKind);
}

// The file itself is executed (no shell reads a command line) and watched until it ends.
TEST(InstallerLauncher, ProcessIsWatchedUntilItEnds) {
    QTemporaryDir dir;
    auto launcher = platform::MakeProcessLauncher();
    // Each case gives the file, what Start must return and the success the exit callback must
    // report. The first script leaves "$0.ran" beside itself as proof that it ran; the last has a
    // shell command in its name, which would create "injected" if a shell read the name.
    const struct {
        std::string file;
        platform::IInstallerLauncher::Result result;
        bool succeeded;
    } cases[] = {
        {Write(dir, "ok", "#!/bin/sh\necho > \"$0.ran\"\nexit 0\n"), platform::IInstallerLauncher::Result::Started,
         true},
        {Write(dir, "fails", "#!/bin/sh\nexit 3\n"), platform::IInstallerLauncher::Result::Started, false},
        {Write(dir, "no-interpreter", "#!/nonexistent/sh\n"), platform::IInstallerLauncher::Result::FailedToStart,
         false},
        {Write(dir, "unknown", "PK\3\4zip"), platform::IInstallerLauncher::Result::CannotStart, false},
        {Write(dir, "odd name; touch injected", "#!/bin/sh\nexit 0\n"), platform::IInstallerLauncher::Result::Started,
         true},
    };
    for (const auto& c : cases) {
        // judged starts as true so that a callback passing false shows.
        int ended = 0;
        bool succeeded = false, judged = true;
        const auto result = launcher->Start(c.file, false, [&](bool ok, bool byExit) {
            ++ended;
            succeeded = ok;
            judged = byExit;
        });
        EXPECT_EQ(result, c.result) << c.file;
        // A process that never started must never call back; 20 ms of pumping gives a stray call
        // time to show.
        if (result != platform::IInstallerLauncher::Result::Started) {
            apptest::Pump(20);
            EXPECT_EQ(ended, 0) << c.file;
            continue;
        }
        // Waits until exactly one call has arrived.
        ASSERT_TRUE(apptest::WaitFor([&] { return ended == 1; })) << c.file;
        EXPECT_EQ(succeeded, c.succeeded) << c.file;
        EXPECT_FALSE(judged) << c.file; // a script must report; its exit status alone is not success
    }
    // Only the first case writes a .ran file, and no case may create "injected".
    EXPECT_TRUE(QFile::exists(QString::fromStdString(cases[0].file + ".ran")));
    EXPECT_FALSE(QFile::exists(dir.path() + "/injected"));
}

} // namespace
