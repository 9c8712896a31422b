/*
 * Tests the threading rules of the window layer. They cover sending across threads with a timeout,
 * a sent message whose sender gives up while its handler still runs, reading another thread's
 * focus and class names, a window that paints its own frame, and a proxy that runs a backend on
 * its own thread. WindowThread gives a test a window owned by a second thread whose queue is
 * pumped only when pump_ is set, so a sender can meet a thread that does not answer.
 * RecordingBackend notes each noted call together with the thread that made it, and its Pump waits
 * on a condition variable that Wake ends. Sink keeps only the last window whose close was
 * requested.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "gfx/Bitmap.h"
#include "testsupport/UiTest.h"
#include "ui/BackendProxy.h"
#include "ui/StdCtrls.h"

namespace menvaro {
namespace {

// A thread with a window of its own that pumps only when told.
class WindowThread {
public:
    // The constructor returns only after the thread has made its window and stored the handle, so
    // hwnd() is usable at once; the window is destroyed on the thread that made it, after the
    // destructor sets stop_.
    WindowThread() {
        thread_ = std::thread([this] {
            TCreateParams p;
            p.MessageOnly = true;
            p.ClassName = "Probe";
            HWND h = CreateWindowEx(p, [this](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
                // WM_USER is answered with twice its wParam, so the answer can be told apart from
                // the result value the caller started with.
                if (msg == WM_USER) return static_cast<LRESULT>(w * 2);
                return DefWindowProc(hwnd, msg, w, l);
            });
            TCreateParams child;
            child.Parent = 0;
            child.MessageOnly = true;
            hwnd_ = h;
            // Set only after hwnd_ is stored, which lets the waiting constructor read the handle.
            ready_.set_value();
            // While pump_ is false nothing is dispatched, so a message sent to the window waits;
            // the 2 ms sleep keeps the loop from spinning.
            while (!stop_) {
                if (pump_) {
                    TMsg m;
                    while (PeekMessage(m, 0, 0, 0, PM_REMOVE)) DispatchMessage(m);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            DestroyWindow(h);
        });
        ready_.get_future().wait();
    }
    ~WindowThread() {
        stop_ = true;
        thread_.join();
    }
    HWND hwnd() const { return hwnd_; }
    // The test thread sets this to let the window answer; it is atomic because the window thread
    // reads it in its loop.
    std::atomic<bool> pump_{false};

private:
    std::thread thread_;
    std::promise<void> ready_;
    std::atomic<bool> stop_{false};
    // Written on the window thread and read on the test thread, hence atomic.
    std::atomic<HWND> hwnd_{0};
};

TEST(WindowThreads, SendMessageTimeoutGivesUpOnAThreadThatDoesNotAnswerAndGetsTheAnswerOfOneThatDoes) {
    WindowThread t;
    LRESULT r = -1;
    // The thread is not pumping, so the send gives up after 30 ms and leaves r as it was.
    EXPECT_FALSE(SendMessageTimeout(t.hwnd(), WM_USER, 21, 0, SMTO_NORMAL, 30, &r));
    EXPECT_EQ(r, -1);
    t.pump_ = true;
    // With pumping on, the long timeout is only an upper bound: wParam 21 is answered with 42.
    EXPECT_TRUE(SendMessageTimeout(t.hwnd(), WM_USER, 21, 0, SMTO_NORMAL, 60000, &r));
    EXPECT_EQ(r, 42);
    // The window of the caller's own thread answers at once; no window, no answer.
    TCreateParams p;
    p.MessageOnly = true;
    HWND own = CreateWindowEx(p, [](HWND, UINT, WPARAM w, LPARAM) -> LRESULT { return static_cast<LRESULT>(w + 1); });
    // A window of the calling thread is handled directly, so even a 0 ms timeout gets the answer 1
    // + 1 = 2.
    EXPECT_TRUE(SendMessageTimeout(own, WM_USER, 1, 0, SMTO_ABORTIFHUNG, 0, &r));
    EXPECT_EQ(r, 2);
    DestroyWindow(own);
    // Sending to a destroyed handle fails and its class name reads as empty, while the live window
    // of the other thread still reports Probe.
    EXPECT_FALSE(SendMessageTimeout(own, WM_USER, 1, 0, SMTO_NORMAL, 10, &r));
    EXPECT_EQ(GetClassName(t.hwnd()), "Probe");
    EXPECT_EQ(GetClassName(own), "");
}

TEST(WindowThreads, AMessageAbandonedWhileItIsHandledIsFreedByItsHandler) {
    // Under ASan a leak or a write to the sender's stack shows here.
    std::atomic<bool> release{false};
    std::promise<HWND> made;
    // The handler holds WM_USER until release is set, long after the sender's 20 ms timeout, so
    // the sender is gone while its message is still being handled.
    std::thread other([&] {
        TCreateParams p;
        p.MessageOnly = true;
        HWND h = CreateWindowEx(p, [&](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            if (msg != WM_USER) return DefWindowProc(hwnd, msg, w, l);
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 7;
        });
        made.set_value(h);
        // This thread handles messages only inside this loop, which ends once a message is removed
        // from the queue; the WM_USER + 1 posted below supplies one.
        TMsg m;
        while (!PeekMessage(m, 0, 0, 0, PM_REMOVE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        DestroyWindow(h);
    });
    HWND h = made.get_future().get();
    LRESULT r = 0;
    // Sets release about 100 ms in, well after the 20 ms send below has returned, so the handler's
    // answer of 7 has no one waiting for it.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release = true;
    });
    EXPECT_FALSE(SendMessageTimeout(h, WM_USER, 0, 0, SMTO_NORMAL, 20, &r));
    releaser.join();
    // Posted after release is set; it gives the other thread's loop a queued message to remove, so
    // that thread can destroy its window and end.
    PostMessage(h, WM_USER + 1, 0, 0);
    other.join();
}

class ThreadFocusTest : public UiTest {};

TEST_F(ThreadFocusTest, TheFocusOfAnotherThreadAndTheClassNamesOfControls) {
    auto* form = Create<TForm>(Application);
    form->SetBounds(50, 50, 300, 200);
    auto* button = Create<TButton>(form);
    button->SetParent(form);
    auto* edit = Create<TEdit>(form);
    edit->SetParent(form);
    edit->SetTop(40);
    form->Show();
    edit->SetFocus();
    // Pumping lets the show and the focus change take effect before another thread reads them.
    Pump();
    const std::uintptr_t me = GetCurrentThreadId();
    std::uintptr_t seenThread = 0;
    HWND seen = 0;
    // Both reads run on a separate thread, showing that a window's thread and that thread's focus
    // can be asked for from outside it.
    std::thread([&] {
        seenThread = GetWindowThreadId(edit->Handle());
        seen = GetThreadFocus(seenThread);
    }).join();
    EXPECT_EQ(seenThread, me);
    EXPECT_EQ(seen, edit->Handle());
    EXPECT_EQ(GetClassName(seen), "TEdit");
    EXPECT_EQ(GetClassName(button->Handle()), "TButton");
    // Thread id 0 names no thread, so there is no focus to report.
    EXPECT_EQ(GetThreadFocus(0), HWND(0));
    form->Free();
}

class OwnFrameTest : public UiTest {};

TEST_F(OwnFrameTest, AWindowThatPaintsItsOwnFrameHasItOnItsSurfaceAndRepaintsItOnActivation) {
    TCreateParams p;
    p.Caption = "Own";
    p.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // Read as left, top, right and bottom, which gives the 300 by 200 surface checked below.
    p.Bounds = {100, 100, 400, 300};
    p.PaintsOwnFrame = true;
    std::vector<UINT> ncMessages;
    HWND h = CreateWindowEx(p, [&](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_NCPAINT || msg == WM_NCACTIVATE) ncMessages.push_back(msg);
        return DefWindowProc(hwnd, msg, w, l);
    });
    ShowWindow(h, SW_SHOW);
    SetActiveWindow(h);
    UpdateWindow(h);
    Pump();
    // The surface covers the whole window, frame and caption included, not just the client area.
    const TBitmap* surface = GetWindowSurface(h);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->Width(), 300);
    EXPECT_EQ(surface->Height(), 200);
    TRect client;
    GetClientRect(h, client);
    // The client area loses at least the caption height to the frame.
    EXPECT_LT(client.Height(), 200 - GetSystemMetrics(SM_CYCAPTION) + 1);
    // A row halfway down the caption bar, just below the dialog frame; x = 150 is the middle of
    // the 300-pixel width.
    const int captionY = GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    EXPECT_EQ(surface->Pixel(150, captionY), ColorToRGB(clActiveCaption));
    // WM_NCPAINT reaching the procedure shows that the frame is painted through it.
    EXPECT_NE(std::find(ncMessages.begin(), ncMessages.end(), WM_NCPAINT), ncMessages.end());
    // Losing the activation repaints the caption inactive.
    SetActiveWindow(0);
    UpdateWindow(h);
    Pump();
    EXPECT_EQ(GetWindowSurface(h)->Pixel(150, captionY), ColorToRGB(clInactiveCaption));
    DestroyWindow(h);
}

// A backend that records what it is asked and from which thread.
class RecordingBackend : public TBackend {
public:
    // When given, gone is set to true by the destructor, so a test can see that the backend was
    // freed.
    explicit RecordingBackend(std::atomic<bool>* gone = nullptr) : gone_(gone) {}
    ~RecordingBackend() override {
        if (gone_) *gone_ = true;
    }
    const char* Name() const override { return "recording"; }
    TRect ScreenRect() override {
        Note("screen");
        return {0, 0, 800, 600};
    }
    TRect WorkArea() override { return {0, 0, 800, 560}; }
    std::uintptr_t CreateWindow(const TBackendWindowParams& p) override {
        // A title of "fails" raises before anything is noted; other windows get the ids 1001, 1002
        // and so on.
        if (p.Title == "fails") throw EBackendError("no window");
        Note("create");
        return 1000 + ++made;
    }
    void DestroyWindow(std::uintptr_t w) override { Note("destroy " + std::to_string(w)); }
    void ShowWindow(std::uintptr_t w, bool, bool) override { Note("show " + std::to_string(w)); }
    void SetBounds(std::uintptr_t, TRect) override {}
    void SetTitle(std::uintptr_t w, const std::string& t) override { Note("title " + std::to_string(w) + " " + t); }
    void Raise(std::uintptr_t, bool) override {}
    void Present(std::uintptr_t w, const TSurfaceView& pixels, TPoint at) override {
        // Notes the size, the position and the first pixel, so a test can tell which pixels the
        // backend was given.
        Note("present " + std::to_string(w) + " " + std::to_string(pixels.Width) + "x" + std::to_string(pixels.Height) +
             " at " + std::to_string(at.X) + "," + std::to_string(at.Y) + " " + std::to_string(pixels.At(0, 0)));
    }
    bool ReadBack(std::uintptr_t, TBitmap& b) override {
        Note("read");
        // Answers a 3 by 2 bitmap, a size the caller could not have had beforehand.
        b.SetSize(3, 2);
        return true;
    }
    void SetCursor(int) override {}
    void CaptureMouse(bool) override {}
    std::string ClipboardText() override { return "clip"; }
    void SetClipboardText(const std::string&) override {}
    bool Pump(TBackendSink& sink, int timeoutMs) override {
        std::unique_lock l(pumpLock_);
        // Waits for a wake or for timeoutMs (50 ms when negative, no wait at all when 0), then
        // clears the wake and reports a close set by CloseLater at most once; it always answers
        // false.
        if (!woken_ && timeoutMs != 0) pumpCv_.wait_for(l, std::chrono::milliseconds(timeoutMs < 0 ? 50 : timeoutMs));
        woken_ = false;
        if (pendingClose) sink.CloseRequested(pendingClose);
        pendingClose = 0;
        return false;
    }
    void Wake() override {
        std::lock_guard l(pumpLock_);
        woken_ = true;
        pumpCv_.notify_all();
    }
    void CloseLater(std::uintptr_t w) {
        // Called from the test thread while Pump runs on the backend's thread, hence the lock
        // shared with Pump.
        std::lock_guard l(pumpLock_);
        pendingClose = w;
    }

    // Keeps each call's text and its calling thread at the same index of the two lists.
    void Note(const std::string& s) {
        std::lock_guard l(notesLock_);
        calls.push_back(s);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> Calls() {
        std::lock_guard l(notesLock_);
        return calls;
    }
    std::vector<std::thread::id> Threads() {
        std::lock_guard l(notesLock_);
        return threads;
    }

private:
    std::atomic<bool>* gone_;
    std::mutex notesLock_;
    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;
    int made = 0;
    std::mutex pumpLock_;
    std::condition_variable pumpCv_;
    bool woken_ = false;
    // 0 means that no close is waiting.
    std::uintptr_t pendingClose = 0;
};

// Ignores every event except close requests, and keeps the window of the last one.
class Sink : public TBackendSink {
public:
    void MouseMove(std::uintptr_t, TPoint) override {}
    void MouseButton(std::uintptr_t, TPoint, int, bool) override {}
    void MouseWheel(std::uintptr_t, TPoint, int) override {}
    void MouseLeft(std::uintptr_t) override {}
    void Key(int, bool, bool) override {}
    void Text(const std::string&) override {}
    void CloseRequested(std::uintptr_t w) override { closed = w; }
    void WindowMoved(std::uintptr_t, TRect) override {}
    void FocusChanged(std::uintptr_t, bool) override {}
    void Exposed(std::uintptr_t) override {}
    std::uintptr_t closed = 0;
};

TEST(OwnThreadBackend, EveryThreadsCallsRunOnTheBackendsThreadInOrderAndItsEventsReachThePumpingThread) {
    RecordingBackend* real = nullptr;
    std::atomic<bool> gone{false};
    // The factory runs on the backend's thread; real keeps a raw pointer for reading the record,
    // and the backend is freed when the proxy is.
    std::unique_ptr<TBackend> proxy = RunBackendOnItsOwnThread([&] {
        auto b = std::make_unique<RecordingBackend>(&gone);
        real = b.get();
        return b;
    });
    EXPECT_STREQ(proxy->Name(), "recording");
    std::uintptr_t id = 0;
    std::string clip;
    bool readBack = false;
    // These calls come from a third thread, neither the test's thread nor the backend's.
    std::thread([&] {
        id = proxy->CreateWindow({});
        proxy->SetTitle(id, "report");
        proxy->ShowWindow(id, true, true);
        // The pixels go as they were when presented.
        TBitmap b(4, 4);
        b.Fill(clRed);
        proxy->Present(id, b.Surface(), {7, 9});
        // Refilled after Present has returned, so the backend must not see this blue.
        b.Fill(clBlue);
        clip = proxy->ClipboardText();
        TBitmap back;
        readBack = proxy->ReadBack(id, back);
        EXPECT_EQ(back.Width(), 3);
    }).join();
    // The first window made gets 1000 + 1.
    EXPECT_EQ(id, 1001u);
    EXPECT_TRUE(readBack);
    EXPECT_EQ(clip, "clip");
    EXPECT_EQ(proxy->ScreenRect(), (TRect{0, 0, 800, 600}));
    proxy->DestroyWindow(id);
    EXPECT_EQ(proxy->WorkArea(), (TRect{0, 0, 800, 560}));  // answered after the destruction ran
    const std::vector<std::string> expected{
        "create", "title 1001 report", "show 1001", "present 1001 4x4 at 7,9 " + std::to_string(0xFF0000),  // red, as a pixel
        "read",   "screen",            "destroy 1001"};
    EXPECT_EQ(real->Calls(), expected);
    const std::vector<std::thread::id> threads = real->Threads();
    // Every recorded call ran on one thread, and that thread was not the test thread.
    for (auto t : threads) {
        EXPECT_EQ(t, threads.front());
        EXPECT_NE(t, std::this_thread::get_id());
    }
    // What the backend reports waits for the thread that pumps, and a wake
    // ends its wait.
    Sink sink;
    real->CloseLater(1001);
    // Up to 400 tries of 5 ms each, about two seconds, for the close to travel from the backend's
    // thread to this one.
    for (int i = 0; i < 400 && !sink.closed; ++i) proxy->Pump(sink, 5);
    EXPECT_EQ(sink.closed, 1001u);
    std::thread([&] { proxy->Wake(); }).join();
    // The wake given from another thread lets this pump return.
    EXPECT_FALSE(proxy->Pump(sink, -1));
    // A window that cannot be made is told to its maker.
    TBackendWindowParams failing;
    failing.Title = "fails";
    // The EBackendError raised on the backend's thread reaches the caller here.
    EXPECT_THROW(proxy->CreateWindow(failing), EBackendError);
    proxy.reset();
    EXPECT_TRUE(gone);  // freed on its own thread, which has ended
}

TEST(OwnThreadBackend, ABackendThatCannotStartRaisesWhereItIsMade) {
    // A factory that throws makes RunBackendOnItsOwnThread itself throw the same error type where
    // it is called.
    EXPECT_THROW(RunBackendOnItsOwnThread([]() -> std::unique_ptr<TBackend> { throw EBackendError("no video"); }),
                 EBackendError);
}

}  // namespace
}  // namespace menvaro
