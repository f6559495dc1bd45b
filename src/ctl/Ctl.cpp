/*
 * Carries out every zandrictl command. Run parses the arguments into a Ctx, checks the family and
 * dispatches to one handler per command. Each handler ends through Ctx::Fail or Ctx::Done, which
 * fill the Result with an exit code, output (text or a single JSON line) and error text. Commands
 * that touch a device take one of two paths. Without an owner, the tool takes the device lock,
 * discovers the hidraw interfaces and opens its own session. With an owner (inside the program),
 * OnSession runs the work on the program's session. The second half carries commands to the
 * program over a Unix socket: each request and each reply is one JSON line.
 */
#include "ctl/Ctl.h"

#include "autoswitch/AutoRules.h"
#include "ctl/ArgText.h"
#include "ctl/KeyArgs.h"
#include "devices/DeviceTables.h"
#include "devices/FamilyDescriptor.h"
#include "devices/keyboard/KeyboardConfig.h"
#include "devices/keyboard/KeyboardSequences.h"
#include "devices/lighting/LightTables.h"
#include "devices/lighting/MusicEffects.h"
#include "devices/mouse/MouseConfig.h"
#include "devices/mouse/MouseSequences.h"
#include "devices/pad/PadBlock.h"
#include "devices/session/DeviceSession.h"
#include "hid/HidDevice.h"
#include "hid/HidrawBackend.h"
#include "keycodes/KeyAssignmentCodec.h"
#include "macros/MacroStore.h"
#include "platform/Autostart.h"
#include "platform/Folders.h"
#include "platform/RuntimeDir.h"
#include "profiles/JsonFile.h"
#include "profiles/ProfileData.h"
#include "profiles/ProfileList.h"

#include <fcntl.h>
#include <json/json.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#ifndef ZANDRI_UDEV_RULE_PATH
#define ZANDRI_UDEV_RULE_PATH "/usr/lib/udev/rules.d/70-zandri.rules"
#endif

namespace zandrictl {
namespace {

// ---- output ---------------------------------------------------------------------

std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf cuts the result to 1023 characters and still terminates it, so a longer line comes
// back shortened, never overrunning buf.
std::string Fmt(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

std::string JsonText(const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    b["emitUTF8"] = true;
    return Json::writeString(b, v) + "\n";
}

// A repeated option keeps its last value, because map assignment overwrites the earlier one.
struct Options {
    bool json = false;
    std::map<std::string, std::string> values; // --family, --at, --effect ...
    std::vector<std::string> words; // the command and its positional arguments
};

// owner is set only when the command runs inside the program, which holds the devices. Handlers
// test it to choose between the program's view and their own discovery.
struct Ctx {
    Options opt;
    Result r;
    DeviceOwner* owner = nullptr;

    // Errors append to err, so a warning written earlier stays with them. With --json, out is
    // replaced by one object holding the message and the exit code. The code is returned so
    // handlers can write "return c.Fail(...)". Callers test results with "if (x) return c.r.code",
    // which relies on kExitOk being 0, as the usage text's "0 done" says.
    int Fail(int code, const std::string& message) {
        r.code = code;
        r.err += "zandrictl: " + message + "\n";
        if (opt.json) {
            Json::Value v;
            v["error"] = message;
            v["exit"] = code;
            r.out = JsonText(v);
        }
        return code;
    }
    int Done(const Json::Value& json, const std::string& text) {
        r.out += opt.json ? JsonText(json) : text;
        return r.code = kExitOk;
    }
    // For example, Value("family", "mouse") gives "mouse" when no --family was given.
    std::string Value(const std::string& name, const std::string& fallback = "") const {
        auto it = opt.values.find(name);
        return it == opt.values.end() ? fallback : it->second;
    }
};

// Options that take a value; every other "--x" is a bad argument.
const std::set<std::string> kValueOptions = {"family", "at",         "effect", "colour",
                                             "color",  "brightness", "speed",  "direction"};

// Options may stand anywhere among the words. A value is taken as it comes, even when it begins
// with "--": "--at --json" sets at to "--json". "-h" and a bare "--" are words. The split into
// words must match AbsoluteArgPaths, so the file word it rewrites before sending is the one the
// handlers read.
bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& why) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            o.json = true;
        } else if (a == "--simulate") {
            // the caller has chosen the backend
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            const std::string name = a.substr(2);
            if (!kValueOptions.count(name)) return why = "unknown option " + a, false;
            if (i + 1 >= args.size()) return why = a + " needs a value", false;
            o.values[name == "color" ? "colour" : name] = args[++i];
        } else {
            o.words.push_back(a);
        }
    }
    return true;
}

// strtol must use the whole text. "12abc", "" and values beyond long (errno ERANGE) are refused,
// and so is anything outside low..high, both ends included. out is only written on success.
bool ParseInt(const std::string& text, long low, long high, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno || !end || *end || v < low || v > high) return false;
    out = v;
    return true;
}

// The family a name on the command line stands for; every family name in Ctx is canonical.
const devices::FamilyDescriptor& Fam(const std::string& family) {
    // An unknown name falls back to the first family instead of null, so callers can bind a
    // reference. Run refuses unknown --family values before any handler runs.
    const devices::FamilyDescriptor* f = devices::FindFamily(family);
    return f ? *f : *devices::Families().front();
}

// ---- discovery ------------------------------------------------------------------

struct Found {
    int slot;
    devices::DeviceSlot id;
};

// For example, a family's receiver kind is shown as "wireless " followed by the family's kind
// name.
std::string KindName(uint16_t kind) {
    const devices::FamilyDescriptor* f = devices::FamilyOfKind(kind);
    if (!f) return "unknown";
    return std::string(kind == f->receiverKind ? "wireless " : "") + std::string(f->kindName);
}

std::string FamilyName(const devices::DeviceSlot& s) {
    const devices::FamilyDescriptor* f = devices::FamilyOfKind(s.kind);
    return f ? std::string(f->name) : std::string("?");
}

// True when a hidraw node behind path exists but this user may not open it.
bool AccessDenied(const std::string& path) {
    std::string node, name;
    if (!hid::HidrawBackend::SplitPath(path, node, name)) return false;
    return ::access(node.c_str(), R_OK | W_OK) != 0 && errno == EACCES;
}

std::string AccessHelp() {
    return Fmt(
        "permission denied opening the device; install the udev rule %s (into /etc/udev/rules.d when "
        "installed elsewhere), run 'sudo udevadm control --reload' and replug the device",
        ZANDRI_UDEV_RULE_PATH);
}

// The discovery pass: stage 1 on the path, probe open, stage 2 on the opened identity.
std::vector<Found> Discover(Ctx& c, bool& denied) {
    denied = false;
    std::vector<Found> found;
    const devices::InterfaceTable table = devices::AllInterfaces();
    auto slots = devices::MakeSlotList(table);
    CHidDevice lister;
    // An incomplete enumeration is only a warning on err: the paths it did list are still tried.
    if (!lister.EnumerateHidPaths()) c.r.err += "zandrictl: warning: HID enumeration was incomplete\n";
    while (const std::string* path = lister.NextHidPath()) {
        // Stage 1 matches the identity the path alone gives, so interfaces of other devices are
        // never opened.
        devices::DeviceSlot id = devices::IdentityFromPath(*path);
        if (!devices::MatchPathIdentity(id, slots, table)) continue;
        CHidDevice probe;
        // When a probe cannot be opened, discovery still goes on to the other paths. Permission
        // failures are remembered so a command that finds nothing can point to the udev rule.
        if (!probe.OpenHidDevice(*path, hid::kOpenRead)) {
            if (AccessDenied(*path)) denied = true;
            continue;
        }
        // Stage 2 needs the ids and usage that only the opened device reports. The probe is closed
        // again before matching, so discovery leaves nothing open.
        id.vendorId = probe.attributes.vendorId;
        id.productId = probe.attributes.productId;
        id.usagePage = probe.caps.UsagePage;
        id.usage = probe.caps.Usage;
        probe.CloseHidDevice();
        int slot = -1;
        if (devices::MatchOpenedIdentity(id, slots, slot, table)) found.push_back({slot, id});
    }
    // Sorting by slot gives list and info a stable order, and OpenDevice picks the lowest matching
    // slot.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.slot < b.slot; });
    return found;
}

