#pragma once
// Whether a control's shown text fits the room the control gives it, measured in the
// control's own font. The window's fit test walks every page with it; a text cut off
// at the edge ("Sync lightir") reads as a fault to the user.
#include "ui/UIControl.h"

#include <string>
#include <vector>

namespace ui {

struct TextMiss {
    CControlUI* control = nullptr;
    std::string text; // the text that does not fit
    int need = 0; // pixels the text takes
    int room = 0; // pixels the control gives it
};

// The texts of `control` that do not fit: a label's, button's, option's or edit's shown
// text, or any item of a combo. Text that wraps is measured by its height; text that ends
// in "..." by design fits. Nothing for a control that shows no text.
std::vector<TextMiss> TextMisses(CControlUI* control);

// Every shown control under root (root included), in tree order.
std::vector<CControlUI*> ShownControls(CControlUI* root);

} // namespace ui
