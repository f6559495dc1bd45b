// The focused window on X11: the root window's _NET_ACTIVE_WINDOW, that window's WM_CLASS
// and _NET_WM_PID. Through xcb on a connection of the watcher's own, so a window that goes
// away mid-query is an error value and not a process-wide error handler, and every reply
// is awaited with poll() on the connection and the stop event.
#include "autoswitch/Watcher.h"

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h> // xcb_poll_for_reply: a reply without blocking

#include <cstdlib>
#include <cstring>

namespace autoswitch {

namespace {

constexpr int kReplyTimeoutMs = 1000;

// A reply, or null when the window went away, the server took too long or stop fired.
template <class Reply>
Reply* Await(xcb_connection_t* c, unsigned sequence, const platform::Event* stop) {
    xcb_flush(c);
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(c, sequence, &reply, &error)) {
            std::free(error);
            return static_cast<Reply*>(reply);
        }
        if (xcb_connection_has_error(c)) return nullptr;
        if (platform::WaitFdOrStop(xcb_get_file_descriptor(c), POLLIN, stop, kReplyTimeoutMs) !=
            platform::FdWait::Ready) {
            xcb_discard_reply(c, sequence); // a late reply is dropped, not queued for ever
            return nullptr;
        }
    }
}

class X11Focus : public FocusSource {
public:
    explicit X11Focus(xcb_connection_t* c) : c_(c) { root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    ~X11Focus() override { xcb_disconnect(c_); }

    // Atoms are interned on the first query so that making the source never waits.
    FocusInfo Query(const platform::Event* stop) override {
        FocusInfo info;
        if (xcb_connection_has_error(c_)) return info;
        if (!active_ && !Intern(stop)) return info;
        info.available = true;
        auto* active = Property(root_, active_, XCB_ATOM_WINDOW, stop);
        if (!active) return info;
        xcb_window_t window = 0;
        if (xcb_get_property_value_length(active) >= 4)
            std::memcpy(&window, xcb_get_property_value(active), sizeof window);
        std::free(active);
        if (!window) return info;
        if (auto* cls = Property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, stop)) {
            // "instance\0class\0" becomes "instance\nclass".
            std::string text(static_cast<const char*>(xcb_get_property_value(cls)),
                             static_cast<size_t>(xcb_get_property_value_length(cls)));
            std::free(cls);
            while (!text.empty() && text.back() == '\0') text.pop_back();
            for (char& ch : text)
                if (ch == '\0') ch = '\n';
            info.windowClass = std::move(text);
        }
        if (auto* pid = Property(window, pid_, XCB_ATOM_CARDINAL, stop)) {
            uint32_t value = 0;
            if (xcb_get_property_value_length(pid) >= 4) std::memcpy(&value, xcb_get_property_value(pid), sizeof value);
            std::free(pid);
            info.pid = static_cast<int>(value);
        }
        return info;
    }
    std::string Unavailable() const override {
        return xcb_connection_has_error(c_) ? "the X display closed the connection" : "";
    }
    std::string Name() const override { return "X11"; }

private:
    bool Intern(const platform::Event* stop) {
        auto atom = [&](const char* name) -> xcb_atom_t {
            const auto cookie = xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name);
            auto* reply = Await<xcb_intern_atom_reply_t>(c_, cookie.sequence, stop);
            if (!reply) return XCB_ATOM_NONE;
            const xcb_atom_t a = reply->atom;
            std::free(reply);
            return a;
        };
        pid_ = atom("_NET_WM_PID");
        active_ = atom("_NET_ACTIVE_WINDOW");
        return active_ != XCB_ATOM_NONE;
    }
    xcb_get_property_reply_t* Property(xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                                       const platform::Event* stop) {
        if (property == XCB_ATOM_NONE) return nullptr;
        const auto cookie = xcb_get_property(c_, 0, w, property, type, 0, 256);
        auto* reply = Await<xcb_get_property_reply_t>(c_, cookie.sequence, stop);
        if (reply && reply->type == XCB_ATOM_NONE) {
            std::free(reply);
            return nullptr;
        }
        return reply;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_atom_t active_ = XCB_ATOM_NONE;
    xcb_atom_t pid_ = XCB_ATOM_NONE;
};

} // namespace

std::unique_ptr<FocusSource> MakeX11FocusSource(std::string& why) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return why = "no X display", nullptr;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return why = "the X display cannot be reached", nullptr;
    }
    return std::make_unique<X11Focus>(c);
}

} // namespace autoswitch
