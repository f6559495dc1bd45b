// Protocol round trips through the real channel against the emulated mouse.
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "hid/HidChannel.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct Rig {
    Rig() {
        bus = std::make_shared<emu::VirtualHidBus>();
        mouse = emu::MakeMouse();
        mouse->SetWireLogLimit(1024);
        bus->Plug(mouse);
        hid::SetBackend(bus);
        ch.hid.OpenHidDevice(bus->PathOf(*mouse, mouse->CommandCollection()), hid::kOpenReadWrite);
        ch.opened = true;
    }
    ~Rig() {
        ch.opened = false;
        ch.hid.CloseHidDevice();
        hid::SetBackend(nullptr);
    }
    std::shared_ptr<emu::VirtualHidBus> bus;
    std::shared_ptr<emu::DeviceModel> mouse;
    CHidChannel ch;
};

// One Transact: a 64-byte request written, the device's reply read back.
void BM_TransactRoundTrip(benchmark::State& state) {
    // The rig's constructor installs the bus as the HID backend before opening the channel, since
    // the path it opens is one the bus hands out; the destructor undoes the steps in reverse.
    Rig rig;
    // The request is built once, outside the timed loop, so each iteration measures only the write
    // and the read of the reply.
    const auto request = hid::proto::BuildRequest(hid::proto::kReadBlock, 1, 0);
    hid::proto::Report reply{};
    for (auto _ : state) {
        size_t n = 0;
        if (rig.ch.Transact(request.data(), request.size(), reply.data(), reply.size(), n) != hid::kCmdOk)
            state.SkipWithError("transaction failed");
        benchmark::DoNotOptimize(reply);
    }
    // Each iteration is one full round trip, so items per second equals round trips per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransactRoundTrip);

// A chunked WriteBlock of state.range(0) bytes; items = reports exchanged.
void BM_WriteBlockReports(benchmark::State& state) {
    Rig rig;
    const size_t length = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> block(length, 0x5A);
    // Configuration mode is entered once, before timing; a refusal marks the run as skipped.
    if (rig.ch.OpenConfig() != hid::kCmdOk) state.SkipWithError("config mode refused");
    // This is the count of 56-byte reports, rounded up: 75 gives (75+55)/56 = 2, 512 gives 10, and
    // 4096 gives 74.
    const size_t reports = (length + 55) / 56;
    for (auto _ : state) {
        if (rig.ch.WriteBlock(block.data(), block.size(), 0) != hid::kCmdOk) state.SkipWithError("write failed");
    }
    // The items counter counts reports exchanged rather than calls, so the three block sizes
    // compare per report.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * reports));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * length));
}
BENCHMARK(BM_WriteBlockReports)->Arg(75)->Arg(512)->Arg(4096);

} // namespace
