/*
 * Translates between a key's three assignment bytes (class byte b2, then b1 and b0) and the key
 * panel's control values. ShowAssignment picks a page from the class byte and unpacks the bytes
 * into the view's fields. For keyboard keys it hands off to ShowKeyboard, which may also clear
 * record.current. ReadAssignment packs the fields of the shown page back into bytes and stores
 * them as record.current. CaptureKey changes view and record.current together, so a later
 * ReadAssignment on the keyboard-key page finds the captured key byte there.
 */
#include "keycodes/KeyAssignmentCodec.h"

#include "macros/KeyTables.h"

#include <algorithm>

namespace keycodes {

using profiles::KeyAssignment;
using profiles::KeyHalf;

namespace {

// Index of the first row whose b1 and b0 match, with b2 not compared, or -1: b1 0x04, b0 0 in
// kMouseButtonRows gives 1.
template <size_t N>
int RowOf(const std::array<CodeRow, N>& rows, uint8_t b1, uint8_t b0) {
    for (size_t i = 0; i < N; ++i)
        if (rows[i].b1 == b1 && rows[i].b0 == b0) return static_cast<int>(i);
    return -1;
}

template <size_t N>
bool TakeRow(const std::array<CodeRow, N>& rows, int item, KeyHalf& h) {
    // A negative or too-large item (an unselected combo is -1) leaves h unchanged, so
    // ReadAssignment writes back the current bytes; keyIndex is never touched.
    if (item < 0 || item >= static_cast<int>(N)) return false;
    const CodeRow& r = rows[static_cast<size_t>(item)];
    h.b2 = r.b2;
    h.b1 = r.b1;
    h.b0 = r.b0;
    return true;
}

// keyIndex is left out, so an assignment matches the defaults whatever key it belongs to.
bool SameBytes(const KeyHalf& a, const KeyHalf& b) { return a.b2 == b.b2 && a.b1 == b.b1 && a.b0 == b.b0; }

uint8_t Byte(int v) { return static_cast<uint8_t>(v & 0xFF); }
// Packs two 4-bit numbers and drops the extra bits: Nibbles(3, 18) gives 0x32.
uint8_t Nibbles(int high, int low) { return static_cast<uint8_t>(((high & 0x0F) << 4) + (low & 0x0F)); }

// Page 6 or 12 for a keyboard-class assignment.
int ShowKeyboard(KeyAssignment& record, const KeyHalf& a, KeyPanelView& view) {
    const auto& table = KeyFunctionTable();
    // Both a modifier byte and a key byte are set here.
    if (a.b1 != 0 && a.b0 != 0) {
        // A combination the combination page lists opens there (the bytes are the same as
        // Ctrl plus that key on the key page).
        const int combo = RowOf(kComboRows, a.b1, a.b0);
        // A b1 above 0x80 opens the combination page even when no listed row matches; view.combo
        // then keeps its previous item.
        if (combo >= 0 || a.b1 > 0x80) {
            if (combo >= 0) view.combo = combo;
            return kPageCombo;
        }
        // Several modifiers fit no single option: none is selected and the bits stay as they are.
        view.modifier = -1;
        // An option is selected only when b1 equals one modifier row's bit exactly; rows 0..3 and
        // 4..7 both map to options 1..4 through ModifierOptionOfRow.
        for (int row = 0; row < static_cast<int>(macros::kModifierRows); ++row)
            if (table[static_cast<size_t>(row)].b1 == a.b1) {
                view.modifier = ModifierOptionOfRow(row);
                break;
            }
        // Only keyboard-class rows with b1 0 are searched; if none has this key byte, keyRow keeps
        // its previous value.
        for (size_t row = macros::kModifierRows; row < table.size(); ++row)
            if (table[row].b2 == kClassKey && table[row].b1 == 0 && table[row].b0 == a.b0) {
                view.keyRow = static_cast<int>(row);
                break;
            }
        return kPageKey;
    }
    // At most one of b1 and b0 is set here; the whole table is searched on those two bytes with b2
    // ignored, and the first match wins.
    for (size_t row = 0; row < table.size(); ++row)
        if (table[row].b1 == a.b1 && table[row].b0 == a.b0) {
            view.modifier = 0;
            view.keyRow = static_cast<int>(row);
            return kPageKey;
        }
    view.modifier = -1;
    view.keyRow = -1;
    // Modifiers on their own (several of them) are kept; an unknown key is not.
    if (a.b0 != 0 || a.b1 == 0) record.current = {a.keyIndex, kClassKey, 0, 0};
    return kPageKey;
}

} // namespace

std::string KeyPanelView::KeyNameKey() const {
    if (keyRow < 0 || keyRow >= static_cast<int>(kFunctionRows)) return {};
    return KeyFunctionTable()[static_cast<size_t>(keyRow)].nameKey;
}

void ShowAssignment(KeyAssignment& record, const KeyHalf& a, int macroCount, uint32_t pages, KeyPanelView& view) {
    int page = kPageNone;
    // The defaults are checked first, so a key holding its factory bytes opens the default page
    // whatever its class.
    if (SameBytes(a, record.defaults)) {
        page = kPageDefault;
    } else {
        switch (a.b2) {
        case kClassMouse:
            page = kPageMouse;
            if (int r = RowOf(kMouseButtonRows, a.b1, a.b0); r >= 0) view.mouseButton = r;
            break;
        case kClassSwing:
            page = kPageSwing;
            // b1 holds the delay in its high nibble and the speed in its low nibble; b0 holds the
            // count in bits 0..6 and the direction in bit 7. For example, b1 0x35 and b0 0x83 show
            // delay 3, speed 5, count 3 and direction 1.
            view.swingDelay = a.b1 >> 4;
            view.swingSpeed = a.b1 & 0x0F;
            view.swingCount = a.b0 & 0x7F;
            view.swingDirection = (a.b0 & 0x80) ? 1 : 0;
            break;
        case kClassWheel:
            page = kPageWheel;
            view.wheelDelay = a.b1 >> 4;
            view.wheelSpeed = a.b1 & 0x0F;
            // Direction 1 stores 128 minus the count in the low 7 bits: b0 0xFD has low bits 125,
            // which shows as count 3.
            if (a.b0 & 0x80) {
                view.wheelCount = 128 - (a.b0 & 0x7F);
                view.wheelDirection = 1;
            } else {
                view.wheelCount = a.b0;
                view.wheelDirection = 0;
            }
            break;
        case kClassDpi:
            page = kPageDpi;
            if (int r = RowOf(kDpiRows, a.b1, a.b0); r >= 0) view.dpi = r;
            break;
        case kClassFire:
            page = kPageFire;
            view.fireInterval = a.b1;
            view.fireCount = a.b0;
            break;
        case kClassKey: page = ShowKeyboard(record, a, view); break;
        case kClassMedia:
            page = kPageMedia;
            if (int r = RowOf(kMediaRows, a.b1, a.b0); r >= 0) view.media = r;
            break;
        case kClassSystem:
            page = kPageSystem;
            if (int r = RowOf(kSystemRows, a.b1, a.b0); r >= 0) view.system = r;
            break;
        case kClassMacro:
            page = kPageMacro;
            // A macro index past the device's macros selects nothing rather than an item that does
            // not exist.
            if (a.b1 < macroCount) {
                view.macro = a.b1;
                view.macroMode = a.b0;
            } else {
                view.macro = view.macroMode = -1;
            }
            view.repeatShown = false;
            break;
        case kClassMacroRepeat:
            page = kPageMacro;
            view.repeatShown = a.b1 < macroCount;
            view.macro = view.repeatShown ? a.b1 : -1;
            view.repeatCount = a.b0;
            view.macroMode = kMacroModeRepeat;
            break;
        case kClassGun:
            page = kPageGun;
            view.gun = a.b1;
            break;
        case kClassSpecial:
            // Any other special bytes leave the page at kPageNone.
            if (a.b1 == 2 && a.b0 == 0) page = kPageSpecial;
            else if (a.b1 == 0 && a.b0 == 0) page = kPageDisabled;
            break;
        case kClassCombo: page = kPageCombo; break;
        default: break;
        }
    }
    // Pages the device kind does not offer are hidden: a DPI assignment on a keyboard ends as
    // kPageNone, because kKeyboardPages lacks bit 4.
    view.page = page >= 0 && (pages & (1u << page)) ? page : kPageNone;
}

KeyHalf ReadAssignment(const KeyPanelView& view, KeyAssignment& record, int macroCount) {
    // Starting from the current half means a page whose selection is empty or out of range writes
    // back the bytes already there.
    KeyHalf h = record.current;
    const uint16_t key = record.current.keyIndex;
    switch (view.page) {
    case kPageMouse: TakeRow(kMouseButtonRows, view.mouseButton, h); break;
    case kPageDpi: TakeRow(kDpiRows, view.dpi, h); break;
    case kPageMedia: TakeRow(kMediaRows, view.media, h); break;
    case kPageSystem: TakeRow(kSystemRows, view.system, h); break;
    case kPageCombo: TakeRow(kComboRows, view.combo, h); break;
    case kPageSwing:
        // No direction chosen reads as direction 0.
        h = {key, kClassSwing, Nibbles(view.swingDelay, view.swingSpeed),
             view.swingDirection == 1 ? Byte(view.swingCount | 0x80) : Byte(view.swingCount & 0x7F)};
        break;
    case kPageWheel:
        // Direction 1 with count 3 writes (128 - 3) | 0x80 = 0xFD, the form ShowAssignment
        // decodes.
        h = {key, kClassWheel, Nibbles(view.wheelDelay, view.wheelSpeed),
             view.wheelDirection == 1 ? Byte((128 - view.wheelCount) | 0x80) : Byte(view.wheelCount & 0x7F)};
        break;
    case kPageFire: h = {key, kClassFire, Byte(view.fireInterval), Byte(view.fireCount)}; break;
    case kPageKey: {
        // No option chosen keeps the key's modifiers (several of them show no option).
        uint8_t b1 = view.modifier < 0 ? (record.current.b2 == kClassKey ? record.current.b1 : uint8_t{0})
                                       : ModifierBitOfOption(view.modifier);
        // The key byte comes from record.current, not from the keyRow table row, so it relies on
        // ShowAssignment or CaptureKey having left the matching byte there.
        const uint8_t b0 = view.keyRow < 0 ? 0 : record.current.b0;
        // A modifier key on its own keeps its own bit, so opening and saving it changes nothing.
        if (b0 == 0 && view.keyRow >= 0 && view.keyRow < static_cast<int>(macros::kModifierRows))
            b1 |= KeyFunctionTable()[static_cast<size_t>(view.keyRow)].b1;
        h = {key, kClassKey, b1, b0};
        break;
    }
    case kPageMacro:
        // An out-of-range macro leaves h as the current half; a negative mode is written as 0.
        if (view.macro >= 0 && view.macro < macroCount) {
            if (view.macroMode == kMacroModeRepeat)
                h = {key, kClassMacroRepeat, Byte(view.macro), Byte(view.repeatCount)};
            else h = {key, kClassMacro, Byte(view.macro), Byte(std::max(view.macroMode, 0))};
        }
        break;
    case kPageGun: h = {key, kClassGun, Byte(std::max(view.gun, 0)), 0}; break;
    case kPageSpecial: h = {key, kClassSpecial, 0x02, 0x00}; break;
    case kPageDisabled: h = {key, kClassSpecial, 0, 0}; break;
    // kPageDefault and kPageNone both write the factory bytes.
    default: h = record.defaults; break;
    }
    // Whatever h was copied from, it gets this key's own index before it is stored.
    h.keyIndex = key;
    record.current = h;
    return h;
}

bool CaptureKey(KeyPanelView& view, KeyAssignment& record, uint8_t scanCode, bool extended) {
    const auto row = macros::FindKeyByScan(scanCode, extended);
    if (!row) return false;
    const FunctionRow& f = KeyFunctionTable()[*row];
    // A table row of any class other than keyboard is refused.
    if (f.b2 != kClassKey) return false;
    // A modifier only changes the option, and the key row and key byte stay. Any other key also
    // turns an unselected modifier into option 0 (none).
    if (*row < macros::kModifierRows) {
        view.modifier = ModifierOptionOfRow(static_cast<int>(*row));
    } else {
        if (view.modifier < 0) view.modifier = 0;
        view.keyRow = static_cast<int>(*row);
        record.current.b0 = f.b0;
    }
    // The modifier byte is rebuilt from the single option, so several modifier bits collapse to
    // one left-side bit, or to none for option 0.
    record.current = {record.current.keyIndex, kClassKey, ModifierBitOfOption(view.modifier),
                      view.keyRow < 0 ? uint8_t{0} : record.current.b0};
    return true;
}

// False when key is out of range or is not itself the left button (mouse class, b1 0x01, b0 0);
// true only if no other entry of list has those bytes.
bool IsLastLeftButton(const std::vector<KeyAssignment>& list, size_t key) {
    auto isLeft = [](const KeyHalf& h) { return h.b2 == kClassMouse && h.b1 == 0x01 && h.b0 == 0; };
    if (key >= list.size() || !isLeft(list[key].current)) return false;
    for (size_t i = 0; i < list.size(); ++i)
        if (i != key && isLeft(list[i].current)) return false;
    return true;
}

} // namespace keycodes
