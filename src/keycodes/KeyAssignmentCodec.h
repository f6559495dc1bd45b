#pragma once
// Between a key's assignment (three bytes) and what the key panel's controls show: which
// page, which combo items, which numbers, which modifier and which key. The panel copies
// a KeyPanelView into its controls and back; everything it means is decided here.
#include "keycodes/KeyFunctions.h"
#include "profiles/ProfileData.h"

#include <cstdint>
#include <string>

namespace keycodes {

// The controls of the key panel as values. Combo fields hold the selected item (-1
// none); number fields hold the edit's number (the panel shows them as decimal text).
struct KeyPanelView {
    int page = kPageNone; // kPageNone hides the editing area
    int mouseButton = -1, dpi = -1, media = -1, system = -1, combo = -1, gun = -1;
    int swingDirection = -1, swingCount = 0, swingDelay = 0, swingSpeed = 0;
    int wheelDirection = -1, wheelCount = 0, wheelDelay = 0, wheelSpeed = 0;
    int fireInterval = 0, fireCount = 0;
    int modifier = -1; // "key_ComBox_check_" 0..4 (none, Ctrl, Shift, Alt, Win), -1 none selected
    int keyRow = -1; // the key named in the key edit (a KeyFunctionTable row), -1 empty
    int macro = -1, macroMode = -1, repeatCount = 0;
    bool repeatShown = false;

    // The name key the key edit shows ("" when it is empty).
    std::string KeyNameKey() const;
};

// Which pages the function combo offers (bit n for page n); a keyboard lacks DPI and gun keys.
inline constexpr uint32_t kAllPages = (1u << kPageCount) - 1;
inline constexpr uint32_t kKeyboardPages = kAllPages & ~(1u << kPageDpi) & ~(1u << kPageGun);
constexpr uint32_t PagesForKind(int kind) { return kind == 1 ? kKeyboardPages : kAllPages; }

// Shows a (the current or the default half of record) in view. Fields of other pages
// keep their values, as the controls would. An unknown keyboard key becomes "no key" in
// record's current half, as the panel cannot show it.
void ShowAssignment(profiles::KeyAssignment& record, const profiles::KeyHalf& a, int macroCount, uint32_t pages,
                    KeyPanelView& view);

// The current half the view stands for (record's current half becomes it).
profiles::KeyHalf ReadAssignment(const KeyPanelView& view, profiles::KeyAssignment& record, int macroCount);

// A key captured for the keyboard-key page: a modifier selects its option and keeps the
// key; another key becomes the key. False (nothing changed) for a key the table lacks.
bool CaptureKey(KeyPanelView& view, profiles::KeyAssignment& record, uint8_t scanCode, bool extended);

// The rule that keeps a mouse usable: true when key `key` is the only key of list that
// is the left button.
bool IsLastLeftButton(const std::vector<profiles::KeyAssignment>& list, size_t key);

} // namespace keycodes
