// zandrictl's commands in-process against the emulated bus: what reaches the
// device memory, what lands in the profile files the window reads, and the
// exit codes and JSON a script sees.
#include "ctl/Ctl.h"
#include "ctl/KeyArgs.h"
#include "devices/lighting/LightTables.h"
#include "emulator/DeviceModel.h"
#include "emulator/VirtualHidBus.h"
#include "hid/HidBackend.h"
#include "macros/MacroStore.h"
#include "platform/Folders.h"
#include "profiles/ProfileData.h"
#include "profiles/ProfileList.h"
#include "support/EmulatedBusFixture.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Splits on whitespace with no quoting, so no argument given through Run can contain a space.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// A parse failure is reported with the text. The empty Value returned makes the caller's checks
// fail instead of stopping the test.
Json::Value Parse(const std::string& text) {
    Json::Value v;
    std::istringstream in(text);
    std::string errors;
    Json::CharReaderBuilder b;
    EXPECT_TRUE(Json::parseFromStream(b, in, &v, &errors)) << text;
    return v;
}

class ZandrictlCommands : public testing_util::EmulatedBusTest {
protected:
    // Runs zandrictl in process, as a script would call it, and returns its exit code, stdout text
    // and stderr text.
    zandrictl::Result Run(const std::string& args) { return zandrictl::Run(Split(args)); }

    // The selected mouse profile as the program reads it.
    profiles::CMouseProfiledata MouseProfile() {
        profiles::CProfileListStore store;
        store.SetFolders(platform::DeviceDataFolder("mouse"), platform::DefaultDataFolder() + "mouse.Json");
        store.InitProfiles();
        profiles::CMouseProfiledata p;
        p.SetDefaultDataPath(platform::DefaultDataFolder() + "mouse.Json");
        p.Load(store.SelectedProfilePath());
        return p;
    }
};

TEST_F(ZandrictlCommands, DpiRateAndLightReachTheMouseAndItsProfile) {
    auto r = Run("--json dpi set 2 1600");
    ASSERT_EQ(r.code, zandrictl::kExitOk) << r.err;
    // 1600 DPI in the mouse's 100-DPI steps above 200 is index 14, at the second stage's byte.
    EXPECT_EQ(four.mouse->Config(0, 75)[16], 14);
    Json::Value json = Parse(r.out);
    EXPECT_EQ(json["stages"][1]["dpi"].asInt(), 1600);
    // The profile file stores the same index in the low byte of the stage's dpiX.
    EXPECT_EQ(MouseProfile().GetDpiStages()[1].dpiX & 0xFF, 14);

    // Stages count from 1 on the command line and from 0 in byte 19, so stage 2 is stored as 1.
    ASSERT_EQ(Run("dpi set active 2").code, zandrictl::kExitOk);
    EXPECT_EQ(four.mouse->Config(0, 75)[19], 1);
    EXPECT_EQ(Parse(Run("--json dpi get").out)["active"].asInt(), 2);

    ASSERT_EQ(Run("rate set 1000").code, zandrictl::kExitOk);
    EXPECT_EQ(four.mouse->Config(0, 75)[14], 3) << "1000 Hz is the mouse's fourth option";
    EXPECT_EQ(Run("rate get").out, "1000\n");
    // Plain output gives the rate in Hz; --json also gives the option index.
    EXPECT_EQ(Parse(Run("--json rate get").out)["option"].asInt(), 3);
    // The earlier DPI survives the later writes of the block.
    EXPECT_EQ(four.mouse->Config(0, 75)[16], 14);

    // Turning a stage off moves the active stage off it.
    ASSERT_EQ(Run("dpi set 2 off").code, zandrictl::kExitOk) << Run("dpi get").out;
    json = Parse(Run("--json dpi get").out);
    EXPECT_FALSE(json["stages"][1]["enabled"].asBool());
    EXPECT_NE(json["active"].asInt(), 2);
    // The byte still stores the new active stage counted from 0.
    EXPECT_EQ(four.mouse->Config(0, 75)[19] + 1, json["active"].asInt());
}

