/*
 * Fixtures for tests of the user interface. UiTest clears the application's hooks around each test
 * and runs queued steps from the idle hook. It finds controls by script name and reads pixels from
 * a window surface by converting a control's point through the screen into the client area of its
 * form. It also checks PNG files and matches shown pictures against frames of an animation.
 * ControlTest adds a shown dialog form, and each of its synthetic inputs is followed by Pump().
 */
#include "testsupport/UiTest.h"

#include <chrono>
#include <cstdint>
#include <thread>

#include "base/Files.h"
#include "ui/WindowManager.h"

namespace menvaro::test {

namespace {

// This is c itself when c is a form, otherwise its parent form; it may be nullptr.
TCustomForm* FormOf(const TControl* c) {
    if (auto* form = dynamic_cast<TCustomForm*>(const_cast<TControl*>(c))) return form;
    return GetParentForm(c);
}

// The surface of the form that shows `c`, and c's point there.
const TBitmap* SurfaceAt(const TControl* c, int& x, int& y) {
    // x and y go in as c's client point and come out as the form's client point. The surface may
    // be null.
    const TCustomForm* form = FormOf(c);
    if (!form) return nullptr;
    const TBitmap* s = GetWindowSurface(form->WindowHandle());
    const TPoint p = form->ScreenToClient(c->ClientToScreen({x, y}));
    x = p.X;
    y = p.Y;
    return s;
}

}  // namespace

void UiTest::SetUp() {
    Application->IdleHook = nullptr;
    Application->JobHook = nullptr;
    // Rather than waiting in a message box that no step will close.
    Application->OnException = [](TObject*, const std::exception& e) {
        ADD_FAILURE() << "exception reached the application: " << e.what();
    };
}

void UiTest::TearDown() {
    Application->OnException = nullptr;
    Application->IdleHook = nullptr;
    Application->JobHook = nullptr;
    while (Screen->FormCount() > 0) Screen->Forms(0)->Free();
    // Messages left over from freeing the forms are handled before the next test starts.
    Application->ProcessMessages();
}

void UiTest::Steps(std::deque<std::function<void()>> steps) {
    steps_ = std::move(steps);
    // Steps run in order, one per idle call, and only while IsThreadIdle holds.
    Application->IdleHook = [this](bool& done) {
        if (steps_.empty() || !IsThreadIdle()) return;
        auto step = std::move(steps_.front());
        steps_.pop_front();
        done = false;
        step();
    };
}

// A missing name is recorded as a failure but does not stop the test. The result is nullptr when
// no component has the name or the component is not a TControl.
TControl* UiTest::Named(const std::string& name) {
    TComponent* c = FindScriptComponent(name);
    EXPECT_NE(c, nullptr) << name;
    return dynamic_cast<TControl*>(c);
}

void UiTest::ClickNamed(const std::string& name) {
    if (TControl* c = Named(name)) synthetic::Click(Centre(c));
}

void UiTest::ForEachControl(TControl* root, const std::function<void(TControl*)>& f) {
    f(root);
    if (auto* w = dynamic_cast<TWinControl*>(root))
        for (int i = 0; i < w->ControlCount(); ++i) ForEachControl(w->Controls(i), f);
}

TColor UiTest::PixelOf(const TControl* c, int x, int y) {
    // UpdateWindow runs first, so the surface holds the current painting; SurfacePixel reads the
    // surface as it is. The result is CLR_INVALID when there is no form or surface.
    if (TCustomForm* form = FormOf(c)) UpdateWindow(form->Handle());
    return SurfacePixel(c, x, y);
}

TColor UiTest::SurfacePixel(const TControl* c, int x, int y) {
    const TBitmap* s = SurfaceAt(c, x, y);
    return s ? s->Pixel(x, y) : CLR_INVALID;
}

TColor UiTest::PixelOfWindow(TWinControl* w, int x, int y) {
    UpdateWindow(w->Handle());
    const TBitmap* s = GetWindowSurface(w->WindowHandle());
    return s ? s->Pixel(x, y) : CLR_INVALID;
}

// Only the top-left corner of r is moved into form coordinates, and the size is kept. For example,
// {10,10,30,20} on a control at client (50,40) becomes {60,50,80,60}.
int UiTest::CountPixels(const TControl* c, const TRect& r, TColor colour) {
    int left = r.Left, top = r.Top;
    const TBitmap* s = SurfaceAt(c, left, top);
    return s ? test::CountPixels(*s, {left, top, left + r.Width(), top + r.Height()}, colour) : 0;
}

std::string UiTest::Row(const TControl* c, int y, int left, int right, TColor ink) {
    int x = left;
    const TBitmap* s = SurfaceAt(c, x, y);
    return s ? test::Row(*s, y, x, x + right - left, ink) : std::string();
}

void UiTest::ExpectPng(const std::string& path, int width, int height) {
    const std::string bytes = ReadFileBytes(path);
    // The PNG signature is checked through bytes 1–3, and the IHDR width and height are read
    // big-endian at offsets 16 and 20. The size check keeps both reads in range.
    ASSERT_GT(bytes.size(), 24u) << path;
    EXPECT_EQ(bytes.substr(1, 3), "PNG") << path;
    auto be32 = [&](std::size_t at) {
        return static_cast<int>((std::uint32_t(std::uint8_t(bytes[at])) << 24) |
                                (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
                                (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint8_t(bytes[at + 3]));
    };
    EXPECT_EQ(be32(16), width) << path;
    EXPECT_EQ(be32(20), height) << path;
}

TBitmap UiTest::Shown(const TCustomForm* form) {
    TBitmap shot;
    EXPECT_TRUE(ReadBackWindow(form->WindowHandle(), shot)) << "the backend cannot say what it shows";
    return shot;
}

// Frames are numbered from 1 and compared against CopyFilesClip, which must hold at least
// FrameCount frames. The frame is centred in the control. A pixel equal to the frame's bottom-left
// pixel is taken as see-through and must show the control's colour. The result is the first frame
// that matches whole, or 0.
int UiTest::AnimationFrameShown(const TBitmap& shot, const TAnimate* a) {
    const TCustomForm* form = FormOf(a);
    if (!form || a->FrameCount() == 0) return 0;
    const TAnimationClip& clip = CopyFilesClip();
    const int w = a->FrameWidth(), h = a->FrameHeight();
    const TPoint at = form->ScreenToClient(a->ClientToScreen({(a->Width() - w) / 2, (a->Height() - h) / 2}));
    const TColor back = ColorToRGB(a->Color());
    for (int frame = 1; frame <= a->FrameCount(); ++frame) {
        const TBitmap& f = clip.Frames[static_cast<std::size_t>(frame - 1)];
        const TColor key = f.Pixel(0, h - 1);
        bool same = true;
        for (int y = 0; y < h && same; ++y)
            for (int x = 0; x < w && same; ++x) {
                const TColor p = f.Pixel(x, y);
                same = shot.Pixel(at.X + x, at.Y + y) == (p == key ? back : p);
            }
        if (same) return frame;
    }
    return 0;
}

std::vector<TBitmap> UiTest::ShownWhileWorking(const TCustomForm* form, int count, int everyMs) {
    // The first picture is taken at once and the rest every everyMs, so a count of 1 or less still
    // gives one picture.
    std::vector<TBitmap> shots{Shown(form)};
    while (static_cast<int>(shots.size()) < count) {
        std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
        shots.push_back(Shown(form));
    }
    return shots;
}

std::set<int> UiTest::AnimationFramesShown(const std::vector<TBitmap>& shots, const TAnimate* a) {
    std::set<int> frames;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const int frame = AnimationFrameShown(shots[i], a);
        // A picture that matches no frame adds 0 to the set as well as recording a failure.
        EXPECT_NE(frame, 0) << "picture " << i << " shows no whole frame";
        frames.insert(frame);
    }
    return frames;
}

int UiTest::DarkPixels(const TBitmap& shot, const TRect& r) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            const TColor p = shot.Pixel(x, y);
            // A pixel is dark when the sum of its three 8-bit channels is under 300: (100,100,99)
            // sums to 299 and is dark, while white sums to 765 and is not. Right and Bottom are
            // excluded.
            if ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF) < 300) ++n;
        }
    return n;
}

