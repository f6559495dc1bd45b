// The binding against our stand-in library: what the program reads and writes
// through the library's five calls, a missing library, one that does not load and
// one that lacks an export. And the stand-in's mapping onto an ALSA card, which
// this machine may not have.
#include "audio/HeadsetAudio.h"
#include "osconflib/AlsaMap.h"
#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace audio;
namespace fs = std::filesystem;

namespace {

using ControlFn = int (*)(const char*, char*, int);

std::string StandIn() { return platform::ExecutableFolder() + "SDK/x64/linux/libosConfLib.so"; }

class Binding : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("audio_binding_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // The state file is named and removed before the library is loaded and reset, so no values
        // from an earlier run are found.
        setenv("OSCONFLIB_STATE", (dir / "state.json").c_str(), 1);
        fs::remove(dir / "state.json");
        ASSERT_TRUE(lib.Load(StandIn())) << lib.LoadError();
        control = reinterpret_cast<ControlFn>(lib.Symbol("osConfLibTestControl"));
        ASSERT_NE(control, nullptr);
        Control("reset");
        audio.SetMessageSink([this](const std::string& m) { messages.push_back(m); });
    }
    void TearDown() override {
        unsetenv("OSCONFLIB_STATE");
        fs::remove_all(dir);
    }
    // A command that returns nonzero fails the test. The reply is read from a zeroed 8 KiB buffer
    // up to its first NUL.
    std::string Control(const std::string& command) {
        char out[8192] = {};
        EXPECT_EQ(control(command.c_str(), out, sizeof out), 0) << command;
        return out;
    }
    // This asks for one stored value as "flow:name". A refused lookup gives "(none)" without
    // failing the test, so a missing value can be compared as text.
    std::string Stored(const std::string& flowAndName) {
        char out[256] = {};
        if (control(("get:" + flowAndName).c_str(), out, sizeof out) != 0) return "(none)";
        return out;
    }

    fs::path dir;
    CAudioLibrary lib;
    // lib is declared before audio, which is built from it, so lib is constructed first.
    CHeadsetAudio audio{lib};
    ControlFn control = nullptr;
    std::vector<std::string> messages;
    profiles::HeadsetStages stages;
};

} // namespace