// For every family, the lighting block holds the effect at byte 1, the brightness at byte 2 and
// the colour's three bytes at 6 to 8, in the order typed.
TEST_F(ZandrictlCommands, LightSetReachesEveryFamily) {
    for (const char* family : {"mouse", "keyboard", "MousePad", "HD"}) {
        SCOPED_TRACE(family);
        const auto r =
            Run(std::string("--json light set --family ") + family + " --effect 1 --colour 12ab34 --brightness 3");
        ASSERT_EQ(r.code, zandrictl::kExitOk) << r.err;
        // Each family name selects the emulated device that must hold the write.
        const auto& model = std::string(family) == "mouse"      ? four.mouse
                            : std::string(family) == "keyboard" ? four.keyboard
                            : std::string(family) == "MousePad" ? four.mousePad
                                                                : four.headset;
        const auto block = model->Config(0, 9);
        EXPECT_EQ(block[1], 1); // effect
        EXPECT_EQ(block[2], 3); // brightness
        EXPECT_EQ(block[6], 0x12);
        EXPECT_EQ(block[7], 0xab);
        EXPECT_EQ(block[8], 0x34);
        EXPECT_EQ(Parse(r.out)["colour"].asString(), "12ab34");
        const Json::Value got = Parse(Run(std::string("--json light get --family ") + family).out);
        EXPECT_EQ(got["colour"].asString(), "12ab34");
        EXPECT_EQ(got["brightness"].asInt(), 3);
    }
}

// Music runs in the program: the profile keeps it, the device's own block a plain effect.
TEST_F(ZandrictlCommands, LightSetMusicKeepsAPlainEffectOnTheDevice) {
    // The device gets the listed plain effect, 0 for the mouse and keyboard and 3 for the pad and
    // headset, while the profile and the JSON keep music.
    for (const auto& [family, plain] :
         {std::pair{"mouse", 0}, std::pair{"keyboard", 0}, std::pair{"MousePad", 3}, std::pair{"HD", 3}}) {
        SCOPED_TRACE(family);
        const auto r = Run(std::string("--json light set --family ") + family + " --effect music --brightness 2");
        ASSERT_EQ(r.code, zandrictl::kExitOk) << r.err;
        EXPECT_EQ(Parse(r.out)["effectName"].asString(), "music");
        EXPECT_EQ(Parse(r.out)["effect"].asInt(), lighting::kMusicEffect);
        const auto& model = std::string(family) == "mouse"      ? four.mouse
                            : std::string(family) == "keyboard" ? four.keyboard
                            : std::string(family) == "MousePad" ? four.mousePad
                                                                : four.headset;
        EXPECT_EQ(model->Config(0, 9)[1], plain);
        EXPECT_EQ(Parse(Run(std::string("--json light get --family ") + family).out)["effectName"].asString(), "music");
    }
    // A misspelt effect name is a usage error.
    EXPECT_EQ(Run("light set --effect musik").code, zandrictl::kExitUsage);
}

TEST_F(ZandrictlCommands, ProfilesAreTheFilesTheWindowShows) {
    // The light output before any change, so the reset further down can be checked against it.
    const std::string freshLight = Run("--json light get").out;
    ASSERT_EQ(Run("light set --colour 0000ff").code, zandrictl::kExitOk);
    const std::string file = config + "/blue.json";
    ASSERT_EQ(Run("profile export " + file).code, zandrictl::kExitOk);
    auto r = Run("--json profile import " + file);
    ASSERT_EQ(r.code, zandrictl::kExitOk) << r.err;
    const std::string imported = Parse(r.out)["name"].asString();
    // The imported copy is named after the exported profile1, with "(1)" added.
    EXPECT_EQ(imported, "profile1(1)");
    ASSERT_EQ(Run("light set --colour ff0000").code, zandrictl::kExitOk);
    // The later red goes to the selected profile1 and to the mouse; byte 6 holds red.
    EXPECT_EQ(four.mouse->Config(0, 9)[6], 0xff);

    // Applying the imported profile selects it in the list and writes its blue to the mouse.
    r = Run("profile apply " + imported);
    ASSERT_EQ(r.code, zandrictl::kExitOk) << r.err;
    EXPECT_EQ(four.mouse->Config(0, 9)[6], 0x00);
    // Blue again: the red byte is 0 and the blue byte 0xff.
    EXPECT_EQ(four.mouse->Config(0, 9)[8], 0xff);
    Json::Value list = Parse(Run("--json profile list").out);
    ASSERT_EQ(list["profiles"].size(), 2u);
    EXPECT_FALSE(list["profiles"][0]["selected"].asBool());
    EXPECT_TRUE(list["profiles"][1]["selected"].asBool());
    profiles::CProfileListStore store;
    store.SetFolders(platform::DeviceDataFolder("mouse"), platform::DefaultDataFolder() + "mouse.Json");
    // InitProfiles, called the way the window calls it, returns 1, matching the second entry that
    // the list above shows as selected.
    EXPECT_EQ(store.InitProfiles(), 1) << "the list file the window reads";

    // show prints the profile file; reset takes the named one back to the defaults.
    const Json::Value shown = Parse(Run("--json profile show profile1").out);
    EXPECT_EQ(shown["profile"]["profilename"].asString(), "profile1");
    ASSERT_EQ(Run("profile reset profile1").code, zandrictl::kExitOk);
    ASSERT_EQ(Run("profile apply profile1").code, zandrictl::kExitOk);
    // After the reset and apply, light get prints exactly what a fresh profile1 gave.
    EXPECT_EQ(Run("--json light get").out, freshLight);

    // A file of another family is refused.
    ASSERT_EQ(Run("profile export --family keyboard " + config + "/kb.json").code, zandrictl::kExitOk);
    r = Run("profile import " + config + "/kb.json");
    // The import is refused by the check that the file is a mouse profile, with a failure code
    // rather than a usage one.
    EXPECT_EQ(r.code, zandrictl::kExitFailed);
    EXPECT_NE(r.err.find("is not a mouse profile"), std::string::npos) << r.err;
}

