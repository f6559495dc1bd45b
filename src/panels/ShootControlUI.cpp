/*
 * Moves one bullet of a gun's recoil pattern between its file and the page's controls.
 * FindControls binds the gun and bullet options, the picture tabs, the direction checks and the
 * number edits, and it does so once. Each change of gun or bullet first saves the bullet being
 * left through SaveIfEdited, then changes gun_ or bullet_ and shows the values LoadPattern reads.
 * shown_ holds what was last put into the controls, so a file is written only after the user
 * changed something. Loads take both the user and the shipped folder; saves and resets name the
 * user folder.
 */
#include "panels/ShootControlUI.h"

#include "platform/Debug.h"
#include "ui/UICommonControls.h"

namespace panels {

using namespace macros::recoil;

namespace {
constexpr const char* kLeftText = "mouse_move_to_left_text";
constexpr const char* kRightText = "mouse_move_to_right_text";
constexpr const char* kUpText = "mouse_move_to_up_text";
constexpr const char* kDownText = "mouse_move_to_down_text";

bool IsSelected(const ui::COptionUI* o) { return o && o->IsSelected(); }
// A missing edit reads as 0 and a missing check as not selected, so ReadControls always returns a
// full Bullet.
int Number(const ui::CControlUI* edit) { return edit ? ParseNumber(edit->GetText()) : 0; }
} // namespace

void* CShootControlUI::GetInterface(std::string_view name) {
    if (ui::EqualsNoCase(name, "ShootControl") || ui::EqualsNoCase(name, "ShootControlUI")) return this;
    return ui::CHorizontalLayoutUI::GetInterface(name);
}

void CShootControlUI::FindControls() {
    // found_ is set before any search, so a control missing now is never looked up again.
    if (found_) return;
    found_ = true;
    const auto option = [this](const std::string& name) {
        return ui::ControlCast<ui::COptionUI>(FindSubControl(name), "Option");
    };
    // Groups of their own, so another page's options never take this page's selection.
    const std::string tag = std::to_string(reinterpret_cast<uintptr_t>(this));
    for (int g = 0; g < kGunCount; ++g) {
        gunOptions_[static_cast<size_t>(g)] = option("shoot_gun_op_" + std::to_string(g));
        if (ui::COptionUI* o = gunOptions_[static_cast<size_t>(g)]) o->SetGroup("shoot_gun_" + tag);
    }
    for (int b = 0; b < kBulletCount; ++b) {
        bulletOptions_[static_cast<size_t>(b)] = option("bullet_op_" + std::to_string(b));
        if (ui::COptionUI* o = bulletOptions_[static_cast<size_t>(b)]) o->SetGroup("shoot_bullet_" + tag);
    }
    pictures_ = ui::ControlCast<ui::CTabLayoutUI>(FindSubControl("shoot_image_display_switch"), "TabLayout");
    index_ = FindSubControl("bullet_select_index");
    xCheck_ = option("bullet_x_check");
    yCheck_ = option("bullet_y_check");
    for (ui::COptionUI* check : {xCheck_, yCheck_})
        if (check) check->SetResourceText(true);
    xEdit_ = FindSubControl("bullet_x_eidt");
    yEdit_ = FindSubControl("bullet_y_eidt");
    delayEdit_ = FindSubControl("bullet_delay_eidt");
}

void CShootControlUI::SelectGun(int gun) {
    FindControls();
    // The save runs before gun_ changes, so the edits go to the gun and bullet they were typed
    // for.
    SaveIfEdited();
    gun_ = ClampGun(gun);
    // The options follow gun_ after clamping, not the raw argument.
    for (int g = 0; g < kGunCount; ++g)
        if (ui::COptionUI* o = gunOptions_[static_cast<size_t>(g)]) o->Selected(g == gun_, false);
    if (pictures_) pictures_->SelectItem(gun_);
    // The bullet number stays: the new gun shows its own values for it.
    ShowBullet();
}

void CShootControlUI::SelectBullet(int bullet) {
    FindControls();
    SaveIfEdited();
    bullet_ = ClampBullet(bullet);
    for (int b = 0; b < kBulletCount; ++b)
        if (ui::COptionUI* o = bulletOptions_[static_cast<size_t>(b)]) o->Selected(b == bullet_, false);
    // The label counts from 1, so bullet 0 shows "1".
    if (index_) index_->SetText(std::to_string(bullet_ + 1));
    ShowBullet();
}

void CShootControlUI::ShowBullet() {
    FindControls();
    // bullet_ stays -1 until the first SelectBullet, and until then nothing is shown or saved.
    if (bullet_ < 0) return;
    const LoadedPattern pattern = LoadPattern(userFolder_, defaultFolder_, gun_);
    ShowValues(ReadBullet(pattern.doc, bullet_));
    // Read back as the controls hold it (an edit cuts what is longer than it takes).
    shown_ = ReadControls();
}

void CShootControlUI::ShowValues(const Bullet& b) {
    if (xCheck_) xCheck_->Selected(b.left, false);
    if (yCheck_) yCheck_->Selected(b.up, false);
    ShowDirectionTexts();
    if (xEdit_) xEdit_->SetText(std::to_string(b.x));
    if (yEdit_) yEdit_->SetText(std::to_string(b.y));
    if (delayEdit_) delayEdit_->SetText(std::to_string(b.delay));
}

void CShootControlUI::ShowDirectionTexts() {
    FindControls();
    if (xCheck_) xCheck_->SetText(xCheck_->IsSelected() ? kLeftText : kRightText);
    if (yCheck_) yCheck_->SetText(yCheck_->IsSelected() ? kUpText : kDownText);
}

Bullet CShootControlUI::ReadControls() const {
    return {IsSelected(xCheck_), Number(xEdit_), IsSelected(yCheck_), Number(yEdit_), Number(delayEdit_)};
}

bool CShootControlUI::SaveBullet() {
    FindControls();
    if (bullet_ < 0) return false;
    // The whole pattern is loaded and written back with only this bullet replaced, so the file
    // written to the user folder holds every loaded bullet.
    LoadedPattern pattern = LoadPattern(userFolder_, defaultFolder_, gun_);
    const Bullet b = ReadControls();
    WriteBullet(pattern.doc, bullet_, b);
    if (!SavePattern(userFolder_, gun_, pattern.doc)) {
        platform::DebugOut("ShootData: gun " + std::to_string(gun_) + " not saved");
        return false;
    }
    // shown_ moves only after a successful write. After a failure the edit still counts as
    // unsaved, and the next SaveIfEdited tries again.
    shown_ = b;
    return true;
}

bool CShootControlUI::SaveIfEdited() {
    // It returns false without writing before FindControls has run, with no bullet chosen, with
    // nothing shown, or when the controls are unchanged.
    if (!found_ || bullet_ < 0 || !shown_ || ReadControls() == *shown_) return false;
    return SaveBullet();
}

ResetResult CShootControlUI::ResetGun() {
    FindControls();
    const ResetResult result = ResetPattern(userFolder_, defaultFolder_, gun_);
    platform::DebugOut("ShootData: reset gun " + std::to_string(gun_) + ": " + ResetResultName(result));
    // Any result other than Restored leaves the controls and shown_ as they were.
    if (result != ResetResult::Restored) return result;
    // What was typed before the reset is dropped with the rest of the user's pattern.
    shown_.reset();
    // With shown_ cleared, the SaveIfEdited inside SelectBullet does nothing, so the typed values
    // are not written over the restored file. A bullet of -1 becomes 0, so a bullet is always
    // shown.
    SelectBullet(bullet_ < 0 ? 0 : bullet_);
    return result;
}

} // namespace panels
