// zandri_uhid: the emulated devices as real kernel HID devices (needs /dev/uhid, so root).
// Commands on standard input, one per line, one answer line each on standard output
// ("ok ..." or "error ..."); what happens by itself (a timetable step, a device that
// vanished) is told on standard error.
#include "emulator/Models.h"
#include "emulator/uhid/UhidBridge.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Printed to standard output for --help, and to standard error with usage errors.
constexpr const char* kUsage =
    "usage: zandri_uhid [--script=TIMETABLE] DEVICE...\n"
    "  DEVICE     mouse, keyboard, pad or hd (the words of --simulate), optionally\n"
    "             NAME=FAMILY to bridge a second one, and @VVVV:PPPP after the keyboard\n"
    "             for another vendor and product id (foreign=keyboard@1234:5678)\n"
    "  --script   plug and unplug on a timetable: 500:unplug:mouse;1500:plug:mouse\n"
    "commands on standard input:\n"
    "  list | plug NAME | unplug NAME | unplug-after NAME N (vanish when report N+1 arrives)\n"
    "  config NAME OFFSET LENGTH | keymap NAME BANK OFFSET LENGTH   (memory, in hex)\n"
    "  count NAME frames|chip|requests [COMMAND] | script TIMETABLE | quit\n";

// The stop event's descriptor, set before the handlers are installed so that a signal always has
// somewhere to write.
int g_stopFd = -1;

// Only calls write(), which may be used inside a signal handler; writing a 64-bit 1 to the stop
// descriptor wakes the bridge's poll, which then finds the stop event set.
void OnSignal(int) {
    const uint64_t one = 1;
    ssize_t r = ::write(g_stopFd, &one, sizeof one);
    (void)r;
}

// Two lowercase hex digits per byte with no separator; e.g. {0x0a, 0xff} gives "0aff". The buffer
// holds two digits and the NUL.
std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x", v);
        out += b;
    }
    return out;
}

// Base 0 accepts decimal, 0x hex and leading-zero octal. The whole text must be consumed without
// overflow, and the value must lie in 0..max.
bool Number(const std::string& text, long max, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 0);
    return !*end && !errno && value >= 0 && value <= max;
}

// E.g. "foreign=keyboard@1234:5678" gives name "foreign", family "keyboard" and identity
// "1234:5678", so a keyboard with vendor 0x1234 and product 0x5678.
std::shared_ptr<emu::DeviceModel> MakeModel(const std::string& spec, std::string& name, std::string& error) {
    std::string family = spec;
    const size_t eq = spec.find('=');
    if (eq != std::string::npos) {
        name = spec.substr(0, eq);
        family = spec.substr(eq + 1);
    }
    std::string identity;
    const size_t at = family.find('@');
    if (at != std::string::npos) {
        identity = family.substr(at + 1);
        family = family.substr(0, at);
    }
    for (const auto& f : emu::EmulatedFamilies()) {
        bool match = false;
        // Empty words never match.
        for (auto w : f.words) match = match || (!w.empty() && w == family);
        if (!match) continue;
        // Without NAME=, the device takes the family's first word as its name.
        if (eq == std::string::npos) name = f.words[0];
        if (identity.empty()) return f.make();
        long vid = 0, pid = 0;
        const size_t colon = identity.find(':');
        // The digits get a "0x" prefix, so "1234" reads as hex. Only a keyboard with exactly
        // VVVV:PPPP, each part in 0..0xFFFF, is accepted.
        if (f.familyName != "keyboard" || colon == std::string::npos ||
            !Number("0x" + identity.substr(0, colon), 0xFFFF, vid) ||
            !Number("0x" + identity.substr(colon + 1), 0xFFFF, pid)) {
            error = "only the keyboard takes another identity, as @VVVV:PPPP: " + spec;
            return nullptr;
        }
        return emu::MakeKeyboard(static_cast<uint16_t>(vid), static_cast<uint16_t>(pid));
    }
    error = "unknown device " + spec;
    return nullptr;
}

