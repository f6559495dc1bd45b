// The SDK server against a host that records what reaches it: the answers a client
// gets, what is handed on, and bad input costing only the client that sent it.
#include "sdkserver/ControllerReader.h"
#include "sdkserver/SdkServer.h"

#include <gtest/gtest.h>
#include <QTcpSocket>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace sdk;

namespace {

// One record per host callback, appended in arrival order; fields a kind has no use for keep their
// zero or empty defaults.
struct Call {
    std::string what; // "frame", "mode", "save", "release", "name"
    ClientId client = 0;
    uint32_t index = 0;
    uint32_t mode = 0;
    std::vector<Colour> colours;
    std::string name;
};

// Builds a Mode with only a name and a value; every other field keeps Mode's defaults.
Mode Named(const std::string& name, int32_t value = 0) {
    Mode m;
    m.name = name;
    m.value = value;
    return m;
}

// Records every call the server makes on it, guarded by m, and wakes any test thread blocked in
// WaitFor.
class RecordingHost : public LightingHost {
public:
    // The tests depend on this layout. Controller 0 has six LEDs: the Keys zone holds LEDs 0 to 3
    // and the Edge zone holds 4 and 5. Its mode 0 alone carries the per-LED flag. Controller 1 has
    // one LED and a single mode without that flag, so a seventh LED, zone 2, mode 2 or a custom
    // mode on the mouse are all out of range.
    RecordingHost() {
        Controller kb;
        kb.type = DeviceType::Keyboard;
        kb.name = "Keyboard";
        Mode direct = Named("Direct");
        direct.flags = modeflag::kPerLedColour;
        kb.modes = {direct, Named("Static", 3)};
        kb.zones = {Zone{"Keys", ZoneType::Matrix, 4, 2, 2, {0, 1, 2, 3}}, Zone{"Edge", ZoneType::Linear, 2, 0, 0, {}}};
        kb.ledNames = {"a", "b", "c", "d", "e", "f"};
        kb.colours.assign(6, Colour{1, 1, 1});
        Controller mouse;
        mouse.type = DeviceType::Mouse;
        mouse.name = "Mouse";
        mouse.modes = {Named("Static")};
        mouse.zones = {Zone{"Mouse", ZoneType::Linear, 1, 0, 0, {}}};
        mouse.ledNames = {"Logo"};
        mouse.colours = {{0, 0, 0}};
        controllers = {kb, mouse};
    }
    // Returns a copy taken under m, so a test can edit controllers while holding m without racing
    // the server's reads.
    std::vector<Controller> Controllers() override {
        std::lock_guard lock(m);
        return controllers;
    }
    void DirectFrame(ClientId client, uint32_t index, std::vector<Colour> colours) override {
        Add({"frame", client, index, 0, std::move(colours), {}});
    }
    // The save flag alone decides whether the call is logged as "save" or "mode"; the mode's
    // colours and name are kept so tests can check what was decoded.
    void SetMode(ClientId client, uint32_t index, uint32_t mode, const Mode& s, bool save) override {
        Add({save ? "save" : "mode", client, index, mode, s.colours, s.name});
    }
    void Release(ClientId client) override { Add({"release", client, 0, 0, {}, {}}); }
    void ClientNamed(ClientId client, const std::string& name) override { Add({"name", client, 0, 0, {}, name}); }

    // The calls so far once `count` of kind `what` arrived (or after a second).
    std::vector<Call> WaitFor(const std::string& what, size_t count = 1) {
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::seconds(2), [&] { return Count(what) >= count; });
        return calls;
    }
    // A filtered copy in arrival order, safe to inspect after the lock is released.
    std::vector<Call> Of(const std::string& what) {
        std::lock_guard lock(m);
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.what == what) out.push_back(c);
        return out;
    }

    // Public so a test can hold it while changing controllers; it also guards calls.
    std::mutex m;
    std::vector<Controller> controllers;

private:
    // Only called with m already held, from WaitFor's wait predicate.
    size_t Count(const std::string& what) const {
        size_t n = 0;
        for (const Call& c : calls) n += c.what == what;
        return n;
    }
    // Notifies after the lock is released, so a woken waiter can take m at once.
    void Add(Call c) {
        {
            std::lock_guard lock(m);
            calls.push_back(std::move(c));
        }
        cv.notify_all();
    }
    std::condition_variable cv;
    std::vector<Call> calls;
};

