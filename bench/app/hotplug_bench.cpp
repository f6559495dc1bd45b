// Time from plugging (unplugging) an emulated device to its tile appearing
// (disappearing) in the real main window, and from process start to the first
// window. Run offscreen: QT_QPA_PLATFORM=offscreen ./app_hotplug_bench
#include "app/CustomControls.h"
#include "app/DeviceOptionUI.h"
#include "app/MainWnd.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "platform/Folders.h"
#include "ui/UIResource.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace {

// Holds one main window fed by its own emulated bus; the bus becomes the HID backend before the
// window exists, so the window only ever sees emulated devices.
struct Window {
    std::shared_ptr<emu::VirtualHidBus> bus = std::make_shared<emu::VirtualHidBus>();
    app::CMainWnd* wnd = nullptr;
    Window() {
        hid::SetBackend(bus);
        wnd = new app::CMainWnd;
        wnd->Create(nullptr, "Zandri Gaming Mouse");
        // Waits until the window has come to the front once, so no plug timing includes the first
        // showing.
        Spin([&] { return wnd->BringToFrontCount() > 0; });
    }
    ~Window() {
        delete wnd;
        hid::SetBackend(nullptr);
    }
    // Pumps events for at most 1 ms per pass, then sleeps 200 µs, so a change is noticed within
    // about a millisecond. It returns the predicate's last value, so false means the timeout ran
    // out.
    static bool Spin(const std::function<bool()>& pred, int timeoutMs = 5000) {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return pred();
    }
    // Looks for a tile in slot 0 before asking whether it is visible, and gives false while that
    // slot is empty.
    bool MouseTileShown() { return wnd->GetTile(0) && wnd->GetTile(0)->IsOwnVisible(); }
    // Plug and unplug land at a random point of the 100 ms scan cycle, not right after
    // the pass that saw the previous change.
    void RandomPhase() {
        QElapsedTimer t;
        t.start();
        // The fixed seed gives the same delays on every run. Each delay is 0 to 99 ms, below
        // Spin's 200 ms limit, so the wait always ends by elapsed time.
        const int ms = static_cast<int>(rng() % 100);
        Spin([&] { return t.elapsed() >= ms; }, 200);
    }
    std::minstd_rand rng{12345};
};

// Made on first use and destroyed by main while the application still exists: a
// function-local static would outlive main's QApplication and crash at exit.
std::unique_ptr<Window> g_window;
// The window is built lazily on the first benchmark that needs it and then reused by the others.
Window& Shared() {
    if (!g_window) g_window = std::make_unique<Window>();
    return *g_window;
}

void BM_PlugToTileVisible(benchmark::State& state) {
    Window& w = Shared();
    for (auto _ : state) {
        auto mouse = emu::MakeMouse();
        // The random wait comes before t0, so it is not part of the measured time.
        w.RandomPhase();
        const auto t0 = std::chrono::steady_clock::now();
        w.bus->Plug(mouse);
        // On a timeout the iteration is marked skipped, but its time is still recorded.
        if (!Window::Spin([&] { return w.MouseTileShown(); })) state.SkipWithError("tile never appeared");
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        // Removes the mouse and waits, untimed, for its tile to go, so the next iteration starts
        // with an empty window.
        w.bus->Unplug(mouse);
        Window::Spin([&] { return !w.MouseTileShown(); });
    }
}
BENCHMARK(BM_PlugToTileVisible)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_UnplugToTileGone(benchmark::State& state) {
    Window& w = Shared();
    for (auto _ : state) {
        auto mouse = emu::MakeMouse();
        w.bus->Plug(mouse);
        // Plugging and waiting for the tile are setup here and are not timed.
        Window::Spin([&] { return w.MouseTileShown(); });
        w.RandomPhase();
        const auto t0 = std::chrono::steady_clock::now();
        w.bus->Unplug(mouse);
        if (!Window::Spin([&] { return !w.MouseTileShown(); })) state.SkipWithError("tile never went");
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
}
BENCHMARK(BM_UnplugToTileGone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// A fresh zandri --simulate process: fork/exec to the window shown by the first scan.
void BM_StartupToFirstWindow(benchmark::State& state) {
    // n and this process's id make each child's instance name unique, so runs never clash with one
    // another.
    int n = 0;
    for (auto _ : state) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZANDRI_INSTANCE_NAME",
                   QString("zandri-bench-%1-%2").arg(QCoreApplication::applicationPid()).arg(n++));
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(QString(ZANDRI_BIN_DIR) + "/zandri", {"--simulate", "--report-startup", "--exit-after-ms=400"});
        double ms = -1;
        // Reads output until a line starts with "startup:". The loop ends if no data arrives for 5
        // s or the child exits, and ms then stays -1.
        while (p.waitForReadyRead(5000)) {
            const QByteArray line = p.readLine();
            if (line.startsWith("startup:")) {
                ms = double(t.elapsed());
                break;
            }
        }
        // Lets the child end through its own --exit-after-ms before the next one starts.
        p.waitForFinished(10000);
        if (ms < 0) state.SkipWithError("no startup line");
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_StartupToFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    // Keeps a platform that was set already and uses offscreen otherwise.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // The temporary folder lasts until main returns, so every setting the windows write lands in
    // it.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication qapp(argc, argv);
    ui::CPaintManagerUI::SetResourcePath(platform::ResourceFolder() + "skin/");
    ui::CResourceManager::GetInstance().LoadResource("res.xml");
    app::RegisterCustomControls();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_window.reset();
    return 0;
}
