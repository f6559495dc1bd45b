// zandrictl: lists the supported Zandri interfaces present and reads their
// device information, through the same backend, parsers and table matching as
// the application. --simulate serves the four emulated devices instead.
// "auto" lists and edits the rules that switch a family's profile by themselves.
#include "autoswitch/AutoRules.h"
#include "devices/DeviceTables.h"
#include "emulator/VirtualHidBus.h"
#include "hid/HidChannel.h"
#include "hid/HidDevice.h"
#include "hid/HidrawBackend.h"
#include "platform/Folders.h"
#include "profiles/JsonFile.h"

#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitNothingFound = 1;
constexpr int kExitAccessDenied = 2;
constexpr int kExitUsage = 64;

struct Found {
    int slot;
    devices::DeviceSlot id;
};

const char* KindName(uint16_t kind) {
    switch (kind) {
    case devices::kKindKeyboard: return "keyboard";
    case devices::kKindMouse: return "mouse";
    case devices::kKindMousePad: return "mouse pad";
    case devices::kKindWirelessMouse: return "wireless mouse";
    case devices::kKindHeadset: return "headset";
    default: return "unknown";
    }
}

std::string FamilyName(const devices::DeviceSlot& s) {
    const int row = devices::FindOptionRow(s.vendorId, s.productId, s.kind, devices::kChannelCommand);
    return row < 0 ? std::string("?") : std::string(devices::DeviceOptionTable[row].familyName);
}

// True when a hidraw node behind path exists but this user may not open it.
bool AccessDenied(const std::string& path) {
    std::string node, name;
    if (!hid::HidrawBackend::SplitPath(path, node, name)) return false;
    return ::access(node.c_str(), R_OK | W_OK) != 0 && errno == EACCES;
}

void PrintAccessHelp() {
    std::fprintf(stderr,
                 "Permission denied opening the device. Install the udev rule that grants the logged-in user\n"
                 "access to the hidraw nodes:\n"
                 "  %s\n"
                 "(udev reads /usr/lib/udev/rules.d and /etc/udev/rules.d; copy it to /etc/udev/rules.d when\n"
                 "installed elsewhere), then run 'sudo udevadm control --reload' and replug the device.\n",
                 ZANDRI_UDEV_RULE_PATH);
}

// The discovery pass: stage 1 on the path, probe open, stage 2 on the opened identity.
std::vector<Found> Discover(bool& denied) {
    denied = false;
    std::vector<Found> found;
    auto slots = devices::MakeSlotList();
    CHidDevice lister;
    if (!lister.EnumerateHidPaths()) std::fprintf(stderr, "warning: HID enumeration was incomplete\n");
    while (const std::string* path = lister.NextHidPath()) {
        devices::DeviceSlot id = devices::IdentityFromPath(*path);
        if (!devices::MatchPathIdentity(id, slots)) continue;
        CHidDevice probe;
        if (!probe.OpenHidDevice(*path, hid::kOpenRead)) {
            if (AccessDenied(*path)) denied = true;
            std::fprintf(stderr, "cannot open %s\n", path->c_str());
            continue;
        }
        id.vendorId = probe.attributes.vendorId;
        id.productId = probe.attributes.productId;
        id.usagePage = probe.caps.UsagePage;
        id.usage = probe.caps.Usage;
        probe.CloseHidDevice();
        int slot = -1;
        if (devices::MatchOpenedIdentity(id, slots, slot)) found.push_back({slot, id});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.slot < b.slot; });
    return found;
}

void PrintHex(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) std::printf("%s%02x", i ? " " : "", bytes[i]);
    std::printf("\n");
}

int List(const std::vector<Found>& found) {
    std::printf("%-5s %-8s %-16s %-12s %s\n", "slot", "family", "kind", "channel", "path");
    for (const auto& f : found) {
        char kind[32], channel[32];
        std::snprintf(kind, sizeof kind, "%u (%s)", f.id.kind, KindName(f.id.kind));
        std::snprintf(channel, sizeof channel, "%u (%s)", f.id.channel,
                      f.id.channel == devices::kChannelSync ? "sync" : "command");
        std::printf("%-5d %-8s %-16s %-12s %s\n", f.slot, FamilyName(f.id).c_str(), kind, channel, f.id.path.c_str());
    }
    return kExitOk;
}

