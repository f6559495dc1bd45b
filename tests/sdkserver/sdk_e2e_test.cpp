// The real npm openrgb-sdk client against the program's window with the four emulated
// devices: what it lists, its rainbow frames on the keyboard's wire, an effect picked
// by name, and the keyboard's own lighting back once the client leaves.
#include "app/AppTestSupport.h"
#include "app/MainWnd.h"
#include "app/SdkHost.h"
#include "devices/lighting/LightEffects.h"
#include "devices/objects/KeyboardDevice.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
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
    QProcess npm;
    npm.setProcessChannelMode(QProcess::MergedChannels);
    npm.start("npm", {"install", "--no-audit", "--no-fund", "--prefix", dir, kClientPackage});
    if (!npm.waitForStarted(10000)) return "npm could not be started (scripts/install-deps.sh installs it)";
    npm.waitForFinished(180000);
    const std::string out = npm.readAll().toStdString();
    if (npm.exitStatus() == QProcess::NormalExit && npm.exitCode() == 0) return "";
    for (const char* offline : {"ENOTFOUND", "EAI_AGAIN", "ECONNREFUSED", "ETIMEDOUT", "ENETUNREACH", "ECONNRESET"})
        if (out.find(offline) != std::string::npos) return "skip: the npm registry cannot be reached: " + out;
    return "npm install failed: " + out;
}

class SdkE2E : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string install = InstallClient();
        if (install.rfind("skip:", 0) == 0) GTEST_SKIP() << install;
        ASSERT_EQ(install, "");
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

    std::shared_ptr<emu::VirtualHidBus> bus;
    std::vector<std::shared_ptr<emu::DeviceModel>> models;
    app::CMainWnd* wnd = nullptr;
    devices::COstrivanKeyboardDevice* kb = nullptr;
    std::unique_ptr<app::SdkFront> front;
    QProcess client;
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
TEST_F(SdkE2E, ClosingTheWindowWhileAClientStreamsStopsTheServerFirst) {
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
TEST_F(SdkE2E, AnUnpluggedDeviceLeavesTheListAndClientsAreTold) {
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
