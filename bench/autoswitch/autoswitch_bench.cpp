// The profile rules' watcher with 300 more processes running on the machine: the CPU time of
// one scan (all of /proc: names and executable links), of one rules evaluation, and the
// watcher thread's share of one core over a real run at its two-second pace.
#include "autoswitch/AutoRules.h"
#include "autoswitch/Watcher.h"
#include "platform/WorkerThread.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr int kExtraProcesses = 300;

// Children that only wait to be killed: a machine with that many processes more.
class Crowd {
public:
    explicit Crowd(int n) {
        for (int i = 0; i < n; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::pause();
                ::_exit(0);
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~Crowd() {
        for (pid_t p : pids_) ::kill(p, SIGKILL);
        for (pid_t p : pids_) ::waitpid(p, nullptr, 0);
    }
    size_t Size() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

double ThreadCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

Crowd& TheCrowd() {
    static Crowd crowd(kExtraProcesses);
    return crowd;
}

// One scan's CPU time, and the share of one core at one scan per interval.
template <class ScanFn>
void MeasureScans(benchmark::State& state, ScanFn scan) {
    const size_t crowd = TheCrowd().Size();
    size_t seen = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double before = ThreadCpuSeconds();
        auto table = scan();
        cpu += ThreadCpuSeconds() - before;
        seen = table.size();
        benchmark::DoNotOptimize(table);
    }
    state.counters["processes"] = static_cast<double>(seen);
    state.counters["extra"] = static_cast<double>(crowd);
    const double perScan = cpu / static_cast<double>(state.iterations());
    state.counters["cpu_us_per_scan"] = perScan * 1e6;
    state.counters["core_pct_at_2s"] = perScan / (autoswitch::kScanIntervalMs / 1000.0) * 100.0;
}

// Every name and every executable link read again.
void BM_FullScan(benchmark::State& state) {
    MeasureScans(state, [] { return autoswitch::ScanProcesses(); });
}
BENCHMARK(BM_FullScan)->Unit(benchmark::kMicrosecond);

// The watcher's scan: executables kept for processes seen before under the same name.
void BM_RepeatedScan(benchmark::State& state) {
    autoswitch::ProcessScanner scanner;
    scanner.Scan();
    MeasureScans(state, [&] { return scanner.Scan(); });
}
BENCHMARK(BM_RepeatedScan)->Unit(benchmark::kMicrosecond);

void BM_EvaluateTenRules(benchmark::State& state) {
    TheCrowd();
    autoswitch::Facts facts;
    facts.processes = autoswitch::ScanProcesses();
    autoswitch::RuleSet set;
    for (int i = 0; i < 10; ++i)
        set.rules.push_back({autoswitch::Condition::Process, "game" + std::to_string(i), "profile1"});
    const std::vector<std::string> profiles = {"profile1", "profile2"};
    autoswitch::Evaluator evaluator;
    for (auto _ : state) benchmark::DoNotOptimize(evaluator.Update(set, facts, profiles, "profile2"));
    state.counters["processes"] = static_cast<double>(facts.processes.size());
}
BENCHMARK(BM_EvaluateTenRules)->Unit(benchmark::kMicrosecond);

// The watcher as the program runs it (real /proc, no focus source, 2 s pace) for 60 s:
// the CPU its thread used, as a share of one core over the wall time.
void BM_WatcherThreadOverARun(benchmark::State& state) {
    TheCrowd();
    for (auto _ : state) {
        std::atomic<double> cpu{0};
        std::atomic<int> told{0};
        double firstCpu = -1;
        autoswitch::ProcessScanner scanner;
        autoswitch::Watcher watcher([&](const autoswitch::Facts&) { ++told; }, autoswitch::MakeNoFocusSource("bench"),
                                    [&] {
                                        auto t = scanner.Scan();
                                        cpu = ThreadCpuSeconds();
                                        return t;
                                    });
        platform::WorkerThread thread;
        const auto start = std::chrono::steady_clock::now();
        thread.Start([&](const platform::Event& exit) {
            firstCpu = ThreadCpuSeconds();
            watcher.Run(exit);
            cpu = ThreadCpuSeconds();
        });
        std::this_thread::sleep_for(std::chrono::seconds(state.range(0)));
        thread.Stop();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["scans"] = static_cast<double>(watcher.Scans());
        state.counters["core_pct"] = (cpu.load() - firstCpu) / wall * 100.0;
        state.counters["thread_cpu_ms"] = (cpu.load() - firstCpu) * 1000.0;
    }
}
BENCHMARK(BM_WatcherThreadOverARun)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
