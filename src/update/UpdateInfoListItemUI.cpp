/*
 * Draws one update row and maps a row state onto its controls. DoInit builds the sub-layout and
 * keeps pointers to its named controls; the setters touch only those pointers, and each of them
 * may be null when the layout lacks that name. SetState looks the state up in kLooks to choose the
 * status text, the progress and done marks, whether the check box works, and the text colours.
 * Painting replaces the list's hover fill with a frame in m_hotBorder.
 */
#include "update/UpdateInfoListItemUI.h"

#include "ui/Colour.h"
#include "ui/Theme.h"
#include "ui/UIBuilder.h"
#include "ui/UIManager.h"
#include "update/UpdateCheck.h"

#include <QPainter>

#include <algorithm>

namespace update {

namespace {

// How one state shows: the language key of its text, whether the progress box or the done mark is
// visible, and whether the check box can be used.
struct StateLook {
    const char* textKey;
    bool progress;
    bool done;
    bool checkEnabled;
    bool accent; // blue texts; otherwise white ones
};

// Indexed by row state.
constexpr StateLook kLooks[] = {
    {"LessUpdateText", false, false, false, false}, {"NeedUpdateText", false, false, true, true},
    {"NeedUpdateText", false, false, true, true},   {"DownloadWaitText", false, false, false, true},
    {"DownloadIngText", true, false, false, true},  {"DownloadOkText", false, true, false, true},
    {"UpdateIngText", true, false, false, true},    {"UpdateOkText", false, false, false, false},
    {"UpdateFailText", false, false, true, true},   {"UpdateUnknownText", false, false, false, false},
};

// Text colours for the two looks, each paired with the colour used while the label is disabled.
constexpr ui::UIColor kWhiteText = 0xFFFFFFFF;
constexpr ui::UIColor kWhiteDisabled = 0xFF666666;
constexpr ui::UIColor kBlueText = 0xFF0099FF;
constexpr ui::UIColor kBlueDisabled = 0xFF0078C8;

// Null when the control is missing or is not a label, so the colour loop skips it.
ui::CLabelUI* AsLabel(ui::CControlUI* c) { return ui::ControlCast<ui::CLabelUI>(c, "Label"); }

} // namespace

CUpdateInfoListItemUI::CUpdateInfoListItemUI() {
    SetFixedHeight(kHeight);
    // Hover frame colour, which the hotbordercolor attribute can change.
    m_hotBorder = ui::theme::kAccent;
}

void* CUpdateInfoListItemUI::GetInterface(std::string_view name) {
    // Both class names are accepted, ignoring case; anything else goes to the base class.
    if (ui::EqualsNoCase(name, "UpdateInfoListItemUI") || ui::EqualsNoCase(name, "UpdateInfoListItem")) return this;
    return ui::CListContainerElementUI::GetInterface(name);
}

void CUpdateInfoListItemUI::SetAttribute(std::string_view name, std::string_view value) {
    // "menu" turns on the context-menu notification that DoEvent sends.
    if (ui::EqualsNoCase(name, "menu")) m_bContextMenu = ui::ParseBool(value);
    else if (ui::EqualsNoCase(name, "hotbordercolor")) ui::ParseColor(value, m_hotBorder);
    else ui::CListContainerElementUI::SetAttribute(name, value);
}

void CUpdateInfoListItemUI::DoInit() {
    // Built only when the row has no children yet, so a second DoInit does not add a second copy.
    if (GetCount() == 0) {
        ui::CDialogBuilder builder;
        builder.Create(kLayout, {}, nullptr, m_pManager, this);
    }
    // Looked up by name after building; a name the layout lacks leaves a null pointer, which every
    // setter checks.
    m_check = FindSubControl("check_name_select");
    m_oldRev = FindSubControl("OldRev");
    m_newRev = FindSubControl("updateRev");
    m_status = FindSubControl("update_status_text");
    m_progressBox = FindSubControl("update_status_ing");
    m_progress = FindSubControl("update_progress_value");
    m_done = FindSubControl("update_status_ok");
}

void CUpdateInfoListItemUI::DoEvent(ui::TEventUI& event) {
    // A context menu is consumed here even when the menu is off, so the base class never sees it.
    if (event.Type == ui::UIEvent::ContextMenu) {
        if (m_bContextMenu && m_pManager) m_pManager->SendNotify(this, "menu");
        return;
    }
    ui::CListContainerElementUI::DoEvent(event);
}

bool CUpdateInfoListItemUI::Activate() { return ui::CListContainerElementUI::Activate(); }

void CUpdateInfoListItemUI::PaintBkColor(QPainter& p, const QRect& rc) {
    // Only the selection fills the row; hovering draws a frame instead.
    ui::CControlUI::PaintBkColor(p, rc);
    // The selection fill is drawn over the base background.
    if (m_bSelected) p.fillRect(rc, ui::ToQColor(ui::theme::kItemSelected));
}

void CUpdateInfoListItemUI::PaintBorder(QPainter& p, const QRect& rc) {
    ui::CListContainerElementUI::PaintBorder(p, rc);
    // The frame is drawn only for a hot, enabled row whose box is not ticked.
    if (!IsHot() || IsTicked() || !IsEnabledInTree()) return;
    p.setPen(QPen(ui::ToQColor(m_hotBorder), 1));
    p.setBrush(Qt::NoBrush);
    // Shrunk by one pixel so the right and bottom edges of the one-pixel pen stay inside rc.
    p.drawRect(rc.adjusted(0, 0, -1, -1));
}

void CUpdateInfoListItemUI::SetRowName(const std::string& name) {
    if (m_check) m_check->SetText(name);
}

void CUpdateInfoListItemUI::SetOldVersion(const std::string& text) {
    if (m_oldRev) m_oldRev->SetText(text);
}

void CUpdateInfoListItemUI::SetNewVersion(const std::string& text) {
    if (!m_newRev) return;
    m_newRev->SetText(text);
    m_newRev->SetVisible(!text.empty());
}

void CUpdateInfoListItemUI::SetState(int state, const std::string& noteKey) {
    // States outside 0 to 9 are ignored, as kLooks has ten entries.
    if (state < 0 || state >= static_cast<int>(std::size(kLooks))) return;
    // A note is kept only for kStateFailed; any other state drops a note passed with it.
    const std::string note = state == kStateFailed ? noteKey : std::string();
    // m_state starts at -1, so the first call always applies.
    if (state == m_state && note == m_noteKey) return;
    const bool changed = state != m_state;
    m_state = state;
    m_noteKey = note;
    const StateLook& look = kLooks[state];
    if (m_status) {
        // A long reason is cut in the column; the tooltip has all of it.
        m_status->SetText(note.empty() ? look.textKey : note);
        m_status->SetToolTip(note.empty() ? look.textKey : note);
    }
    // When only the failure note changed, the status text set above is all that changes.
    if (!changed) return;
    if (m_progressBox) m_progressBox->SetVisible(look.progress);
    // Entering a progress state starts the bar at 0; m_percent starts at -1, so even the first
    // reset reaches the controls.
    if (look.progress) SetProgress(0);
    if (m_done) m_done->SetVisible(look.done);
    SetCheckEnabled(look.checkEnabled);
    const ui::UIColor text = look.accent ? kBlueText : kWhiteText;
    const ui::UIColor disabled = look.accent ? kBlueDisabled : kWhiteDisabled;
    // The name and the status take the state's colours; the version labels keep their own.
    for (ui::CControlUI* c : {m_check, m_status}) {
        if (ui::CLabelUI* l = AsLabel(c)) {
            l->SetTextColor(text);
            l->SetDisabledTextColor(disabled);
        }
    }
}

void CUpdateInfoListItemUI::SetProgress(int percent) {
    // Clamped, e.g. 120 shows 100%; an unchanged value returns before touching the controls.
    percent = std::clamp(percent, 0, 100);
    if (percent == m_percent) return;
    m_percent = percent;
    // The same control gets the bar value when it is a progress control and the "n%" text in any
    // case.
    if (auto* bar = ui::ControlCast<ui::CProgressUI>(m_progress, "Progress")) bar->SetValue(percent);
    if (m_progress) m_progress->SetText(std::to_string(percent) + "%");
}

void CUpdateInfoListItemUI::SetTicked(bool ticked) {
    if (auto* box = ui::ControlCast<ui::CCheckBoxUI>(m_check, "CheckBox")) box->SetCheck(ticked, false);
    // Repainted because PaintBorder depends on the ticked state.
    Invalidate();
}

bool CUpdateInfoListItemUI::IsTicked() const {
    // A missing control, or one that is not a check box, reads as not ticked.
    auto* box = ui::ControlCast<ui::CCheckBoxUI>(m_check, "CheckBox");
    return box && box->GetCheck();
}

void CUpdateInfoListItemUI::SetCheckEnabled(bool enabled) {
    if (m_check) m_check->SetEnabled(enabled);
}

} // namespace update
