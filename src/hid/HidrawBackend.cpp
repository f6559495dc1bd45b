/*
 * Implements the Linux hidraw side of the HID backend. Enumerate lists the numbered hidraw nodes
 * in the sysfs class folder and reads each node's IDs, report descriptor and USB interface through
 * ReadNodeInfo. It then builds one path per top-level collection. Open splits such a path back
 * into node and collection, checks the identity against sysfs again and returns a HidrawHandle.
 * That handle owns the file descriptor and does poll-driven reads and writes that a stop event can
 * cut. It keeps only its own collection's numbered input reports and adds a 0 ID byte to
 * unnumbered ones. IsPresent and PresenceStamp only read sysfs and the device folder.
 */
#include "hid/HidrawBackend.h"

#include "hid/HidDescriptor.h"
#include "hid/HidDevice.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace hid {

namespace {

constexpr size_t kMaxReport = 16384 + 1; // kernel HID buffer limit plus the ID byte we may prepend

// Largest input report of the interface (ID byte counted), plus room for the ID we may prepend.
size_t ReadBufferSize(const HidDescriptor& d) {
    // 64 is the floor, so small or zero lengths still get a usable buffer; a largest input report
    // of 33 bytes gives max(64, 33) + 1 = 65.
    size_t n = 64;
    for (const auto& c : d.collections) n = std::max<size_t>(n, c.caps.InputReportByteLength);
    return std::min(n + 1, kMaxReport);
}

// sysfs attributes report a page-sized st_size, so read to EOF instead of trusting it.
bool ReadSysfs(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reaching end of file is the normal end; only a hard stream error fails.
    return !in.bad();
}

// Skips leading whitespace, then reads at most eight hex digits and stops at the first other
// character, so "  0003\n" gives 3. Fails only when no digit follows the whitespace. Eight digits
// fit in 32 bits, so the cast never drops bits.
bool ParseHex(const std::string& text, uint32_t& value) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    uint64_t v = 0;
    while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])) && i - start < 8) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        v = v * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10);
        ++i;
    }
    if (i == start) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// The value of KEY= in a uevent text, or false when the key is absent.
bool UeventValue(const std::string& uevent, const std::string& key, std::string& value) {
    size_t pos = 0;
    while (pos < uevent.size()) {
        size_t end = uevent.find('\n', pos);
        if (end == std::string::npos) end = uevent.size();
        // Only the start of each line is compared, and appending "=" keeps a key from matching a
        // longer key that begins with it.
        if (uevent.compare(pos, key.size() + 1, key + "=") == 0) {
            value = uevent.substr(pos + key.size() + 1, end - pos - key.size() - 1);
            return true;
        }
        // On a last line without a newline, end equals the size, so pos moves past the end and the
        // loop stops.
        pos = end + 1;
    }
    return false;
}

constexpr uint32_t kBusUsb = 0x03;

// "HID_ID=0003:00000C45:00007643" -> bus, vendor and product.
bool ParseHidId(const std::string& uevent, uint32_t& bus, uint16_t& vendor, uint16_t& product) {
    std::string line;
    if (!UeventValue(uevent, "HID_ID", line)) return false;
    const size_t c1 = line.find(':');
    // c2 stays npos when the first colon is missing, so one check covers both colons.
    const size_t c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
    if (c2 == std::string::npos) return false;
    uint32_t b = 0, v = 0, p = 0;
    if (!ParseHex(line.substr(0, c1), b) || !ParseHex(line.substr(c1 + 1, c2 - c1 - 1), v) ||
        !ParseHex(line.substr(c2 + 1), p))
        return false;
    bus = b;
    // Vendor and product keep only their low 16 bits; for the example above the result is bus 3,
    // vendor 0x0C45 and product 0x7643.
    vendor = static_cast<uint16_t>(v);
    product = static_cast<uint16_t>(p);
    return true;
}

// usbhid ends the physical path with the interface number ("usb-0000:00:14.0-2/input1").
// A USB-bus HID device with no USB interface in sysfs (uhid, some virtual machines'
// pass-through) tells its interface only there. -1 when the path does not end so.
int InterfaceFromPhys(const std::string& phys) {
    // The last "/input" counts. One to three decimal digits must follow it, with a value of at
    // most 255. So ".../input1" gives 1, while ".../input1000" and ".../input2a" give -1.
    const size_t at = phys.rfind("/input");
    if (at == std::string::npos) return -1;
    const std::string digits = phys.substr(at + 6);
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    const int n = std::stoi(digits);
    return n <= 0xFF ? n : -1;
}

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // Clamped at 0, so a passed deadline becomes a non-blocking poll instead of the negative value
    // callers use for no limit.
    return left < 0 ? 0 : static_cast<int>(left);
}

