#pragma once
// CDeviceHook: the capture of keys and mouse buttons while a macro is recorded or a key
// is captured for an assignment. Every captured event reaches the main window as the
// registered message of the current mode, sent on the UI thread, with a record laid out
// as the macro editor and the key panel read it.
#include "platform/HookMessages.h"
#include "platform/capture/InputCapture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QObject;

namespace ui {
class WindowImplBase;
}

namespace app {

// Hook modes and the message each one sends for a keyboard event.
inline constexpr int kHookKeyCapture = 1;
inline constexpr int kHookRecordAppend = 4;
inline constexpr int kHookRecordBefore = 8;
inline constexpr int kHookRecordAfter = 16;
inline constexpr int kHookReplace = 32;

// The registered message a mode sends for keys, or for buttons ("" when none).
std::string KeyMessageOfMode(int mode);
std::string MouseMessageOfMode(int mode);

class CDeviceHook {
public:
    using CaptureFactory = std::function<std::unique_ptr<platform::IInputCapture>()>;
    CDeviceHook();
    ~CDeviceHook();
    CDeviceHook(const CDeviceHook&) = delete;
    CDeviceHook& operator=(const CDeviceHook&) = delete;

    // useLocalHook: capture keys; useLibrary: capture mouse buttons (recording modes).
    // 1 when the capture runs, 0 when it could not start (nothing is stored then).
    int Install(int mode, ui::WindowImplBase* window, bool useLocalHook, bool useLibrary);
    // 1 when a capture was running, 0 otherwise.
    int Uninstall();
    bool Installed() const;
    int Mode() const { return mode_; }
    // The back-end in use ("x11", "evdev", "window"), empty before the first Install.
    std::string Backend() const;
    // Tests give the hook a capture of their own; the default chooses for the session.
    void SetCaptureFactory(CaptureFactory factory);

private:
    void Deliver(const platform::CapturedInput& input, uint64_t generation);

    CaptureFactory factory_;
    std::unique_ptr<platform::IInputCapture> capture_;
    std::unique_ptr<QObject> context_; // the UI thread, where every message is sent
    ui::WindowImplBase* window_ = nullptr;
    int mode_ = 0;
    uint64_t generation_ = 0; // events of an earlier install are dropped
};

} // namespace app
