// The keyboard's lighting in the running program: frames the lighting thread computes
// and frames the emulated keyboard receives per second (a frame is 7 reports of 56
// bytes; a real full-speed bus takes about one report a millisecond, so near 142 frames
// a second at most), and the CPU of the whole process with the keyboard page shown and
// animating. Run under a display for the painting to count:
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bin/app_keyboard_bench
#include "BenchApp.h"
#include "app/CustomControls.h"
#include "app/MainWnd.h"
#include "devices/objects/KeyboardDevice.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "platform/Folders.h"
#include "platform/WindowMessages.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"

#include <benchmark/benchmark.h>
#include <QApplication>

#include <functional>
#include <memory>

namespace {

using benchapp::CpuSeconds;
using benchapp::RunLoop;
using benchapp::WaitFor;

QApplication& App() { return benchapp::App("app_keyboard_bench"); }

constexpr size_t kReportsPerFrame = 7;

// The program with the emulated keyboard alone, its page selected and shown.
struct Program {
    explicit Program(uint8_t speed) {
        App();
        hid::SetBackend(bus);
        wnd = new app::CMainWnd;
        wnd->Create(nullptr, "Zandri Gaming Mouse");
        bus->Plug(keyboard);
        WaitFor(
            [&] {
                for (const auto& d : wnd->Devices())
                    if (auto* k = dynamic_cast<devices::COstrivanKeyboardDevice*>(d.device)) device = k;
                return device && device->LightingRunning() && wnd->GetSelectedDevice() == device;
            },
            8000);
        if (device)
            device->ChangeLight([speed](profiles::LightSetting& r) {
                r.mode = 0; // column wave
                r.speed = speed;
            });
        wnd->ShowWindow(true);
        wnd->ShowNormal();
        wnd->SendMessage(platform::kWmActivate, 1, 0);
        RunLoop(500);
    }
    ~Program() {
        delete wnd;
        ui::FlushDeferredDeletes();
        hid::SetBackend(nullptr);
    }

    std::shared_ptr<emu::VirtualHidBus> bus = std::make_shared<emu::VirtualHidBus>();
    std::shared_ptr<emu::DeviceModel> keyboard = emu::MakeKeyboard();
    app::CMainWnd* wnd = nullptr;
    devices::COstrivanKeyboardDevice* device = nullptr;
};

// range(0): the effect's speed (4 the panel's fastest, 14 a step on every pass).
void BM_KeyboardFramesAndCpu(benchmark::State& state) {
    Program p(static_cast<uint8_t>(state.range(0)));
    if (!p.device) {
        state.SkipWithError("the keyboard did not connect");
        return;
    }
    for (auto _ : state) {
        const uint64_t steps0 = p.device->LightingSteps();
        const int chunks0 = p.keyboard->FrameChunks();
        const double cpu0 = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        RunLoop(6000);
        const double seconds = wall.elapsed() / 1000.0;
        state.counters["frames_computed_per_s"] = double(p.device->LightingSteps() - steps0) / seconds;
        state.counters["frames_received_per_s"] =
            double(p.keyboard->FrameChunks() - chunks0) / double(kReportsPerFrame) / seconds;
        state.counters["cpu_percent_one_core"] = 100.0 * (CpuSeconds() - cpu0) / seconds;
    }
}
BENCHMARK(BM_KeyboardFramesAndCpu)->Arg(4)->Arg(14)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