std::vector<uint8_t> Le32(uint32_t v) { return U32Payload(v); }
// Joins the parts in the order given.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// A colour count and the colours.
std::vector<uint8_t> Colours(size_t n, Colour c) {
    std::vector<uint8_t> out = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
    for (size_t i = 0; i < n; ++i) out.insert(out.end(), {c.red, c.green, c.blue, 0});
    return out;
}
// An LED update's payload: its length, then the colours.
std::vector<uint8_t> Leds(size_t n, Colour c) { return Cat({Le32(static_cast<uint32_t>(6 + 4 * n)), Colours(n, c)}); }

// A blocking client on the test's thread; the server runs on its own.
class Client {
public:
    // Waits up to two seconds; the outcome is kept for Connect to check.
    explicit Client(uint16_t port) {
        socket_.connectToHost("127.0.0.1", port);
        connected_ = socket_.waitForConnected(2000);
    }
    bool Connected() const { return connected_; }
    void Send(uint32_t device, uint32_t id, const std::vector<uint8_t>& payload = {}) {
        Raw(BuildPacket(device, id, payload));
    }
    // Blocks until the bytes are written, so single-byte writes in the split-packet test go out as
    // separate sends.
    void Raw(const std::vector<uint8_t>& bytes) {
        socket_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        socket_.waitForBytesWritten(2000);
    }
    // The next packet, or nothing within the time.
    std::optional<std::pair<Header, std::vector<uint8_t>>> Next(int ms = 2000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (true) {
            Header h;
            // A packet is taken only once the header parses and the full payload has arrived; a
            // partial header or payload falls through to read more.
            if (ParseHeader(buffer_, h) == HeaderResult::Ok && buffer_.size() >= kHeaderSize + h.size) {
                std::vector<uint8_t> payload(buffer_.begin() + kHeaderSize, buffer_.begin() + kHeaderSize + h.size);
                buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(kHeaderSize + h.size));
                return std::make_pair(h, payload);
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            // Blocks only when nothing is pending, and never longer than the time left.
            if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(static_cast<int>(left.count())))
                return std::nullopt;
            const QByteArray d = socket_.readAll();
            buffer_.insert(buffer_.end(), d.begin(), d.end());
        }
    }
    // A reply with another id counts as no answer and is consumed, so an unasked-for notice must
    // be read with Next before asking.
    std::optional<uint32_t> AskU32(uint32_t device, uint32_t id, const std::vector<uint8_t>& payload = {}) {
        Send(device, id, payload);
        auto p = Next();
        if (!p || p->first.id != id) return std::nullopt;
        return DecodeU32(p->second);
    }
    // Closed by the server within the time.
    bool Closed(int ms = 2000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (socket_.state() == QAbstractSocket::ConnectedState && std::chrono::steady_clock::now() < end) {
            socket_.waitForReadyRead(50);
            socket_.readAll();
        }
        return socket_.state() != QAbstractSocket::ConnectedState;
    }
    void Close() { socket_.disconnectFromHost(); }

private:
    QTcpSocket socket_;
    bool connected_ = false;
    std::vector<uint8_t> buffer_;
};

// Port 0 lets the system pick a free port, which Port reports. The host is declared before the
// server, so it is built first and outlives it.
class SdkServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start("127.0.0.1", 0)) << server.Error(); }
    // EXPECT is used instead of ASSERT because ASSERT cannot be used in a function that returns a
    // value.
    std::unique_ptr<Client> Connect() {
        auto c = std::make_unique<Client>(server.Port());
        EXPECT_TRUE(c->Connected());
        return c;
    }
    RecordingHost host;
    SdkServer server{host};
};

} // namespace

