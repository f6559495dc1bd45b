#include "platform/capture/InputCapture.h"

#include <cstdlib>
#include <string>

namespace platform {

#ifndef ZANDRI_HAVE_X11_CAPTURE
std::unique_ptr<IInputCapture> MakeX11Capture() { return nullptr; }
bool X11CaptureAvailable() { return false; }
#endif

std::unique_ptr<IInputCapture> ChooseInputCapture(bool onX11,
                                                  const std::function<std::unique_ptr<IInputCapture>()>& inWindow) {
    const char* forced = std::getenv("ZANDRI_INPUT_CAPTURE");
    const std::string choice = forced ? forced : "";
    if (choice == "x11") return MakeX11Capture();
    if (choice == "evdev") return MakeEvdevCapture();
    if (choice == "window") return inWindow ? inWindow() : nullptr;
    if (onX11 && X11CaptureAvailable())
        if (auto x = MakeX11Capture()) return x;
    if (EvdevCaptureAvailable()) return MakeEvdevCapture();
    return inWindow ? inWindow() : nullptr;
}

} // namespace platform
