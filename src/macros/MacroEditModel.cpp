/*
 * Turns key-table and mouse-table rows into macro steps and keeps the editor's step list with its
 * selected index (-1 for none). Editing calls act on the selection and reset or move it so it
 * stays a valid row or -1. Recording starts with BeginRecord, which fixes the timing mode and
 * clock reference. Each captured event then passes a per-position repeat filter and becomes a step
 * through KeyStep or MouseStep. Place inserts the step and sets the delay of the step before it,
 * while ReplaceKey and ReplaceMouse overwrite only the selected step's button and type.
 */
#include "macros/MacroEditModel.h"

#include "macros/KeyTables.h"

#include <algorithm>

namespace macros {

// Keyboard steps find their name by HID usage (kKey) or modifier bit (kModifierKey); with no
// matching row nameKey stays empty but keyboard is still set.
StepLabel LabelOf(const MacroEvent& step) {
    StepLabel l;
    switch (step.type) {
    case kKey:
        l.keyboard = true;
        if (auto row = FindKeyByUsage(step.button)) l.nameKey = KeyCodeTable[*row].NameKey();
        break;
    case kModifierKey:
        l.keyboard = true;
        if (auto row = FindModifierByBit(step.button)) l.nameKey = KeyCodeTable[*row].NameKey();
        break;
    case kMouseButton:
        // The row is looked up with down forced true, so press and release steps of one button
        // show the same name key.
        if (auto row = FindMouseButtonRow(step.button, true)) l.nameKey = std::string(MouseCodeTable[*row].nameKey);
        break;
    case kMouseMoveX:
    case kMouseMoveY:
        l.move = true;
        if (auto row = FindMouseMoveRow(step.type, step.down)) l.nameKey = std::string(MouseCodeTable[*row].nameKey);
        break;
    default: l.other = true; break;
    }
    return l;
}

// A row with a non-zero HID usage becomes a kKey step carrying that usage; a row with usage 0, one
// of the modifiers, becomes a kModifierKey step carrying its modifier bit.
std::optional<MacroEvent> KeyStep(uint8_t scanCode, bool extended, bool down) {
    const auto row = FindKeyByScan(scanCode, extended);
    if (!row) return std::nullopt;
    const KeyCodeRow& k = KeyCodeTable[*row];
    MacroEvent e;
    e.down = down;
    if (k.usage != 0) {
        e.button = k.usage;
        e.type = kKey;
    } else {
        e.button = k.modifierBit;
        e.type = kModifierKey;
    }
    return e;
}

// Example: a row with flags 0x81 gives a down step of type 1. For move rows (10 and up) the button
// byte carries the distance instead of the row's button.
MacroEvent MouseStep(size_t row, uint8_t distance) {
    const MouseCodeRow& m = MouseCodeTable[row];
    MacroEvent e;
    e.down = (m.flags & 0x80) != 0;
    e.type = m.flags & 0x7F;
    e.button = row >= 10 ? distance : m.button;
    return e;
}

void MacroEditModel::Select(int index) {
    if (index < -1 || index >= static_cast<int>(steps_.size())) return;
    selected_ = index;
}

void MacroEditModel::Load(std::vector<MacroEvent> steps) {
    steps_ = std::move(steps);
    selected_ = -1;
}

void MacroEditModel::SetDelay(size_t index, uint16_t delay) {
    if (index < steps_.size()) steps_[index].delay = delay;
}

// Example: Top with index 3 selected in a five-step list erases step 3 and reinserts it at 0,
// giving order 3,0,1,2,4 with selection 0; Up at index 0 or Down at the last index returns false.
bool MacroEditModel::Move(MoveKind kind) {
    if (selected_ < 0) return false;
    const auto s = static_cast<size_t>(selected_);
    const size_t last = steps_.size() - 1;
    size_t to = s;
    switch (kind) {
    case MoveKind::Up: to = s == 0 ? s : s - 1; break;
    case MoveKind::Down: to = s == last ? s : s + 1; break;
    case MoveKind::Top: to = 0; break;
    case MoveKind::Bottom: to = last; break;
    }
    if (to == s) return false;
    // Copied before erase, since erasing shifts the later elements.
    const MacroEvent moved = steps_[s];
    steps_.erase(steps_.begin() + static_cast<long>(s));
    steps_.insert(steps_.begin() + static_cast<long>(to), moved);
    selected_ = static_cast<int>(to);
    return true;
}

bool MacroEditModel::DeleteStep() {
    if (selected_ < 0) return false;
    steps_.erase(steps_.begin() + selected_);
    selected_ = -1;
    return true;
}

void MacroEditModel::ClearSteps() {
    steps_.clear();
    selected_ = -1;
}

// Button kinds take a down row and the up row after it (Left 0/1 through Back 8/9); move kinds
// ignore down and keep the distance's low byte, so 300 is stored as 44.
size_t MacroEditModel::InsertMouseStep(MouseStepKind kind, bool down, int distance) {
    size_t row = 0;
    switch (kind) {
    case MouseStepKind::Left: row = down ? 0 : 1; break;
    case MouseStepKind::Right: row = down ? 2 : 3; break;
    case MouseStepKind::Middle: row = down ? 4 : 5; break;
    case MouseStepKind::Forward: row = down ? 6 : 7; break;
    case MouseStepKind::Back: row = down ? 8 : 9; break;
    case MouseStepKind::MoveLeft: row = 10; break;
    case MouseStepKind::MoveRight: row = 11; break;
    case MouseStepKind::MoveUp: row = 12; break;
    case MouseStepKind::MoveDown: row = 13; break;
    }
    MacroEvent step = MouseStep(row, static_cast<uint8_t>(distance & 0xFF));
    step.delay = fixedDelay_;
    const size_t at = selected_ >= 0 ? static_cast<size_t>(selected_) + 1 : std::min<size_t>(1, steps_.size());
    steps_.insert(steps_.begin() + static_cast<long>(at), step);
    selected_ = static_cast<int>(at);
    return at;
}

// ------------------------------------------------------------------ recording
void MacroEditModel::BeginRecord(RecordTiming timing, uint32_t nowMs) {
    // The first measured gap counts from this moment.
    timing_ = timing;
    previousTick_ = nowMs;
    recording_ = true;
}

// Each position keeps its own remembered key: a press of the remembered key is a repeat and
// dropped, a new press replaces the memory, and a release of it clears the memory so its next
// press counts again.
bool MacroEditModel::KeyRepeats(RecordPosition position, uint8_t scanCode, bool extended, bool down) {
    KeyMemory& m = keyMemory_[static_cast<int>(position)];
    const bool same = m.scan == scanCode && m.extended == extended;
    if (down) {
        if (same) return true;
        m = {scanCode, extended};
    } else if (same) {
        m = {};
    }
    return false;
}

bool MacroEditModel::MouseRepeats(RecordPosition position, uint16_t message) {
    uint16_t& m = mouseMemory_[static_cast<int>(position)];
    if (m == message) return true;
    m = message;
    return false;
}

std::optional<size_t> MacroEditModel::MouseRow(uint16_t message, uint16_t xButton, bool onStopButton,
                                               RecordPosition position) {
    // Unknown messages are rejected before the memory changes; a known message is remembered even
    // when the stop-button check then drops it.
    const auto row = FindMouseRow(message, xButton);
    if (!row || MouseRepeats(position, message)) return std::nullopt;
    // Clicking the stop button ends the recording; it is no step.
    if (onStopButton && (message == kMsgLeftDown || message == kMsgLeftUp)) return std::nullopt;
    return row;
}

std::optional<MacroEditModel::Change> MacroEditModel::RecordKey(uint8_t scanCode, bool extended, bool down,
                                                                RecordPosition position, uint32_t nowMs) {
    // The repeat check comes first, so a key the table lacks still updates the key memory.
    if (KeyRepeats(position, scanCode, extended, down)) return std::nullopt;
    auto step = KeyStep(scanCode, extended, down);
    if (!step) return std::nullopt;
    return Place(*step, position, nowMs);
}

std::optional<MacroEditModel::Change> MacroEditModel::RecordMouse(uint16_t message, uint16_t xButton, bool onStopButton,
                                                                  RecordPosition position, uint32_t nowMs) {
    const auto row = MouseRow(message, xButton, onStopButton, position);
    if (!row) return std::nullopt;
    return Place(MouseStep(*row), position, nowMs);
}

// Append and Replace insert at the end; Before and After need a selection and insert at it or just
// past it.
std::optional<MacroEditModel::Change> MacroEditModel::Place(MacroEvent step, RecordPosition position, uint32_t nowMs) {
    if (steps_.size() >= kMaxRecordedSteps) return std::nullopt;
    size_t at = steps_.size();
    if (position == RecordPosition::Before || position == RecordPosition::After) {
        if (selected_ < 0) return std::nullopt;
        at = static_cast<size_t>(selected_) + (position == RecordPosition::After ? 1 : 0);
    }
    // Example under Actual timing: previousTick_ 1000 and nowMs 1250 give 250 ms, and
    // previousTick_ becomes 1250. Ignore timing leaves 0.
    uint16_t measured = 0;
    if (timing_ == RecordTiming::Constant) {
        measured = fixedDelay_;
    } else if (timing_ == RecordTiming::Actual) {
        measured = static_cast<uint16_t>(std::min<uint32_t>(nowMs - previousTick_, kMaxDelayMs));
        previousTick_ = nowMs;
    }
    Change change;
    const bool first = steps_.empty();
    // Under Constant timing in a non-empty list the new step already waits fixedDelay_; otherwise
    // 0 until a later step sets it.
    step.delay = first || timing_ != RecordTiming::Constant ? 0 : fixedDelay_;
    steps_.insert(steps_.begin() + static_cast<long>(at), step);
    change.inserted = static_cast<int>(at);
    // The time since the previous step is that step's delay.
    if (!first && at > 0) {
        steps_[at - 1].delay = measured;
        change.delayed = static_cast<int>(at - 1);
    }
    stepRecorded_ = true;
    // Before pushes the selected step down one row, so the increment keeps it selected.
    switch (position) {
    case RecordPosition::Append: selected_ = static_cast<int>(steps_.size() - 1); break;
    case RecordPosition::Before: ++selected_; break;
    case RecordPosition::After: selected_ = static_cast<int>(at); break;
    case RecordPosition::Replace: break;
    }
    return change;
}

// The down flag passed in feeds only the Replace slot of the repeat filter; the step's own
// direction is kept.
bool MacroEditModel::ReplaceKey(uint8_t scanCode, bool extended, bool down) {
    if (selected_ < 0) return false;
    if (KeyRepeats(RecordPosition::Replace, scanCode, extended, down)) return false;
    auto step = KeyStep(scanCode, extended, down);
    if (!step) return false;
    MacroEvent& s = steps_[static_cast<size_t>(selected_)];
    s.button = step->button;
    s.type = step->type;
    return true;
}

bool MacroEditModel::ReplaceMouse(uint16_t message, uint16_t xButton, bool onStopButton) {
    if (selected_ < 0) return false;
    const auto row = MouseRow(message, xButton, onStopButton, RecordPosition::Replace);
    if (!row) return false;
    const MacroEvent step = MouseStep(*row);
    MacroEvent& s = steps_[static_cast<size_t>(selected_)];
    s.button = step.button;
    s.type = step.type;
    return true;
}

} // namespace macros
