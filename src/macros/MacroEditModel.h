#pragma once
// The step list of the macro being edited, and its recording: keys and mouse buttons
// captured while the user records become steps with measured, constant or no delays,
// appended or placed before or after the selected step. Plain logic: the macro editor
// panel shows these rows and the capture feeds them.
#include "macros/MacroEvent.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace macros {

enum class RecordTiming { Actual = 1, Constant = 2, Ignore = 3 };
// Where a recorded step goes; Replace changes the selected step instead.
enum class RecordPosition { Append = 0, Before = 1, After = 2, Replace = 3 };
enum class MoveKind { Up, Down, Top, Bottom };
enum class MouseStepKind { Left, Right, Middle, Forward, Back, MoveLeft, MoveRight, MoveUp, MoveDown };

inline constexpr size_t kMaxRecordedSteps = 2000;
inline constexpr uint16_t kDefaultFixedDelay = 50;

// How a step is shown: the name key of its key or mouse entry (empty when it has none),
// whether it is a keyboard step, and for moves the distance shown instead of down/up.
struct StepLabel {
    std::string nameKey;
    bool keyboard = false;
    bool move = false;
    bool other = false; // a mouse step of another type: no name, text style
};
StepLabel LabelOf(const MacroEvent& step);

// The step a captured key becomes (nothing for a key the table does not have).
std::optional<MacroEvent> KeyStep(uint8_t scanCode, bool extended, bool down);
// The step of a mouse table row (button rows 0..9, move rows 10..13).
MacroEvent MouseStep(size_t row, uint8_t distance = 0);

class MacroEditModel {
public:
    const std::vector<MacroEvent>& Steps() const { return steps_; }
    int Selected() const { return selected_; }
    // -1 clears the selection; out of range is ignored.
    void Select(int index);
    // A macro's steps from its file; nothing selected.
    void Load(std::vector<MacroEvent> steps);
    void SetDelay(size_t index, uint16_t delay);

    // Editing the selected step. Each returns whether anything changed.
    bool Move(MoveKind kind);
    bool DeleteStep();
    void ClearSteps();
    // A mouse step after the selected one (selected then), or at index 1 (0 in an
    // empty list) when none is selected, with the fixed delay. distance: moves only,
    // kept to its low 8 bits. Returns the new step's index.
    size_t InsertMouseStep(MouseStepKind kind, bool down, int distance);

    // --- recording -------------------------------------------------------------------
    void BeginRecord(RecordTiming timing, uint32_t nowMs);
    void EndRecord() { recording_ = false; }
    bool Recording() const { return recording_; }
    bool StepRecorded() const { return stepRecorded_; }
    uint16_t FixedDelay() const { return fixedDelay_; }
    // The constant delay a constant-timing recording uses (read from the editor).
    void SetFixedDelay(uint16_t ms) { fixedDelay_ = ms; }

    // What a recorded event changed: the row it added and the row whose delay it set.
    struct Change {
        int inserted = -1;
        int delayed = -1;
    };
    std::optional<Change> RecordKey(uint8_t scanCode, bool extended, bool down, RecordPosition position,
                                    uint32_t nowMs);
    // xButton: for X-button messages, 1 back or 2 forward. onStopButton: the press landed on
    // the editor's stop button (a left click there only ends the recording).
    std::optional<Change> RecordMouse(uint16_t message, uint16_t xButton, bool onStopButton, RecordPosition position,
                                      uint32_t nowMs);
    // The selected step takes the key or button, keeping its direction and delay.
    bool ReplaceKey(uint8_t scanCode, bool extended, bool down);
    bool ReplaceMouse(uint16_t message, uint16_t xButton, bool onStopButton);

private:
    std::optional<Change> Place(MacroEvent step, RecordPosition position, uint32_t nowMs);
    // The auto-repeat rule: a second press of the key still held is no step.
    bool KeyRepeats(RecordPosition position, uint8_t scanCode, bool extended, bool down);
    bool MouseRepeats(RecordPosition position, uint16_t message);
    std::optional<size_t> MouseRow(uint16_t message, uint16_t xButton, bool onStopButton, RecordPosition position);

    std::vector<MacroEvent> steps_;
    int selected_ = -1;
    bool recording_ = false;
    bool stepRecorded_ = false;
    RecordTiming timing_ = RecordTiming::Actual;
    uint16_t fixedDelay_ = kDefaultFixedDelay;
    uint32_t previousTick_ = 0;
    struct KeyMemory {
        uint8_t scan = 0;
        bool extended = false;
    };
    KeyMemory keyMemory_[4];
    uint16_t mouseMemory_[4] = {0, 0, 0, 0};
};

} // namespace macros
