// CPU use of the program while the mouse, the mouse pad and the headset animate
// for 10 s, and what reaches each emulated device per second against the
// intended rate. Run offscreen: QT_QPA_PLATFORM=offscreen ./m6_animation_bench
// The process holds the emulator as well, so the CPU figure includes it.
#include "app/CustomControls.h"
#include "app/MainWnd.h"
#include "devices/lighting/LightTables.h"
#include "devices/objects/MouseDevice.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "platform/Folders.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

// The result is the user plus system CPU time of the whole process: whole seconds plus
// microseconds over 1e6, so usec totals above one million are still handled.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// This pumps Qt events for up to 5 ms, then sleeps 1 ms, until the predicate holds or the timeout
// passes. It returns the predicate's final value, which the callers here ignore.
bool Spin(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

// Function-local statics run in declaration order, so both environment variables are set before
// QApplication is constructed. Settings go to a temporary directory that lives until the process
// ends. Resources and custom controls load once, after the application exists.
QApplication& App() {
    static int argc = 1;
    static char name[] = "m6_animation_bench";
    static char* argv[] = {name, nullptr};
    static QTemporaryDir config;
    static bool once = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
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

// The window's device list is filtered by dynamic_cast on every call; nothing is cached.
std::vector<devices::COstrivanMouseDevice*> Mice(const app::CMainWnd& wnd) {
    std::vector<devices::COstrivanMouseDevice*> out;
    for (const auto& d : wnd.Devices())
        if (auto* m = dynamic_cast<devices::COstrivanMouseDevice*>(d.device)) out.push_back(m);
    return out;
}

void BM_AnimateMousePadHeadset10s(benchmark::State& state) {
    App();
    auto bus = std::make_shared<emu::VirtualHidBus>();
    // The bus becomes the backend before the window is created and the devices are plugged in.
    hid::SetBackend(bus);
    auto* wnd = new app::CMainWnd;
    wnd->Create(nullptr, "Zandri Gaming Mouse");
    auto mouse = emu::MakeMouse(), pad = emu::MakeMousePad(), headset = emu::MakeHeadset();
    bus->Plug(mouse);
    bus->Plug(pad);
    bus->Plug(headset);
    // This waits up to 5 s for the first mouse with lighting running. On a timeout, device is
    // null, speed is 0 and the mouse step counters read 0.
    Spin([&] { return !Mice(*wnd).empty() && Mice(*wnd)[0]->LightingRunning(); }, 5000);
    auto* device = Mice(*wnd).empty() ? nullptr : Mice(*wnd)[0];
    const int speed = device ? device->GetLightInfoRecord().speed : 0;

    for (auto _ : state) {
        // Counters are taken before the interval; each rate is the difference divided by the
        // measured seconds.
        const int padBefore = pad->FrameChunks(), hsBefore = headset->ChipReports();
        const uint64_t stepsBefore = device ? device->LightingSteps() : 0;
        const double cpu0 = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        // The 10 s interval runs the event loop, so the window and lighting keep working while
        // being measured. The 11 s cap only guards the spin.
        Spin([&] { return wall.elapsed() >= 10000; }, 11000);
        const double seconds = wall.elapsed() / 1000.0;
        // For example, 1.5 s of CPU over 10 s of wall time gives 15, with the emulator's own work
        // included.
        state.counters["cpu_percent_one_core"] = 100.0 * (CpuSeconds() - cpu0) / seconds;
        state.counters["mouse_steps_per_s"] = double((device ? device->LightingSteps() : 0) - stepsBefore) / seconds;
        // One step every StepPeriod(speed) changes of the 15.625 ms clock.
        state.counters["mouse_steps_intended_per_s"] =
            1000.0 / (lighting::StepPeriod(static_cast<uint8_t>(speed)) * 15.625);
        // This is the total number of logged requests, not a rate per second, and it is not reset
        // before the interval.
        state.counters["mouse_reports_to_device"] = double(mouse->Requests(0x12).size());
        state.counters["pad_frame_chunks_per_s"] = (pad->FrameChunks() - padBefore) / seconds;
        state.counters["headset_led_reports_per_s"] = (headset->ChipReports() - hsBefore) / seconds;
    }
    // Teardown deletes the window, flushes deferred deletes, then removes the backend last.
    delete wnd;
    ui::FlushDeferredDeletes();
    hid::SetBackend(nullptr);
}
// There is a single ten-second iteration, reported in seconds.
BENCHMARK(BM_AnimateMousePadHeadset10s)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
