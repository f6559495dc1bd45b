/*
 * Wraps one HID interface for the rest of the program. EnumerateHidPaths asks the backend for
 * interface paths, and NextHidPath hands them out one at a time. OpenHidDevice opens one path,
 * parses its report descriptor and copies the chosen collection's caps, report buffers and usage
 * entries into public fields. The read, write and output-report calls then go through the stored
 * handle. Only the handle pointer sits behind handleMutex_; each transfer copies it first, so a
 * close on another thread drops only this object's reference. readPending and writePending tell
 * close and reopen whether a transfer is waiting, which decides whether stopEvent is set or reset.
 */
#include "hid/HidDevice.h"

#include <algorithm>
#include <cctype>

namespace {

// Finds the first case-insensitive match of tag in path and reads the hexadecimal digits right
// after it, stopping at the first non-hex character; for example "VID_0C45&PID" with tag "vid_"
// gives 0x0C45. A missing tag and a tag followed by no digits both give 0, so callers cannot tell
// them apart.
uint16_t ParseTag(std::string_view path, std::string_view tag) {
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    auto it = std::search(path.begin(), path.end(), tag.begin(), tag.end(),
                          [&](char a, char b) { return lower(a) == lower(b); });
    if (it == path.end()) return 0;
    uint32_t value = 0;
    for (auto p = it + static_cast<std::ptrdiff_t>(tag.size()); p != path.end(); ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!std::isxdigit(c)) break;
        const uint32_t digit = std::isdigit(c) ? uint32_t(c - '0') : uint32_t(std::tolower(c) - 'a' + 10);
        value = (value << 4) | digit; // wraps like a 32-bit scan; only the low 16 bits are kept
    }
    // Only the last four hex digits survive: "&col12345" scans to 0x12345 and returns 0x2345.
    return static_cast<uint16_t>(value & 0xFFFF);
}

} // namespace

uint16_t ParseVidFromPath(std::string_view path) { return ParseTag(path, "vid_"); }
uint16_t ParsePidFromPath(std::string_view path) { return ParseTag(path, "pid_"); }
// These two tags include the "&", so they match only where the tag starts a new path segment.
uint16_t ParseMiFromPath(std::string_view path) { return ParseTag(path, "&mi_"); }
uint16_t ParseColFromPath(std::string_view path) { return ParseTag(path, "&col"); }

CHidDevice::CHidDevice() = default;

// Closing first also sets stopEvent when a transfer is marked pending; the path list is freed
// afterward.
CHidDevice::~CHidDevice() {
    CloseHidDevice();
    ReleaseHidPaths();
}

bool CHidDevice::EnumerateHidPaths() {
    // The list and cursor are cleared before the backend is asked, so a failed enumeration leaves
    // an empty list rather than the previous one.
    paths.clear();
    pathCount = 0;
    cursor = 0;
    auto backend = hid::GetBackend();
    if (!backend) return false;
    std::vector<std::string> found;
    if (!backend->Enumerate(found)) return false;
    // A failing interface never leaves a hole that would end a caller's walk early.
    found.erase(std::remove_if(found.begin(), found.end(), [](const std::string& p) { return p.empty(); }),
                found.end());
    paths = std::move(found);
    pathCount = static_cast<int32_t>(paths.size());
    return true;
}

const std::string* CHidDevice::NextHidPath() {
    // Both pathCount and paths.size() are public fields, so both are checked and the walk ends at
    // whichever is smaller.
    if (pathCount <= 0 || cursor >= static_cast<uint32_t>(pathCount) || cursor >= paths.size()) return nullptr;
    return &paths[cursor++];
}

void CHidDevice::ReleaseHidPaths() {
    paths.clear();
    // Frees the vector's storage as well as its strings; pointers from NextHidPath are invalid
    // from here on.
    paths.shrink_to_fit();
    pathCount = 0;
    cursor = 0;
}

// Returns a copy of the shared pointer taken under the lock. Callers use it without the lock, and
// the copy keeps the handle alive for their whole transfer.
std::shared_ptr<hid::IHidHandle> CHidDevice::Handle() const {
    std::lock_guard<std::mutex> lock(handleMutex_);
    return handle_;
}

bool CHidDevice::IsOpen() const { return Handle() != nullptr; }

void CHidDevice::ReleaseCaps() {
    preparsedData.reset();
    collectionIndex = -1;
    caps = {};
    attributes = {};
    for (auto* v : {&inputReport, &outputReport, &featureReport}) v->clear();
    for (auto* v : {&inputEntries, &outputEntries, &featureEntries}) v->clear();
    for (auto* v : {&inputButtonCaps, &inputValueCaps, &outputButtonCaps, &outputValueCaps, &featureButtonCaps,
                    &featureValueCaps})
        v->clear();
    inputEntryCount = outputEntryCount = featureEntryCount = 0;
}

void CHidDevice::CloseHidDevice() {
    // The event is set only when a transfer is marked pending, so closing an idle device leaves
    // the auto-reset event alone.
    if (readPending || writePending) stopEvent.Set();
    ReleaseCaps();
    std::lock_guard<std::mutex> lock(handleMutex_);
    handle_.reset();
}

