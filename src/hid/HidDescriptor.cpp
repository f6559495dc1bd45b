/*
 * Turns raw HID report-descriptor bytes into top-level collections and then decodes button usages
 * and values from raw reports laid out by them. ParseReportDescriptor splits the bytes into items
 * and feeds them to DescriptorParser, which keeps the global state (with a Push/Pop stack), the
 * pending local usages, the collection depth and a running bit count per (report type, report ID).
 * Each Input, Output or Feature item becomes a HidReportField placed at the next free bit of its
 * report, and Finish derives the caps and report lengths once the whole descriptor is read. The
 * accessors expect byte 0 of a report to be its ID and find data through the fields or the value
 * caps. HidBuildEntries makes an entry list that HidUnpackReport later fills from one report of
 * the same collection.
 */
#include "hid/HidDescriptor.h"

#include <algorithm>
#include <array>

namespace hid {

namespace {

// Bounds that keep a hostile descriptor from asking for absurd memory or loops.
constexpr uint32_t kMaxReportBytes = 16384; // the kernel's HID buffer limit
// Caps Push nesting, so the saved global-state stack holds at most 32 copies.
constexpr size_t kMaxPushDepth = 32;
constexpr size_t kMaxCollectionDepth = 64;
// ReadBits hands back 32 bits, so a wider field with a non-zero count is refused in DataItem.
constexpr uint32_t kMaxFieldBits = 32;

// A short item's prefix byte is tag (4 bits), type (2 bits), data size (2 bits).
enum class ItemType : uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3 };

// Values are the prefix's high nibble, for example 0x81 gives tag 8 (Input) with type 0 (Main) and
// one data byte.
enum class MainTag : uint8_t { Input = 0x8, Output = 0x9, Collection = 0xA, Feature = 0xB, EndCollection = 0xC };

// Tags 0xC to 0xF are absent, so GlobalItem rejects them as unknown.
enum class GlobalTag : uint8_t {
    UsagePage = 0x0,
    LogicalMinimum = 0x1,
    LogicalMaximum = 0x2,
    PhysicalMinimum = 0x3,
    PhysicalMaximum = 0x4,
    UnitExponent = 0x5,
    Unit = 0x6,
    ReportSize = 0x7,
    ReportId = 0x8,
    ReportCount = 0x9,
    Push = 0xA,
    Pop = 0xB,
};

// Designator, string and delimiter tags follow; the parser has no use for them.
enum class LocalTag : uint8_t { Usage = 0x0, UsageMinimum = 0x1, UsageMaximum = 0x2 };

// A long item is this byte, a data-size byte and a tag byte, then that many data bytes.
constexpr uint8_t kLongItemPrefix = 0xFE;

// Copied whole by Push and restored by Pop. Both maxima are kept in a signed and an unsigned
// reading, because which one applies is settled only against the minimum in force when a main item
// uses them.
struct GlobalState {
    uint16_t usagePage = 0;
    int32_t logicalMin = 0;
    int32_t logicalMaxSigned = 0;
    uint32_t logicalMaxUnsigned = 0;
    int32_t physicalMin = 0;
    int32_t physicalMaxSigned = 0;
    uint32_t physicalMaxUnsigned = 0;
    int32_t unitExponent = 0;
    uint32_t unit = 0;
    uint32_t reportSize = 0;
    uint32_t reportId = 0;
    uint32_t reportCount = 0;
};

// For 1- and 2-byte usages the high half is zero, so the page field is 0 and the current Usage
// Page is used instead.
struct LocalUsage {
    bool extended; // 32-bit usage: the page travels in the high half
    uint16_t page;
    uint16_t usage;
};

// Collects usages until the next main item. A Usage Minimum waits in pendingMin, and a Usage
// Maximum in pendingMax, until its partner arrives.
struct LocalState {
    struct Item {
        LocalUsage min;
        LocalUsage max;
        bool range;
    };
    std::vector<Item> items;
    bool haveMin = false, haveMax = false;
    LocalUsage pendingMin{}, pendingMax{};
    // Only the flags are reset; a stale pendingMin or pendingMax is never read because each is
    // overwritten before its flag is set again.
    void Clear() {
        items.clear();
        haveMin = haveMax = false;
    }
};

// A maximum is read unsigned when the minimum is not negative (26 FF 00 and 25 FF both mean 255
// in the descriptors devices actually ship).
int32_t ResolveMax(int32_t min, int32_t maxSigned, uint32_t maxUnsigned) {
    // Example: Logical Minimum 0 with 25 FF gives maxSigned -1 and maxUnsigned 255, so 255 is
    // returned; a 4-byte 0xFFFFFFFF is clamped to 0x7FFFFFFF to stay within int32_t.
    if (min >= 0 && maxSigned < 0) return static_cast<int32_t>(std::min<uint32_t>(maxUnsigned, 0x7FFFFFFF));
    return maxSigned;
}

// Reads bitSize bits starting bitSize-wise little-endian from bitOffset. Example: offset 10, size
// 4 gives firstByte 1, shift 2 and one byte read, so bits 2 to 5 of report[1] are returned. The
// caller must have checked with FitsReport that every byte touched lies inside the report.
uint32_t ReadBits(const uint8_t* report, uint32_t bitOffset, uint32_t bitSize) {
    uint64_t acc = 0;
    const uint32_t firstByte = bitOffset / 8;
    const uint32_t shift = bitOffset % 8;
    const uint32_t bytes = (shift + bitSize + 7) / 8; // at most 5 for 32 bits
    for (uint32_t i = 0; i < bytes; ++i) acc |= static_cast<uint64_t>(report[firstByte + i]) << (8 * i);
    acc >>= shift;
    // A bitSize of 0 leaves a mask of 0, so a zero-width field reads as 0.
    if (bitSize < 64) acc &= (uint64_t{1} << bitSize) - 1;
    return static_cast<uint32_t>(acc);
}

// Treats the top bit of a bits-wide value as the sign. Example: v 0xFF with 8 bits gives sign
// 0x80, (0xFF ^ 0x80) - 0x80 wraps to -1, while 0x7F stays 127.
int32_t SignExtend(uint32_t v, uint32_t bits) {
    if (bits == 0 || bits >= 32) return static_cast<int32_t>(v);
    const uint32_t sign = uint32_t{1} << (bits - 1);
    return static_cast<int32_t>((v ^ sign) - sign);
}

// Compares in 64 bits so a long report cannot overflow. Example: 3 bytes hold 24 bits, so a field
// ending at bit 24 fits and one ending at bit 25 does not.
bool FitsReport(size_t reportLength, uint32_t bitEnd) { return static_cast<uint64_t>(reportLength) * 8 >= bitEnd; }

// Usage of variable field i: item by item, the last usage repeating.
bool UsageOfArrayIndex(const HidReportField& f, uint32_t idx, uint16_t& page, uint16_t& usage);

// Positions past every usage item take the last item's maximum. Example: Usage Minimum 1 and Usage
// Maximum 3 with five fields give usages 1, 2, 3, 3, 3.
bool UsageOfVariableField(const HidReportField& f, uint32_t index, uint16_t& page, uint16_t& usage) {
    if (f.usageItems.empty()) return false;
    if (UsageOfArrayIndex(f, index, page, usage)) return true;
    page = f.usageItems.back().page;
    usage = f.usageItems.back().max;
    return true;
}

// Usage selected by array index idx (value - logical minimum); no repetition.
bool UsageOfArrayIndex(const HidReportField& f, uint32_t idx, uint16_t& page, uint16_t& usage) {
    // pos counts the usages of the items already passed, so idx is mapped through the items in
    // descriptor order. Example: items {single 0x30} and {range 1..8}: idx 0 gives 0x30, idx 3
    // gives 1 + (3 - 1) = 3, idx 9 gives false.
    uint32_t pos = 0;
    for (const auto& it : f.usageItems) {
        // A range's min is never above its max, since PairRange rejects such a pair, so the count
        // is at least 1.
        const uint32_t n = it.range ? uint32_t(it.max - it.min) + 1 : 1;
        if (idx < pos + n) {
            page = it.page;
            usage = static_cast<uint16_t>(it.min + (idx - pos));
            return true;
        }
        pos += n;
    }
    return false;
}

bool FieldHasPage(const HidReportField& f, uint16_t page) {
    return std::any_of(f.usageItems.begin(), f.usageItems.end(), [&](const auto& it) { return it.page == page; });
}

// Array fields and 1-bit variable fields become button caps; every other field becomes a value
// cap.
bool IsButtonField(const HidReportField& f) { return f.IsArray() || f.bitSize == 1; }

// Any report type other than Input or Output selects the feature lists.
std::vector<HidFieldCaps>& CapsList(HidCollection& c, ReportType t, bool button) {
    switch (t) {
    case ReportType::Input: return button ? c.inputButtonCaps : c.inputValueCaps;
    case ReportType::Output: return button ? c.outputButtonCaps : c.outputValueCaps;
    default: return button ? c.featureButtonCaps : c.featureValueCaps;
    }
}

// Makes one cap per usage item of every data-carrying field and fills caps. reportBits holds the
// total bits of each (type, ID) report over the whole descriptor, so a report shared by several
// collections gets the same length in each.
void BuildCaps(HidCollection& c, const std::array<std::array<uint32_t, 256>, 3>& reportBits) {
    std::array<uint32_t, 3> maxBytes{};
    for (size_t fi = 0; fi < c.fields.size(); ++fi) {
        const HidReportField& f = c.fields[fi];
        const int t = static_cast<int>(f.reportType);
        // Example: 13 bits in report 2 give (13 + 7) / 8 + 1 = 3 bytes. Constant padding is
        // counted before the skip below, so padding still lengthens the report.
        const uint32_t bytes = (reportBits[t][f.reportId] + 7) / 8 + 1; // + the ID byte, Windows style
        maxBytes[t] = std::max(maxBytes[t], bytes);
        if (f.IsConstant() || f.reportCount == 0) continue;

        const bool button = IsButtonField(f);
        std::vector<HidFieldCaps>& list = CapsList(c, f.reportType, button);
        uint32_t fieldPos = 0;
        for (size_t k = 0; k < f.usageItems.size(); ++k) {
            const auto& it = f.usageItems[k];
            HidFieldCaps cap;
            cap.reportType = f.reportType;
            cap.usagePage = it.page;
            cap.reportId = f.reportId;
            cap.isButton = button;
            cap.isArray = f.IsArray();
            cap.isRange = it.range;
            cap.isAbsolute = !(f.bitField & kMainRelative);
            cap.hasNull = (f.bitField & kMainNullState) != 0;
            cap.usageMin = it.min;
            cap.usageMax = it.max;
            cap.bitField = f.bitField;
            cap.bitSize = f.bitSize;
            cap.logicalMin = f.logicalMin;
            cap.logicalMax = f.logicalMax;
            cap.physicalMin = f.physicalMin;
            cap.physicalMax = f.physicalMax;
            cap.fieldIndex = fi;
            // An array cap covers the whole item, since any of its fields can carry any of its
            // usages.
            if (f.IsArray()) {
                cap.bitOffset = f.bitOffset;
                cap.reportCount = f.reportCount;
            } else {
                if (fieldPos >= f.reportCount) break; // more usages than fields: the rest carry no data
                const uint32_t n = it.range ? uint32_t(it.max - it.min) + 1 : 1;
                uint32_t covered = std::min<uint32_t>(n, f.reportCount - fieldPos);
                // Example: five fields with items {usage X} and {range 1..3} give the first cap 1
                // field at bitOffset and the last cap the remaining 4 fields, starting one bitSize
                // later.
                if (k + 1 == f.usageItems.size()) covered = f.reportCount - fieldPos; // last usage repeats
                cap.bitOffset = f.bitOffset + fieldPos * f.bitSize;
                cap.reportCount = static_cast<uint16_t>(covered);
                fieldPos += covered;
            }
            list.push_back(cap);
        }
    }
    c.caps.UsagePage = c.usagePage;
    c.caps.Usage = c.usage;
    c.caps.InputReportByteLength = static_cast<uint16_t>(maxBytes[0]);
    c.caps.OutputReportByteLength = static_cast<uint16_t>(maxBytes[1]);
    c.caps.FeatureReportByteLength = static_cast<uint16_t>(maxBytes[2]);
    // Sums the usage span of each cap and clamps a list's total to 0xFFFF.
    auto indices = [](const std::vector<HidFieldCaps>& l) {
        uint32_t n = 0;
        for (const auto& cap : l) n += uint32_t(cap.usageMax - cap.usageMin) + 1;
        return static_cast<uint16_t>(std::min<uint32_t>(n, 0xFFFF));
    };
    c.caps.NumberInputButtonCaps = static_cast<uint16_t>(c.inputButtonCaps.size());
    c.caps.NumberInputValueCaps = static_cast<uint16_t>(c.inputValueCaps.size());
    c.caps.NumberInputDataIndices = indices(c.inputButtonCaps) + indices(c.inputValueCaps);
    c.caps.NumberOutputButtonCaps = static_cast<uint16_t>(c.outputButtonCaps.size());
    c.caps.NumberOutputValueCaps = static_cast<uint16_t>(c.outputValueCaps.size());
    c.caps.NumberOutputDataIndices = indices(c.outputButtonCaps) + indices(c.outputValueCaps);
    c.caps.NumberFeatureButtonCaps = static_cast<uint16_t>(c.featureButtonCaps.size());
    c.caps.NumberFeatureValueCaps = static_cast<uint16_t>(c.featureValueCaps.size());
    c.caps.NumberFeatureDataIndices = indices(c.featureButtonCaps) + indices(c.featureValueCaps);
}

// The message has " at byte N" appended, and offset is also kept separately in errorOffset.
HidParseResult Fail(size_t offset, std::string message) {
    HidParseResult r;
    r.ok = false;
    r.errorOffset = offset;
    r.error = std::move(message) + " at byte " + std::to_string(offset);
    return r;
}

// One short item, its data read both unsigned and sign-extended.
struct ShortItem {
    uint8_t tag = 0;
    // A prefix size code of 3 means 4 bytes; 0, 1 and 2 mean themselves.
    size_t size = 0; // data bytes: 0, 1, 2 or 4
    uint32_t udata = 0;
    int32_t sdata = 0;
};

// The item state machine. Each handler returns nullptr when the item was taken,
// otherwise what is wrong with it.
class DescriptorParser {
public:
    // Data items and collection items go to their handlers; any other main tag stops the parse.
    const char* MainItem(const ShortItem& item) {
        const char* error = nullptr;
        switch (static_cast<MainTag>(item.tag)) {
        case MainTag::Input: error = DataItem(ReportType::Input, item.udata); break;
        case MainTag::Output: error = DataItem(ReportType::Output, item.udata); break;
        case MainTag::Feature: error = DataItem(ReportType::Feature, item.udata); break;
        case MainTag::Collection: error = OpenCollection(item.udata); break;
        case MainTag::EndCollection: error = CloseCollection(); break;
        default: error = "unknown main item"; break;
        }
        // Cleared only when the item is accepted; on an error the parse stops anyway.
        if (!error) local_.Clear(); // local items last until the next main item
        return error;
    }

