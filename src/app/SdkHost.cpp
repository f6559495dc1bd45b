#include "app/SdkHost.h"

#include "app/MainWnd.h"
#include "devices/DeviceKinds.h"
#include "devices/keyboard/KeyboardTables.h"
#include "devices/objects/OstrivanFamilies.h"
#include "panels/LightControlUI.h"
#include "panels/LightModeRules.h"
#include "platform/Folders.h"
#include "platform/SettingsStore.h"
#include "ui/UIThread.h"

#include <QFile>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>

namespace app {

namespace {
constexpr const char* kVendor = "Zandri";
constexpr int32_t kDirectValue = -1;
constexpr uint32_t kLevels = 4; // speed and brightness run 0..4 as the panel's sliders do
constexpr int kHotPlugPollMs = 500;
constexpr const char* kStoredName = "SdkServer";
SdkFront* g_front = nullptr; // UI thread

// Mode names are the English texts of the effects, whatever language the window shows:
// clients pick modes by name.
const std::map<std::string, std::string>& EnglishTexts() {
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

std::string English(const std::string& key) {
    const auto& texts = EnglishTexts();
    const auto it = texts.find(key);
    return it != texts.end() ? it->second : key;
}

bool Offered(const panels::LightModeRule& rule, int group) { return rule.cells[group] == panels::LightCell::Enable; }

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
    if ((m.flags & sdk::modeflag::kRandomColour) && record.multiColor) m.colourMode = sdk::ColourMode::Random;
    return m;
}

sdk::Controller Describe(devices::COstrivanFamilyDevice& d, const devices::FamilyDescriptor& family) {
    const devices::NetworkFacts& facts = family.network;
    const profiles::LightSetting record = d.GetLightInfoRecord();
    const int leds = std::max(d.GetLightCount(), 0);
    sdk::Controller c;
    c.type = facts.type;
    c.name = std::string(kVendor) + " " + std::string(facts.name);
    c.vendor = kVendor;
    c.description = std::string(kVendor) + " Gaming Mouse " + d.GetFamilyName();
    c.location = d.GetSlot().path;
    if (facts.direct) {
        sdk::Mode direct;
        direct.name = "Direct";
        direct.value = kDirectValue;
        direct.flags = sdk::modeflag::kPerLedColour;
        direct.colourMode = sdk::ColourMode::PerLed;
        c.modes.push_back(direct);
    }
    const auto& names = d.DefaultLightNames();
    const auto& visible = d.DefaultLightVisible();
    c.activeMode = 0;
    for (size_t e = 0; e < names.size(); ++e) {
        if (e < visible.size() && !visible[e]) continue;
        if (!d.IsExternalLight() && size_t{record.mode} == e) c.activeMode = static_cast<int32_t>(c.modes.size());
        c.modes.push_back(EffectMode(English(names[e]), static_cast<int>(e), family.kinds[0], record));
    }
    sdk::Zone zone{std::string(facts.zone), sdk::ZoneType::Linear, static_cast<uint32_t>(leds), 0, 0, {}};
    if (facts.keyGrid) {
        // The key layout's grid, row by row, as the matrix clients draw on.
        namespace kb = devices::keyboard;
        zone.type = sdk::ZoneType::Matrix;
        zone.matrixHeight = kb::kGridRows;
        zone.matrixWidth = kb::kGridColumns;
        for (size_t r = 0; r < kb::kGridRows; ++r)
            for (size_t col = 0; col < kb::kGridColumns; ++col) {
                const uint8_t led = kb::kColumnGrid[col][r];
                zone.matrix.push_back(led < leds ? led : sdk::kNoLed);
            }
    }
    c.zones = {zone};
    for (int i = 0; i < leds; ++i) {
        c.ledNames.push_back(std::string(facts.led) + " " + std::to_string(i + 1));
        const uint32_t v = d.GetLedValue(i);
        c.colours.push_back({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)});
    }
    return c;
}

uint32_t LedValue(const sdk::Colour& c) {
    // Full brightness: the client's colour is the colour shown.
    return c.red | (c.green << 8) | (c.blue << 16) | 0xFF000000u;
}
} // namespace

