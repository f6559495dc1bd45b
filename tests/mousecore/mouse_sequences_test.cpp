// The mouse's command sequences against the emulated mouse: what reaches its
// memory, what goes on the wire, and what happens when the mouse fails.
#include "devices/MacroImage.h"
#include "devices/mouse/MouseSequences.h"
#include "macros/MacroStore.h"
#include "mousecore/EmulatedMouse.h"
#include "profiles/TestFolder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace devices::mouse;
using profiles::KeyAssignment;
using testing_util::Bytes;

namespace {

// Runs the mouse's command sequences against an emulated mouse and checks both the command bytes
// logged on the wire and the bytes that land in its profile, key-map and macro memory. The fixture
// opens the channel and clears the wire log before each test, so Commands() shows only what the
// test itself sends. Faults injected into the model (a refused status or a missing reply on one
// command) show where each sequence stops, what it returns and what it leaves untouched. Wireless
// cases set the channel's wireless flag, and some also take the mouse offline, to check the probe
// that goes before each step.
MouseConfigValues Values(uint8_t effect = 1, uint8_t multi = 1) {
    MouseConfigValues v;
    // Distinct stage indices, so each one's position in the written block can be told apart from
    // the active stage byte between them.
    const uint16_t idx[] = {2, 7, 13, 21, 33, 47};
    for (uint16_t i : idx) v.stages.push_back({1, 0, i, i, 0, 0, 0});
    v.activeStage = 3;
    // Report rate 2 sits in the high 16 bits of system3.
    v.system.system3 = 2u << 16;
    // Speed 2 gives byte 3 = 4 - 2 = 2 on a wired write; the receiver gets 2 itself, so both paths
    // store the same byte here.
    v.light = {effect, 4, 2, 1, multi, 0xFF, 0x80, 0x00, 0, 0, 0};
    return v;
}

std::vector<KeyAssignment> SixKeys() {
    std::vector<KeyAssignment> keys;
    // Every key's current half is a 0x20 code with parameter 4 + j, so each slot written can be
    // traced back to its key.
    for (uint16_t j = 0; j < 6; ++j) keys.push_back({{j, 0x20, 0, uint8_t(0x04 + j)}, {j, 0x10, 1, 0}});
    return keys;
}

// A profile whose lighting and active stage differ from the emulated device block, so a sync
// read's changes are visible both in memory and in the saved file.
constexpr const char* kProfileJson = R"({"Device":[{
  "LightInfo":{"SelectItem":3,"Light":2,"Speed":1,"MultiColor":false,"Red":1,"Green":2,"Blue":3,"Fx":1},
  "DPIStages":{"StageActive":1,"StageDPIs":[{"StageActive":1,"StageXY":0,"StageDPIX":4,"StageDPIY":4,
     "StageColorR":0,"StageColorG":0,"StageColorB":0}]}
}]})";

class MouseSequences : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mouse.OpenCommand(ch));
        // Drops the commands sent while opening, so each test's Commands() starts empty.
        mouse.model->ClearWireLog();
    }

    testing_util::EmulatedMouse mouse;
    CHidChannel ch;
    // Carries the key map, its read flag, device info and the block mirror from one sequence to
    // the next.
    MouseDeviceState state;
};

} // namespace

TEST_F(MouseSequences, ConnectReadsInfoAndKeyMapAndFindsTheSlots) {
    EXPECT_EQ(ReadMouseAtConnect(ch, state), 1);
    EXPECT_EQ(mouse.Commands(), (Bytes{0x01, 0x03, 0x07, 0x02}));
    EXPECT_TRUE(state.keyMapRead);
    // Matches the 18-byte key map the tests read with KeyMap(0, 18).
    EXPECT_EQ(ch.dataSize, 18);
    EXPECT_EQ(state.deviceInfo.dpiStep(), 100);
    EXPECT_EQ(state.keyIndexMap.at(3), 4); // the emulated mouse has the side buttons swapped
    EXPECT_EQ(state.keyIndexMap.at(4), 3);
    EXPECT_EQ(state.keyIndexMap.at(6), kNoSlot);
}