int Info(const std::vector<Found>& found, bool& denied) {
    int read = 0, commandInterfaces = 0;
    for (const auto& f : found) {
        if (f.id.channel != devices::kChannelCommand) continue;
        ++commandInterfaces;
        std::printf("slot %d  %s  %04x:%04x  %s\n", f.slot, FamilyName(f.id).c_str(), f.id.vendorId, f.id.productId,
                    f.id.path.c_str());
        CHidChannel ch;
        if (!ch.hid.OpenHidDevice(f.id.path, hid::kOpenReadWrite)) {
            if (AccessDenied(f.id.path)) denied = true;
            std::printf("  cannot open the command interface\n");
            continue;
        }
        ch.opened = true;
        hid::proto::DeviceInfo info;
        const int r = ch.ReadDeviceInfo(info);
        ch.opened = false;
        ch.hid.CloseHidDevice();
        if (r != hid::kCmdOk) {
            std::printf("  DeviceInfo not read (result %d)\n", r);
            continue;
        }
        ++read;
        std::printf("  DeviceInfo: ");
        PrintHex(info.bytes.data(), info.bytes.size());
        std::printf("  key count %u, macro memory %u bytes (%u x 128), DPI step %u, min DPI %u\n", info.keyCount(),
                    info.macroMemoryBytes(), info.macroMemoryUnits(), info.dpiStep(), info.minDpi());
    }
    if (commandInterfaces == 0) return kExitNothingFound;
    return read > 0 ? kExitOk : (denied ? kExitAccessDenied : kExitNothingFound);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: zandrictl [--simulate] list|info\n"
                 "       zandrictl auto list [--family F]\n"
                 "       zandrictl auto add [--family F] [--at N] process|focus NAME PROFILE\n"
                 "       zandrictl auto add [--family F] [--at N] gamemode PROFILE\n"
                 "       zandrictl auto remove [--family F] N\n"
                 "       zandrictl auto fallback [--family F] PROFILE|\"\"\n"
                 "  list        supported interfaces present (slot, kind, channel, path)\n"
                 "  info        device information of every attached command interface\n"
                 "  --simulate  serve the four emulated devices instead of the machine's hidraw nodes\n"
                 "  auto        the rules that switch a family's profile when a program runs, its window\n"
                 "              has the focus or the gamemode daemon is active; first rule first.\n"
                 "              F: mouse (default), keyboard, MousePad, HD. A process NAME with a \"/\"\n"
                 "              is an executable path. The running program picks the change up.\n");
    return kExitUsage;
}

// ---- auto: the profile rules of one family -------------------------------------

constexpr const char* kFamilies[] = {"mouse", "keyboard", "MousePad", "HD"};

std::vector<std::string> ProfileNames(const std::string& folder) {
    std::vector<std::string> names;
    const Json::Value list = profiles::ReadJson(folder + "ProfileList.ini");
    const Json::Value& items = profiles::Get(list, "profilelist");
    for (unsigned i = 0; i < profiles::JsonArraySize(items); ++i)
        names.push_back(profiles::JsonString(profiles::Get(items[i], "profilename")));
    return names;
}

// The profile as the list spells it, or nothing.
std::optional<std::string> FindProfile(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return n;
    return std::nullopt;
}

void PrintRules(const std::string& family, const autoswitch::LoadResult& loaded,
                const std::vector<std::string>& names) {
    std::printf(
        "%s: fallback %s\n", family.c_str(),
        loaded.set.fallback.empty() ? "(the profile before the rules)" : ("\"" + loaded.set.fallback + "\"").c_str());
    if (!loaded.message.empty()) std::printf("  warning: %s\n", loaded.message.c_str());
    int n = 0;
    for (const autoswitch::Rule& r : loaded.set.rules) {
        const bool broken = !FindProfile(names, r.profile);
        std::printf("  %d  %-8s  %-24s -> \"%s\"%s\n", ++n, autoswitch::ConditionName(r.when), r.match.c_str(),
                    r.profile.c_str(), broken ? "  (broken: no such profile, skipped)" : "");
    }
    if (n == 0) std::printf("  no rules\n");
}

bool ParseIndex(const std::string& text, size_t max, size_t& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno || !end || *end || v < 1 || static_cast<size_t>(v) > max) return false;
    out = static_cast<size_t>(v);
    return true;
}