SdkHost::SdkHost(CMainWnd& wnd) : wnd_(wnd) {}

SdkHost::~SdkHost() { ReleaseAll(); }

bool SdkHost::Refresh() {
    if (dead_) return false;
    std::vector<sdk::Controller> controllers;
    std::vector<devices::COstrivanFamilyDevice*> devices;
    for (const FamilyDevice& fd : wnd_.Devices()) {
        auto* d = dynamic_cast<devices::COstrivanFamilyDevice*>(fd.device);
        const devices::FamilyDescriptor* family = d ? d->Session().Family() : nullptr;
        if (!d || !family || !d->IsConnected()) continue;
        controllers.push_back(Describe(*d, *family));
        devices.push_back(d);
    }
    std::lock_guard lock(mutex_);
    // A device that left gives up its part in direct mode: it comes back with its own lighting.
    for (auto it = drivenBy_.begin(); it != drivenBy_.end();) {
        if (std::find(devices.begin(), devices.end(), it->first) != devices.end()) {
            ++it;
            continue;
        }
        it->first->SetExternalLight(false);
        it->first->RestartEffect();
        it = drivenBy_.erase(it);
    }
    const bool changed = devices != devices_;
    controllers_ = std::move(controllers);
    devices_ = std::move(devices);
    return changed;
}

std::string SdkHost::Driver() const {
    std::lock_guard lock(mutex_);
    if (drivenBy_.empty()) return {};
    const auto name = names_.find(drivenBy_.begin()->second);
    return name != names_.end() && !name->second.empty() ? name->second : "an SDK client";
}

devices::COstrivanFamilyDevice* SdkHost::DeviceAt(uint32_t index) const {
    std::lock_guard lock(mutex_);
    return index < devices_.size() ? devices_[index] : nullptr;
}

void SdkHost::ReleaseAll() {
    std::lock_guard lock(mutex_);
    while (!drivenBy_.empty()) GiveBackLocked(drivenBy_.begin()->first);
}

void SdkHost::Shutdown() {
    ReleaseAll();
    dead_ = true;
    std::lock_guard lock(mutex_);
    controllers_.clear();
    devices_.clear();
}

std::vector<sdk::Controller> SdkHost::Controllers() {
    std::lock_guard lock(mutex_);
    return controllers_;
}

void SdkHost::TakeLocked(devices::COstrivanFamilyDevice* d, sdk::ClientId client) {
    const auto it = drivenBy_.find(d);
    if (it != drivenBy_.end() && it->second == client) return;
    drivenBy_[d] = client;
    // Out of a shared effect, so its engine leaves this frame alone.
    d->SetSyncEnrolled(false);
    d->SetExternalLight(true);
    Post([this] { NoticeDriver(); });
}

void SdkHost::GiveBackLocked(devices::COstrivanFamilyDevice* d) {
    drivenBy_.erase(d);
    d->SetExternalLight(false);
    d->RestartEffect();
    Post([this] { NoticeDriver(); });
}

void SdkHost::DirectFrame(sdk::ClientId client, uint32_t index, std::vector<sdk::Colour> colours) {
    std::lock_guard lock(mutex_);
    if (index >= devices_.size() || controllers_[index].modes.empty() ||
        !(controllers_[index].modes[0].flags & sdk::modeflag::kPerLedColour))
        return; // a device without direct mode shows its own effect
    devices::COstrivanFamilyDevice* d = devices_[index];
    // Frames are the client taking the lighting, whether or not it asked for direct mode first.
    TakeLocked(d, client);
    std::vector<uint32_t> values(colours.size());
    std::transform(colours.begin(), colours.end(), values.begin(), LedValue);
    d->SetLedValues(values); // the lighting thread streams it at the device's own pace
    controllers_[index].activeMode = 0;
    controllers_[index].colours = std::move(colours);
}