std::string Hex(const uint8_t* bytes, size_t n) {
    std::string s;
    // For example, the bytes 0x01 0xa0 give "01 a0".
    for (size_t i = 0; i < n; ++i) s += Fmt("%s%02x", i ? " " : "", bytes[i]);
    return s;
}

int List(Ctx& c) {
    bool denied = false;
    std::vector<Found> found;
    // Inside the program, a slot's number is its index in ConnectedSlots, and only connected slots
    // are shown. Without the program, discovery probes the bus without taking the device lock.
    if (c.owner) {
        // The program holds the devices: its slots are what is attached.
        const std::vector<devices::DeviceSlot> slots = c.owner->ConnectedSlots();
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].connected) found.push_back({static_cast<int>(i), slots[i]});
    } else {
        found = Discover(c, denied);
    }
    // Denied only decides the message when nothing was found. If some device was found, a denied
    // one is left out without a word.
    if (found.empty())
        return denied ? c.Fail(kExitDenied, AccessHelp()) : c.Fail(kExitNoDevice, "no supported Zandri device found");
    Json::Value json(Json::arrayValue);
    std::string text = Fmt("%-5s %-8s %-16s %-12s %s\n", "slot", "family", "kind", "channel", "path");
    for (const auto& f : found) {
        const bool sync = f.id.channel == devices::kChannelSync;
        text += Fmt("%-5d %-8s %-16s %-12s %s\n", f.slot, FamilyName(f.id).c_str(),
                    Fmt("%u (%s)", f.id.kind, KindName(f.id.kind).c_str()).c_str(),
                    Fmt("%u (%s)", f.id.channel, sync ? "sync" : "command").c_str(), f.id.path.c_str());
        Json::Value e;
        e["slot"] = f.slot;
        e["family"] = FamilyName(f.id);
        e["kind"] = f.id.kind;
        e["channel"] = sync ? "sync" : "command";
        e["path"] = f.id.path;
        json.append(e);
    }
    return c.Done(json, text);
}

// An open command channel, closed again on the way out.
constexpr int kLockWaitMs = 5000;

int Busy(Ctx& c) {
    // busy is set besides the code, so the caller can tell a lock that was never given from a
    // device that did not answer. Both use kExitNoAnswer.
    c.r.busy = true;
    return c.Fail(kExitNoAnswer, "the program or another zandrictl kept the devices busy");
}

struct OpenChannel {
    DeviceLock lock; // released after the session is closed
    devices::DeviceSession session; // the tool's own; with the program running, the program's is used
    Found found{};
    // Close runs in the destructor body, before any member is destroyed, so the device is closed
    // while the lock is still held.
    ~OpenChannel() { session.Close(); }
};

// Runs a device sequence on the family's session: the tool's own, or, with the program
// running, the program's, after what the program queued for the device before. False when
// the program's device went away meanwhile.
bool OnSession(Ctx& c, OpenChannel& oc, const std::string& family,
               const std::function<void(devices::DeviceSession&)>& sequence) {
    // Without the program, the sequence runs on oc.session, which OpenDevice must have opened
    // first. Callers turn a false result into kCmdReadFailed.
    if (!c.owner) {
        sequence(oc.session);
        return true;
    }
    return c.owner->RunOnSession(family, sequence);
}

// The program's devices as it knows them.
int OwnerInfo(Ctx& c) {
    Json::Value json(Json::arrayValue);
    std::string text;
    // Families are listed in Families() order, and only those the program reports as attached.
    // DeviceInfo comes from the program through Info rather than from a read made here.
    for (const devices::FamilyDescriptor* f : devices::Families()) {
        const std::string family(f->name);
        if (!c.owner->Attached(family)) continue;
        const hid::proto::DeviceInfo info = c.owner->Info(family);
        text += family + "\n  DeviceInfo: " + Hex(info.bytes.data(), info.bytes.size()) + "\n";
        Json::Value e;
        e["family"] = family;
        e["deviceInfo"] = Hex(info.bytes.data(), info.bytes.size());
        json.append(e);
    }
    if (json.empty()) return c.Fail(kExitNoDevice, "no supported Zandri device found");
    return c.Done(json, text);
}

int Info(Ctx& c) {
    if (c.owner) return OwnerInfo(c);
    // The lock is held across discovery and every ReadInfo, so neither the program nor another
    // zandrictl talks to the devices meanwhile.
    DeviceLock lock;
    if (!lock.Take(kLockWaitMs)) return Busy(c);
    bool denied = false;
    const auto found = Discover(c, denied);
    int read = 0, commandInterfaces = 0;
    Json::Value json(Json::arrayValue);
    std::string text;
    for (const auto& f : found) {
        // Only command interfaces are opened. Sync interfaces are left out of the output too.
        if (f.id.channel != devices::kChannelCommand) continue;
        ++commandInterfaces;
        text += Fmt("slot %d  %s  %04x:%04x  %s\n", f.slot, FamilyName(f.id).c_str(), f.id.vendorId, f.id.productId,
                    f.id.path.c_str());
        Json::Value e;
        e["slot"] = f.slot;
        e["family"] = FamilyName(f.id);
        e["vendorId"] = Fmt("%04x", f.id.vendorId);
        e["productId"] = Fmt("%04x", f.id.productId);
        e["path"] = f.id.path;
        // The same session the other commands open; it closes with the loop's turn.
        const devices::FamilyDescriptor* served = devices::FamilyOfKind(f.id.kind);
        devices::DeviceSession session(served);
        // The second argument is true when this interface's kind is its family's receiver kind, as
        // in OpenDevice.
        if (!session.Open(f.id.path, served && served->receiverKind == f.id.kind)) {
            if (AccessDenied(f.id.path)) denied = true;
            text += "  cannot open the command interface\n";
            json.append(e);
            continue;
        }
        const int r = session.ReadInfo();
        const hid::proto::DeviceInfo& info = session.Info();
        if (r != hid::kCmdOk) {
            text += Fmt("  DeviceInfo not read (result %d)\n", r);
            json.append(e);
            continue;
        }
        ++read;
        text += "  DeviceInfo: " + Hex(info.bytes.data(), info.bytes.size()) + "\n";
        text += Fmt("  key count %u, macro memory %u bytes (%u x 128), DPI step %u, min DPI %u\n", info.keyCount(),
                    info.macroMemoryBytes(), info.macroMemoryUnits(), info.dpiStep(), info.minDpi());
        e["deviceInfo"] = Hex(info.bytes.data(), info.bytes.size());
        e["keyCount"] = info.keyCount();
        e["macroMemoryBytes"] = info.macroMemoryBytes();
        e["dpiStep"] = info.dpiStep();
        e["minDpi"] = info.minDpi();
        json.append(e);
    }
    // Success needs at least one DeviceInfo read. Interfaces that failed still appear, with a note
    // in the text and a JSON entry without deviceInfo. When nothing worked, a denied open wins
    // over both "not found" and "did not answer".
    if (commandInterfaces == 0)
        return denied ? c.Fail(kExitDenied, AccessHelp()) : c.Fail(kExitNoDevice, "no supported Zandri device found");
    if (read == 0)
        return denied ? c.Fail(kExitDenied, AccessHelp())
                      : c.Fail(kExitNoAnswer, "no supported Zandri device answered");
    return c.Done(json, text);
}

// ---- families, the profile store and the device ------------------------------------

int FamilyKind(const std::string& family) { return Fam(family).kinds[0]; }

std::string DefaultDataFile(const std::string& family) { return platform::DefaultDataFolder() + family + ".Json"; }

// The kind and the folders must be set before InitProfiles reads the profile list.
void OpenStore(const std::string& family, profiles::CProfileListStore& store) {
    store.SetDeviceKind(FamilyKind(family));
    store.SetFolders(platform::DeviceDataFolder(family), DefaultDataFile(family));
    store.InitProfiles();
}

// The profile of the family's selected profile, loaded as the window loads it.
template <class Data>
void LoadSelected(const std::string& family, const profiles::CProfileListStore& store, Data& data) {
    // Device index 0 is used, and the profile path is the selected one, so Load reads what the
    // window would load for the first device.
    data.SetDefaultDataPath(DefaultDataFile(family));
    data.SetProfilePath(store.SelectedProfilePath());
    data.SetDeviceIndex(0);
    data.Load(data.GetProfilePath());
}

