// X11 back-end: XInput2 raw events on a connection of its own, so keys and buttons are
// seen whichever window has the focus. Keys are withheld from other programs with a
// keyboard grab for as long as the capture runs (they then reach us as the grab's own key
// events); the server still toggles the lock keys.
#include "platform/capture/InputCapture.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace platform {

namespace {

// The default I/O error handler ends the process when a server goes away. Ours returns
// for the capture's own connections (their exit handler then only marks them lost) and
// hands every other connection to the handler that was there before.
std::mutex g_ownMutex; // a leaf
std::set<Display*> g_own;
XIOErrorHandler g_previousIOHandler = nullptr;

int OnIOError(Display* d) {
    {
        std::lock_guard lock(g_ownMutex);
        if (g_own.count(d)) return 0;
    }
    return g_previousIOHandler ? g_previousIOHandler(d) : 0;
}

void Own(Display* d) {
    static std::once_flag installed;
    std::call_once(installed, [] { g_previousIOHandler = XSetIOErrorHandler(OnIOError); });
    std::lock_guard lock(g_ownMutex);
    g_own.insert(d);
}

void Disown(Display* d) {
    std::lock_guard lock(g_ownMutex);
    g_own.erase(d);
}

// XInput2 button numbers → Linux button codes (4..7 are the wheel).
uint16_t ButtonCode(int button) {
    switch (button) {
    case 1: return kBtnLeft;
    case 2: return kBtnMiddle;
    case 3: return kBtnRight;
    case 8: return kBtnSide;
    case 9: return kBtnExtra;
    default: return 0;
    }
}

// X keycodes are Linux key codes plus 8 on every server that uses the kernel's codes.
constexpr int kKeycodeOffset = 8;

bool HasRawEvents(Display* d, int* opcode) {
    int event = 0, error = 0;
    if (!XQueryExtension(d, "XInputExtension", opcode, &event, &error)) return false;
    int major = 2, minor = 2; // raw events during grabs need 2.1 or later
    return XIQueryVersion(d, &major, &minor) == Success && (major > 2 || (major == 2 && minor >= 1));
}

class X11Capture : public IInputCapture {
public:
    ~X11Capture() override { Stop(); }
    std::string Name() const override { return "x11"; }
    bool Active() const override { return thread_.joinable(); }

    bool Start(Sink sink, const CaptureOptions& options) override {
        Stop();
        display_ = XOpenDisplay(nullptr);
        if (!display_) return false;
        lost_ = false;
        Own(display_);
        XSetIOErrorExitHandler(display_, &X11Capture::OnLost, this);
        int opcode = 0;
        stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (!HasRawEvents(display_, &opcode) || stop_ < 0) {
            Close();
            return false;
        }
        const Window root = DefaultRootWindow(display_);
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        if (options.keys) {
            XISetMask(bits, XI_RawKeyPress);
            XISetMask(bits, XI_RawKeyRelease);
        }
        if (options.buttons) {
            XISetMask(bits, XI_RawButtonPress);
            XISetMask(bits, XI_RawButtonRelease);
        }
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        XISelectEvents(display_, root, &mask, 1);
        if (options.keys && options.withholdKeys) {
            grabbed_ = XGrabKeyboard(display_, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
            // Held keys repeat as presses only, never as release-and-press pairs.
            if (grabbed_) XkbSetDetectableAutoRepeat(display_, True, nullptr);
        }
        XSync(display_, False);
        thread_ = std::thread([this, sink = std::move(sink), opcode] { Run(sink, opcode); });
        return true;
    }

    void Stop() override {
        if (thread_.joinable()) {
            const uint64_t one = 1;
            (void)::write(stop_, &one, sizeof one);
            thread_.join();
        }
        Close();
    }

private:
    static void OnLost(Display*, void* self) { static_cast<X11Capture*>(self)->lost_ = true; }

    void Close() {
        if (display_) {
            if (grabbed_ && !lost_) XUngrabKeyboard(display_, CurrentTime);
            grabbed_ = false;
            XCloseDisplay(display_);
            Disown(display_);
            display_ = nullptr;
        }
        if (stop_ >= 0) ::close(stop_);
        stop_ = -1;
    }

    void Run(const Sink& sink, int opcode) {
        // A write to a server that went away raises SIGPIPE on this thread: keep it out.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        pollfd polls[2] = {{stop_, POLLIN, 0}, {ConnectionNumber(display_), POLLIN, 0}};
        for (;;) {
            while (!lost_ && XPending(display_) > 0) {
                XEvent ev;
                XNextEvent(display_, &ev);
                // While the keyboard is grabbed its keys come to the grab, not as raw events.
                if (ev.type == KeyPress || ev.type == KeyRelease) {
                    if (ev.xkey.keycode > kKeycodeOffset)
                        sink({CapturedInput::Kind::Key, ev.type == KeyPress,
                              static_cast<uint16_t>(ev.xkey.keycode - kKeycodeOffset)});
                    continue;
                }
                XGenericEventCookie* cookie = &ev.xcookie;
                if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(display_, cookie))
                    continue;
                const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
                CapturedInput in;
                switch (cookie->evtype) {
                case XI_RawKeyPress:
                case XI_RawKeyRelease:
                    in.down = cookie->evtype == XI_RawKeyPress;
                    in.code = static_cast<uint16_t>(raw->detail - kKeycodeOffset);
                    if (raw->detail > kKeycodeOffset && !grabbed_) sink(in);
                    break;
                case XI_RawButtonPress:
                case XI_RawButtonRelease:
                    in.kind = CapturedInput::Kind::Button;
                    in.down = cookie->evtype == XI_RawButtonPress;
                    in.code = ButtonCode(raw->detail);
                    if (in.code) sink(in);
                    break;
                default: break;
                }
                XFreeEventData(display_, cookie);
            }
            // The server went away: nothing more can come.
            if (lost_) return;
            if (::poll(polls, 2, -1) < 0) continue;
            if (polls[0].revents) return;
            if (polls[1].revents & (POLLHUP | POLLERR)) return;
        }
    }

    Display* display_ = nullptr;
    std::atomic<bool> lost_{false};
    bool grabbed_ = false;
    int stop_ = -1;
    std::thread thread_;
};

} // namespace

std::unique_ptr<IInputCapture> MakeX11Capture() { return std::make_unique<X11Capture>(); }

bool X11CaptureAvailable() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    int opcode = 0;
    const bool ok = HasRawEvents(d, &opcode);
    XCloseDisplay(d);
    return ok;
}

} // namespace platform
