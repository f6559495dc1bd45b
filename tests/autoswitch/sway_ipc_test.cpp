// sway's IPC messages as the focus source reads them, and the chooser where no Wayland
// source answers. The source itself runs against a real sway in tests/wayland.
#include "autoswitch/SwayIpc.h"
#include "autoswitch/Watcher.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace autoswitch;

// Builds a Message from a type and a payload for FocusOfMessage.
sway::Message Msg(uint32_t type, const std::string& json) { return {type, json}; }

TEST(SwayIpc, MessagesAreTakenWholeOneAtATime) {
    // Two framed messages back to back, as they would arrive on the socket.
    std::string wire = sway::Encode(sway::kGetTree, "{}") + sway::Encode(sway::kWindowEvent, R"({"change":"x"})");
    std::string buffer;
    sway::Message m;
    // Byte by byte: nothing is taken before a message is whole.
    size_t taken = 0;
    for (char c : wire) {
        buffer += c;
        // Decode takes a whole message off the front of the buffer. The loop drains every whole
        // one after each byte and leaves a partial one in place until its last byte arrives.
        while (sway::Decode(buffer, m) == sway::Decoded::Message) {
            ++taken;
            EXPECT_EQ(m.type, taken == 1 ? sway::kGetTree : sway::kWindowEvent);
            EXPECT_EQ(m.payload, taken == 1 ? "{}" : R"({"change":"x"})");
        }
    }
    EXPECT_EQ(taken, 2u);
    // Nothing is left once both are taken, so Decode removed exactly the bytes of each message.
    EXPECT_TRUE(buffer.empty());
}

TEST(SwayIpc, ALengthPastTheLimitOrAnotherMagicCannotBeRead) {
    std::string huge = sway::Encode(sway::kGetTree, "");
    const uint32_t length = sway::kMaxPayload + 1;
    // Overwrites the 32-bit length, which follows the six-byte "i3-ipc" magic in the i3/sway
    // header, in host byte order. The header now claims kMaxPayload + 1 bytes although no payload
    // follows.
    huge.replace(6, 4, reinterpret_cast<const char*>(&length), 4);
    sway::Message m;
    EXPECT_EQ(sway::Decode(huge, m), sway::Decoded::Bad) << "not waited for: it would grow without end";
    // Fourteen bytes, a full header's length, with one letter of the magic changed.
    std::string other = "i3-ipX" + std::string(8, '\0');
    EXPECT_EQ(sway::Decode(other, m), sway::Decoded::Bad);
}

