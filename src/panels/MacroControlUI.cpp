/*
 * Edits the macros kept in a folder: store_ reads and writes the macro index and each macro's
 * events, and model_ holds the steps of the selected macro together with the selected step. The
 * step list is rebuilt from model_ by RenderSteps, and each row carries an editable delay;
 * TakeTypedDelays copies those typed delays into model_ before any change that could rebuild or
 * reorder rows, so typed text is kept. Step edits end with Save, which writes model_ back to
 * store_ under the selected macro. Recording runs through OnHook while model_ records; a timer
 * makes the stop button blink, and a one-shot timer scrolls to the selected step.
 */
#include "panels/MacroControlUI.h"

#include "macros/KeyTables.h"
#include "platform/Tick.h"
#include "ui/Theme.h"
#include "ui/UICommonControls.h"
#include "ui/UIList.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"

#include <algorithm>
#include <cstdlib>

namespace panels {

using macros::MacroEvent;

namespace {
constexpr int kRowHeight = 30;
constexpr int kDelayEditHeight = 25;
constexpr int kDelayEditChars = 6;
constexpr ui::UIColor kDelayEditBackground = 0xFF444444;
constexpr unsigned kScrollDelayMs = 50;
constexpr unsigned kBlinkMs = 500;
constexpr const char* kKeyPrefix = "keyboard_key_";

// The language's text of a name key; a key the language lacks shows its own name.
std::string DisplayText(const std::string& nameKey) {
    const ui::CResourceManager& res = ui::CResourceManager::GetInstance();
    if (nameKey.empty() || res.HasText(nameKey)) return nameKey.empty() ? std::string() : res.GetText(nameKey);
    if (nameKey.rfind(kKeyPrefix, 0) == 0) return nameKey.substr(std::string(kKeyPrefix).size());
    return nameKey;
}

ui::CControlUI* DelayEditOf(ui::CControlUI* row) {
    auto* box = ui::ControlCast<ui::CContainerUI>(row, "Container");
    return box ? box->FindSubControl("macro_delay") : nullptr;
}

// Non-numeric text reads as 0, and the value is clamped to 0..kMaxDelayMs, so "-5" becomes 0.
uint16_t DelayOf(ui::CControlUI* edit) {
    const long v = edit ? std::atol(edit->GetText().c_str()) : 0;
    return static_cast<uint16_t>(std::clamp<long>(v, 0, macros::kMaxDelayMs));
}
} // namespace

CMacroControlUI::~CMacroControlUI() = default;

void* CMacroControlUI::GetInterface(std::string_view name) {
    if (ui::EqualsNoCase(name, "MacroControl") || ui::EqualsNoCase(name, "MacroControlUI")) return this;
    return ui::CHorizontalLayoutUI::GetInterface(name);
}

ui::CListUI* CMacroControlUI::Names() { return ui::ControlCast<ui::CListUI>(Find("macro_name_list"), "List"); }
ui::CListUI* CMacroControlUI::Steps() { return ui::ControlCast<ui::CListUI>(Find("macro_action_list"), "List"); }

// Only timer events are handled here; everything else goes to the layout base.
void CMacroControlUI::DoEvent(ui::TEventUI& event) {
    if (event.Type != ui::UIEvent::Timer) return ui::CHorizontalLayoutUI::DoEvent(event);
    if (event.wParam == kTimerScrollToSelected) {
        // The scroll timer is one-shot: it is killed before scrolling.
        if (GetManager()) GetManager()->KillTimer(this, kTimerScrollToSelected);
        if (ui::CListUI* s = Steps(); s && s->GetCurSel() >= 0) s->EnsureVisible(s->GetCurSel());
    } else if (event.wParam == kTimerRecordBlink) {
        // The stop button blinks while the recording runs.
        blinkOn_ = !blinkOn_;
        if (ui::CControlUI* stop = Find("macro_btn_stopredio"))
            stop->SetBkColor(blinkOn_ ? ui::theme::kAccent : ui::theme::kRaisedSurface);
    }
}

// ------------------------------------------------------------------ macro list
void CMacroControlUI::SetFolder(const std::string& folder) { store_.SetFolder(folder); }

// Without a folder the list is left as it is; otherwise it is refilled, with each row's user data
// holding the macro's guid.
void CMacroControlUI::LoadList() {
    ui::CListUI* names = Names();
    if (!names || store_.Folder().empty()) return;
    names->RemoveAll();
    for (const macros::MacroEntry& e : store_.LoadIndex()) {
        auto* row = new ui::CListLabelElementUI;
        row->SetText(e.name);
        row->SetUserData(e.guid);
        row->SetFixedHeight(kRowHeight);
        names->Add(row);
    }
    // The step editor is usable only when at least one macro exists.
    if (ui::CControlUI* layout = Find("macro_action_layout")) layout->SetEnabled(names->GetCount() > 0);
}

// Reads the names from the store's index rather than from the list, so it works before LoadList.
std::vector<std::string> CMacroControlUI::MacroNames() const {
    std::vector<std::string> out;
    for (const macros::MacroEntry& e : store_.LoadIndex()) out.push_back(e.name);
    return out;
}

int CMacroControlUI::SelectedMacro() {
    ui::CListUI* names = Names();
    return names ? names->GetCurSel() : -1;
}

void CMacroControlUI::SelectMacro(int index) {
    if (ui::CListUI* names = Names()) names->SelectItem(index, false, false);
    ShowSelected();
}

// A row without a guid, or no selection, shows an empty macro.
void CMacroControlUI::ShowSelected() {
    ui::CListUI* names = Names();
    const int i = names ? names->GetCurSel() : -1;
    const std::string guid = i >= 0 ? names->GetItemAt(i)->GetUserData() : std::string();
    if (guid.empty()) {
        model_.Load({});
    } else {
        if (ui::CControlUI* layout = Find("macro_action_layout")) layout->SetEnabled(true);
        model_.Load(store_.LoadEvents(guid));
    }
    RenderSteps();
}

// An empty name from the store means nothing was added; otherwise the reloaded list's last row is
// selected.
std::string CMacroControlUI::AddMacro() {
    const std::string name = store_.AddMacro();
    if (name.empty()) return name;
    LoadList();
    if (ui::CListUI* names = Names()) SelectMacro(names->GetCount() - 1);
    return name;
}

// Returns the index that was deleted, or -1; afterwards the first macro is shown, or, with none
// left, the steps are emptied and the editor disabled.
int CMacroControlUI::DeleteSelectedMacro() {
    const int i = SelectedMacro();
    if (i < 0 || store_.DeleteMacro(i) < 0) return -1;
    LoadList();
    ui::CListUI* names = Names();
    if (names && names->GetCount() > 0) {
        SelectMacro(0);
    } else {
        model_.Load({});
        RenderSteps();
        if (ui::CControlUI* layout = Find("macro_action_layout")) layout->SetEnabled(false);
    }
    return i;
}

// The index is set before the duplicate check, so a result with an index but no name means the
// name was taken or the store refused it.
CMacroControlUI::Rename CMacroControlUI::RenameMacro() {
    Rename r;
    ui::CListUI* names = Names();
    ui::CControlUI* edit = Find("macro_edit_macroname");
    const int i = SelectedMacro();
    if (!names || !edit || i < 0) return r;
    const std::string name = edit->GetText();
    if (name.empty()) return r;
    r.index = i;
    // The check is case-insensitive and includes the macro's own current name.
    for (int k = 0; k < names->GetCount(); ++k)
        if (ui::EqualsNoCase(names->GetItemAt(k)->GetText(), name)) return r; // taken: no name
    if (!store_.RenameMacro(i, name)) return r;
    names->GetItemAt(i)->SetText(name);
    edit->SetText("");
    r.name = name;
    return r;
}

bool CMacroControlUI::Export(const std::string& path) {
    const int i = SelectedMacro();
    return i >= 0 && !path.empty() && store_.ExportMacro(i, path);
}

std::string CMacroControlUI::Import(const std::string& path) {
    if (path.empty()) return {};
    const std::string name = store_.ImportMacro(path);
    if (name.empty()) return name;
    LoadList();
    if (ui::CListUI* names = Names()) SelectMacro(names->GetCount() - 1);
    return name;
}

// Typed delays are taken first so that text not yet read reaches the stored macro.
void CMacroControlUI::Save() {
    const int i = SelectedMacro();
    if (i < 0) return;
    TakeTypedDelays();
    store_.SaveMacro(i, model_.Steps());
}

// Stops at the shorter of rows and steps, so a list out of step with the model never indexes past
// either.
void CMacroControlUI::TakeTypedDelays() {
    ui::CListUI* steps = Steps();
    for (int k = 0; steps && k < steps->GetCount() && k < static_cast<int>(model_.Steps().size()); ++k)
        model_.SetDelay(static_cast<size_t>(k), DelayOf(DelayEditOf(steps->GetItemAt(k))));
}

// ------------------------------------------------------------------ steps
void CMacroControlUI::SelectStep(int index) {
    // Delays are read before the selection changes, while rows still line up with the model's
    // steps.
    TakeTypedDelays();
    model_.Select(index);
    if (ui::CListUI* s = Steps()) s->SelectItem(index, false, false);
}

void CMacroControlUI::MoveStep(macros::MoveKind kind) {
    // Resyncs the model with the list's selection and typed delays before moving; the macro is
    // saved even when nothing moved.
    SelectStep(Steps() ? Steps()->GetCurSel() : -1);
    if (model_.Move(kind)) RenderSteps();
    Save();
}

void CMacroControlUI::DeleteStep() {
    SelectStep(Steps() ? Steps()->GetCurSel() : -1);
    if (model_.DeleteStep()) RenderSteps();
    Save();
}

void CMacroControlUI::ClearSteps() {
    model_.ClearSteps();
    RenderSteps();
    Save();
}

void CMacroControlUI::InsertMouseStep(macros::MouseStepKind kind, bool down) {
    SelectStep(Steps() ? Steps()->GetCurSel() : -1);
    // Only the four move kinds read a distance edit; other kinds, a missing edit or non-numeric
    // text give a distance of 0.
    const char* distanceEdit = kind == macros::MouseStepKind::MoveLeft    ? "mouse_x_left_edit"
                               : kind == macros::MouseStepKind::MoveRight ? "mouse_x_right_edit"
                               : kind == macros::MouseStepKind::MoveUp    ? "mouse_y_up_edit"
                               : kind == macros::MouseStepKind::MoveDown  ? "mouse_y_down_edit"
                                                                          : nullptr;
    ui::CControlUI* edit = distanceEdit ? Find(distanceEdit) : nullptr;
    model_.InsertMouseStep(kind, down, edit ? std::atoi(edit->GetText().c_str()) : 0);
    RenderSteps();
    Save();
}

// A click is stored as a down step followed by an up step of the same button.
void CMacroControlUI::InsertMouseClick(macros::MouseStepKind kind) {
    SelectStep(Steps() ? Steps()->GetCurSel() : -1);
    model_.InsertMouseStep(kind, true, 0);
    model_.InsertMouseStep(kind, false, 0);
    RenderSteps();
    Save();
}

void CMacroControlUI::ApplyStyle(ui::CControlUI* control, const char* style) {
    // New rows are not in the window yet: their styles come from the panel's manager.
    if (ui::CPaintManagerUI* pm = GetManager()) control->ApplyAttributeList(pm->GetStyle(style));
}

// Builds a row of three children: the step's name, a direction or value label, and a delay edit
// named "macro_delay", which DelayEditOf finds again.
ui::CControlUI* CMacroControlUI::MakeRow(const MacroEvent& step) {
    const macros::StepLabel label = macros::LabelOf(step);
    auto* row = new ui::CListContainerElementUI;
    row->SetName("macro_action");
    row->SetFixedHeight(kRowHeight);
    auto* name = new ui::CLabelUI;
    ApplyStyle(name, label.keyboard ? "macro_label_keyboard_style" : "macro_label_mouse_style");
    name->SetText(DisplayText(label.nameKey));
    auto* direction = new ui::CLabelUI;
    if (label.move || label.other) {
        ApplyStyle(direction, "macro_label_text_style");
        // Move steps show the distance held in step.button; other non-key steps show nothing in
        // this label.
        direction->SetText(label.move ? std::to_string(step.button) : std::string());
    } else {
        ApplyStyle(direction, step.down ? "macro_label_down_style" : "macro_label_up_style");
        direction->SetText(DisplayText(step.down ? "macro_down_text" : "macro_up_text"));
    }
    auto* delay = new ui::CEditUI;
    delay->SetName("macro_delay");
    delay->SetFixedHeight(kDelayEditHeight);
    delay->SetMaxChar(kDelayEditChars);
    delay->SetNumberOnly(true);
    ApplyStyle(delay, "macro_label_text_style");
    delay->SetBkColor(kDelayEditBackground);
    delay->SetText(std::to_string(step.delay));
    row->Add(name);
    row->Add(direction);
    row->Add(delay);
    return row;
}

// Rebuilds every row, so any typed delay not yet taken is lost; callers take delays first when
// that matters.
void CMacroControlUI::RenderSteps() {
    ui::CListUI* steps = Steps();
    if (!steps) return;
    steps->RemoveAll();
    for (const MacroEvent& step : model_.Steps()) steps->Add(MakeRow(step));
    steps->SelectItem(model_.Selected(), false, false);
}

// Rebuilding redraws the language texts; the typed delays are taken first so they survive.
void CMacroControlUI::RefreshTexts() {
    TakeTypedDelays();
    RenderSteps();
}

// Writes the model's delay for one row back into its edit; an index outside the list is ignored.
void CMacroControlUI::ShowRowDelay(int index) {
    ui::CListUI* steps = Steps();
    if (!steps || index < 0 || index >= steps->GetCount()) return;
    if (ui::CControlUI* d = DelayEditOf(steps->GetItemAt(index)))
        d->SetText(std::to_string(model_.Steps()[static_cast<size_t>(index)].delay));
}

// ------------------------------------------------------------------ recording
bool CMacroControlUI::ConstantDelayChosen() {
    auto* o = ui::ControlCast<ui::COptionUI>(Find("macro_check_time"), "Option");
    return o && o->IsSelected();
}

// With constant timing, a value above kMaxDelayMs is written back to the edit as the maximum; a
// negative value becomes 0 for the model while its text is left.
void CMacroControlUI::BeginRecord(macros::RecordTiming timing) {
    TakeTypedDelays();
    if (timing == macros::RecordTiming::Constant) {
        if (ui::CControlUI* edit = Find("macro_fixed_time_edit")) {
            const long v = std::atol(edit->GetText().c_str());
            if (v > static_cast<long>(macros::kMaxDelayMs)) edit->SetText(std::to_string(macros::kMaxDelayMs));
            model_.SetFixedDelay(static_cast<uint16_t>(std::clamp<long>(v, 0, macros::kMaxDelayMs)));
        }
    }
    model_.BeginRecord(timing, platform::GetTickCount());
    // false locks the editing controls and shows the blinking stop button for the recording.
    SetRecordingUi(false);
}

void CMacroControlUI::EndRecord() {
    model_.EndRecord();
    SetRecordingUi(true);
}

// An unknown backend name shows the "none" text; the tooltip repeats the text.
void CMacroControlUI::ShowCaptureNote(const std::string& backend) {
    ui::CControlUI* note = Find("macro_capture_note");
    if (!note) return;
    const char* key = backend == "x11"      ? "macro_capture_x11_text"
                      : backend == "evdev"  ? "macro_capture_evdev_text"
                      : backend == "window" ? "macro_capture_window_text"
                                            : "macro_capture_none_text";
    const std::string text = ui::CResourceManager::GetInstance().GetText(key);
    note->SetText(text);
    note->SetToolTip(text);
}

// enabled is true when recording ends; blinkOn_ starts true to match the accent colour set on the
// stop button.
void CMacroControlUI::SetRecordingUi(bool enabled) {
    for (const char* name :
         {"macro_name_tab", "macro_action_list", "macro_tab_macroaction_edit", "macro_tab_macrodelay_edit"})
        if (ui::CControlUI* c = Find(name)) c->SetEnabled(enabled);
    if (ui::CControlUI* start = Find("macro_btn_starredio")) start->SetVisible(enabled);
    if (ui::CControlUI* stop = Find("macro_btn_stopredio")) {
        stop->SetVisible(!enabled);
        stop->SetBkColor(ui::theme::kAccent);
    }
    blinkOn_ = true;
    if (ui::CPaintManagerUI* pm = GetManager()) {
        if (enabled) pm->KillTimer(this, kTimerRecordBlink);
        else pm->SetTimer(this, kTimerRecordBlink, kBlinkMs);
    }
}

// The screen rectangle is half-open: a point on its right or bottom edge is outside.
bool CMacroControlUI::OnStopButton(int x, int y) {
    ui::CControlUI* stop = Find("macro_btn_stopredio");
    if (!stop || !stop->IsVisible()) return false;
    const ui::UIRect r = stop->GetScreenRect();
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Calls outside a recording, or without a record in lParam, are ignored, as are hook targets other
// than the four macro targets.
void CMacroControlUI::OnHook(platform::HookTarget target, bool mouse, uintptr_t wParam, intptr_t lParam) {
    using platform::HookTarget;
    if (!model_.Recording() || lParam == 0) return;
    macros::RecordPosition position = macros::RecordPosition::Append;
    switch (target) {
    case HookTarget::MacroRecord: position = macros::RecordPosition::Append; break;
    case HookTarget::MacroBefore: position = macros::RecordPosition::Before; break;
    case HookTarget::MacroAfter: position = macros::RecordPosition::After; break;
    case HookTarget::MacroSingle: position = macros::RecordPosition::Replace; break;
    default: return;
    }
    TakeTypedDelays();
    const uint32_t now = platform::GetTickCount();
    if (!mouse) {
        const auto* k = reinterpret_cast<const platform::HookKeyRecord*>(lParam);
        // A system key-down also counts as a press; bit 0 of the flags marks an extended key.
        const bool down = wParam == platform::kHookKeyDown || wParam == platform::kHookSysKeyDown;
        const auto scan = static_cast<uint8_t>(k->scanCode);
        const bool extended = (k->flags & 1) != 0;
        // Replace changes the selected step in place, so the whole list is rebuilt instead of a
        // row being inserted.
        if (position == macros::RecordPosition::Replace) {
            if (model_.ReplaceKey(scan, extended, down)) RenderSteps();
        } else if (auto change = model_.RecordKey(scan, extended, down, position, now)) {
            AfterRecorded(*change);
        }
        return;
    }
    const auto* m = reinterpret_cast<const platform::HookMouseRecord*>(lParam);
    const auto message = static_cast<uint16_t>(wParam);
    // The high word of mouseData tells which extra button sent the message; whether the pointer is
    // on the stop button is passed to the model along with it.
    const auto xButton = static_cast<uint16_t>(m->mouseData >> 16);
    const bool onStop = OnStopButton(m->x, m->y);
    if (position == macros::RecordPosition::Replace) {
        if (model_.ReplaceMouse(message, xButton, onStop)) RenderSteps();
    } else if (auto change = model_.RecordMouse(message, xButton, onStop, position, now)) {
        AfterRecorded(*change);
    }
}

// Inserts only the new row instead of rebuilding the list, refreshes the delay of the row the
// model changed, and scrolls to the selection kScrollDelayMs later through the one-shot timer.
void CMacroControlUI::AfterRecorded(const macros::MacroEditModel::Change& change) {
    ui::CListUI* steps = Steps();
    if (!steps) return;
    steps->AddAt(MakeRow(model_.Steps()[static_cast<size_t>(change.inserted)]), change.inserted);
    ShowRowDelay(change.delayed);
    steps->SelectItem(model_.Selected(), false, false);
    if (ui::CPaintManagerUI* pm = GetManager()) pm->SetTimer(this, kTimerScrollToSelected, kScrollDelayMs);
}

} // namespace panels
