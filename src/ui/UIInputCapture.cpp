/*
 * Reports keys and mouse buttons that reach the program's own windows to a sink, by installing an
 * application-wide Qt event filter. WindowCapture owns at most one Filter at a time: Start
 * replaces any earlier one, and Stop deletes it, which ends the capture. The Filter turns key
 * events into Linux key codes through LinuxKeyCodeOf and mouse buttons into platform button codes.
 * When the options ask for it, it swallows key events so that controls and shortcuts never see
 * them, while mouse buttons are always passed on.
 */
#include "ui/UIInputCapture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>

namespace ui {

namespace {

// One row of the fallback table: a Qt key and the code reported for it. The table is searched
// front to back, so the first row with a matching key wins.
struct KeyCode {
    int key;
    uint16_t code;
};
// Qt keys → Linux key codes, for platforms that give no native scan code.
constexpr KeyCode kKeys[] = {
    {Qt::Key_Escape, 1},
    {Qt::Key_1, 2},
    {Qt::Key_2, 3},
    {Qt::Key_3, 4},
    {Qt::Key_4, 5},
    {Qt::Key_5, 6},
    {Qt::Key_6, 7},
    {Qt::Key_7, 8},
    {Qt::Key_8, 9},
    {Qt::Key_9, 10},
    {Qt::Key_0, 11},
    {Qt::Key_Minus, 12},
    {Qt::Key_Equal, 13},
    {Qt::Key_Backspace, 14},
    {Qt::Key_Tab, 15},
    {Qt::Key_Q, 16},
    {Qt::Key_W, 17},
    {Qt::Key_E, 18},
    {Qt::Key_R, 19},
    {Qt::Key_T, 20},
    {Qt::Key_Y, 21},
    {Qt::Key_U, 22},
    {Qt::Key_I, 23},
    {Qt::Key_O, 24},
    {Qt::Key_P, 25},
    {Qt::Key_BracketLeft, 26},
    {Qt::Key_BracketRight, 27},
    {Qt::Key_Return, 28},
    {Qt::Key_Control, 29},
    {Qt::Key_A, 30},
    {Qt::Key_S, 31},
    {Qt::Key_D, 32},
    {Qt::Key_F, 33},
    {Qt::Key_G, 34},
    {Qt::Key_H, 35},
    {Qt::Key_J, 36},
    {Qt::Key_K, 37},
    {Qt::Key_L, 38},
    {Qt::Key_Semicolon, 39},
    {Qt::Key_Apostrophe, 40},
    {Qt::Key_QuoteLeft, 41},
    {Qt::Key_Shift, 42},
    {Qt::Key_Backslash, 43},
    {Qt::Key_Z, 44},
    {Qt::Key_X, 45},
    {Qt::Key_C, 46},
    {Qt::Key_V, 47},
    {Qt::Key_B, 48},
    {Qt::Key_N, 49},
    {Qt::Key_M, 50},
    {Qt::Key_Comma, 51},
    {Qt::Key_Period, 52},
    {Qt::Key_Slash, 53},
    {Qt::Key_Alt, 56},
    {Qt::Key_Space, 57},
    {Qt::Key_CapsLock, 58},
    {Qt::Key_F1, 59},
    {Qt::Key_F2, 60},
    {Qt::Key_F3, 61},
    {Qt::Key_F4, 62},
    {Qt::Key_F5, 63},
    {Qt::Key_F6, 64},
    {Qt::Key_F7, 65},
    {Qt::Key_F8, 66},
    {Qt::Key_F9, 67},
    {Qt::Key_F10, 68},
    {Qt::Key_NumLock, 69},
    {Qt::Key_ScrollLock, 70},
    {Qt::Key_F11, 87},
    {Qt::Key_F12, 88},
    {Qt::Key_Enter, 96},
    {Qt::Key_Print, 99},
    {Qt::Key_Home, 102},
    {Qt::Key_Up, 103},
    {Qt::Key_PageUp, 104},
    {Qt::Key_Left, 105},
    {Qt::Key_Right, 106},
    {Qt::Key_End, 107},
    {Qt::Key_Down, 108},
    {Qt::Key_PageDown, 109},
    {Qt::Key_Insert, 110},
    {Qt::Key_Delete, 111},
    {Qt::Key_Pause, 119},
    {Qt::Key_Meta, 125},
    {Qt::Key_Menu, 127},
};

constexpr uint16_t kKeyCapsLock = 58, kKeyNumLock = 69, kKeyScrollLock = 70;

// Lock keys are never withheld (see the return in the key case), so they still reach the controls
// while other keys are swallowed.
bool IsLock(uint16_t code) { return code == kKeyCapsLock || code == kKeyNumLock || code == kKeyScrollLock; }

// Maps the five buttons that have platform codes. Any other button gives 0, which the filter
// treats as nothing to report.
uint16_t ButtonCode(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return platform::kBtnLeft;
    case Qt::RightButton: return platform::kBtnRight;
    case Qt::MiddleButton: return platform::kBtnMiddle;
    case Qt::BackButton: return platform::kBtnSide;
    case Qt::ForwardButton: return platform::kBtnExtra;
    default: return 0;
    }
}

class Filter : public QObject {
public:
    Filter(platform::IInputCapture::Sink sink, platform::CaptureOptions options)
        : sink_(std::move(sink)), options_(options) {}

protected:
    // Accepting ShortcutOverride makes Qt deliver the key as a normal key press instead of firing
    // a shortcut, and returning true keeps the override from the focused control. This is tested
    // before the window check because the override is sent to the focused control, not to the
    // window.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride) {
            // No shortcut fires for a captured key (asked of the focused control).
            if (!options_.keys || !options_.withholdKeys) return false;
            e->accept();
            return true;
        }
        // Input reaches a top-level window first; the controls get it from there.
        if (!watched->isWindowType()) return false;
        // Filtering only window-type objects reports each input once, instead of again for every
        // widget the same event is passed on to.
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            if (!options_.keys) return false;
            auto* k = static_cast<QKeyEvent*>(e);
            const uint16_t code = LinuxKeyCodeOf(*k);
            // Auto-repeats and keys with no known code are not reported, but they are still
            // withheld like any other key.
            if (!k->isAutoRepeat() && code)
                sink_({platform::CapturedInput::Kind::Key, e->type() == QEvent::KeyPress, code});
            // Returning true swallows the key. Example: with withholdKeys set, a letter key is
            // swallowed, while Caps Lock (kKeyCapsLock) goes on to the controls.
            return options_.withholdKeys && !IsLock(code);
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            if (!options_.buttons) return false;
            const uint16_t code = ButtonCode(static_cast<QMouseEvent*>(e)->button());
            // A double click counts as a press, since only MouseButtonRelease reports false.
            if (code) sink_({platform::CapturedInput::Kind::Button, e->type() != QEvent::MouseButtonRelease, code});
            return false; // buttons still work: the stop button among them
        }
        default: return false;
        }
    }

