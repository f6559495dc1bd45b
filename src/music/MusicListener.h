#pragma once
// Captures what the desktop plays (the default output's monitor, through the
// PulseAudio API that PipeWire serves as well) on a thread of its own and keeps
// the latest analysis for the lighting threads.
//
// The capture runs only while someone reads: Read() marks demand and starts it,
// and a capture nobody read for idleMs is closed again, so the sound server sees
// no stream while no device shows the music (lighting claimed, machine asleep,
// another effect). It follows the default output when the user changes it.
// Without a sound server the level says NoServer and stays dark; the thread
// tries again every retryMs while there is demand.
#include "music/Analysis.h"
#include "music/MusicLevel.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace music {

struct ListenerOptions {
    std::string source; // a source the user picked; empty: the default output's monitor
    uint32_t idleMs = 1500;
    uint32_t retryMs = 2000;
    AnalyserConfig analysis{};
};

class MusicListener {
public:
    explicit MusicListener(ListenerOptions options = {});
    ~MusicListener();
    MusicListener(const MusicListener&) = delete;
    MusicListener& operator=(const MusicListener&) = delete;

    // The latest level; marks demand, so the capture starts or stays open. Any thread.
    Level Read();
    // The latest level without asking for the capture.
    Level Peek() const;
    // True while a record stream is open on the server.
    bool Capturing() const { return capturing_.load(); }
    // The source being captured ("<default sink>.monitor"), empty when none.
    std::string SourceName() const;
    // Ends the capture thread; a later Read() starts it again.
    void Stop();
    // While paused (the machine asleep) reads open no capture and give the dark level, and
    // a running capture closes at once. Any thread.
    void SetPaused(bool paused);
    bool Paused() const { return paused_.load(); }
    // How often a record stream was opened on the server (tests, the bench).
    uint64_t Opened() const { return opened_.load(); }

private:
    struct Session;
    void Run();
    bool Wanted() const;
    void Publish(const Level& level);
    void SetStatus(Status status);
    void WakeLoop();

    const ListenerOptions options_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> capturing_{false};
    std::atomic<bool> paused_{false};
    std::atomic<uint64_t> opened_{0};
    std::atomic<int64_t> lastDemandMs_{-1};

    mutable std::mutex mutex_; // level_, source_, wakeup_; short holds only
    Level level_;
    std::string source_;
    void* wakeup_ = nullptr; // the running pa_mainloop, to cut its poll
    std::condition_variable demand_;

    std::mutex threadMutex_; // starting and stopping the thread
    std::thread thread_;
};

// The program's listener, shared by every device that shows the music.
MusicListener& Listener();

} // namespace music
