// Descriptor parsing and channel round trips against an in-memory handle that
// answers at once with a valid echo: the transport's own cost, without a device.
#include "hid/HidChannel.h"
#include "hid/HidDescriptor.h"

#include "tests/hid/Descriptors.h"
#include "tests/hid/FakeHid.h"

#include <benchmark/benchmark.h>

namespace {

// The three descriptor benchmarks share this body. Bytes per second is iterations times the
// descriptor's size, and a failed parse marks the run as skipped.
void ParseBench(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    for (auto _ : state) {
        auto r = hid::ParseReportDescriptor(bytes);
        benchmark::DoNotOptimize(r);
        if (!r.ok) state.SkipWithError("descriptor did not parse");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_ParseMouseInterface(benchmark::State& s) { ParseBench(s, hidtest::kMouseInterface); }
void BM_ParseHeadset(benchmark::State& s) { ParseBench(s, hidtest::kHeadset); }
void BM_ParseKitchenSink(benchmark::State& s) { ParseBench(s, hidtest::kKitchenSink); }
BENCHMARK(BM_ParseMouseInterface);
BENCHMARK(BM_ParseHeadset);
BENCHMARK(BM_ParseKitchenSink);

void BM_UnpackConsumerReport(benchmark::State& state) {
    // Parsing and building the entries happen once, outside the loop, so only HidUnpackReport on
    // the fixed 5-byte input report is timed.
    const auto parsed = hid::ParseReportDescriptor(hidtest::kMouseInterface);
    const hid::HidCollection& c = parsed.descriptor.collections[0];
    auto entries = hid::HidBuildEntries(c, hid::ReportType::Input);
    const uint8_t report[] = {0x03, 0x01, 0x04, 0x00, 0x00};
    for (auto _ : state) {
        bool ok = hid::HidUnpackReport(c, hid::ReportType::Input, entries, report, sizeof report);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_UnpackConsumerReport);

// The bus is declared before the channel, so it is built first and destroyed after the channel.
struct Rig {
    hidtest::FakeBus bus{hidtest::kMouseInterface, 1};
    CHidChannel ch;
    Rig() {
        bus.script().keepLog = false;
        // opened holds the result of the open. Only BM_TransactRoundTrip checks it; the other
        // benchmarks go on regardless.
        ch.opened = ch.hid.OpenHidDevice("/dev/hidraw1#vid_0c45&pid_7643&mi_01&col02", hid::kOpenReadWrite);
    }
};

void BM_TransactRoundTrip(benchmark::State& state) {
    Rig rig;
    if (!rig.ch.opened) state.SkipWithError("open failed");
    // The request and the reply buffer are made once; n is reused by every iteration.
    const auto req = hid::proto::BuildRequest(hid::proto::kOpenConfig, 0, 0);
    uint8_t reply[64];
    size_t n = 0;
    for (auto _ : state) {
        if (rig.ch.Transact(req.data(), req.size(), reply, sizeof reply, n) != hid::kCmdOk)
            state.SkipWithError("failed");
    }
    // kIsRate divides the iteration count by the elapsed time, so this counter reads as round
    // trips per second.
    state.counters["reports/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TransactRoundTrip);

// This is the same measurement as BM_TransactRoundTrip, but through TransactQuick with a
// kStreamLight request, and the open result is not checked.
void BM_TransactQuickRoundTrip(benchmark::State& state) {
    Rig rig;
    const auto req = hid::proto::BuildRequest(hid::proto::kStreamLight, 0, 0);
    uint8_t reply[64];
    size_t n = 0;
    for (auto _ : state) {
        if (rig.ch.TransactQuick(req.data(), req.size(), reply, sizeof reply, n) != hid::kCmdOk)
            state.SkipWithError("failed");
    }
    state.counters["reports/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TransactQuickRoundTrip);

// A whole 512-byte block: 10 reports of up to 56 bytes.
void BM_WriteBlock512(benchmark::State& state) {
    Rig rig;
    std::vector<uint8_t> block(512, 0x5A);
    // The report count comes from PlanChunks with the channel's own chunkSize rather than a fixed
    // 56, so it follows any change to the chunk size.
    const auto reports = hid::proto::PlanChunks(block.size(), 0, rig.ch.chunkSize).size();
    for (auto _ : state) {
        if (rig.ch.WriteBlock(block.data(), block.size(), 0) != hid::kCmdOk) state.SkipWithError("failed");
    }
    // Iterations times reports per block, taken as a rate, gives reports per second; bytes per
    // second counts 512 per iteration.
    state.counters["reports/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * reports), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_WriteBlock512);

} // namespace