TEST_F(MouseSequences, WriteConfigPutsTheBlockIntoProfileMemory) {
    ASSERT_EQ(WriteConfig(ch, Values(), 0, 0, 1920), 1);
    EXPECT_EQ(mouse.Commands(), (Bytes{0x01, 0x06, 0x06, 0x02})); // 75 bytes in two chunks
    const Bytes mem = mouse.model->Config(0, kBlockWriteLength);
    const ConfigBlock expected = BuildMouseConfigBlock(Values(), 0, 1920, false);
    EXPECT_EQ(mem, Bytes(expected.begin(), expected.end()));
    // Bytes 15 to 18 are stages 1 to 4, byte 19 the active stage 3, and bytes 20 and 21 stages 5
    // and 6.
    EXPECT_EQ(Bytes(mem.begin() + 15, mem.begin() + 22), (Bytes{2, 7, 13, 21, 3, 33, 47}));
    EXPECT_EQ(mem[22], 7);
    EXPECT_EQ(mem[3], 2); // 4 - speed 2

    ASSERT_EQ(WriteConfig(ch, Values(5, 1), 1, 0, 1920), 1);
    // Profile 1's block starts at 128, and byte 5 is the multi-colour flag.
    EXPECT_EQ(mouse.model->Config(128 + 5, 1), Bytes{0}); // ripple: multi-colour 0
    ASSERT_EQ(WriteConfig(ch, Values(9, 1), 2, 0, 1920), 1);
    // Profile 2's block starts at 256, and byte 1 is the effect.
    EXPECT_EQ(mouse.model->Config(256 + 1, 1), Bytes{0}); // a sequence number goes out as 0
}

TEST_F(MouseSequences, WriteConfigReportsTheFirstFailureButClosesTheBracket) {
    mouse.model->InjectFault({emu::Fault::Status, 1, 0x06, 0, 0xFE});
    // A chunk refused by the mouse makes WriteConfig return -103, and the second chunk is never
    // sent.
    EXPECT_EQ(WriteConfig(ch, Values(), 0, 0, 1920), -103);
    EXPECT_EQ(mouse.Commands(), (Bytes{0x01, 0x06, 0x02})); // stopped at the failed chunk, bracket closed
    EXPECT_FALSE(mouse.model->BracketOpen());

    CHidChannel closed;
    // A channel never opened gives 0 rather than an error code.
    EXPECT_EQ(WriteConfig(closed, Values(), 0, 0, 1920), 0);
}

TEST_F(MouseSequences, KeyWithoutItsDefaultCodeIsSkipped) {
    Bytes map = mouse.model->KeyMap(0, 18);
    // Slot 2 no longer holds key 2's default code, so the connect read leaves key 2 without a
    // slot.
    map[6] = 0x70; // slot 2 holds macro 0 on the device
    mouse.model->SetKeyMap(0, map);
    ASSERT_EQ(ReadMouseAtConnect(ch, state), 1);
    ASSERT_EQ(state.keyIndexMap.at(2), kNoSlot);
    const Bytes bank1 = mouse.model->KeyMap(1, 18);
    mouse.model->ClearWireLog();

    EXPECT_EQ(WriteKeyAssignments(ch, state, 0, SixKeys()), 1);
    EXPECT_EQ(mouse.Commands(), (Bytes{0x03, 0x01, 0x09, 0x02}));
    // Slot 2 keeps the device's own bytes, and slots 3 and 4 take keys 4 and 3 because the
    // emulated side buttons are swapped.
    const Bytes expected{0x20, 0, 0x04, 0x20, 0, 0x05, 0x70, 0x04, 0, 0x20, 0, 0x08, 0x20, 0, 0x07, 0x20, 0, 0x09};
    EXPECT_EQ(mouse.model->KeyMap(0, 18), expected);
    // Writing bank 0 leaves bank 1 as it was.
    EXPECT_EQ(mouse.model->KeyMap(1, 18), bank1);
}

TEST_F(MouseSequences, FailedKeyMapReadBlocksKeyMapWrites) {
    const Bytes before = mouse.model->KeyMap(0, 18);
    mouse.model->InjectFault({emu::Fault::Status, 1, 0x07, 0, 0xFE});
    // The key-map read is refused, so the connect read fails and keyMapRead stays false.
    EXPECT_EQ(ReadMouseAtConnect(ch, state), -103);
    EXPECT_FALSE(state.keyMapRead);
    mouse.model->ClearWireLog();

    EXPECT_EQ(WriteKeyAssignments(ch, state, 0, SixKeys()), 0);
    // With the map unknown, the key write sends nothing and returns 0, so the device's slots are
    // not written blind.
    EXPECT_TRUE(mouse.model->Requests().empty());
    EXPECT_EQ(mouse.model->KeyMap(0, 18), before);

    // A later successful connect read lifts the block.
    ASSERT_EQ(ReadMouseAtConnect(ch, state), 1);
    EXPECT_EQ(WriteKeyAssignments(ch, state, 0, SixKeys()), 1);
    EXPECT_NE(mouse.model->KeyMap(0, 18), before);
}