TEST_F(SdkServerTest, AClientNegotiatesListsAndReadsTheControllers) {
    auto c = Connect();
    EXPECT_EQ(c->AskU32(0, packet::kProtocolVersion, Le32(5)), kHighestProtocol) << "a later client gets our highest";
    // The name is sent with a trailing zero; the host is expected to get "Art" without it.
    c->Send(0, packet::kClientName, {'A', 'r', 't', 0});
    EXPECT_EQ(c->AskU32(0, packet::kControllerCount), 2u);
    // The payload asks for the data in the protocol 3 layout, which ReadBlob is then told to
    // expect.
    c->Send(1, packet::kControllerData, Le32(3));
    auto data = c->Next();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->first.device, 1u);
    const auto mouse = sdktest::ReadBlob(data->second, 3);
    EXPECT_EQ(mouse.name, "Mouse");
    EXPECT_EQ(mouse.type, 6);
    EXPECT_EQ(mouse.leds, std::vector<std::string>{"Logo"});
    // The name reaches the host on the server's thread, so the test waits before reading the log.
    host.WaitFor("name");
    ASSERT_FALSE(host.Of("name").empty());
    EXPECT_EQ(host.Of("name")[0].name, "Art");
}

// Worked trace over controller 0's six LEDs. All six become 9, then two colours change only LEDs 0
// and 1. The zone update (length 18 = 4 + 4 + 2 + 8) writes zone 1, LEDs 4 and 5. The single
// update sets LED 3. Each frame builds on the last one sent, not on the host's initial colours.
TEST_F(SdkServerTest, LedUpdatesReachTheHostAsWholeFrames) {
    auto c = Connect();
    c->AskU32(0, packet::kProtocolVersion, Le32(4));
    c->Send(0, packet::kUpdateLeds, Leds(6, {9, 9, 9}));
    c->Send(0, packet::kUpdateLeds, Leds(2, {5, 5, 5})); // fewer: the first ones change
    c->Send(0, packet::kUpdateZoneLeds, Cat({Le32(18), Le32(1), {2, 0}, {7, 7, 7, 0, 8, 8, 8, 0}}));
    c->Send(0, packet::kUpdateSingleLed, Cat({Le32(3), {6, 6, 6, 0}}));
    host.WaitFor("frame", 4);
    const auto frames = host.Of("frame");
    ASSERT_EQ(frames.size(), 4u);
    const Colour n{9, 9, 9}, f{5, 5, 5}, z7{7, 7, 7}, z8{8, 8, 8}, s{6, 6, 6};
    EXPECT_EQ(frames[0].colours, (std::vector<Colour>{n, n, n, n, n, n}));
    EXPECT_EQ(frames[1].colours, (std::vector<Colour>{f, f, n, n, n, n}));
    EXPECT_EQ(frames[2].colours, (std::vector<Colour>{f, f, n, n, z7, z8})) << "zone 1 starts after zone 0's four LEDs";
    EXPECT_EQ(frames[3].colours, (std::vector<Colour>{f, f, n, s, z7, z8}));
    EXPECT_EQ(frames[3].index, 0u);
}

// Each request is well framed but cannot be applied. Every one must be skipped on its own, with no
// host call, without the connection being dropped and without losing step with the stream.
TEST_F(SdkServerTest, RequestsThatDoNotFitAreSkippedAndTheClientIsServedOn) {
    auto c = Connect();
    c->AskU32(0, packet::kProtocolVersion, Le32(4));
    struct Bad {
        uint32_t device;
        uint32_t id;
        std::vector<uint8_t> payload;
    };
    const Bad bad[] = {
        {0, packet::kUpdateLeds, Leds(7, {1, 2, 3})}, // more colours than LEDs
        {2, packet::kUpdateLeds, Leds(1, {1, 2, 3})}, // no controller 2
        {0, packet::kUpdateLeds, {1, 2, 3}}, // too short to decode
        {0, packet::kUpdateZoneLeds, Cat({Le32(0), Le32(2), {0, 0}})}, // no zone 2
        {0, packet::kUpdateZoneLeds, Cat({Le32(22), Le32(1), Colours(3, {1, 1, 1})})}, // 3 for a zone of 2
        {0, packet::kUpdateSingleLed, Cat({Le32(6), {1, 1, 1, 0}})}, // LED 6 of 6
        {0, packet::kUpdateSingleLed, Cat({Le32(0xFFFFFFFF), {1, 1, 1, 0}})}, // LED -1
        {0, 4242, std::vector<uint8_t>(300, 'O')}, // unknown packet: its size keeps the stream in step
        {0, packet::kResizeZone, Cat({Le32(0), Le32(40)})}, // zones are fixed
        {7, packet::kControllerData, Le32(4)}, // no controller 7
        {1, packet::kSetCustomMode, {}}, // the mouse has no per-LED mode
    };
    for (const Bad& b : bad) c->Send(b.device, b.id, b.payload);
    // An answer here shows the server is still reading packet boundaries correctly after all
    // eleven bad requests.
    EXPECT_EQ(c->AskU32(0, packet::kControllerCount), 2u) << "the next request is answered";
    EXPECT_TRUE(host.Of("frame").empty());
    EXPECT_TRUE(host.Of("mode").empty());
    // One skip for each entry in bad; none was fatal.
    EXPECT_EQ(server.GetStats().skipped, std::size(bad));
    EXPECT_EQ(server.GetStats().dropped, 0u);
}

