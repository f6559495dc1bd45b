#pragma once
// The messages the input capture sends the main window while a key is captured for an
// assignment or a macro is recorded, by their registered names, and which editor of the
// selected device each one is meant for.
#include <array>
#include <cstddef>
#include <cstdint>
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

// lParam of a keyboard hook message, laid out as the records the macro files were first made from.
struct HookKeyRecord {
    uint32_t virtualKey = 0;
    uint32_t scanCode = 0;
    uint32_t flags = 0; // bit 0: extended key
    uint32_t time = 0;
    uintptr_t extra = 0;
};
// lParam of a mouse hook message: the cursor on the screen, and at offset 20 the X-button
// number (1 back, 2 forward) in the high 16 bits.
struct HookMouseRecord {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t reserved[3] = {0, 0, 0};
    uint32_t mouseData = 0;
};
static_assert(offsetof(HookMouseRecord, mouseData) == 20);

// wParam of a keyboard hook message.
inline constexpr uintptr_t kHookKeyDown = 0x0100, kHookKeyUp = 0x0101, kHookSysKeyDown = 0x0104, kHookSysKeyUp = 0x0105;

} // namespace platform