bool UiTest::SameOutside(const TBitmap& a, const TBitmap& b, const TRect& aside) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (!aside.Contains({x, y}) && a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
}

// Each test starts with a 400x300 dialog at (100,100), shown and pumped.
void ControlTest::SetUp() {
    UiTest::SetUp();
    form = Create<TForm>(Application);
    form->SetBorderStyle(bsDialog);
    form->SetBounds(100, 100, 400, 300);
    form->Font()->SetName("MS Sans Serif");
    form->Show();
    Pump();
}

void ControlTest::TearDown() {
    UiTest::TearDown();
    // The clipboard is emptied so the next test starts without text from this one.
    SetClipboardText(std::string());
}

TColor ControlTest::At(const TControl* c, int x, int y) const {
    // Pump runs first so that pending painting reaches the surface before it is read.
    Pump();
    return SurfacePixel(c, x, y);
}

void ControlTest::Click(const TControl* c, int x, int y) {
    synthetic::Click(ScreenAt(c, x, y));
    Pump();
}

void ControlTest::Press(int vk, TShiftState shift) {
    synthetic::PressKey(vk, shift);
    Pump();
}

void ControlTest::Type(const std::string& utf8) {
    synthetic::TypeText(utf8);
    Pump();
}

}  // namespace menvaro::test