TEST(SwayIpc, TheFocusOfTreesAndWindowEvents) {
    // FocusOfMessage keeps the id of the focused node here across calls, -1 for none. Later cases
    // depend on what earlier ones left in it.
    int64_t focused = -1;
    // The focused node is found in floating windows too; an XWayland window gives its class.
    const std::string tree = R"({"id":1,"type":"root","nodes":[{"id":2,"type":"workspace","nodes":[
        {"id":3,"type":"con","app_id":"foot","pid":10,"focused":false}],
        "floating_nodes":[{"id":4,"type":"floating_con","pid":11,"focused":true,
        "window_properties":{"instance":"steam","class":"Steam"}}]}]})";
    // The focused node sits under floating_nodes. It is found there, and its instance and class
    // from window_properties are joined by '\n' and given with its pid.
    auto f = sway::FocusOfMessage(Msg(sway::kGetTree, tree), focused);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->available);
    EXPECT_EQ(f->windowClass, "steam\nSteam");
    EXPECT_EQ(f->pid, 11);
    EXPECT_EQ(focused, 4);

    struct Case {
        const char* what;
        std::string json;
        bool changes;
        std::string windowClass;
        int pid;
    };
    // The cases run in order on one focused id. After "focus moves" the id is 5, so closing 3
    // gives no value, while a title change or close of 5 does. A container without pid, or with
    // one too large for an int, gives pid 0. A message that cannot be read gives no value, while a
    // readable one with a non-object container gives an empty focus.
    const Case cases[] = {
        {"focus moves", R"({"change":"focus","container":{"id":5,"type":"con","app_id":"game","pid":12}})", true,
         "game", 12},
        {"another window closes", R"({"change":"close","container":{"id":3,"type":"con","app_id":"foot"}})", false, "",
         0},
        {"the focused one renames itself", R"({"change":"title","container":{"id":5,"type":"con","app_id":"g2"}})",
         true, "g2", 0},
        {"the focused one closes", R"({"change":"close","container":{"id":5,"type":"con","app_id":"g2"}})", true, "",
         0},
        {"a workspace takes the focus", R"({"change":"focus","container":{"id":6,"type":"workspace"}})", true, "", 0},
        {"a pid out of range", R"({"change":"focus","container":{"id":7,"type":"con","pid":99999999999}})", true, "",
         0},
        {"not JSON", "{\"change\":", false, "", 0},
        {"JSON of the wrong shape", R"([1,2])", false, "", 0},
        {"a container that is no object", R"({"change":"focus","container":"x"})", true, "", 0},
    };
    for (const Case& c : cases) {
        auto r = sway::FocusOfMessage(Msg(sway::kWindowEvent, c.json), focused);
        ASSERT_EQ(r.has_value(), c.changes) << c.what;
        if (!r) continue;
        EXPECT_TRUE(r->available) << c.what;
        EXPECT_EQ(r->windowClass, c.windowClass) << c.what;
        EXPECT_EQ(r->pid, c.pid) << c.what;
    }
    // Workspaces: an empty one takes the focus from every window; one with windows leaves
    // it to the window event that follows.
    ASSERT_TRUE(sway::FocusOfMessage(Msg(sway::kWindowEvent, cases[0].json), focused));
    // A workspace event whose workspace holds windows gives no value; the window event after it
    // will name the window.
    EXPECT_FALSE(sway::FocusOfMessage(
        Msg(sway::kWorkspaceEvent, R"({"change":"focus","current":{"nodes":[{"id":8}],"floating_nodes":[]}})"),
        focused));
    auto empty = sway::FocusOfMessage(
        Msg(sway::kWorkspaceEvent, R"({"change":"focus","current":{"nodes":[],"floating_nodes":[]}})"), focused);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->windowClass, "");
    // The empty workspace also clears the stored id.
    EXPECT_EQ(focused, -1);
}

// Where no source answers, the user is told what to do, for the desktop in use.
TEST(FocusChooser, SaysWhyWhereNoSourceAnswers) {
    struct Case {
        const char* desktop;
        const char* expect;
    };
    ::setenv("WAYLAND_DISPLAY", "/nonexistent/wayland-zandri", 1);
    ::unsetenv("SWAYSOCK");
    ::unsetenv("HYPRLAND_INSTANCE_SIGNATURE");
    ::unsetenv("ZANDRI_FOCUS_SOURCE");
    // The environment claims a Wayland session with no sway or Hyprland socket and no forced
    // source, so only XDG_CURRENT_DESKTOP picks the message. Such a source never answers and has
    // no event descriptor.
    for (const Case& c :
         {Case{"GNOME", "our GNOME Shell extension"}, Case{"KDE", "asked through D-Bus"},
          Case{"Wayfire", "neither the wlroots foreign-toplevel protocol nor a sway or Hyprland IPC socket"}}) {
        ::setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
        auto s = MakeFocusSource();
        EXPECT_NE(s->Unavailable().find(c.expect), std::string::npos) << c.desktop << ": " << s->Unavailable();
        EXPECT_FALSE(s->Query(nullptr).available);
        EXPECT_EQ(s->EventFd(), -1);
    }
    ::setenv("ZANDRI_FOCUS_SOURCE", "sway", 1);
    // ZANDRI_FOCUS_SOURCE forces a source by name. The cases are sway with no SWAYSOCK, then sway
    // with a socket nothing listens on, then a name the chooser does not know, each with its own
    // message.
    EXPECT_EQ(MakeFocusSource()->Unavailable(), "no sway IPC socket");
    ::setenv("SWAYSOCK", "/nonexistent/sway.sock", 1);
    EXPECT_EQ(MakeFocusSource()->Unavailable(), "the sway IPC socket cannot be reached");
    ::setenv("ZANDRI_FOCUS_SOURCE", "mir", 1);
    EXPECT_EQ(MakeFocusSource()->Unavailable(), "unknown source \"mir\"");
    ::unsetenv("ZANDRI_FOCUS_SOURCE");
    ::unsetenv("SWAYSOCK");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("XDG_CURRENT_DESKTOP");
}

} // namespace