void SdkHost::SetMode(sdk::ClientId client, uint32_t index, uint32_t mode, const sdk::Mode& s, bool save) {
    std::lock_guard lock(mutex_);
    if (index >= devices_.size() || mode >= controllers_[index].modes.size()) return;
    devices::COstrivanFamilyDevice* d = devices_[index];
    const sdk::Mode& offered = controllers_[index].modes[mode];
    controllers_[index].activeMode = static_cast<int32_t>(mode);
    if (offered.flags & sdk::modeflag::kPerLedColour) {
        TakeLocked(d, client);
        return;
    }
    if (drivenBy_.count(d)) GiveBackLocked(d);
    // The effect with the client's settings, held to what the mode offers.
    const auto effect = static_cast<uint8_t>(offered.value);
    const uint32_t flags = offered.flags;
    Post([this, d, effect, flags, s, save] {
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
        if (flags & sdk::modeflag::kRandomColour) r.multiColor = s.colourMode == sdk::ColourMode::Random ? 1 : 0;
        d->SetSyncEnrolled(false);
        d->SetLightInfo(r); // the profile's record in memory too
        // Saving keeps it in the profile file; an update lasts until the profile is loaded again.
        if (save) d->SaveProfile();
        d->LoadLightingFromProfile();
        d->RestartEffect();
        d->QueueConfigWrite();
        if (panels::CLightControlUI* lc = d->LightPanel()) lc->ShowLightSetting(r);
        Refresh();
    });
}

void SdkHost::Release(sdk::ClientId client) {
    std::lock_guard lock(mutex_);
    names_.erase(client);
    for (auto it = drivenBy_.begin(); it != drivenBy_.end();) {
        auto* d = (it++)->first;
        if (drivenBy_[d] == client) GiveBackLocked(d);
    }
}

void SdkHost::ClientNamed(sdk::ClientId client, const std::string& name) {
    std::lock_guard lock(mutex_);
    names_[client] = name;
    Post([this] { NoticeDriver(); });
}

void SdkHost::Post(std::function<void()> fn) {
    ui::PostToThreadOf(&ui_, [this, fn = std::move(fn)] {
        if (!dead_) fn();
    });
}

void SdkHost::NoticeDriver() {
    const std::string driver = Driver();
    if (driver == shownDriver_) return;
    shownDriver_ = driver;
    if (onDriver_) onDriver_(driver);
}

void ShowSdkDriver(CMainWnd& wnd, const std::string& driver) {
    ui::CControlUI* line = wnd.GetPaintManager().FindControl("app_subtitle");
    if (!line) return;
    if (driver.empty()) {
        line->SetResourceText(true);
        line->SetText("app_subtitle_text");
    } else {
        line->SetResourceText(false);
        line->SetText("Lighting: " + driver + " (SDK)");
    }
}

// ------------------------------------------------------------------ front
SdkFront::SdkFront(CMainWnd& wnd) : host_(wnd) {
    if (!g_front) g_front = this;
    // Hot-plug: the list is rebuilt on the UI thread and clients are told when it changed.
    auto* poll = new QTimer(&timerOwner_);
    QObject::connect(poll, &QTimer::timeout, &timerOwner_, [this] {
        if (server_.Running() && host_.Refresh()) server_.ControllersChanged();
    });
    poll->start(kHotPlugPollMs);
}

SdkFront::~SdkFront() {
    Stop();
    if (g_front == this) g_front = nullptr;
}

SdkFront* SdkFront::Current() { return g_front; }

bool SdkFront::Start(const std::string& address, uint16_t port) {
    if (shutdown_) return false;
    SetEndpoint(address, port);
    host_.Refresh();
    return server_.Start(address, port);
}

bool SdkFront::Switch(bool on) {
    platform::SettingsStore().Write(platform::kProgramKey, kStoredName, on ? "1" : "0");
    if (!on) {
        Stop();
        return true;
    }
    return Running() || Start(address_, port_);
}

bool SdkFront::StoredOn() {
    return platform::SettingsStore().Read(platform::kProgramKey, kStoredName).value_or("0") == "1";
}

void SdkFront::Stop() {
    server_.Stop();
    host_.ReleaseAll();
}

void SdkFront::Shutdown() {
    shutdown_ = true;
    server_.Stop(); // no client call is under way after this
    host_.Shutdown();
}

} // namespace app