TEST_F(ZandrictlCommands, ErrorsGiveTheirExitCodeAndOneLine) {
    struct Case {
        const char* args;
        int code;
    };
    // Snapshots of the mouse's memory, its key map and the key listing, compared after all cases
    // to show that the refused commands wrote nothing.
    const std::vector<uint8_t> memory = four.mouse->Config(0, 128);
    const std::vector<uint8_t> keyMap = four.mouse->KeyMap(0);
    const std::string keys = Run("--json key get").out;
    // Usage errors are malformed commands or values the mouse cannot take, such as "8OO" written
    // with letters or an unknown key word. kExitFailed marks a well-formed request that cannot be
    // carried out, such as an unknown profile or file.
    const Case cases[] = {
        {"", zandrictl::kExitUsage},
        {"frobnicate", zandrictl::kExitUsage},
        {"list extra", zandrictl::kExitUsage},
        {"--frob list", zandrictl::kExitUsage},
        {"light get --family", zandrictl::kExitUsage},
        {"light get --family toaster", zandrictl::kExitUsage},
        {"dpi set 7 800", zandrictl::kExitUsage},
        {"dpi set 1 50", zandrictl::kExitUsage},
        {"dpi set 1 8OO", zandrictl::kExitUsage},
        {"dpi get --family keyboard", zandrictl::kExitUsage},
        {"rate set 3", zandrictl::kExitUsage},
        {"rate set 1001", zandrictl::kExitUsage},
        {"light set", zandrictl::kExitUsage},
        {"light set --brightness 9", zandrictl::kExitUsage},
        {"light set --colour 12345g", zandrictl::kExitUsage},
        {"light set --family keyboard --effect 25", zandrictl::kExitUsage},
        {"profile apply Missing", zandrictl::kExitFailed},
        {"profile import /nonexistent/file.json", zandrictl::kExitFailed},
        {"key get --family MousePad", zandrictl::kExitUsage},
        {"key get 1 2", zandrictl::kExitUsage},
        {"key set 9 left", zandrictl::kExitUsage},
        {"key set 2 frob", zandrictl::kExitUsage},
        {"key set 2 key:hyper+a", zandrictl::kExitUsage},
        {"key set 2 macro:nosuch", zandrictl::kExitUsage},
        {"key set 2 0x700000", zandrictl::kExitUsage}, // macro 1 of an empty list
        {"key set 1 middle", zandrictl::kExitFailed}, // the mouse's only left button
        {"key set --family keyboard A dpi-up", zandrictl::kExitUsage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = Run(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.out.empty()) << r.out;
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.rfind("zandrictl: ", 0), 0u) << r.err;
        // err must be one line: its only newline is the last character.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        // The same command with --json must print a JSON object whose "exit" holds the same code.
        r = Run(std::string("--json ") + c.args);
        EXPECT_EQ(Parse(r.out)["exit"].asInt(), c.code);
    }
    // Nothing was written to the mouse, or to its profile, by the refused commands.
    EXPECT_EQ(four.mouse->Config(0, 128), memory);
    EXPECT_EQ(four.mouse->KeyMap(0), keyMap);
    EXPECT_EQ(Run("--json key get").out, keys);
}