// The command interface of the family's first attached device, opened for writing.
int OpenDevice(Ctx& c, const std::string& family, OpenChannel& oc) {
    // With the program running, no lock is taken and nothing is opened: OnSession later uses the
    // program's session, so only attachment is checked.
    if (c.owner) return c.owner->Attached(family) ? kExitOk : c.Fail(kExitNoDevice, "no " + family + " attached");
    if (!oc.lock.Take(kLockWaitMs)) return Busy(c);
    bool denied = false;
    const auto found = Discover(c, denied);
    // The first command interface of the family, in slot order, is opened. If that open fails, the
    // command fails without trying a later interface of the same family.
    for (const auto& f : found) {
        if (f.id.channel != devices::kChannelCommand || FamilyName(f.id) != family) continue;
        oc.session.SetFamily(&Fam(family));
        const devices::FamilyDescriptor* served = devices::FamilyOfKind(f.id.kind);
        if (!oc.session.Open(f.id.path, served && served->receiverKind == f.id.kind)) {
            if (AccessDenied(f.id.path)) return c.Fail(kExitDenied, AccessHelp());
            return c.Fail(kExitNoAnswer, "cannot open the " + family + "'s command interface");
        }
        oc.found = f;
        return kExitOk;
    }
    if (denied) return c.Fail(kExitDenied, AccessHelp());
    return c.Fail(kExitNoDevice, "no " + family + " attached");
}

int NoAnswer(Ctx& c, const std::string& family, int result,
             const std::string& unwritten = "the profile keeps the new value") {
    return c.Fail(kExitNoAnswer,
                  Fmt("the %s did not answer (result %d); %s", family.c_str(), result, unwritten.c_str()));
}

// The lighting record of the profile (the mouse: its whole configuration), written as the
// family's block.
int WriteLightBlock(Ctx& c, OpenChannel& oc, const std::string& family, profiles::CBasicProfiledata& profile) {
    // The raw device result is returned, and callers turn anything but kCmdOk into NoAnswer. A
    // session the program lost counts as kCmdReadFailed.
    int result = hid::kCmdReadFailed;
    if (!OnSession(c, oc, family, [&](devices::DeviceSession& s) { result = s.WriteLightBlock(profile); }))
        result = hid::kCmdReadFailed;
    // The window shows what the files now hold, as the device runs it.
    if (c.owner) c.owner->ProfileWritten(family);
    return result;
}

// Macros, then the key map over the one read from the device (mouse or keyboard): keys
// name macros by their place in the image, so the keys wait for the macros to go in.
// previous: the key list the device was last given. mustReach: a key whose slot must be
// found, or nothing is written. kExitOk, or the failure told with `unwritten` after it.
int WriteKeysAndMacros(Ctx& c, OpenChannel& oc, const std::string& family,
                       const std::vector<profiles::KeyAssignment>& keys,
                       const std::vector<profiles::KeyAssignment>& previous, std::optional<size_t> mustReach,
                       const std::string& unwritten) {
    devices::KeysWriteResult r{devices::KeysWrite::NoAnswer, hid::kCmdReadFailed};
    // The macros written with the keys are read from the family's data folder.
    const std::string folder = platform::DeviceDataFolder(family);
    if (!OnSession(c, oc, family,
                   [&](devices::DeviceSession& s) { r = s.WriteKeysAndMacros(keys, previous, mustReach, folder); }))
        r = {devices::KeysWrite::NoAnswer, hid::kCmdReadFailed};
    if (c.owner) c.owner->ProfileWritten(family);
    switch (r.outcome) {
    case devices::KeysWrite::Written: return kExitOk;
    case devices::KeysWrite::NoAnswer: return NoAnswer(c, family, r.detail, unwritten);
    case devices::KeysWrite::SlotUnknown:
        return c.Fail(kExitFailed, Fmt("the %s's key map shows neither the key's factory function nor its last one, so "
                                       "its slot is unknown; %s",
                                       family.c_str(), unwritten.c_str()));
    case devices::KeysWrite::MacrosTooLarge:
        return c.Fail(kExitFailed, Fmt("the %s's macros do not fit its memory (%d steps too many); %s", family.c_str(),
                                       r.detail, unwritten.c_str()));
    }
    // This is reached only for an outcome value that the switch above does not list.
    return c.Fail(kExitFailed, unwritten);
}

std::unique_ptr<profiles::CBasicProfiledata> MakeProfileData(const std::string& family) {
    // Each family has its own profile data type, built through the device session's factory.
    return devices::DeviceSession::MakeProfileData(Fam(family));
}

// Whether a device of the family is attached: the window's word, or a look at the bus.
bool FamilyAttached(Ctx& c, const std::string& family) {
    if (c.owner) return c.owner->Attached(family);
    // Without the program, this runs a full read-only discovery, without the device lock.
    bool denied = false;
    for (const Found& f : Discover(c, denied))
        if (f.id.channel == devices::kChannelCommand && FamilyName(f.id) == family) return true;
    return false;
}

// get commands print the selected profile's values, which an attached device runs; say so
// when none is attached.
void NoteSource(Ctx& c, const std::string& family, Json::Value& json) {
    // The note goes to err, so plain output holds only the values. JSON output carries the same
    // facts in source and attached.
    const bool attached = FamilyAttached(c, family);
    json["source"] = "profile";
    json["attached"] = attached;
    if (!attached) c.r.err += "zandrictl: the selected profile's values; no " + family + " is attached\n";
}

// ---- profile ----------------------------------------------------------------------

