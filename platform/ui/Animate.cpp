/*
 * Plays a clip's frames in a window control. On the window's thread, a timer on a hidden message
 * window advances the frame and invalidates, and PaintWindow draws it. In own-thread mode, a
 * TPlayer thread advances and paints frames straight into the window instead. Both paths share
 * DrawFrame, AdvanceFrame and the atomics current_, playsLeft_ and playsDone_. The player never
 * ends a play itself: it sets playsDone_, and the next timer tick calls Finish, which fires
 * OnStop. Setters that change the look or range restart the player so it copies the new values.
 */
#include "ui/Animate.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "classes/ClassBuilder.h"
#include "classes/Setters.h"

namespace menvaro {

namespace {

// How a frame shows: the window's thread and the player draw it alike.
struct TFrameLook {
    const TAnimationClip* clip = nullptr;
    TColor back = clBtnFace;
    bool transparent = true;
    bool center = true;
};

// The whole client area is filled with the back colour first, so no clip, or a frame out of range
// (0, or 52 of 51), leaves a plain background.
void DrawFrame(TCanvas& c, const TRect& client, const TFrameLook& look, int frame) {
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(look.back);
    c.FillRect(client);
    if (!look.clip || frame < 1 || frame > static_cast<int>(look.clip->Frames.size())) return;
    const TBitmap& f = look.clip->Frames[static_cast<std::size_t>(frame - 1)];
    const int w = f.Width(), h = f.Height();
    // Centring example: a 300-wide client and a 272-wide frame put the frame's left at 14; a
    // 200-wide client gives -36, clipping both sides.
    const TRect r = look.center ? Bounds((client.Width() - w) / 2, (client.Height() - h) / 2, w, h) : Bounds(0, 0, w, h);
    if (!look.transparent) {
        // Opaque mode lays white under the frame, so the key-coloured pixels the blit skips show
        // white instead of the back colour.
        c.Brush().SetColor(clWhite);
        c.FillRect(r);
    }
    // A canvas of its own on the frame's pixels: the clip is shared by
    // every control and thread, and only read.
    TCanvas source(f.Surface());
    // The frame's bottom-left pixel is the key colour: pixels matching it are left out and what
    // lies beneath shows through.
    c.TransparentBlt(r, source, Bounds(0, 0, w, h), f.Pixel(0, h - 1));
}

// The next frame of a play from..to; false, leaving the frame, when the
// last repetition has ended.
bool AdvanceFrame(std::atomic<int>& current, std::atomic<int>& playsLeft, int from, int to) {
    // Steps one frame until `to`, then wraps to `from`. Example with from 1, to 3 and 2 plays
    // left: 1,2,3; the count drops to 1 and wraps; 1,2,3; the count drops to 0 and it answers
    // false, leaving frame 3. With 0 left it wraps forever.
    const int now = current.load();
    if (now < to) {
        current.store(now + 1);
        return true;
    }
    const int left = playsLeft.load();
    if (left > 0) {
        playsLeft.store(left - 1);
        if (left == 1) return false;
    }
    current.store(from);
    return true;
}

}  // namespace

// The thread that plays the clip while the window's own thread works: a
// frame each FrameMs of real time, drawn straight into the window.
class TAnimate::TPlayer {
public:
    // The thread starts in the body, after every member is set, since Run reads look_ and the
    // range at once.
    TPlayer(TAnimate& control, HWND window, TFrameLook look, int from, int to)
        : control_(control), window_(window), look_(look), from_(from), to_(to) {
        thread_ = std::thread([this] { Run(); });
    }
    // stop_ is set under the lock so Run's wait sees it; the join means destroying a player waits
    // until any frame being painted is done.
    ~TPlayer() {
        {
            std::lock_guard l(lock_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    void Run() {
        // wait_for is the frame clock: it times out after one frame's time, and the loop ends only
        // once stop_ is set.
        const auto step = std::chrono::milliseconds(look_.clip->FrameMs);
        std::unique_lock l(lock_);
        while (!cv_.wait_for(l, step, [this] { return stop_; })) {
            // The lock guards only stop_ and is dropped while a frame is advanced and painted.
            l.unlock();
            // Once the play is done the thread still wakes each frame time but does nothing until
            // stopped.
            if (!control_.playsDone_.load()) {
                if (AdvanceFrame(control_.current_, control_.playsLeft_, from_, to_)) {
                    // The frame is read into a local so the paint draws the value just reached.
                    const int frame = control_.current_.load();
                    PaintFromOtherThread(window_,
                                         [&](HDC dc, const TRect& client) { DrawFrame(*dc, client, look_, frame); });
                } else {
                    control_.playsDone_.store(true);  // the window's thread ends the play
                }
            }
            l.lock();
        }
    }

    // The control must outlive the player; BeforeDestruction joins it first.
    TAnimate& control_;
    const HWND window_;
    // A copy, so a new colour, centring or transparency reaches the thread only by restarting it.
    const TFrameLook look_;
    const int from_;
    const int to_;
    std::mutex lock_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread thread_;
};

MENVARO_DEFINE_ENUM(TCommonAVI, aviNone, aviCopyFiles)

MENVARO_CLASS_INFO(TAnimate) {
    c.Prop("Active", &TAnimate::Active, &TAnimate::SetActive).Default(false);
    c.Redeclare("AutoSize").Default(true);
    c.Prop("Center", &TAnimate::Center, &TAnimate::SetCenter).Default(true);
    c.Prop("CommonAVI", &TAnimate::CommonAVI, &TAnimate::SetCommonAVI).Default(aviNone);
    c.Redeclare("ParentColor").Default(true);
    c.Prop("Repetitions", &TAnimate::Repetitions, &TAnimate::SetRepetitions).Default(0);
    c.Prop("StartFrame", &TAnimate::StartFrame, &TAnimate::SetStartFrame).Default(1);
    c.Prop("StopFrame", &TAnimate::StopFrame, &TAnimate::SetStopFrame).Default(0);
    c.Prop("Transparent", &TAnimate::Transparent, &TAnimate::SetTransparent).Default(true);
    c.Event("OnStart", &TAnimate::OnStart);
    c.Event("OnStop", &TAnimate::OnStop);
}

// Defaults here match the registered property defaults: 100 x 80, parent colour, auto-size.
TAnimate::TAnimate(TComponent* owner) : TWinControl(owner), canvas_(std::make_unique<TCanvas>()) {
    SetControlStyle({csCaptureMouse, csClickEvents, csOpaque, csDoubleClicks, csReplicatable});
    SetBounds(0, 0, 100, 80);
    SetColor(clBtnFace);
    SetParentColor(true);
    TWinControl::SetAutoSize(true);
}

TAnimate::~TAnimate() = default;

void TAnimate::BeforeDestruction() {
    // Player and timer go before the base tears down, while the window and current_ still stand:
    // the thread paints into the window, and the timer callback calls Tick on this.
    StopPlayer();
    StopTimer();
    TWinControl::BeforeDestruction();
}

int TAnimate::FrameCount() const { return clip_ ? static_cast<int>(clip_->Frames.size()) : 0; }
int TAnimate::FrameWidth() const { return clip_ && !clip_->Frames.empty() ? clip_->Frames[0].Width() : 0; }
int TAnimate::FrameHeight() const { return clip_ && !clip_->Frames.empty() ? clip_->Frames[0].Height() : 0; }

void TAnimate::SetCommonAVI(TCommonAVI a) {
    if (a == commonAVI_) return;
    // A running play is stopped (firing OnStop), the frame goes back to 1, and play resumes from
    // StartFrame with the new clip; with aviNone it stays stopped.
    bool wasActive = active_;
    if (active_) Stop();
    commonAVI_ = a;
    clip_ = a == aviCopyFiles ? &CopyFilesClip() : nullptr;
    current_ = clip_ ? 1 : 0;
    // For the copy-files clip auto-size makes the control 272 x 45.
    if (AutoSize() && clip_) SetBounds(Left(), Top(), FrameWidth(), FrameHeight());
    Invalidate();
    if (wasActive && clip_) SetActive(true);
}

void TAnimate::SetAutoSize(bool v) {
    if (v == AutoSize()) return;
    TWinControl::SetAutoSize(v);
    if (v && clip_) SetBounds(Left(), Top(), FrameWidth(), FrameHeight());
}

void TAnimate::SetCenter(bool v) {
    if (!Change(center_, v)) return;
    RestartPlayer();
    Invalidate();
}

void TAnimate::SetTransparent(bool v) {
    if (!Change(transparent_, v)) return;
    RestartPlayer();
    Invalidate();
}

void TAnimate::SetOwnThread(bool v) {
    if (!Change(ownThread_, v)) return;
    RestartPlayer();
    // The window's thread takes over from the frame the player reached.
    if (!v && playsDone_.load()) Finish();
}

void TAnimate::RestartPlayer() {
    StopPlayer();
    // A player runs only when own-thread mode, an active play, an open clip and an allocated
    // window all hold; otherwise the old one is only stopped.
    if (!ownThread_ || !active_ || !clip_ || !HandleAllocated()) return;
    player_ = std::make_unique<TPlayer>(*this, WindowHandle(), TFrameLook{clip_, Color(), transparent_, center_},
                                        playFrom_, playTo_);
}

void TAnimate::StopPlayer() { player_.reset(); }

void TAnimate::SetStartFrame(int v) {
    if (!Change(startFrame_, v)) return;
    // While playing, a new range restarts the play from the new start.
    if (active_) SetActive(true);
}

void TAnimate::SetStopFrame(int v) {
    if (!Change(stopFrame_, v)) return;
    if (active_) SetActive(true);
}

void TAnimate::SetActive(bool v) {
    // Properties arrive in any order while the form is read, so playing waits for Loaded, when the
    // clip and frame range are set.
    if (ComponentState().Contains(csLoading)) {
        active_ = v;  // plays once the form is read
        return;
    }
    // StopFrame 0 means the clip's last frame, 51 for the copy-files clip.
    if (v)
        Play(startFrame_, stopFrame_ == 0 ? FrameCount() : stopFrame_, repetitions_);
    else
        Stop();
}

void TAnimate::Loaded() {
    TWinControl::Loaded();
    if (active_) {
        // Cleared first so Play sees a play starting from stopped and fires OnStart.
        active_ = false;
        SetActive(true);
    }
}

void TAnimate::Play(int fromFrame, int toFrame, int count) {
    if (!clip_) throw EInvalidOperation("No animation clip is open");
    // Checked before anything changes, so a bad range leaves the current play running. Example: 40
    // to 60 in a 51-frame clip raises.
    if (fromFrame < 1 || toFrame > FrameCount() || fromFrame > toFrame)
        throw EInvalidOperation("Frames " + std::to_string(fromFrame) + " to " + std::to_string(toFrame) +
                                " are not in the clip of " + std::to_string(FrameCount()) + " frames");
    // OnStart fires only for a play started from stopped, not for a restart.
    bool wasActive = active_;
    // The old player is joined before the counters are reset, so it never advances with the old
    // range mid-reset.
    StopPlayer();
    playFrom_ = fromFrame;
    playTo_ = toFrame;
    // A negative count becomes 0, which plays on and on.
    playsLeft_ = std::max(0, count);
    playsDone_ = false;
    current_ = fromFrame;
    active_ = true;
    // The hidden message window is made once and reused; its callback acts only on WM_TIMER.
    if (!timer_)
        timer_ = AllocateHWnd([this](TMessage& m) {
            if (m.Msg == WM_TIMER) Tick();
        });
    SetTimer(timer_, 1, clip_->FrameMs);
    RestartPlayer();
    Invalidate();
    if (!wasActive && OnStart) OnStart(this);
}

void TAnimate::StopTimer() {
    if (!timer_) return;
    KillTimer(timer_, 1);
    // The window is freed and the handle cleared, so a later Play makes a new one.
    DeallocateHWnd(timer_);
    timer_ = 0;
}

void TAnimate::Finish() {
    StopPlayer();
    StopTimer();
    // Player and timer are stopped even when no play runs, but OnStop fires only once for each
    // play.
    if (!active_) return;
    active_ = false;
    if (OnStop) OnStop(this);
}

void TAnimate::Stop() { Finish(); }

void TAnimate::Seek(int frame) {
    if (!clip_) throw EInvalidOperation("No animation clip is open");
    if (frame < 1 || frame > FrameCount())
        throw EInvalidOperation("Frame " + std::to_string(frame) + " is not in the clip of " +
                                std::to_string(FrameCount()) + " frames");
    // Seeking stops any play, firing OnStop.
    Stop();
    current_ = frame;
    Invalidate();
}

void TAnimate::Reset() {
    Stop();
    current_ = clip_ ? 1 : 0;
    Invalidate();
}

void TAnimate::Tick() {
    if (!active_) return;
    // The player moves the frames while it plays; its last play ends here.
    if (player_ && !playsDone_.load()) return;
    // playsDone_ may come from the player, or AdvanceFrame may answer false here; either way the
    // play ends on this thread.
    if (playsDone_.load() || !AdvanceFrame(current_, playsLeft_, playFrom_, playTo_)) {
        Finish();
        return;
    }
    Invalidate();
}

void TAnimate::Dispatch(TMessage& m) {
    if (m.Msg == WM_ERASEBKGND) {
        // Erasing is answered as done because DrawFrame fills the whole client area anyway;
        // erasing first would flash the background between frames.
        m.Result = 1;
        return;
    }
    TWinControl::Dispatch(m);
    // After the base handles the change, Color() holds the new value for the restarted player to
    // copy.
    if (m.Msg == CM_COLORCHANGED) RestartPlayer();
}

void TAnimate::PaintWindow(HDC dc) {
    TCanvas& c = *canvas_;
    TCanvasOnDC bound(c, dc, this);
    // Uses the same drawing as the player, so both threads show a frame alike.
    DrawFrame(c, ClientRect(), TFrameLook{clip_, Color(), transparent_, center_}, current_.load());
}

}  // namespace menvaro
