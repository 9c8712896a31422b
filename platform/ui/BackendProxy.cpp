#include "ui/BackendProxy.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace menvaro {

namespace {

using TEvent = std::function<void(TBackendSink&)>;

class TOwnThreadBackend final : public TBackend, private TBackendSink {
public:
    explicit TOwnThreadBackend(std::function<std::unique_ptr<TBackend>()> make) {
        std::promise<void> started;
        std::future<void> ready = started.get_future();
        thread_ = std::thread([this, make = std::move(make), &started] {
            try {
                real_ = make();
                name_ = real_->Name();
            } catch (...) {
                started.set_exception(std::current_exception());
                return;
            }
            started.set_value();
            Loop();
            // Freed here, on its own thread, once nobody is waking it.
            std::unique_ptr<TBackend> done;
            {
                std::unique_lock l(lock_);
                wakersCv_.wait(l, [this] { return wakers_ == 0; });
                done = std::move(real_);
            }
        });
        try {
            ready.get();
        } catch (...) {
            thread_.join();
            throw;
        }
    }

    ~TOwnThreadBackend() override { Finish(); }

    // Its thread ends once the calls made so far have run, and the real
    // backend goes with it.
    void Finish() override {
        if (OnOwnThread()) return;
        if (WillWake([this] { stop_ = true; })) WakeIt();
        std::lock_guard j(joinLock_);
        if (thread_.joinable()) thread_.join();
    }

    const char* Name() const override { return name_; }

    TRect ScreenRect() override {
        return Answer<TRect>([this] { return real_->ScreenRect(); });
    }
    TRect WorkArea() override {
        return Answer<TRect>([this] { return real_->WorkArea(); });
    }
    std::vector<TMonitorInfo> Monitors() override {
        return Answer<std::vector<TMonitorInfo>>([this] { return real_->Monitors(); });
    }

    // Made at once, so that a window that cannot be made is told to its maker.
    std::uintptr_t CreateWindow(const TBackendWindowParams& params) override {
        return Answer<std::uintptr_t>([this, &params] { return real_->CreateWindow(params); });
    }
    void DestroyWindow(std::uintptr_t window) override {
        Call([=, this] { real_->DestroyWindow(window); });
    }
    void ShowWindow(std::uintptr_t window, bool show, bool activate) override {
        Call([=, this] { real_->ShowWindow(window, show, activate); });
    }
    void SetBounds(std::uintptr_t window, TRect bounds) override {
        Call([=, this] { real_->SetBounds(window, bounds); });
    }
    void SetTitle(std::uintptr_t window, const std::string& title) override {
        Call([=, this] { real_->SetTitle(window, title); });
    }
    void Raise(std::uintptr_t window, bool activate) override {
        Call([=, this] { real_->Raise(window, activate); });
    }
    // The pixels are copied now: the caller paints on as soon as this returns.
    void Present(std::uintptr_t window, const TSurfaceView& pixels, TPoint at) override {
        if (pixels.IsEmpty()) return;
        auto copy = std::make_shared<std::vector<std::uint32_t>>(std::size_t(pixels.Width) * std::size_t(pixels.Height));
        for (int y = 0; y < pixels.Height; ++y)
            std::copy(pixels.Row(y), pixels.Row(y) + pixels.Width, copy->data() + std::size_t(y) * std::size_t(pixels.Width));
        const int w = pixels.Width, h = pixels.Height;
        Call([=, this] { real_->Present(window, TSurfaceView{copy->data(), w, h, w * 4}, at); });
    }
    bool ReadBack(std::uintptr_t window, TBitmap& out) override {
        return Answer<bool>([&] { return real_->ReadBack(window, out); });
    }
    void SetCursor(int cursor) override {
        Call([=, this] { real_->SetCursor(cursor); });
    }
    void CaptureMouse(bool capture) override {
        Call([=, this] { real_->CaptureMouse(capture); });
    }
    std::string ClipboardText() override {
        return Answer<std::string>([this] { return real_->ClipboardText(); });
    }
    void SetClipboardText(const std::string& text) override {
        Call([=, this] { real_->SetClipboardText(text); });
    }

