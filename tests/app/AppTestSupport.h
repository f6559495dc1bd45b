/*
 * Helpers for the app tests. DevicesOf picks a window's devices of one class, and WaitFor and Pump
 * drive the Qt event loop for a bounded time so that queued calls and timers run. CountingBackend
 * wraps another HID backend and forwards every call to it, while counting enumerations, presence
 * probes and opens per path. Each handle it returns is wrapped, and the wrapper's destructor
 * lowers the live count for its path, so a test can see whether handles were closed. failNext
 * makes the next enumeration fail with an empty list.
 */
#pragma once
// Shared helpers of the app suite: bounded event-loop waits and a HID backend
// wrapper that counts opens, keeps track of live handles and can fail an
// enumeration on request.
#include "hid/HidBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace apptest {

// The device objects of one family class the window built, in build order.
template <class T, class Window>
std::vector<T*> DevicesOf(const Window& wnd) {
    std::vector<T*> out;
    // dynamic_cast skips devices of other classes, and it also skips null device pointers.
    for (const auto& d : wnd.Devices())
        if (auto* t = dynamic_cast<T*>(d.device)) out.push_back(t);
    return out;
}

// Spins the event loop until pred holds or timeoutMs passed; returns pred().
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        // Once the time is up, pred is asked once more, so a condition met during the last pump
        // still counts as success.
        if (t.elapsed() > timeoutMs) return pred();
        // Each round serves pending events for up to 5 ms and then sleeps 1 ms, so the loop does
        // not spin.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs the event loop for ms (lets timers fire; never used to assert speed).
inline void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    // Unlike WaitFor, this has no condition to end early on: the full ms always pass.
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class CountingBackend : public hid::IHidBackend {
public:
    explicit CountingBackend(std::shared_ptr<hid::IHidBackend> inner) : inner_(std::move(inner)) {}

    bool Enumerate(std::vector<std::string>& paths) override {
        ++enumerations;
        // exchange(0) reads and clears failNext in one step. Setting it to 3 still fails only the
        // next enumeration, and the inner backend is not asked on that call.
        if (failNext.exchange(0) > 0) {
            paths.clear();
            return false;
        }
        return inner_->Enumerate(paths);
    }
    std::unique_ptr<hid::IHidHandle> Open(const std::string& path, const hid::OpenMode& mode) override {
        // The inner open runs outside the lock. Only the bookkeeping afterwards is guarded.
        auto h = inner_->Open(path, mode);
        std::lock_guard lock(mutex_);
        // Every attempt is counted in opens_, failed ones included. Only a handle the inner
        // backend produced raises live_ and gets wrapped.
        ++opens_[path];
        if (!h) return nullptr;
        ++live_[path];
        // The wrapper keeps a raw pointer to this backend, so the backend must outlive every
        // handle it returned.
        return std::make_unique<Handle>(std::move(h), this, path);
    }
    bool IsPresent(const std::string& path) override {
        ++presenceProbes;
        return inner_->IsPresent(path);
    }
    bool PresenceStamp(uint64_t& stamp) override { return inner_->PresenceStamp(stamp); }

    int Opens(const std::string& path) {
        std::lock_guard lock(mutex_);
        // operator[] inserts a zero entry for a path that was never opened, so an unknown path
        // reads 0.
        return opens_[path];
    }
    int Live(const std::string& path) {
        std::lock_guard lock(mutex_);
        return live_[path];
    }

    std::atomic<int> failNext{0};
    std::atomic<int> enumerations{0};
    std::atomic<int> presenceProbes{0};

private:
    class Handle : public hid::IHidHandle {
    public:
        Handle(std::unique_ptr<hid::IHidHandle> h, CountingBackend* owner, std::string path)
            : h_(std::move(h)), owner_(owner), path_(std::move(path)) {}
        ~Handle() override {
            // Lowers live_ under the owner's mutex, the same lock Open used to raise it, so
            // handles dropped on other threads are counted consistently.
            std::lock_guard lock(owner_->mutex_);
            --owner_->live_[path_];
        }
        hid::HidAttributes Attributes() const override { return h_->Attributes(); }
        std::vector<uint8_t> ReportDescriptor() const override { return h_->ReportDescriptor(); }
        int CollectionIndex() const override { return h_->CollectionIndex(); }
        hid::IoResult Read(uint8_t* b, size_t n, int ms, const platform::Event* stop, size_t& t) override {
            return h_->Read(b, n, ms, stop, t);
        }
        hid::IoResult Write(const uint8_t* b, size_t n, int ms, const platform::Event* stop, size_t& t) override {
            return h_->Write(b, n, ms, stop, t);
        }
        bool SetOutputReport(const uint8_t* b, size_t n) override { return h_->SetOutputReport(b, n); }

    private:
        std::unique_ptr<hid::IHidHandle> h_;
        CountingBackend* owner_;
        std::string path_;
    };

    std::shared_ptr<hid::IHidBackend> inner_;
    std::mutex mutex_;
    std::map<std::string, int> opens_;
    std::map<std::string, int> live_;
};

} // namespace apptest