IoResult FromWait(platform::FdWait w) {
    switch (w) {
    case platform::FdWait::TimedOut: return IoResult::TimedOut;
    case platform::FdWait::Stopped: return IoResult::Stopped;
    // Only non-Ready results reach this, and anything that is not a timeout or a stop counts as
    // failure.
    default: return IoResult::Failed;
    }
}

// One hidraw node seen as a single collection. It holds the fd, the access it was opened with, the
// node's attributes and descriptor, and the input report IDs of its collection.
class HidrawHandle : public IHidHandle {
public:
    HidrawHandle(int fd, bool read, bool write, HidAttributes attributes, std::vector<uint8_t> descriptor, int index,
                 std::vector<uint8_t> inputIds, bool numbered, size_t readBufferSize)
        : fd_(fd),
          read_(read),
          write_(write),
          attributes_(attributes),
          descriptor_(std::move(descriptor)),
          index_(index),
          inputIds_(std::move(inputIds)),
          numbered_(numbered),
          readBufferSize_(readBufferSize) {}
    // fd_ is -1 for a handle opened with neither read nor write, so there is nothing to close.
    ~HidrawHandle() override {
        if (fd_ >= 0) ::close(fd_);
    }

    HidAttributes Attributes() const override { return attributes_; }
    std::vector<uint8_t> ReportDescriptor() const override { return descriptor_; }
    int CollectionIndex() const override { return index_; }

    IoResult Read(uint8_t* buffer, size_t length, int timeoutMs, const platform::Event* stop,
                  size_t& transferred) override {
        transferred = 0;
        if (fd_ < 0 || !read_ || !buffer || length == 0) return IoResult::Failed;
        // With a negative timeout the deadline is never used, because every wait passes -1.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        std::vector<uint8_t> raw(readBufferSize_);
        for (;;) {
            const platform::FdWait w =
                platform::WaitFdOrStop(fd_, POLLIN, stop, timeoutMs < 0 ? -1 : RemainingMs(deadline));
            if (w != platform::FdWait::Ready) return FromWait(w);
            // One byte of the buffer is held back, so an unnumbered report can be shifted right to
            // make room for the ID.
            const ssize_t n = ::read(fd_, raw.data(), raw.size() - 1);
            if (n < 0) {
                // EAGAIN after a ready poll and EINTR both go back to waiting, with only the time
                // left until the same deadline.
                if (errno == EAGAIN || errno == EINTR) continue;
                return IoResult::Failed;
            }
            if (n == 0) return IoResult::Failed; // node gone
            size_t size = static_cast<size_t>(n);
            if (numbered_) {
                // The node carries every collection of the interface; keep only ours.
                if (std::find(inputIds_.begin(), inputIds_.end(), raw[0]) == inputIds_.end()) continue;
            } else {
                // Unnumbered reports arrive without an ID byte; callers expect byte 0 = 0.
                std::memmove(raw.data() + 1, raw.data(), size);
                raw[0] = 0;
                ++size;
            }
            // A report longer than the caller's buffer is cut to length, and the read still
            // succeeds.
            transferred = std::min(size, length);
            std::memcpy(buffer, raw.data(), transferred);
            return IoResult::Ok;
        }
    }