    const char* GlobalItem(const ShortItem& item) {
        switch (static_cast<GlobalTag>(item.tag)) {
        case GlobalTag::UsagePage: global_.usagePage = static_cast<uint16_t>(item.udata); return nullptr;
        case GlobalTag::LogicalMinimum: global_.logicalMin = item.sdata; return nullptr;
        case GlobalTag::LogicalMaximum:
            global_.logicalMaxSigned = item.sdata;
            global_.logicalMaxUnsigned = item.udata;
            return nullptr;
        case GlobalTag::PhysicalMinimum: global_.physicalMin = item.sdata; return nullptr;
        case GlobalTag::PhysicalMaximum:
            global_.physicalMaxSigned = item.sdata;
            global_.physicalMaxUnsigned = item.udata;
            return nullptr;
        case GlobalTag::UnitExponent: global_.unitExponent = item.sdata; return nullptr;
        case GlobalTag::Unit: global_.unit = item.udata; return nullptr;
        case GlobalTag::ReportSize: global_.reportSize = item.udata; return nullptr;
        case GlobalTag::ReportId:
            // Report ID 0 is refused because 0 marks an unnumbered report in reportBits_ and in
            // byte 0 of a report buffer.
            if (item.udata == 0 || item.udata > 255) return "invalid report ID";
            global_.reportId = item.udata;
            desc_.usesReportIds = true;
            return nullptr;
        case GlobalTag::ReportCount:
            // The count must fit the uint16_t reportCount of HidReportField.
            if (item.udata > 0xFFFF) return "report count too large";
            global_.reportCount = item.udata;
            return nullptr;
        case GlobalTag::Push:
            // Push copies the whole global state, so the matching Pop also restores the report ID,
            // size and count.
            if (stack_.size() >= kMaxPushDepth) return "Push nested too deep";
            stack_.push_back(global_);
            return nullptr;
        case GlobalTag::Pop:
            if (stack_.empty()) return "Pop without Push";
            global_ = stack_.back();
            stack_.pop_back();
            return nullptr;
        }
        return "unknown global item";
    }