TEST_F(ZandrictlCommands, AbsentOrSilentDeviceLeavesTheProfileAlone) {
    const std::string before = Run("--json light get").out;
    // Unplugging takes the mouse off the emulated bus while the other families stay.
    bus->Unplug(four.mouse);
    auto r = Run("light set --colour 00ff00");
    EXPECT_EQ(r.code, zandrictl::kExitNoDevice);
    EXPECT_EQ(r.err, "zandrictl: no mouse attached\n");
    // Each command that must write to the mouse exits with kExitNoDevice, and its profile is not
    // changed either.
    EXPECT_EQ(Run("dpi set 1 800").code, zandrictl::kExitNoDevice);
    EXPECT_EQ(Run("profile apply profile1").code, zandrictl::kExitNoDevice);
    EXPECT_EQ(Run("key set 2 middle").code, zandrictl::kExitNoDevice);
    // The profile's values, now told as not running on any mouse.
    Json::Value now = Parse(Run("--json light get").out), then = Parse(before);
    EXPECT_FALSE(now["attached"].asBool());
    now.removeMember("attached");
    then.removeMember("attached");
    EXPECT_EQ(now, then);
    // key get still answers from the profile's key list with the mouse gone.
    EXPECT_EQ(Run("key get 2").out, "   2  Right button     Right button\n");
    // The other families are still there.
    EXPECT_EQ(Run("light set --family keyboard --effect 2").code, zandrictl::kExitOk);

    bus->Plug(four.mouse);
    // The replugged mouse stops answering, so the command fails with kExitNoAnswer instead of
    // kExitNoDevice.
    four.mouse->InjectNoReply(-1);
    r = Run("rate set 500");
    EXPECT_EQ(r.code, zandrictl::kExitNoAnswer);
    EXPECT_NE(r.err.find("did not answer"), std::string::npos) << r.err;
}

// The slot of a key map that holds the three bytes, or -1.
int SlotOf(const std::vector<uint8_t>& map, const std::string& hex) {
    // Walks the map in three-byte slots, skipping a short tail, and compares each slot with the
    // six hex digits read as one number. "100400" is found where a slot holds 0x10, 0x04, 0x00.
    const unsigned long v = std::stoul(hex, nullptr, 16);
    for (size_t s = 0; s + 2 < map.size(); s += 3)
        if (map[s] == (v >> 16 & 0xFF) && map[s + 1] == (v >> 8 & 0xFF) && map[s + 2] == (v & 0xFF))
            return static_cast<int>(s / 3);
    return -1;
}

// Prints a slot as six lowercase hex digits; buf holds those and the terminator. The slot must lie
// inside the map.
std::string SlotHex(const std::vector<uint8_t>& map, int slot) {
    char buf[8];
    const size_t s = static_cast<size_t>(slot) * 3;
    std::snprintf(buf, sizeof buf, "%02x%02x%02x", map[s], map[s + 1], map[s + 2]);
    return buf;
}

