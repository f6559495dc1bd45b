#include "sdkserver/SdkServer.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <future>
#include <map>
#include <mutex>

namespace sdk {

namespace {
// A client that asks and never reads is cut off before its answers fill memory.
constexpr qint64 kMaxUnsent = 4 << 20;

// Held while work is posted to a server thread, taken for a moment before it runs. Not a
// member: the posted work must take it before it reads anything of its own, `this` included.
std::mutex g_handOver;
} // namespace

struct SdkServer::Impl {
    explicit Impl(LightingHost& h) : host(h) {}

    struct Client {
        ClientId id = 0;
        uint32_t protocol = 0;
        std::vector<uint8_t> buffer;
    };

    // ---- server thread only ----
    void Listen(const QString& address, uint16_t port, bool& ok);
    void Accept();
    void Read(QTcpSocket* socket);
    // False: the stream cannot be followed and the client must go.
    bool Handle(QTcpSocket* socket, Client& client, const Header& h, std::span<const uint8_t> payload);
    void Send(QTcpSocket* socket, uint32_t device, uint32_t id, std::span<const uint8_t> payload = {});
    void Drop(QTcpSocket* socket);
    void Refresh();
    void Broadcast();
    void CloseAll();
    bool HasController(uint32_t index) const { return index < controllers.size(); }
    // The frame a partial update starts from: the last one sent, or what the controller shows.
    std::vector<Colour>& FrameOf(uint32_t index);
    void SendFrame(const Client& client, uint32_t index);

    // ---- hand-over to the server thread ----
    // Qt's queue and its blocking call are not built with the thread sanitizer, so each
    // hand-over is also ordered by a lock of ours (the post) and a future (the wait): what
    // one side did before is visible to the other, for the sanitizer as for the machine.
    template <class F>
    void Post(F f);
    // Runs f on the server thread and returns once it ran (or was dropped with the thread).
    template <class F>
    void Run(F f);

    LightingHost& host;
    QThread thread;
    QObject* context = nullptr;
    QTcpServer* server = nullptr;
    std::map<QTcpSocket*, Client> clients;
    std::vector<Controller> controllers;
    std::vector<std::vector<Colour>> frames;
    ClientId nextId = 1;

    // ---- any thread ----
    mutable std::mutex mutex; // error
    std::string error;
    std::atomic<bool> portInUse{false};
    std::atomic<uint16_t> port{0};
    std::atomic<bool> running{false};
    std::atomic<uint64_t> clientCount{0}, refused{0}, dropped{0}, skipped{0}, framesSent{0};
};

template <class F>
void SdkServer::Impl::Post(F f) {
    std::lock_guard lock(g_handOver);
    QMetaObject::invokeMethod(
        context,
        [this, f = std::move(f)]() mutable {
            { std::lock_guard ordered(g_handOver); }
            f();
        },
        Qt::QueuedConnection);
}

template <class F>
void SdkServer::Impl::Run(F f) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    Post([f = std::move(f), done]() mutable {
        f();
        done->set_value();
    });
    // Work Qt drops unrun breaks the promise, which ends the wait as well.
    ran.wait();
}

void SdkServer::Impl::Listen(const QString& address, uint16_t wanted, bool& ok) {
    QHostAddress host;
    if (!host.setAddress(address)) {
        std::lock_guard lock(mutex);
        error = "not an address: " + address.toStdString();
        ok = false;
        return;
    }
    server = new QTcpServer(context);
    if (!server->listen(host, wanted)) {
        std::lock_guard lock(mutex);
        error = server->errorString().toStdString();
        portInUse = server->serverError() == QAbstractSocket::AddressInUseError;
        delete server;
        server = nullptr;
        ok = false;
        return;
    }
    port = server->serverPort();
    QObject::connect(server, &QTcpServer::newConnection, context, [this] { Accept(); });
    Refresh();
    ok = true;
}

