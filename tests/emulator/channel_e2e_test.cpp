// The real CHidChannel commands against the emulated devices on the virtual bus.
#include "devices/DeviceTables.h"
#include "devices/MacroImage.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "hid/HidChannel.h"
#include "hid/HidDevice.h"
#include "platform/Tick.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace emu;
using Bytes = std::vector<uint8_t>;

namespace {

class ChannelTest : public ::testing::Test {
protected:
    // A fresh bus with the four models becomes the HID backend, so CHidChannel and CHidDevice
    // reach the emulator. TearDown clears the backend so the next test starts without one.
    void SetUp() override {
        bus = std::make_shared<VirtualHidBus>();
        all = bus->PlugAllFour();
        hid::SetBackend(bus);
    }
    void TearDown() override { hid::SetBackend(nullptr); }

    // Opens a channel the way a device object does.
    bool Open(CHidChannel& ch, const DeviceModel& m, int collection) {
        // Opens the collection's path read-write and only then sets opened. On failure opened is
        // left as it was.
        if (!ch.hid.OpenHidDevice(bus->PathOf(m, collection), hid::kOpenReadWrite)) return false;
        ch.opened = true;
        return true;
    }

    std::shared_ptr<VirtualHidBus> bus;
    VirtualHidBus::AllFour all;
};

} // namespace

TEST_F(ChannelTest, DescriptorsGiveTheCapsTheTableExpects) {
    // Every path the bus lists: the parsed caps of the opened collection match what the
    // model says it carries, and the command/sync collections pass the two-stage match.
    CHidDevice dev;
    ASSERT_TRUE(dev.EnumerateHidPaths());
    // 13 paths, the same 4 + 4 + 4 + 1 that the emulator test counts.
    EXPECT_EQ(dev.pathCount, 13);
    auto slots = devices::MakeSlotList();
    int matched = 0;
    while (const std::string* path = dev.NextHidPath()) {
        devices::DeviceSlot id = devices::IdentityFromPath(*path);
        // First stage: paths whose identity, parsed from the path alone, matches no slot are
        // skipped. The rest are opened read-only and refined with attributes and caps before the
        // second match.
        if (!devices::MatchPathIdentity(id, slots)) continue;
        CHidDevice probe;
        ASSERT_TRUE(probe.OpenHidDevice(*path, hid::kOpenRead)) << *path;
        id.vendorId = probe.attributes.vendorId;
        id.productId = probe.attributes.productId;
        id.usagePage = probe.caps.UsagePage;
        id.usage = probe.caps.Usage;
        int slot = -1;
        EXPECT_TRUE(devices::MatchOpenedIdentity(id, slots, slot)) << *path;
        if (id.channel == devices::kChannelCommand) {
            EXPECT_EQ(probe.caps.InputReportByteLength, 64) << *path;
            EXPECT_EQ(probe.caps.OutputReportByteLength, 64) << *path;
        } else {
            EXPECT_EQ(probe.caps.InputReportByteLength, kSyncReportLength) << *path;
        }
        ++matched;
    }
    // Exactly seven paths pass both stages, and after them no slot is left free.
    EXPECT_EQ(matched, 7);
    EXPECT_FALSE(devices::AnySlotFree(slots));
}

TEST_F(ChannelTest, SyncReportUnpacksToItsUsage) {
    CHidChannel sync;
    ASSERT_TRUE(Open(sync, *all.keyboard, all.keyboard->SyncCollection()));
    // Each case injects one sync event and gives the usage expected in the first unpacked entry. A
    // press of key 42 (0x2A) gives 0x052A, and a release of 125 (0x7D) gives 0x067D.
    struct Case {
        void (*inject)(DeviceModel&);
        uint16_t usage;
    } cases[] = {
        {[](DeviceModel& m) { m.InjectProfileSwitch(1); }, 0x0401},
        {[](DeviceModel& m) { m.InjectSyncUsage(0x0404); }, 0x0404},
        {[](DeviceModel& m) { m.InjectKeyPress(42); }, 0x052A},
        {[](DeviceModel& m) { m.InjectKeyRelease(125); }, 0x067D},
    };
    for (const auto& c : cases) {
        c.inject(*all.keyboard);
        std::vector<uint8_t> report(sync.hid.caps.InputReportByteLength);
        size_t n = 0;
        // The buffer is sized from the caps' input report length, and each read waits up to 500
        // ms.
        ASSERT_TRUE(sync.hid.ReadHidReport(report.data(), report.size(), 500, n));
        ASSERT_TRUE(sync.hid.UnpackInputReport(sync.hid.inputEntries, report.data(), n));
        ASSERT_FALSE(sync.hid.inputEntries.empty());
        const auto& e = sync.hid.inputEntries[0];
        // A button entry carries its usages as a list, and an empty list counts as 0. Other
        // entries carry one usage.
        const uint16_t first = e.isButton ? (e.usages.empty() ? 0 : e.usages[0]) : e.usage;
        EXPECT_EQ(first, c.usage);
    }
}

