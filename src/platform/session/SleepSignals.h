#pragma once
// The machine's suspend and resume as the login manager announces them: logind's
// PrepareForSleep(true) before the machine sleeps and PrepareForSleep(false) after it woke.
// While awake a delay lock is held, so the login manager waits (up to its own limit) until
// the program has turned its lighting off; the lock goes back right after the handler ran
// and is taken again on resume. Without logind (or without a bus) nothing is announced.
#include <functional>
#include <memory>

namespace platform {

inline constexpr const char* kLogindService = "org.freedesktop.login1";
inline constexpr const char* kLogindPath = "/org/freedesktop/login1";
inline constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

class SleepSignals {
public:
    enum class Bus { System, Session };
    using Handler = std::function<void(bool sleeping)>;

    // Make it on a thread with a Qt event loop: the handler runs there.
    explicit SleepSignals(Handler handler, Bus bus = DefaultBus());
    ~SleepSignals();
    SleepSignals(const SleepSignals&) = delete;
    SleepSignals& operator=(const SleepSignals&) = delete;

    // True when the bus is there and the announcements are listened to.
    bool Watching() const;
    // True while the delay lock is held.
    bool HoldsDelay() const;

    // The bus new watchers use: the system bus, or the session bus where tests run a
    // stand-in login manager.
    static void SetDefaultBus(Bus bus);
    static Bus DefaultBus();

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
