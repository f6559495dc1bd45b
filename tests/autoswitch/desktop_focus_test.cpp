// The KDE Plasma and GNOME focus sources against stand-ins of their D-Bus side on the
// test's private session bus: a KWin that takes our script (and, acting as the script,
// reports windows), and our GNOME Shell extension's interface.
#include "autoswitch/DesktopFocus.h"
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <mutex>

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Takes the source's events as the watcher's thread would; true once its focus is appId.
bool Sees(autoswitch::FocusSource& s, const std::string& appId, int pid) {
    return WaitFor([&] {
        s.ReadEvents();
        const autoswitch::FocusInfo f = s.Query(nullptr);
        return f.available && f.windowClass == appId && f.pid == pid;
    });
}

} // namespace

// KWin's scripting interface as Plasma 5 has it: the script's object is "/<id>". It keeps
// what it was asked, and runs "the script" by calling back the bus name written in it.
class FakeKWinScripting : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")
public:
    explicit FakeKWinScripting(QDBusConnection bus) : bus_(bus) {}
    std::mutex lock;
    QStringList calls;
    QString script; // the text of the file loadScript was given
public slots:
    Q_SCRIPTABLE int loadScript(const QString& path, const QString& plugin) {
        QFile f(path);
        std::lock_guard g(lock);
        calls << "load " + plugin;
        if (f.open(QIODevice::ReadOnly)) script = QString::fromUtf8(f.readAll());
        return 7;
    }
    Q_SCRIPTABLE bool unloadScript(const QString& plugin) {
        std::lock_guard g(lock);
        calls << "unload " + plugin;
        return true;
    }
    // What the script does inside KWin: callDBus(service, path, interface, "Focus", ...).
    void Report(const QString& name, const QString& cls, const QString& pid) {
        QString service;
        {
            std::lock_guard g(lock);
            const auto m = QRegularExpression("callDBus\\(\"([^\"]+)\", \"([^\"]+)\", \"([^\"]+)\"").match(script);
            if (!m.hasMatch()) return;
            service = m.captured(1);
        }
        QDBusMessage call = QDBusMessage::createMethodCall(service, autoswitch::kKWinReceiverPath,
                                                           autoswitch::kKWinReceiverInterface, "Focus");
        call.setArguments({name, cls, pid});
        bus_.send(call);
    }

private:
    QDBusConnection bus_;
};

class FakeKWinScript : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Script")
public:
    std::atomic<int> runs{0};
public slots:
    Q_SCRIPTABLE void run() { ++runs; }
};

// Our extension's interface inside GNOME Shell.
class FakeShellFocus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zandri.GamingMouse.ShellFocus")
public:
    QString appId = "org.gnome.Nautilus";
    uint pid = 11;
public slots:
    Q_SCRIPTABLE QString Get(uint& pidOut) {
        pidOut = pid;
        return appId;
    }
signals:
    void FocusChanged(const QString& appId, uint pid);
};

namespace {

// KWin's stand-in answers on a thread of its own: the source's start waits for its replies.
class StandIns : public ::testing::Test {
protected:
    void SetUp() override {
        // Made before the thread starts, so the start orders them for the thread sanitizer too
        // (Qt's hand-over of moved objects is invisible to it).
        scripting = new FakeKWinScripting(kwinBus_);
        script = new FakeKWinScript;
        shell = new FakeShellFocus;
        // The extension's stand-in needs no thread: the GNOME source never waits for it.
        scripting->moveToThread(&thread_);
        script->moveToThread(&thread_);
        thread_.start();
    }
    void TearDown() override {
        kwinBus_.unregisterService("org.kde.KWin");
        shellBus_.unregisterService(autoswitch::kShellFocusService);
        thread_.quit();
        thread_.wait();
        // The thread wrote the stand-in's texts under its lock; taking it once more orders
        // those writes before the delete for the thread sanitizer, which cannot see the wait.
        { std::lock_guard g(scripting->lock); }
        delete scripting;
        delete script;
        delete shell;
    }
    bool StartKWin() {
        return kwinBus_.registerObject("/Scripting", scripting, QDBusConnection::ExportScriptableSlots) &&
               kwinBus_.registerObject("/7", script, QDBusConnection::ExportScriptableSlots) &&
               kwinBus_.registerService("org.kde.KWin");
    }
    bool StartShell() {
        return shellBus_.registerObject(autoswitch::kShellFocusPath, shell,
                                        QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllSignals) &&
               shellBus_.registerService(autoswitch::kShellFocusService);
    }
    QStringList Calls() {
        std::lock_guard g(scripting->lock);
        return scripting->calls;
    }