    const char* LocalItem(const ShortItem& item) {
        // A 4-byte usage carries its page in the high half, for example 0x00090001 is page 9,
        // usage 1.
        const LocalUsage u{item.size == 4, static_cast<uint16_t>(item.udata >> 16),
                           static_cast<uint16_t>(item.udata & 0xFFFF)};
        switch (static_cast<LocalTag>(item.tag)) {
        case LocalTag::Usage: local_.items.push_back({u, u, false}); return nullptr;
        case LocalTag::UsageMinimum:
            local_.pendingMin = u;
            local_.haveMin = true;
            return PairRange();
        case LocalTag::UsageMaximum:
            local_.pendingMax = u;
            local_.haveMax = true;
            return PairRange();
        }
        // Tags that are not Usage, Usage Minimum or Usage Maximum are accepted and ignored.
        return nullptr; // designators, strings, delimiters: not needed
    }

    // Checks that hold for the descriptor as a whole, then builds the caps.
    const char* Finish() {
        // Checks depth first, then collection presence, then ID consistency; only the first
        // failing check is reported.
        if (depth_ != 0) return "collection not closed";
        if (desc_.collections.empty()) return "no top-level collection";
        // A descriptor with any Report ID may not also lay out a report with ID 0, even one
        // outside every collection.
        if (desc_.usesReportIds && sawUnnumbered_) return "report without ID in a numbered descriptor";
        // Caps are built only after every item is read, because report lengths depend on all
        // fields of a report.
        for (auto& c : desc_.collections) BuildCaps(c, reportBits_);
        return nullptr;
    }

