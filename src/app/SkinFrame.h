#pragma once
// The skin picker: a small pop-up below the title bar's skin button where the user
// picks a preset background image, a preset colour, an image file of their own, or
// the default. Every choice goes to all windows through the skin observer; preset
// images and the default are also kept in "main.ini" and shown again at the next start.
#include "ui/UIDialogs.h"
#include "ui/UISkin.h"
#include "ui/UIWindow.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

inline constexpr const char* kDefaultBackground = "common/background.png";
// The system dialog's filter of the custom image dialog.
inline constexpr std::string_view kCustomImageFilter = "(*.png) | *.png |(*.*)|*.*||";
// Posted to the pop-up's owner: ask for an image file (the pop-up is gone by then).
inline constexpr unsigned kWmSkinCustomImage = platform::kWmUser + 0x241;

// ---- "main.ini" (app-data folder), section SKINIMAGE, keys FLAGS and IMAGE --------
std::string SkinSettingsPath();
// INI text with key set in section (added when missing); other lines stay as they are.
std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value);
std::optional<std::string> GetIniValue(std::string_view text, std::string_view section, std::string_view key);
// FLAGS "1" for a preset image, "0" after a reset.
void WriteSkinChoice(const std::string& flags, const std::string& image);
// The image "main.ini" names, when it is a file of the skin folder.
std::optional<ui::SkinChangedParam> StoredSkin();

// "(*.png) | *.png |(*.*)|*.*||" -> {"(*.png)", "*.png"}, {"(*.*)", "*.*"}.
std::vector<ui::FileFilter> ParseDialogFilter(std::string_view filter);
// The custom image dialog; the chosen file goes to every window, nothing is stored.
void ChooseCustomSkinImage(ui::WindowImplBase* owner);

class CSkinFrame : public ui::WindowImplBase {
public:
    // A new pop-up whose right edge lines up with button's and whose top is the
    // button's bottom; shown without taking the focus. nullptr when the layout fails.
    static CSkinFrame* Open(ui::WindowImplBase* owner, ui::CControlUI* button);
    // The pop-up now open, if any.
    static CSkinFrame* Current();

    std::string GetWindowClassName() const override { return "UISkinFrame"; }
    std::string GetSkinFile() override { return "skin.xml"; }
    void Notify(ui::TNotifyUI& msg) override;

protected:
    void OnFinalMessage() override;
    bool CloseOnEscape() const override { return true; }
    bool IsPopup() const override { return true; }

private:
    explicit CSkinFrame(ui::WindowImplBase* owner) : m_owner(owner) {}
    void ShowPage(int page);
    ui::WindowImplBase* m_owner;
};

} // namespace app
