#include "music/MusicListener.h"

#include "platform/Debug.h"
#include "platform/SettingsStore.h"

#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace music {

namespace {
// The poll wakes at least this often to see a stop or a lapsed demand.
constexpr int kPollUs = 250'000;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// One connection to the sound server: its main loop, context and record stream.
// Lives on the listener's thread only; libpulse calls back into it there.
struct MusicListener::Session {
    MusicListener& owner;
    std::unique_ptr<Analyser> analyser;
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    std::string sink; // the server's default output
    std::string recording; // the source the stream records
    double streamRate = 0; // and its rate
    std::vector<SourceInfo> listing; // sources arriving from the server
    std::vector<float> scratch; // samples of a block that is not aligned for floats
    uint64_t choice = 0; // the user's choice the stream follows
    bool subscribed = false;
    bool haveInfo = false;
    bool haveList = false;
    bool listingRuns = false; // a source listing is being delivered
    bool relist = false; // and the sources changed meanwhile
    bool failed = false;

    explicit Session(MusicListener& o) : owner(o), analyser(std::make_unique<Analyser>(o.options_.analysis)) {}

    ~Session() {
        CloseStream();
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        {
            std::lock_guard lock(owner.mutex_);
            owner.wakeup_ = nullptr;
            owner.source_.clear();
        }
        if (loop) pa_mainloop_free(loop);
    }

    bool Open() {
        loop = pa_mainloop_new();
        if (!loop) return false;
        {
            std::lock_guard lock(owner.mutex_);
            owner.wakeup_ = loop;
        }
        context = pa_context_new(pa_mainloop_get_api(loop), "Zandri Gaming Mouse");
        if (!context) return false;
        pa_context_set_state_callback(context, &Session::OnContextState, this);
        return pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }

    // Runs until stop, a lapsed demand or a failure; true when it ended for a failure.
    bool Loop() {
        while (!owner.stop_.load() && owner.Wanted() && !failed) {
            if (pa_mainloop_prepare(loop, kPollUs) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                return true;
            if (choice != owner.sourceChoice_.load()) Choose();
            // A source that went away under the stream: dark until the source list changes.
            if (stream && pa_stream_get_state(stream) == PA_STREAM_FAILED) {
                CloseStream();
                owner.SetStatus(Status::NoSource);
            }
        }
        return failed;
    }

    static void OnContextState(pa_context* c, void* self) {
        auto* s = static_cast<Session*>(self);
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY:
            if (!s->subscribed) {
                s->subscribed = true;
                pa_context_set_subscribe_callback(c, &Session::OnServerEvent, s);
                const auto mask =
                    static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE);
                if (pa_operation* op = pa_context_subscribe(c, mask, nullptr, nullptr)) pa_operation_unref(op);
                s->AskServerInfo();
                s->AskSources();
            }
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED: s->failed = true; break;
        default: break;
        }
    }

    void AskServerInfo() {
        if (pa_operation* op = pa_context_get_server_info(context, &Session::OnServerInfo, this))
            pa_operation_unref(op);
    }

    // One listing at a time: a change that comes while one runs asks again after it, so a
    // half-delivered list is never published.
    void AskSources() {
        if (listingRuns) {
            relist = true;
            return;
        }
        listing.clear();
        pa_operation* op = pa_context_get_source_info_list(context, &Session::OnSourceInfo, this);
        listingRuns = op != nullptr;
        if (op) pa_operation_unref(op);
    }

