#pragma once
// The keys and mouse events a macro step or a key assignment can name: the keyboard
// table (113 keys, searched in order) with each key's codes as the input capture and
// the devices know them, and the mouse table. Plain data and lookups.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace macros {

struct KeyCodeRow {
    std::string_view name; // suffix of the key's name key, "keyboard_key_" + name
    uint16_t virtualKey; // the key's virtual-key code on the desktop the files were first written on
    uint8_t scanCode; // set-1 make code without its E0 prefix
    uint8_t extended; // 1 for keys sent with the E0 prefix
    uint8_t modifierBit; // rows 0..7 only
    uint8_t usage; // HID keyboard-page usage (0 for the eight modifiers)
    uint16_t linuxCode; // the Linux input key code (KEY_*)

    std::string NameKey() const { return "keyboard_key_" + std::string(name); }
};

inline constexpr size_t kKeyCodeRows = 113;
inline constexpr size_t kModifierRows = 8;
extern const std::array<KeyCodeRow, kKeyCodeRows> KeyCodeTable;

// First row with this scan code and extended flag.
std::optional<size_t> FindKeyByScan(uint8_t scanCode, bool extended);
// First row with this Linux key code.
std::optional<size_t> FindKeyByLinuxCode(uint16_t code);
// First row from row 8 on with this usage (usage 0 finds nothing).
std::optional<size_t> FindKeyByUsage(uint8_t usage);
// First of rows 0..7 with this modifier bit.
std::optional<size_t> FindModifierByBit(uint8_t bit);
// Whether the key is one of the three lock keys, which always reach the desktop.
bool IsLockKey(const KeyCodeRow& row);

// Window-message codes of mouse button events, as the capture reports them.
inline constexpr uint16_t kMsgLeftDown = 0x0201, kMsgLeftUp = 0x0202;
inline constexpr uint16_t kMsgRightDown = 0x0204, kMsgRightUp = 0x0205;
inline constexpr uint16_t kMsgMiddleDown = 0x0207, kMsgMiddleUp = 0x0208;
inline constexpr uint16_t kMsgXDown = 0x020B, kMsgXUp = 0x020C;
// X-button numbers: 1 back, 2 forward.
inline constexpr uint16_t kXButtonBack = 1, kXButtonForward = 2;

struct MouseCodeRow {
    uint16_t message; // button rows: the event's message; move rows: 4 horizontal, 5 vertical
    uint8_t category;
    uint8_t button;
    uint8_t flags; // bit 7: the step's "down"; bits 0..6: its type
    std::string_view nameKey;
};

inline constexpr size_t kMouseCodeRows = 15;
extern const std::array<MouseCodeRow, kMouseCodeRows> MouseCodeTable;

// Rows 0..9 for a button event: message (and for X buttons the X-button number);
// nothing for anything else.
std::optional<size_t> FindMouseRow(uint16_t message, uint16_t xButton);
// Row 0..9 of a button step (button bit and down), for building a step's label.
std::optional<size_t> FindMouseButtonRow(uint8_t button, bool down);
// Row 10..13 of a move step (type 4 or 5 and its direction).
std::optional<size_t> FindMouseMoveRow(uint8_t type, bool down);

} // namespace macros