    // hidraw wants the report ID first; for unnumbered reports that first byte is 0 and
    // the kernel strips it before the transfer. So the buffer goes out exactly as given.
    IoResult Write(const uint8_t* buffer, size_t length, int timeoutMs, const platform::Event* stop,
                   size_t& transferred) override {
        transferred = 0;
        if (fd_ < 0 || !write_ || !buffer || length == 0) return IoResult::Failed;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        for (;;) {
            const platform::FdWait w =
                platform::WaitFdOrStop(fd_, POLLOUT, stop, timeoutMs < 0 ? -1 : RemainingMs(deadline));
            if (w != platform::FdWait::Ready) return FromWait(w);
            const ssize_t n = ::write(fd_, buffer, length);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                return IoResult::Failed;
            }
            // A short write still returns Ok; transferred tells the caller how many bytes went
            // out.
            transferred = static_cast<size_t>(n);
            return IoResult::Ok;
        }
    }

    bool SetOutputReport(const uint8_t* buffer, size_t length) override {
        // Reports longer than kMaxReport are refused before any copy or ioctl.
        if (fd_ < 0 || !write_ || !buffer || length == 0 || length > kMaxReport) return false;
        std::vector<uint8_t> copy(buffer, buffer + length);
        // HIDIOCSOUTPUT carries the length in its request code and sends the report as an output
        // report on the control pipe.
        if (::ioctl(fd_, HIDIOCSOUTPUT(length), copy.data()) >= 0) return true;
        // Kernels before 5.11 (and nodes that are not hidraw) lack the ioctl: send it as an output report.
        size_t transferred = 0;
        // The fallback waits up to 1000 ms with no stop event and succeeds only when every byte
        // was written.
        return Write(buffer, length, 1000, nullptr, transferred) == IoResult::Ok && transferred == length;
    }

private:
    int fd_;
    bool read_, write_;
    HidAttributes attributes_;
    std::vector<uint8_t> descriptor_;
    int index_;
    std::vector<uint8_t> inputIds_;
    bool numbered_;
    size_t readBufferSize_;
};

} // namespace

// classDir_ is built once for PresenceStamp; the other methods rebuild the class path from
// sysRoot_.
HidrawBackend::HidrawBackend(std::string sysRoot, std::string devRoot, NodeOpener opener)
    : sysRoot_(std::move(sysRoot)),
      devRoot_(std::move(devRoot)),
      opener_(std::move(opener)),
      classDir_(sysRoot_ + "/class/hidraw") {}

bool HidrawBackend::SplitPath(const std::string& path, std::string& nodePath, std::string& nodeName) {
    const size_t hash = path.find('#');
    nodePath = path.substr(0, hash);
    const size_t slash = nodePath.rfind('/');
    nodeName = slash == std::string::npos ? nodePath : nodePath.substr(slash + 1);
    // Everything from the first "#" on is dropped, so "/dev/hidraw3#vid_..." gives "/dev/hidraw3"
    // and "hidraw3". The name must be non-empty and free of "..", because it is joined into a
    // sysfs path.
    return !nodeName.empty() && nodeName.find("..") == std::string::npos;
}

// Fails only when uevent lacks a parsable HID_ID, or the report descriptor is missing or empty.
// The interface number and version are filled on a best-effort basis.
bool HidrawBackend::ReadNodeInfo(const std::string& nodeName, NodeInfo& info) const {
    const fs::path deviceDir = fs::path(sysRoot_) / "class" / "hidraw" / nodeName / "device";
    std::string uevent, descriptor;
    uint32_t bus = 0;
    if (!ReadSysfs(deviceDir / "uevent", uevent) ||
        !ParseHidId(uevent, bus, info.attributes.vendorId, info.attributes.productId))
        return false;
    if (!ReadSysfs(deviceDir / "report_descriptor", descriptor) || descriptor.empty()) return false;
    info.descriptor.assign(descriptor.begin(), descriptor.end());

    // Walk up from the HID device to the USB interface (bInterfaceNumber), then to the
    // USB device (bcdDevice), never leaving the sysfs root.
    std::string phys;
    info.interfaceNumber = -1;
    // HID_PHYS gives a first value only for USB-bus devices; a bInterfaceNumber found in sysfs
    // further up overrides it.
    if (bus == kBusUsb && UeventValue(uevent, "HID_PHYS", phys)) info.interfaceNumber = InterfaceFromPhys(phys);
    std::error_code ec;
    const fs::path root = fs::canonical(sysRoot_, ec);
    // An unresolved path is not an error: IDs and descriptor are already filled, and versionNumber
    // keeps its default.
    if (ec) return true;
    fs::path p = fs::canonical(deviceDir, ec);
    if (ec) return true;
    bool interfaceFound = false;
    // The walk stops after 64 levels, at the sysfs root, or at the filesystem root. It also stops
    // once bcdDevice is read, which is looked for only above the folder that had bInterfaceNumber.
    for (int guard = 0; guard < 64 && p != root && p.has_relative_path() && p != p.parent_path(); ++guard) {
        std::string text;
        uint32_t v = 0;
        if (!interfaceFound && ReadSysfs(p / "bInterfaceNumber", text) && ParseHex(text, v)) {
            // Only the low byte of the parsed value is kept.
            info.interfaceNumber = static_cast<int>(v & 0xFF);
            interfaceFound = true;
        } else if (interfaceFound && ReadSysfs(p / "bcdDevice", text) && ParseHex(text, v)) {
            info.attributes.versionNumber = static_cast<uint16_t>(v);
            break;
        }
        p = p.parent_path();
        // Stops as soon as the parent no longer starts with the canonical sysfs root.
        if (p.string().rfind(root.string(), 0) != 0) break;
    }
    return true;
}