    static void OnServerEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* self) {
        auto* s = static_cast<Session*>(self);
        // The default output is a server setting: a change arrives as a server event.
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER) s->AskServerInfo();
        else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) s->AskSources();
    }

    static void OnServerInfo(pa_context*, const pa_server_info* info, void* self) {
        auto* s = static_cast<Session*>(self);
        s->sink = info && info->default_sink_name ? info->default_sink_name : "";
        // Record at the server's own rate: resampling the monitor would cost the server more
        // than the whole analysis costs us.
        if (info && info->sample_spec.rate >= 8000 && info->sample_spec.rate <= 192000 &&
            info->sample_spec.rate != static_cast<uint32_t>(s->analyser->Config().sampleRate)) {
            AnalyserConfig c = s->owner.options_.analysis;
            c.sampleRate = info->sample_spec.rate;
            s->analyser = std::make_unique<Analyser>(c);
        }
        s->haveInfo = true;
        s->Choose();
    }

    static void OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* self) {
        auto* s = static_cast<Session*>(self);
        if (eol == 0 && info && info->name) {
            SourceInfo i;
            i.name = info->name;
            i.description = info->description ? info->description : info->name;
            i.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
            s->listing.push_back(std::move(i));
            return;
        }
        s->listingRuns = false;
        if (s->relist) {
            s->relist = false;
            s->AskSources();
            return;
        }
        if (eol < 0) return; // the list failed: the last one stays
        s->owner.PublishSources(std::move(s->listing));
        s->listing.clear();
        s->haveList = true;
        s->Choose();
    }

    bool Offers(const std::string& name) const {
        const std::vector<SourceInfo> all = owner.Sources();
        return std::any_of(all.begin(), all.end(), [&](const SourceInfo& i) { return i.name == name; });
    }

    // Opens the stream on the chosen source, or on the default output's monitor, once the
    // server's defaults and sources are known; a stream already on it stays.
    void Choose() {
        if (!haveInfo || !haveList) return;
        choice = owner.sourceChoice_.load();
        const std::string picked = owner.ChosenSource();
        std::string target;
        if (picked.empty()) target = sink.empty() ? "" : sink + ".monitor";
        else if (Offers(picked)) target = picked;
        if (stream && target == recording && streamRate == analyser->Config().sampleRate) return;
        CloseStream();
        if (!target.empty()) OpenStream(target);
        else if (!picked.empty()) owner.SetStatus(Status::NoSource); // never another input instead
    }

    void OpenStream(const std::string& source) {
        const AnalyserConfig& a = analyser->Config();
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_FLOAT32LE;
        spec.rate = static_cast<uint32_t>(a.sampleRate);
        spec.channels = 1; // the server mixes the output down for us
        stream = pa_stream_new(context, "Music lighting", &spec, nullptr);
        if (!stream) return;
        pa_stream_set_read_callback(stream, &Session::OnReadable, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(-1);
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(a.hop * sizeof(float)); // one analysis frame per wake-up
        if (pa_stream_connect_record(stream, source.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
            platform::DebugOut("music: cannot record " + source);
            CloseStream();
            return;
        }
        analyser->Reset();
        recording = source;
        streamRate = a.sampleRate;
        {
            std::lock_guard lock(owner.mutex_);
            owner.source_ = source;
        }
        owner.capturing_.store(true);
        ++owner.opened_;
        owner.SetStatus(Status::Listening);
        platform::DebugOut("music: listening to " + source);
    }

    void CloseStream() {
        if (!stream) return;
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
        recording.clear();
        owner.capturing_.store(false);
        std::lock_guard lock(owner.mutex_);
        owner.source_.clear();
    }

    static void OnReadable(pa_stream* st, size_t, void* self) {
        auto* s = static_cast<Session*>(self);
        size_t frames = 0;
        while (pa_stream_readable_size(st) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(st, &data, &bytes) < 0 || bytes == 0) break;
            // A hole (no data) is skipped; a partial float at the end is dropped. The server's
            // blocks are aligned, so they are read in place; a copy only for one that is not.
            if (data) {
                const size_t n = bytes / sizeof(float);
                if (reinterpret_cast<uintptr_t>(data) % alignof(float) == 0) {
                    frames += s->analyser->Feed(std::span(static_cast<const float*>(data), n));
                } else {
                    s->scratch.resize(n);
                    std::memcpy(s->scratch.data(), data, n * sizeof(float));
                    frames += s->analyser->Feed(s->scratch);
                }
            }
            pa_stream_drop(st);
        }
        if (frames > 0) {
            Level l = s->analyser->Latest();
            l.status = Status::Listening;
            s->owner.Publish(l);
        }
    }
};

MusicListener::MusicListener(ListenerOptions options) : options_(std::move(options)), chosen_(options_.source) {}

MusicListener::~MusicListener() { Stop(); }

Level MusicListener::Read() {
    if (paused_.load()) return Peek();
    lastDemandMs_.store(NowMs());
    {
        std::lock_guard lock(threadMutex_);
        if (!thread_.joinable()) {
            stop_.store(false);
            thread_ = std::thread([this] { Run(); });
        }
    }
    demand_.notify_one();
    return Peek();
}