// A key given a function lands in the key map the device holds and in the profile's key
// list; a macro key brings the macro image along; applying a profile writes its keys.
TEST_F(ZandrictlCommands, KeyAssignmentsReachTheDeviceAndTheProfile) {
    // Key 3 is the middle button; its slot is found by its factory assignment before any change is
    // made.
    const int middle = SlotOf(four.mouse->KeyMap(0), "100400");
    ASSERT_GE(middle, 0);
    auto r = Run("--json key set 3 key:ctrl+c");
    ASSERT_EQ(r.code, zandrictl::kExitOk) << r.err;
    Json::Value json = Parse(r.out);
    EXPECT_EQ(json["assignment"].asString(), "200106");
    EXPECT_EQ(json["function"].asString(), "Left Ctrl+C");
    EXPECT_TRUE(json["reassigned"].asBool());
    EXPECT_EQ(SlotHex(four.mouse->KeyMap(0), middle), "200106");
    // Key numbers start at 1: key 3 is entry 2 of both the profile's key list and the JSON keys.
    EXPECT_EQ(MouseProfile().GetKeyList()[2].current.Value(), 0x200106);
    EXPECT_EQ(Parse(Run("--json key get").out)["keys"][2]["function"].asString(), "Left Ctrl+C");

    // Named without case or spaces, and back to the factory function.
    ASSERT_EQ(Run("key set middlebutton default").code, zandrictl::kExitOk);
    EXPECT_EQ(SlotHex(four.mouse->KeyMap(0), middle), "100400");

    // A slot that shows neither the key's factory function nor its last one is not guessed at.
    std::vector<uint8_t> mouseMap = four.mouse->KeyMap(0);
    // Only the first byte changes, so the slot holds neither 100400 nor anything the key had. The
    // set must refuse and leave the map as it was.
    mouseMap[static_cast<size_t>(3 * middle)] = 0x21;
    four.mouse->SetKeyMap(0, mouseMap);
    r = Run("key set 3 right");
    EXPECT_EQ(r.code, zandrictl::kExitFailed);
    EXPECT_NE(r.err.find("its slot is unknown"), std::string::npos) << r.err;
    EXPECT_EQ(four.mouse->KeyMap(0), mouseMap);

    // A macro key: the macro image goes to the mouse before the key that names it.
    macros::CMacroStore store(platform::DeviceDataFolder("mouse"));
    const std::string macro = store.AddMacro();
    macros::MacroEvent e{};
    ASSERT_TRUE(store.SaveMacro(0, {e, e}));
    // Counts the macro-image writes so far; the set below must add at least one.
    const size_t images = four.mouse->Requests(emu::cmd::kWriteMacroImage).size();
    // Key 4's slot is found by the factory assignment that key get reports for it.
    const int forward = SlotOf(four.mouse->KeyMap(0), Parse(Run("--json key get 4").out)["default"].asString());
    ASSERT_GE(forward, 0);
    r = Run("--json key set 4 macro:" + macro);
    ASSERT_EQ(r.code, zandrictl::kExitOk) << r.err;
    EXPECT_EQ(Parse(r.out)["function"].asString(), macro);
    EXPECT_GT(four.mouse->Requests(emu::cmd::kWriteMacroImage).size(), images);
    // The slot holds 700000, the value the error table above calls macro 1; this macro is the
    // first in the store.
    EXPECT_EQ(SlotHex(four.mouse->KeyMap(0), forward), "700000");

    // The keyboard: A becomes volume up; a keyboard that lost it gets it back from profile apply.
    const std::string aDefault = Parse(Run("--json --family keyboard key get A").out)["default"].asString();
    // The keyboard map is read as 126 slots of three bytes, and A's slot is found by its factory
    // assignment.
    const int a = SlotOf(four.keyboard->KeyMap(0, 3 * 126), aDefault);
    ASSERT_GE(a, 0);
    r = Run("--json --family keyboard key set a key:volumeup");
    ASSERT_EQ(r.code, zandrictl::kExitOk) << r.err;
    // The JSON reports the key's number, 65, for the letter given in lower case.
    EXPECT_EQ(Parse(r.out)["key"].asInt(), 65);
    EXPECT_EQ(SlotHex(four.keyboard->KeyMap(0, 3 * 126), a), "30e900");
    // A second change finds the key by the function it holds now.
    ASSERT_EQ(Run("--family keyboard key set a key:volumedown").code, zandrictl::kExitOk);
    EXPECT_EQ(SlotHex(four.keyboard->KeyMap(0, 3 * 126), a), "30ea00");
    ASSERT_EQ(Run("--family keyboard key set a key:volumeup").code, zandrictl::kExitOk);
    // The slot is put back to its factory bytes by hand, high byte first, so that only profile
    // apply can bring volume up back.
    std::vector<uint8_t> map = four.keyboard->KeyMap(0, 3 * 126);
    const unsigned long factory = std::stoul(aDefault, nullptr, 16);
    map[static_cast<size_t>(3 * a)] = static_cast<uint8_t>(factory >> 16);
    map[static_cast<size_t>(3 * a) + 1] = static_cast<uint8_t>(factory >> 8);
    map[static_cast<size_t>(3 * a) + 2] = static_cast<uint8_t>(factory);
    four.keyboard->SetKeyMap(0, map); // back at its factory function, as after a reset
    // Applying writes the profile's keys, and A's slot must show volume up again.
    ASSERT_EQ(Run("--family keyboard profile apply profile1").code, zandrictl::kExitOk);
    EXPECT_EQ(SlotHex(four.keyboard->KeyMap(0, 3 * 126), a), "30e900");
}

