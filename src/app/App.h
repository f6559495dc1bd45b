#pragma once
// The program's entry point, shared by the zandri executable and the tests that
// start it as a child process.
#include <string>
#include <vector>

namespace app {

struct AppOptions {
    bool simulate = false;
    std::vector<std::string> simulateFamilies; // empty: all four
    std::string simulateScript; // see Simulation::Schedule
    int exitAfterMs = -1; // leave through the exit path after this long
    bool reportStartup = false; // print the time to the first window on stdout
    bool minimized = false; // start in the tray (minimised without a tray host)
    bool help = false;
    int sdkPort = -1; // --sdk-server[=PORT]: serve the lighting SDK on this port (-1: off)
    std::string sdkAddress = "127.0.0.1"; // --sdk-address=ADDR: where it listens
    std::string platform; // Qt's -platform value, when given
    std::string error; // an unknown option or a bad value
};

// Our options and Qt's own (-platform xcb, -style fusion ...); anything else is an error.
AppOptions ParseOptions(const std::vector<std::string>& args);

// What decides whether the toolkit can open a window.
struct DisplayEnv {
    std::string display; // $DISPLAY
    std::string waylandDisplay; // $WAYLAND_DISPLAY
    std::string qpaPlatform; // $QT_QPA_PLATFORM, e.g. "wayland;xcb"
    std::string platformOption; // -platform, which wins over $QT_QPA_PLATFORM
};
DisplayEnv DisplayEnvOfProcess(const AppOptions& options);
// False when every platform the toolkit would try needs a display that is not there
// (it would abort). Platforms that need none (offscreen, vnc ...) always pass.
bool CanOpenDisplay(const DisplayEnv& env);

// 0 when the program ran (a second instance hands over and returns 0 too), 2 for a bad
// command line, 1 without a display.
int RunApp(int argc, char** argv);

} // namespace app