    QThread thread_;
    QDBusConnection kwinBus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-kwin");
    QDBusConnection shellBus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-shell");
    FakeKWinScripting* scripting = nullptr;
    FakeKWinScript* script = nullptr;
    FakeShellFocus* shell = nullptr;
};

TEST_F(StandIns, KWinRunsOurScriptWhichReportsEachActiveWindowUntilWeStop) {
    std::string why;
    EXPECT_EQ(autoswitch::MakeKWinFocusSource(why), nullptr);
    EXPECT_EQ(why, "KWin is not on the session bus");

    ASSERT_TRUE(StartKWin());
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    auto source = autoswitch::MakeKWinFocusSource(why);
    ASSERT_NE(source, nullptr) << why;
    EXPECT_EQ(source->Name(), "KWin script");
    EXPECT_EQ(Calls(), QStringList({"unload zandri-focus", "load zandri-focus"})) << "a leftover goes first";
    EXPECT_EQ(script->runs, 1) << "the Plasma 5 path was found after the Plasma 6 one failed";
    ASSERT_TRUE(QFile::exists(runtime.path() + "/zandri-kwin-focus.js"));
    // The script follows both of KWin's names for the active-window signal.
    {
        std::lock_guard g(scripting->lock);
        EXPECT_TRUE(scripting->script.contains("workspace.windowActivated.connect(report)"));
        EXPECT_TRUE(scripting->script.contains("workspace.clientActivated.connect(report)"));
    }

    scripting->Report("steam", "steam", "4242");
    EXPECT_TRUE(Sees(*source, "steam", 4242));
    scripting->Report("konsole", "org.kde.konsole", "77");
    EXPECT_TRUE(Sees(*source, "konsole\norg.kde.konsole", 77));
    scripting->Report("", "", "not a number"); // the desktop took the focus
    EXPECT_TRUE(Sees(*source, "", 0));

    source.reset();
    EXPECT_TRUE(WaitFor([&] { return Calls().size() == 3; }));
    EXPECT_EQ(Calls().value(2), "unload zandri-focus") << "the script leaves KWin with us";
    EXPECT_FALSE(QFile::exists(runtime.path() + "/zandri-kwin-focus.js"));
}

TEST_F(StandIns, TheGnomeSourceFollowsTheExtensionAndItsComingAndGoing) {
    std::string why;
    auto source = autoswitch::MakeGnomeFocusSource(why);
    ASSERT_NE(source, nullptr) << why;
    EXPECT_NE(source->Unavailable().find("install it"), std::string::npos) << source->Unavailable();
    EXPECT_FALSE(source->Query(nullptr).available);

    ASSERT_TRUE(StartShell());
    EXPECT_TRUE(Sees(*source, "org.gnome.Nautilus", 11)) << "asked when it appears";
    EXPECT_EQ(source->Unavailable(), "");
    QMetaObject::invokeMethod(shell, [this] { emit shell->FocusChanged("steam_app_730", 4242); });
    EXPECT_TRUE(Sees(*source, "steam_app_730", 4242));

    shellBus_.unregisterService(autoswitch::kShellFocusService);
    EXPECT_TRUE(WaitFor([&] {
        source->ReadEvents();
        return !source->Query(nullptr).available;
    })) << "the user turned the extension off";
    EXPECT_NE(source->Unavailable(), "");
}

TEST_F(StandIns, TheChooserAsksKWinOnPlasmaAndTheExtensionOnGnome) {
    ASSERT_TRUE(StartKWin());
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    qputenv("WAYLAND_DISPLAY", "/nonexistent/wayland-zandri");
    qunsetenv("SWAYSOCK");
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    EXPECT_EQ(autoswitch::MakeDesktopFocusSource()->Name(), "KWin script");
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    EXPECT_EQ(autoswitch::MakeDesktopFocusSource()->Name(), "GNOME Shell extension");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_CURRENT_DESKTOP");
}

TEST(ShellExtension, EnablingKeepsTheOtherExtensions) {
    const std::string us = autoswitch::kShellExtensionUuid;
    struct Case {
        std::string value;
        std::optional<std::string> expect;
    };
    const Case cases[] = {
        {"@as []\n", "['" + us + "']"},       {"['a@b.org', 'c@d']\n", "['a@b.org', 'c@d', '" + us + "']"},
        {"['" + us + "']", "['" + us + "']"}, {"[\"x@y\"]", "['x@y', '" + us + "']"},
        {"nonsense", std::nullopt},           {"['unclosed]", std::nullopt},
        {"['it\\'s']", std::nullopt},         {"[1, 2]", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(autoswitch::WithExtensionEnabled(c.value, us), c.expect) << c.value;
}

// Installing copies the shipped files into the user's extension folder and enables the
// extension through gsettings (a stand-in on PATH that keeps the list in a file).
TEST(ShellExtension, InstallsForTheUserAndEnablesIt) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/shipped"));
    ASSERT_TRUE(platform::WriteFileAtomic(root + "/shipped/metadata.json", "{}"));
    ASSERT_TRUE(platform::WriteFileAtomic(root + "/shipped/extension.js", "// js"));
    QDir().mkpath(dir.path() + "/bin");
    ASSERT_TRUE(platform::WriteFileAtomic(root + "/bin/gsettings",
                                          "#!/bin/sh\n"
                                          "list=\"" +
                                              root +
                                              "/enabled\"\n"
                                              "if [ \"$1\" = get ]; then cat \"$list\" 2>/dev/null || echo '@as []'; "
                                              "else printf '%s\\n' \"$4\" > \"$list\"; fi\n"));
    QFile::setPermissions(dir.path() + "/bin/gsettings", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(platform::WriteFileAtomic(root + "/enabled", "['other@ext']\n"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", (dir.path() + "/bin:").toUtf8() + path);
    qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());

    EXPECT_EQ(autoswitch::InstallShellExtension(root + "/shipped"), "");
    const std::string folder = autoswitch::ShellExtensionFolder();
    EXPECT_EQ(folder, root + "/data/gnome-shell/extensions/" + autoswitch::kShellExtensionUuid);
    EXPECT_EQ(platform::ReadWholeFile(folder + "/extension.js"), "// js");
    EXPECT_EQ(platform::ReadWholeFile(root + "/enabled"),
              "['other@ext', '" + std::string(autoswitch::kShellExtensionUuid) + "']\n");
    EXPECT_NE(autoswitch::InstallShellExtension(root + "/missing"), "") << "nothing shipped: not done";
    qputenv("PATH", path);
    qunsetenv("XDG_DATA_HOME");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "desktop_focus_test.moc"
