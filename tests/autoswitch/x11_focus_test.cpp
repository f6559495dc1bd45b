// The focused window on X11, against a window of the test's own on an Xvfb display: the
// root window names it as the active one, as a window manager would.
#include "autoswitch/Watcher.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Interns the atom by name, creating it if needed; a request that fails gives XCB_ATOM_NONE. xcb
// allocates the reply with malloc, hence free.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

class X11Focus : public ::testing::Test {
protected:
    void SetUp() override {
        // A null display name makes xcb use DISPLAY. The first screen's root gets the windows and
        // the active-window property.
        c = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c)) << "needs an X display (run under xvfb-run)";
        screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    }
    void TearDown() override { xcb_disconnect(c); }
    // Creates a 10×10 unmapped child of the root. WM_CLASS is stored byte for byte, embedded NULs
    // included, and _NET_WM_PID as one 32-bit CARDINAL. Each is left off when empty or zero.
    xcb_window_t Window(const std::string& wmClass, uint32_t pid) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        if (!wmClass.empty())
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                static_cast<uint32_t>(wmClass.size()), wmClass.data());
        if (pid)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        return w;
    }
    void Activate(xcb_window_t w) {
        // Sets _NET_ACTIVE_WINDOW on the root, the property the source reads to find the focused
        // window.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, Atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32,
                            1, &w);
        xcb_flush(c);
        // The flush and the round trip make sure the server holds the new value before the source
        // reads it on its own connection.
        Sync();
    }
    // GetInputFocus serves only as a round trip: once its reply comes, every request sent before
    // it has been handled.
    void Sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
};

TEST_F(X11Focus, TheActiveWindowsClassAndProcess) {
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("XDG_SESSION_TYPE");
    // With no Wayland variables the chooser takes X11; an empty Unavailable means the source is
    // ready.
    const auto focus = autoswitch::MakeFocusSource();
    ASSERT_EQ(focus->Unavailable(), "");

    // 17 bytes: instance "stk", NUL, class "SuperTuxKart", NUL, as WM_CLASS holds them. The source
    // reports "stk\nSuperTuxKart".
    const xcb_window_t game = Window(std::string("stk\0SuperTuxKart\0", 17), 4242);
    Activate(game);
    autoswitch::FocusInfo info = focus->Query(nullptr);
    EXPECT_TRUE(info.available);
    EXPECT_EQ(info.windowClass, "stk\nSuperTuxKart");
    EXPECT_EQ(info.pid, 4242);

    // A window without class or pid; then one that is gone: known to be nothing, no error.
    Activate(Window("", 0));
    info = focus->Query(nullptr);
    EXPECT_TRUE(info.available);
    EXPECT_EQ(info.windowClass, "");
    EXPECT_EQ(info.pid, 0);
    xcb_destroy_window(c, game);
    // The root now names a destroyed window, and the query must answer empty instead of failing.
    Activate(game);
    info = focus->Query(nullptr);
    EXPECT_EQ(info.windowClass, "");
    EXPECT_EQ(focus->Unavailable(), "") << "a vanished window does not break the connection";

    // The display holds every other client (a server grab): a stop cuts the wait for it.
    Activate(Window(std::string("a\0b\0", 4), 1));
    // The grab keeps the source's requests waiting. The other thread sets stop after 100 ms, and
    // Query must give up then, within the 90 to 600 ms window checked below.
    xcb_grab_server(c);
    Sync();
    platform::Event stop(true, false);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.Set();
    });
    const auto start = std::chrono::steady_clock::now();
    info = focus->Query(&stop);
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    // Releasing the grab lets the source's connection go on, and the next query reads the last
    // window's "a\nb".
    xcb_ungrab_server(c);
    Sync();
    EXPECT_EQ(info.windowClass, "") << "no answer came";
    EXPECT_GE(took, std::chrono::milliseconds(90));
    EXPECT_LT(took, std::chrono::milliseconds(600)) << "the stop, not the 1 s reply time-out, ended the wait";
    EXPECT_EQ(focus->Query(nullptr).windowClass, "a\nb") << "and the source still works afterwards";
}

} // namespace