bool HidrawBackend::Enumerate(std::vector<std::string>& paths) {
    paths.clear();
    const fs::path classDir = fs::path(sysRoot_) / "class" / "hidraw";
    std::error_code ec;
    // A missing class folder succeeds with an empty list; only an error from exists() fails.
    if (!fs::exists(classDir, ec)) return !ec; // no hidraw support loaded: nothing present
    std::vector<std::pair<long, std::string>> nodes;
    for (fs::directory_iterator it(classDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("hidraw", 0) != 0) continue;
        char* tail = nullptr;
        const long number = std::strtol(name.c_str() + 6, &tail, 10);
        // Keeps only names that are "hidraw" followed by a decimal number and nothing else;
        // "hidraw" alone and "hidraw3x" are skipped.
        if (tail == name.c_str() + 6 || *tail != '\0') continue;
        nodes.emplace_back(number, name);
    }
    if (ec) return false;
    // Sorting by the parsed number puts hidraw2 before hidraw10, which plain name order would not.
    std::sort(nodes.begin(), nodes.end());

    for (const auto& [number, name] : nodes) {
        NodeInfo info;
        if (!ReadNodeInfo(name, info)) continue; // one broken node hides nothing else
        const HidParseResult parsed = ParseReportDescriptor(info.descriptor);
        if (!parsed.ok) continue;
        const size_t count = parsed.descriptor.collections.size();
        char identity[64];
        std::snprintf(identity, sizeof identity, "#vid_%04x&pid_%04x", info.attributes.vendorId,
                      info.attributes.productId);
        std::string base = devRoot_ + "/" + name + identity;
        // "&mi_" is added only when an interface number was found, so a path without it matches a
        // node whose interface is -1.
        if (info.interfaceNumber >= 0) {
            char mi[16];
            std::snprintf(mi, sizeof mi, "&mi_%02x", info.interfaceNumber);
            base += mi;
        }
        // A single collection gets no "&col" tag. With several, collection k gets k + 1 in two hex
        // digits, so the third is "&col03".
        if (count == 1) {
            paths.push_back(base);
            continue;
        }
        for (size_t k = 0; k < count; ++k) {
            char col[16];
            std::snprintf(col, sizeof col, "&col%02x", static_cast<unsigned>(k + 1));
            paths.push_back(base + col);
        }
    }
    return true;
}

