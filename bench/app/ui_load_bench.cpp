// What the running program costs and how long its UI thread is busy in one
// handler: CPU of the whole process (the emulated devices run in it too) with
// the mouse page shown and animating and with the window hidden, and the longest
// time one notification handler takes for a DPI change, a lighting change and a
// profile save. Run under a real display for the painting to count:
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bin/app_ui_load_bench
// (QT_QPA_PLATFORM=offscreen works too and paints into memory).
#include "BenchApp.h"
#include "app/CustomControls.h"
#include "app/MainWnd.h"
#include "devices/objects/MouseDevice.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "panels/LightControlUI.h"
#include "platform/Folders.h"
#include "platform/WindowMessages.h"
#include "ui/UICommonControls.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"

#include <benchmark/benchmark.h>
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using benchapp::CpuSeconds;
using benchapp::RunLoop;
using benchapp::WaitFor;

QApplication& App() { return benchapp::App("app_ui_load_bench"); }

// The program with the emulated mouse, mouse pad and headset plugged and the mouse page selected.
struct Program {
    Program() {
        App();
        hid::SetBackend(bus);
        wnd = new app::CMainWnd;
        wnd->Create(nullptr, "Zandri Gaming Mouse");
        for (auto& m : {mouse, pad, headset}) bus->Plug(m);
        WaitFor(
            [&] {
                for (const auto& d : wnd->Devices())
                    if (auto* m = dynamic_cast<devices::COstrivanMouseDevice*>(d.device)) device = m;
                return device && device->LightingRunning() && wnd->GetSelectedDevice() == device;
            },
            8000);
        RunLoop(300);
    }
    ~Program() {
        delete wnd;
        ui::FlushDeferredDeletes();
        hid::SetBackend(nullptr);
    }
    void Show(bool shown) {
        wnd->ShowWindow(shown);
        if (shown) wnd->ShowNormal();
        // What activation and hover tell the window.
        wnd->SendMessage(platform::kWmActivate, shown ? 1 : 0, 0);
    }
    void Raise(const char* control, const char* type) {
        if (ui::CControlUI* c = device->FindSubControl(control)) wnd->GetPaintManager().SendNotify(c, type);
    }

    std::shared_ptr<emu::VirtualHidBus> bus = std::make_shared<emu::VirtualHidBus>();
    std::shared_ptr<emu::DeviceModel> mouse = emu::MakeMouse(), pad = emu::MakeMousePad(), headset = emu::MakeHeadset();
    app::CMainWnd* wnd = nullptr;
    devices::COstrivanMouseDevice* device = nullptr;
};

void CpuOver(benchmark::State& state, bool shown) {
    Program p;
    if (!p.device) {
        state.SkipWithError("the mouse did not connect");
        return;
    }
    p.Show(shown);
    RunLoop(500);
    for (auto _ : state) {
        const uint64_t steps0 = p.device->LightingSteps();
        const double cpu0 = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        RunLoop(static_cast<int>(state.range(0)));
        const double seconds = wall.elapsed() / 1000.0;
        state.counters["cpu_percent_one_core"] = 100.0 * (CpuSeconds() - cpu0) / seconds;
        state.counters["mouse_steps_per_s"] = double(p.device->LightingSteps() - steps0) / seconds;
    }
}

void BM_CpuMousePageShownAndAnimating(benchmark::State& state) { CpuOver(state, true); }
void BM_CpuWindowHidden(benchmark::State& state) { CpuOver(state, false); }
BENCHMARK(BM_CpuMousePageShownAndAnimating)->Arg(8000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CpuWindowHidden)->Arg(8000)->Iterations(1)->Unit(benchmark::kSecond);

// Longest and mean time the UI thread spends in one handler, over 25 changes.
// prepare sets the control as the user would have left it (not timed).
void HandlerTimes(benchmark::State& state, const std::function<void(Program&, int)>& prepare,
                  const std::function<void(Program&, int)>& change) {
    Program p;
    if (!p.device) {
        state.SkipWithError("the mouse did not connect");
        return;
    }
    p.Show(true);
    for (auto _ : state) {
        double worst = 0, total = 0;
        constexpr int kChanges = 25;
        for (int i = 0; i < kChanges; ++i) {
            if (prepare) prepare(p, i);
            const auto t0 = std::chrono::steady_clock::now();
            change(p, i);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            worst = std::max(worst, ms);
            total += ms;
            RunLoop(40); // the event loop runs between two user actions
        }
        state.counters["worst_ms"] = worst;
        state.counters["mean_ms"] = total / kChanges;
    }
    WaitFor([&] { return !p.device->CommandsPending(); }, 4000);
}

void BM_HandlerDpiChange(benchmark::State& state) {
    HandlerTimes(
        state,
        [](Program& p, int i) {
            if (auto* s = ui::ControlCast<ui::CSliderUI>(p.device->FindSubControl("DPI_slider_2"), "Slider"))
                s->SetValue(10 + i % 20);
        },
        [](Program& p, int) { p.Raise("DPI_slider_2", "valuechanged"); });
}
void BM_HandlerLightingChange(benchmark::State& state) {
    HandlerTimes(
        state,
        [](Program& p, int i) {
            if (panels::CLightControlUI* lc = p.device->LightPanel()) lc->SelectMode(i % 2 ? 1 : 2);
        },
        [](Program& p, int) { p.Raise("light_combo_modeSelect", "itemselect"); });
}
void BM_HandlerProfileSave(benchmark::State& state) {
    HandlerTimes(state, {}, [](Program& p, int) { p.device->SaveProfile(); });
}
BENCHMARK(BM_HandlerDpiChange)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandlerLightingChange)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandlerProfileSave)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
