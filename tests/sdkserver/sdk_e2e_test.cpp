// The real npm openrgb-sdk client against the program's window with the four emulated
// devices: what it lists, its rainbow frames on the keyboard's wire, an effect picked
// by name, and the keyboard's own lighting back once the client leaves.
#include "app/AppMessages.h"
#include "app/AppTestSupport.h"
#include "app/DeviceOptionUI.h"
#include "app/MainWnd.h"
#include "app/SdkHost.h"
#include "devices/FamilyDescriptor.h"
#include "devices/lighting/LightEffects.h"
#include "devices/objects/KeyboardDevice.h"
#include "devices/objects/MousePadDevice.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "platform/WindowMessages.h"
#include "support/Processes.h"
#include "ui/UICommonControls.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"
#include "ui/UITextFit.h"
#include "update/SetWnd.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

using apptest::WaitFor;

namespace {

constexpr const char* kClientPackage = "openrgb-sdk@0.6.0"; // the version these tests were written against

// Installs the npm client once per run into the build folder; "" when it is there,
// else why not ("skip:" first when the registry could not be reached).
// ctest runs these tests side by side, and two npm installs into one folder fail each
// other (ENOTEMPTY), so the install is done under a lock and the second finds it there.
std::string InstallClient() {
    const QString dir = SDK_NODE_DIR;
    QDir().mkpath(dir);
    const int lockFd =
        ::open(QFile::encodeName(dir + "/.install.lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd < 0) return "the install lock could not be opened";
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); } // closing drops the flock
    } unlock{lockFd};
    if (::flock(lockFd, LOCK_EX) != 0) return "the install lock could not be taken";
    if (QFileInfo::exists(dir + "/node_modules/openrgb-sdk/package.json")) return "";
    // A plain fork and exec, not QProcess: under the thread sanitizer, a run that installed
    // through QProcess then reported a race in the emulated bus whose two sides both hold its
    // lock (the sanitizer lost track of the parent's memory); with fork and exec it does not.
    const QString logPath = dir + "/.install.log";
    testsupport::Spawned npm(
        {"npm", "install", "--no-audit", "--no-fund", "--prefix", QFile::encodeName(dir).toStdString(), kClientPackage},
        QFile::encodeName(logPath).toStdString());
    if (!npm.Started()) return "npm could not be started";
    const int code = npm.Wait(180000);
    QFile logFile(logPath);
    const std::string out = logFile.open(QIODevice::ReadOnly) ? logFile.readAll().toStdString() : std::string();
    if (code == 127 && out.empty()) return "npm could not be started (scripts/install-deps.sh installs it)";
    if (code == 0) return "";
    for (const char* offline : {"ENOTFOUND", "EAI_AGAIN", "ECONNREFUSED", "ETIMEDOUT", "ENETUNREACH", "ECONNRESET"})
        if (out.find(offline) != std::string::npos) return "skip: the npm registry cannot be reached: " + out;
    return "npm install failed: " + out;
}