void SdkServer::Impl::Accept() {
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        if (clients.size() >= static_cast<size_t>(kMaxClients)) {
            ++refused;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        Client c;
        c.id = nextId++;
        clients.emplace(socket, std::move(c));
        clientCount = clients.size();
        QObject::connect(socket, &QTcpSocket::readyRead, context, [this, socket] { Read(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, context, [this, socket] { Drop(socket); });
    }
}

void SdkServer::Impl::Read(QTcpSocket* socket) {
    auto it = clients.find(socket);
    if (it == clients.end()) return;
    Client& client = it->second;
    const QByteArray data = socket->readAll();
    client.buffer.insert(client.buffer.end(), data.begin(), data.end());
    size_t at = 0;
    bool keep = true;
    while (keep) {
        const std::span<const uint8_t> rest(client.buffer.data() + at, client.buffer.size() - at);
        Header h;
        const HeaderResult r = ParseHeader(rest, h);
        if (r == HeaderResult::Incomplete) break;
        if (r != HeaderResult::Ok) {
            keep = false;
            break;
        }
        if (rest.size() - kHeaderSize < h.size) break;
        keep = Handle(socket, client, h, rest.subspan(kHeaderSize, h.size));
        at += kHeaderSize + h.size;
    }
    if (!keep || socket->bytesToWrite() > kMaxUnsent) {
        ++dropped;
        socket->abort(); // disconnected() follows and ends the client
        Drop(socket);
        return;
    }
    client.buffer.erase(client.buffer.begin(), client.buffer.begin() + static_cast<std::ptrdiff_t>(at));
}

std::vector<Colour>& SdkServer::Impl::FrameOf(uint32_t index) {
    if (frames.size() < controllers.size()) frames.resize(controllers.size());
    std::vector<Colour>& f = frames[index];
    const Controller& c = controllers[index];
    if (f.size() != c.LedCount()) {
        f = c.colours;
        f.resize(c.LedCount());
    }
    return f;
}

void SdkServer::Impl::SendFrame(const Client& client, uint32_t index) {
    ++framesSent;
    host.DirectFrame(client.id, index, FrameOf(index));
}

bool SdkServer::Impl::Handle(QTcpSocket* socket, Client& client, const Header& h, std::span<const uint8_t> p) {
    auto skip = [this] {
        ++skipped;
        return true;
    };
    switch (h.id) {
    case packet::kProtocolVersion: {
        client.protocol = NegotiatedProtocol(DecodeU32(p).value_or(0));
        Send(socket, h.device, h.id, U32Payload(kHighestProtocol));
        return true;
    }
    case packet::kClientName: host.ClientNamed(client.id, DecodeClientName(p)); return true;
    case packet::kControllerCount:
        Refresh();
        Send(socket, h.device, h.id, U32Payload(static_cast<uint32_t>(controllers.size())));
        return true;
    case packet::kControllerData: {
        Refresh();
        if (!HasController(h.device)) return skip();
        // Protocol 0 clients send nothing here; later ones the version they parse with.
        const uint32_t protocol = p.empty() ? 0 : NegotiatedProtocol(DecodeU32(p).value_or(0));
        Send(socket, h.device, h.id, ControllerBlob(controllers[h.device], protocol));
        return true;
    }
    case packet::kUpdateLeds: {
        std::vector<Colour> colours;
        if (!HasController(h.device) || !DecodeUpdateLeds(p, colours)) return skip();
        std::vector<Colour>& frame = FrameOf(h.device);
        // Fewer colours than LEDs set the first ones (clients cut a pattern to length);
        // more cannot belong to this controller.
        if (colours.size() > frame.size()) return skip();
        std::copy(colours.begin(), colours.end(), frame.begin());
        SendFrame(client, h.device);
        return true;
    }
    case packet::kUpdateZoneLeds: {
        std::vector<Colour> colours;
        uint32_t zone = 0;
        if (!HasController(h.device) || !DecodeUpdateZoneLeds(p, zone, colours)) return skip();
        const Controller& c = controllers[h.device];
        if (zone >= c.zones.size() || colours.size() > c.zones[zone].ledCount) return skip();
        size_t first = 0;
        for (uint32_t z = 0; z < zone; ++z) first += c.zones[z].ledCount;
        std::vector<Colour>& frame = FrameOf(h.device);
        if (first + colours.size() > frame.size()) return skip();
        std::copy(colours.begin(), colours.end(), frame.begin() + static_cast<std::ptrdiff_t>(first));
        SendFrame(client, h.device);
        return true;
    }
    case packet::kUpdateSingleLed: {
        int32_t led = 0;
        Colour colour;
        if (!HasController(h.device) || !DecodeUpdateSingleLed(p, led, colour)) return skip();
        std::vector<Colour>& frame = FrameOf(h.device);
        if (led < 0 || static_cast<size_t>(led) >= frame.size()) return skip();
        frame[static_cast<size_t>(led)] = colour;
        SendFrame(client, h.device);
        return true;
    }
    case packet::kSetCustomMode: {
        if (!HasController(h.device)) return skip();
        const auto& modes = controllers[h.device].modes;
        const auto direct = std::find_if(modes.begin(), modes.end(),
                                         [](const Mode& m) { return (m.flags & modeflag::kPerLedColour) != 0; });
        if (direct == modes.end()) return skip();
        host.SetMode(client.id, h.device, static_cast<uint32_t>(direct - modes.begin()), *direct, false);
        return true;
    }
    case packet::kUpdateMode:
    case packet::kSaveMode: {
        int32_t index = 0;
        Mode m;
        if (!HasController(h.device) || !DecodeUpdateMode(p, client.protocol, index, m)) return skip();
        if (index < 0 || static_cast<size_t>(index) >= controllers[h.device].modes.size()) return skip();
        host.SetMode(client.id, h.device, static_cast<uint32_t>(index), m, h.id == packet::kSaveMode);
        return true;
    }
    case packet::kResizeZone: return skip(); // every zone of ours has a fixed size
    default: return skip(); // unknown or not offered: its size is known, so the stream stays in step
    }
}

void SdkServer::Impl::Send(QTcpSocket* socket, uint32_t device, uint32_t id, std::span<const uint8_t> payload) {
    const std::vector<uint8_t> bytes = BuildPacket(device, id, payload);
    socket->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

void SdkServer::Impl::Drop(QTcpSocket* socket) {
    auto it = clients.find(socket);
    if (it == clients.end()) return;
    const ClientId id = it->second.id;
    clients.erase(it);
    clientCount = clients.size();
    socket->disconnect(context);
    socket->deleteLater();
    host.Release(id);
}

void SdkServer::Impl::Refresh() {
    controllers = host.Controllers();
    // A controller whose LEDs changed starts from what it shows now.
    frames.resize(controllers.size());
    for (size_t i = 0; i < controllers.size(); ++i)
        if (frames[i].size() != controllers[i].LedCount()) frames[i].clear();
}

void SdkServer::Impl::Broadcast() {
    Refresh();
    for (auto& [socket, client] : clients)
        if (client.protocol >= 1) Send(socket, 0, packet::kDeviceListUpdated);
}

void SdkServer::Impl::CloseAll() {
    while (!clients.empty()) {
        QTcpSocket* socket = clients.begin()->first;
        socket->abort();
        Drop(socket);
    }
    delete server;
    server = nullptr;
}

SdkServer::SdkServer(LightingHost& host) : impl_(std::make_unique<Impl>(host)) {}

SdkServer::~SdkServer() { Stop(); }

bool SdkServer::Start(const std::string& address, uint16_t port) {
    Stop();
    {
        std::lock_guard lock(impl_->mutex);
        impl_->error.clear();
    }
    impl_->portInUse = false;
    impl_->context = new QObject;
    impl_->context->moveToThread(&impl_->thread);
    impl_->thread.setObjectName("sdk server");
    impl_->thread.start();
    bool ok = false;
    const QString where = QString::fromStdString(address);
    impl_->Run([this, &where, port, &ok] { impl_->Listen(where, port, ok); });
    if (!ok) {
        Stop();
        impl_->running = false;
        return false;
    }
    impl_->running = true;
    return true;
}

void SdkServer::Stop() {
    if (!impl_->thread.isRunning()) return;
    impl_->Run([this] { impl_->CloseAll(); });
    impl_->thread.quit();
    impl_->thread.wait();
    delete impl_->context;
    impl_->context = nullptr;
    impl_->running = false;
    impl_->port = 0;
}

bool SdkServer::Running() const { return impl_->running.load(); }
bool SdkServer::PortInUse() const { return impl_->portInUse.load(); }
uint16_t SdkServer::Port() const { return impl_->port.load(); }

std::string SdkServer::Error() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->error;
}

void SdkServer::ControllersChanged() {
    if (!impl_->running) return;
    impl_->Post([this] { impl_->Broadcast(); });
}

SdkServer::Stats SdkServer::GetStats() const {
    return {impl_->clientCount.load(), impl_->refused.load(), impl_->dropped.load(), impl_->skipped.load(),
            impl_->framesSent.load()};
}

} // namespace sdk