TEST_F(ChannelTest, DeviceInfoProbeAndPowerStatus) {
    CHidChannel ch;
    ASSERT_TRUE(Open(ch, *all.mouse, 3));
    hid::proto::DeviceInfo info;
    // ReadDeviceInfo sends exactly one 0x03 request, and byte 4 of that request, its count, is 33.
    ASSERT_EQ(ch.ReadDeviceInfo(info), hid::kCmdOk);
    EXPECT_EQ(info.keyCount(), 6);
    EXPECT_EQ(info.macroMemoryBytes(), 4096u);
    EXPECT_EQ(info.dpiStep(), 100);
    EXPECT_EQ(info.minDpi(), 200);
    const auto sent = all.mouse->Requests(0x03);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][4], 33);

    // ProbeOnline follows the model's online flag on the same open channel.
    EXPECT_TRUE(ch.ProbeOnline());
    all.mouse->SetOnline(false);
    EXPECT_FALSE(ch.ProbeOnline());

    CHidChannel pad;
    ASSERT_TRUE(Open(pad, *all.mousePad, 3));
    uint8_t power[6] = {};
    // The pad's six bytes match what the emulator test reads with a raw 0x1A request.
    ASSERT_EQ(pad.ReadBytes(power, 6, 0), hid::kCmdOk);
    EXPECT_EQ(Bytes(power, power + 6), (Bytes{85, 1, 0, 0, 0, 1}));
}

TEST_F(ChannelTest, BracketedBlockWriteReachesMemoryInChunks) {
    CHidChannel ch;
    ASSERT_TRUE(Open(ch, *all.mouse, 3));
    Bytes block(75);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 3);
    all.mouse->ClearWireLog();
    ASSERT_EQ(ch.OpenConfig(), hid::kCmdOk);
    // 75 bytes at offset 128 leave as two chunks: 56 bytes at 128, then 19 at 128 + 56 = 184.
    // Bytes 5 and 6 of each request hold the offset, low byte first.
    ASSERT_EQ(ch.WriteBlock(block.data(), block.size(), 128), hid::kCmdOk);
    ASSERT_EQ(ch.CloseConfig(), hid::kCmdOk);
    EXPECT_EQ(all.mouse->Config(128, 75), block);
    // No violations means every chunk arrived between OpenConfig and CloseConfig.
    EXPECT_EQ(all.mouse->BracketViolations(), 0);
    const auto chunks = all.mouse->Requests(0x06);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0][4], 56);
    EXPECT_EQ(chunks[0][5] | chunks[0][6] << 8, 128);
    EXPECT_EQ(chunks[1][4], 19);
    EXPECT_EQ(chunks[1][5] | chunks[1][6] << 8, 184);

    Bytes back(75);
    ASSERT_EQ(ch.ReadBlock(back.data(), back.size(), 128), hid::kCmdOk);
    EXPECT_EQ(back, block);
    // Without the bracket the device refuses: the command sees -103.
    EXPECT_EQ(ch.WriteBlock(block.data(), 4, 0), hid::kCmdStatusFE);
}

