#pragma once
// The notification rows a device family adds to the main window's dispatch.
// The window runs a family's action only while the selected device is one that
// family made, so an action may treat the device as its own class; the shared
// rows run for whichever device is selected.
#include "ui/UIBase.h"

#include <functional>
#include <string>
#include <vector>

namespace devices {

class COstrivanUSBDevice;

class FamilyRouteSink {
public:
    using Action = std::function<void(COstrivanUSBDevice& device, ui::TNotifyUI& msg, int index)>;
    struct Row {
        std::string type; // notification type ("click", "valuechanged", ...)
        std::string name; // control name, or the prefix of an indexed name
        bool indexed = false;
        Action action;
    };

    // A row for one control name; the action gets index -1.
    void Add(std::string type, std::string name, Action action) {
        rows_.push_back({std::move(type), std::move(name), false, std::move(action)});
    }
    // A row for prefix + N; the action gets N.
    void AddIndexed(std::string type, std::string prefix, Action action) {
        rows_.push_back({std::move(type), std::move(prefix), true, std::move(action)});
    }
    const std::vector<Row>& Rows() const { return rows_; }

private:
    std::vector<Row> rows_;
};

// Options and check boxes raise "selectchanged" for the one that lost the selection too.
bool SenderSelected(const ui::TNotifyUI& msg);

// Rows of the lighting panel every device page carries.
void AddSharedRoutes(FamilyRouteSink& sink);
// Rows of the mouse page (DPI stages, report rate, pointer settings).
void AddMouseRoutes(FamilyRouteSink& sink);
void AddKeyboardRoutes(FamilyRouteSink& sink);
// Rows of the headset page (equaliser, microphone and monitor, voice changer).
void AddHeadsetRoutes(FamilyRouteSink& sink);

} // namespace devices
