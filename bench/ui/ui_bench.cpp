// Building the keyboard panel (126 key buttons in 6 rows) and laying it out.
#include "ui/UILib.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace {

// Builds one QApplication per process on the first call. argc and argv are static because
// QApplication keeps referring to them for its lifetime. The offscreen platform is set only when
// QT_QPA_PLATFORM is unset, so an explicit setting still wins.
QApplication& App() {
    static int argc = 1;
    static char name[] = "ui_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

// Produces a SelectPanel of 126 floating key buttons, each 40 pixels square on a 44-pixel pitch,
// in 21 columns and therefore 6 rows. Key n sits at column n % 21 and row n / 21; for example, key
// 125 gets pos "888,228,928,268".
std::string KeyboardLayout() {
    std::string xml = "<SelectPanel name=\"device_key_light\">";
    for (int n = 0; n < 126; ++n) {
        const int row = n / 21, col = n % 21;
        const int x = 8 + col * 44, y = 8 + row * 44;
        xml += "<DeviceKeyButton name=\"key_" + std::to_string(n) + "\" userdata=\"light_" + std::to_string(n) +
               "\" float=\"true\" pos=\"" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(x + 40) +
               "," + std::to_string(y + 40) + "\" normalimage=\"key/key_normal.png\" lightimage=\"key/light.png\"/>";
    }
    return xml + "</SelectPanel>";
}

void BM_BuildKeyboardPanel(benchmark::State& state) {
    App();
    ui::RegisterCustomControls();
    const std::string xml = KeyboardLayout();
    for (auto _ : state) {
        QWidget host;
        ui::CPaintManagerUI pm;
        pm.Init(&host);
        ui::CDialogBuilder builder;
        // Each iteration builds, lays out and tears down the whole tree. DetachRoot comes before
        // delete root, in the same order in both benchmarks.
        ui::CControlUI* root = builder.Create(xml, {}, nullptr, &pm);
        pm.AttachDialog(root);
        host.resize(960, 300);
        pm.DoLayout();
        // Looks up the last key created, so a name lookup is part of the build time.
        benchmark::DoNotOptimize(pm.FindControl("key_125"));
        pm.DetachRoot();
        delete root;
    }
}
BENCHMARK(BM_BuildKeyboardPanel)->Unit(benchmark::kMillisecond);

void BM_FindKeyByName(benchmark::State& state) {
    App();
    ui::RegisterCustomControls();
    QWidget host;
    ui::CPaintManagerUI pm;
    pm.Init(&host);
    ui::CDialogBuilder builder;
    ui::CControlUI* root = builder.Create(KeyboardLayout(), {}, nullptr, &pm);
    pm.AttachDialog(root);
    int n = 0;
    // n++ % 126 cycles through every key name, so the lookups do not all hit the same entry.
    for (auto _ : state) benchmark::DoNotOptimize(pm.FindControl("key_" + std::to_string(n++ % 126)));
    pm.DetachRoot();
    delete root;
}
BENCHMARK(BM_FindKeyByName);

} // namespace
