#pragma once
// The window background as the user chose it (an image or a plain colour), passed to
// every window that shows it through one process-wide observer. Broadcasts happen on
// the UI thread; receivers are called in the order they were added.
#include "ui/UIBase.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace ui {

class CControlUI;

struct SkinChangedParam {
    bool bColor = false; // true: plain colour
    UIColor bkcolor = 0; // the colour when bColor is set
    std::string bgimage; // skin resource path (or an absolute file) when bColor is not set
};

template <class ReturnT, class ParamT>
class ReceiverImpl {
public:
    virtual ~ReceiverImpl() = default;
    virtual ReturnT Receive(ParamT param) = 0;
};

template <class ReturnT, class ParamT>
class ObserverImpl {
public:
    using Receiver = ReceiverImpl<ReturnT, ParamT>;
    void AddReceiver(Receiver* receiver) {
        std::lock_guard lock(mutex_);
        if (receiver && std::find(receivers_.begin(), receivers_.end(), receiver) == receivers_.end())
            receivers_.push_back(receiver);
    }
    void RemoveReceiver(Receiver* receiver) {
        std::lock_guard lock(mutex_);
        receivers_.erase(std::remove(receivers_.begin(), receivers_.end(), receiver), receivers_.end());
    }
    // Every receiver gets its own copy of param; the last one's answer is returned.
    ReturnT Broadcast(ParamT param) {
        std::vector<Receiver*> receivers;
        {
            std::lock_guard lock(mutex_);
            receivers = receivers_;
        }
        ReturnT result{};
        for (Receiver* r : receivers) {
            // One that went away while an earlier one ran is skipped.
            if (!Holds(r)) continue;
            result = r->Receive(param);
        }
        return result;
    }
    size_t Count() const {
        std::lock_guard lock(mutex_);
        return receivers_.size();
    }

private:
    bool Holds(Receiver* r) const {
        std::lock_guard lock(mutex_);
        return std::find(receivers_.begin(), receivers_.end(), r) != receivers_.end();
    }
    mutable std::mutex mutex_; // guards receivers_; never held while a receiver runs
    std::vector<Receiver*> receivers_;
};

using SkinObserver = ObserverImpl<int, SkinChangedParam>;
using SkinReceiver = ReceiverImpl<int, SkinChangedParam>;

// The process-wide observer (made on first use, lives until the process ends).
SkinObserver& SkinChangeObserver();

// Shows a choice on a window's "root": a colour clears the image, an image clears the colour.
void ApplySkin(CControlUI* root, const SkinChangedParam& skin);

// An image description that draws exactly the file at path, whatever characters it holds.
std::string ImageDescForFile(const std::string& path);

} // namespace ui
