// zandrictl: the scripting side of the suite. It reads and changes the devices'
// settings through the same cores, backend and profile store as the program;
// --simulate serves the four emulated devices instead of the machine's hidraw nodes.
// While the program runs it owns the devices, so the commands that touch them go to
// it over its per-user socket and it applies them as if the user had clicked.
#include "ctl/ArgText.h"
#include "ctl/Ctl.h"
#include "emulator/VirtualHidBus.h"
#include "hid/HidBackend.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    bool simulate = false;
    for (const std::string& a : args) {
        if (a == "-h" || a == "--help") {
            std::fputs(zandrictl::UsageText().c_str(), stdout);
            return zandrictl::kExitOk;
        }
        if (a == "--simulate") {
            simulate = true;
            auto bus = std::make_shared<emu::VirtualHidBus>();
            bus->PlugAllFour();
            hid::SetBackend(bus);
        }
    }
    zandrictl::Result r;
    const zandrictl::Sent sent = simulate || !zandrictl::GoesToProgram(args) ? zandrictl::Sent::NoProgram
                                                                             : zandrictl::SendToProgram(args, 30000, r);
    if (sent == zandrictl::Sent::NoProgram) {
        r = zandrictl::Run(args);
        // The program may have started while this waited for the devices: it has them now.
        if (r.busy && !simulate && zandrictl::GoesToProgram(args)) {
            zandrictl::Result viaProgram;
            if (zandrictl::SendToProgram(args, 30000, viaProgram) == zandrictl::Sent::Answered) r = viaProgram;
        }
    } else if (sent == zandrictl::Sent::NoAnswer) {
        r = {zandrictl::kExitNoAnswer, "", "zandrictl: the running program did not answer\n"};
    }
    // Names come from files anyone may have made: they reach the terminal escaped (JSON escapes its own).
    const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
    std::fputs(json ? r.out.c_str() : zandrictl::PrintableText(r.out, true).c_str(), stdout);
    std::fputs(zandrictl::PrintableText(r.err, true).c_str(), stderr);
    return r.code;
}