Level MusicListener::Peek() const {
    std::lock_guard lock(mutex_);
    return level_;
}

std::string MusicListener::SourceName() const {
    std::lock_guard lock(mutex_);
    return source_;
}

void MusicListener::SetSource(const std::string& source) {
    {
        std::lock_guard lock(mutex_);
        if (chosen_ == source) return;
        chosen_ = source;
    }
    ++sourceChoice_;
    WakeLoop();
}

std::string MusicListener::ChosenSource() const {
    std::lock_guard lock(mutex_);
    return chosen_;
}

std::vector<SourceInfo> MusicListener::Sources() const {
    std::lock_guard lock(mutex_);
    return sources_;
}

void MusicListener::PublishSources(std::vector<SourceInfo> sources) {
    std::lock_guard lock(mutex_);
    if (sources == sources_) return;
    sources_ = std::move(sources);
    ++sourcesVersion_;
}

void MusicListener::Stop() {
    std::lock_guard hold(threadMutex_);
    if (!thread_.joinable()) return;
    stop_.store(true);
    WakeLoop();
    thread_.join();
}

double MusicListener::CaptureCpuSeconds() const {
    std::lock_guard hold(threadMutex_);
    clockid_t clock{};
    timespec ts{};
    if (!thread_.joinable() || pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &clock) != 0 ||
        clock_gettime(clock, &ts) != 0)
        return 0.0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void MusicListener::SetPaused(bool paused) {
    paused_.store(paused);
    // The loop sees the lapsed demand now rather than at its next poll.
    if (paused) WakeLoop();
}

void MusicListener::WakeLoop() {
    {
        std::lock_guard lock(mutex_);
        if (wakeup_) pa_mainloop_wakeup(static_cast<pa_mainloop*>(wakeup_));
    }
    demand_.notify_all();
}

bool MusicListener::Wanted() const {
    const int64_t last = lastDemandMs_.load();
    return !paused_.load() && last >= 0 && NowMs() - last <= static_cast<int64_t>(options_.idleMs);
}

void MusicListener::Publish(const Level& level) {
    std::lock_guard lock(mutex_);
    level_ = level;
}

void MusicListener::SetStatus(Status status) {
    std::lock_guard lock(mutex_);
    if (status != Status::Listening) {
        // Nothing is heard: the lights go dark rather than freeze on the last frame.
        const uint32_t frame = level_.frame + 1;
        level_ = Level{};
        level_.frame = frame;
    }
    level_.status = status;
}

void MusicListener::Run() {
    std::mutex waitMutex;
    while (!stop_.load()) {
        {
            std::unique_lock lock(waitMutex);
            demand_.wait_for(lock, std::chrono::milliseconds(kPollUs / 1000),
                             [this] { return stop_.load() || Wanted(); });
        }
        if (stop_.load()) break;
        if (!Wanted()) continue;
        SetStatus(Status::Connecting);
        bool failed = false;
        {
            Session session(*this);
            failed = !session.Open() || session.Loop();
        }
        capturing_.store(false);
        if (stop_.load()) break;
        if (!failed) {
            SetStatus(Status::Off); // nobody reads any more: the capture is closed
            continue;
        }
        platform::DebugOut("music: no sound server");
        SetStatus(Status::NoServer);
        std::unique_lock lock(waitMutex);
        demand_.wait_for(lock, std::chrono::milliseconds(options_.retryMs), [this] { return stop_.load(); });
    }
    capturing_.store(false);
    SetStatus(Status::Off);
}

MusicListener& Listener() {
    static MusicListener listener(ListenerOptions{.source = StoredSource()});
    return listener;
}

namespace {
constexpr const char* kSourceValue = "MusicSource";
} // namespace

std::string StoredSource() { return platform::SettingsStore().Read(platform::kProgramKey, kSourceValue).value_or(""); }

bool StoreSource(const std::string& source) {
    // One line per value in the store; a server's source name never holds a line break.
    if (source.find_first_of("\r\n") != std::string::npos || source.size() > platform::kMaxStoredValue) return false;
    if (!platform::SettingsStore().Write(platform::kProgramKey, kSourceValue, source)) return false;
    Listener().SetSource(source);
    return true;
}

} // namespace music