// Mode 1 is set, then saved, then the custom mode is requested, then an update names a mode past
// the end. The host should see mode 1, save 1, then mode 0.
TEST_F(SdkServerTest, ModesAreSetAndSavedByIndex) {
    auto c = Connect();
    c->AskU32(0, packet::kProtocolVersion, Le32(3));
    // As a protocol 3 client lays it out.
    std::vector<uint8_t> body = Cat({Le32(1), {7, 0}, {'S', 't', 'a', 't', 'i', 'c', 0}});
    for (uint32_t v : {3u, 0u, 0u, 4u, 0u, 4u, 1u, 1u, 2u, 4u, 0u, 2u}) body = Cat({body, Le32(v)});
    // A colour count of 1 followed by one padded colour.
    body = Cat({body, {1, 0, 10, 20, 30, 0}});
    // As with Leds, the leading length includes its own four bytes.
    const std::vector<uint8_t> request = Cat({Le32(static_cast<uint32_t>(body.size() + 4)), body});
    c->Send(0, packet::kUpdateMode, request);
    c->Send(0, packet::kSaveMode, request);
    c->Send(0, packet::kSetCustomMode);
    std::vector<uint8_t> outOfRange = request;
    // Byte 4 is the low byte of the mode index, just after the length; the keyboard has two modes,
    // so index 2 is out of range.
    outOfRange[4] = 2; // mode 2 of 2
    c->Send(0, packet::kUpdateMode, outOfRange);
    host.WaitFor("mode", 2);
    const auto modes = host.Of("mode"), saves = host.Of("save");
    ASSERT_EQ(modes.size(), 2u);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(modes[0].mode, 1u);
    EXPECT_EQ(modes[0].name, "Static");
    EXPECT_EQ(modes[0].colours, (std::vector<Colour>{{10, 20, 30}}));
    EXPECT_EQ(saves[0].mode, 1u);
    EXPECT_EQ(modes[1].mode, 0u) << "the custom mode is the per-LED one";
    // The server answers this connection's requests in order, so this reply comes only after it
    // has read the out-of-range update; the next check then cannot pass early.
    EXPECT_EQ(c->AskU32(0, packet::kControllerCount), 2u);
    EXPECT_EQ(host.Of("mode").size(), 2u) << "the mode out of range never reached the host";
}

TEST_F(SdkServerTest, AStreamThatCannotBeFollowedCostsOnlyItsClient) {
    auto good = Connect();
    good->AskU32(0, packet::kProtocolVersion, Le32(4));
    auto wrongMagic = Connect();
    // A 16-byte header with the wrong first four bytes; after that, the stream cannot be trusted
    // to line up.
    wrongMagic->Raw(Cat({{'X', 'R', 'G', 'B'}, Le32(0), Le32(0), Le32(0)}));
    EXPECT_TRUE(wrongMagic->Closed());
    auto huge = Connect();
    // A well-formed header claiming more than kMaxPayload; the connection is closed without
    // sending the payload.
    huge->Raw(Cat({{'O', 'R', 'G', 'B'}, Le32(0), Le32(packet::kUpdateLeds), Le32(kMaxPayload + 1)}));
    EXPECT_TRUE(huge->Closed());
    EXPECT_EQ(server.GetStats().dropped, 2u);
    host.WaitFor("release", 2);
    // Each dropped connection triggers one Release, even though neither client set a version or
    // sent a frame.
    EXPECT_EQ(host.Of("release").size(), 2u) << "what a dropped client drove is released";
    EXPECT_EQ(good->AskU32(0, packet::kControllerCount), 2u);
    good->Send(0, packet::kUpdateLeds, Leds(6, {3, 3, 3}));
    host.WaitFor("frame");
    EXPECT_EQ(host.Of("frame").size(), 1u);
}

