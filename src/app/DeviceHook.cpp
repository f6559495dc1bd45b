/*
 * Turns keys and mouse buttons, captured by an input back-end, into the registered window messages
 * the macro editor and key panel read. The mode decides which message names apply. Install creates
 * the capture back-end on its first use and starts it with a callback. That callback posts each
 * event to the UI thread, tagged with a generation number. Deliver drops events from an earlier
 * install and builds a key or mouse record before sending it.
 */
#include "app/DeviceHook.h"

#include "app/AppMessages.h"
#include "macros/KeyTables.h"
#include "platform/Tick.h"
#include "ui/UIInputCapture.h"
#include "ui/UIThread.h"
#include "ui/UIWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QObject>

namespace app {

// Any mode missing from this switch gives "", and Deliver then drops key events for that mode.
std::string KeyMessageOfMode(int mode) {
    switch (mode) {
    case 1: return "WM_HOOK_KEY_SINGLEKEY_MSG";
    case 2: return "WM_HOOK_KEY_HITKEY_MSG";
    case 4: return "WM_HOOK_KEY_KBMACRO_MSG";
    case 8: return "WM_HOOK_KEY_KBMACROPREVIOUS_MSG";
    case 16: return "WM_HOOK_KEY_KBMACROLATER_MSG";
    case 32: return "WM_HOOK_KEY_KBMACROSINGLE_MSG";
    case 256: return "WM_HOOK_MOU_SINGLEKEY_MSG";
    case 512: return "WM_HOOK_MOU_HITKEY_MSG";
    case 1024: return "WM_HOOK_MOU_KBMACRO_MSG";
    default: return {};
    }
}

// Only the four recording modes have a button message; for mode 1 this returns "", so Install does
// not ask for buttons even when useLibrary is true.
std::string MouseMessageOfMode(int mode) {
    switch (mode) {
    case 4: return "WM_HOOK_KEY_MSMACRO_MSG";
    case 8: return "WM_HOOK_KEY_MSMACROPREVIOUS_MSG";
    case 16: return "WM_HOOK_KEY_MSMACROLATER_MSG";
    case 32: return "WM_HOOK_KEY_MSMACROSINGLE_MSG";
    default: return {};
    }
}

CDeviceHook::CDeviceHook() : context_(std::make_unique<QObject>()) {}

CDeviceHook::~CDeviceHook() { Uninstall(); }

void CDeviceHook::SetCaptureFactory(CaptureFactory factory) {
    // Any running capture is stopped and the back-end dropped, so the next Install builds a new
    // one from this factory.
    Uninstall();
    capture_.reset();
    factory_ = std::move(factory);
}

std::string CDeviceHook::Backend() const { return capture_ ? capture_->Name() : std::string(); }

bool CDeviceHook::Installed() const { return capture_ && capture_->Active(); }

int CDeviceHook::Install(int mode, ui::WindowImplBase* window, bool useLocalHook, bool useLibrary) {
    // Stopping first also bumps the generation, so events still queued from the previous install
    // are discarded.
    Uninstall();
    if (!capture_) {
        // The back-end is made once and then reused by later installs; the default choice is told
        // whether Qt runs on xcb and is given a window capture to fall back on.
        capture_ = factory_ ? factory_() : platform::ChooseInputCapture(QGuiApplication::platformName() == "xcb", [] {
            return ui::MakeWindowCapture();
        });
    }
    if (!capture_) return 0;
    platform::CaptureOptions options;
    options.keys = useLocalHook;
    options.buttons = useLibrary && !MouseMessageOfMode(mode).empty();
    // Every event posted from this start carries this number; a later Install or Uninstall changes
    // generation_, and Deliver then ignores these events.
    const uint64_t generation = ++generation_;
    // Back-ends deliver on threads of their own: every event is sent from the UI thread.
    QObject* context = context_.get();
    const bool started = capture_->Start(
        [this, context, generation](const platform::CapturedInput& in) {
            ui::PostToThreadOf(context, [this, in, generation] { Deliver(in, generation); });
        },
        options);
    // On failure window_ and mode_ keep their earlier values, and 0 is returned.
    if (!started) return 0;
    window_ = window;
    mode_ = mode;
    return 1;
}

int CDeviceHook::Uninstall() {
    // The generation is bumped even when nothing runs, which still cuts off events already posted.
    ++generation_;
    if (!capture_ || !capture_->Active()) return 0;
    capture_->Stop();
    return 1;
}

void CDeviceHook::Deliver(const platform::CapturedInput& in, uint64_t generation) {
    if (generation != generation_ || !window_) return;
    // The cursor position is read when the event is delivered on the UI thread, not when it was
    // captured.
    const QPoint at = QCursor::pos();
    if (in.kind == platform::CapturedInput::Kind::Key) {
        const std::string name = KeyMessageOfMode(mode_);
        const auto row = macros::FindKeyByLinuxCode(in.code);
        // A key is sent only when the mode has a key message and its Linux code is found in the
        // key table.
        if (name.empty() || !row) return;
        const macros::KeyCodeRow& k = macros::KeyCodeTable[*row];
        platform::HookKeyRecord record;
        record.virtualKey = k.virtualKey;
        record.scanCode = k.scanCode;
        record.flags = k.extended ? 1u : 0u;
        record.time = platform::GetTickCount();
        // The record is a local, so it is valid only while SendMessage runs.
        window_->SendMessage(RegisterWindowMessage(name), in.down ? platform::kHookKeyDown : platform::kHookKeyUp,
                             reinterpret_cast<intptr_t>(&record));
        return;
    }
    const std::string name = MouseMessageOfMode(mode_);
    if (name.empty()) return;
    uint16_t message = 0;
    platform::HookMouseRecord record;
    record.x = at.x();
    record.y = at.y();
    switch (in.code) {
    case platform::kBtnLeft: message = in.down ? macros::kMsgLeftDown : macros::kMsgLeftUp; break;
    case platform::kBtnRight: message = in.down ? macros::kMsgRightDown : macros::kMsgRightUp; break;
    case platform::kBtnMiddle: message = in.down ? macros::kMsgMiddleDown : macros::kMsgMiddleUp; break;
    // Both extra buttons share the X message; the high word of mouseData tells them apart, forward
    // for kBtnExtra and back for kBtnSide.
    case platform::kBtnSide:
    case platform::kBtnExtra:
        message = in.down ? macros::kMsgXDown : macros::kMsgXUp;
        record.mouseData =
            static_cast<uint32_t>(in.code == platform::kBtnExtra ? macros::kXButtonForward : macros::kXButtonBack)
            << 16;
        break;
    // Buttons outside these five are dropped.
    default: return;
    }
    window_->SendMessage(RegisterWindowMessage(name), message, reinterpret_cast<intptr_t>(&record));
}

} // namespace app
