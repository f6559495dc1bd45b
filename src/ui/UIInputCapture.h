#pragma once
// The input capture inside the program's own windows: keys and mouse buttons that
// reach them, on every platform (Wayland included). While it runs, keys other than the
// lock keys are withheld from the windows' controls and shortcuts.
#include "platform/capture/InputCapture.h"

#include <memory>

class QKeyEvent;

namespace ui {

std::unique_ptr<platform::IInputCapture> MakeWindowCapture();

// The Linux key code of a key event: its native scan code where the platform gives the
// kernel's code, else looked up from the key (0 when unknown).
uint16_t LinuxKeyCodeOf(const QKeyEvent& event);

} // namespace ui
