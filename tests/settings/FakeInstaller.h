#pragma once
// An installer launcher that starts nothing: it records what it was asked to start
// and, like a firmware updater in another process, sends the updater's progress
// message from a thread of its own. The test decides when it reports the end.
#include "platform/Event.h"
#include "platform/installer/InstallerLauncher.h"
#include "ui/UIThread.h"
#include "ui/UIWindow.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace settingstest {

struct InstallerScript {
    platform::IInstallerLauncher::Result result = platform::IInstallerLauncher::Result::Started;
    ui::WindowImplBase* target = nullptr; // where the progress message goes
    unsigned message = 0;
    int progress = 40; // reported first
    uintptr_t outcome = 1; // reported once released (0: nothing, the process just ends)
    std::vector<std::string> started; // paths, in order
    std::vector<bool> visible;
    platform::Event release{true, false};
    std::atomic<int> exited{0};
    std::mutex mutex;
};

class FakeInstaller : public platform::IInstallerLauncher {
public:
    explicit FakeInstaller(std::shared_ptr<InstallerScript> script)
        : script_(std::move(script)), context_(std::make_unique<QObject>()) {}
    ~FakeInstaller() override {
        script_->release.Set();
        for (std::thread& t : threads_) t.join();
    }
    Result Start(const std::string& path, bool visible, ExitHandler onExit) override {
        {
            std::lock_guard lock(script_->mutex);
            script_->started.push_back(path);
            script_->visible.push_back(visible);
        }
        if (script_->result != Result::Started) return script_->result;
        threads_.emplace_back([s = script_, ctx = context_.get(), onExit] {
            if (s->target) s->target->PostMessage(s->message, 4, s->progress);
            s->release.Wait(-1);
            if (s->target && s->outcome != 0) s->target->PostMessage(s->message, s->outcome, 0);
            ui::PostToThreadOf(ctx, [s, onExit] {
                ++s->exited;
                onExit(true, false);
            });
        });
        return Result::Started;
    }

private:
    std::shared_ptr<InstallerScript> script_;
    std::unique_ptr<QObject> context_;
    std::vector<std::thread> threads_;
};

} // namespace settingstest
