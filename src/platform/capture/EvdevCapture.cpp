// evdev back-end: every event device that reports keys or mouse buttons and that the
// user may read (members of the "input" group, or a udev rule). It observes only: the
// keys still reach the desktop.
#include "platform/capture/InputCapture.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace platform {

namespace {

bool TestBit(const unsigned long* bits, int bit) {
    constexpr int kBitsPerLong = 8 * sizeof(unsigned long);
    return (bits[bit / kBitsPerLong] >> (bit % kBitsPerLong)) & 1UL;
}

// Event devices of dir that report KEY_A or BTN_LEFT, opened for reading.
std::vector<int> OpenDevices(const std::string& dir) {
    std::vector<int> fds;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return fds;
    while (dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, "event", 5) != 0) continue;
        const std::string path = dir + "/" + e->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        unsigned long keys[(KEY_MAX + 1) / (8 * sizeof(unsigned long)) + 1] = {};
        if (::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof(keys)), keys) >= 0 &&
            (TestBit(keys, KEY_A) || TestBit(keys, BTN_LEFT)))
            fds.push_back(fd);
        else ::close(fd);
    }
    ::closedir(d);
    return fds;
}

class EvdevCapture : public IInputCapture {
public:
    explicit EvdevCapture(std::string dir) : dir_(std::move(dir)) {}
    ~EvdevCapture() override { Stop(); }
    std::string Name() const override { return "evdev"; }
    bool Active() const override { return thread_.joinable(); }

    bool Start(Sink sink, const CaptureOptions& options) override {
        Stop();
        fds_ = OpenDevices(dir_);
        stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fds_.empty() || stop_ < 0) {
            CloseAll();
            return false;
        }
        thread_ = std::thread([this, sink = std::move(sink), options] { Run(sink, options); });
        return true;
    }

    void Stop() override {
        if (thread_.joinable()) {
            const uint64_t one = 1;
            (void)::write(stop_, &one, sizeof one);
            thread_.join();
        }
        CloseAll();
    }

private:
    void CloseAll() {
        for (int fd : fds_) ::close(fd);
        fds_.clear();
        if (stop_ >= 0) ::close(stop_);
        stop_ = -1;
    }

    void Run(const Sink& sink, const CaptureOptions& options) {
        std::vector<pollfd> polls{{stop_, POLLIN, 0}};
        for (int fd : fds_) polls.push_back({fd, POLLIN, 0});
        for (;;) {
            if (::poll(polls.data(), polls.size(), -1) < 0) continue;
            if (polls[0].revents) return;
            for (size_t i = 1; i < polls.size(); ++i) {
                if (!(polls[i].revents & POLLIN)) continue;
                input_event ev[32];
                const ssize_t n = ::read(polls[i].fd, ev, sizeof ev);
                for (ssize_t k = 0; n > 0 && k < n / static_cast<ssize_t>(sizeof(input_event)); ++k) {
                    // value 2 is the device's own auto-repeat: not a new press.
                    if (ev[k].type != EV_KEY || ev[k].value > 1) continue;
                    CapturedInput in;
                    in.down = ev[k].value == 1;
                    in.code = ev[k].code;
                    if (ev[k].code >= BTN_LEFT && ev[k].code <= BTN_EXTRA) {
                        if (!options.buttons) continue;
                        in.kind = CapturedInput::Kind::Button;
                    } else if (ev[k].code < BTN_MISC) {
                        if (!options.keys) continue;
                    } else {
                        continue;
                    }
                    sink(in);
                }
                // A device that went away is dropped from the wait.
                if (polls[i].revents & (POLLHUP | POLLERR)) polls[i].fd = -1;
            }
        }
    }

    std::string dir_;
    std::vector<int> fds_;
    int stop_ = -1;
    std::thread thread_;
};

} // namespace

std::unique_ptr<IInputCapture> MakeEvdevCapture(const std::string& inputDir) {
    return std::make_unique<EvdevCapture>(inputDir);
}

bool EvdevCaptureAvailable(const std::string& inputDir) {
    const std::vector<int> fds = OpenDevices(inputDir);
    for (int fd : fds) ::close(fd);
    return !fds.empty();
}

} // namespace platform