TEST_F(ChannelTest, KeyMapBankOneAndKeyLedTable) {
    CHidChannel ch;
    ASSERT_TRUE(Open(ch, *all.keyboard, 3));
    // 57 bytes is 19 keys of three bytes each, so the map goes out as two chunks of 56 and 1.
    ASSERT_TRUE(ch.SetDataSize(57)); // 19 keys
    Bytes map(57);
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint8_t>(0x80 + i);
    ASSERT_EQ(ch.OpenConfig(), hid::kCmdOk);
    // Bank 1 starts at offset 512, so the second chunk sits at 512 + 56 = 568 = 0x0238, and its
    // offset high byte is 0x02.
    ASSERT_EQ(ch.WriteKeyMap(map.data(), 1), hid::kCmdOk);
    ASSERT_EQ(ch.CloseConfig(), hid::kCmdOk);
    EXPECT_EQ(all.keyboard->KeyMap(1, 57), map);
    EXPECT_EQ(all.keyboard->KeyMap(0, 3), (Bytes{0x20, 0, 41})); // bank 0 untouched
    const auto chunks = all.keyboard->Requests(0x09);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1][6], 0x02);

    // 126 keys times 3 bytes lets ReadKeyMap return all of bank 0 and ReadKeyLedTable return 126
    // entries. The emulator's table holds 125 at index 125.
    ASSERT_TRUE(ch.SetDataSize(126 * 3));
    Bytes keys(126 * 3), leds(126);
    ASSERT_EQ(ch.ReadKeyMap(keys.data()), hid::kCmdOk);
    ASSERT_EQ(ch.ReadKeyLedTable(leds.data()), hid::kCmdOk);
    EXPECT_EQ(keys, all.keyboard->KeyMap(0, 126 * 3));
    EXPECT_EQ(leds[125], 125);
}

TEST_F(ChannelTest, MacroImageFromTheEncoderLandsInMacroMemory) {
    CHidChannel ch;
    ASSERT_TRUE(Open(ch, *all.mouse, 3));
    devices::MacroImageMacro a(3, {true, 1, 4, 10}), b(5, {false, 2, 1, 70000});
    // The two macros encode to a 60-byte image, which must land byte for byte at the start of
    // macro memory.
    const auto image = devices::BuildMacroImage({a, b});
    ASSERT_EQ(image.size(), 60u);
    ASSERT_EQ(ch.OpenConfig(), hid::kCmdOk);
    ASSERT_EQ(ch.WriteMacroImage(image.data(), image.size()), hid::kCmdOk);
    ASSERT_EQ(ch.CloseConfig(), hid::kCmdOk);
    const auto mem = all.mouse->MacroMemory();
    EXPECT_EQ(Bytes(mem.begin(), mem.begin() + 60), image);
    EXPECT_EQ(mem[40], 0xFF); // clamped delay of macro 1, event 0
}

TEST_F(ChannelTest, StatusFaultStopsAChunkedWriteAtThatChunk) {
    CHidChannel ch;
    ASSERT_TRUE(Open(ch, *all.mouse, 3));
    Bytes data(150, 0x5A);
    ASSERT_EQ(ch.OpenConfig(), hid::kCmdOk);
    // This fault answers only the second 0x06 chunk with 0xFE. 150 bytes need three chunks (56,
    // 56, 38), and the write stops after the refused one.
    all.mouse->InjectFault({Fault::Status, 1, 0x06, 1, 0xFE});
    EXPECT_EQ(ch.WriteBlock(data.data(), data.size(), 1024), hid::kCmdStatusFE);
    EXPECT_EQ(all.mouse->Requests(0x06).size(), 2u); // the third chunk is never sent
    // The next command's reply carries status 0xFF, which ReadBlock returns as kCmdStatusFF.
    all.mouse->InjectStatus(0xFF);
    EXPECT_EQ(ch.ReadBlock(data.data(), 1, 0), hid::kCmdStatusFF);
    // The fault was for one answer: the channel is usable again.
    EXPECT_EQ(ch.CloseConfig(), hid::kCmdOk);
}

TEST_F(ChannelTest, StaleReplyIsReadPastAndSilenceTimesOut) {
    CHidChannel ch;
    ASSERT_TRUE(Open(ch, *all.mouse, 3));
    // One reply with the wrong command echo arrives first, then the real reply. ReadDeviceInfo
    // reads past the wrong one and still succeeds.
    all.mouse->InjectWrongEcho(1, /*thenReply*/ true);
    hid::proto::DeviceInfo info;
    EXPECT_EQ(ch.ReadDeviceInfo(info), hid::kCmdOk);
    EXPECT_EQ(info.keyCount(), 6);

    // With no reply, OpenConfig fails as kCmdReadFailed after about a second. The bounds allow 950
    // to 1500 ms.
    all.mouse->InjectNoReply();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ch.OpenConfig(), hid::kCmdReadFailed);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(950));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
}

