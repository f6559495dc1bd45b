#pragma once
// Millisecond tick sources. The lighting effects count changes of a coarse
// system tick (15.625 ms steps), so the same number of steps per second is
// reproduced here independent of the machine's timer resolution.
#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, monotonic, full resolution.
uint32_t MonotonicMs();
// The same clock in microseconds.
uint64_t MonotonicUs();

// Monotonic milliseconds quantised to the 15.625 ms (64 Hz) system tick.
uint32_t GetTickCount();

// Whole milliseconds (at least 1) until GetTickCount() next changes value.
uint32_t MsToNextTick();

// Pure quantiser used by GetTickCount: the tick value in force at time ms.
constexpr uint32_t QuantiseTick(uint64_t microseconds) {
    // 15625 us per tick; value in ms of the tick boundary.
    const uint64_t ticks = microseconds / 15625u;
    return static_cast<uint32_t>((ticks * 15625u) / 1000u);
}

// Pure part of MsToNextTick: from time `microseconds` to the next tick boundary, rounded up.
constexpr uint32_t MsToNextTickAt(uint64_t microseconds) {
    const uint64_t left = 15625u - microseconds % 15625u;
    return static_cast<uint32_t>((left + 999u) / 1000u);
}

} // namespace platform
