#pragma once
// System-wide capture of keys and mouse buttons while the user records a macro or
// captures a key for an assignment. Back-ends: X11 (XInput2 raw events, so capture works
// while another window has the focus; keys are withheld from other programs with a
// keyboard grab), evdev (the input devices the user may read; keys still reach the
// desktop) and, above this layer, the program's own window, which works everywhere.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Linux input codes of the mouse buttons the capture reports.
inline constexpr uint16_t kBtnLeft = 0x110, kBtnRight = 0x111, kBtnMiddle = 0x112, kBtnSide = 0x113, kBtnExtra = 0x114;

struct CapturedInput {
    enum class Kind { Key, Button };
    Kind kind = Kind::Key;
    bool down = false;
    uint16_t code = 0; // keys: Linux key code (KEY_*); buttons: kBtnLeft ... kBtnExtra
};

struct CaptureOptions {
    bool keys = true;
    bool buttons = false;
    // Keys (all but the lock keys) reach no other program while captured, where the
    // back-end can do that.
    bool withholdKeys = true;
};

class IInputCapture {
public:
    // Called on the back-end's own thread (or the UI thread for the window back-end):
    // post to the UI thread, do not touch controls here.
    using Sink = std::function<void(const CapturedInput&)>;
    virtual ~IInputCapture() = default;
    virtual std::string Name() const = 0;
    // False when the back-end cannot capture here (no display, no readable device).
    virtual bool Start(Sink sink, const CaptureOptions& options) = 0;
    // Stops delivering; returns once no more sink calls can come.
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
};

// X11 through its own connection to $DISPLAY; nothing when X11 was not built in.
std::unique_ptr<IInputCapture> MakeX11Capture();
// evdev on the event devices of inputDir.
std::unique_ptr<IInputCapture> MakeEvdevCapture(const std::string& inputDir = "/dev/input");

// The back-end for this session: X11 when the program runs on X11 and the server has
// XInput2, else evdev when the user may read an input device, else inWindow().
// ZANDRI_INPUT_CAPTURE=x11|evdev|window forces one.
std::unique_ptr<IInputCapture> ChooseInputCapture(bool onX11,
                                                  const std::function<std::unique_ptr<IInputCapture>()>& inWindow);

// Whether the X server of $DISPLAY offers XInput2 raw events.
bool X11CaptureAvailable();
// Whether any event device of inputDir reports keys or buttons and may be read.
bool EvdevCaptureAvailable(const std::string& inputDir = "/dev/input");

} // namespace platform