int ProfileCmd(Ctx& c, const std::string& family) {
    const auto& w = c.opt.words;
    // The store is opened for every verb, including export and import, before the verb is looked
    // at.
    if (w.size() < 2) return c.Fail(kExitUsage, "profile needs list, show, apply, export, import or reset");
    const std::string& verb = w[1];
    profiles::CProfileListStore store;
    OpenStore(family, store);

    // The named profile, or the selected one when the name is left out.
    auto pick = [&](size_t at, int& index) -> int {
        // A missing name means the selected profile. A name not in the list fails with
        // kExitFailed, and that code is what pick returns.
        index = store.GetSelectedIndex();
        if (w.size() > at) {
            index = store.IndexOf(w[at]);
            if (index < 0) return c.Fail(kExitFailed, family + " has no profile named \"" + w[at] + "\"");
        }
        return kExitOk;
    };
    auto entryJson = [&](int i) {
        Json::Value e;
        e["name"] = store.Names()[static_cast<size_t>(i)];
        e["selected"] = i == store.GetSelectedIndex();
        return e;
    };

    // The selected profile is marked with "*" in the text and with "selected" in the JSON.
    if (verb == "list" && w.size() == 2) {
        Json::Value json;
        json["family"] = family;
        json["profiles"] = Json::arrayValue;
        std::string text;
        for (int i = 0; i < store.Count(); ++i) {
            json["profiles"].append(entryJson(i));
            text += Fmt("%s %s\n", i == store.GetSelectedIndex() ? "*" : " ", store.Names()[size_t(i)].c_str());
        }
        return c.Done(json, text);
    }
    int index = -1;
    if (verb == "show" && w.size() <= 3) {
        if (pick(2, index)) return c.r.code;
        // The list file may have changed since it was read: never index past it.
        const std::vector<profiles::ProfileEntry> entries = store.ReadEntries();
        if (index < 0 || static_cast<size_t>(index) >= entries.size())
            return c.Fail(kExitFailed, "the profile list of the " + family + " changed; try again");
        const std::string path = store.ProfilePath(entries[size_t(index)].id);
        auto data = MakeProfileData(family);
        data->SetDefaultDataPath(DefaultDataFile(family));
        data->Load(path); // a profile without settings gets the family's defaults, as in the window
        // The output is the profile file as stored on disk, read again as JSON.
        const Json::Value file = profiles::ReadJson(path);
        if (!file.isObject()) return c.Fail(kExitFailed, "cannot read " + path);
        Json::Value json = entryJson(index);
        json["family"] = family;
        json["profile"] = file;
        return c.Done(json, file.toStyledString());
    }
    if (verb == "apply" && w.size() == 3) {
        // The device is opened before the selection changes, so a device that is absent or busy
        // leaves the selected profile as it was.
        if (pick(2, index)) return c.r.code;
        OpenChannel oc;
        if (OpenDevice(c, family, oc)) return c.r.code;
        auto data = MakeProfileData(family);
        LoadSelected(family, store, *data);
        // The key list of the profile selected so far stands for what the device was last given.
        // WriteKeysAndMacros needs it to find the slots of the keys.
        const std::vector<profiles::KeyAssignment> previous = data->GetKeyList();
        store.SelectProfile(index);
        // A fresh object is built, so no value of the previous profile can remain in the data
        // about to be written.
        data = MakeProfileData(family);
        LoadSelected(family, store, *data);
        const std::string unwritten =
            "\"" + store.Names()[size_t(index)] + "\" is selected but not written to the device";
        // From here on the new profile is selected even if a write fails, which is what the
        // unwritten message tells the user.
        const int result = WriteLightBlock(c, oc, family, *data);
        if (result != hid::kCmdOk) return NoAnswer(c, family, result, unwritten);
        // Macros and the key map too, where the family has them.
        if (Fam(family).keyTable != devices::KeyTable::None &&
            WriteKeysAndMacros(c, oc, family, data->GetKeyList(), previous, std::nullopt, unwritten) != kExitOk)
            return c.r.code;
        Json::Value json = entryJson(index);
        json["family"] = family;
        return c.Done(json, family + ": \"" + store.Names()[size_t(index)] + "\" applied\n");
    }
    if (verb == "export" && (w.size() == 3 || w.size() == 4)) {
        if (w.size() == 4 && pick(2, index)) return c.r.code;
        // With three words, "profile export FILE", the selected profile is exported.
        if (w.size() == 3) index = store.GetSelectedIndex();
        // When the request came over the socket, the sending tool has already made this path
        // absolute against its own working folder.
        const std::string& target = w.back();
        if (!store.ExportProfileAt(index, target)) return c.Fail(kExitFailed, "cannot write " + target);
        Json::Value json = entryJson(index);
        json["file"] = target;
        return c.Done(json, "exported to " + target + "\n");
    }
    if (verb == "import" && w.size() == 3) {
        std::string why;
        const Json::Value file = profiles::ReadJson(w[2]);
        // The file is checked against the family's template, and the profile count against
        // kMaxProfiles, before anything is copied into the store.
        if (!profiles::IsProfileOfFamily(file, store.TemplatePath(), &why))
            return c.Fail(kExitFailed, w[2] + " is not a " + family + " profile" + (why.empty() ? "" : ": " + why));
        if (store.Count() >= profiles::kMaxProfiles)
            return c.Fail(kExitFailed, Fmt("%s already has %d profiles", family.c_str(), profiles::kMaxProfiles));
        index = store.ImportProfile(w[2]);
        if (index < 0) return c.Fail(kExitFailed, "cannot import " + w[2]);
        // The program is told the family's profiles changed, because the import changed files it
        // also reads.
        if (c.owner) c.owner->ProfileChanged(family);
        Json::Value json = entryJson(index);
        json["family"] = family;
        return c.Done(json, "imported as \"" + store.Names()[size_t(index)] + "\"\n");
    }
    if (verb == "reset" && w.size() <= 3) {
        if (pick(2, index)) return c.r.code;
        // The name in the error is read from the store before anything else changes.
        if (!store.ResetProfileAt(index))
            return c.Fail(kExitFailed, "cannot reset \"" + store.Names()[size_t(index)] + "\"");
        if (c.owner) c.owner->ProfileChanged(family);
        Json::Value json = entryJson(index);
        json["family"] = family;
        return c.Done(json, "\"" + store.Names()[size_t(index)] + "\" reset to the defaults\n");
    }
    // This is reached by an unknown verb, or by a known verb with the wrong number of words, such
    // as "apply" without a name.
    return c.Fail(kExitUsage, "bad arguments for profile " + verb);
}

// ---- dpi and rate (mouse) --------------------------------------------------------------

// step: the mouse's DPI step, 0 when it was not asked (the panel's default then).
Json::Value StagesJson(profiles::CMouseProfiledata& p, uint8_t step, std::string& text) {
    const auto stages = p.GetDpiStages();
    Json::Value json;
    // Stages are shown counting from 1, while the profile counts them from 0.
    json["active"] = p.GetActiveStage() + 1;
    json["stages"] = Json::arrayValue;
    for (int s = 0; s < devices::mouse::kStageCount; ++s) {
        const bool on = devices::mouse::IsStageEnabled(stages, s);
        // A step of 0 means the mouse was not asked, and the conversion uses the panel's default
        // step.
        const int dpi = devices::mouse::DpiForIndex(devices::mouse::GetStageDpi(stages, s), step);
        Json::Value e;
        e["stage"] = s + 1;
        e["enabled"] = on;
        e["dpi"] = dpi;
        json["stages"].append(e);
        text += Fmt("%s %d  %5d%s\n", s == p.GetActiveStage() ? "*" : " ", s + 1, dpi, on ? "" : "  (off)");
    }
    return json;
}

int DpiCmd(Ctx& c, const std::string& family) {
    const auto& w = c.opt.words;
    profiles::CProfileListStore store;
    OpenStore(family, store);
    profiles::CMouseProfiledata p;
    // "dpi get" reads only the selected profile and needs no device.
    if (w.size() == 2 && w[1] == "get") {
        LoadSelected(family, store, p);
        std::string text;
        Json::Value json = StagesJson(p, 0, text);
        NoteSource(c, family, json);
        return c.Done(json, text);
    }
    // dpi set STAGE DPI|on|off, dpi set active STAGE
    if (w.size() != 4 || w[1] != "set")
        return c.Fail(kExitUsage, "use: dpi get | dpi set STAGE DPI|on|off | dpi set active STAGE");
    long stage = 0, dpi = 0;
    // The stage number is the third word for "set active STAGE" and the second for "set STAGE
    // ...". For example, "dpi set 2 1600" gives stage 2 (s = 1) and DPI 1600. "dpi set active on"
    // fails here, because "on" is not a number.
    if (!ParseInt(w[w[2] == "active" ? 3 : 2], 1, devices::mouse::kStageCount, stage))
        return c.Fail(kExitUsage, Fmt("a stage is 1 to %d", devices::mouse::kStageCount));
    const int s = static_cast<int>(stage - 1);
    // setDpi is false for "active", "on" and "off". Any other fourth word must then be a number
    // from 0 to 1000000 before the device is asked for its own range.
    const bool setDpi = w[2] != "active" && w[3] != "on" && w[3] != "off";
    if (setDpi && !ParseInt(w[3], 0, 1000000, dpi)) return c.Fail(kExitUsage, "a DPI is a whole number");

    OpenChannel oc;
    if (OpenDevice(c, family, oc)) return c.r.code;
    // DeviceInfo is needed for the range check and for the minimum DPI used when the typed DPI
    // becomes a stage index. The program's copy is used, or a fresh read from the device.
    hid::proto::DeviceInfo info;
    if (c.owner) info = c.owner->Info(family);
    else if (oc.session.ReadInfo() == hid::kCmdOk) info = oc.session.Info();
    else return c.Fail(kExitNoAnswer, "the mouse did not answer");
    // The range is the mouse's own, checked as the window checks a typed DPI.
    if (setDpi)
        if (const devices::Refusal no = devices::CheckTypedDpi(static_cast<int>(dpi), info))
            return c.Fail(kExitUsage, no.why);
    LoadSelected(family, store, p);
    auto stages = p.GetDpiStages();
    if (w[2] == "active") {
        // Only a stage that is on can become the active one.
        if (!devices::mouse::IsStageEnabled(stages, s)) return c.Fail(kExitFailed, Fmt("stage %ld is off", stage));
        p.SetActiveStage(s);
    } else if (setDpi) {
        devices::mouse::SetStageDpi(stages, s, devices::mouse::IndexForTypedDpi(static_cast<int>(dpi), info.minDpi()));
    } else if (!devices::mouse::SetStageEnabled(stages, s, w[3] == "on")) {
        return c.Fail(kExitFailed, "the last stage that is on stays on");
    }
    p.SetDpiStages(stages);
    // The active stage must be one that is on.
    if (!devices::mouse::IsStageEnabled(stages, p.GetActiveStage()))
        p.SetActiveStage(devices::mouse::NearestEnabledStage(stages, p.GetActiveStage()));
    // The profile is saved before the device is written, so a device that does not answer leaves
    // the new value in the file.
    if (!p.Save()) return c.Fail(kExitFailed, "cannot write " + p.GetProfilePath());
    const int r = WriteLightBlock(c, oc, family, p);
    if (r != hid::kCmdOk) return NoAnswer(c, family, r);
    std::string text;
    // The reply shows DPI values with the mouse's real step, where "dpi get" uses the default.
    const Json::Value json = StagesJson(p, info.dpiStep(), text);
    return c.Done(json, text);
}

