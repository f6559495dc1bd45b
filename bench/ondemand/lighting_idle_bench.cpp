// What the program costs while it sits beside a game: the four emulated devices
// plugged into the real main window, measured state by state (window hidden to the
// tray, mouse page shown, keyboard page shown, everything static and hidden, the
// keyboard at its fastest speed with its page shown; the two keyboard-page states once with
// the keys painted primitive by primitive and once from their paint cache, with the ratio).
// For each state it prints the CPU of the whole process (emulator included) as % of one
// core, wake-ups per second of the UI thread and of each lighting thread, frames computed /
// published (differing) / sent / repeated, and output reports per second each device received.
//   build/bin/lighting_idle_bench [seconds per state, default 10] [runs, default 1] [only state 1..7]
// (state 7: every device in the shared effect, hidden)
// Offscreen by default; under xvfb-run the painting counts as on a desktop.
#include "BenchApp.h"
#include "app/DeviceOptionUI.h"
#include "app/MainWnd.h"
#include "devices/lighting/SharedLight.h"
#include "devices/objects/OstrivanFamilies.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "platform/WindowMessages.h"
#include "ui/UICustomWidgets.h"
#include "ui/UIManager.h"

#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using benchapp::CpuSeconds;
using benchapp::RunLoop;
using benchapp::WaitFor;