bool CHidDevice::OpenHidDevice(const std::string& path, const hid::OpenMode& mode) {
    // A stop meant for a transfer on the previous handle stays set for it; otherwise
    // clear a stale stop so it cannot cut the first wait on the new handle.
    const bool pending = readPending || writePending;
    CloseHidDevice();
    if (!pending) stopEvent.Reset();

    // The requested mode and path are recorded before the open, so they stay set even when the
    // open fails.
    openRead = mode.read;
    openWrite = mode.write;
    openOverlapped = mode.overlapped;
    openExclusive = mode.exclusive;
    devicePath = path;

    auto backend = hid::GetBackend();
    if (!backend) return false;
    std::shared_ptr<hid::IHidHandle> h = backend->Open(path, mode);
    if (!h) return false;

    auto parsed = hid::ParseReportDescriptor(h->ReportDescriptor());
    const int index = h->CollectionIndex();
    // On failure the new handle goes out of scope and is released, and the object stays closed.
    // Failure happens when the descriptor does not parse or the handle's collection index lies
    // outside the parsed collections.
    if (!parsed.ok || index < 0 || static_cast<size_t>(index) >= parsed.descriptor.collections.size()) return false;

    auto desc = std::make_shared<hid::HidDescriptor>(std::move(parsed.descriptor));
    const hid::HidCollection& c = desc->collections[static_cast<size_t>(index)];
    attributes = h->Attributes();
    caps = c.caps;
    // Each report buffer is zero-filled to the collection's byte length for that report type.
    inputReport.assign(caps.InputReportByteLength, 0);
    outputReport.assign(caps.OutputReportByteLength, 0);
    featureReport.assign(caps.FeatureReportByteLength, 0);
    inputButtonCaps = c.inputButtonCaps;
    inputValueCaps = c.inputValueCaps;
    outputButtonCaps = c.outputButtonCaps;
    outputValueCaps = c.outputValueCaps;
    featureButtonCaps = c.featureButtonCaps;
    featureValueCaps = c.featureValueCaps;
    inputEntries = hid::HidBuildEntries(c, hid::ReportType::Input);
    outputEntries = hid::HidBuildEntries(c, hid::ReportType::Output);
    featureEntries = hid::HidBuildEntries(c, hid::ReportType::Feature);
    inputEntryCount = static_cast<uint32_t>(inputEntries.size());
    outputEntryCount = static_cast<uint32_t>(outputEntries.size());
    featureEntryCount = static_cast<uint32_t>(featureEntries.size());
    interfaceNumber = ParseMiFromPath(path);
    collectionNumber = ParseColFromPath(path);
    // The descriptor and index are stored together. The handle is published last under the lock,
    // after every field that describes it is filled.
    preparsedData = std::move(desc);
    collectionIndex = index;

    std::lock_guard<std::mutex> lock(handleMutex_);
    handle_ = std::move(h);
    return true;
}

bool CHidDevice::ReadHidReport(uint8_t* buffer, size_t length, int timeoutMs, size_t& transferred) {
    transferred = 0;
    auto h = Handle();
    if (!h || !buffer || length == 0) return false;
    // Marks a wait on stopEvent as in progress, so a close or reopen knows to set the stop signal
    // rather than reset it.
    readPending = true;
    const hid::IoResult r = h->Read(buffer, length, timeoutMs, &stopEvent, transferred);
    readPending = false;
    // Whatever the handle wrote into transferred, a failed, timed-out or stopped read reports 0.
    if (r != hid::IoResult::Ok) transferred = 0;
    return r == hid::IoResult::Ok;
}

bool CHidDevice::WriteHidReport(const uint8_t* buffer, size_t length, int timeoutMs, size_t& transferred) {
    transferred = 0;
    auto h = Handle();
    if (!h || !buffer || length == 0) return false;
    writePending = true;
    const hid::IoResult r = h->Write(buffer, length, timeoutMs, &stopEvent, transferred);
    writePending = false;
    if (r != hid::IoResult::Ok) transferred = 0;
    return r == hid::IoResult::Ok;
}

size_t CHidDevice::DiscardQueuedInput() {
    auto h = Handle();
    if (!h) return 0;
    // The handle buffers a bounded number of reports; the cap only guards against a
    // device that streams input faster than it can be read.
    constexpr size_t kMaxDiscard = 256;
    uint8_t scratch[64];
    size_t dropped = 0;
    size_t n = 0;
    while (dropped < kMaxDiscard && h->Read(scratch, sizeof scratch, 0, nullptr, n) == hid::IoResult::Ok) ++dropped;
    return dropped;
}

bool CHidDevice::UnpackInputReport(std::vector<hid::HidUsageEntry>& entries, const uint8_t* report,
                                   size_t reportLength) {
    // A local copy of the shared descriptor keeps the collection alive while it is decoded, even
    // if preparsedData is reset meanwhile.
    auto desc = preparsedData;
    if (!desc || collectionIndex < 0) return false;
    return hid::HidUnpackReport(desc->collections[static_cast<size_t>(collectionIndex)], hid::ReportType::Input,
                                entries, report, reportLength);
}

bool CHidDevice::SetOutputReport(const uint8_t* buffer, size_t length) {
    auto h = Handle();
    if (!h || !buffer || length == 0) return false;
    // Unlike read and write, this call never touches stopEvent or the pending flags, so a stop
    // signal cannot cut it.
    return h->SetOutputReport(buffer, length);
}