    // Moves the descriptor out, so the parser must not be used afterwards.
    HidDescriptor TakeDescriptor() { return std::move(desc_); }

private:
    // Input, Output or Feature: one field laid out after the report's earlier fields.
    const char* DataItem(ReportType rt, uint32_t bits) {
        // A Usage Minimum or Usage Maximum still waiting for its partner when a data item arrives
        // is rejected.
        if (local_.haveMin != local_.haveMax) return "unpaired Usage Minimum/Maximum";
        // A report count of zero allows any size, since such a field takes no bits and is skipped
        // when caps are built.
        if (global_.reportSize > kMaxFieldBits && global_.reportCount > 0) return "report size above 32 bits";
        const uint8_t id = static_cast<uint8_t>(global_.reportId);
        if (id == 0) sawUnnumbered_ = true;
        // Bits are counted per report type and per ID, so Input, Output and Feature reports with
        // the same ID each start at bit 0.
        uint32_t& used = reportBits_[static_cast<int>(rt)][id];
        const uint64_t fieldBits = uint64_t(global_.reportSize) * global_.reportCount;
        // Summed in 64 bits so a large size times count cannot wrap before the 16384-byte limit is
        // checked.
        if (used + fieldBits > uint64_t(kMaxReportBytes) * 8) return "report too long";
        HidReportField f;
        f.reportType = rt;
        f.reportId = id;
        f.bitField = static_cast<uint16_t>(bits);
        // Example: the first field of a report with size 8 and count 2 gets bitOffset 8 and leaves
        // used at 16, so the next field in that report starts at bit 24.
        f.bitOffset = used + 8; // byte 0 of every report buffer is the ID (0 when unnumbered)
        f.bitSize = static_cast<uint16_t>(global_.reportSize);
        f.reportCount = static_cast<uint16_t>(global_.reportCount);
        f.logicalMin = global_.logicalMin;
        f.logicalMax = ResolveMax(global_.logicalMin, global_.logicalMaxSigned, global_.logicalMaxUnsigned);
        f.physicalMin = global_.physicalMin;
        f.physicalMax = ResolveMax(global_.physicalMin, global_.physicalMaxSigned, global_.physicalMaxUnsigned);
        for (const auto& it : local_.items) {
            // A 4-byte usage keeps its own page; a shorter one takes the Usage Page in force at
            // this main item, not at the usage item.
            const uint16_t page = it.min.extended ? it.min.page : global_.usagePage;
            f.usageItems.push_back({page, it.min.usage, it.max.usage, it.range});
        }
        // Without any usage the field still gets usage 0 of the current page, so it yields a cap
        // and later lookups skip it.
        if (f.usageItems.empty()) f.usageItems.push_back({global_.usagePage, 0, 0, false});
        used += static_cast<uint32_t>(fieldBits);
        // Such a field still advances used, so later fields of the same report are placed after
        // it.
        if (depth_ == 0 || desc_.collections.empty()) return nullptr; // outside any collection: laid out, not kept
        HidCollection& c = desc_.collections.back();
        if (id != 0) {
            // Keeps each list sorted and free of duplicates however many fields share an ID.
            auto insertSorted = [id](std::vector<uint8_t>& v) {
                if (std::find(v.begin(), v.end(), id) != v.end()) return;
                v.push_back(id);
                std::sort(v.begin(), v.end());
            };
            insertSorted(c.reportIds);
            if (rt == ReportType::Input) insertSorted(c.inputReportIds);
        }
        c.fields.push_back(std::move(f));
        return nullptr;
    }