// A chunk whose reply comes after the time-out fails its command; that late reply must
// not then answer the next read of the same command with the bytes of the old offset.
TEST_F(ChannelTest, LateReplyIsNotTakenByTheNextCommand) {
    CHidChannel ch;
    ASSERT_TRUE(Open(ch, *all.mouse, 3));
    Bytes seeded(112);
    for (size_t i = 0; i < seeded.size(); ++i) seeded[i] = static_cast<uint8_t>(0x40 + i);
    // The two offsets get distinct seeds. A stale reply for 0x100 would show up in next as 0xA5
    // bytes.
    all.mouse->SetConfig(0x200, seeded);
    all.mouse->SetConfig(0x100, Bytes(56, 0xA5));

    // The first 0x05 chunk is answered after 1100 ms, past the channel's time-out, so this
    // ReadBlock fails.
    all.mouse->InjectFault({Fault::LateReply, 1, 0x05, 0, 1100});
    Bytes first(56);
    EXPECT_EQ(ch.ReadBlock(first.data(), first.size(), 0x100), hid::kCmdReadFailed);
    // Wait until the late reply has really arrived on the handle (not a timing check).
    uint32_t due = 0;
    // Takes the arrival time of the last incoming 0x05 reply from the wire log. The loop then
    // waits until 5 ms past it, using a signed difference so a wrapped counter still compares. The
    // late reply is therefore already on the handle when the next read starts.
    for (const auto& r : all.mouse->WireLog())
        if (r.direction == Wire::In && r.bytes[3] == 0x05) due = r.timeMs;
    ASSERT_NE(due, 0u);
    while (static_cast<int32_t>(platform::MonotonicMs() - due) < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    Bytes next(112);
    // 112 bytes are two 56-byte chunks, at 0x200 and 0x238. Both must return the seeded bytes, not
    // the late reply's.
    ASSERT_EQ(ch.ReadBlock(next.data(), next.size(), 0x200), hid::kCmdOk);
    EXPECT_EQ(next, seeded);
}

TEST_F(ChannelTest, UnplugFailsCommandsAndCutsAPendingSyncRead) {
    CHidChannel cmd, sync;
    ASSERT_TRUE(Open(cmd, *all.mousePad, 3));
    ASSERT_TRUE(Open(sync, *all.mousePad, 2));
    // A sync read with no time limit is started before the unplug and must return false within 2 s
    // once the pad is gone.
    auto pending = std::async(std::launch::async, [&] {
        uint8_t r[3];
        size_t n = 0;
        return sync.hid.ReadHidReport(r, sizeof r, -1, n);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    all.mousePad->Unplug();
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_FALSE(pending.get());
    // The command channel then fails at the write, as kCmdWriteFailed.
    EXPECT_EQ(cmd.OpenConfig(), hid::kCmdWriteFailed);

    // After a replug a fresh open serves again.
    bus->Plug(all.mousePad);
    CHidChannel again;
    ASSERT_TRUE(Open(again, *all.mousePad, 3));
    EXPECT_EQ(again.OpenConfig(), hid::kCmdOk);
}

TEST_F(ChannelTest, LightStreamFillsTheFrame) {
    CHidChannel ch;
    ASSERT_TRUE(Open(ch, *all.mousePad, 3));
    Bytes frame(45);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i + 1);
    // 45 bytes fit in one chunk of at most 56 payload bytes, so the pad counts exactly one chunk.
    ASSERT_EQ(ch.StreamLightFrame(frame.data(), frame.size()), hid::kCmdOk);
    EXPECT_EQ(all.mousePad->LedFrame(45), frame);
    EXPECT_EQ(all.mousePad->FrameChunks(), 1);
}

TEST_F(ChannelTest, HeadsetChipReportThroughTheDevice) {
    CHidChannel ch;
    // The headset has a single collection, index 0, on usage page 0x000C.
    ASSERT_TRUE(Open(ch, *all.headset, 0));
    EXPECT_EQ(ch.hid.caps.UsagePage, 0x000C);
    // The layout is 0xFF, driver 0x44, register 0xAB, one zero byte, then values from byte 4. The
    // checks see 9 at position 0 and 3 at position 6.
    uint8_t report[17] = {0xFF, 0x44, 0xAB, 0, 9, 8, 7, 6, 5, 4, 3};
    EXPECT_TRUE(ch.hid.SetOutputReport(report, sizeof report));
    EXPECT_EQ(all.headset->ChipLed(0x44, 0, 1), 9);
    EXPECT_EQ(all.headset->ChipLed(0x44, 6, 1), 3);
    // The command protocol runs on the same collection.
    uint8_t block[21] = {};
    // block[1] is the byte the emulator test reads as the effect of profile 0.
    EXPECT_EQ(ch.ReadBlock(block, sizeof block, 0), hid::kCmdOk);
    EXPECT_EQ(block[1], 1);
}