TEST_F(MouseSequences, SyncReadTakesLightingAndStageIntoTheProfile) {
    testing_util::TestFolder dir;
    const std::string path = dir / "mouse.Json";
    testing_util::WriteText(path, kProfileJson);
    profiles::CMouseProfiledata profile;
    profile.SetProfilePath(path);
    profile.Load(path);
    profiles::LightSetting light = profile.GetLightInfo();

    Bytes block = mouse.model->Config(2 * 128, kBlockReadLength);
    // Effect 4, brightness 3, byte 3 = 1 (speed 4 - 1 = 3), multi-colour on, colour 9, 8, 7 and
    // active stage 5.
    block[1] = 4, block[2] = 3, block[3] = 1, block[5] = 1, block[6] = 9, block[7] = 8, block[8] = 7, block[19] = 5;
    mouse.model->SetConfig(2 * 128, block);
    mouse.model->InjectProfileSwitch(2);

    int active = -1;
    ASSERT_TRUE(SyncFromDevice(ch, state, profile, light, active));
    EXPECT_EQ(active, 2);
    EXPECT_EQ(light, (profiles::LightSetting{4, 3, 3, 1, 1, 9, 8, 7, 0, 0, 0})); // direction kept
    EXPECT_EQ(profile.GetActiveStage(), 5);
    const Json::Value saved = testing_util::Parse(testing_util::ReadText(path))["Device"][0];
    EXPECT_EQ(saved["LightInfo"]["SelectItem"].asInt(), 4);
    EXPECT_EQ(saved["DPIStages"]["StageActive"].asInt(), 5);
    // On a wired channel the sync sends only two 0x05 commands and no probe.
    EXPECT_EQ(mouse.Commands(), (Bytes{0x05, 0x05}));
}

TEST_F(MouseSequences, FailedSyncReadChangesNothing) {
    testing_util::TestFolder dir;
    const std::string path = dir / "mouse.Json";
    testing_util::WriteText(path, kProfileJson);
    profiles::CMouseProfiledata profile;
    profile.SetProfilePath(path);
    profile.Load(path);
    profile.GetDpiStages();
    const profiles::LightSetting original = profile.GetLightInfo();

    struct Case {
        const char* what;
        emu::FaultPlan fault;
    } cases[] = {
        {"profile index read refused", {emu::Fault::Status, 1, 0x05, 0, 0xFE}},
        {"block read refused", {emu::Fault::Status, 1, 0x05, 1, 0xFF}},
        {"block read unanswered", {emu::Fault::NoReply, 1, 0x05, 1, 0}},
    };
    for (const auto& c : cases) {
        // Fills the mirror so that any partial copy from a failed read would show in its first
        // byte.
        state.blockMirror.fill(0xA5);
        mouse.model->ClearFaults();
        mouse.model->InjectFault(c.fault);
        profiles::LightSetting light = original;
        int active = -1;
        EXPECT_FALSE(SyncFromDevice(ch, state, profile, light, active)) << c.what;
        EXPECT_EQ(light, original) << c.what;
        EXPECT_EQ(active, -1) << c.what;
        EXPECT_EQ(profile.GetActiveStage(), 1) << c.what;
        EXPECT_EQ(profile.GetLightInfo(), original) << c.what;
        // The profile file must stay byte for byte as written: a failed read saves nothing.
        EXPECT_EQ(testing_util::ReadText(path), kProfileJson) << c.what;
        EXPECT_EQ(state.blockMirror[0], 0xA5) << c.what;
    }
}

TEST_F(MouseSequences, WirelessProbeFailureEndsEverySequenceAtOnce) {
    testing_util::TestFolder dir;
    ASSERT_EQ(ReadMouseAtConnect(ch, state), 1); // key map known, so the key write is not skipped for that
    ch.wireless = true;
    mouse.model->SetOnline(false);

    struct Case {
        const char* what;
        std::function<int()> run;
        int expected;
    } cases[] = {
        {"config write", [&] { return WriteConfig(ch, Values(), 0, 0, 1920); }, 0},
        {"key map write", [&] { return WriteKeyAssignments(ch, state, 0, SixKeys()); }, 0},
        {"macro write", [&] { return WriteMacros(ch, state, dir.Path()).status == MacroWriteStatus::Offline ? 0 : 1; },
         0},
        {"sync read",
         [&] {
             uint8_t p = 0;
             MouseReadBack rb;
             return ReadConfigBlock(ch, state, p, rb) ? 1 : 0;
         },
         0},
        {"connect read", [&] { return ReadMouseAtConnect(ch, state); }, 0},
    };
    for (const auto& c : cases) {
        mouse.model->ClearWireLog();
        EXPECT_EQ(c.run(), c.expected) << c.what;
        // The offline probe is the only byte sent: each sequence stops right after it fails.
        EXPECT_EQ(mouse.Commands(), Bytes{0xAA}) << c.what;
    }
}