// The function words as a script writes them, on a mouse key and a keyboard key.
TEST(ZandrictlKeyArgs, FunctionWordsBecomeTheirAssignment) {
    using keycodes::KeyFamily;
    // Both halves of the key's record hold 100400 for key index 7, so "default" has something to
    // return, and every result can be checked to keep index 7.
    const profiles::KeyAssignment record{{7, 0x10, 0x04, 0}, {7, 0x10, 0x04, 0}};
    const std::vector<std::string> macroNames = {"Reload", "Spray"};
    // TextOf maps the Volume Up text key to "Volume up" and returns every other key unchanged;
    // "key:Volume Up" must resolve through it.
    const keycodes::TextOf english = [](const std::string& key) {
        return key == "keyboard_key_Volume Up" ? std::string("Volume up") : key;
    };
    struct Case {
        const char* text;
        KeyFamily family;
        const char* hex; // "" when refused
    };
    // Rows with an empty hex must be refused. Among them are dpi-up on a keyboard, a lone or
    // trailing '+', an empty macro name, a five-digit or non-hex value, and empty text. Macro
    // names compare without case: "spray" is the second macro and yields 700100.
    const Case cases[] = {
        {"default", KeyFamily::Mouse, "100400"},
        {"disabled", KeyFamily::Mouse, "a00000"},
        {"LEFT", KeyFamily::Mouse, "100100"},
        {"back", KeyFamily::Mouse, "100800"},
        {"forward", KeyFamily::Keyboard, "101000"},
        {"dpi-cycle", KeyFamily::Mouse, "130300"},
        {"dpi-up", KeyFamily::Keyboard, ""},
        {"key:a", KeyFamily::Mouse, "200004"},
        {"key:ctrl+shift+s", KeyFamily::Mouse, "200316"},
        {"key:+", KeyFamily::Mouse, ""},
        {"key:win+volume up", KeyFamily::Mouse, ""},
        {"key:Volume Up", KeyFamily::Keyboard, "30e900"},
        {"key:LShift", KeyFamily::Mouse, "200200"},
        {"key:num +", KeyFamily::Mouse, "200057"},
        {"key:alt+Num +", KeyFamily::Mouse, "200457"},
        {"key:ctrl+", KeyFamily::Mouse, ""},
        {"macro:spray", KeyFamily::Mouse, "700100"},
        {"macro:", KeyFamily::Mouse, ""},
        {"0x140a05", KeyFamily::Mouse, "140a05"},
        {"0x710105", KeyFamily::Mouse, "710105"},
        {"0x710205", KeyFamily::Mouse, ""},
        {"0x72000", KeyFamily::Mouse, ""},
        {"0x720000", KeyFamily::Keyboard, ""},
        {"0xzz0000", KeyFamily::Mouse, ""},
        {"", KeyFamily::Mouse, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const zandrictl::ParsedFunction f = zandrictl::ParseKeyFunction(c.text, record, c.family, macroNames, english);
        // An empty expected string marks a refusal, which must give no assignment and an error
        // text.
        if (!*c.hex) {
            EXPECT_FALSE(f.half);
            EXPECT_FALSE(f.error.empty());
            continue;
        }
        ASSERT_TRUE(f.half) << f.error;
        EXPECT_EQ(zandrictl::HalfHex(*f.half), c.hex);
        // Whatever the function, the result keeps the key index of the record passed in.
        EXPECT_EQ(f.half->keyIndex, 7) << "the key keeps its index";
    }
}

// Macros: listed with their steps, exported and imported again as a new macro; a file
// that is not a macro is refused, and the pad has none.
TEST_F(ZandrictlCommands, MacrosAreListedExportedAndImported) {
    // The macro is created through the store in the keyboard's data folder, the same folder the
    // tool reads.
    const std::string folder = platform::DeviceDataFolder("keyboard");
    macros::CMacroStore store(folder);
    const std::string name = store.AddMacro();
    ASSERT_FALSE(name.empty());
    macros::MacroEvent e{};
    // Three events are saved, so the list must report three steps.
    ASSERT_TRUE(store.SaveMacro(0, {e, e, e}));

    Json::Value list = Parse(Run("--json --family keyboard macro list").out);
    ASSERT_EQ(list["macros"].size(), 1u);
    EXPECT_EQ(list["macros"][0]["name"].asString(), name);
    EXPECT_EQ(list["macros"][0]["steps"].asInt(), 3);

    const std::string file = config + "/m.mac";
    ASSERT_EQ(Run("--family keyboard macro export " + name + " " + file).code, zandrictl::kExitOk);
    auto r = Run("--json --family keyboard macro import " + file);
    ASSERT_EQ(r.code, zandrictl::kExitOk) << r.err;
    list = Parse(Run("--json --family keyboard macro list").out);
    ASSERT_EQ(list["macros"].size(), 2u);
    // The import adds a macro under a new name, which the import's JSON gives, and keeps its
    // steps.
    EXPECT_EQ(list["macros"][1]["name"].asString(), Parse(r.out)["name"].asString());
    EXPECT_EQ(list["macros"][1]["steps"].asInt(), 3);

    ASSERT_EQ(Run("profile export " + config + "/p.json").code, zandrictl::kExitOk);
    // Three files that are not macros: a profile whose "Events" is made a string, a missing file,
    // and the empty /dev/null.
    for (const std::string& bad : {config + "/p.json", config + "/missing.mac", std::string("/dev/null")}) {
        SCOPED_TRACE(bad);
        if (bad.find("p.json") != std::string::npos) {
            // A profile is a JSON object too, but its "Events" is not a step list.
            Json::Value v = Parse(Run("--json profile show").out)["profile"];
            v["Events"] = "x";
            std::ofstream(bad) << v.toStyledString();
        }
        EXPECT_EQ(Run("--family keyboard macro import " + bad).code, zandrictl::kExitFailed);
    }
    // LoadIndex still lists only the two macros.
    EXPECT_EQ(store.LoadIndex().size(), 2u) << "nothing was added by the refused files";
    EXPECT_EQ(Run("--family keyboard macro export nosuch " + file).code, zandrictl::kExitFailed);
    // The pad family has no macros, so macro list is a usage error for it.
    EXPECT_EQ(Run("--family MousePad macro list").code, zandrictl::kExitUsage);
}

// A second tool waits while the first has the devices, then goes ahead.
TEST_F(ZandrictlCommands, ToolsTakeTurnsWithTheDevices) {
    // The test takes the same exclusive flock on DeviceLockPath, and a thread releases it after
    // 300 ms. The command must wait for it, at least 250 ms, and then succeed.
    const int fd = ::open(zandrictl::DeviceLockPath().c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    std::thread holder([fd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::flock(fd, LOCK_UN);
    });
    const auto start = std::chrono::steady_clock::now();
    const auto r = Run("rate set 250");
    const auto waited = std::chrono::steady_clock::now() - start;
    holder.join();
    ::close(fd);
    EXPECT_EQ(r.code, zandrictl::kExitOk) << r.err;
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    // 250 Hz lands in byte 14 as option 1.
    EXPECT_EQ(four.mouse->Config(0, 75)[14], 1);
}

// What a socket peer sends is checked before anything runs; the answer survives the trip.
TEST(ZandrictlSocket, RequestsAndRepliesAreCheckedOnTheWayIn) {
    // The arguments hold a quote, a newline and a non-ASCII letter, all of which must survive
    // encoding into one line.
    const std::vector<std::string> args = {"--json", "light", "set", "--colour", "ff\"00\n\u00e9"};
    std::vector<std::string> back;
    const std::string request = zandrictl::EncodeRequest(args);
    EXPECT_EQ(request.find('\n'), request.size() - 1) << "one line";
    ASSERT_TRUE(zandrictl::DecodeRequest(request, back));
    EXPECT_EQ(back, args);
    // Each refused line fails a check before anything runs: no text, a wrong word, no payload, an
    // object, numbers or nested arrays instead of strings, cut-off JSON, or plain arguments.
    for (const char* bad :
         {"", "activate", "ctl ", "ctl {\"a\":1}", "ctl [1,2]", "ctl [\"a\",", "ctl [[\"a\"]]", "light set"}) {
        back = {"untouched"};
        EXPECT_FALSE(zandrictl::DecodeRequest(bad, back)) << bad;
    }

    // A Result is the code, then the stdout and stderr text. out holds a newline that must be
    // escaped to keep the reply on one line.
    zandrictl::Result r{3, "out\nline", "zandrictl: no mouse attached\n"}, got;
    const std::string reply = zandrictl::EncodeReply(r);
    EXPECT_EQ(reply.find('\n'), reply.size() - 1);
    ASSERT_TRUE(zandrictl::DecodeReply(reply, got));
    EXPECT_EQ(got.code, 3);
    EXPECT_EQ(got.out, r.out);
    EXPECT_EQ(got.err, r.err);
    // The refused replies are an empty line, an array, a code given as a string, and an object
    // missing out and err.
    for (const char* bad : {"", "[]", "{\"code\":\"0\",\"out\":\"\",\"err\":\"\"}", "{\"code\":0}"})
        EXPECT_FALSE(zandrictl::DecodeReply(bad, got)) << bad;

    // Commands that touch a device go to the running program; the rest run in the tool.
    EXPECT_TRUE(zandrictl::GoesToProgram({"--json", "light", "set", "--effect", "1"}));
    EXPECT_TRUE(zandrictl::GoesToProgram({"profile", "apply", "x"}));
    EXPECT_TRUE(zandrictl::GoesToProgram({"list"})) << "the program knows what it has attached";
    // "auto list" and an unknown option run in the tool.
    EXPECT_FALSE(zandrictl::GoesToProgram({"auto", "list"}));
    EXPECT_FALSE(zandrictl::GoesToProgram({"--bogus"}));
}

} // namespace

// Families by any of their names, effects by name, and the DPI range the mouse itself tells.
TEST_F(ZandrictlCommands, FamiliesEffectsAndTheMouseRangeComeFromOneSource) {
    // A family is accepted under several names, in any case.
    for (const char* word : {"Keyboard", "KEYBOARD", "pad", "MousePad", "mousepad", "headset", "HD", "hd", "Mouse"}) {
        const auto r = Run(std::string("--json light get --family ") + word);
        EXPECT_EQ(r.code, zandrictl::kExitOk) << word << ": " << r.err;
    }
    auto r = Run("light get --family toaster");
    EXPECT_EQ(r.code, zandrictl::kExitUsage);
    // The error lists the accepted family names.
    EXPECT_NE(r.err.find("mouse, keyboard, pad, headset"), std::string::npos) << r.err;

    // 12000 is past what this mouse takes: refused with the mouse's own range, nothing written.
    const std::vector<uint8_t> memory = four.mouse->Config(0, 128);
    const auto stages = MouseProfile().GetDpiStages();
    r = Run("dpi set 1 12000");
    EXPECT_EQ(r.code, zandrictl::kExitUsage);
    // The range in the message comes from the mouse, and neither its memory nor its profile
    // changes.
    EXPECT_EQ(r.err, "zandrictl: a DPI of this mouse is 200 to 5000\n");
    EXPECT_EQ(four.mouse->Config(0, 128), memory);
    EXPECT_EQ(MouseProfile().GetDpiStages()[0].dpiX, stages[0].dpiX);
    ASSERT_EQ(Run("dpi set 1 5000").code, zandrictl::kExitOk);
    // Stage 1 sits at byte 15, one before stage 2's byte 16. In 100-DPI steps above 200, 5000
    // gives (5000 − 200) / 100 = 48.
    EXPECT_EQ(four.mouse->Config(0, 75)[15], 48) << "5000 is the top of the slider";

    // Effects by name (any case) or number; printed with their name.
    ASSERT_EQ(Run("light set --family keyboard --effect Breathing").code, zandrictl::kExitOk);
    EXPECT_EQ(four.keyboard->Config(0, 9)[1], 2);
    Json::Value got = Parse(Run("--json light get --family keyboard").out);
    EXPECT_EQ(got["effect"].asInt(), 2);
    // The effect is printed both by number and by its lower-case name.
    EXPECT_EQ(got["effectName"].asString(), "breathing");
    ASSERT_EQ(Run("light set --effect off").code, zandrictl::kExitOk);
    // "off" on the mouse writes effect 8.
    EXPECT_EQ(four.mouse->Config(0, 9)[1], 8);
    EXPECT_EQ(Run("light set --family pad --effect sequence").code, zandrictl::kExitOk);
    EXPECT_EQ(Run("light set --effect sequence").code, zandrictl::kExitUsage) << "the mouse has no sequence effect";

    // get says where its values stand: with the mouse gone they are only the profile's.
    got = Parse(Run("--json dpi get").out);
    // get reports where its values come from, "profile" here, and attached tells whether a mouse
    // is there.
    EXPECT_EQ(got["source"].asString(), "profile");
    EXPECT_TRUE(got["attached"].asBool());
    bus->Unplug(four.mouse);
    r = Run("--json dpi get");
    EXPECT_EQ(r.code, zandrictl::kExitOk);
    EXPECT_FALSE(Parse(r.out)["attached"].asBool());
    // With the mouse gone, dpi get still exits Ok with the profile's values and adds a note on
    // stderr.
    EXPECT_NE(r.err.find("no mouse is attached"), std::string::npos) << r.err;
    EXPECT_FALSE(Parse(Run("--json light get").out)["attached"].asBool());
}

// With the program running, list answers from the program's attached interfaces, as info does.
TEST(ZandrictlOwner, ListAndInfoAgreeWithTheProgram) {
    // A DeviceOwner of the kind the running program passes in. Only the keyboard is attached and
    // one slot is reported connected; RunOnSession reports failure, and the notifications do
    // nothing.
    struct Owner : zandrictl::DeviceOwner {
        bool Attached(const std::string& family) override { return family == "keyboard"; }
        hid::proto::DeviceInfo Info(const std::string&) override { return {}; }
        void ProfileChanged(const std::string&) override {}
        bool RunOnSession(const std::string&, const std::function<void(devices::DeviceSession&)>&) override {
            return false;
        }
        void ProfileWritten(const std::string&) override {}
        void MacroAdded(const std::string&, const std::string&) override {}
        std::vector<devices::DeviceSlot> ConnectedSlots() override {
            std::vector<devices::DeviceSlot> slots = devices::MakeSlotList();
            slots[0].connected = 1;
            slots[0].path = "\\\\?\\hid#vid_ffff&pid_ffff&mi_01&col04#kb";
            return slots;
        }
    } owner;
    EXPECT_TRUE(zandrictl::GoesToProgram({"list"}));
    // With an owner, list and info answer from it, so each prints one entry, the keyboard.
    const zandrictl::Result list = zandrictl::Run({"--json", "list"}, &owner);
    ASSERT_EQ(list.code, zandrictl::kExitOk) << list.err;
    const Json::Value json = Parse(list.out);
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["family"].asString(), "keyboard");
    const zandrictl::Result info = zandrictl::Run({"--json", "info"}, &owner);
    ASSERT_EQ(info.code, zandrictl::kExitOk);
    EXPECT_EQ(Parse(info.out)[0]["family"].asString(), "keyboard");
}