TEST_F(SdkServerTest, APacketSplitAcrossWritesIsPutTogether) {
    auto c = Connect();
    const std::vector<uint8_t> p = BuildPacket(0, packet::kUpdateLeds, Leds(6, {4, 4, 4}));
    // Every byte is flushed as its own write, so the server must buffer partial headers and
    // payloads.
    for (uint8_t b : p) c->Raw({b});
    host.WaitFor("frame");
    ASSERT_EQ(host.Of("frame").size(), 1u);
    EXPECT_EQ(host.Of("frame")[0].colours, std::vector<Colour>(6, Colour{4, 4, 4}));
}

TEST_F(SdkServerTest, SixteenClientsAreServedAndTheSeventeenthIsTurnedAway) {
    std::vector<std::unique_ptr<Client>> clients;
    // Each client completes a round trip, so the server has registered it before the next
    // connects.
    for (int i = 0; i < SdkServer::kMaxClients; ++i) {
        clients.push_back(Connect());
        ASSERT_EQ(clients.back()->AskU32(0, packet::kControllerCount), 2u) << "client " << i;
    }
    auto extra = Connect(); // the listener takes it, then closes it
    EXPECT_TRUE(extra->Closed());
    EXPECT_EQ(server.GetStats().refused, 1u);
    EXPECT_EQ(server.GetStats().clients, 16u);
    // Waiting for the release ensures the slot has been freed before the late client connects.
    clients[3]->Close();
    host.WaitFor("release");
    auto late = Connect();
    EXPECT_EQ(late->AskU32(0, packet::kControllerCount), 2u) << "a place that came free is taken";
}

TEST_F(SdkServerTest, HotPlugTellsVersionedClientsAndDisconnectReleases) {
    auto v4 = Connect();
    v4->AskU32(0, packet::kProtocolVersion, Le32(4));
    auto v0 = Connect(); // never asked for a version: protocol 0 has no such notice
    EXPECT_EQ(v0->AskU32(0, packet::kControllerCount), 2u);
    {
        // The server may call Controllers at any time, so the list is changed under the host's
        // lock.
        std::lock_guard lock(host.m);
        host.controllers.pop_back();
    }
    server.ControllersChanged();
    // The notice is read first; AskU32 would take it for a wrong reply.
    auto notice = v4->Next();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->first.id, packet::kDeviceListUpdated);
    EXPECT_EQ(v4->AskU32(0, packet::kControllerCount), 1u);
    EXPECT_FALSE(v0->Next(300)) << "nothing unasked for reaches a protocol 0 client";
    v4->Close();
    host.WaitFor("release");
    // Only v4 has closed, so exactly one release is expected.
    EXPECT_EQ(host.Of("release").size(), 1u);
}

TEST(SdkServer, ABusyPortOrABadAddressIsReported) {
    RecordingHost host;
    // Both servers share one host; only the listening socket differs.
    SdkServer a(host), b(host);
    ASSERT_TRUE(a.Start("127.0.0.1", 0));
    EXPECT_FALSE(b.Start("127.0.0.1", a.Port()));
    EXPECT_FALSE(b.Error().empty());
    EXPECT_FALSE(b.Running());
    EXPECT_FALSE(b.Start("not-an-address", 0));
    EXPECT_NE(b.Error().find("not an address"), std::string::npos);
    a.Stop();
    EXPECT_FALSE(a.Running());
    // b starts on a new free port even after two failed Start calls.
    EXPECT_TRUE(b.Start("127.0.0.1", 0)) << "a stopped server can start again";
}
