#pragma once
// The messages the input capture sends the main window while a key is captured for an
// assignment or a macro is recorded, by their registered names, and which editor of the
// selected device each one is meant for.
#include <array>
#include <string_view>

namespace platform {

enum class HookTarget {
    KeyCapture, // a key for the key panel's key edit
    Ignored,
    MacroRecord, // a recorded event for the macro editor
    MacroSingle, // a single event replacing the selected step
    MacroBefore, // an event recorded into the place before the selected step
    MacroAfter, // an event recorded into the place after the selected step
};

struct HookMessageRow {
    std::string_view name;
    HookTarget target;
    bool mouse; // a mouse event (else a keyboard event)
};

inline constexpr std::array<HookMessageRow, 10> kHookMessages = {{
    {"WM_HOOK_KEY_SINGLEKEY_MSG", HookTarget::KeyCapture, false},
    {"WM_HOOK_KEY_HITKEY_MSG", HookTarget::Ignored, false},
    {"WM_HOOK_KEY_KBMACRO_MSG", HookTarget::MacroRecord, false},
    {"WM_HOOK_KEY_KBMACROSINGLE_MSG", HookTarget::MacroSingle, false},
    {"WM_HOOK_KEY_KBMACROPREVIOUS_MSG", HookTarget::MacroBefore, false},
    {"WM_HOOK_KEY_KBMACROLATER_MSG", HookTarget::MacroAfter, false},
    {"WM_HOOK_KEY_MSMACRO_MSG", HookTarget::MacroRecord, true},
    {"WM_HOOK_KEY_MSMACROSINGLE_MSG", HookTarget::MacroSingle, true},
    {"WM_HOOK_KEY_MSMACROPREVIOUS_MSG", HookTarget::MacroBefore, true},
    {"WM_HOOK_KEY_MSMACROLATER_MSG", HookTarget::MacroAfter, true},
}};

} // namespace platform