private:
    platform::IInputCapture::Sink sink_;
    platform::CaptureOptions options_;
};

class WindowCapture : public platform::IInputCapture {
public:
    // Destruction stops the capture, so the filter never outlives its owner.
    ~WindowCapture() override { Stop(); }
    std::string Name() const override { return "window"; }
    bool Active() const override { return filter_ != nullptr; }
    // Stop runs first, so a second Start replaces the earlier filter and sink instead of stacking
    // filters. Without a QCoreApplication there is nothing to filter, so false is returned and the
    // capture stays inactive.
    bool Start(Sink sink, const platform::CaptureOptions& options) override {
        Stop();
        if (!QCoreApplication::instance()) return false;
        filter_ = new Filter(std::move(sink), options);
        QCoreApplication::instance()->installEventFilter(filter_);
        return true;
    }
    void Stop() override {
        delete filter_; // removes itself from the application's filters
        filter_ = nullptr;
    }

private:
    Filter* filter_ = nullptr;
};

} // namespace

std::unique_ptr<platform::IInputCapture> MakeWindowCapture() { return std::make_unique<WindowCapture>(); }

uint16_t LinuxKeyCodeOf(const QKeyEvent& event) {
    // X11 and Wayland hand over the kernel's code plus 8.
    if (event.nativeScanCode() > 8) return static_cast<uint16_t>(event.nativeScanCode() - 8);
    for (const KeyCode& k : kKeys)
        if (k.key == event.key()) return k.code;
    return 0;
}

} // namespace ui
