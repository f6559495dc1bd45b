// The Hyprland IPC source against a stand-in of Hyprland's two sockets in a runtime folder
// of the test's own: the request socket answers "j/activewindow", the event socket sends
// lines as Hyprland does, split wherever the stream splits them.
#include "autoswitch/Watcher.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Copies path into sun_path without its terminator, relying on the zeroed addr for the trailing
// NUL, so path must stay shorter than sun_path. Returns -1 if socket, bind or listen fails.
int Listen(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) return -1;
    return fd;
}

// ASSERT inside a void helper only returns from Send; the test itself goes on after a failed send.
void Send(int fd, const std::string& text) {
    ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), (ssize_t)text.size());
}

// Takes the source's events until its focus is cls (or 3 s passed).
bool Sees(autoswitch::FocusSource& s, const std::string& cls, int pid) {
    // poll waits up to 20 ms for data so the loop does not spin. With EventFd at -1, poll ignores
    // the entry and simply times out before ReadEvents runs again.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{s.EventFd(), POLLIN, 0};
        ::poll(&p, 1, 20);
        s.ReadEvents();
        const autoswitch::FocusInfo f = s.Query(nullptr);
        if (f.available && f.windowClass == cls && f.pid == pid) return true;
    }
    return false;
}

TEST(HyprlandIpc, TakesTheActiveWindowThenFollowsItsEvents) {
    // mkdtemp rewrites the six X characters in place, so tmpl then names the created folder.
    char tmpl[] = "/tmp/zandri-hypr.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string runtime = tmpl, folder = runtime + "/hypr/inst1";
    ASSERT_EQ(std::system(("mkdir -p " + folder).c_str()), 0);
    const int requests = Listen(folder + "/.socket.sock"), events = Listen(folder + "/.socket2.sock");
    ASSERT_GE(requests, 0);
    ASSERT_GE(events, 0);
    std::string asked;
    int eventFd = -1;
    // Plays Hyprland: answers one request, then accepts the event connection. MakeFocusSource
    // blocks on both, so they run on another thread, and join orders its writes to asked and
    // eventFd before the main thread reads them.
    std::thread hyprland([&] {
        const int r = ::accept(requests, nullptr, nullptr);
        char buf[64] = {};
        const ssize_t n = ::recv(r, buf, sizeof buf - 1, 0);
        if (n > 0) asked.assign(buf, static_cast<size_t>(n));
        const std::string answer = R"({"address":"0x1","class":"steam","title":"Steam","pid":4242})";
        ::send(r, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(r);
        eventFd = ::accept(events, nullptr, nullptr);
    });
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("HYPRLAND_INSTANCE_SIGNATURE", "inst1", 1);
    ::setenv("ZANDRI_FOCUS_SOURCE", "hyprland", 1);
    auto s = autoswitch::MakeFocusSource();
    hyprland.join();
    ASSERT_EQ(s->Unavailable(), "");
    EXPECT_EQ(s->Name(), "Hyprland IPC");
    EXPECT_EQ(asked, "j/activewindow");
    EXPECT_TRUE(Sees(*s, "steam", 4242));

    // Other events pass; a line split across packets waits for its end; a title may hold commas.
    Send(eventFd, "workspace>>2\nactivewindowv2>>0x2\nactivewin");
    Send(eventFd, "dow>>cs2,Counter-Strike 2, the game\n");
    EXPECT_TRUE(Sees(*s, "cs2", 0)) << "the pid of the window before is not kept";
    // An empty class and title still leave the source available, with class "" and pid 0.
    Send(eventFd, "activewindow>>,\n");
    EXPECT_TRUE(Sees(*s, "", 0)) << "no window has the focus";

    ::close(eventFd); // Hyprland ends
    // Once the peer closes, ReadEvents sets EventFd to -1; the loop is bounded to 3 s in case it
    // never does.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (s->EventFd() >= 0 && std::chrono::steady_clock::now() < end) s->ReadEvents();
    EXPECT_EQ(s->EventFd(), -1);
    EXPECT_FALSE(s->Query(nullptr).available);
    EXPECT_NE(s->Unavailable(), "");

    ::setenv("HYPRLAND_INSTANCE_SIGNATURE", "../x", 1);
    // A signature holding ".." is refused before any socket path is built from it.
    EXPECT_EQ(autoswitch::MakeFocusSource()->Unavailable(), "no Hyprland instance") << "no way out of the folder";
    ::unsetenv("ZANDRI_FOCUS_SOURCE");
    ::unsetenv("HYPRLAND_INSTANCE_SIGNATURE");
    ::unsetenv("XDG_RUNTIME_DIR");
    ::close(requests);
    ::close(events);
    // Removes the temporary runtime folder with both socket files.
    EXPECT_EQ(std::system(("rm -rf " + runtime).c_str()), 0);
}

} // namespace
