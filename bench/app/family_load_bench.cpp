// The program with all four emulated families plugged and animating: CPU of the
// whole process (the emulated devices run in it too), and how many lighting frames
// reach the mouse pad (command 0x12) and the headset (twelve chip reports each)
// per second against the 200 per second the 5 ms frame period allows. Window shown
// with the headset's sound page in front, and window hidden. Run under a display
// for painting to count:
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bin/app_family_load_bench
#include "BenchApp.h"
#include "app/CustomControls.h"
#include "app/DeviceOptionUI.h"
#include "app/MainWnd.h"
#include "devices/objects/MousePadDevice.h"
#include "devices/objects/RI6533Device.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "platform/Folders.h"
#include "platform/WindowMessages.h"
#include "ui/UICommonControls.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"

#include <benchmark/benchmark.h>
#include <QApplication>

#include <functional>
#include <memory>

namespace {

constexpr double kIntendedFramesPerSecond = 1000.0 / 5; // the tile's 5 ms frame period

using benchapp::CpuSeconds;
using benchapp::RunLoop;
using benchapp::WaitFor;

QApplication& App() { return benchapp::App("app_family_load_bench"); }

struct Program {
    Program() {
        App();
        hid::SetBackend(bus);
        wnd = new app::CMainWnd;
        wnd->Create(nullptr, "Zandri Gaming Mouse");
        for (auto& m : {mouse, keyboard, pad, headset}) bus->Plug(m);
        WaitFor(
            [&] {
                for (const auto& d : wnd->Devices()) {
                    if (auto* p = dynamic_cast<devices::COstrivanMousePadDevice*>(d.device)) padDevice = p;
                    if (auto* h = dynamic_cast<devices::COstrivanRI6533Device*>(d.device)) headsetDevice = h;
                }
                return padDevice && headsetDevice && padDevice->LightingRunning() && headsetDevice->LightingRunning();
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
        if (shown && headsetDevice) {
            // The headset's sound page in front: its panel and LED picture repaint.
            if (auto* tile = dynamic_cast<app::CDeviceOptionUI*>(headsetDevice->GetOptionTile())) {
                tile->Select(true);
                wnd->SelectDevice();
            }
            if (auto* tab =
                    ui::ControlCast<ui::COptionUI>(headsetDevice->FindSubControl("6533_voice_Op_tab"), "Option")) {
                tab->Selected(true, false);
                wnd->GetPaintManager().SendNotify(tab, "selectchanged");
            }
        }
        wnd->ShowWindow(shown);
        if (shown) wnd->ShowNormal();
        wnd->SendMessage(platform::kWmActivate, shown ? 1 : 0, 0);
    }

    std::shared_ptr<emu::VirtualHidBus> bus = std::make_shared<emu::VirtualHidBus>();
    std::shared_ptr<emu::DeviceModel> mouse = emu::MakeMouse(), keyboard = emu::MakeKeyboard(),
                                      pad = emu::MakeMousePad(), headset = emu::MakeHeadset();
    app::CMainWnd* wnd = nullptr;
    devices::COstrivanMousePadDevice* padDevice = nullptr;
    devices::COstrivanRI6533Device* headsetDevice = nullptr;
};

void AllFour(benchmark::State& state, bool shown) {
    Program p;
    if (!p.padDevice || !p.headsetDevice) {
        state.SkipWithError("the pad or the headset did not connect");
        return;
    }
    p.Show(shown);
    RunLoop(500);
    for (auto _ : state) {
        const int padFrames0 = p.pad->FrameChunks();
        const int chip0 = p.headset->ChipReports();
        const double cpu0 = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        RunLoop(static_cast<int>(state.range(0)));
        const double seconds = wall.elapsed() / 1000.0;
        const double chipPerS = double(p.headset->ChipReports() - chip0) / seconds;
        state.counters["cpu_percent_one_core"] = 100.0 * (CpuSeconds() - cpu0) / seconds;
        // The pad's 45-byte frame is one 0x12 report.
        state.counters["pad_frames_per_s"] = double(p.pad->FrameChunks() - padFrames0) / seconds;
        state.counters["headset_frames_per_s"] = chipPerS / 12.0;
        state.counters["headset_chip_reports_per_s"] = chipPerS;
        state.counters["intended_frames_per_s"] = kIntendedFramesPerSecond;
    }
}

void BM_AllFourAnimatingWindowShown(benchmark::State& state) { AllFour(state, true); }
void BM_AllFourAnimatingWindowHidden(benchmark::State& state) { AllFour(state, false); }
BENCHMARK(BM_AllFourAnimatingWindowShown)->Arg(8000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_AllFourAnimatingWindowHidden)->Arg(8000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
