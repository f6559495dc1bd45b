// Frames an SDK client pushes to the keyboard through the server, and the program's CPU
// while it does: a client thread sends whole-keyboard LED updates at 30 or 60 frames a
// second (0: as fast as the socket takes them) to the running program with the emulated
// keyboard; counted are the frames sent, the frames the server handed on and the frames
// the keyboard received (7 reports each). The CPU is the whole process, the client's
// small thread included.
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bin/sdk_server_bench
#include "BenchApp.h"
#include "app/MainWnd.h"
#include "app/SdkHost.h"
#include "devices/objects/KeyboardDevice.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "sdkserver/SdkProtocol.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using benchapp::CpuSeconds;
using benchapp::RunLoop;

constexpr size_t kReportsPerFrame = 7;

struct Program {
    Program() {
        benchapp::App("sdk_server_bench");
        hid::SetBackend(bus);
        wnd = new app::CMainWnd;
        wnd->Create(nullptr, "Zandri Gaming Mouse");
        bus->Plug(keyboard);
        benchapp::WaitFor(
            [&] {
                for (const auto& d : wnd->Devices())
                    if (auto* k = dynamic_cast<devices::COstrivanKeyboardDevice*>(d.device)) device = k;
                return device && device->LightingRunning();
            },
            8000);
        front = std::make_unique<app::SdkFront>(*wnd);
        front->Start("127.0.0.1", 0);
        RunLoop(300);
    }
    ~Program() {
        front.reset();
        delete wnd;
        ui::FlushDeferredDeletes();
        hid::SetBackend(nullptr);
    }
    std::shared_ptr<emu::VirtualHidBus> bus = std::make_shared<emu::VirtualHidBus>();
    std::shared_ptr<emu::DeviceModel> keyboard = emu::MakeKeyboard();
    app::CMainWnd* wnd = nullptr;
    devices::COstrivanKeyboardDevice* device = nullptr;
    std::unique_ptr<app::SdkFront> front;
};

// Sends frames of `leds` colours to controller 0 at `fps` (0: unpaced) until stop.
void Client(uint16_t port, int fps, size_t leds, const std::atomic<bool>& stop, std::atomic<uint64_t>& sent) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) close(fd);
        return;
    }
    auto next = std::chrono::steady_clock::now();
    for (uint32_t n = 0; !stop; ++n) {
        std::vector<uint8_t> payload = sdk::U32Payload(static_cast<uint32_t>(6 + 4 * leds));
        payload.push_back(static_cast<uint8_t>(leds));
        payload.push_back(static_cast<uint8_t>(leds >> 8));
        for (size_t i = 0; i < leds; ++i)
            payload.insert(payload.end(), {uint8_t(n + i), uint8_t(n * 3), uint8_t(i), 0});
        const std::vector<uint8_t> p = sdk::BuildPacket(0, sdk::packet::kUpdateLeds, payload);
        if (send(fd, p.data(), p.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(p.size())) break;
        ++sent;
        if (fps > 0) {
            next += std::chrono::microseconds(1000000 / fps);
            std::this_thread::sleep_until(next);
        }
    }
    close(fd);
}

void BM_SdkFramesToKeyboard(benchmark::State& state) {
    Program p;
    if (!p.device || !p.front->Running()) {
        state.SkipWithError("the keyboard did not connect or the server did not start");
        return;
    }
    const int fps = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<uint64_t> sent{0};
        const uint64_t handed0 = p.front->Server().GetStats().frames;
        const int chunks0 = p.keyboard->FrameChunks();
        const double cpu0 = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        std::thread client(Client, p.front->Port(), fps, static_cast<size_t>(p.device->GetLightCount()),
                           std::cref(stop), std::ref(sent));
        RunLoop(6000);
        stop = true;
        client.join();
        const double seconds = wall.elapsed() / 1000.0;
        state.counters["frames_sent_per_s"] = double(sent) / seconds;
        state.counters["frames_handed_on_per_s"] = double(p.front->Server().GetStats().frames - handed0) / seconds;
        state.counters["frames_received_per_s"] =
            double(p.keyboard->FrameChunks() - chunks0) / double(kReportsPerFrame) / seconds;
        state.counters["cpu_percent_one_core"] = 100.0 * (CpuSeconds() - cpu0) / seconds;
    }
}
BENCHMARK(BM_SdkFramesToKeyboard)->Arg(30)->Arg(60)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
