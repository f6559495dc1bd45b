#pragma once
// CMacroControlUI: the macro editor of the mouse and keyboard pages. The macro list,
// the shown macro's steps (one row each: key or button, down or up, delay) and the
// recording of new steps. Steps live in an edit model; the rows only show them, and the
// delays typed into the rows reach the model when the macro is saved.
#include "macros/MacroEditModel.h"
#include "macros/MacroStore.h"
#include "platform/HookMessages.h"
#include "ui/UIContainer.h"

#include <string>
#include <vector>

namespace ui {
class CListUI;
} // namespace ui

namespace panels {

inline constexpr unsigned kTimerScrollToSelected = 4101;
inline constexpr unsigned kTimerRecordBlink = 4102;

class CMacroControlUI : public ui::CHorizontalLayoutUI {
public:
    ~CMacroControlUI() override;

    std::string GetClass() const override { return "MacroControlUI"; }
    void* GetInterface(std::string_view name) override;
    void DoEvent(ui::TEventUI& event) override;

    // --- set-up by the device -------------------------------------------------------
    void SetFolder(const std::string& folder);
    const std::string& Folder() const { return store_.Folder(); }
    void LoadList();
    std::vector<std::string> MacroNames() const;

    // --- macros ---------------------------------------------------------------------
    int SelectedMacro();
    void SelectMacro(int index);
    // The selected macro's steps from its file (drops unsaved edits).
    void ShowSelected();
    // A new empty macro, selected; its name, or "" when none could be added (50 macros).
    std::string AddMacro();
    // Deletes the selected macro and its file; selects the first one left. -1 when none was selected.
    int DeleteSelectedMacro();
    // The edit's name for the selected macro: index -1 when there is nothing to rename; name
    // "" when another macro (case aside) has it already.
    struct Rename {
        int index = -1;
        std::string name;
    };
    Rename RenameMacro();
    // The shown steps (with the delays typed into the rows) into the selected macro's file.
    void Save();
    bool Export(const std::string& path);
    // The imported macro's name ("" when nothing was imported), shown and selected.
    std::string Import(const std::string& path);

    // --- steps (each saves the macro afterwards, as the editor does) ----------------------
    void MoveStep(macros::MoveKind kind);
    void DeleteStep();
    void ClearSteps();
    // Moves take their distance from the panel's four distance edits.
    void InsertMouseStep(macros::MouseStepKind kind, bool down);
    // A click of a button: its down and its up step.
    void InsertMouseClick(macros::MouseStepKind kind);
    void SelectStep(int index);
    const macros::MacroEditModel& Model() const { return model_; }

    // --- recording --------------------------------------------------------------------
    // The editor's constant-delay choice ("macro_check_time").
    bool ConstantDelayChosen();
    void BeginRecord(macros::RecordTiming timing);
    void EndRecord();
    // Says where the recording's keys come from ("x11", "evdev", "window"; "" none) and why.
    void ShowCaptureNote(const std::string& backend);
    bool Recording() const { return model_.Recording(); }
    // A captured key or button, as the capture's hook message carries it.
    void OnHook(platform::HookTarget target, bool mouse, uintptr_t wParam, intptr_t lParam);
    // The step rows in the language now shown.
    void RefreshTexts();
    // The name list and the edit tabs take input (true) or not while recording.
    void SetRecordingUi(bool enabled);

private:
    ui::CListUI* Names();
    ui::CListUI* Steps();
    ui::CControlUI* Find(const char* name) { return FindSubControl(name); }
    void RenderSteps();
    ui::CControlUI* MakeRow(const macros::MacroEvent& step);
    void ApplyStyle(ui::CControlUI* control, const char* style);
    void ShowRowDelay(int index);
    // The delays typed into the rows, into the model.
    void TakeTypedDelays();
    void AfterRecorded(const macros::MacroEditModel::Change& change);
    bool OnStopButton(int x, int y);

    macros::CMacroStore store_;
    macros::MacroEditModel model_;
    bool blinkOn_ = false;
};

} // namespace panels