// Splits the line on whitespace and returns one answer line, or an empty string for a blank line
// so main prints nothing. quit, list and script need no device; every other verb looks up its
// device first, so an unknown name is reported before the verb is checked.
std::string Run(emu::uhid::Bridge& bridge, const std::string& line, bool& quit) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) return "";
    std::string error;
    const std::string& verb = w[0];
    if (verb == "quit") {
        quit = true;
        return "ok";
    }
    if (verb == "list") {
        std::string out = "ok";
        for (const auto& n : bridge.Names()) out += " " + n + (bridge.IsPlugged(n) ? ":plugged" : ":unplugged");
        return out;
    }
    if (verb == "script") {
        std::vector<emu::uhid::TimetableStep> steps;
        if (w.size() != 2 || !emu::uhid::ParseTimetable(w[1], steps)) return "error bad timetable";
        return bridge.Schedule(steps, error) ? "ok" : "error " + error;
    }
    if (w.size() < 2) return "error missing device name";
    auto model = bridge.Model(w[1]);
    if (!model) return "error no device called " + w[1];
    long a = 0, b = 0, c = 0;
    if (verb == "plug" && w.size() == 2) return bridge.Plug(w[1], error) ? "ok" : "error " + error;
    if (verb == "unplug" && w.size() == 2) return bridge.Unplug(w[1], error) ? "ok" : "error " + error;
    if (verb == "unplug-after" && w.size() == 3 && Number(w[2], 1000000, a)) {
        model->UnplugAfterReports(static_cast<int>(a));
        return "ok";
    }
    // The offset is at most kConfigSize and the length at most what remains after it, so offset
    // plus length never passes the end of the configuration.
    if (verb == "config" && w.size() == 4 && Number(w[2], emu::DeviceModel::kConfigSize, a) &&
        Number(w[3], emu::DeviceModel::kConfigSize - a, b))
        return "ok " + Hex(model->Config(static_cast<size_t>(a), static_cast<size_t>(b)));
    // The bank is 0 or 1; the offset and length are bounded like config, so the copied range stays
    // inside the bank.
    if (verb == "keymap" && w.size() == 5 && Number(w[2], 1, a) && Number(w[3], emu::DeviceModel::kKeyMapBankSize, b) &&
        Number(w[4], emu::DeviceModel::kKeyMapBankSize - b, c)) {
        const auto bank = model->KeyMap(static_cast<int>(a));
        return "ok " + Hex(std::vector<uint8_t>(bank.begin() + b, bank.begin() + b + c));
    }
    if (verb == "count" && w.size() >= 3) {
        if (w[2] == "frames" && w.size() == 3) return "ok " + std::to_string(model->FrameChunks());
        if (w[2] == "chip" && w.size() == 3) return "ok " + std::to_string(model->ChipReports());
        if (w[2] == "requests" && w.size() <= 4) {
            // An optional command code in 0..0xFF; without one, -1 is passed.
            if (w.size() == 4 && !Number(w[3], 0xFF, a)) return "error bad command code";
            return "ok " + std::to_string(model->Requests(w.size() == 4 ? static_cast<int>(a) : -1).size());
        }
    }
    return "error bad command: " + line;
}

} // namespace

int main(int argc, char** argv) {
    std::string script;
    std::vector<std::string> specs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // 9 is the length of "--script=", so the rest of the argument is the timetable.
        if (arg.rfind("--script=", 0) == 0) script = arg.substr(9);
        else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "unknown option " << arg << "\n" << kUsage;
            return 2;
        } else specs.push_back(arg);
    }
    if (specs.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    std::vector<emu::uhid::TimetableStep> steps;
    // An empty script parses to no steps.
    if (!emu::uhid::ParseTimetable(script, steps)) {
        std::cerr << "bad timetable: " << script << "\n";
        return 2;
    }

    platform::Event stop(true);
    g_stopFd = stop.Fd();
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, writing to a closed output pipe fails with EPIPE instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    emu::uhid::Bridge bridge;
    for (const auto& spec : specs) {
        std::string name, error;
        auto model = MakeModel(spec, name, error);
        if (!model) {
            std::cerr << error << "\n";
            return 2;
        }
        model->SetWireLogLimit(4096); // it may stream frames for hours
        // A bad device word exits 2 as a usage error; failing to create the kernel device exits 1.
        if (!bridge.Add(name, model, error)) {
            std::cerr << error << "\n";
            return 1;
        }
    }
    std::string error;
    // Scheduled only after every device is added, because Schedule rejects unknown names.
    if (!bridge.Schedule(steps, error)) {
        std::cerr << error << "\n";
        return 2;
    }
    // Flushed at once, so a driver reading standard output knows every device is plugged.
    std::cout << "ready" << std::endl;

    std::string buffered;
    bool quit = false, inputOpen = true;
    while (!quit) {
        // Notes are printed before each wait, so whatever the last Poll did shows before the
        // process blocks again.
        for (const auto& note : bridge.TakeNotes()) std::cerr << note << std::endl;
        const auto r = bridge.Poll(-1, &stop, inputOpen ? STDIN_FILENO : -1);
        if (r == emu::uhid::Bridge::PollResult::Stopped || r == emu::uhid::Bridge::PollResult::Failed) break;
        // Served and TimedOut just loop back to print notes and poll again.
        if (r != emu::uhid::Bridge::PollResult::ExtraReady) continue;
        char chunk[512];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // End of file or a read error means standard input is no longer watched.
        if (n <= 0) {
            inputOpen = false; // keep serving until a signal, as a daemon would
            continue;
        }
        buffered.append(chunk, static_cast<size_t>(n));
        // Only complete lines are run; a partial line stays buffered until its newline arrives.
        for (size_t eol; (eol = buffered.find('\n')) != std::string::npos;) {
            const std::string line = buffered.substr(0, eol);
            buffered.erase(0, eol + 1);
            const std::string answer = Run(bridge, line, quit);
            if (!answer.empty()) std::cout << answer << std::endl;
            // Lines after quit are not run.
            if (quit) break;
        }
    }
    // Notes from the last pass are printed; returning then destroys the bridge, which destroys
    // every plugged kernel device.
    for (const auto& note : bridge.TakeNotes()) std::cerr << note << std::endl;
    return 0;
}
