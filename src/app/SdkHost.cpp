/*
 * Exposes the window's open family devices to network lighting clients and carries out their
 * requests. Refresh builds one controller description per open device, with modes taken from the
 * family's effects and LEDs and zones taken from DescribeLeds. Client calls lock mutex_ and then
 * either stream LED values to the device's lighting thread or post a record change to the UI
 * thread. drivenBy_ records which client holds each session in direct mode; releasing lighting and
 * the driver line both depend on it. SdkFront owns the server, a poll timer and the host, and it
 * stores the on/off switch and the port in the settings.
 */
#include "app/SdkHost.h"

#include "app/MainWnd.h"
#include "devices/keyboard/KeyboardConfig.h"
#include "devices/keyboard/KeyboardTables.h"
#include "devices/objects/OstrivanFamilies.h"
#include "keycodes/KeyTexts.h"
#include "panels/LightControlUI.h"
#include "panels/LightModeRules.h"
#include "platform/Folders.h"
#include "platform/SettingsStore.h"
#include "ui/UIResource.h"
#include "ui/UIThread.h"
#include "update/SetWnd.h"

#include <QFile>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <optional>

namespace app {

namespace {
constexpr const char* kVendor = "Zandri";
constexpr int32_t kDirectValue = -1;
constexpr uint32_t kLevels = 4; // speed and brightness run 0..4 as the panel's sliders do
constexpr int kHotPlugPollMs = 500;
constexpr const char* kStoredName = "SdkServer";
constexpr const char* kStoredPortName = "SdkServerPort";
// The first SdkFront constructed becomes Current. Only that same front's destructor clears it
// again.
SdkFront* g_front = nullptr; // UI thread

// LED names are English, whatever language the window shows, as the mode names are:
// clients show and match them as they are.
const std::map<std::string, std::string>& EnglishTexts() {
    // The table is read once, on the first call. If the file cannot be opened, the map stays empty
    // and every lookup returns its key. A repeated id keeps the last value read.
    static const std::map<std::string, std::string> texts = [] {
        std::map<std::string, std::string> out;
        QFile f(QString::fromStdString(platform::ResourceFolder() + "skin/lan_en.xml"));
        if (!f.open(QIODevice::ReadOnly)) return out;
        QXmlStreamReader xml(&f);
        while (!xml.atEnd() && !xml.hasError()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Text"))
                out[xml.attributes().value("id").toString().toStdString()] =
                    xml.attributes().value("value").toString().toStdString();
        }
        return out;
    }();
    return texts;
}

// A key missing from the English table comes back as the key itself, so a name is never empty
// because of a lookup.
std::string English(const std::string& key) {
    const auto& texts = EnglishTexts();
    const auto it = texts.find(key);
    return it != texts.end() ? it->second : key;
}

// Only a cell equal to Enable counts; every other cell state adds no flag.
bool Offered(const panels::LightModeRule& rule, int group) { return rule.cells[group] == panels::LightCell::Enable; }

// If the family has no rule for (kind, effect), the mode carries only kManualSave. Speed and
// brightness are still reported, clamped to 0..4: a record speed of 7 is reported as 4.
sdk::Mode EffectMode(const std::string& name, int effect, uint16_t kind, const profiles::LightSetting& record) {
    sdk::Mode m;
    m.name = name;
    m.value = effect;
    const std::optional<panels::LightModeRule> rule = panels::FindLightModeRule(kind, effect);
    if (rule && Offered(*rule, panels::kGroupSpeed)) m.flags |= sdk::modeflag::kSpeed;
    if (rule && Offered(*rule, panels::kGroupBrightness)) m.flags |= sdk::modeflag::kBrightness;
    if (rule && Offered(*rule, panels::kGroupDirection)) m.flags |= sdk::modeflag::kDirectionLR;
    if (rule && Offered(*rule, panels::kGroupColor)) m.flags |= sdk::modeflag::kModeSpecificColour;
    if (rule && Offered(*rule, panels::kGroupMultiColor)) m.flags |= sdk::modeflag::kRandomColour;
    m.flags |= sdk::modeflag::kManualSave;
    if (m.flags & sdk::modeflag::kSpeed) m.speedMax = kLevels;
    if (m.flags & sdk::modeflag::kBrightness) m.brightnessMax = kLevels;
    m.speed = std::min<uint32_t>(record.speed, kLevels);
    m.brightness = std::min<uint32_t>(record.brightness, kLevels);
    m.direction = record.direction ? 1 : 0;
    if (m.flags & sdk::modeflag::kModeSpecificColour) {
        m.coloursMin = m.coloursMax = 1;
        m.colours = {{record.red, record.green, record.blue}};
        m.colourMode = sdk::ColourMode::ModeSpecific;
    }
    // When a rule offers both a single colour and multiple colours, a record with multiColor set
    // overrides the ModeSpecific colour mode set just above with Random.
    if ((m.flags & sdk::modeflag::kRandomColour) && record.multiColor) m.colourMode = sdk::ColourMode::Random;
    return m;
}

// The effect words of the descriptor as mode names: "breathing-four" -> "Breathing four".
std::string ModeName(std::string_view word) {
    std::string name(word);
    std::replace(name.begin(), name.end(), '-', ' ');
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// The low byte is red, the next is green and the third is blue; the top byte is dropped. For
// example, 0x00332211 gives red 0x11, green 0x22 and blue 0x33.
sdk::Colour ColourOf(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
}

// When the family offers it, Direct is added first as mode 0, which moves every effect mode up by
// one. activeMode points at the effect whose number equals the record's mode. While external
// frames are on, activeMode stays 0.
sdk::Controller Describe(devices::DeviceSession& session, const devices::FamilyDescriptor& family,
                         const SdkLeds& leds) {
    const devices::NetworkFacts& facts = family.network;
    profiles::CBasicProfiledata* profile = session.Profile();
    // A session without a profile is described from a default LightSetting.
    const profiles::LightSetting record = profile ? profile->GetLightInfo() : profiles::LightSetting{};
    sdk::Controller c;
    c.type = facts.type;
    c.name = std::string(kVendor) + " " + std::string(facts.name);
    c.vendor = kVendor;
    c.description = std::string(kVendor) + " Gaming Mouse " + std::string(family.name);
    c.location = session.Command().hid.devicePath;
    if (facts.direct) {
        sdk::Mode direct;
        direct.name = "Direct";
        direct.value = kDirectValue;
        direct.flags = sdk::modeflag::kPerLedColour;
        direct.colourMode = sdk::ColourMode::PerLed;
        c.modes.push_back(direct);
    }
    c.activeMode = 0;
    for (const devices::EffectName& e : family.effects) {
        if (!session.ExternalFrames() && record.mode == e.number) c.activeMode = static_cast<int32_t>(c.modes.size());
        // Mode rules are looked up for the family's first kind only.
        c.modes.push_back(EffectMode(ModeName(e.name), e.number, family.kinds[0], record));
    }
    c.zones = leds.zones;
    c.ledNames = leds.names;
    devices::threads::LightingThread* lighting = session.Lighting();
    // Colours are read from the lighting thread for each entry in deviceLed. A session without a
    // lighting thread reports black for every LED.
    for (const int led : leds.deviceLed) c.colours.push_back(ColourOf(lighting ? lighting->GetLedValue(led) : 0));
    return c;
}

// Red 0x11, green 0x22 and blue 0x33 pack to 0xFF332211, which is the same layout ColourOf reads.
uint32_t LedValue(const sdk::Colour& c) {
    // Full brightness: the client's colour is the colour shown.
    return c.red | (c.green << 8) | (c.blue << 16) | 0xFF000000u;
}
} // namespace

// deviceLed maps each client LED position to a device LED number, and names runs parallel to it. A
// negative light count is treated as zero. Listed LED groups become one zone each; without groups
// there is a single zone, a matrix when the family has a key grid and a linear zone otherwise.
SdkLeds DescribeLeds(const devices::FamilyDescriptor& family) {
    const devices::NetworkFacts& facts = family.network;
    const int count = std::max(family.family.lightCount, 0);
    SdkLeds out;
    auto add = [&](int led, std::string name) {
        out.deviceLed.push_back(led);
        out.names.push_back(std::move(name));
    };
    if (!facts.ledGroups.empty()) {
        // Each group is a zone; an LED two groups share belongs to the first.
        std::vector<bool> taken(static_cast<size_t>(count), false);
        for (size_t g = 0; g < facts.ledGroups.size(); ++g) {
            const std::string zone = "Group " + std::to_string(g + 1);
            const size_t before = out.deviceLed.size();
            for (const uint8_t led : facts.ledGroups[g]) {
                // Out-of-range and already-taken LEDs are skipped. With count 3 and groups
                // {0,1},{1,2}, Group 1 holds LEDs 0 and 1 (linear zone), Group 2 holds only LED 2
                // (single zone), and no leftover zone is added.
                if (led >= count || taken[led]) continue;
                taken[led] = true;
                add(led, zone + ": " + std::string(facts.led) + " " + std::to_string(led + 1));
            }
            const auto n = static_cast<uint32_t>(out.deviceLed.size() - before);
            // A group with no LEDs left gives no zone, so the zone names can skip a number.
            if (n > 0) out.zones.push_back({zone, n == 1 ? sdk::ZoneType::Single : sdk::ZoneType::Linear, n, 0, 0, {}});
        }
        // LEDs of no group still reach clients, in a zone of their own.
        const size_t before = out.deviceLed.size();
        for (int led = 0; led < count; ++led)
            if (!taken[static_cast<size_t>(led)])
                add(led, std::string(facts.zone) + ": " + std::string(facts.led) + " " + std::to_string(led + 1));
        if (const auto n = static_cast<uint32_t>(out.deviceLed.size() - before); n > 0)
            out.zones.push_back({std::string(facts.zone), sdk::ZoneType::Linear, n, 0, 0, {}});
        return out;
    }
    sdk::Zone zone{std::string(facts.zone), sdk::ZoneType::Linear, static_cast<uint32_t>(count), 0, 0, {}};
    if (facts.keyGrid) {
        // The key layout's grid, row by row, as matrix clients draw it; each LED is named by
        // the key whose factory assignment it lights.
        namespace kb = devices::keyboard;
        zone.type = sdk::ZoneType::Matrix;
        zone.matrixHeight = kb::kGridRows;
        zone.matrixWidth = kb::kGridColumns;
        for (size_t r = 0; r < kb::kGridRows; ++r)
            for (size_t col = 0; col < kb::kGridColumns; ++col) {
                // The grid is stored column first but read out row by row. Any cell whose LED is
                // out of range becomes kNoLed.
                const uint8_t led = kb::kColumnGrid[col][r];
                zone.matrix.push_back(led < count ? led : sdk::kNoLed);
            }
        for (int led = 0; led < count; ++led) {
            std::string key;
            if (static_cast<size_t>(led) < kb::kDefaultKeyCodes.size()) {
                const kb::KeyCode& k = kb::kDefaultKeyCodes[static_cast<size_t>(led)];
                const std::string nameKey = keycodes::KeyboardKeyNameKey({0, k.type, k.code, k.param});
                if (!nameKey.empty()) key = English(nameKey);
            }
            // An LED beyond the default key table, or whose key has no name key, falls back to the
            // numbered name.
            add(led, key.empty() ? std::string(facts.led) + " " + std::to_string(led + 1)
                                 : std::string(facts.led) + ": " + key);
        }
    } else {
        for (int led = 0; led < count; ++led)
            add(led, std::string(facts.zone) + " " + std::string(facts.led) + " " + std::to_string(led + 1));
    }
    out.zones = {zone};
    return out;
}

SdkHost::SdkHost(CMainWnd& wnd) : wnd_(wnd) {}

SdkHost::~SdkHost() { ReleaseAll(); }

// Returns false once the host is shut down. The lists are built before mutex_ is taken. The return
// value compares only the entry lists, not the descriptions, so a changed active mode on its own
// reports no change.
bool SdkHost::Refresh() {
    if (dead_) return false;
    std::vector<sdk::Controller> controllers;
    std::vector<Entry> entries;
    for (const FamilyDevice& fd : wnd_.Devices()) {
        auto* d = dynamic_cast<devices::COstrivanFamilyDevice*>(fd.device);
        devices::DeviceSession* session = d ? &d->Session() : nullptr;
        const devices::FamilyDescriptor* family = session ? session->Family() : nullptr;
        // Devices of other types, devices without a family and closed sessions are left out.
        // Client indices are therefore positions in this filtered list.
        if (!family || !session->IsOpen()) continue;
        SdkLeds leds = DescribeLeds(*family);
        controllers.push_back(Describe(*session, *family, leds));
        entries.push_back({d, session, family, std::move(leds.deviceLed)});
    }
    std::lock_guard lock(mutex_);
    // A device that left gives up its part in direct mode: it comes back with its own lighting.
    for (auto it = drivenBy_.begin(); it != drivenBy_.end();) {
        devices::DeviceSession* s = it->first;
        if (std::any_of(entries.begin(), entries.end(), [s](const Entry& e) { return e.session == s; })) {
            ++it;
            continue;
        }
        s->SetExternalFrames(false);
        it->second.page->RestartEffect();
        it = drivenBy_.erase(it);
    }
    const bool changed = entries != entries_;
    controllers_ = std::move(controllers);
    entries_ = std::move(entries);
    return changed;
}

// Of several driven devices, the first client in map order is kept, unless that device is waiting
// and a later one is shown. For example, A with its lighting off and B with it on gives B's client
// with waiting false. A client that gave no name shows as "?".
SdkDriver SdkHost::Driver() const {
    std::lock_guard lock(mutex_);
    SdkDriver out;
    for (const auto& [session, driven] : drivenBy_) {
        const auto name = names_.find(driven.client);
        const std::string client = name != names_.end() && !name->second.empty() ? name->second : "?";
        // A device whose lighting another program took shows nothing of the client's frames.
        const bool shown = driven.page->IsLightingOn();
        if (out.client.empty() || (out.waiting && shown)) out = {client, !shown};
    }
    return out;
}

// An index past the list gives null.
devices::COstrivanFamilyDevice* SdkHost::DeviceAt(uint32_t index) const {
    std::lock_guard lock(mutex_);
    return index < entries_.size() ? entries_[index].page : nullptr;
}

// Each GiveBackLocked call erases the entry it handles, so the loop ends once the map is empty.
void SdkHost::ReleaseAll() {
    std::lock_guard lock(mutex_);
    while (!drivenBy_.empty()) GiveBackLocked(drivenBy_.begin()->first);
}

void SdkHost::Shutdown() {
    ReleaseAll();
    // dead_ is set after the release, so later Refresh calls and posted tasks do nothing. Clients
    // then see an empty list.
    dead_ = true;
    std::lock_guard lock(mutex_);
    controllers_.clear();
    entries_.clear();
}

std::vector<sdk::Controller> SdkHost::Controllers() {
    std::lock_guard lock(mutex_);
    return controllers_;
}

// The caller holds mutex_. The same client taking the same session again returns at once, so each
// frame of a stream does not post a new notice. A different client simply replaces the holder.
void SdkHost::TakeLocked(const Entry& e, sdk::ClientId client) {
    const auto it = drivenBy_.find(e.session);
    if (it != drivenBy_.end() && it->second.client == client) return;
    drivenBy_[e.session] = {client, e.page};
    // The device's effect and any shared effect it takes part in yield to the client's frames
    // (the shared engine passes over a device in direct mode; its part returns afterwards).
    e.session->SetExternalFrames(true);
    Post([this] { NoticeDriver(); });
}

// A session that nobody drives is left alone.
void SdkHost::GiveBackLocked(devices::DeviceSession* s) {
    const auto it = drivenBy_.find(s);
    if (it == drivenBy_.end()) return;
    devices::COstrivanFamilyDevice* page = it->second.page;
    drivenBy_.erase(it);
    s->SetExternalFrames(false);
    page->RestartEffect(); // a flag the lighting thread reads: the effect starts over
    Post([this] { NoticeDriver(); });
}

void SdkHost::DirectFrame(sdk::ClientId client, uint32_t index, std::vector<sdk::Colour> colours) {
    std::lock_guard lock(mutex_);
    // Direct, when the family has it, is always mode 0, so only that mode's flag is checked.
    // Frames sent to an index past the list are dropped.
    if (index >= entries_.size() || controllers_[index].modes.empty() ||
        !(controllers_[index].modes[0].flags & sdk::modeflag::kPerLedColour))
        return; // a device without direct mode shows its own effect
    const Entry& e = entries_[index];
    devices::threads::LightingThread* lighting = e.session->Lighting();
    if (!lighting) return;
    // Frames are the client taking the lighting, whether or not it asked for direct mode first.
    TakeLocked(e, client);
    // The buffer has one value per device LED, and LEDs the frame does not cover are sent as 0.
    // With deviceLed {2,0} and colours {c0,c1}, values[2] is c0 and values[0] is c1. Colours
    // beyond deviceLed are ignored.
    std::vector<uint32_t> values(static_cast<size_t>(std::max(e.family->family.lightCount, 0)));
    for (size_t i = 0; i < colours.size() && i < e.deviceLed.size(); ++i)
        if (static_cast<size_t>(e.deviceLed[i]) < values.size())
            values[static_cast<size_t>(e.deviceLed[i])] = LedValue(colours[i]);
    lighting->SetLedValues(values); // streamed at the device's own pace
    controllers_[index].activeMode = 0;
    // The description keeps the client's colours exactly as sent, including any beyond the LED
    // count.
    controllers_[index].colours = std::move(colours);
}

// activeMode changes at once, before the posted work runs. A per-LED mode only takes the session.
// Any other mode first gives the session back, then changes the page's record on the UI thread.
void SdkHost::SetMode(sdk::ClientId client, uint32_t index, uint32_t mode, const sdk::Mode& s, bool save) {
    std::lock_guard lock(mutex_);
    if (index >= entries_.size() || mode >= controllers_[index].modes.size()) return;
    const Entry& e = entries_[index];
    const sdk::Mode& offered = controllers_[index].modes[mode];
    controllers_[index].activeMode = static_cast<int32_t>(mode);
    if (offered.flags & sdk::modeflag::kPerLedColour) {
        TakeLocked(e, client);
        return;
    }
    if (drivenBy_.count(e.session)) GiveBackLocked(e.session);
    // The effect with the client's settings, held to what the mode offers. The lighting record
    // is the page's (its working copy, its profile file, its panel): changed on the UI thread.
    const auto effect = static_cast<uint8_t>(offered.value);
    const uint32_t flags = offered.flags;
    devices::COstrivanFamilyDevice* d = e.page;
    // Everything the task needs is copied, because it runs after mutex_ is released and after the
    // client's mode may be gone.
    Post([this, d, effect, flags, s, save] {
        // The device may have been disconnected between the post and the run.
        if (!d->IsConnected()) return;
        profiles::LightSetting r = d->GetLightInfoRecord();
        r.mode = effect;
        if (flags & sdk::modeflag::kSpeed) r.speed = static_cast<uint8_t>(std::min(s.speed, kLevels));
        if (flags & sdk::modeflag::kBrightness) r.brightness = static_cast<uint8_t>(std::min(s.brightness, kLevels));
        if (flags & sdk::modeflag::kDirectionLR) r.direction = s.direction ? 1 : 0;
        if ((flags & sdk::modeflag::kModeSpecificColour) && !s.colours.empty()) {
            r.red = s.colours[0].red;
            r.green = s.colours[0].green;
            r.blue = s.colours[0].blue;
        }
        // Multi-colour is set from the client's colour mode only when the mode offers it. Any
        // colour mode other than Random clears it.
        if (flags & sdk::modeflag::kRandomColour) r.multiColor = s.colourMode == sdk::ColourMode::Random ? 1 : 0;
        d->SetSyncEnrolled(false); // an effect picked for one device ends its part in a shared one
        d->SetLightInfo(r); // the profile's record in memory too
        // Saving keeps it in the profile file; an update lasts until the profile is loaded again.
        if (save) d->SaveProfile();
        // The lighting is reloaded from the updated profile before the effect restarts and the
        // settings are queued for the device.
        d->LoadLightingFromProfile();
        d->RestartEffect();
        d->QueueConfigWrite();
        if (panels::CLightControlUI* lc = d->LightPanel()) lc->ShowLightSetting(r);
        // This runs on the UI thread without mutex_ held, which Refresh needs because it takes
        // that lock itself. It rebuilds the descriptions so clients see the new record.
        Refresh();
    });
}

void SdkHost::Release(sdk::ClientId client) {
    std::lock_guard lock(mutex_);
    names_.erase(client);
    for (auto it = drivenBy_.begin(); it != drivenBy_.end();) {
        // The iterator moves on before GiveBackLocked can erase the current entry, so the loop
        // never uses an erased iterator.
        devices::DeviceSession* s = (it++)->first;
        if (drivenBy_[s].client == client) GiveBackLocked(s);
    }
}

void SdkHost::ClientNamed(sdk::ClientId client, const std::string& name) {
    std::lock_guard lock(mutex_);
    // A later name replaces the earlier one, and the driver line is rechecked.
    names_[client] = name;
    Post([this] { NoticeDriver(); });
}

void SdkHost::Post(std::function<void()> fn) {
    // Each task runs on ui_'s thread and is skipped if the host has shut down by the time it runs.
    ui::PostToThreadOf(&ui_, [this, fn = std::move(fn)] {
        if (!dead_) fn();
    });
}

void SdkHost::NoticeDriver(bool always) {
    if (dead_) return;
    const SdkDriver driver = Driver();
    // onDriver_ is called only when the driver changed, or when always is set, as it is after a
    // language change, so the text is rebuilt.
    if (driver == shownDriver_ && !always) return;
    shownDriver_ = driver;
    if (onDriver_) onDriver_(driver);
}

void ShowSdkDriver(CMainWnd& wnd, const SdkDriver& driver) {
    ui::CControlUI* line = wnd.GetPaintManager().FindControl("app_subtitle");
    if (!line) return;
    // With no client, the line goes back to its resource text and loses its tip.
    if (driver.client.empty()) {
        line->SetResourceText(true);
        line->SetText("app_subtitle_text");
        line->SetToolTip("");
        return;
    }
    // The client's name as it gave it (up to 64 characters), last in the sentence of the
    // window's language: a long one is cut at the line's end, and the tip shows it whole.
    std::string text =
        ui::CResourceManager::GetInstance().GetText(driver.waiting ? "sdk_driver_waiting_text" : "sdk_driver_text");
    // Only the first "%s" is replaced. A text without one is shown without the client's name.
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, driver.client);
    line->SetAttribute("endellipsis", "true");
    line->SetResourceText(false);
    line->SetText(text);
    line->SetToolTip(text);
}

// ------------------------------------------------------------------ front
SdkFront::SdkFront(CMainWnd& wnd) : host_(wnd) {
    if (!g_front) g_front = this;
    // While the server runs: hot-plug rebuilds the list on the UI thread and clients are told
    // when it changed; the driver line follows the window's claim of the lighting and its
    // language. The server is off by default, and then nothing wakes for it.
    poll_ = new QTimer(&timerOwner_);
    QObject::connect(poll_, &QTimer::timeout, &timerOwner_, [this] {
        // Descriptions are rebuilt only while the server runs. The driver notice is forced
        // whenever the language file differs from the last poll.
        if (server_.Running() && host_.Refresh()) server_.ControllersChanged();
        const std::string language = ui::CResourceManager::GetInstance().GetLanguageFile();
        host_.NoticeDriver(language != language_);
        language_ = language;
    });
}

SdkFront::~SdkFront() {
    Stop();
    if (g_front == this) g_front = nullptr;
}

SdkFront* SdkFront::Current() { return g_front; }

bool SdkFront::Start(const std::string& address, uint16_t port) {
    // After Shutdown, Start refuses. portBusy_ is set only when the start failed because the port
    // was in use. Polling begins only after a successful start.
    if (shutdown_) return false;
    SetEndpoint(address, port);
    host_.Refresh();
    const bool ok = server_.Start(address, port);
    portBusy_ = !ok && server_.PortInUse();
    if (ok) poll_->start(kHotPlugPollMs);
    return ok;
}

bool SdkFront::Switch(bool on, uint16_t port) {
    platform::SettingsStore store;
    // The switch is stored before it is acted on, so a failed start still leaves "on" stored for
    // the next launch.
    store.Write(platform::kProgramKey, kStoredName, on ? "1" : "0");
    if (port != 0) store.Write(platform::kProgramKey, kStoredPortName, std::to_string(port));
    if (!on) {
        Stop();
        return true;
    }
    // Port 0 means keep the current port. While running on 5000, Switch(true, 0) returns true with
    // nothing restarted, and Switch(true, 5001) stops and restarts on 5001.
    if (Running() && (port == 0 || port == Port())) return true;
    Stop();
    return Start(address_, port != 0 ? port : port_);
}

bool SdkFront::StoredOn() {
    // A missing value reads as off.
    return platform::SettingsStore().Read(platform::kProgramKey, kStoredName).value_or("0") == "1";
}

uint16_t SdkFront::StoredPort() {
    const std::string text = platform::SettingsStore().Read(platform::kProgramKey, kStoredPortName).value_or("");
    const std::optional<uint16_t> port = ParsePort(text);
    // A missing or invalid stored port gives sdk::kDefaultPort.
    return port.value_or(sdk::kDefaultPort);
}

// The box reads running, port and note through this front every time it asks, so it always shows
// the current state. The note prefers listening, then a busy port, then the error, and otherwise
// is empty.
void SdkFront::OfferSwitch(update::CSetWnd& settings) {
    update::SdkServerBox box;
    box.running = [this] { return Running(); };
    box.port = [this] { return Running() ? Port() : port_; };
    box.toggle = [this](bool on, uint16_t port) { return Switch(on, port); };
    box.note = [this]() -> std::string {
        const ui::CResourceManager& texts = ui::CResourceManager::GetInstance();
        auto fill = [&texts](const char* key, const std::string& value) {
            std::string text = texts.GetText(key);
            if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
            return text;
        };
        if (Running()) return fill("sdk_server_listening_text", address_ + ":" + std::to_string(Port()));
        if (portBusy_) return fill("sdk_server_busy_text", std::to_string(port_));
        if (!Error().empty()) return fill("sdk_server_failed_text", Error());
        return {};
    };
    settings.SetSdkServerBox(std::move(box));
}

// Unlike Shutdown, the server can be started again after Stop.
void SdkFront::Stop() {
    poll_->stop();
    server_.Stop();
    host_.ReleaseAll();
}

void SdkFront::Shutdown() {
    shutdown_ = true;
    poll_->stop();
    server_.Stop(); // no client call is under way after this
    host_.Shutdown();
}

std::optional<uint16_t> ParsePort(const std::string& text) {
    // At most five digits means stoi cannot overflow. Signs, spaces and an empty text are all
    // refused.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int v = std::stoi(text);
    // "0" and "65536" are both rejected, and "65535" is accepted.
    if (v < 1 || v > 65535) return std::nullopt;
    return static_cast<uint16_t>(v);
}

} // namespace app