// The report rates of the mouse's options, in option order (the panel's "125 Hz" .. "2000 Hz").
constexpr int kReportRatesHz[devices::mouse::kReportRateOptions] = {125, 250, 500, 1000, 2000};

int RateCmd(Ctx& c, const std::string& family) {
    const auto& w = c.opt.words;
    profiles::CProfileListStore store;
    OpenStore(family, store);
    profiles::CMouseProfiledata p;
    if (w.size() == 2 && w[1] == "get") {
        LoadSelected(family, store, p);
    } else if (w.size() == 3 && w[1] == "set") {
        long hz = 0;
        // A text that is not a number becomes -1, which matches no rate. So "fast" and "300" get
        // the same usage message.
        const int* option = std::find(std::begin(kReportRatesHz), std::end(kReportRatesHz),
                                      ParseInt(w[2], 1, 100000, hz) ? static_cast<int>(hz) : -1);
        if (option == std::end(kReportRatesHz))
            return c.Fail(kExitUsage, "a report rate is 125, 250, 500, 1000 or 2000");
        OpenChannel oc;
        if (OpenDevice(c, family, oc)) return c.r.code;
        LoadSelected(family, store, p);
        profiles::SystemWords sys = p.GetSystemSettings();
        // The option number is the matched entry's distance from the start of the table. For
        // example, "rate set 1000" gives option 3.
        devices::mouse::SetReportRate(sys, static_cast<int>(option - std::begin(kReportRatesHz)));
        p.SetSystemSettings(sys.system1, sys.system2, sys.system3);
        if (!p.Save()) return c.Fail(kExitFailed, "cannot write " + p.GetProfilePath());
        const int r = WriteLightBlock(c, oc, family, p);
        if (r != hid::kCmdOk) return NoAnswer(c, family, r);
    } else {
        return c.Fail(kExitUsage, "use: rate get | rate set HZ");
    }
    // The stored option goes through ClampReportRate before it indexes kReportRatesHz, for "get"
    // and "set" alike.
    const int index = devices::mouse::ClampReportRate(devices::mouse::GetReportRate(p.GetSystemSettings()));
    Json::Value json;
    json["rate"] = kReportRatesHz[index];
    json["option"] = index;
    return c.Done(json, Fmt("%d\n", kReportRatesHz[index]));
}

// ---- light (every family) -----------------------------------------------------------

Json::Value LightJson(const std::string& family, const profiles::LightSetting& l, std::string& text) {
    Json::Value json;
    const std::string word = Fam(family).EffectWord(l.mode);
    json["effect"] = l.mode;
    json["effectName"] = word;
    // The colour is written as six lowercase hex digits, red first.
    json["colour"] = Fmt("%02x%02x%02x", l.red, l.green, l.blue);
    json["brightness"] = l.brightness;
    json["speed"] = l.speed;
    // Any nonzero direction is shown as "forward".
    json["direction"] = l.direction ? "forward" : "backward";
    text = Fmt("effect %u (%s)  colour %02x%02x%02x  brightness %u  speed %u  direction %s\n", l.mode, word.c_str(),
               l.red, l.green, l.blue, l.brightness, l.speed, l.direction ? "forward" : "backward");
    return json;
}

int LightCmd(Ctx& c, const std::string& family) {
    const auto& w = c.opt.words;
    const bool set = w.size() == 2 && w[1] == "set";
    if (!set && !(w.size() == 2 && w[1] == "get"))
        return c.Fail(kExitUsage,
                      "use: light get | light set [--effect NAME|N] [--colour RRGGBB] [--brightness 0-4] "
                      "[--speed 0-4] [--direction forward|backward]");
    profiles::CProfileListStore store;
    OpenStore(family, store);
    auto data = MakeProfileData(family);
    if (!set) {
        LoadSelected(family, store, *data);
        std::string text;
        Json::Value json = LightJson(family, data->GetLightInfo(), text);
        NoteSource(c, family, json);
        return c.Done(json, text);
    }
    // Every value is checked before anything is opened or written.
    const devices::FamilyDescriptor& fam = Fam(family);
    std::optional<long> effect, brightness, speed;
    std::optional<uint32_t> colour;
    std::optional<bool> forward;
    long v = 0;
    if (c.opt.values.count("effect")) {
        // A negative number means the text is neither an effect number nor one of the family's
        // effect names. The error then lists the range 0 to effectRows - 1 and every name.
        const int number = fam.EffectNumber(c.Value("effect"));
        if (number < 0) {
            std::string words;
            for (const devices::EffectName& e : fam.effects) words += (words.empty() ? "" : ", ") + std::string(e.name);
            return c.Fail(kExitUsage, Fmt("an effect of the %s is 0 to %d or one of: %s", family.c_str(),
                                          fam.lighting.effectRows - 1, words.c_str()));
        }
        effect = number;
    }
    // Each pair holds an option's name and the optional it fills. Both options take a whole number
    // from 0 to 4.
    for (auto [name, slot] : {std::pair{"brightness", &brightness}, std::pair{"speed", &speed}}) {
        if (!c.opt.values.count(name)) continue;
        if (!ParseInt(c.Value(name), 0, 4, v)) return c.Fail(kExitUsage, std::string(name) + " is 0 to 4");
        *slot = v;
    }
    if (c.opt.values.count("colour")) {
        std::string hex = c.Value("colour");
        // A leading '#' is allowed: "#ff8000" becomes 0xff8000, and below that splits into red
        // 0xff, green 0x80 and blue 0x00.
        if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
        if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return c.Fail(kExitUsage, "a colour is RRGGBB in hexadecimal");
        colour = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
    }
    if (c.opt.values.count("direction")) {
        const std::string d = c.Value("direction");
        if (d != "forward" && d != "backward") return c.Fail(kExitUsage, "a direction is forward or backward");
        forward = d == "forward";
    }
    if (!effect && !brightness && !speed && !colour && !forward)
        return c.Fail(kExitUsage,
                      "light set needs at least one of --effect, --colour, --brightness, --speed, "
                      "--direction");

    OpenChannel oc;
    if (OpenDevice(c, family, oc)) return c.r.code;
    // The profile is loaded only after the device is open. Only the values given change, and every
    // other setting keeps its value from the selected profile.
    LoadSelected(family, store, *data);
    profiles::LightSetting l = data->GetLightInfo();
    if (effect) l.mode = static_cast<uint8_t>(*effect);
    if (brightness) l.brightness = static_cast<uint8_t>(*brightness);
    if (speed) l.speed = static_cast<uint8_t>(*speed);
    if (forward) l.direction = *forward ? 1 : 0;
    if (colour) {
        l.red = static_cast<uint8_t>(*colour >> 16);
        l.green = static_cast<uint8_t>(*colour >> 8);
        l.blue = static_cast<uint8_t>(*colour);
    }
    data->SetLightInfo(l);
    // The profile is saved first. A device that does not answer leaves the new lighting in the
    // file, as NoAnswer's default message says.
    if (!data->Save()) return c.Fail(kExitFailed, "cannot write " + data->GetProfilePath());
    const int r = WriteLightBlock(c, oc, family, *data);
    if (r != hid::kCmdOk) return NoAnswer(c, family, r);
    std::string text;
    const Json::Value json = LightJson(family, l, text);
    return c.Done(json, text);
}

// ---- auto: the profile rules of one family ---------------------------------------------

std::vector<std::string> ProfileNames(const std::string& folder) {
    std::vector<std::string> names;
    // Names are read straight from the family's profile list file, in its order. Rules are checked
    // against this list, not against a loaded store.
    const Json::Value list = profiles::ReadJson(folder + profiles::kProfileListFile);
    const Json::Value& items = profiles::Get(list, "profilelist");
    for (unsigned i = 0; i < profiles::JsonArraySize(items); ++i)
        names.push_back(profiles::JsonString(profiles::Get(items[i], "profilename")));
    return names;
}