    // A top-level collection starts a new HidCollection; nested ones only count as link nodes.
    const char* OpenCollection(uint32_t type) {
        // The nesting check applies before any collection is opened, top-level ones included.
        if (depth_ >= kMaxCollectionDepth) return "collections nested too deep";
        if (depth_ == 0) {
            HidCollection c;
            c.collectionType = static_cast<uint8_t>(type);
            // The collection's usage is the first local usage; with none, usage stays 0 and only
            // the page is set.
            if (!local_.items.empty()) {
                const auto& u = local_.items.front().min;
                c.usagePage = u.extended ? u.page : global_.usagePage;
                c.usage = u.usage;
            } else {
                c.usagePage = global_.usagePage;
            }
            // The top-level collection counts as one node, and each nested collection inside it
            // adds one.
            c.caps.NumberLinkCollectionNodes = 1;
            desc_.collections.push_back(std::move(c));
        } else if (!desc_.collections.empty()) {
            ++desc_.collections.back().caps.NumberLinkCollectionNodes;
        }
        ++depth_;
        return nullptr;
    }

    const char* CloseCollection() {
        // Refusing underflow keeps depth_ from wrapping and opening a new top-level collection by
        // mistake.
        if (depth_ == 0) return "End Collection without Collection";
        --depth_;
        return nullptr;
    }

