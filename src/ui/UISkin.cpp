#include "ui/UISkin.h"

#include "ui/UIControl.h"

namespace ui {

SkinObserver& SkinChangeObserver() {
    static SkinObserver* observer = new SkinObserver; // outlives every window, also at exit
    return *observer;
}

std::string ImageDescForFile(const std::string& path) {
    // A bare name is read as a file unless it looks like an attribute list.
    if (path.find('=') == std::string::npos) return path;
    if (path.find('\'') == std::string::npos) return "file='" + path + "'";
    if (path.find('"') == std::string::npos) return "file=\"" + path + "\"";
    return {};
}

void ApplySkin(CControlUI* root, const SkinChangedParam& skin) {
    if (!root) return;
    if (skin.bColor) {
        root->SetBkColor(skin.bkcolor);
        root->SetBkImage("");
    } else {
        root->SetBkColor(0);
        root->SetBkImage(ImageDescForFile(skin.bgimage));
    }
    root->Invalidate();
}

} // namespace ui