// The profile as the list spells it, or nothing.
std::optional<std::string> FindProfile(const std::vector<std::string>& names, const std::string& name) {
    // Names match without regard to ASCII case. The list's own spelling is returned, so rules keep
    // the exact profile name, and the first match wins.
    for (const std::string& n : names)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return n;
    return std::nullopt;
}

int PrintRules(Ctx& c, const std::string& family, const autoswitch::LoadResult& loaded,
               const std::vector<std::string>& names) {
    std::string text = Fmt(
        "%s: fallback %s\n", family.c_str(),
        loaded.set.fallback.empty() ? "(the profile before the rules)" : ("\"" + loaded.set.fallback + "\"").c_str());
    Json::Value json;
    json["family"] = family;
    json["fallback"] = loaded.set.fallback;
    json["rules"] = Json::arrayValue;
    if (!loaded.message.empty()) {
        text += "  warning: " + loaded.message + "\n";
        json["warning"] = loaded.message;
    }
    // Rules are numbered from 1 in file order. These are the numbers that "auto remove" and "--at"
    // use.
    int n = 0;
    for (const autoswitch::Rule& r : loaded.set.rules) {
        // A rule whose profile is missing is shown and kept, only marked as broken.
        const bool broken = !FindProfile(names, r.profile);
        text += Fmt("  %d  %-8s  %-24s -> \"%s\"%s\n", ++n, autoswitch::ConditionName(r.when), r.match.c_str(),
                    r.profile.c_str(), broken ? "  (broken: no such profile, skipped)" : "");
        Json::Value e;
        e["when"] = autoswitch::ConditionName(r.when);
        e["match"] = r.match;
        e["profile"] = r.profile;
        e["broken"] = broken;
        json["rules"].append(e);
    }
    if (n == 0) text += "  no rules\n";
    return c.Done(json, text);
}

int Auto(Ctx& c, const std::string& family) {
    // "auto" always runs in the tool: GoesToProgram does not send it. The rules file is read and
    // written here.
    std::vector<std::string> rest(c.opt.words.begin() + 1, c.opt.words.end());
    if (rest.empty()) return c.Fail(kExitUsage, "auto needs list, add, remove or fallback");
    const std::string at = c.Value("at");
    const std::string verb = rest[0];
    const std::string folder = platform::DeviceDataFolder(family);
    const std::string path = folder + autoswitch::kRulesFile;
    autoswitch::LoadResult loaded = autoswitch::LoadRules(path);
    const std::vector<std::string> names = ProfileNames(folder);

    if (verb == "list" && rest.size() == 1) {
        // Only a file that cannot be read, or that is not JSON, stops "list". Other load problems
        // are printed as a warning above the rules.
        if (loaded.status == autoswitch::LoadStatus::Unreadable || loaded.status == autoswitch::LoadStatus::NotJson)
            return c.Fail(kExitFailed, loaded.message);
        return PrintRules(c, family, loaded, names);
    }
    // Editing a file that did not load cleanly keeps the old one as ".bak" (SaveRules).
    autoswitch::RuleSet set = loaded.set;
    if (verb == "add" && rest.size() >= 3) {
        const std::optional<autoswitch::Condition> when = autoswitch::ConditionFromName(rest[1]);
        const bool gameMode = when == autoswitch::Condition::GameMode;
        // A gamemode rule has three words after "auto", "add gamemode PROFILE", and has no match
        // text. Process and focus rules have four.
        if (!when || rest.size() != (gameMode ? 3u : 4u))
            return c.Fail(kExitUsage, "use: auto add process|focus NAME PROFILE | auto add gamemode PROFILE");
        autoswitch::Rule rule{*when, gameMode ? std::string() : rest[2], rest.back()};
        if (!gameMode && rule.match.empty())
            return c.Fail(kExitUsage, "auto add " + rest[1] + " needs a program name that is not empty");
        const std::optional<std::string> profile = FindProfile(names, rule.profile);
        if (!profile) return c.Fail(kExitFailed, family + " has no profile named \"" + rule.profile + "\"");
        rule.profile = *profile;
        // Without --at the rule is appended. --at runs from 1 to one past the end: with 2 rules,
        // --at 1 puts the new rule first and --at 3 puts it last.
        long index = static_cast<long>(set.rules.size()) + 1;
        if (!at.empty() && !ParseInt(at, 1, static_cast<long>(set.rules.size()) + 1, index))
            return c.Fail(kExitUsage, Fmt("--at is 1 to %zu", set.rules.size() + 1));
        set.rules.insert(set.rules.begin() + (index - 1), rule);
    } else if (verb == "remove" && rest.size() == 2) {
        long index = 0;
        // A number outside 1 to the rule count fails as "no rule", with kExitFailed rather than a
        // usage error.
        if (!ParseInt(rest[1], 1, static_cast<long>(set.rules.size()), index))
            return c.Fail(kExitFailed, family + " has no rule " + rest[1]);
        set.rules.erase(set.rules.begin() + (index - 1));
    } else if (verb == "fallback" && rest.size() == 2) {
        const std::optional<std::string> profile = FindProfile(names, rest[1]);
        // An empty argument clears the fallback, because value_or("") gives an empty name when no
        // profile was found.
        if (!rest[1].empty() && !profile)
            return c.Fail(kExitFailed, family + " has no profile named \"" + rest[1] + "\"");
        set.fallback = profile.value_or("");
    } else {
        return c.Fail(kExitUsage, "bad arguments for auto " + verb);
    }
    if (!autoswitch::SaveRules(path, set))
        return c.Fail(kExitFailed,
                      "cannot write " + path + ": " + (errno ? std::strerror(errno) : "text is not UTF-8"));
    // The printed rules come from the set just saved, not from a reload. The old load message no
    // longer applies to that file, so it is cleared.
    loaded.set = set;
    loaded.message.clear();
    return PrintRules(c, family, loaded, names);
}

// ---- macros (mouse and keyboard) ------------------------------------------------------

int MacroCmd(Ctx& c, const std::string& family) {
    const auto& w = c.opt.words;
    // The family's cli.macros flag gates every macro verb.
    if (!Fam(family).cli.macros) return c.Fail(kExitUsage, "the " + family + " has no macros");
    macros::CMacroStore store(platform::DeviceDataFolder(family));
    const std::vector<macros::MacroEntry> entries = store.LoadIndex();
    if (w.size() == 2 && w[1] == "list") {
        Json::Value json;
        json["family"] = family;
        json["macros"] = Json::arrayValue;
        std::string text;
        for (const auto& e : entries) {
            // Each macro's events are loaded only to count its steps.
            const size_t steps = store.LoadEvents(e.guid).size();
            Json::Value m;
            m["name"] = e.name;
            m["steps"] = static_cast<Json::UInt64>(steps);
            json["macros"].append(m);
            text += Fmt("%s  (%zu steps)\n", e.name.c_str(), steps);
        }
        return c.Done(json, text);
    }
    if (w.size() == 4 && w[1] == "export") {
        int index = -1;
        // The first entry whose name SameName matches is exported.
        for (size_t i = 0; i < entries.size() && index < 0; ++i)
            if (profiles::CProfileListStore::SameName(entries[i].name, w[2])) index = static_cast<int>(i);
        if (index < 0) return c.Fail(kExitFailed, family + " has no macro named \"" + w[2] + "\"");
        if (!store.ExportMacro(index, w[3])) return c.Fail(kExitFailed, "cannot write " + w[3]);
        Json::Value json;
        json["name"] = entries[size_t(index)].name;
        json["file"] = w[3];
        return c.Done(json, "exported to " + w[3] + "\n");
    }
    if (w.size() == 3 && w[1] == "import") {
        // A macro file is a JSON object whose steps, if any, are an array.
        const Json::Value file = profiles::ReadJson(w[2]);
        const Json::Value& events = profiles::Get(file, "Events");
        if (!file.isObject() || !(events.isNull() || events.isArray()))
            return c.Fail(kExitFailed, w[2] + " is not a macro file");
        // The macro limit is checked before ImportMacro copies anything.
        if (entries.size() >= static_cast<size_t>(macros::kMaxMacros))
            return c.Fail(kExitFailed, Fmt("%s already has %d macros", family.c_str(), macros::kMaxMacros));
        const std::string name = store.ImportMacro(w[2]);
        if (name.empty()) return c.Fail(kExitFailed, "cannot import " + w[2]);
        // The program is told the macro's name as the store gave it back.
        if (c.owner) c.owner->MacroAdded(family, name);
        Json::Value json;
        json["name"] = name;
        json["family"] = family;
        return c.Done(json, "imported as \"" + name + "\"\n");
    }
    return c.Fail(kExitUsage, "use: macro list | macro export NAME FILE | macro import FILE");
}