// The window with the four emulated devices and a running server.
class SdkWindow : public ::testing::Test {
protected:
    void SetUp() override {
        QDir config(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));
        ASSERT_FALSE(config.path().isEmpty());
        config.removeRecursively();
        config.mkpath(".");
        app::SetAwake(true);
        bus = std::make_shared<emu::VirtualHidBus>();
        hid::SetBackend(bus);
        wnd = new app::CMainWnd();
        ASSERT_TRUE(wnd->Create(nullptr, "Zandri Gaming Mouse"));
        ASSERT_TRUE(WaitFor([&] { return wnd->IsInitialised(); }));
        models = {emu::MakeMouse(), emu::MakeKeyboard(), emu::MakeMousePad(), emu::MakeHeadset()};
        for (const auto& m : models) bus->Plug(m);
        ASSERT_TRUE(WaitFor(
            [&] {
                int ready = 0;
                for (const auto& d : wnd->Devices())
                    if (auto* f = dynamic_cast<devices::COstrivanFamilyDevice*>(d.device))
                        ready += f->ConnectCount() == 1 && f->LightingRunning();
                return ready == 4;
            },
            8000));
        kb = apptest::DevicesOf<devices::COstrivanKeyboardDevice>(*wnd).at(0);
        pad = apptest::DevicesOf<devices::COstrivanMousePadDevice>(*wnd).at(0);
        front = std::make_unique<app::SdkFront>(*wnd);
        front->Host().SetOnDriverChanged([this](const app::SdkDriver& d) { app::ShowSdkDriver(*wnd, d); });
        ASSERT_TRUE(front->Start("127.0.0.1", 0)) << front->Error();
    }
    void TearDown() override {
        if (client.state() != QProcess::NotRunning) {
            client.kill();
            client.waitForFinished(2000);
        }
        front.reset();
        delete wnd;
        ui::FlushDeferredDeletes();
        hid::SetBackend(nullptr);
    }

    void StartClient() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NODE_PATH", QString(SDK_NODE_DIR) + "/node_modules");
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start("node", {SDK_E2E_SCRIPT, QString::number(front->Port())});
        ASSERT_TRUE(client.waitForStarted(10000));
    }
    // The client's next step, with the event loop running meanwhile (the window serves it).
    QJsonValue Step(const std::string& name) {
        std::string line;
        WaitFor(
            [&] {
                if (!client.canReadLine()) return false;
                line = client.readLine().trimmed().toStdString();
                return true;
            },
            20000);
        const std::string head = "STEP " + name + " ";
        EXPECT_EQ(line.rfind(head, 0), 0u) << "the client said: " << line;
        if (line.rfind(head, 0) != 0) return {};
        return QJsonDocument::fromJson(QByteArray::fromStdString("[" + line.substr(head.size()) + "]")).array()[0];
    }
    void Continue() { client.write("\n"); }
    // LED led's three bytes in the frame the keyboard last received.
    std::array<uint8_t, 3> OnWire(int led) {
        const size_t p = kb->GetKeyLeds()[static_cast<size_t>(led)];
        const std::vector<uint8_t> f = models[1]->LedFrame();
        return {f[3 * p], f[3 * p + 1], f[3 * p + 2]};
    }
    // A client's colour as the keyboard's stream carries it: at full brightness, as every frame is scaled.
    static std::array<uint8_t, 3> AsStreamed(int r, int g, int b) {
        return {lighting::Scale(static_cast<uint8_t>(r), 255), lighting::Scale(static_cast<uint8_t>(g), 255),
                lighting::Scale(static_cast<uint8_t>(b), 255)};
    }
    std::string Subtitle() { return wnd->GetPaintManager().FindControl("app_subtitle")->GetText(); }
    // The window's sentence for a client's name, in the language shown now.
    static std::string DriverLine(const char* key, const std::string& client) {
        std::string text = ui::CResourceManager::GetInstance().GetText(key);
        const size_t at = text.find("%s");
        return at == std::string::npos ? text : text.replace(at, 2, client);
    }
    uint32_t KeyboardIndex() {
        uint32_t index = 0;
        while (front->Host().DeviceAt(index) && front->Host().DeviceAt(index) != kb) ++index;
        EXPECT_EQ(front->Host().DeviceAt(index), kb);
        return index;
    }
    // The LED stays as asked for a while (the frame is streamed again and again meanwhile).
    bool StaysOnWire(int led, std::array<uint8_t, 3> want, int ms) {
        for (int waited = 0; waited < ms; waited += 20) {
            if (OnWire(led) != want) return false;
            apptest::Pump(20);
        }
        return true;
    }

    std::shared_ptr<emu::VirtualHidBus> bus;
    std::vector<std::shared_ptr<emu::DeviceModel>> models;
    app::CMainWnd* wnd = nullptr;
    devices::COstrivanKeyboardDevice* kb = nullptr;
    devices::COstrivanMousePadDevice* pad = nullptr;
    std::unique_ptr<app::SdkFront> front;
    QProcess client;
};

