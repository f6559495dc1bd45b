/*
 * Keeps the list of device families and the list of supported interfaces, and answers lookups over
 * them. Both lists start as copies of the built-in tables on first use. They grow only through
 * RegisterFamily, which appends a family's pointer and its interface rows together. Each lookup
 * walks Families() in order and returns the first match, so a built-in family wins over a
 * registered one that claims the same word, kind or lighting family.
 */
#include "devices/FamilyDescriptor.h"
#include "devices/FamilyViews.h"
#include "devices/SupportedDevices.h"

#include <strings.h>
#include <algorithm>
#include <mutex>

namespace devices {

namespace {

bool SameWord(std::string_view a, std::string_view b) {
    // Lengths are checked first, so the bounded compare covers both views whole: "Pad" matches
    // "pad", but "pa" does not.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Built-in families first; registration only appends, so spans handed out stay valid
// as long as nothing registers meanwhile (tests register before they start).
std::vector<const FamilyDescriptor*>& Registry() {
    static std::vector<const FamilyDescriptor*> families(kBuiltInFamilies.begin(), kBuiltInFamilies.end());
    return families;
}

} // namespace

std::string FamilyDescriptor::EffectWord(int number) const {
    for (const EffectName& e : effects)
        if (e.number == number) return std::string(e.name);
    // An unnamed number prints as decimal, which EffectNumber reads back as long as it is below
    // effectRows.
    return std::to_string(number);
}

int FamilyDescriptor::EffectNumber(std::string_view word) const {
    for (const EffectName& e : effects)
        if (SameWord(e.name, word)) return e.number;
    // Not a named effect: only 1 to 3 decimal digits are accepted, so stoi cannot throw or
    // overflow on the text.
    if (word.empty() || word.size() > 3 ||
        !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    const int n = std::stoi(std::string(word));
    // A number at or above effectRows gives -1, just like an unknown word.
    return n < lighting.effectRows ? n : -1;
}

static std::vector<SupportedInterface>& Interfaces() {
    static std::vector<SupportedInterface> rows(SupportedDeviceTable.begin(), SupportedDeviceTable.end());
    return rows;
}

std::span<const FamilyDescriptor* const> Families() { return Registry(); }

std::span<const SupportedInterface> AllInterfaces() { return Interfaces(); }

void RegisterFamily(const FamilyDescriptor& family) {
    auto& r = Registry();
    // Duplicates are found by address, so registering one descriptor twice does nothing and its
    // interface rows are not appended twice.
    if (std::find(r.begin(), r.end(), &family) != r.end()) return;
    r.push_back(&family);
    Interfaces().insert(Interfaces().end(), family.interfaces.begin(), family.interfaces.end());
}

const FamilyDescriptor* FindFamily(std::string_view word) {
    for (const FamilyDescriptor* f : Families()) {
        if (SameWord(f->name, word)) return f;
        for (std::string_view a : f->aliases)
            if (!a.empty() && SameWord(a, word)) return f;
    }
    return nullptr;
}

const FamilyDescriptor* FamilyOfKind(uint16_t kind) {
    // Serves rejects kind 0, so FamilyOfKind(0) gives null.
    for (const FamilyDescriptor* f : Families())
        if (f->Serves(kind)) return f;
    return nullptr;
}

const FamilyDescriptor* FamilyOfLighting(lighting::Family lf) {
    for (const FamilyDescriptor* f : Families())
        if (f->lighting.family == lf) return f;
    return nullptr;
}

std::string FamilyWords() {
    std::string words;
    for (const FamilyDescriptor* f : Families()) {
        if (!words.empty()) words += ", ";
        // The short alias where the family has one people use ("pad", "headset").
        std::string_view word = f->name;
        for (std::string_view a : f->aliases)
            if (a.size() > 2) {
                word = a;
                break;
            }
        words += std::string(word);
    }
    return words;
}

} // namespace devices
