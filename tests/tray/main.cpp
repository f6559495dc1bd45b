// The app suite on its own Xvfb (xcb platform), so the tray is a real X11 tray. Listing
// the tests needs no server.
#include "app/AppSuiteMain.h"
#include "support/Processes.h"

#include <cstdlib>
#include <cstring>
#include <memory>

std::unique_ptr<testsupport::Xvfb> g_server;

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    const char* platformName = "offscreen";
    if (!listing) {
        // Room for the whole window and, below it, the tray.
        g_server = std::make_unique<testsupport::Xvfb>("1600x1000x24");
        if (!g_server->Display().empty()) {
            ::setenv("DISPLAY", g_server->Display().c_str(), 1);
            platformName = "xcb";
        }
    }
    // The icon goes to an X11 tray, never to a desktop's own notifier service.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const int rc = RunAppSuite(argc, argv, {}, {}, platformName);
    g_server.reset();
    return rc;
}