    // A Usage Minimum and a Usage Maximum, in either order, make one range.
    const char* PairRange() {
        // Returns without a range until both halves are present; the range is then made whether
        // Minimum or Maximum came first.
        if (!local_.haveMin || !local_.haveMax) return nullptr;
        // Only the 16-bit usages are compared; the page of a 4-byte Usage Maximum is not used.
        if (local_.pendingMin.usage > local_.pendingMax.usage) return "Usage Minimum above Usage Maximum";
        local_.items.push_back({local_.pendingMin, local_.pendingMax, true});
        local_.haveMin = local_.haveMax = false;
        return nullptr;
    }

    // Collections are appended by OpenCollection and get their fields from DataItem.
    HidDescriptor desc_;
    GlobalState global_;
    std::vector<GlobalState> stack_;
    LocalState local_;
    // Current collection nesting; 0 means outside every collection.
    size_t depth_ = 0;
    std::array<std::array<uint32_t, 256>, 3> reportBits_{}; // bits used so far per (type, report ID)
    // Set by any data item with report ID 0, so Finish can reject a descriptor that mixes numbered
    // and unnumbered reports.
    bool sawUnnumbered_ = false;
};

} // namespace

// Any report type other than Input or Output gives the feature list.
const std::vector<HidFieldCaps>& HidCollection::ButtonCaps(ReportType t) const {
    switch (t) {
    case ReportType::Input: return inputButtonCaps;
    case ReportType::Output: return outputButtonCaps;
    default: return featureButtonCaps;
    }
}

const std::vector<HidFieldCaps>& HidCollection::ValueCaps(ReportType t) const {
    switch (t) {
    case ReportType::Input: return inputValueCaps;
    case ReportType::Output: return outputValueCaps;
    default: return featureValueCaps;
    }
}

// Reads items one by one without reading past length; the first error returns with the offset of
// the item that caused it, and errors found by Finish report offset length.
HidParseResult ParseReportDescriptor(const uint8_t* data, size_t length) {
    if (data == nullptr || length == 0) return Fail(0, "empty report descriptor");

    DescriptorParser parser;
    size_t pos = 0;
    while (pos < length) {
        const size_t itemStart = pos;
        const uint8_t prefix = data[pos];
        if (prefix == kLongItemPrefix) { // long item: skipped, but it must be complete
            // Needs the prefix, the data-size byte and the tag byte before the size can be
            // trusted.
            if (pos + 3 > length) return Fail(itemStart, "truncated long item");
            const size_t size = data[pos + 1];
            if (pos + 3 + size > length) return Fail(itemStart, "truncated long item");
            pos += 3 + size;
            continue;
        }
        ShortItem item;
        // Example: 75 08 has size code 1, tag 7 and type (0x75 >> 2) & 3 = 1, so it is Global
        // Report Size 8.
        item.size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (pos + 1 + item.size > length) return Fail(itemStart, "truncated item");
        // Data bytes are little-endian, so 26 FF 00 gives udata 0x00FF.
        for (size_t i = 0; i < item.size; ++i) item.udata |= static_cast<uint32_t>(data[pos + 1 + i]) << (8 * i);
        // Sign-extended from the item's own width, so 25 FF gives sdata -1 while udata is 255.
        item.sdata = item.size == 0 ? 0 : SignExtend(item.udata, static_cast<uint32_t>(item.size * 8));
        item.tag = prefix >> 4;
        pos += 1 + item.size;

        const char* error = nullptr;
        switch (static_cast<ItemType>((prefix >> 2) & 3)) {
        case ItemType::Main: error = parser.MainItem(item); break;
        case ItemType::Global: error = parser.GlobalItem(item); break;
        case ItemType::Local: error = parser.LocalItem(item); break;
        case ItemType::Reserved: error = "reserved item type"; break;
        }
        if (error) return Fail(itemStart, error);
    }
    if (const char* error = parser.Finish()) return Fail(length, error);

    HidParseResult r;
    r.ok = true;
    r.descriptor = parser.TakeDescriptor();
    return r;
}