// ---- key assignments (mouse and keyboard) ---------------------------------------------

int KeyCmd(Ctx& c, const std::string& family) {
    const auto& w = c.opt.words;
    if (!Fam(family).cli.keys || Fam(family).keyTable == devices::KeyTable::None)
        return c.Fail(kExitUsage, "the " + family + " has no keys to assign");
    const bool set = w.size() == 4 && w[1] == "set";
    if (!set && !(w.size() <= 3 && w.size() >= 2 && w[1] == "get"))
        return c.Fail(kExitUsage, "use: key get [KEY] | key set KEY FUNCTION");
    const keycodes::KeyFamily kind =
        Fam(family).keyTable == devices::KeyTable::Mouse ? keycodes::KeyFamily::Mouse : keycodes::KeyFamily::Keyboard;
    // Key and function names come from the English language file. A text that is missing falls
    // back to its own key.
    const std::map<std::string, std::string> texts = ReadLanguageTexts(platform::ResourceFolder() + "skin/lan_en.xml");
    const keycodes::TextOf text = [&texts](const std::string& key) {
        auto it = texts.find(key);
        return it == texts.end() ? key : it->second;
    };
    std::vector<std::string> macroNames;
    // Macro names are in index order. FunctionText and ParseKeyFunction use this list to turn
    // macro functions into names and back.
    for (const macros::MacroEntry& e : macros::CMacroStore(platform::DeviceDataFolder(family)).LoadIndex())
        macroNames.push_back(e.name);

    profiles::CProfileListStore store;
    OpenStore(family, store);
    auto data = MakeProfileData(family);
    LoadSelected(family, store, *data);
    std::vector<profiles::KeyAssignment> keys = data->GetKeyList();
    if (keys.empty()) return c.Fail(kExitFailed, "the " + family + "'s profile lists no keys");

    // A key is marked reassigned when any of its three current bytes differs from its defaults. A
    // function that FunctionText cannot name is shown as "0x" with its hex bytes.
    auto entry = [&](size_t k, std::string& line) {
        const profiles::KeyHalf& h = keys[k].current;
        const std::string function =
            keycodes::FunctionText(h.b2, h.b1, h.b0, kind, macroNames, text).value_or("0x" + HalfHex(h));
        const bool reassigned =
            !(h.b2 == keys[k].defaults.b2 && h.b1 == keys[k].defaults.b1 && h.b0 == keys[k].defaults.b0);
        Json::Value e;
        e["key"] = static_cast<Json::UInt64>(k + 1);
        e["name"] = KeyName(keys, k, kind, text);
        e["function"] = function;
        e["assignment"] = HalfHex(h);
        e["default"] = HalfHex(keys[k].defaults);
        e["reassigned"] = reassigned;
        line = Fmt("%s%3zu  %-16s %s\n", reassigned ? "*" : " ", k + 1, e["name"].asCString(), function.c_str());
        return e;
    };
    std::optional<size_t> key;
    if (w.size() >= 3) {
        // FindKey takes either a 1-based number or a name as "key get" lists it. An unknown key
        // fails before anything is opened.
        key = FindKey(keys, w[2], kind, text);
        if (!key)
            return c.Fail(kExitUsage, Fmt("the %s has no key \"%s\" (1 to %zu, or a name key get lists)",
                                          family.c_str(), w[2].c_str(), keys.size()));
    }
    if (!set) {
        std::string out, line;
        if (key) {
            Json::Value json = entry(*key, line);
            json["family"] = family;
            return c.Done(json, line);
        }
        Json::Value json;
        json["family"] = family;
        json["keys"] = Json::arrayValue;
        for (size_t k = 0; k < keys.size(); ++k) {
            json["keys"].append(entry(k, line));
            out += line;
        }
        return c.Done(json, out);
    }

    const ParsedFunction parsed = ParseKeyFunction(w[3], keys[*key], kind, macroNames, text);
    if (!parsed.half) return c.Fail(kExitUsage, parsed.error);
    profiles::KeyHalf next = *parsed.half;
    // The set is refused, with nothing opened or written, when the mouse function parsed is not
    // the one "left" matches and IsLastLeftButton holds for this key.
    const bool left = next.b2 == keycodes::kClassMouse && next.b1 == 0x01 && next.b0 == 0;
    if (kind == keycodes::KeyFamily::Mouse && !left && keycodes::IsLastLeftButton(keys, *key))
        return c.Fail(kExitFailed, "this is the mouse's only left button; give another key the left button first");

    OpenChannel oc;
    if (OpenDevice(c, family, oc)) return c.r.code;
    // The list before the change stands for what the device was last given. Passing *key as
    // mustReach makes WriteKeysAndMacros write nothing unless this key's slot is found.
    const std::vector<profiles::KeyAssignment> previous = keys;
    keys[*key].current = next;
    data->SetKeyList(keys);
    if (!data->Save()) return c.Fail(kExitFailed, "cannot write " + data->GetProfilePath());
    if (WriteKeysAndMacros(c, oc, family, keys, previous, *key, "the profile keeps the new assignment") != kExitOk)
        return c.r.code;
    std::string line;
    Json::Value json = entry(*key, line);
    json["family"] = family;
    return c.Done(json, line);
}

// ---- autostart ---------------------------------------------------------------------

int AutostartCmd(Ctx& c) {
    const auto& w = c.opt.words;
    if (w.size() != 2 || (w[1] != "status" && w[1] != "on" && w[1] != "off"))
        return c.Fail(kExitUsage, "use: autostart status|on|off");
    // The program sits beside this tool, in the build tree and in the install tree alike.
    const std::string program = platform::ExecutableFolder() + "zandri";
    if (w[1] != "status" && !platform::SetAutostart(w[1] == "on", program))
        return c.Fail(kExitFailed, "cannot change " + platform::AutostartEntryPath() + ": " + std::strerror(errno));
    // The reported state is read back from the system, not taken from the request, so it shows
    // what the change really did.
    const bool on = platform::IsAutostartInstalled();
    Json::Value json;
    json["autostart"] = on;
    json["entry"] = platform::AutostartEntryPath();
    return c.Done(json, std::string(on ? "on" : "off") + " (" + platform::AutostartEntryPath() + ")\n");
}

} // namespace

std::string UsageText() {
    return "usage: zandrictl [--simulate] [--json] COMMAND ...\n"
           "  list                                  supported interfaces present\n"
           "  info                                  device information of every command interface\n"
           "  profile list|show [P]|apply P|export [P] FILE|import FILE|reset [P]   [--family F]\n"
           "  dpi get | dpi set STAGE DPI|on|off | dpi set active STAGE        (mouse)\n"
           "  rate get | rate set 125|250|500|1000|2000                        (mouse, Hz)\n"
           "  light get | light set [--effect NAME|N] [--colour RRGGBB] [--brightness 0-4] [--speed 0-4]\n"
           "                        [--direction forward|backward]  [--family F]\n"
           "  auto list | auto add [--at N] process|focus NAME PROFILE | auto add gamemode PROFILE\n"
           "  auto remove N | auto fallback PROFILE|\"\"                         [--family F]\n"
           "  macro list | macro export NAME FILE | macro import FILE          (mouse, keyboard)\n"
           "  key get [KEY] | key set KEY FUNCTION                             (mouse, keyboard)\n"
           "     KEY: its number or name as key get lists it. FUNCTION: default, disabled, left, right,\n"
           "     middle, back, forward, dpi-up, dpi-down, dpi-cycle, key:[ctrl+|shift+|alt+|win+]NAME,\n"
           "     macro:NAME, or the three bytes as 0xB2B1B0\n"
           "  autostart status|on|off               start the program minimised at login\n"
           "F: mouse (default), keyboard, pad (MousePad), headset (HD), in any case. P: a profile name; left\n"
           "   out, the selected one.\n"
           "--simulate serves the four emulated devices; --json prints one JSON document.\n"
           "exit: 0 done, 1 failed, 2 bad arguments, 3 no such device, 4 device did not answer,\n"
           "      5 permission denied\n";
}

