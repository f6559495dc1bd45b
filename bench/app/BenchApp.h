#pragma once
// What the program benchmarks share: the process's CPU time, the real event loop
// run for a while, and the application with the skin loaded, its settings in a
// folder of the run's own and the desktop's pointer never touched.
#include "app/CustomControls.h"
#include "platform/Folders.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"

#include <sys/resource.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace benchapp {

inline double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the real event loop (no polling of our own) for ms.
inline void RunLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < timeoutMs) RunLoop(10);
    return pred();
}

// The one application of the process; name is the benchmark's program name.
inline QApplication& App(const char* name) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    static QTemporaryDir config;
    static bool once = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        qputenv("OSCONFLIB_STATE", (config.path() + "/chip.json").toUtf8()); // the headset's stand-in chip
        qputenv("ZANDRI_SYSTEM_SETTINGS", "file"); // never touch this desktop's pointer
        return true;
    }();
    (void)once;
    static QApplication app(argc, argv);
    static bool init = [] {
        ui::CPaintManagerUI::SetResourcePath(platform::ResourceFolder() + "skin/");
        ui::CResourceManager::GetInstance().LoadResource("res.xml");
        app::RegisterCustomControls();
        return true;
    }();
    (void)init;
    return app;
}

} // namespace benchapp
