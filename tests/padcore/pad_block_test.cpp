// The block the mouse pad and the headset share: its byte transforms and its
// read and write sequences against both emulated devices.
#include "devices/pad/PadBlock.h"
#include "hid/HidResults.h"
#include "padcore/EmulatedPad.h"

#include <gtest/gtest.h>

#include <functional>

using namespace devices::pad;
using testing_util::EmulatedPad;
using Bytes = std::vector<uint8_t>;

namespace {

BlockMirror Numbered() {
    BlockMirror m{};
    for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<uint8_t>(0x40 + i);
    return m;
}

} // namespace

TEST(PadBlock, TheMirrorHoldsTheSpeedAndTheDeviceFourMinusIt) {
    BlockMirror m = Numbered();
    LightIntoMirror(m, {7, 3, 1, 1, 1, 0x11, 0x22, 0x33, 9, 9, 9});
    // Effect, brightness, speed, multi-colour and colour come from the record; the
    // direction and bytes 0, 4 and 9..20 stay as the device reported them.
    const Bytes expected = {0x40, 7,    3,    1,    0x44, 1,    0x11, 0x22, 0x33, 0x49, 0x4A,
                            0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54};
    EXPECT_EQ(Bytes(m.begin(), m.end()), expected);

    const struct { uint8_t speed, wire; } kSpeeds[] = {{0, 4}, {1, 3}, {4, 0}, {5, 0xFF}, {0xFF, 5}};
    for (const auto& c : kSpeeds) {
        m[byte::kSpeed] = c.speed;
        const BlockMirror w = WireBlock(m);
        EXPECT_EQ(w[byte::kSpeed], c.wire) << int(c.speed);
        std::array<uint8_t, kReadLength> read{};
        std::copy(w.begin(), w.end(), read.begin());
        read[21] = 0xEE; // beyond the block: never kept
        EXPECT_EQ(MirrorFromRead(read), m) << "a write read back gives the mirror again";
    }
}

class PadSequences : public ::testing::TestWithParam<bool> {
protected:
    PadSequences() : dev(GetParam() ? emu::MakeHeadset() : emu::MakeMousePad()) {}
    void SetUp() override {
        ASSERT_TRUE(dev.OpenCommand(ch));
        dev.model->ClearWireLog();
    }

    EmulatedPad dev;
    CHidChannel ch;
};

TEST_P(PadSequences, SyncReadTakesTheActiveProfilesBlockAt25PerProfile) {
    Bytes block(kReadLength);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(0x80 + i);
    block[byte::kSpeed] = 1; // speed 3 as the device stores it
    dev.model->SetConfig(2 * 25, block);
    dev.model->SetConfig(0, {2});

    BlockMirror mirror{};
    uint8_t active = 0xFF;
    ASSERT_TRUE(ReadConfigBlock(ch, mirror, active));
    EXPECT_EQ(active, 2);
    EXPECT_EQ(mirror[byte::kSpeed], 3);
    EXPECT_EQ(mirror[20], 0x80 + 20);
    const auto reads = dev.model->Requests(0x05);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0][4], 1);
    EXPECT_EQ(reads[0][5] | reads[0][6] << 8, 0);
    EXPECT_EQ(reads[1][4], kReadLength);
    EXPECT_EQ(reads[1][5] | reads[1][6] << 8, 50);
}

TEST_P(PadSequences, WriteSendsTheBlockAt64PerProfileInsideTheBracket) {
    BlockMirror m = Numbered();
    m[byte::kSpeed] = 1;
    const Bytes before = dev.model->Config(25, kBlockSize);
    EXPECT_EQ(WriteConfig(ch, m, 1), hid::kCmdOk);
    EXPECT_EQ(dev.Commands(), (Bytes{0x01, 0x06, 0x02}));
    const BlockMirror wire = WireBlock(m);
    EXPECT_EQ(dev.model->Config(64, kBlockSize), Bytes(wire.begin(), wire.end()));
    EXPECT_EQ(dev.model->Config(64, kBlockSize)[byte::kSpeed], 3);
    // Profile 1 is read at 25: a write of profile 1 does not reach what a read of it finds.
    EXPECT_EQ(dev.model->Config(25, kBlockSize), before);
}

TEST_P(PadSequences, FailuresChangeNothingAndAreReported) {
    BlockMirror mirror = Numbered();
    uint8_t active = 9;
    const BlockMirror kept = mirror;
    // The block read (the second read) is refused; then the first one.
    dev.model->InjectFault({emu::Fault::Status, 1, 0x05, 1, 0xFE});
    EXPECT_FALSE(ReadConfigBlock(ch, mirror, active));
    dev.model->InjectStatus(0xFE);
    EXPECT_FALSE(ReadConfigBlock(ch, mirror, active));
    EXPECT_EQ(mirror, kept);
    EXPECT_EQ(active, 9);

    // A refused write is reported, and the bracket is still closed.
    dev.model->ClearWireLog();
    dev.model->InjectFault({emu::Fault::Status, 1, 0x06, 0, 0xFE});
    EXPECT_EQ(WriteConfig(ch, mirror, 0), hid::kCmdStatusFE);
    EXPECT_EQ(dev.Commands(), (Bytes{0x01, 0x06, 0x02}));
    EXPECT_FALSE(dev.model->BracketOpen());

    // A closed channel sends nothing.
    dev.model->ClearWireLog();
    ch.opened = false;
    EXPECT_EQ(WriteConfig(ch, mirror, 0), hid::kCmdReadFailed);
    EXPECT_FALSE(ReadConfigBlock(ch, mirror, active));
    hid::proto::DeviceInfo info;
    EXPECT_EQ(ReadAtConnect(ch, info), hid::kCmdReadFailed);
    EXPECT_TRUE(dev.model->Requests().empty());
}

TEST_P(PadSequences, ConnectReadsTheDeviceInformation) {
    hid::proto::DeviceInfo info;
    EXPECT_EQ(ReadAtConnect(ch, info), hid::kCmdOk);
    EXPECT_EQ(dev.Commands(), (Bytes{0x01, 0x03, 0x02}));
    EXPECT_EQ(info.bytes, dev.model->DeviceInfo());
}

INSTANTIATE_TEST_SUITE_P(PadAndHeadset, PadSequences, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Headset" : "MousePad"; });