// With the real npm client, installed once per run.
class SdkE2E : public SdkWindow {
protected:
    void SetUp() override {
        const std::string install = InstallClient();
        if (install.rfind("skip:", 0) == 0) GTEST_SKIP() << install;
        ASSERT_EQ(install, "");
        SdkWindow::SetUp();
    }
};

// A client of our own on a plain socket, for requests nobody answers (name, frames).
class RawClient {
public:
    explicit RawClient(uint16_t port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Close();
    }
    ~RawClient() { Close(); }
    bool Connected() const { return fd_ >= 0; }
    void Name(const std::string& name) {
        std::vector<uint8_t> payload(name.begin(), name.end());
        payload.push_back(0);
        Send(0, sdk::packet::kClientName, payload);
    }
    // Every LED of controller `index` in one colour.
    void Frame(uint32_t index, int leds, sdk::Colour c) {
        std::vector<uint8_t> payload = sdk::U32Payload(static_cast<uint32_t>(6 + 4 * leds));
        payload.insert(payload.end(), {static_cast<uint8_t>(leds), static_cast<uint8_t>(leds >> 8)});
        for (int i = 0; i < leds; ++i) payload.insert(payload.end(), {c.red, c.green, c.blue, 0});
        Send(index, sdk::packet::kUpdateLeds, payload);
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    void Send(uint32_t device, uint32_t id, const std::vector<uint8_t>& payload) {
        const std::vector<uint8_t> bytes = sdk::BuildPacket(device, id, payload);
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    int fd_ = -1;
};

} // namespace

TEST_F(SdkE2E, TheNpmClientListsDrivesAndLeavesTheDevices) {
    StartClient();
    const QJsonObject list = Step("list").toObject();
    EXPECT_EQ(list["protocol"].toInt(), 4) << "the client offers 5 and gets our highest";
    const QJsonArray controllers = list["controllers"].toArray();
    ASSERT_EQ(controllers.size(), 4);
    // Zones follow the LEDs: the mouse's LED groups (an LED two groups share in the first),
    // the keyboard's key grid, the pad's strip, the headset's LEDs; LEDs are named by what they are.
    struct Expected {
        const char* name;
        int type;
        int leds;
        std::vector<std::pair<const char*, int>> zones; // name, LEDs
        std::vector<std::pair<int, const char*>> ledNames; // controller LED, name
    };
    const Expected expected[] = {
        {"Zandri Mouse",
         6,
         19,
         {{"Group 1", 2},
          {"Group 2", 2},
          {"Group 3", 2},
          {"Group 4", 2},
          {"Group 5", 2},
          {"Group 6", 2},
          {"Group 7", 2},
          {"Group 8", 3},
          {"Group 9", 2}},
         {{0, "Group 1: LED 1"}, {1, "Group 1: LED 19"}, {15, "Group 8: LED 10"}, {18, "Group 9: LED 11"}}},
        {"Zandri Keyboard", 5, 126, {{"Keys", 126}}, {{0, "Key: Esc"}, {1, "Key: F1"}, {18, "Key 19"}}},
        {"Zandri Mouse pad", 7, 15, {{"Edge", 15}}, {{0, "Edge LED 1"}, {14, "Edge LED 15"}}},
        {"Zandri Headset", 8, 13, {{"Ear cups", 13}}, {{12, "Ear cups LED 13"}}}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        QJsonObject c;
        for (const auto& v : controllers)
            if (v.toObject()["name"].toString() == e.name) c = v.toObject();
        ASSERT_FALSE(c.isEmpty());
        EXPECT_EQ(c["vendor"].toString(), "Zandri");
        EXPECT_EQ(c["type"].toInt(), e.type);
        EXPECT_EQ(c["leds"].toInt(), e.leds);
        EXPECT_EQ(c["colours"].toInt(), e.leds);
        const QJsonArray zones = c["zones"].toArray();
        ASSERT_EQ(zones.size(), static_cast<qsizetype>(e.zones.size()));
        for (size_t z = 0; z < e.zones.size(); ++z) {
            EXPECT_EQ(zones[z].toObject()["name"].toString(), e.zones[z].first);
            EXPECT_EQ(zones[z].toObject()["count"].toInt(), e.zones[z].second) << e.zones[z].first;
        }
        const QJsonArray names = c["ledNames"].toArray();
        ASSERT_EQ(names.size(), e.leds);
        for (const auto& [led, name] : e.ledNames) EXPECT_EQ(names[led].toString(), name) << "LED " << led;
        const QJsonArray modes = c["modes"].toArray();
        EXPECT_EQ(modes[0].toString() == "Direct", e.type != 6) << "the mouse runs its effects itself";
        EXPECT_TRUE(modes.contains(QString("Static")));
    }
    QJsonObject keyboard;
    for (const auto& v : controllers)
        if (v.toObject()["type"].toInt() == 5) keyboard = v.toObject();
    EXPECT_EQ(keyboard["zones"].toArray()[0].toObject()["type"].toInt(), 2) << "a matrix";
    EXPECT_EQ(keyboard["zones"].toArray()[0].toObject()["height"].toInt(), 6);
    EXPECT_EQ(keyboard["zones"].toArray()[0].toObject()["width"].toInt(), 23);
    EXPECT_TRUE(keyboard["modes"].toArray().contains(QString("Breathing")));

    // The rainbow example's frames: the keyboard streams them in place of its effect.
    const int chunksBefore = models[1]->FrameChunks();
    Continue();
    const QJsonArray last = Step("rainbow").toObject()["last"].toArray();
    ASSERT_EQ(last.size(), 120);
    EXPECT_TRUE(kb->IsExternalLight());
    for (int led : {0, 21, 64, 119}) {
        const QJsonObject c = last[led].toObject();
        const std::array<uint8_t, 3> want = AsStreamed(c["red"].toInt(), c["green"].toInt(), c["blue"].toInt());
        EXPECT_TRUE(WaitFor([&] { return OnWire(led) == want; }, 3000))
            << "LED " << led << " shows " << int(OnWire(led)[0]) << "," << int(OnWire(led)[1]) << ","
            << int(OnWire(led)[2]) << ", not " << int(want[0]) << "," << int(want[1]) << "," << int(want[2]);
    }
    EXPECT_GT(models[1]->FrameChunks(), chunksBefore);
    EXPECT_TRUE(WaitFor([&] { return Subtitle().find("sdk-e2e-test") != std::string::npos; }, 2000))
        << "the window says who has the lighting: " << Subtitle();

    // An effect by name: the keyboard's own breathing (effect 2), written to its block.
    Continue();
    Step("mode");
    EXPECT_TRUE(WaitFor([&] { return kb->GetLightInfoRecord().mode == 2 && !kb->CommandsPending(); }, 4000));
    EXPECT_FALSE(kb->IsExternalLight());
    EXPECT_EQ(models[1]->Config(0, 25)[1], 2) << "the block carries the effect";

    // Direct again, one frame, then the client leaves: the keyboard's own effect returns.
    Continue();
    Step("direct");
    const std::array<uint8_t, 3> sent = AsStreamed(1, 2, 3);
    EXPECT_TRUE(WaitFor([&] { return kb->IsExternalLight() && OnWire(6) == sent; }, 3000));
    Continue();
    ASSERT_TRUE(WaitFor([&] { return client.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(client.exitCode(), 0);
    EXPECT_TRUE(WaitFor([&] { return !kb->IsExternalLight(); }, 3000)) << "the device leaves direct mode";
    EXPECT_TRUE(WaitFor([&] { return OnWire(6) != sent; }, 3000)) << "its breathing streams again";
    EXPECT_TRUE(WaitFor([&] { return Subtitle().find("sdk-e2e-test") == std::string::npos; }, 2000));
    EXPECT_EQ(kb->GetLightInfoRecord().mode, 2) << "its own effect, as it was set";
}

// The window closing while a client streams: the server stops before the devices go, so
// no frame reaches a device that is gone.
TEST_F(SdkWindow, ClosingTheWindowWhileAClientStreamsStopsTheServerFirst) {
    uint32_t index = 0;
    while (front->Host().DeviceAt(index) && front->Host().DeviceAt(index) != kb) ++index;
    ASSERT_EQ(front->Host().DeviceAt(index), kb);
    std::atomic<bool> stop{false};
    std::thread client([port = front->Port(), index, &stop] {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            return;
        }
        std::vector<uint8_t> payload = sdk::U32Payload(6 + 4 * 126);
        payload.insert(payload.end(), {126, 0});
        for (int i = 0; i < 126; ++i) payload.insert(payload.end(), {9, 8, 7, 0});
        const std::vector<uint8_t> frame = sdk::BuildPacket(index, sdk::packet::kUpdateLeds, payload);
        while (!stop && send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size())) {}
        close(fd);
    });
    ASSERT_TRUE(WaitFor([&] { return kb->IsExternalLight(); }, 5000));
    wnd->Exit();
    EXPECT_TRUE(WaitFor([&] { return !front->Running(); }, 5000));
    apptest::Pump(300); // the control tree goes while the client keeps sending
    stop = true;
    client.join();
    EXPECT_FALSE(front->Start("127.0.0.1", 0)) << "a front whose window went stays stopped";
}

// Hot-plug: a device that leaves is no longer listed, and a versioned client is told so.
TEST_F(SdkWindow, AnUnpluggedDeviceLeavesTheListAndClientsAreTold) {
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", front->Port());
    ASSERT_TRUE(WaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    const std::vector<uint8_t> ask = sdk::BuildPacket(0, sdk::packet::kProtocolVersion, sdk::U32Payload(4));
    socket.write(reinterpret_cast<const char*>(ask.data()), static_cast<qint64>(ask.size()));
    std::vector<uint8_t> got;
    // The packet ids the client has received so far.
    auto ids = [&] {
        const QByteArray d = socket.readAll();
        got.insert(got.end(), d.begin(), d.end());
        std::vector<uint32_t> out;
        for (size_t at = 0;;) {
            sdk::Header h;
            if (sdk::ParseHeader({got.data() + at, got.size() - at}, h) != sdk::HeaderResult::Ok) break;
            out.push_back(h.id);
            at += sdk::kHeaderSize + h.size;
        }
        return out;
    };
    ASSERT_TRUE(WaitFor([&] { return ids().size() == 1; })) << "the version answer";
    ASSERT_EQ(front->Host().Controllers().size(), 4u);
    bus->Unplug(models[2]); // the mouse pad
    EXPECT_TRUE(WaitFor([&] { return ids().size() == 2; }, 5000));
    EXPECT_EQ(ids().back(), sdk::packet::kDeviceListUpdated);
    const auto listed = front->Host().Controllers();
    ASSERT_EQ(listed.size(), 3u);
    for (const auto& c : listed) EXPECT_NE(c.type, sdk::DeviceType::Mousemat);
}

// A client in direct mode takes the device from its own effect and from the effect all
// devices share: the keyboard shows the client's colour while the others go on blinking in
// step, and its part in the share comes back when the client leaves.
TEST_F(SdkWindow, ADeviceInDirectModeSitsTheSharedEffectOutUntilTheClientLeaves) {
    auto* tile = dynamic_cast<app::CDeviceOptionUI*>(kb->GetOptionTile());
    ASSERT_NE(tile, nullptr);
    tile->Select(true);
    wnd->SelectDevice();
    kb->ChangeLight([](profiles::LightSetting& r) {
        r.mode = 17; // blink: the shared engine writes on and off frames
        r.speed = 4;
        r.brightness = 4;
        r.multiColor = 0;
        r.red = 200;
    });
    wnd->GetPaintManager().SendNotify(kb->FindSubControl("deng_same_mode"), "click");
    ASSERT_TRUE(WaitFor([&] { return kb->IsSyncEnrolled() && pad->IsSyncEnrolled(); }));
    ASSERT_TRUE(WaitFor([&] { return OnWire(0) == AsStreamed(200, 0, 0); }, 3000)) << "the keyboard blinks";

    RawClient c(front->Port());
    ASSERT_TRUE(c.Connected());
    c.Name("direct-test");
    c.Frame(KeyboardIndex(), 126, {9, 8, 7});
    const std::array<uint8_t, 3> mine = AsStreamed(9, 8, 7);
    ASSERT_TRUE(WaitFor([&] { return OnWire(0) == mine; }, 3000));
    const uint64_t steps = wnd->SharedLight().Steps();
    EXPECT_TRUE(StaysOnWire(0, mine, 600)) << "the shared blink passes over the keyboard";
    EXPECT_GT(wnd->SharedLight().Steps(), steps) << "and goes on for the others";
    EXPECT_TRUE(kb->IsSyncEnrolled()) << "its part is only suspended";
    EXPECT_TRUE(WaitFor([&] { return Subtitle() == DriverLine("sdk_driver_text", "direct-test"); }, 2000))
        << Subtitle();

    c.Close();
    EXPECT_TRUE(WaitFor([&] { return !kb->IsExternalLight(); }, 3000));
    EXPECT_TRUE(WaitFor([&] { return OnWire(0) != mine; }, 3000)) << "the shared blink reaches it again";
    EXPECT_TRUE(kb->IsSyncEnrolled());
    EXPECT_TRUE(WaitFor([&] { return Subtitle() == DriverLine("app_subtitle_text", ""); }, 2000)) << Subtitle();
}

// A client's frames go out as they come, not with the lighting thread's next look: forty
// different frames at 40 a second, on a keyboard whose still effect leaves its thread asleep,
// nearly all reach the wire.
TEST_F(SdkWindow, AClientsFramesGoOutAsTheyCome) {
    kb->ChangeLight([](profiles::LightSetting& r) { r.mode = 3; }); // static: computed once
    apptest::Pump(500);
    RawClient c(front->Port());
    ASSERT_TRUE(c.Connected());
    const uint32_t index = KeyboardIndex();
    const int before = models[1]->FrameChunks();
    constexpr int kFrames = 40;
    for (int n = 0; n < kFrames; ++n) {
        c.Frame(index, 126, {static_cast<uint8_t>(10 + n), 1, 2});
        apptest::Pump(25);
    }
    EXPECT_TRUE(WaitFor([&] { return OnWire(3) == AsStreamed(10 + kFrames - 1, 1, 2); }, 2000));
    const int received = (models[1]->FrameChunks() - before) / 7; // reports per keyboard frame
    EXPECT_GE(received, kFrames * 3 / 4) << "frames that waited for the thread's next look were lost";
}

// Another program claiming the lighting while a client drives the keyboard: nothing of this
// program reaches the keyboard any more, client frames included; the window says the client
// waits. When the lighting comes back, the keyboard shows the client's newest frame.
TEST_F(SdkWindow, AnotherProgramsClaimPausesTheClientUntilTheLightingComesBack) {
    RawClient c(front->Port());
    ASSERT_TRUE(c.Connected());
    c.Name("claim-test");
    const uint32_t index = KeyboardIndex();
    c.Frame(index, 126, {9, 8, 7});
    const std::array<uint8_t, 3> first = AsStreamed(9, 8, 7), second = AsStreamed(70, 80, 90);
    ASSERT_TRUE(WaitFor([&] { return OnWire(5) == first; }, 3000));

    wnd->PostMessage(app::RegisterWindowMessage(app::kLightClaimName), 1, 1);
    ASSERT_TRUE(WaitFor([&] { return !wnd->IsLightControl(); }));
    EXPECT_TRUE(WaitFor([&] { return Subtitle() == DriverLine("sdk_driver_waiting_text", "claim-test"); }, 2000))
        << Subtitle();
    c.Frame(index, 126, {70, 80, 90});
    EXPECT_TRUE(StaysOnWire(5, first, 500)) << "the other program has the keyboard's lighting";
    EXPECT_TRUE(kb->IsExternalLight()) << "the client keeps its direct mode";

    wnd->PostMessage(app::RegisterWindowMessage(app::kLightRequestName), 1, 1);
    ASSERT_TRUE(WaitFor([&] { return wnd->IsLightControl(); }));
    EXPECT_TRUE(WaitFor([&] { return OnWire(5) == second; }, 3000)) << "the client's newest frame";
    EXPECT_TRUE(WaitFor([&] { return Subtitle() == DriverLine("sdk_driver_text", "claim-test"); }, 2000)) << Subtitle();
}

// The line naming the client is the window's language: it follows a switch at run time,
// and a long name is cut at the line's end with the whole sentence in its tip.
TEST_F(SdkWindow, TheClientLineIsInTheWindowsLanguage) {
    const std::string name = "lang-test " + std::string(50, 'x');
    RawClient c(front->Port());
    ASSERT_TRUE(c.Connected());
    c.Name(name);
    c.Frame(KeyboardIndex(), 126, {1, 1, 1});
    ASSERT_TRUE(WaitFor([&] { return kb->IsExternalLight(); }, 3000));
    ui::CControlUI* line = wnd->GetPaintManager().FindControl("app_subtitle");
    std::set<std::string> seen;
    for (const int language : {0, 2, 1}) {
        wnd->SendMessage(platform::kWmLanguageChosen, static_cast<uintptr_t>(language));
        const std::string want = DriverLine("sdk_driver_text", name);
        EXPECT_TRUE(WaitFor([&] { return Subtitle() == want; }, 2000)) << language << ": " << Subtitle();
        EXPECT_EQ(line->GetToolTip(), want);
        EXPECT_TRUE(ui::TextMisses(line).empty()) << "shown cut, never clipped";
        seen.insert(want);
    }
    EXPECT_EQ(seen.size(), 3u) << "three languages, three sentences";
}

// The settings window's box for the server, on the program's front: the switch and the
// port, the note under it, and what it shows when another program holds the port.
class SdkSettingsBox : public SdkWindow {
protected:
    void SetUp() override {
        SdkWindow::SetUp();
        if (HasFatalFailure()) return;
        front->Stop();
        set = new update::CSetWnd;
        set->SetServer(update::UpdateServer{}); // no update server: nothing leaves the machine
        set->SetLastCheckFile(
            QDir(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))).filePath("updatetime.config").toStdString());
        set->SetFinalHandler([this] { set = nullptr; });
        front->OfferSwitch(*set);
        ASSERT_TRUE(set->Create(nullptr, "SetWnd"));
        set->ShowWindow(true);
        box = ui::ControlCast<ui::CCheckBoxUI>(Find("sdk_server_check"), "CheckBox");
        port = ui::ControlCast<ui::CEditUI>(Find("sdk_server_port"), "Edit");
        ASSERT_NE(box, nullptr);
        ASSERT_NE(port, nullptr);
    }
    void TearDown() override {
        if (set) {
            set->Close(0);
            WaitFor([&] { return set == nullptr; });
        }
        SdkWindow::TearDown();
    }
    ui::CControlUI* Find(const char* name) { return set->GetPaintManager().FindControl(name); }
    std::string Note() {
        ui::CControlUI* note = Find("sdk_server_note");
        return note && note->IsVisible() ? note->GetText() : std::string();
    }
    // A port nothing listens on now.
    static uint16_t FreePort() {
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        return probe.serverPort();
    }

    update::CSetWnd* set = nullptr;
    ui::CCheckBoxUI* box = nullptr;
    ui::CEditUI* port = nullptr;
};

TEST_F(SdkSettingsBox, TheBoxSwitchesTheServerOnTheTypedPortAndKeepsBoth) {
    EXPECT_TRUE(box->IsVisible());
    EXPECT_FALSE(box->GetCheck());
    EXPECT_EQ(Note(), "") << "nothing to say while it is off";

    const uint16_t first = FreePort();
    port->SetText(std::to_string(first));
    box->SetCheck(true, true);
    ASSERT_TRUE(front->Running());
    EXPECT_EQ(front->Port(), first);
    EXPECT_TRUE(box->GetCheck());
    EXPECT_EQ(Note(), DriverLine("sdk_server_listening_text", "127.0.0.1:" + std::to_string(first)));
    EXPECT_TRUE(app::SdkFront::StoredOn());
    EXPECT_EQ(app::SdkFront::StoredPort(), first) << "the next start listens there too";

    // Another port typed while it runs: the server moves there when the field is left.
    const uint16_t second = FreePort();
    port->SetText(std::to_string(second));
    set->GetPaintManager().SendNotify(port, "killfocus");
    EXPECT_TRUE(front->Running());
    EXPECT_EQ(front->Port(), second);
    EXPECT_EQ(port->GetText(), std::to_string(second));

    // What is no port keeps the one it had.
    for (const char* typed : {"0", "65536", "", "12a"}) {
        port->SetText(typed);
        set->GetPaintManager().SendNotify(port, "killfocus");
        EXPECT_EQ(front->Port(), second) << typed;
        EXPECT_EQ(port->GetText(), std::to_string(second)) << typed;
    }

    box->SetCheck(false, true);
    EXPECT_FALSE(front->Running());
    EXPECT_FALSE(box->GetCheck());
    EXPECT_EQ(Note(), "");
    EXPECT_FALSE(app::SdkFront::StoredOn());
}

TEST_F(SdkSettingsBox, APortAnotherProgramHoldsLeavesTheBoxClearAndSaysSo) {
    QTcpServer other; // another program on the port
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    port->SetText(std::to_string(other.serverPort()));
    box->SetCheck(true, true);
    EXPECT_FALSE(front->Running());
    EXPECT_FALSE(box->GetCheck());
    EXPECT_TRUE(front->PortBusy());
    EXPECT_EQ(Note(), DriverLine("sdk_server_busy_text", std::to_string(other.serverPort())));

    // Once the port is free the same switch works.
    other.close();
    box->SetCheck(true, true);
    EXPECT_TRUE(front->Running());
    EXPECT_TRUE(box->GetCheck());
    EXPECT_FALSE(front->PortBusy());
}

// Every family's LEDs reach clients exactly once, zone after zone, each with a name of its
// own where it has a key or a group; the matrix names only LEDs there are.
TEST(SdkLeds, EveryLedIsInOneZoneOnceAndNamed) {
    for (const devices::FamilyDescriptor* family : devices::Families()) {
        SCOPED_TRACE(std::string(family->name));
        const app::SdkLeds leds = app::DescribeLeds(*family);
        const auto count = static_cast<size_t>(family->family.lightCount);
        ASSERT_EQ(leds.deviceLed.size(), count);
        ASSERT_EQ(leds.names.size(), count);
        size_t inZones = 0;
        for (const sdk::Zone& z : leds.zones) {
            inZones += z.ledCount;
            for (const uint32_t led : z.matrix) EXPECT_TRUE(led == sdk::kNoLed || led < count);
        }
        EXPECT_EQ(inZones, count);
        EXPECT_EQ(std::set<int>(leds.deviceLed.begin(), leds.deviceLed.end()).size(), count);
        EXPECT_EQ(*std::max_element(leds.deviceLed.begin(), leds.deviceLed.end()), static_cast<int>(count) - 1);
        std::set<std::string> names(leds.names.begin(), leds.names.end());
        EXPECT_EQ(names.size(), count) << "no two LEDs share a name";
    }
}