// Sums the counts of every non-constant button field of the type having any usage on the page,
// whichever report ID it uses.
uint32_t HidMaxUsageListLength(const HidCollection& c, ReportType type, uint16_t usagePage) {
    uint32_t n = 0;
    for (const auto& f : c.fields) {
        if (f.reportType != type || f.IsConstant() || !IsButtonField(f) || !FieldHasPage(f, usagePage)) continue;
        n += f.reportCount;
    }
    return n;
}

HidStatus HidGetUsages(const HidCollection& c, ReportType type, uint16_t usagePage, const uint8_t* report,
                       size_t reportLength, std::vector<uint16_t>& out, size_t capacity) {
    // out is cleared first, so it is empty on every early error.
    out.clear();
    if (report == nullptr || reportLength == 0) return HidStatus::InvalidReportLength;
    bool anyField = false, anyInReport = false;
    for (const auto& f : c.fields) {
        if (f.reportType != type || f.IsConstant() || !IsButtonField(f) || !FieldHasPage(f, usagePage)) continue;
        anyField = true;
        // Byte 0 of the report selects the fields; fields of other IDs only count toward anyField.
        if (f.reportId != report[0]) continue;
        anyInReport = true;
        // The whole field must fit in the report before any of its bits are read.
        if (!FitsReport(reportLength, f.bitOffset + uint32_t(f.bitSize) * f.reportCount))
            return HidStatus::InvalidReportLength;
        for (uint32_t i = 0; i < f.reportCount; ++i) {
            const uint32_t raw = ReadBits(report, f.bitOffset + i * f.bitSize, f.bitSize);
            uint16_t page = 0, usage = 0;
            if (f.IsArray()) {
                // Example: logical range 1..101 and raw byte 0x04 give index 3, the fourth usage
                // of the item; a raw 0 is outside the range and reports nothing.
                const int64_t v = f.logicalMin < 0 ? SignExtend(raw, f.bitSize) : int64_t(raw);
                if (v < f.logicalMin || v > f.logicalMax) continue; // out of range means "no usage"
                if (!UsageOfArrayIndex(f, static_cast<uint32_t>(v - f.logicalMin), page, usage)) continue;
            } else {
                if (!raw) continue;
                // For a variable button field a non-zero bit means the usage at that position is
                // active.
                if (!UsageOfVariableField(f, i, page, usage)) continue;
            }
            if (page != usagePage || usage == 0) continue;
            // Stops at capacity; out then holds the first capacity usages found.
            if (out.size() >= capacity) return HidStatus::BufferTooSmall;
            out.push_back(usage);
        }
    }
    // UsageNotFound is checked before IncompatibleReportId, so a page with no button fields at all
    // never reports an ID mismatch.
    if (!anyField) return HidStatus::UsageNotFound;
    if (!anyInReport) return HidStatus::IncompatibleReportId;
    return HidStatus::Success;
}

namespace {

// Finds the value cap and the field position of (page, usage) in the report.
HidStatus LocateValue(const HidCollection& c, ReportType type, uint16_t usagePage, uint16_t usage,
                      const uint8_t* report, size_t reportLength, const HidFieldCaps*& capOut, uint32_t& bitOffset) {
    // Returns the first value cap whose page, usage range and report ID all match; capOut then
    // points into the collection's cap list.
    if (report == nullptr || reportLength == 0) return HidStatus::InvalidReportLength;
    bool seen = false;
    for (const auto& cap : c.ValueCaps(type)) {
        if (cap.usagePage != usagePage || usage < cap.usageMin || usage > cap.usageMax) continue;
        // A single-usage cap always reads its first field, even when it covers several.
        const uint32_t idx = cap.isRange ? uint32_t(usage - cap.usageMin) : 0;
        // Skips usages of a range that lie beyond the fields the cap covers.
        if (idx >= cap.reportCount) continue;
        // seen marks a match in some report, so a mismatched ID is told apart from an unknown
        // usage.
        seen = true;
        if (cap.reportId != report[0]) continue;
        bitOffset = cap.bitOffset + idx * cap.bitSize;
        if (!FitsReport(reportLength, bitOffset + cap.bitSize)) return HidStatus::InvalidReportLength;
        capOut = &cap;
        return HidStatus::Success;
    }
    return seen ? HidStatus::IncompatibleReportId : HidStatus::UsageNotFound;
}

} // namespace

HidStatus HidGetUsageValue(const HidCollection& c, ReportType type, uint16_t usagePage, uint16_t usage,
                           const uint8_t* report, size_t reportLength, uint32_t& value) {
    const HidFieldCaps* cap = nullptr;
    uint32_t bit = 0;
    const HidStatus s = LocateValue(c, type, usagePage, usage, report, reportLength, cap, bit);
    if (s != HidStatus::Success) return s;
    // The raw bits are returned as read, without sign extension or scaling.
    value = ReadBits(report, bit, cap->bitSize);
    return HidStatus::Success;
}

