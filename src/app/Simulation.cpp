/*
 * Builds one emulated device model per emulated family, makes a virtual HID bus the HID backend,
 * and plugs either every family or only those named at construction. Plug, Unplug and Toggle move
 * a family's model on or off the bus and record it in plugged_. Schedule turns a script into
 * single-shot plug and unplug timers, and InstallShortcuts adds an application-wide key filter
 * that toggles families. The timers and the filter both hang off context_, so they go away with
 * the Simulation.
 */
#include "app/Simulation.h"

#include "emulator/Models.h"
#include "platform/Debug.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <cctype>
#include <iterator>
#include <sstream>

namespace app {

namespace {
// Ctrl+Shift+digit: with Shift held, layouts report the digit's shifted symbol.
constexpr std::pair<int, int> kShortcutKeys[] = {
    {Qt::Key_1, Qt::Key_Exclam},    {Qt::Key_2, Qt::Key_At},       {Qt::Key_3, Qt::Key_NumberSign},
    {Qt::Key_4, Qt::Key_Dollar},    {Qt::Key_5, Qt::Key_Percent},  {Qt::Key_6, Qt::Key_AsciiCircum},
    {Qt::Key_7, Qt::Key_Ampersand}, {Qt::Key_8, Qt::Key_Asterisk}, {Qt::Key_9, Qt::Key_ParenLeft},
};

// Application-wide key filter: Ctrl+Shift plus a digit 1..9 toggles the family in that slot of
// emu::EmulatedFamilies(), so slot 0 is digit 1.
class ShortcutFilter : public QObject {
public:
    explicit ShortcutFilter(Simulation* sim) : sim_(sim) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            // Only Ctrl, Shift and Alt are compared, so other modifier flags such as the keypad
            // bit do not stop a match, while Alt held too does.
            const auto mods = k->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
            // Auto-repeat is skipped so that holding the keys toggles once rather than flapping
            // the device.
            if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && !k->isAutoRepeat()) {
                const auto& families = emu::EmulatedFamilies();
                // Slots run to whichever is fewer, nine or the number of families; for example
                // Ctrl+Shift+2 may arrive as Key_At and still selects slot 1, the second family.
                for (size_t slot = 0; slot < std::size(kShortcutKeys) && slot < families.size(); ++slot) {
                    if (k->key() != kShortcutKeys[slot].first && k->key() != kShortcutKeys[slot].second) continue;
                    sim_->Toggle(std::string(families[slot].familyName));
                    // The key press is consumed and does not reach the focused widget.
                    return true;
                }
            }
        }
        return QObject::eventFilter(o, e);
    }

private:
    Simulation* sim_;
};
} // namespace

// Lowercases the word and returns the name of the first family, in EmulatedFamilies order, that
// lists it among its words. Returns "" for an empty or unknown word. Family words must be
// lowercase to ever match.
std::string Simulation::FamilyOf(const std::string& word) {
    std::string w;
    for (char c : word) w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (w.empty()) return {};
    for (const emu::EmulatedFamily& f : emu::EmulatedFamilies())
        for (std::string_view word : f.words)
            if (word == w) return std::string(f.familyName);
    return {};
}

Simulation::Simulation(const std::vector<std::string>& initial)
    : bus_(std::make_shared<emu::VirtualHidBus>()), context_(std::make_unique<QObject>()) {
    // One model per family, keyed by familyName.
    for (const emu::EmulatedFamily& f : emu::EmulatedFamilies()) models_[std::string(f.familyName)] = f.make();
    // A session streams frames for hours; keep only a recent window of the wire log.
    for (auto& [name, m] : models_) m->SetWireLogLimit(2000);
    // The bus becomes the HID backend before anything is plugged.
    hid::SetBackend(bus_);
    if (initial.empty()) {
        for (const emu::EmulatedFamily& f : emu::EmulatedFamilies()) Plug(std::string(f.familyName));
    } else {
        // An unknown word gives "", which Plug rejects, so it is skipped without any error.
        for (const auto& f : initial) Plug(FamilyOf(f));
    }
}

Simulation::~Simulation() = default;

// False for an unknown or already plugged family. A model that is no longer present is replugged
// before it goes back on the bus.
bool Simulation::Plug(const std::string& family) {
    auto it = models_.find(family);
    if (it == models_.end() || plugged_[family]) return false;
    if (!it->second->Present()) it->second->Replug();
    bus_->Plug(it->second);
    plugged_[family] = true;
    platform::DebugOut("simulate: plug " + family);
    return true;
}

bool Simulation::Unplug(const std::string& family) {
    auto it = models_.find(family);
    if (it == models_.end() || !plugged_[family]) return false;
    bus_->Unplug(it->second);
    plugged_[family] = false;
    platform::DebugOut("simulate: unplug " + family);
    return true;
}

bool Simulation::Toggle(const std::string& family) { return IsPlugged(family) ? Unplug(family) : Plug(family); }

// Uses find rather than operator[], so asking about an unknown family adds no entry.
bool Simulation::IsPlugged(const std::string& family) const {
    auto it = plugged_.find(family);
    return it != plugged_.end() && it->second;
}

std::shared_ptr<emu::DeviceModel> Simulation::Model(const std::string& family) const {
    auto it = models_.find(family);
    return it == models_.end() ? nullptr : it->second;
}

// The script is entries "ms:plug:word" or "ms:unplug:word" separated by ';', for example
// "0:unplug:W;1500:plug:W". Every entry is checked before any timer is set, so one bad entry
// returns false with nothing scheduled.
bool Simulation::Schedule(const std::string& script) {
    struct Step {
        int ms;
        bool plug;
        std::string family;
    };
    std::vector<Step> steps;
    std::stringstream in(script);
    std::string entry;
    while (std::getline(in, entry, ';')) {
        if (entry.empty()) continue;
        const auto a = entry.find(':');
        // npos when either the first or the second colon is missing.
        const auto b = a == std::string::npos ? a : entry.find(':', a + 1);
        if (b == std::string::npos) return false;
        const std::string when = entry.substr(0, a);
        char* end = nullptr;
        const long ms = std::strtol(when.c_str(), &end, 10);
        const std::string action = entry.substr(a + 1, b - a - 1);
        const std::string family = FamilyOf(entry.substr(b + 1));
        // The time must be parsed in full by strtol and be non-negative; the action must be
        // exactly "plug" or "unplug".
        if (when.empty() || !end || *end || ms < 0 || family.empty() || (action != "plug" && action != "unplug"))
            return false;
        steps.push_back({static_cast<int>(ms), action == "plug", family});
    }
    for (const auto& s : steps)
        QTimer::singleShot(s.ms, context_.get(), [this, s] { s.plug ? Plug(s.family) : Unplug(s.family); });
    return true;
}

// Does nothing without an application object. The filter is a child of context_, so it is deleted,
// and stops filtering, with the Simulation.
void Simulation::InstallShortcuts() {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    auto* filter = new ShortcutFilter(this);
    filter->setParent(context_.get());
    app->installEventFilter(filter);
}

} // namespace app