// The family is checked before any command, so an unknown --family fails even for help or
// autostart. Commands get the family's canonical name. "list" or "info" with extra words fall
// through to "unknown command".
Result Run(const std::vector<std::string>& args, DeviceOwner* owner) {
    Ctx c;
    c.owner = owner;
    std::string why;
    if (!ParseOptions(args, c.opt, why)) {
        c.Fail(kExitUsage, why);
        return c.r;
    }
    const auto& w = c.opt.words;
    if (w.empty()) {
        c.Fail(kExitUsage, "no command given (zandrictl --help lists them)");
        return c.r;
    }
    const devices::FamilyDescriptor* fam = devices::FindFamily(c.Value("family", "mouse"));
    if (!fam) {
        c.Fail(kExitUsage, "unknown family \"" + c.Value("family") + "\" (" + devices::FamilyWords() + ")");
        return c.r;
    }
    const std::string family(fam->name);
    const std::string& cmd = w[0];
    if (cmd == "help" || cmd == "-h") {
        c.r.out = UsageText();
    } else if (cmd == "list" && w.size() == 1) {
        List(c);
    } else if (cmd == "info" && w.size() == 1) {
        Info(c);
    } else if (cmd == "profile") {
        ProfileCmd(c, family);
    } else if (cmd == "dpi" || cmd == "rate") {
        if (!(cmd == "dpi" ? fam->cli.dpi : fam->cli.rate))
            c.Fail(kExitUsage, cmd + " is not a setting of the " + family);
        else if (cmd == "dpi") DpiCmd(c, family);
        else RateCmd(c, family);
    } else if (cmd == "light") {
        LightCmd(c, family);
    } else if (cmd == "auto") {
        Auto(c, family);
    } else if (cmd == "autostart") {
        AutostartCmd(c);
    } else if (cmd == "macro") {
        MacroCmd(c, family);
    } else if (cmd == "key") {
        KeyCmd(c, family);
    } else {
        c.Fail(kExitUsage, "unknown command \"" + cmd + "\" (zandrictl --help lists them)");
    }
    return c.r;
}

// ---- the program's socket ----------------------------------------------------------------

std::string ProgramSocketPath() {
    // The socket lives in the private runtime folder. ZANDRI_INSTANCE_NAME, when set and not
    // empty, chooses the socket name, so each instance has its own socket and its own lock.
    const std::string folder = platform::OpenPrivateRuntimeDir();
    const char* name = std::getenv("ZANDRI_INSTANCE_NAME");
    return folder + "/" + (name && *name ? name : "Zandri Gaming Mouse_1");
}

// The lock file sits beside the socket, so the program and every zandrictl of the same instance
// share one lock.
std::string DeviceLockPath() { return ProgramSocketPath() + ".lock"; }

DeviceLock::~DeviceLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool DeviceLock::Take(int timeoutMs) {
    // Taking a lock that is already held succeeds at once. The lock is released only when the
    // destructor closes the descriptor.
    if (fd_ >= 0) return true;
    const std::string path = DeviceLockPath();
    fd_ = platform::OpenLockNoFollow(path);
    if (fd_ < 0) return true;
    // flock is tried every 20 ms until timeoutMs has passed, so 5000 ms is about 250 tries. Any
    // error other than "would block" gives up at once.
    for (int waited = 0;; waited += 20) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK || waited >= timeoutMs) break;
        ::usleep(20 * 1000);
    }
    ::close(fd_);
    fd_ = -1;
    return false;
}

std::string EncodeRequest(const std::vector<std::string>& args) {
    Json::Value a(Json::arrayValue);
    for (const std::string& s : args) a.append(s);
    // For example, {"light", "get"} becomes the line ctl ["light","get"] followed by a newline.
    return "ctl " + JsonText(a);
}

bool DecodeRequest(const std::string& line, std::vector<std::string>& args) {
    if (line.rfind("ctl ", 0) != 0) return false;
    Json::Value v;
    // The "ctl " prefix is required, and the JSON after it must be an array. Parsing goes through
    // ParseJsonLimited rather than an unbounded parse.
    if (!profiles::ParseJsonLimited(std::string_view(line).substr(4), v) || !v.isArray()) return false;
    args.clear();
    for (const Json::Value& e : v) {
        // A non-string element returns false with args already cleared and partly refilled.
        if (!e.isString()) return false;
        args.push_back(e.asString());
    }
    return true;
}

std::string EncodeReply(const Result& r) {
    Json::Value v;
    v["code"] = r.code;
    v["out"] = r.out;
    v["err"] = r.err;
    return JsonText(v);
}

bool DecodeReply(const std::string& line, Result& r) {
    Json::Value v;
    if (!profiles::ParseJsonLimited(line, v) || !v.isObject()) return false;
    // All three fields must be present with the right types, or the reply counts as no answer.
    if (!v["code"].isInt() || !v["out"].isString() || !v["err"].isString()) return false;
    r.code = v["code"].asInt();
    r.out = v["out"].asString();
    r.err = v["err"].asString();
    return true;
}

bool GoesToProgram(const std::vector<std::string>& args) {
    // "auto" edits the rules file the program watches, help is local; "list" asks the program,
    // which holds the devices and knows which are attached.
    Options o;
    std::string why;
    // Bad options or an empty command stay in the tool, so the local Run reports the usage error.
    // auto, autostart and help run in the tool.
    if (!ParseOptions(args, o, why) || o.words.empty()) return false;
    const std::string& cmd = o.words[0];
    return cmd == "list" || cmd == "info" || cmd == "profile" || cmd == "dpi" || cmd == "rate" || cmd == "light" ||
           cmd == "macro" || cmd == "key";
}

namespace {
// Waits for fd to become ready for events; false on timeout or error.
bool WaitFd(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int n;
    // An interrupted poll is retried with the full timeout again, so signals can stretch the wait.
    do n = ::poll(&p, 1, timeoutMs);
    while (n < 0 && errno == EINTR);
    return n > 0;
}
} // namespace

Sent SendToProgram(const std::vector<std::string>& args, int timeoutMs, Result& r) {
    const std::string path = ProgramSocketPath();
    // Only a socket in a folder of our own is the program's: another user's is never talked to.
    struct stat st {};
    // lstat does not follow a link, so a symlink in place of the folder is refused. So is a folder
    // owned by another user.
    const std::string folder = path.substr(0, path.rfind('/'));
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return Sent::NoProgram;
    sockaddr_un addr{};
    // The path must fit with room left for its terminating zero, which the zeroed addr supplies.
    if (path.size() >= sizeof addr.sun_path) return Sent::NoProgram;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Sent::NoProgram;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return Sent::NoProgram;
    // File arguments are made absolute here because the program carries out the command from its
    // own working folder.
    const std::string request = EncodeRequest(AbsoluteArgPaths(args));
    for (size_t sent = 0; sent < request.size();) {
        if (!WaitFd(fd, POLLOUT, timeoutMs)) return Sent::NoAnswer;
        // MSG_NOSIGNAL makes a program that closed the socket give an error here rather than a
        // SIGPIPE.
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return Sent::NoAnswer;
        sent += static_cast<size_t>(n);
    }
    std::string reply;
    char buf[4096];
    // Reading stops at the first newline or at end of stream, and whatever arrived is then
    // decoded. More than 16 MiB without a newline counts as no answer.
    while (reply.find('\n') == std::string::npos) {
        if (!WaitFd(fd, POLLIN, timeoutMs)) return Sent::NoAnswer;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
        if (reply.size() > (1u << 24)) return Sent::NoAnswer;
    }
    // NoProgram means nothing was listening. NoAnswer means the program was reached but gave no
    // reply that decodes.
    return DecodeReply(reply, r) ? Sent::Answered : Sent::NoAnswer;
}

} // namespace zandrictl
