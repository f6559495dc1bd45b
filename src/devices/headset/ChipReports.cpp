/*
 * Turns headset LED colours into the chip's twelve output reports and sends them. Components
 * arrive either straight from the frame stream or from a LedEntry frame through FrameToWire. Both
 * paths end in ChipReportsFromComponents. SendChipReports then writes the reports under the
 * channel's locks.
 */
#include "devices/headset/ChipReports.h"

#include "devices/lighting/LightEngine.h"
#include "hid/HidResults.h"

#include <algorithm>
#include <mutex>

namespace devices::headset {

ChipFrame ChipReportsFromComponents(std::span<const uint8_t> components) {
    const auto value = [&](size_t led, size_t c) -> uint8_t {
        const size_t i = 3 * led + c;
        // Indexes past the input read 0 and each value is held to kComponentLimit, so short or
        // overbright input still fills every report.
        return i < components.size() ? std::min(components[i], kComponentLimit) : 0;
    };
    ChipFrame out{};
    size_t n = 0;
    for (size_t c = 0; c < 3; ++c) {
        for (uint8_t driver : kDrivers) {
            for (bool high : {false, true}) {
                // n counts 3 components × 2 drivers × 2 banks, so it ends at exactly
                // kReportsPerFrame.
                ChipReport& r = out[n++];
                r[0] = kChipReportId;
                r[1] = driver;
                r[2] = static_cast<uint8_t>((high ? kHighRegister : kLowRegister) + c);
                if (!high) {
                    for (size_t k = 0; k < kLowBankLeds; ++k) r[4 + k] = value(k, c);
                } else {
                    // k runs 0..5, putting LEDs 7..12 into bytes 4..9.
                    for (size_t k = 0; k + kLowBankLeds < kChipLeds; ++k) r[4 + k] = value(kLowBankLeds + k, c);
                    r[10] = value(kLowBankLeds - 1, c);
                }
            }
        }
    }
    return out;
}

ChipFrame BuildChipReports(std::span<const lighting::LedEntry> frame) {
    std::array<uint8_t, 3 * kChipLeds> components{};
    // At most 13 entries are converted; LEDs beyond the chip's count are dropped.
    lighting::FrameToWire(frame.first(std::min(frame.size(), kChipLeds)), components, kComponentLimit);
    return ChipReportsFromComponents(components);
}

int SendChipReports(CHidChannel& channel, const ChipFrame& reports) {
    bool all = true;
    // Lock order: lightLock before ioLock, as the lighting stream takes them.
    std::lock_guard light(channel.lightLock);
    for (const ChipReport& r : reports) {
        // ioLock is released between reports, while lightLock is held for the whole frame.
        std::lock_guard io(channel.ioLock);
        // A failed write does not stop the loop; all only records whether any write failed.
        all = channel.hid.SetOutputReport(r.data(), r.size()) && all;
    }
    return all ? hid::kCmdOk : hid::kCmdWriteFailed;
}

std::function<int(CHidChannel&, const std::vector<uint8_t>&)> ChipFrameSender() {
    return [](CHidChannel& channel, const std::vector<uint8_t>& components) {
        return SendChipReports(channel, ChipReportsFromComponents(components));
    };
}

} // namespace devices::headset
