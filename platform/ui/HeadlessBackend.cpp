// The headless backend: every window lives in memory only, input comes from
// the synthetic event source, and time runs only when the program waits for
// a timer. The default for tests and UI scripts. What a window presented is
// kept as what the desktop shows of it.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "gfx/Bitmap.h"
#include "ui/Backend.h"

namespace menvaro {

namespace {

// Windows are ids into a map of bitmaps that hold what was last presented; showing, titles,
// raising, cursor and mouse capture change nothing, and Pump delivers no events to the sink.
class THeadlessBackend : public TBackend {
public:
    const char* Name() const override { return "headless"; }
    // A fixed 1024 by 768 screen whose work area leaves off the bottom 40 pixels.
    TRect ScreenRect() override { return Bounds(0, 0, 1024, 768); }
    TRect WorkArea() override { return Bounds(0, 0, 1024, 728); }
    // Ids start at 1 and only count up, so an id is never reused after DestroyWindow; the bitmap
    // takes the size of the requested bounds.
    std::uintptr_t CreateWindow(const TBackendWindowParams& p) override {
        std::lock_guard<std::mutex> g(lock_);
        shown_[next_].SetSize(p.Bounds.Width(), p.Bounds.Height());
        return next_++;
    }
    void DestroyWindow(std::uintptr_t w) override {
        std::lock_guard<std::mutex> g(lock_);
        shown_.erase(w);
    }
    void ShowWindow(std::uintptr_t, bool, bool) override {}
    void SetBounds(std::uintptr_t w, TRect r) override {
        std::lock_guard<std::mutex> g(lock_);
        if (auto it = shown_.find(w); it != shown_.end()) it->second.SetSize(r.Width(), r.Height());
    }
    void SetTitle(std::uintptr_t, const std::string&) override {}
    void Raise(std::uintptr_t, bool) override {}
    // Only the part of `pixels` placed at `at` that falls inside the window's bitmap is copied.
    // Example: 100 by 50 pixels at (-10, 5) into an 80 by 40 window give d = (0, 5)-(80, 40), and
    // row y reads source row y - 5 from column 10.
    void Present(std::uintptr_t w, const TSurfaceView& pixels, TPoint at) override {
        std::lock_guard<std::mutex> g(lock_);
        auto it = shown_.find(w);
        if (it == shown_.end() || pixels.IsEmpty()) return;
        const TSurfaceView to = it->second.Surface();
        TRect d;
        if (!IntersectRect(d, Bounds(at.X, at.Y, pixels.Width, pixels.Height), Bounds(0, 0, to.Width, to.Height)))
            return;
        for (int y = d.Top; y < d.Bottom; ++y) {
            const std::uint32_t* from = pixels.Row(y - at.Y) + (d.Left - at.X);
            std::copy(from, from + d.Width(), to.Row(y) + d.Left);
        }
    }
    // `out` gets a copy of the window's bitmap; an unknown id answers false and leaves `out` as it
    // was.
    bool ReadBack(std::uintptr_t w, TBitmap& out) override {
        std::lock_guard<std::mutex> g(lock_);
        auto it = shown_.find(w);
        if (it == shown_.end()) return false;
        out = it->second;
        return true;
    }
    void SetCursor(int) override {}
    void CaptureMouse(bool) override {}
    std::string ClipboardText() override {
        std::lock_guard<std::mutex> g(lock_);
        return clipboard_;
    }
    void SetClipboardText(const std::string& text) override {
        std::lock_guard<std::mutex> g(lock_);
        clipboard_ = text;
    }
    // Waits until Wake or the timeout (a negative one waits without end) and always answers false.
    // A Wake made before the call returns at once, and the flag is cleared either way.
    bool Pump(TBackendSink&, int timeoutMs) override {
        std::unique_lock<std::mutex> g(lock_);
        if (!woken_) {
            if (timeoutMs < 0)
                cv_.wait(g, [this] { return woken_; });
            else
                cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return woken_; });
        }
        woken_ = false;
        return false;
    }
    void Wake() override {
        std::lock_guard<std::mutex> g(lock_);
        woken_ = true;
        cv_.notify_all();
    }
    bool VirtualTime() const override { return true; }

private:
    std::uintptr_t next_ = 1;
    std::mutex lock_;
    std::condition_variable cv_;
    bool woken_ = false;
    std::string clipboard_;
    std::map<std::uintptr_t, TBitmap> shown_;
};

}  // namespace

std::unique_ptr<TBackend> CreateHeadlessBackend() { return std::make_unique<THeadlessBackend>(); }

}  // namespace menvaro
