#pragma once
// CShootControlUI: the recoil page of the mouse. The user picks one of four guns and one
// of its 30 bullets and sets how far the mouse is pulled sideways and down after that
// shot and how long until the next one. Each gun's pattern is a file in the mouse's data
// folder (macros/RecoilFiles.h); the shipped patterns stand in where the user has none
// and are what a reset brings back. Setters never raise notifications.
#include "macros/RecoilFiles.h"
#include "ui/UIContainer.h"

#include <array>
#include <optional>
#include <string>

namespace ui {
class CControlUI;
class COptionUI;
class CTabLayoutUI;
} // namespace ui

namespace panels {

class CShootControlUI : public ui::CHorizontalLayoutUI {
public:
    std::string GetClass() const override { return "ShootControlUI"; }
    void* GetInterface(std::string_view name) override;

    // --- set-up by the device -------------------------------------------------------
    void SetUserFolder(const std::string& folder) { userFolder_ = folder; }
    void SetDefaultFolder(const std::string& folder) { defaultFolder_ = folder; }
    const std::string& UserFolder() const { return userFolder_; }
    void FindControls();

    // --- what the routes call -------------------------------------------------------------
    // Each first saves the bullet being edited when its controls were changed.
    void SelectGun(int gun);
    void SelectBullet(int bullet);
    // The current bullet of the current gun in the controls.
    void ShowBullet();
    // The controls into the current bullet's steps of the gun's file. False when the file
    // could not be written.
    bool SaveBullet();
    // SaveBullet when the controls differ from what was last shown (leaving an edit).
    bool SaveIfEdited();
    // The shipped pattern of the current gun over the user's, then shown.
    macros::recoil::ResetResult ResetGun();
    // A direction option's text follows its state (the file changes with the next save).
    void ShowDirectionTexts();

    int CurrentGun() const { return gun_; }
    int CurrentBullet() const { return bullet_; }
    // The bullet as the controls show it now.
    macros::recoil::Bullet ReadControls() const;

private:
    void ShowValues(const macros::recoil::Bullet& b);

    std::string userFolder_;
    std::string defaultFolder_;
    int gun_ = 0;
    int bullet_ = -1;
    // What ShowBullet put into the controls: a save is due when they no longer show it.
    std::optional<macros::recoil::Bullet> shown_;
    bool found_ = false;
    std::array<ui::COptionUI*, macros::recoil::kGunCount> gunOptions_{};
    std::array<ui::COptionUI*, macros::recoil::kBulletCount> bulletOptions_{};
    ui::CTabLayoutUI* pictures_ = nullptr;
    ui::CControlUI* index_ = nullptr;
    ui::COptionUI* xCheck_ = nullptr;
    ui::COptionUI* yCheck_ = nullptr;
    ui::CControlUI* xEdit_ = nullptr;
    ui::CControlUI* yEdit_ = nullptr;
    ui::CControlUI* delayEdit_ = nullptr;
};

} // namespace panels
