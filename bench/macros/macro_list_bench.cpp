// Filling the macro page's lists as the panel does: the step list up to the most steps a
// macro may have, the name list at the most macros a device holds. A linear fill keeps
// rows/s flat from 512 to the most steps and the linear fit's RMS small; a list that
// re-indexes every row on each add loses rows/s as the list grows.
#include "macros/MacroStore.h"
#include "ui/UILib.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "macro_list_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

// The macro panel's two lists in a window of their own, laid out as the page lays them out.
class Page {
public:
    Page() {
        ui::RegisterCustomControls();
        pm_.Init(&host_);
        ui::CDialogBuilder builder;
        root_ = builder.Create(
            "<VerticalLayout>"
            "<List name=\"macro_name_list\" itemheight=\"30\"/>"
            "<List name=\"macro_action_list\" itemheight=\"30\"/>"
            "</VerticalLayout>",
            {}, nullptr, &pm_);
        pm_.AttachDialog(root_);
        host_.resize(400, 600);
    }
    ~Page() {
        pm_.DetachRoot();
        delete root_;
    }
    ui::CListUI& List(const char* name) { return *ui::ControlCast<ui::CListUI>(pm_.FindControl(name), "List"); }
    void Layout() { pm_.DoLayout(); }

private:
    QApplication& app_ = App(); // before any widget
    QWidget host_;
    ui::CPaintManagerUI pm_;
    ui::CControlUI* root_ = nullptr;
};

// A step row as the panel makes it: the key, its direction and an editable delay.
ui::CControlUI* StepRow(size_t i) {
    auto* row = new ui::CListContainerElementUI;
    row->SetName("macro_action");
    row->SetFixedHeight(30);
    auto* name = new ui::CLabelUI;
    name->SetText("Key " + std::to_string(i % 104));
    auto* direction = new ui::CLabelUI;
    direction->SetText(i % 2 ? "Up" : "Down");
    auto* delay = new ui::CEditUI;
    delay->SetName("macro_delay");
    delay->SetNumberOnly(true);
    delay->SetText(std::to_string(10 + i % 90));
    row->Add(name);
    row->Add(direction);
    row->Add(delay);
    return row;
}

void BM_FillMacroStepList(benchmark::State& state) {
    Page page;
    ui::CListUI& steps = page.List("macro_action_list");
    const auto rows = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        steps.RemoveAll();
        for (size_t i = 0; i < rows; ++i) steps.Add(StepRow(i));
        page.Layout();
        benchmark::DoNotOptimize(steps.GetCount());
    }
    if (steps.GetCount() != static_cast<int>(rows)) state.SkipWithError("the list lost rows");
    state.SetComplexityN(state.range(0));
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FillMacroStepList)
    ->RangeMultiplier(2)
    ->Range(512, static_cast<int64_t>(macros::kMaxMacroSteps))
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_FillMacroNameList(benchmark::State& state) {
    Page page;
    ui::CListUI& names = page.List("macro_name_list");
    for (auto _ : state) {
        names.RemoveAll();
        for (int i = 0; i < macros::kMaxMacros; ++i) {
            auto* row = new ui::CListLabelElementUI;
            row->SetText("macro_" + std::to_string(i + 1));
            row->SetUserData("2019_12_11_08_05_09_" + std::to_string(i));
            row->SetFixedHeight(30);
            names.Add(row);
        }
        page.Layout();
        benchmark::DoNotOptimize(names.GetCount());
    }
}
BENCHMARK(BM_FillMacroNameList)->Unit(benchmark::kMicrosecond);

} // namespace