    // The events the backend's thread took in, told to `sink` here.
    bool Pump(TBackendSink& sink, int timeoutMs) override {
        std::deque<TEvent> events;
        {
            std::unique_lock l(lock_);
            auto ready = [this] { return !events_.empty() || woken_; };
            if (timeoutMs < 0)
                eventsCv_.wait(l, ready);
            else
                eventsCv_.wait_for(l, std::chrono::milliseconds(timeoutMs), ready);
            woken_ = false;
            events.swap(events_);
        }
        for (TEvent& e : events) e(sink);
        return !events.empty();
    }
    void Wake() override {
        std::lock_guard l(lock_);
        woken_ = true;
        eventsCv_.notify_all();
    }

private:
    bool OnOwnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    // False once the thread has been told to end.
    bool Call(std::function<void()> f) {
        bool queued = false;
        if (!WillWake([&] {
                if (stop_) return;
                calls_.push_back(std::move(f));
                queued = true;
            }))
            return false;
        WakeIt();
        return queued;
    }

    // Runs `change` under the lock and, while the real backend is still
    // there, keeps it there until WakeIt: the backend is woken outside the
    // lock, which its own pump may hold its lock around when it reports.
    template <class F>
    bool WillWake(F change) {
        std::lock_guard l(lock_);
        change();
        if (!real_) return false;
        ++wakers_;
        return true;
    }
    void WakeIt() {
        real_->Wake();
        std::lock_guard l(lock_);
        if (--wakers_ == 0) wakersCv_.notify_all();
    }

    // Runs `f` on the backend's thread after the calls before it and
    // answers what it answered (or raises what it raised).
    template <class R, class F>
    R Answer(F f) {
        if (OnOwnThread()) return f();
        std::promise<R> answer;
        std::future<R> result = answer.get_future();
        const bool queued = Call([&] {
            try {
                answer.set_value(f());
            } catch (...) {
                answer.set_exception(std::current_exception());
            }
        });
        if (!queued) return R{};
        return result.get();
    }

    void Loop() {
        while (true) {
            std::deque<std::function<void()>> calls;
            {
                std::lock_guard l(lock_);
                if (stop_ && calls_.empty()) return;
                calls.swap(calls_);
            }
            for (auto& f : calls) {
                try {
                    f();
                } catch (...) {
                    // A window the backend could not move or show stays as
                    // it was; the program has nobody to tell it to.
                }
            }
            bool idle;
            {
                std::lock_guard l(lock_);
                idle = calls_.empty() && !stop_;
            }
            // The wake-up of the next call ends the wait.
            real_->Pump(*this, idle ? -1 : 0);
        }
    }

    void Record(TEvent e) {
        std::lock_guard l(lock_);
        events_.push_back(std::move(e));
        eventsCv_.notify_all();
    }

    // The real backend's events, kept for the pumping thread.
    void MouseMove(std::uintptr_t w, TPoint p) override {
        Record([=](TBackendSink& s) { s.MouseMove(w, p); });
    }
    void MouseButton(std::uintptr_t w, TPoint p, int b, bool down) override {
        Record([=](TBackendSink& s) { s.MouseButton(w, p, b, down); });
    }
    void MouseWheel(std::uintptr_t w, TPoint p, int n) override {
        Record([=](TBackendSink& s) { s.MouseWheel(w, p, n); });
    }
    void MouseLeft(std::uintptr_t w) override {
        Record([=](TBackendSink& s) { s.MouseLeft(w); });
    }
    void Key(int vk, bool down, bool repeat) override {
        Record([=](TBackendSink& s) { s.Key(vk, down, repeat); });
    }
    void Text(const std::string& utf8) override {
        Record([=](TBackendSink& s) { s.Text(utf8); });
    }
    void CloseRequested(std::uintptr_t w) override {
        Record([=](TBackendSink& s) { s.CloseRequested(w); });
    }
    void WindowMoved(std::uintptr_t w, TRect b) override {
        Record([=](TBackendSink& s) { s.WindowMoved(w, b); });
    }
    void FocusChanged(std::uintptr_t w, bool gained) override {
        Record([=](TBackendSink& s) { s.FocusChanged(w, gained); });
    }
    void Exposed(std::uintptr_t w) override {
        Record([=](TBackendSink& s) { s.Exposed(w); });
    }

    std::unique_ptr<TBackend> real_;  // made, used and freed on thread_
    const char* name_ = "";
    std::thread thread_;
    std::mutex joinLock_;
    std::mutex lock_;
    std::deque<std::function<void()>> calls_;
    std::deque<TEvent> events_;
    std::condition_variable eventsCv_;
    std::condition_variable wakersCv_;
    int wakers_ = 0;
    bool woken_ = false;
    bool stop_ = false;
};

}  // namespace

std::unique_ptr<TBackend> RunBackendOnItsOwnThread(std::function<std::unique_ptr<TBackend>()> make) {
    return std::make_unique<TOwnThreadBackend>(std::move(make));
}

}  // namespace menvaro