TEST_F(MouseSequences, WirelessProbesBeforeEachWriteAndOnceBeforeAReadSequence) {
    ch.wireless = true;
    ASSERT_EQ(WriteConfig(ch, Values(), 0, 0, 1920), 1);
    // One probe before each step: the two chunks share the probe that precedes them.
    EXPECT_EQ(mouse.Commands(), (Bytes{0xAA, 0x01, 0xAA, 0x06, 0x06, 0xAA, 0x02}));
    EXPECT_EQ(mouse.model->Config(3, 1), Bytes{2}); // the receiver gets the speed itself

    mouse.model->ClearWireLog();
    uint8_t p = 9;
    MouseReadBack rb;
    ASSERT_TRUE(ReadConfigBlock(ch, state, p, rb));
    // The 9 passed in is overwritten with the profile index the emulated mouse reports.
    EXPECT_EQ(p, 0);
    EXPECT_EQ(mouse.Commands(), (Bytes{0xAA, 0x05, 0x05, 0x05})); // 80 bytes over the receiver
}

TEST_F(MouseSequences, MacroImageGoesToMacroMemory) {
    testing_util::TestFolder dir;
    macros::CMacroStore store(dir.Path());
    ASSERT_FALSE(store.AddMacro().empty());
    ASSERT_FALSE(store.AddMacro().empty());
    std::vector<macros::MacroEvent> three(3, {10, 10, true, 4}), five(5, {300, 1, false, 1});
    ASSERT_TRUE(store.SaveMacro(0, three));
    ASSERT_TRUE(store.SaveMacro(1, five));

    EXPECT_EQ(WriteMacros(ch, state, dir.Path()).status, MacroWriteStatus::Written);
    EXPECT_EQ(mouse.Commands(), (Bytes{0x03, 0x01, 0x15, 0x15, 0x02}));
    std::vector<devices::MacroImageMacro> expected(2);
    for (const auto& e : three) expected[0].push_back({e.down, e.type, e.button, e.delay});
    for (const auto& e : five) expected[1].push_back({e.down, e.type, e.button, e.delay});
    const Bytes image = devices::BuildMacroImage(expected);
    // Two macros of 3 and 5 events build a 60-byte image, which must land at the start of macro
    // memory.
    ASSERT_EQ(image.size(), 60u);
    const Bytes mem = mouse.model->MacroMemory();
    EXPECT_EQ(Bytes(mem.begin(), mem.begin() + 60), image);
}

TEST_F(MouseSequences, MacroWriteOutcomesWithoutSending) {
    testing_util::TestFolder dir;
    EXPECT_EQ(WriteMacros(ch, state, dir.Path()).status, MacroWriteStatus::ListUnreadable); // no "macro.config"
    // Only the first command goes out before the missing list stops the write.
    EXPECT_EQ(mouse.Commands(), Bytes{0x03});

    testing_util::WriteText(dir / "macro.config", "{\"MacroInfo\":[]}");
    mouse.model->ClearWireLog();
    EXPECT_EQ(WriteMacros(ch, state, dir.Path()).status,
              MacroWriteStatus::NothingToWrite); // empty list: nothing to send
    EXPECT_EQ(mouse.Commands(), Bytes{0x03});

    macros::CMacroStore store(dir.Path());
    ASSERT_FALSE(store.AddMacro().empty());
    ASSERT_TRUE(store.SaveMacro(0, std::vector<macros::MacroEvent>(10, {1, 10, true, 4})));
    auto info = mouse.model->DeviceInfo();
    info[emu::info::kMacroUnits] = 0; // no macro memory: 16 + 6 + 40 bytes is 62 too many
    mouse.model->SetDeviceInfo(info);
    mouse.model->ClearWireLog();
    // The size check refuses the write before anything past the first command is sent.
    EXPECT_EQ(WriteMacros(ch, state, dir.Path()), (MacroWriteResult{MacroWriteStatus::TooLarge, hid::kCmdOk, 16}));
    EXPECT_EQ(mouse.Commands(), Bytes{0x03});
}
