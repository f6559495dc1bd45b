/*
 * Parses the command line and runs the desktop application. RunApp checks the options and display
 * access before creating the application object and loading private fonts. It then hands over to
 * an instance already running, or claims the single-instance slot and the device lock. Next it
 * optionally sets up device simulation, loads skin resources, builds the main window, and wires
 * instance wake-ups and control lines to it. It arms startup reporting, a timed exit and the SDK
 * server, then runs the event loop. Teardown follows a fixed order: server, window, deferred
 * deletes, resources, simulation, fonts.
 */
#include "app/App.h"

#include "app/AppMessages.h"
#include "app/CtlOwner.h"
#include "app/CustomControls.h"
#include "app/MainWnd.h"
#include "app/SdkHost.h"
#include "app/Simulation.h"
#include "app/SingleInstance.h"
#include "ctl/Ctl.h"
#include "platform/Autostart.h"
#include "platform/Debug.h"
#include "platform/Folders.h"
#include "platform/Tick.h"
#include "ui/UIApplication.h"
#include "ui/UIResource.h"

#include <QFile>
#include <QFontDatabase>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

namespace app {

namespace {
// One private font; removed again when the loader goes.
class FontLoader {
public:
    // A font that cannot be opened or added leaves id_ at -1, so the destructor removes nothing.
    explicit FontLoader(const std::string& relative) {
        QFile f(QString::fromStdString(platform::ResourceFolder() + relative));
        if (!f.open(QIODevice::ReadOnly)) return; // a missing font is skipped silently
        id_ = QFontDatabase::addApplicationFontFromData(f.readAll());
    }
    ~FontLoader() {
        if (id_ >= 0) QFontDatabase::removeApplicationFont(id_);
    }
    FontLoader(const FontLoader&) = delete;
    FontLoader& operator=(const FontLoader&) = delete;

private:
    int id_ = -1;
};

constexpr const char* kFonts[] = {"Font/Simplified_Chinese.ttf", "Font/Vantor-Regular.otf",
                                  "Font/NotoSansThai-Regular.ttf", "Font/NotoSansCJKtc-Regular.otf"};

// Empty fields are dropped, so "mouse,,pad," gives mouse and pad.
std::vector<std::string> SplitList(const std::string& s, char separator = ',') {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == separator) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

void PrintHelp(std::FILE* out) {
    std::fprintf(out,
                 "zandri [options]\n"
                 "  --simulate[=mouse,keyboard,pad,hd]  use the emulated devices (default: all four)\n"
                 "  --script=MS:plug|unplug:FAMILY;...   plug and unplug emulated devices over time\n"
                 "  --exit-after-ms=N                   leave through the tray menu's exit after N ms\n"
                 "  --report-startup                    print the time to the first window\n"
                 "  --minimized                         start in the tray (minimised without a tray host)\n"
                 "  --sdk-server[=PORT]                 serve the lighting SDK (OpenRGB clients), port 6742\n"
                 "  --sdk-address=ADDR                  listen there instead of 127.0.0.1 (this machine only)\n"
                 "  -h, --help                          this text\n"
                 "Qt's own options (-platform NAME, -style NAME ...) are passed on to Qt.\n"
                 "While simulating, Ctrl+Shift+1..4 plug or unplug mouse, keyboard, mouse pad, headset.\n");
}

// Qt's command-line options (QGuiApplication, QApplication and the xcb platform) that
// take the next argument as their value, and those that stand alone.
constexpr const char* kQtValueOptions[] = {"platform",
                                           "platformpluginpath",
                                           "platformtheme",
                                           "plugin",
                                           "qwindowgeometry",
                                           "geometry",
                                           "qwindowtitle",
                                           "title",
                                           "qwindowicon",
                                           "icon",
                                           "session",
                                           "display",
                                           "name",
                                           "style",
                                           "stylesheet",
                                           "visual",
                                           "ncols",
                                           "cmap"};
constexpr const char* kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};
// Those Qt also reads as -option=value.
constexpr const char* kQtEqualsOptions[] = {"style", "stylesheet", "qmljsdebugger"};

bool InList(const std::string& name, const auto& list) {
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

// A non-negative decimal number, whole.
bool ParseMs(const char* s, int& out) {
    // from_chars must consume the whole string, so "12ms", "" and "-3" are all rejected, as is
    // anything beyond int's range.
    const char* end = s + std::strlen(s);
    auto [p, ec] = std::from_chars(s, end, out);
    return ec == std::errc() && p == end && p != s && out >= 0;
}
} // namespace

AppOptions ParseOptions(const std::vector<std::string>& args) {
    AppOptions o;
    // Only the first error is kept; parsing goes on so later arguments are still recorded.
    auto fail = [&o](std::string message) {
        if (o.error.empty()) o.error = std::move(message);
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Returns the text after key when the argument starts with it; "--script=10:plug:mouse"
        // gives "10:plug:mouse".
        auto value = [&a](const char* key) -> const char* {
            const size_t n = std::char_traits<char>::length(key);
            return a.compare(0, n, key) == 0 ? a.c_str() + n : nullptr;
        };
        if (a == "--simulate") {
            o.simulate = true;
        } else if (const char* v = value("--simulate=")) {
            o.simulate = true;
            for (const auto& f : SplitList(v)) {
                // Unknown families are still added, but the error stops RunApp before they are
                // used.
                if (Simulation::FamilyOf(f).empty()) fail("unknown device family: " + f);
                o.simulateFamilies.push_back(f);
            }
        } else if (const char* v2 = value("--script=")) {
            o.simulateScript = v2;
        } else if (const char* v3 = value("--exit-after-ms=")) {
            if (!ParseMs(v3, o.exitAfterMs))
                fail("--exit-after-ms needs a number of milliseconds, not '" + std::string(v3) + "'");
        } else if (a == "--sdk-server") {
            // A negative sdkPort means no server was requested on the command line; the checks
            // below and RunApp rely on that.
            o.sdkPort = sdk::kDefaultPort;
        } else if (const char* v4 = value("--sdk-server=")) {
            if (!ParseMs(v4, o.sdkPort) || o.sdkPort < 1 || o.sdkPort > 65535)
                fail("--sdk-server needs a port number from 1 to 65535, not '" + std::string(v4) + "'");
        } else if (const char* v5 = value("--sdk-address=")) {
            o.sdkAddress = v5;
        } else if (a == platform::kMinimizedOption) {
            o.minimized = true;
        } else if (a == "--report-startup") {
            o.reportStartup = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a.size() > 1 && a[0] == '-') {
            // Qt takes its options with one dash or two.
            const std::string name = a.substr(a[1] == '-' ? 2 : 1);
            // "-style=fusion" passes because the part before = is in the equals list. Other names
            // with = are looked up whole and end as unknown.
            const size_t eq = name.find('=');
            if (eq != std::string::npos && InList(name.substr(0, eq), kQtEqualsOptions)) continue;
            if (InList(name, kQtFlagOptions)) continue;
            if (!InList(name, kQtValueOptions)) {
                fail("unknown option: " + a);
                continue;
            }
            // A value option at the very end has nothing to take.
            if (i + 1 >= args.size()) {
                fail(a + " needs a value");
                continue;
            }
            // Only -platform's value is kept, for the display check. The next argument is skipped
            // as a value even if it starts with a dash.
            if (name == "platform") o.platform = args[i + 1];
            ++i;
        } else {
            fail("unexpected argument: " + a);
        }
    }
    // These pairings are checked after all arguments, so their order on the line does not matter.
    if (!o.simulateScript.empty() && !o.simulate) fail("--script needs --simulate");
    // An address other than the loopback default from the help text needs a port option.
    if (o.sdkAddress != "127.0.0.1" && o.sdkPort < 0) fail("--sdk-address needs --sdk-server");
    return o;
}

DisplayEnv DisplayEnvOfProcess(const AppOptions& options) {
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    return DisplayEnv{env("DISPLAY"), env("WAYLAND_DISPLAY"), env("QT_QPA_PLATFORM"), options.platform};
}

// -platform overrides QT_QPA_PLATFORM; QT_QPA_PLATFORM=wayland with -platform xcb still needs
// DISPLAY.
bool CanOpenDisplay(const DisplayEnv& env) {
    const std::string& platforms = env.platformOption.empty() ? env.qpaPlatform : env.platformOption;
    // Unset, Qt picks wayland or xcb by what is there.
    if (platforms.empty()) return !env.display.empty() || !env.waylandDisplay.empty();
    // "wayland;xcb" is tried in order; "xcb:option=value" carries plugin options.
    for (const std::string& entry : SplitList(platforms, ';')) {
        // Plugin options after a colon are cut off before the name is compared.
        const std::string name = entry.substr(0, entry.find(':'));
        if (name == "xcb") {
            if (!env.display.empty()) return true;
        } else if (name.rfind("wayland", 0) == 0) {
            if (!env.waylandDisplay.empty()) return true;
        } else if (!name.empty()) {
            return true; // offscreen, minimal, vnc, eglfs ...: no display server needed
        }
    }
    // Every listed backend lacked its display, or the list held only empty entries.
    return false;
}

int RunApp(int argc, char** argv) {
    const uint32_t startMs = platform::MonotonicMs();
    // Qt's options are only checked here; argv stays whole for the application object below.
    std::vector<std::string> args(argv + 1, argv + argc);
    const AppOptions options = ParseOptions(args);
    if (options.help) {
        PrintHelp(stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "zandri: %s\n", options.error.c_str());
        PrintHelp(stderr);
        return 2;
    }
    // Without a display the toolkit would abort with a message of its own.
    if (!CanOpenDisplay(DisplayEnvOfProcess(options))) {
        std::fprintf(stderr, "zandri: no display; try `xvfb-run zandri` or `zandrictl`\n");
        return 1;
    }

    // argc and argv go on unchanged, so the toolkit reads its own options.
    std::unique_ptr<QCoreApplication> app = ui::CreateApplication(argc, argv);
    QCoreApplication& qapp = *app;
    std::vector<std::unique_ptr<FontLoader>> fonts;
    for (const char* f : kFonts) fonts.push_back(std::make_unique<FontLoader>(f));

    const unsigned instanceMsg = InstanceMessage();
    platform::DebugOut("软件标示：" + std::to_string(instanceMsg));
    SingleInstance instance;
    const SingleInstance::Start start = instance.HandOverOrClaim();
    // Handing over ends with 0 and a silent instance with 1; in both cases nothing else is set up.
    if (start == SingleInstance::Start::HandedOver || start == SingleInstance::Start::NoAnswer) {
        if (start == SingleInstance::Start::NoAnswer)
            std::fprintf(stderr, "zandri: another start of the program does not answer; ending\n");
        while (!fonts.empty()) fonts.pop_back();
        return start == SingleInstance::Start::HandedOver ? 0 : 1;
    }
    // The devices are ours while we run; a zandrictl in the middle of a command finishes first.
    zandrictl::DeviceLock deviceLock;
    // If the lock is not taken, the program still starts; only a message is printed.
    if (!deviceLock.Take(5000)) std::fprintf(stderr, "zandri: a zandrictl kept the devices busy; going on\n");

    std::unique_ptr<Simulation> simulation;
    if (options.simulate) {
        simulation = std::make_unique<Simulation>(options.simulateFamilies);
        simulation->InstallShortcuts();
        // A script that fails to schedule is reported, and the simulation runs without it.
        if (!options.simulateScript.empty() && !simulation->Schedule(options.simulateScript))
            std::fprintf(stderr, "zandri: bad --script, ignored\n");
    }

    // One line per file, so an incomplete installation says what it lacks.
    for (const std::string& path : platform::MissingResources())
        std::fprintf(stderr, "zandri: missing resource %s\n", path.c_str());
    ui::CPaintManagerUI::SetResourcePath(platform::ResourceFolder() + "skin/");
    ui::CResourceManager::GetInstance().LoadResource("res.xml");
    RegisterCustomControls();
    RegisterWindowMessage(kForwardNoticeName);
    RegisterWindowMessage(kLightClaimName);
    RegisterWindowMessage(kLightRequestName);

    auto* wnd = new CMainWnd;
    // Before the scanner starts: its first pass must already find the window starting minimised.
    wnd->SetStartMinimized(options.minimized);
    // Quitting through the window ends exec with code 0; the cleanup below then runs.
    wnd->SetQuitHandler([] { QCoreApplication::exit(0); });
    // The window is deleted here because no event loop will run.
    if (!wnd->Create(nullptr, "Zandri Gaming Mouse")) {
        std::fprintf(stderr, "zandri: the main window layout could not be built\n");
        delete wnd;
        return 0;
    }
    wnd->CenterWindow();
    // A second start's wake-up posts the instance message to the window; each control line is
    // answered by a CtlOwner built for that line.
    instance.Listen([wnd] { wnd->PostMessage(InstanceMessage(), 0, 1); },
                    [wnd](const std::string& line) { return CtlOwner(*wnd).Handle(line); });
    if (options.reportStartup) {
        auto* poll = new QTimer(&qapp);
        // Checks every millisecond until the window has come to the front once, then prints the
        // time since startMs and stops. The application object owns the timer.
        QObject::connect(poll, &QTimer::timeout, poll, [wnd, poll, startMs] {
            if (wnd->BringToFrontCount() == 0) return;
            std::printf("startup: first window after %u ms\n", platform::MonotonicMs() - startMs);
            std::fflush(stdout);
            poll->stop();
        });
        poll->start(1);
    }
    // A negative exitAfterMs means no timed exit, and 0 exits as soon as the loop runs. The exit
    // goes through the window's Exit, like the tray menu.
    if (options.exitAfterMs >= 0) QTimer::singleShot(options.exitAfterMs, &qapp, [wnd] { wnd->Exit(); });
    // The lighting SDK server: off unless the option or the settings window's box asks for it.
    auto sdkServer = std::make_unique<SdkFront>(*wnd);
    sdkServer->Host().SetOnDriverChanged([wnd](const SdkDriver& driver) { ShowSdkDriver(*wnd, driver); });
    if (options.sdkPort > 0 || SdkFront::StoredOn()) {
        // The command-line port wins over the stored one; the address always comes from the
        // command line.
        const auto port = options.sdkPort > 0 ? static_cast<uint16_t>(options.sdkPort) : SdkFront::StoredPort();
        if (sdkServer->Start(options.sdkAddress, port))
            std::printf("sdk server: listening on %s:%u\n", options.sdkAddress.c_str(), unsigned{sdkServer->Port()});
        else
            std::fprintf(stderr, "zandri: the SDK server could not listen on %s:%u: %s\n", options.sdkAddress.c_str(),
                         unsigned{port}, sdkServer->Error().c_str());
        std::fflush(stdout);
    }

    qapp.exec();

    sdkServer.reset(); // before the devices it drives
    delete wnd;
    ui::FlushDeferredDeletes();
    ui::CResourceManager::GetInstance().Release();
    simulation.reset();
    while (!fonts.empty()) fonts.pop_back();
    return 0;
}

} // namespace app