// Context switches of one thread (voluntary + involuntary): each voluntary one is a sleep
// that ended in a wake-up.
uint64_t SwitchesOf(long tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    uint64_t n = 0;
    while (std::getline(in, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            n += std::stoull(line.substr(line.find(':') + 1));
    return n;
}

struct Device {
    const char* name;
    std::shared_ptr<emu::DeviceModel> model;
    devices::COstrivanFamilyDevice* object = nullptr;
};

// Context switches of every thread of the process: all its wake-ups together.
uint64_t AllSwitches() {
    uint64_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        char* end = nullptr;
        const long tid = std::strtol(e.path().filename().c_str(), &end, 10);
        if (end && *end == '\0') n += SwitchesOf(tid);
    }
    return n;
}

struct Sample {
    double cpu = 0, wall = 0;
    uint64_t uiSwitches = 0, allSwitches = 0, sharedWakeups = 0, sharedSteps = 0;
    std::vector<devices::threads::LightingThread::Counters> light;
    std::vector<devices::threads::StreamStats> stream;
    std::vector<uint64_t> reports;
};

class Program {
public:
    Program() {
        benchapp::App("lighting_idle_bench");
        hid::SetBackend(bus_);
        wnd_ = new app::CMainWnd;
        wnd_->Create(nullptr, "Zandri Gaming Mouse");
        devices_ = {{"mouse", emu::MakeMouse()},
                    {"keyboard", emu::MakeKeyboard()},
                    {"pad", emu::MakeMousePad()},
                    {"headset", emu::MakeHeadset()}};
        for (auto& d : devices_) bus_->Plug(d.model);
        WaitFor(
            [&] {
                for (auto& d : devices_) {
                    d.object = nullptr;
                    for (const auto& f : wnd_->Devices()) {
                        auto* o = dynamic_cast<devices::COstrivanFamilyDevice*>(f.device);
                        if (o && o->LightingRunning() && FamilyName(o) == std::string(d.name)) d.object = o;
                    }
                    if (!d.object) return false;
                }
                return true;
            },
            15000);
        for (auto& d : devices_) d.model->SetWireLogLimit(1000);
    }
    ~Program() {
        delete wnd_;
        ui::FlushDeferredDeletes();
        hid::SetBackend(nullptr);
    }
    bool Ready() const {
        return std::all_of(devices_.begin(), devices_.end(), [](const Device& d) { return d.object; });
    }
    std::vector<Device>& Devices() { return devices_; }

    void Hide() {
        wnd_->ShowWindow(false);
        wnd_->SendMessage(platform::kWmActivate, 0, 0);
    }
    void ShowPage(const char* name) {
        wnd_->ShowWindow(true);
        wnd_->ShowNormal();
        wnd_->SendMessage(platform::kWmActivate, 1, 0);
        for (int i = 0; i < wnd_->GetTileCount(); ++i) {
            app::CDeviceOptionUI* tile = wnd_->GetTile(i);
            for (auto& d : devices_)
                if (tile && tile->GetDevice() == d.object && std::string(d.name) == name) tile->Select(true);
        }
    }
    // Every device's lighting record changed the way the lighting panel changes it.
    void SetLight(const char* name, uint8_t mode, uint8_t speed) {
        for (auto& d : devices_)
            if (!name || std::string(d.name) == name)
                d.object->ChangeLight([&](profiles::LightSetting& r) {
                    r.mode = mode;
                    r.speed = speed;
                });
    }
    // Every device in the shared effect, copied from the mouse running `mode`.
    bool ShareFromMouse(lighting::SharedMode mode) {
        ShowPage("mouse");
        SetLight("mouse", lighting::EffectOf(lighting::Family::Mouse, mode), 2);
        return wnd_->SyncAllDevices();
    }
    void RestoreDefaults() {
        for (size_t i = 0; i < devices_.size(); ++i) {
            const profiles::LightSetting original = defaults_[i];
            devices_[i].object->ChangeLight([&](profiles::LightSetting& r) { r = original; });
        }
    }
    void KeepDefaults() {
        defaults_.clear();
        for (auto& d : devices_) defaults_.push_back(d.object->GetLightInfoRecord());
    }

    Sample Take() {
        Sample s;
        s.cpu = CpuSeconds();
        s.uiSwitches = SwitchesOf(getpid());
        s.allSwitches = AllSwitches();
        s.sharedWakeups = wnd_->SharedLight().Wakeups();
        s.sharedSteps = wnd_->SharedLight().Steps();
        for (auto& d : devices_) {
            s.light.push_back(d.object->LightingCounters());
            s.stream.push_back(d.object->StreamCounters());
            s.reports.push_back(d.model->OutputReports());
        }
        return s;
    }

private:
    static std::string FamilyName(devices::COstrivanFamilyDevice* o) {
        switch (o->LightingFamily()) {
        case lighting::Family::Mouse: return "mouse";
        case lighting::Family::Keyboard: return "keyboard";
        case lighting::Family::Pad: return "pad";
        case lighting::Family::Headset: return "headset";
        }
        return "";
    }

    std::shared_ptr<emu::VirtualHidBus> bus_ = std::make_shared<emu::VirtualHidBus>();
    app::CMainWnd* wnd_ = nullptr;
    std::vector<Device> devices_;
    std::vector<profiles::LightSetting> defaults_;
};

// Returns the CPU as % of one core.
double Measure(Program& p, const char* state, int seconds) {
    RunLoop(1000); // the change settles
    for (auto& d : p.Devices()) d.model->ResetReportRate();
    QElapsedTimer wall;
    const Sample a = p.Take();
    wall.start();
    RunLoop(seconds * 1000);
    const double t = wall.elapsed() / 1000.0;
    const Sample b = p.Take();
    std::printf("\n## %s (%.1f s)\n", state, t);
    std::printf(
        "CPU %.2f %% of one core; wake-ups/s: UI thread %.0f, all threads %.0f, shared-effect thread %.1f "
        "(%.1f steps/s)\n",
        100.0 * (b.cpu - a.cpu) / t, double(b.uiSwitches - a.uiSwitches) / t, double(b.allSwitches - a.allSwitches) / t,
        double(b.sharedWakeups - a.sharedWakeups) / t, double(b.sharedSteps - a.sharedSteps) / t);
    std::printf("%-9s %9s %9s %9s %9s %9s %8s %9s %9s\n", "device", "wakeups/s", "computed/s", "differ/s", "sent/s",
                "keepalive", "repeat%", "reports/s", "max/1s");
    for (size_t i = 0; i < p.Devices().size(); ++i) {
        const auto& la = a.light[i];
        const auto& lb = b.light[i];
        const uint64_t streamed = b.stream[i].streamed - a.stream[i].streamed;
        const uint64_t repeats = b.stream[i].repeats - a.stream[i].repeats;
        const uint64_t keep = lb.keepAlives - la.keepAlives;
        // Repeats on the wire that were not keep-alives.
        const double repeatPct =
            streamed ? 100.0 * double(repeats > keep ? repeats - keep : 0) / double(streamed) : 0.0;
        std::printf("%-9s %9.1f %9.1f %9.1f %9.1f %9llu %7.2f%% %9.1f %9llu\n", p.Devices()[i].name,
                    double(lb.wakeups - la.wakeups) / t, double(lb.computed - la.computed) / t,
                    double(lb.published - la.published) / t, double(lb.sent - la.sent) / t,
                    static_cast<unsigned long long>(keep), repeatPct, double(b.reports[i] - a.reports[i]) / t,
                    static_cast<unsigned long long>(p.Devices()[i].model->MaxReportsPerSecond()));
    }
    std::fflush(stdout);
    return 100.0 * (b.cpu - a.cpu) / t;
}

// The keyboard picture's keys painted primitive by primitive (as before the paint cache),
// then from the cache, under the same load: the ratio is the painting's share of the saving.
void MeasurePaintCache(Program& p, const std::string& state, int seconds) {
    ui::CDeviceKeyButtonUI::SetPaintCache(false);
    const double before = Measure(p, (state + ", keys drawn primitive by primitive (before)").c_str(), seconds);
    ui::CDeviceKeyButtonUI::SetPaintCache(true);
    const double after = Measure(p, (state + ", keys from the paint cache").c_str(), seconds);
    std::printf("paint cache: CPU %.2f %% -> %.2f %% (%.2fx less)\n", before, after, after > 0 ? before / after : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    auto program = std::make_unique<Program>();
    if (!program->Ready()) {
        std::fprintf(stderr, "the four emulated devices did not all connect\n");
        return 1;
    }
    program->KeepDefaults();
    const int only = argc > 3 ? std::atoi(argv[3]) : 0;
    const auto wanted = [only](int state) { return only == 0 || only == state; };
    for (int run = 1; run <= runs; ++run) {
        std::printf("\n# run %d of %d\n", run, runs);
        program->RestoreDefaults();
        program->Hide();
        if (wanted(1)) Measure(*program, "window hidden to the tray, default effects", seconds);
        program->ShowPage("mouse");
        if (wanted(2)) Measure(*program, "shown, mouse page", seconds);
        program->ShowPage("keyboard");
        if (wanted(3)) MeasurePaintCache(*program, "shown, keyboard page", seconds);
        program->SetLight(nullptr, 3, 2); // static
        program->Hide();
        if (wanted(4)) Measure(*program, "every device static, hidden", seconds);
        program->RestoreDefaults();
        program->SetLight("keyboard", 0, 14); // column wave, a step on every pass
        program->ShowPage("keyboard");
        if (wanted(5)) MeasurePaintCache(*program, "keyboard at speed 14, keyboard page", seconds);
        program->Hide();
        if (wanted(6)) Measure(*program, "keyboard at speed 14, hidden (the painting left out)", seconds);
        program->RestoreDefaults();
        if (wanted(7)) {
            if (program->ShareFromMouse(lighting::SharedMode::Breathing)) {
                program->Hide();
                Measure(*program, "every device in the shared effect (breathing, speed 2), hidden", seconds);
            } else {
                std::printf("\n## the shared effect could not start\n");
            }
            program->RestoreDefaults(); // each device's own lighting leaves the share
        }
    }
    program.reset(); // the window goes before the application
    // The static application's teardown on the offscreen platform crashes inside Qt 6.4
    // (an input device it owns outlives the platform); the measuring is done by now.
    std::fflush(stdout);
    std::_Exit(0);
}