std::unique_ptr<IHidHandle> HidrawBackend::Open(const std::string& path, const OpenMode& mode) {
    // hidraw has no share modes (mode.exclusive): every opener gets its own copy of each input report.
    const bool read = mode.read, write = mode.write;
    std::string nodePath, nodeName;
    if (!SplitPath(path, nodePath, nodeName)) return nullptr;
    NodeInfo info;
    if (!ReadNodeInfo(nodeName, info)) return nullptr;
    // Node numbers are reused: the identity in the path must still be the node's.
    if (ParseVidFromPath(path) != info.attributes.vendorId || ParsePidFromPath(path) != info.attributes.productId)
        return nullptr;
    const HidParseResult parsed = ParseReportDescriptor(info.descriptor);
    if (!parsed.ok) return nullptr;
    const size_t count = parsed.descriptor.collections.size();
    const unsigned col = ParseColFromPath(path);
    // With several collections, "&col" must name one of 1 to count; with one, it may be absent or
    // 1. A tag of 0 counts as absent, because ParseColFromPath returns 0 for both.
    if ((count > 1 && (col == 0 || col > count)) || (count == 1 && col > 1)) return nullptr;
    // col 0 and col 1 both choose the first collection.
    const int index = col == 0 ? 0 : static_cast<int>(col) - 1;
    const HidCollection& c = parsed.descriptor.collections[static_cast<size_t>(index)];

    int fd = -1;
    if (read || write) {
        // O_NONBLOCK keeps read and write from blocking after a poll; their EAGAIN sends Read and
        // Write back to waiting.
        const int flags = (read && write ? O_RDWR : read ? O_RDONLY : O_WRONLY) | O_NONBLOCK | O_CLOEXEC;
        // When set, the injected opener replaces open(2).
        fd = opener_ ? opener_(nodePath, flags) : ::open(nodePath.c_str(), flags);
        if (fd < 0) return nullptr;
    } else {
        // A zero-access open only reads identity and caps, like a presence probe.
        struct stat st {};
        if (::stat(nodePath.c_str(), &st) != 0) return nullptr;
    }
    // The chosen collection's input report IDs and the descriptor's usesReportIds flag drive the
    // ID filtering and ID insertion in Read.
    return std::make_unique<HidrawHandle>(fd, read, write, info.attributes, info.descriptor, index, c.inputReportIds,
                                          parsed.descriptor.usesReportIds, ReadBufferSize(parsed.descriptor));
}

bool HidrawBackend::IsPresent(const std::string& path) {
    std::string nodePath, nodeName;
    if (!SplitPath(path, nodePath, nodeName)) return false;
    struct stat st {};
    if (::stat(nodePath.c_str(), &st) != 0) return false;
    NodeInfo info;
    if (!ReadNodeInfo(nodeName, info)) return false;
    // The tag is detected only in all-lower or all-upper case. A path without it must match a node
    // whose interface number is -1.
    const bool pathHasMi = path.find("&mi_") != std::string::npos || path.find("&MI_") != std::string::npos;
    const int pathMi = pathHasMi ? ParseMiFromPath(path) : -1;
    // No "&col" check here: any collection path of a present node counts as present.
    return ParseVidFromPath(path) == info.attributes.vendorId && ParsePidFromPath(path) == info.attributes.productId &&
           pathMi == info.interfaceNumber;
}

namespace {
// FNV-1a over the bytes of one value.
void Mix(uint64_t& h, const void* data, size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
}
} // namespace

// The stamp changes when a node appears, disappears, links elsewhere, or has its device node
// recreated. Callers can compare two stamps without opening any device.
bool HidrawBackend::PresenceStamp(uint64_t& stamp) {
    DIR* dir = ::opendir(classDir_.c_str());
    if (!dir) {
        // No hidraw support loaded is a state of its own; anything else cannot be told.
        stamp = 0;
        // A missing class folder (ENOENT) gives a valid stamp of 0; any other opendir error fails.
        return errno == ENOENT;
    }
    // Entries in any order: combine the nodes' hashes by a sum so the order does not count.
    uint64_t sum = 0, count = 0;
    char link[512];
    // If the device folder cannot be opened, each node is hashed by its name and link target only.
    const int devDir = ::open(devRoot_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (const dirent* e = ::readdir(dir)) {
        // The prefix check also skips "." and "..".
        if (std::strncmp(e->d_name, "hidraw", 6) != 0) continue;
        uint64_t h = 0xcbf29ce484222325ull;
        Mix(h, e->d_name, std::strlen(e->d_name));
        // readlinkat does not add a terminator, so only the n bytes it returned are hashed.
        const ssize_t n = ::readlinkat(::dirfd(dir), e->d_name, link, sizeof link);
        if (n > 0) Mix(h, link, static_cast<size_t>(n));
        struct stat st {};
        if (devDir >= 0 && ::fstatat(devDir, e->d_name, &st, 0) == 0) {
            // The inode and change time differ when a device node is recreated, even under the
            // same name.
            Mix(h, &st.st_ino, sizeof st.st_ino);
            Mix(h, &st.st_ctim, sizeof st.st_ctim);
        }
        sum += h;
        ++count;
    }
    ::closedir(dir);
    if (devDir >= 0) ::close(devDir);
    // The node count is mixed in as well, so two sets whose hashes sum to the same value still
    // differ when their sizes do.
    stamp = sum ^ (count * 0x9e3779b97f4a7c15ull);
    return true;
}

} // namespace hid