TEST_F(Binding, StartChoosesTheEndpointsAndReadsTheChipsState) {
    Control("endpoints:0:7,1;12,1");
    Control("value:1:VolumeScalarControl#-1:0.755");
    Control("value:1:MuteControl:1");
    Control("value:1:AAVolumeScalarControl#0:0.3");
    Control("value:1:AAMuteControl:0");
    Control("value:1:Enable_MAGICVOICE:1");
    Control("value:1:MagicVoice_Selection:3");
    // The stored scalars are read back as levels: 0.755 becomes 75 and 0.3 becomes 30.
    audio.Start(stages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(audio.Output().record.type, 12) << "types 7 then 12: the type 12 endpoint";
    EXPECT_EQ(audio.Input().record.type, 2);
    EXPECT_EQ(audio.Input().features, (std::array<uint32_t, 3>{131073, 16, 32}));
    EXPECT_TRUE(audio.VoiceChangerSupported());
    EXPECT_EQ(stages.micInValue, 75);
    EXPECT_EQ(stages.micInSelect, 0);
    EXPECT_TRUE(audio.MicMuted());
    EXPECT_EQ(stages.micMonitorValue, 30);
    EXPECT_EQ(stages.micMonitorSelect, 1);
    EXPECT_EQ(stages.magicEnable, 1);
    EXPECT_EQ(stages.magicType, 4) << "selection 3";

    // Selection 3 maps to type 4. Selection 7 does not change the type read before.
    Control("value:1:MagicVoice_Selection:7");
    audio.ReadState(stages);
    EXPECT_EQ(stages.magicType, 4) << "selection 7 leaves the type";
}

// Only EQ_Slider3 has a value on the chip, so Start must write a 0 to the other parameters and
// leave that one at 5.
TEST_F(Binding, DefaultsGoOnlyWhereTheChipHasNoValue) {
    Control("value:0:EQ_Slider3:5");
    audio.Start(stages);
    const std::string log = Control("log");
    // The chip's own levels are read and kept; what it lacks gets a 0 with its parameter.
    EXPECT_EQ(log.find("set 1 VolumeScalarControl"), std::string::npos) << log;
    EXPECT_EQ(log.find("set 0 EQ_Slider3"), std::string::npos) << log;
    EXPECT_NE(log.find("set 0 EQ_Slider4 = 0"), std::string::npos) << log;
    EXPECT_NE(log.find("set 0 VirtualSurroundEffectControl 4 = 0"), std::string::npos) << log;
    EXPECT_NE(log.find("set 1 MagicVoice_Selection = 0"), std::string::npos) << log;
    EXPECT_EQ(Stored("0:EQ_Slider3"), "5");
    EXPECT_EQ(Stored("0:Enable_RFX_GFX"), "0");
    // The chip keeps what was written: a new start after a reset finds it again.
    ASSERT_TRUE(audio.WriteBand(3, -7));
    Control("reset");
    CHeadsetAudio again(lib);
    profiles::HeadsetStages s;
    again.Start(s);
    EXPECT_EQ(Stored("0:EQ_Slider4"), "-7");
}

// The input feature list has six numbers instead of three. The headset code must report it, keep
// zero features and leave the voice changer unread, even though the chip has it enabled.
TEST_F(Binding, SixFeatureNumbersAreRefusedAndTheVoiceChangerIsNotRead) {
    Control("feature:1:131072,0,0,0,16,0");
    Control("value:1:Enable_MAGICVOICE:1");
    audio.Start(stages);
    EXPECT_EQ(messages, std::vector<std::string>{"UpdateAPOAvailable failed!"});
    EXPECT_EQ(audio.Input().features, (std::array<uint32_t, 3>{0, 0, 0}));
    EXPECT_FALSE(audio.VoiceChangerSupported());
    EXPECT_EQ(stages.magicEnable, 0);
}

// Levels are written as scalars: 37 becomes "0.37" and 100 becomes "1". Band values are written
// unchanged, and band 9 goes to EQ_Slider10.
TEST_F(Binding, WritesCarryTheirEncodingAndFailuresAreReported) {
    audio.Start(stages);
    EXPECT_TRUE(audio.WriteMicLevel(37));
    EXPECT_EQ(Stored("1:VolumeScalarControl#-1"), "0.37");
    EXPECT_TRUE(audio.WriteMonitorLevel(100));
    EXPECT_EQ(Stored("1:AAVolumeScalarControl#0"), "1");
    EXPECT_TRUE(audio.WriteBand(9, 18));
    EXPECT_EQ(Stored("0:EQ_Slider10"), "18");
    EXPECT_FALSE(audio.WriteBand(10, 1)) << "there is no eleventh band";
    EXPECT_TRUE(audio.WriteMagicSelection(2));
    EXPECT_EQ(Stored("1:MagicVoice_Selection"), "2");
    Control("fail:MuteControl:set");
    EXPECT_FALSE(audio.WriteMicMuted(true));
    EXPECT_EQ(Stored("1:MuteControl"), "0");
    // Without the monitor ("GetAAMaxVol" fails) its settings are not read.
    Control("fail:GetAAMaxVol:get");
    profiles::HeadsetStages s;
    s.micMonitorValue = 42;
    audio.ReadState(s);
    EXPECT_EQ(s.micMonitorValue, 42);
}

// A failed init produces exactly one message. After it no output endpoint is present and writes
// fail.
TEST_F(Binding, AFailedInitIsToldAndNothingElseBreaks) {
    Control("init-fails:1");
    audio.Start(stages);
    EXPECT_EQ(messages, std::vector<std::string>{"ConfLibInit called failed!"});
    EXPECT_FALSE(audio.Output().Present());
    EXPECT_FALSE(audio.WriteEqEnabled(true));
}

TEST(BindingLoad, MissingBrokenOrLackingLibrariesAreNotUsed) {
    const fs::path dir = fs::temp_directory_path() / ("audio_load_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A text file named like the library makes the loader fail on a file that exists.
    std::ofstream(dir / "libosConfLib.so") << "not a shared object";
    const struct {
        std::string path;
        std::string error; // part of the reason
    } kCases[] = {
        {(dir / "nowhere.so").string(), "nowhere.so"},
        {(dir / "libosConfLib.so").string(), "libosConfLib.so"},
        {platform::ExecutableFolder() + "SDK-test/lacking/libosConfLib.so", "missing export GetDeviceById"},
    };
    for (const auto& c : kCases) {
        CAudioLibrary lib;
        EXPECT_FALSE(lib.Load(c.path)) << c.path;
        EXPECT_FALSE(lib.IsLoaded());
        EXPECT_NE(lib.LoadError().find(c.error), std::string::npos) << lib.LoadError();
        // Every operation takes its failure path; nothing of the library is called.
        CHeadsetAudio audio(lib);
        std::vector<std::string> messages;
        audio.SetMessageSink([&](const std::string& m) { messages.push_back(m); });
        profiles::HeadsetStages s;
        s.micInValue = 55;
        audio.Start(s);
        EXPECT_EQ(s.micInValue, 55);
        EXPECT_TRUE(messages.empty());
        EXPECT_FALSE(audio.WriteEqEnabled(true));
        EXPECT_FALSE(audio.WriteMicLevel(10));
        EXPECT_FALSE(audio.ReadState(s));
        EXPECT_EQ(lib.ConfLibInit(), kNotLoaded);
    }
    fs::remove_all(dir);
}

// --- the stand-in's ALSA mapping ---------------------------------------------------

TEST(AlsaMapping, CardsAreFoundByTheirUsbIdentity) {
    const fs::path root = fs::temp_directory_path() / ("asound_" + std::to_string(::getpid()));
    const auto card = [&](const std::string& name, const std::string& usbid) {
        fs::create_directories(root / name);
        if (!usbid.empty()) std::ofstream(root / name / "usbid") << usbid << "\n";
    };
    card("card0", "046d:0a44");
    card("card3", "0D8C:01DA");
    card("card12", "0d8c:01da");
    card("card1", ""); // a card that is no USB card
    card("cards", "0d8c:01da"); // not a card folder
    // Both card3 ("0D8C:01DA") and card12 match, so the id must match regardless of case, and the
    // expected 3 means card3 is chosen over card12. The card without a usbid and the "cards"
    // folder are passed over.
    EXPECT_EQ(osconf::FindUsbCard(root.string(), "0d8c:01da"), 3);
    EXPECT_EQ(osconf::FindUsbCard(root.string(), "1234:5678"), std::nullopt);
    EXPECT_EQ(osconf::FindUsbCard((root / "missing").string(), "0d8c:01da"), std::nullopt);
    fs::remove_all(root);

    const struct {
        float scalar;
        long min, max, value;
    } kCases[] = {{0.37f, 0, 100, 37}, {1.0f, 0, 31, 31}, {0.5f, -10, 10, 0}, {2.0f, 0, 31, 31}, {-1.0f, 0, 31, 0}};
    for (const auto& c : kCases) EXPECT_EQ(osconf::ScalarToRange(c.scalar, c.min, c.max), c.value) << c.scalar;
    EXPECT_EQ(osconf::RangeToScalar(31, 0, 31), 1.0f);
    // An empty range gives 0 rather than dividing by its zero width.
    EXPECT_EQ(osconf::RangeToScalar(5, 5, 5), 0.0f) << "an empty range";
}

TEST_F(Binding, WithoutTheHeadsetsCardTheMappingIsSkippedCleanly) {
    // A card folder says it is the headset, but there is no such ALSA device behind it.
    const fs::path root = dir / "asound";
    fs::create_directories(root / "card9");
    std::ofstream(root / "card9" / "usbid") << "0d8c:01da\n";
    Control("asound-root:" + root.string());
    audio.Start(stages);
    EXPECT_EQ(Control("alsa"), "") << "no mixer opened";
    // The write still succeeds without a mixer, and the level is still stored on the chip as a
    // scalar.
    EXPECT_TRUE(audio.WriteMicLevel(64)) << "the level is still kept by the chip";
    EXPECT_EQ(Stored("1:VolumeScalarControl#-1"), "0.64");
    profiles::HeadsetStages s;
    EXPECT_TRUE(audio.ReadState(s));
    EXPECT_EQ(s.micInValue, 64);
}

TEST_F(Binding, TheHeadsetsCardFollowsTheMicrophoneLevel) {
    // This uses the real card list and skips when the headset's card is absent.
    const std::optional<int> card = osconf::FindUsbCard("/proc/asound", "0d8c:01da");
    if (!card) GTEST_SKIP() << "no USB audio card 0d8c:01da on this machine";
    audio.Start(stages);
    ASSERT_NE(Control("alsa"), "") << "the headset's card has a Mic control";
    osconf::AlsaMixerMap mixer;
    ASSERT_TRUE(mixer.Open(*card));
    for (int level : {20, 80}) {
        ASSERT_TRUE(audio.WriteMicLevel(level));
        const std::optional<float> v = mixer.Volume(osconf::AlsaMixerMap::Direction::Capture);
        ASSERT_TRUE(v);
        // The capture volume must follow each written level to within 0.05 of level/100.
        EXPECT_NEAR(*v, level / 100.0f, 0.05f);
    }
}