int Auto(const std::vector<std::string>& args) {
    std::string family = "mouse";
    std::string at;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "--family" || args[i] == "--at") && i + 1 < args.size()) {
            (args[i] == "--family" ? family : at) = args[i + 1];
            ++i;
        } else {
            rest.push_back(args[i]);
        }
    }
    if (rest.empty() ||
        std::none_of(std::begin(kFamilies), std::end(kFamilies), [&](const char* f) { return family == f; }))
        return Usage();
    const std::string verb = rest[0];
    const std::string folder = platform::DeviceDataFolder(family);
    const std::string path = folder + autoswitch::kRulesFile;
    autoswitch::LoadResult loaded = autoswitch::LoadRules(path);
    const std::vector<std::string> names = ProfileNames(folder);

    if (verb == "list" && rest.size() == 1) {
        if (loaded.status == autoswitch::LoadStatus::Unreadable || loaded.status == autoswitch::LoadStatus::NotJson) {
            std::fprintf(stderr, "%s\n", loaded.message.c_str());
            return kExitNothingFound;
        }
        PrintRules(family, loaded, names);
        return kExitOk;
    }
    // Editing a file that did not load cleanly keeps the old one as ".bak" (SaveRules).
    autoswitch::RuleSet set = loaded.set;
    if (verb == "add" && rest.size() >= 3) {
        const std::optional<autoswitch::Condition> when = autoswitch::ConditionFromName(rest[1]);
        const bool gameMode = when == autoswitch::Condition::GameMode;
        if (!when || rest.size() != (gameMode ? 3u : 4u)) return Usage();
        autoswitch::Rule rule{*when, gameMode ? std::string() : rest[2], rest.back()};
        const std::optional<std::string> profile = FindProfile(names, rule.profile);
        if (!profile) {
            std::fprintf(stderr, "%s has no profile named \"%s\"\n", family.c_str(), rule.profile.c_str());
            return kExitNothingFound;
        }
        rule.profile = *profile;
        size_t index = set.rules.size() + 1;
        if (!at.empty() && !ParseIndex(at, set.rules.size() + 1, index)) return Usage();
        set.rules.insert(set.rules.begin() + static_cast<long>(index - 1), rule);
    } else if (verb == "remove" && rest.size() == 2) {
        size_t index = 0;
        if (!ParseIndex(rest[1], set.rules.size(), index)) {
            std::fprintf(stderr, "%s has no rule %s\n", family.c_str(), rest[1].c_str());
            return kExitNothingFound;
        }
        set.rules.erase(set.rules.begin() + static_cast<long>(index - 1));
    } else if (verb == "fallback" && rest.size() == 2) {
        const std::optional<std::string> profile = FindProfile(names, rest[1]);
        if (!rest[1].empty() && !profile) {
            std::fprintf(stderr, "%s has no profile named \"%s\"\n", family.c_str(), rest[1].c_str());
            return kExitNothingFound;
        }
        set.fallback = profile.value_or("");
    } else {
        return Usage();
    }
    if (!autoswitch::SaveRules(path, set)) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), errno ? std::strerror(errno) : "text is not UTF-8");
        return kExitAccessDenied;
    }
    loaded.set = set;
    loaded.message.clear();
    PrintRules(family, loaded, names);
    return kExitOk;
}

} // namespace

int main(int argc, char** argv) {
    bool simulate = false;
    std::string command;
    if (argc >= 2 && std::string(argv[1]) == "auto") return Auto(std::vector<std::string>(argv + 2, argv + argc));
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--simulate") simulate = true;
        else if (a == "-h" || a == "--help") return Usage(), kExitOk;
        else if (command.empty() && (a == "list" || a == "info")) command = a;
        else return Usage();
    }
    if (command.empty()) return Usage();

    if (simulate) {
        auto bus = std::make_shared<emu::VirtualHidBus>();
        bus->PlugAllFour();
        hid::SetBackend(bus);
    }

    bool denied = false;
    const auto found = Discover(denied);
    if (found.empty()) {
        if (denied) {
            PrintAccessHelp();
            return kExitAccessDenied;
        }
        std::fprintf(stderr, "No supported Zandri device found.\n");
        return kExitNothingFound;
    }
    const int rc = command == "list" ? List(found) : Info(found, denied);
    if (denied) PrintAccessHelp();
    if (rc == kExitNothingFound) std::fprintf(stderr, "No supported Zandri device answered.\n");
    return rc;
}