HidStatus HidGetScaledUsageValue(const HidCollection& c, ReportType type, uint16_t usagePage, uint16_t usage,
                                 const uint8_t* report, size_t reportLength, int32_t& value) {
    const HidFieldCaps* cap = nullptr;
    uint32_t bit = 0;
    const HidStatus s = LocateValue(c, type, usagePage, usage, report, reportLength, cap, bit);
    if (s != HidStatus::Success) return s;
    const uint32_t raw = ReadBits(report, bit, cap->bitSize);
    // Sign extension is applied only when the logical minimum is negative.
    const int64_t v = cap->logicalMin < 0 ? SignExtend(raw, cap->bitSize) : int64_t(raw);
    const int64_t lmin = cap->logicalMin, lmax = cap->logicalMax;
    int64_t pmin = cap->physicalMin, pmax = cap->physicalMax;
    if (pmin == 0 && pmax == 0) { // no physical range given: physical equals logical
        pmin = lmin;
        pmax = lmax;
    }
    // A logical range must span at least two values, since it is the divisor below.
    if (lmax <= lmin || pmax < pmin) return HidStatus::BadLogPhyValues;
    if (v < lmin || v > lmax) return HidStatus::ValueOutOfRange;
    // Scales linearly in 64 bits, truncating toward zero. Example: logical 0..255, physical
    // 0..1000 and raw 128 give 128 * 1000 / 255 = 501.
    value = static_cast<int32_t>(pmin + (v - lmin) * (pmax - pmin) / (lmax - lmin));
    return HidStatus::Success;
}

// Each button entry gets slots for the longest usage list of its whole page, so several button
// caps on one page get the same size.
std::vector<HidUsageEntry> HidBuildEntries(const HidCollection& c, ReportType type) {
    std::vector<HidUsageEntry> entries;
    for (const auto& cap : c.ButtonCaps(type)) {
        HidUsageEntry e;
        e.isButton = true;
        e.usagePage = cap.usagePage;
        e.reportId = cap.reportId;
        e.usageMin = cap.usageMin;
        e.usageMax = cap.usageMax;
        e.maxUsageCount = HidMaxUsageListLength(c, type, cap.usagePage);
        e.usages.assign(e.maxUsageCount, 0);
        entries.push_back(std::move(e));
    }
    for (const auto& cap : c.ValueCaps(type)) {
        // A range longer than its fields gets entries only for usages that carry data.
        const uint32_t n =
            cap.isRange ? std::min<uint32_t>(uint32_t(cap.usageMax - cap.usageMin) + 1, cap.reportCount) : 1;
        // Each value entry names one usage; its value is read later by HidUnpackReport.
        for (uint32_t i = 0; i < n; ++i) {
            HidUsageEntry e;
            e.isButton = false;
            e.usagePage = cap.usagePage;
            e.reportId = cap.reportId;
            e.usage = static_cast<uint16_t>(cap.usageMin + i);
            entries.push_back(std::move(e));
        }
    }
    return entries;
}

// entries must come from HidBuildEntries for the same collection and type; entries of other report
// IDs keep their earlier contents.
bool HidUnpackReport(const HidCollection& c, ReportType type, std::vector<HidUsageEntry>& entries,
                     const uint8_t* report, size_t reportLength) {
    if (report == nullptr || reportLength == 0) return false;
    std::vector<uint16_t> active;
    for (auto& e : entries) {
        if (e.reportId != report[0]) continue;
        if (e.isButton) {
            // Reads every active usage of the page, then keeps only those inside this entry's
            // range; a BufferTooSmall or other status is stored and the loop goes on.
            e.status = HidGetUsages(c, type, e.usagePage, report, reportLength, active, e.maxUsageCount);
            e.usages.assign(e.maxUsageCount, 0);
            size_t n = 0;
            for (uint16_t u : active)
                if (u >= e.usageMin && u <= e.usageMax && n < e.usages.size()) e.usages[n++] = u;
        } else {
            e.status = HidGetUsageValue(c, type, e.usagePage, e.usage, report, reportLength, e.value);
            // A failed raw read stops the loop, so the entries after it keep their earlier
            // contents.
            if (e.status != HidStatus::Success) return false;
            // The scaled read's status replaces the raw one, so a good raw value may sit beside
            // ValueOutOfRange or BadLogPhyValues.
            e.status = HidGetScaledUsageValue(c, type, e.usagePage, e.usage, report, reportLength, e.scaledValue);
        }
        // Set for every entry of this report ID that was processed, even when its status is not
        // Success.
        e.isSet = true;
    }
    return true;
}

} // namespace hid
