// Input from the backend and from the synthetic source, turned into
// messages in the queue of the window's thread; the backend in use.
#include <cstdio>
#include <cstdlib>
#include <map>

#include "base/CodePage.h"
#include "ui/WmInternal.h"

namespace menvaro {

using namespace wm;

namespace {

using Lock = std::unique_lock<std::recursive_mutex>;

// Caller holds the lock. Each message is stamped with the clock (NowLocked), the cursor position
// and a copy of the whole key table as it stands now, then goes to the input queue of the window's
// thread, and that thread is woken.
void EnqueueLocked(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
    TMsg m;
    m.hwnd = w->handle;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = static_cast<std::uint32_t>(NowLocked());
    m.pt = G().cursor;
    w->thread->input.push_back({m, G().keys});
    WakeLocked(w->thread);
}

// Builds the MK_ flags of mouse messages from the key table; either the generic or the left/right
// code of Shift and Ctrl counts.
WPARAM MouseKeysLocked() {
    auto& k = G().keys;
    WPARAM keys = 0;
    if (k[VK_LBUTTON]) keys |= MK_LBUTTON;
    if (k[VK_RBUTTON]) keys |= MK_RBUTTON;
    if (k[VK_MBUTTON]) keys |= MK_MBUTTON;
    if (k[VK_SHIFT] || k[VK_LSHIFT] || k[VK_RSHIFT]) keys |= MK_SHIFT;
    if (k[VK_CONTROL] || k[VK_LCONTROL] || k[VK_RCONTROL]) keys |= MK_CONTROL;
    return keys;
}

// Sends WM_MOUSELEAVE to the last window under the mouse when it still exists, and forgets it
// either way.
void LeaveMouseWindowLocked() {
    auto& g = G();
    if (Window* old = FindLocked(g.mouseWindow)) EnqueueLocked(old, WM_MOUSELEAVE, 0, 0);
    g.mouseWindow = 0;
}

// button 0: a move; 1, 2, 3: left, right, middle.
void MouseAt(TPoint screen, int button, bool down) {
    Lock l(G().lock);
    auto& g = G();
    // The cursor is updated first so that every message enqueued below carries the new position.
    g.cursor = screen;
    static const int vks[] = {0, VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    // Only buttons 1 to 3 change the key table; a move (0) leaves it alone.
    if (button >= 1 && button <= 3) g.keys[static_cast<std::size_t>(vks[button])] = down;
    Window* w = FindLocked(g.capture ? g.capture : WindowFromPointLocked(screen));
    // The enabled check applies only without capture and looks at the top-level window, so a form
    // disabled by a modal one ignores the mouse, and a press on it counts a beep.
    if (!w || (!g.capture && !IsEnabledLocked(RootLocked(w)))) {
        // Nothing of ours, or a window disabled by a modal one.
        if (w && button && down) ++g.beeps;
        LeaveMouseWindowLocked();
        return;
    }
    // Moving into another window gives the previous one WM_MOUSELEAVE before the new one gets
    // anything.
    if (g.mouseWindow && g.mouseWindow != w->handle) LeaveMouseWindowLocked();
    g.mouseWindow = w->handle;
    TPoint o = ClientOriginScreenLocked(w);
    // Client coordinates: with the client origin at (100, 50), the screen point (130, 70) becomes
    // (30, 20).
    LPARAM pos = MakeLParam(screen.X - o.X, screen.Y - o.Y);
    WPARAM keys = MouseKeysLocked();
    // On the window's own scroll bars, or while one of them holds the mouse:
    // the non-client messages, in screen coordinates.
    LRESULT hit = HTNOWHERE;
    // Under capture, the non-client path is taken only while this window tracks one of its own
    // scroll bars, the bar named by the thread's scrollTrack.
    if (g.capture) {
        if (w->ncScrollTracking) hit = w->thread->scrollTrack.bar == SB_HORZ ? HTHSCROLL : HTVSCROLL;
    } else {
        TPoint wo = WindowRectScreenLocked(w).TopLeft();
        hit = WindowScrollBarHitLocked(w, {screen.X - wo.X, screen.Y - wo.Y});
    }
    if (hit != HTNOWHERE) {
        static const UINT ncDowns[] = {0, WM_NCLBUTTONDOWN, WM_NCRBUTTONDOWN, 0};
        UINT nc = WM_NCMOUSEMOVE;
        // A move gives WM_NCMOUSEMOVE; a left or right press gives the NC down message, a release
        // the one after it. The middle button's entry is 0, so nothing is enqueued for it.
        if (button) nc = ncDowns[button] ? (down ? ncDowns[button] : ncDowns[button] + 1) : 0;
        if (nc) EnqueueLocked(w, nc, static_cast<WPARAM>(hit), MakeLParam(screen.X, screen.Y));
        return;
    }
    if (!button) {
        EnqueueLocked(w, WM_MOUSEMOVE, keys, pos);
        return;
    }
    static const UINT downs[] = {0, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    // Each button's up message follows its down message, and its double-click message follows
    // that.
    UINT msg = down ? downs[button] : downs[button] + 1;
    std::uint32_t now = static_cast<std::uint32_t>(NowLocked());
    if (down) {
        MouseButtonMemory& last = g.lastDown;
        // A double click needs CS_DBLCLKS, the same window and button, and a last press that was
        // not itself a double click. It must also fall within the double-click time and within
        // half the SM_CXDOUBLECLK/SM_CYDOUBLECLK box each way. The unsigned subtraction stays
        // right across a wrap of the tick count.
        bool dbl = (w->classStyle & CS_DBLCLKS) && last.hwnd == w->handle && last.button == button && !last.wasDouble &&
                   now - last.time <= GetDoubleClickTime() &&
                   std::abs(screen.X - last.pos.X) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                   std::abs(screen.Y - last.pos.Y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        if (dbl) {
            msg = downs[button] + 2;
            // Marking it means a third quick press is an ordinary down, and that press becomes the
            // new memory.
            last.wasDouble = true;
        } else {
            last = {w->handle, button, now, screen, false};
        }
    }
    EnqueueLocked(w, msg, keys, pos);
}

// The wheel goes to the focus window of the foreground window's thread, else to the window under
// the cursor; with neither, it is dropped.
void WheelAt(int notches) {
    Lock l(G().lock);
    auto& g = G();
    Window* target = nullptr;
    if (Window* fg = FindLocked(g.foreground)) target = FindLocked(fg->thread->focus);
    if (!target) target = FindLocked(WindowFromPointLocked(g.cursor));
    if (!target) return;
    // The high word is notches times 120 (-1 notch gives -120), the low word the key flags; lParam
    // is in screen coordinates.
    EnqueueLocked(target, WM_MOUSEWHEEL, MakeWParam(int(MouseKeysLocked()), notches * 120),
                  MakeLParam(g.cursor.X, g.cursor.Y));
}

// Keys go to the focus window of the foreground window's thread, else to that thread's active
// window; without a foreground window they are dropped.
Window* KeyTargetLocked() {
    auto& g = G();
    Window* fg = FindLocked(g.foreground);
    if (!fg) return nullptr;
    Window* t = FindLocked(fg->thread->focus);
    return t ? t : FindLocked(fg->thread->active);
}

void KeyEvent(int vk, bool down, bool repeat) {
    Lock l(G().lock);
    auto& g = G();
    // Guards the 256-entry key table; the key state is not changed for codes outside 1..255.
    if (vk <= 0 || vk > 255) return;
    // The state before this event sets the previous-state bit below.
    bool wasDown = g.keys[static_cast<std::size_t>(vk)];
    g.keys[static_cast<std::size_t>(vk)] = down;
    Window* w = KeyTargetLocked();
    if (!w) return;
    bool alt = g.keys[VK_MENU] || g.keys[VK_LMENU] || g.keys[VK_RMENU];
    bool ctrl = g.keys[VK_CONTROL] || g.keys[VK_LCONTROL] || g.keys[VK_RCONTROL];
    // Alt without Ctrl, Alt itself and F10 give the WM_SYS* messages.
    bool sys = (alt && !ctrl) || vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU || vk == 0x79 /*F10*/;
    // A repeat count of 1; bit 30 marks a key already down or repeating, and a release sets bits
    // 30 and 31.
    LPARAM data = 1;
    if (alt) data |= KF_ALTDOWN_BIT;
    if (wasDown || repeat) data |= LPARAM{1} << 30;
    if (!down) data |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    EnqueueLocked(w, msg, static_cast<WPARAM>(vk), data);
}

void TextEvent(const std::string& utf8) {
    Lock l(G().lock);
    auto& g = G();
    Window* w = KeyTargetLocked();
    if (!w) return;
    // With Alt held, each typed byte arrives as WM_SYSCHAR, with a repeat count of 1.
    bool alt = g.keys[VK_MENU] || g.keys[VK_LMENU] || g.keys[VK_RMENU];
    // Each byte of the UTF-8 text is one character message, as the lead and
    // trail bytes of a double-byte character are.
    for (char ch : utf8) EnqueueLocked(w, alt ? WM_SYSCHAR : WM_CHAR, static_cast<unsigned char>(ch), 1);
}

// An id of 0 matches no window, so windows without a backend window are never found here.
Window* ByBackendIdLocked(std::uintptr_t id) {
    for (auto& [h, w] : G().windows)
        if (w->backendId == id && id) return w.get();
    return nullptr;
}

// The backend gives points relative to its window's surface. With the surface at (200, 100), (5,
// 7) becomes (205, 107); an unknown window leaves the point as given.
TPoint ScreenOf(std::uintptr_t window, TPoint p) {
    Lock l(G().lock);
    Window* w = ByBackendIdLocked(window);
    if (!w) return p;
    return {w->surfaceRect.Left + p.X, w->surfaceRect.Top + p.Y};
}

// Receives the backend's events. The lock is held only for lookups, and the calls that act on
// windows (PostMessage, SetWindowPos, SetActiveWindow) are made after it is released.
class Sink : public TBackendSink {
public:
    void MouseMove(std::uintptr_t window, TPoint p) override { MouseAt(ScreenOf(window, p), 0, false); }
    void MouseButton(std::uintptr_t window, TPoint p, int button, bool down) override {
        MouseAt(ScreenOf(window, p), button, down);
    }
    void MouseWheel(std::uintptr_t window, TPoint p, int notches) override {
        // The cursor is moved first so that the wheel's fallback target is the window under the
        // pointer.
        MouseAt(ScreenOf(window, p), 0, false);
        WheelAt(notches);
    }
    void MouseLeft(std::uintptr_t) override {
        Lock l(G().lock);
        // While a window holds the capture it keeps receiving the mouse, so leaving the backend
        // window ends nothing.
        if (!G().capture) LeaveMouseWindowLocked();
    }
    void Key(int vk, bool down, bool repeat) override { KeyEvent(vk, down, repeat); }
    void Text(const std::string& utf8) override { TextEvent(utf8); }
    void CloseRequested(std::uintptr_t window) override {
        HWND h = 0;
        {
            Lock l(G().lock);
            if (Window* w = ByBackendIdLocked(window)) h = w->handle;
        }
        // Closing is posted as SC_CLOSE, so the program's own handling decides whether the window
        // closes.
        if (h) PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    void WindowMoved(std::uintptr_t window, TRect surface) override {
        HWND h = 0;
        TRect wr;
        {
            Lock l(G().lock);
            Window* w = ByBackendIdLocked(window);
            // A report matching the known surface rectangle does nothing.
            if (!w || w->surfaceRect == surface) return;
            h = w->handle;
            // Where the surface lies within the window: the client rectangle for a decorated
            // window, whose frame belongs to the desktop, else the whole window.
            TRect in = w->decorated ? w->client : Bounds(0, 0, w->rect.Width(), w->rect.Height());
            // The surface is grown by the frame. A 300x200 window with client (4,24,296,196) and
            // surface (100,100,392,272) gets the window rectangle (96,76,396,276).
            wr = {surface.Left - in.Left, surface.Top - in.Top, surface.Right + (w->rect.Width() - in.Right),
                  surface.Bottom + (w->rect.Height() - in.Bottom)};
        }
        SetWindowPos(h, 0, wr.Left, wr.Top, wr.Width(), wr.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void FocusChanged(std::uintptr_t window, bool gained) override {
        if (!gained) return;
        HWND h = 0;
        {
            Lock l(G().lock);
            Window* w = ByBackendIdLocked(window);
            // Only a gain counts, and only for an enabled window of the calling thread.
            if (!w || !w->Enabled() || w->thread != &CurrentThread()) return;
            if (w->DropDown()) return;  // drop-downs never take focus
            h = w->handle;
        }
        if (GetActiveWindow() != h) SetActiveWindow(h);
    }
    void Exposed(std::uintptr_t window) override {
        Lock l(G().lock);
        // The whole surface becomes dirty, so the next present shows it all again.
        if (Window* w = ByBackendIdLocked(window))
            w->dirty = Bounds(0, 0, w->surfaceRect.Width(), w->surfaceRect.Height());
    }
};

}  // namespace

namespace wm {

// Created once and never deleted, so it outlives static destruction.
TBackendSink& InputSink() {
    static Sink* sink = new Sink;
    return *sink;
}

}  // namespace wm

namespace {

// A backend with a thread of its own must not be in the middle of a call
// (loading a driver, drawing) while the program's libraries are torn down.
void FinishBackendAtExit() {
    // The pointer is read under the lock; Finish runs without it.
    TBackend* b;
    {
        Lock l(G().lock);
        b = G().backend.get();
    }
    if (b) b->Finish();
}

}  // namespace

TBackend& Backend() {
    Lock l(G().lock);
    auto& g = G();
    if (!g.backend) {
        std::string error;
        // The lock is released while the backend is created. The check below runs again because
        // another thread may have installed one meanwhile, and then this one is discarded.
        l.unlock();
        auto b = CreateBackendFromEnvironment(error);
        if (!b) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::fflush(stderr);
            // Without a backend the program cannot go on: the error goes to stderr and the exit
            // code is 2.
            std::exit(2);
        }
        l.lock();
        if (!g.backend) {
            g.backend = std::move(b);
            g.backendThread = std::this_thread::get_id();
            g.virtualTime = g.backend->VirtualTime();
            // Under virtual time the clock reads at least 1.
            if (g.virtualTime) g.virtualNow = std::max<std::uint64_t>(g.virtualNow, 1);
            // The static makes the exit handler register once.
            static const bool finishes = std::atexit(FinishBackendAtExit) == 0;
            (void)finishes;
        }
    }
    return *g.backend;
}

bool HasBackend() {
    Lock l(G().lock);
    return G().backend != nullptr;
}

// Refused while any window is bound to a backend window. A null backend is accepted and turns
// virtual time off.
void SetBackend(std::unique_ptr<TBackend> backend) {
    Lock l(G().lock);
    auto& g = G();
    for (auto& [h, w] : g.windows)
        if (w->backendId) throw EInvalidOperation("SetBackend: windows of the old backend are still open");
    g.backend = std::move(backend);
    g.backendThread = std::this_thread::get_id();
    g.virtualTime = g.backend && g.backend->VirtualTime();
}

namespace synthetic {

// The synthetic calls take the same path as the backend's events, in screen coordinates.
void MouseMove(TPoint screen) { MouseAt(screen, 0, false); }

// Presses happen at the current cursor position.
void MouseDown(int button) { MouseAt(GetCursorPos(), button, true); }

void MouseUp(int button) { MouseAt(GetCursorPos(), button, false); }

void Click(TPoint screen, int button) {
    MouseMove(screen);
    MouseDown(button);
    MouseUp(button);
}

void Wheel(int notches) { WheelAt(notches); }

void KeyDown(int vk) { KeyEvent(vk, true, false); }

void KeyUp(int vk) { KeyEvent(vk, false, false); }

namespace {
// The character a key types without Shift, 0 for keys that type none.
char KeyChar(int vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z') return static_cast<char>(shift ? vk : vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') return static_cast<char>(vk);
    if (vk == VK_SPACE) return ' ';
    return 0;
}
}  // namespace

// Modifiers go down as Ctrl, Alt, Shift around the key and come up in reverse order.
void PressKey(int vk, TShiftState shift) {
    if (shift.Contains(ssCtrl)) KeyDown(VK_CONTROL);
    if (shift.Contains(ssAlt)) KeyDown(VK_MENU);
    if (shift.Contains(ssShift)) KeyDown(VK_SHIFT);
    KeyDown(vk);
    char ch = KeyChar(vk, shift.Contains(ssShift));
    // Text is sent only without Ctrl or Alt, and only for letters, digits and space.
    if (ch && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt)) TextEvent(std::string(1, ch));
    KeyUp(vk);
    if (shift.Contains(ssShift)) KeyUp(VK_SHIFT);
    if (shift.Contains(ssAlt)) KeyUp(VK_MENU);
    if (shift.Contains(ssCtrl)) KeyUp(VK_CONTROL);
}

// Walks the text one UTF-8 character at a time (CharLength). ASCII letters (lowercase mapped to
// the uppercase code, no Shift pressed), digits and space get a key down and up around their text;
// every other character arrives as text alone.
void TypeText(const std::string& utf8) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t len = CharLength(utf8, i);
        unsigned char ch = static_cast<unsigned char>(utf8[i]);
        int vk = 0;
        if (len == 1) {
            if (ch >= 'a' && ch <= 'z') vk = ch - 'a' + 'A';
            if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) vk = ch;
            if (ch == ' ') vk = VK_SPACE;
        }
        if (vk) KeyDown(vk);
        TextEvent(utf8.substr(i, len));
        if (vk) KeyUp(vk);
        i += len;
    }
}

void CloseWindow(HWND hwnd) { PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); }

// Has an effect only under virtual time; with a real clock it does nothing.
void AdvanceTime(unsigned ms) {
    Lock l(G().lock);
    auto& g = G();
    if (g.virtualTime) g.virtualNow += ms;
}

}  // namespace synthetic

}  // namespace menvaro
