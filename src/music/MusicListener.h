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
//
// It never records an input of its own accord: a named source (a microphone, a
// line input, another output's monitor) is captured only when the user picked it,
// and a picked source the server does not have leaves the music dark (NoSource)
// rather than falling back to another input.
#include "music/Analysis.h"
#include "music/MusicLevel.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace music {

// A source the server offers.
struct SourceInfo {
    std::string name; // what the server calls it: "alsa_input.usb-...", "<sink>.monitor"
    std::string description; // what the user reads
    bool monitor = false; // an output's monitor rather than an input
    bool operator==(const SourceInfo&) const = default;
};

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
    // The source to capture: empty for the default output's monitor, or a source's name.
    // A running capture moves to it at once. Any thread.
    void SetSource(const std::string& source);
    std::string ChosenSource() const;
    // The sources the server offered when the capture last looked (empty before a
    // capture ran); the count moves on every change of the list.
    std::vector<SourceInfo> Sources() const;
    uint64_t SourcesVersion() const { return sourcesVersion_.load(); }
    // Moves whenever SetSource changes the choice.
    uint64_t ChoiceVersion() const { return sourceChoice_.load(); }
    // Ends the capture thread; a later Read() starts it again.
    void Stop();
    // While paused (the machine asleep) reads open no capture and give the dark level, and
    // a running capture closes at once. Any thread.
    void SetPaused(bool paused);
    bool Paused() const { return paused_.load(); }
    // How often a record stream was opened on the server (tests, the bench).
    uint64_t Opened() const { return opened_.load(); }
    // CPU seconds the capture thread (libpulse's loop and the analysis) has used so far;
    // 0 while no thread runs. For the bench.
    double CaptureCpuSeconds() const;

private:
    struct Session;
    void Run();
    bool Wanted() const;
    void Publish(const Level& level);
    void PublishSources(std::vector<SourceInfo> sources);
    void SetStatus(Status status);
    void WakeLoop();

    const ListenerOptions options_;
    std::atomic<uint64_t> sourceChoice_{0}; // moves when SetSource changes the choice
    std::atomic<uint64_t> sourcesVersion_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> capturing_{false};
    std::atomic<bool> paused_{false};
    std::atomic<uint64_t> opened_{0};
    std::atomic<int64_t> lastDemandMs_{-1};

    mutable std::mutex mutex_; // level_, source_, chosen_, sources_, wakeup_; short holds only
    Level level_;
    std::string source_;
    std::string chosen_;
    std::vector<SourceInfo> sources_;
    void* wakeup_ = nullptr; // the running pa_mainloop, to cut its poll
    std::condition_variable demand_;

    mutable std::mutex threadMutex_; // starting and stopping the thread
    std::thread thread_;
};

// The program's listener, shared by every device that shows the music. It starts on
// the source stored in the settings.
MusicListener& Listener();

// The user's choice of source in the settings store (empty: the default output's
// monitor). Storing it also moves the program's listener to it; false when the store
// cannot be written or the name cannot be stored (a line break).
std::string StoredSource();
bool StoreSource(const std::string& source);

} // namespace music
