// The window tree: creation, geometry, styles, visibility, regions, and
// painting (update regions, device contexts, default frame drawing).
#include <algorithm>

#include "base/Exceptions.h"
#include "base/ScopeGuard.h"
#include "ui/WmInternal.h"

namespace menvaro {

using namespace wm;

namespace wm {

// Built once, on first call, by the function-local static's initialiser and never deleted;
// BackendChoice is read only here, so whether time is virtual is fixed for the life of the
// process.
Globals& G() {
    static Globals* g = [] {
        auto* globals = new Globals;  // outlives every static that may still post or paint
        // Headless time is the program's own from the start, also before a
        // window brings up the backend.
        globals->virtualTime = BackendChoice() == "headless";
        // Under virtual time the clock starts at 1, not 0, and advances only when the program
        // moves it.
        if (globals->virtualTime) globals->virtualNow = 1;
        return globals;
    }();
    return *g;
}

// Unknown or already erased handles give nullptr. The Window stays owned by the map, so the
// pointer may be used only while the lock is held and the window has not been erased.
Window* FindLocked(HWND hwnd) {
    auto& ws = G().windows;
    auto it = ws.find(hwnd);
    return it == ws.end() ? nullptr : it->second.get();
}

// Follows parent links up to the top-level window; a null start, or a parent handle that no longer
// resolves, gives nullptr.
Window* RootLocked(Window* w) {
    while (w && w->parent) w = FindLocked(w->parent);
    return w;
}

// A top-level rect is already in screen coordinates; a child's rect is offset by its parent's
// client origin, which recurses up the chain. Example: parent at screen (100,50) with its client
// at (4,24) has client origin (104,74), so a child at (10,10) starts at screen (114,84).
TRect WindowRectScreenLocked(const Window* w) {
    if (w->TopLevel()) return w->rect;
    const Window* p = FindLocked(w->parent);
    // A parent that cannot be found leaves the rect unmoved (origin 0,0).
    TPoint o = p ? ClientOriginScreenLocked(p) : TPoint{};
    return OffsetRect(w->rect, o.X, o.Y);
}

// Mutually recursive with WindowRectScreenLocked: the window's screen rect plus the client offset,
// which is stored in window coordinates.
TPoint ClientOriginScreenLocked(const Window* w) {
    TRect r = WindowRectScreenLocked(w);
    return {r.Left + w->client.Left, r.Top + w->client.Top};
}

// The window and every ancestor must carry WS_VISIBLE; the walk stops at a parent handle that does
// not resolve.
bool IsVisibleLocked(const Window* w) {
    for (; w; w = w->parent ? FindLocked(w->parent) : nullptr)
        if (!w->Visible()) return false;
    return true;
}

bool IsEnabledLocked(const Window* w) { return w && w->Enabled(); }

// The window's shape in screen coordinates: its rectangle, or its region moved from window
// coordinates to its screen position and clipped to the rectangle, so a region larger than the
// window never reaches past it.
static TRegion ShapeScreenLocked(const Window* w) {
    TRect r = WindowRectScreenLocked(w);
    if (!w->region) return TRegion(r);
    TRegion g = *w->region;
    g.Offset(r.Left, r.Top);
    g.Intersect(r);
    return g;
}

// Built in steps: the window's own shape, then its client area if asked, minus visible children if
// asked, then clipped by every ancestor and covered by higher siblings, and finally limited to the
// root's surface.
TRegion VisibleRegionLocked(const Window* w, bool clientOnly, bool clipChildren) {
    if (!IsVisibleLocked(w)) return TRegion();
    TRegion vis = ShapeScreenLocked(w);
    if (clientOnly) {
        TPoint o = ClientOriginScreenLocked(w);
        vis.Intersect(Bounds(o.X, o.Y, w->client.Width(), w->client.Height()));
    }
    if (clipChildren) {
        for (HWND h : w->children) {
            const Window* c = FindLocked(h);
            if (c && c->Visible()) vis.Subtract(ShapeScreenLocked(c));
        }
    }
    // Each ancestor clips to its client area and to its own region, and in each the siblings above
    // the current window are cut away.
    const Window* cur = w;
    while (cur->parent) {
        const Window* p = FindLocked(cur->parent);
        if (!p) return TRegion();
        TPoint o = ClientOriginScreenLocked(p);
        vis.Intersect(Bounds(o.X, o.Y, p->client.Width(), p->client.Height()));
        if (p->region) {
            TRegion pr = ShapeScreenLocked(p);
            vis.Intersect(pr);
        }
        // Siblings above this one cover it.
        auto it = std::find(p->children.begin(), p->children.end(), cur->handle);
        // Children are stored bottom first, so only the entries after this window lie above it;
        // ++it steps past the window itself.
        for (++it; it != p->children.end(); ++it) {
            const Window* s = FindLocked(*it);
            if (s && s->Visible()) vis.Subtract(ShapeScreenLocked(s));
        }
        cur = p;
    }
    // The root's surfaceRect can be smaller than the window: for decorated windows it is only the
    // client area, and very large windows are capped by UpdateSurfaceLocked.
    vis.Intersect(cur->surfaceRect);
    return vis;
}

// Top-level windows are tried from the top of the z-order down; the first whose shape holds the
// point is the one searched, and its subtree decides the answer.
HWND WindowFromPointLocked(TPoint screen) {
    auto& g = G();
    for (auto it = g.topLevels.rbegin(); it != g.topLevels.rend(); ++it) {
        const Window* top = FindLocked(*it);
        if (!top || top->messageOnly || !top->Visible()) continue;
        if (!ShapeScreenLocked(top).Contains(screen)) continue;
        // Down the tree: the topmost visible child under the point.
        const Window* cur = top;
        while (true) {
            TPoint o = ClientOriginScreenLocked(cur);
            // A point on the current window's frame (outside its client area) stops the descent
            // there.
            if (!Bounds(o.X, o.Y, cur->client.Width(), cur->client.Height()).Contains(screen)) break;
            const Window* hit = nullptr;
            for (auto c = cur->children.rbegin(); c != cur->children.rend(); ++c) {
                const Window* cw = FindLocked(*c);
                // WS_EX_TRANSPARENT children are passed over, so a lower sibling or the parent
                // gets the point.
                if (cw && cw->Visible() && (cw->exStyle & WS_EX_TRANSPARENT) == 0 &&
                    ShapeScreenLocked(cw).Contains(screen)) {
                    hit = cw;
                    break;
                }
            }
            // A disabled child leaves the point to its parent.
            if (!hit || !hit->Enabled()) break;
            cur = hit;
        }
        // The deepest enabled window hit is returned; the top-level window itself is returned even
        // when disabled.
        return cur->handle;
    }
    return 0;
}

// The update region is in client coordinates; ncPaint covers the frame, which has no region of its
// own.
bool NeedsPaintLocked(const Window* w) { return !w->update.IsEmpty() || w->ncPaint; }

// clientRgn is in w's client coordinates and is clipped to the client size before joining the
// update region; the erase flag is raised only when something was added. The same region is then
// handed on to children.
void InvalidateLocked(Window* w, const TRegion& clientRgn, bool erase, bool children) {
    TRegion part = clientRgn;
    part.Intersect(Bounds(0, 0, w->client.Width(), w->client.Height()));
    if (!part.IsEmpty()) {
        w->update.Union(part);
        if (erase) w->erase = true;
    }
    // A WS_CLIPCHILDREN window keeps its children out of its own invalidation unless the caller
    // asks for them.
    if (!children && (w->style & WS_CLIPCHILDREN)) return;
    for (HWND h : w->children) {
        Window* c = FindLocked(h);
        if (!c || !c->Visible()) continue;
        // c->rect is in the parent's client coordinates, the same space as clientRgn, so the
        // overlap test needs no offset.
        if (!clientRgn.Overlaps(c->rect)) continue;
        TRegion inChild = clientRgn;
        // The part is split into frame and client. Example: child rect (10,10,110,60) with client
        // (2,2,98,48); clientRgn (0,0,20,20) becomes (-10,-10,10,10), clipped to (0,0,10,10); the
        // client part (2,2,10,10) moves to (0,0,8,8) and the rest sets ncPaint.
        inChild.Offset(-c->rect.Left, -c->rect.Top);  // window coordinates of the child
        TRegion nc = inChild;
        nc.Intersect(Bounds(0, 0, c->rect.Width(), c->rect.Height()));
        TRegion clientPart = nc;
        clientPart.Intersect(c->client);
        nc.Subtract(TRegion(c->client));
        if (!nc.IsEmpty()) c->ncPaint = true;
        clientPart.Offset(-c->client.Left, -c->client.Top);
        // The recursion passes on the same children flag, so WS_CLIPCHILDREN is checked again at
        // each level.
        InvalidateLocked(c, clientPart, erase, children);
    }
}

// Frame and whole client of the window and of every visible descendant, whatever their
// WS_CLIPCHILDREN setting.
void InvalidateWholeLocked(Window* w, bool erase) {
    w->ncPaint = true;
    InvalidateLocked(w, TRegion(Bounds(0, 0, w->client.Width(), w->client.Height())), erase, true);
}

// With a filter, only that window is checked: it must belong to the thread, be visible up its
// chain and need painting.
Window* FindPaintLocked(ThreadState* ts, HWND filter) {
    auto& g = G();
    if (filter) {
        Window* w = FindLocked(filter);
        return w && w->thread == ts && IsVisibleLocked(w) && NeedsPaintLocked(w) ? w : nullptr;
    }
    // A depth-first walk over the thread's shown top-level windows, bottom of the z-order first;
    // children are pushed in reverse so the bottom child is popped first, and hidden children are
    // skipped with their subtrees.
    std::vector<Window*> stack;
    for (HWND h : g.topLevels) {
        Window* top = FindLocked(h);
        if (!top || top->thread != ts || !top->Visible() || top->messageOnly) continue;
        stack.push_back(top);
        while (!stack.empty()) {
            Window* w = stack.back();
            stack.pop_back();
            if (NeedsPaintLocked(w)) return w;  // parents before their children
            for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
                Window* c = FindLocked(*it);
                if (c && c->Visible()) stack.push_back(c);
            }
        }
    }
    return nullptr;
}

// r is clipped to the surface; the view starts at row d.Top, column d.Left and keeps the full
// stride, so the backend reads that part of the bitmap in place. Example: r (10,20,50,40) on a
// 100×100 surface sends a 40×20 view placed at (10,20).
void PresentRectLocked(Window* w, const TRect& r) {
    auto& g = G();
    if (!g.backend || !w->backendShown || !w->surface) return;
    const TSurfaceView s = w->surface->Surface();
    TRect d;
    if (!IntersectRect(d, r, s.BoundsRect())) return;
    g.backend->Present(w->backendId, TSurfaceView{s.Row(d.Top) + d.Left, d.Width(), d.Height(), s.Stride},
                       d.TopLeft());
}

// A thread paints the window's surface: a device context on it is open.
bool PaintingLocked(HWND root) {
    // Counts a device context opened by any thread, because dcRoots holds every open context.
    for (const auto& [dc, r] : G().dcRoots)
        if (r == root) return true;
    return false;
}

// Each presented window has its dirty rect cleared; windows skipped here keep theirs for the next
// pass.
void PresentLocked() {
    auto& g = G();
    if (!g.backend) return;
    for (HWND h : g.topLevels) {
        Window* w = FindLocked(h);
        if (!w || !w->backendShown || !w->surface || w->dirty.IsEmpty()) continue;
        // A window of another thread that is painting it now shows at the
        // next pass, once it is done: never half drawn, never read while written.
        if (PaintingLocked(h)) continue;
        PresentRectLocked(w, w->dirty);
        w->dirty = {};
    }
}

// Removing first keeps the list free of duplicates. A window without WS_EX_TOPMOST goes just below
// the first top-most window, or to the end when there is none. Example: [A, B, T1, T2] with T1 and
// T2 top-most; pushing A gives [B, A, T1, T2].
void PushTopLevelLocked(HWND h) {
    auto& tl = G().topLevels;
    tl.erase(std::remove(tl.begin(), tl.end(), h), tl.end());
    Window* w = FindLocked(h);
    bool topMost = w && (w->exStyle & WS_EX_TOPMOST);
    auto pos = tl.end();
    if (!topMost) {
        pos = std::find_if(tl.begin(), tl.end(), [](HWND x) {
            Window* o = FindLocked(x);
            return o && (o->exStyle & WS_EX_TOPMOST);
        });
    }
    tl.insert(pos, h);
}

}  // namespace wm

namespace {

using Lock = std::unique_lock<std::recursive_mutex>;

}  // namespace

// The border from BorderInsets plus the vertical bar's width on the right and the horizontal bar's
// height at the bottom; WM_NCCALCSIZE's default answer shrinks the window rect by these.
TRect WindowFrameInsets(std::uint32_t style, std::uint32_t exStyle, bool topLevel) {
    TRect in = BorderInsets(style, exStyle, topLevel);
    if (style & WS_VSCROLL) in.Right += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) in.Bottom += GetSystemMetrics(SM_CYHSCROLL);
    return in;
}

namespace wm {

// A captioned top-level window gets the frame on every side and the caption added at the top, and
// its other border flags are not counted; any other window gets one uniform thickness summed from
// its border flags.
TRect BorderInsets(std::uint32_t style, std::uint32_t exStyle, bool topLevel) {
    int t = 0;
    // Every bit of WS_CAPTION must be set, not just one of them.
    if (topLevel && (style & WS_CAPTION) == WS_CAPTION) {
        int frame = (style & WS_THICKFRAME) ? GetSystemMetrics(SM_CXFRAME) : GetSystemMetrics(SM_CXDLGFRAME);
        int caption = (exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
        return {frame, frame + caption, frame, frame};
    }
    if (style & WS_THICKFRAME)
        t += GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        t += GetSystemMetrics(SM_CXDLGFRAME);
    // Example: WS_BORDER with WS_EX_CLIENTEDGE gives 1 + SM_CXEDGE on each side.
    if (style & WS_BORDER) t += 1;
    if (exStyle & WS_EX_CLIENTEDGE) t += GetSystemMetrics(SM_CXEDGE);
    if (exStyle & WS_EX_STATICEDGE) t += 1;
    return {t, t, t, t};
}

}  // namespace wm

namespace {

// Decorated windows have their caption and frame drawn by the backend: their surface holds only
// the client area, and DrawDefaultFrame leaves them alone.
bool Decorated(const Window* w) {
    return w->TopLevel() && !w->messageOnly && !w->ownFrame && (w->style & WS_CAPTION) == WS_CAPTION;
}

// Only top-level, non-message-only windows own a surface; children draw into their root's, so any
// surface they held is dropped.
void UpdateSurfaceLocked(Window* w) {
    if (!w->TopLevel() || w->messageOnly) {
        w->surface.reset();
        return;
    }
    w->decorated = Decorated(w);
    // A decorated window's surface covers only its client area, moved to screen coordinates; any
    // other top-level window's covers its whole rect.
    TRect sr = w->decorated ? OffsetRect(w->client, w->rect.Left, w->rect.Top) : w->rect;
    // A window larger than the largest bitmap (BitmapSizeFits: 32767 a side,
    // 2^26 pixels) shows the part that fits, from its top-left corner.
    const int width = std::clamp(sr.Width(), 0, kMaxCoord);
    // The height is also capped so width × height stays within 2^26 pixels. Example: a width of
    // 32767 allows at most 2048 rows.
    const int height = std::clamp(sr.Height(), 0, std::min(kMaxCoord, width ? (1 << 26) / width : kMaxCoord));
    sr = Bounds(sr.Left, sr.Top, width, height);
    // A missing surface counts as resized, so the first call always sizes it.
    bool resized = !w->surface || sr.Width() != w->surfaceRect.Width() || sr.Height() != w->surfaceRect.Height();
    bool moved = sr.TopLeft() != w->surfaceRect.TopLeft();
    w->surfaceRect = sr;
    if (!w->surface) w->surface = std::make_unique<TBitmap>();
    if (resized) {
        w->surface->SetSize(std::max(0, sr.Width()), std::max(0, sr.Height()));
        // After a resize the whole new surface is marked to be presented.
        w->dirty = Bounds(0, 0, sr.Width(), sr.Height());
    }
    auto& g = G();
    // The backend hears of the change only when it already has a window for this one;
    // EnsureBackendWindowLocked creates it later with the current bounds.
    if (w->backendId && g.backend && (resized || moved)) g.backend->SetBounds(w->backendId, sr);
}

// Asks the window for its client area (WM_NCCALCSIZE) and updates it.
void RecalcClient(HWND hwnd) {
    TRect r;
    {
        Lock l(G().lock);
        Window* w = FindLocked(hwnd);
        if (!w) return;
        r = w->rect;
    }
    TRect windowRect = r;
    // r goes in as the window rect in its parent's client (or screen) coordinates and comes back
    // as the client rect in the same space.
    CallProc(hwnd, WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&r));
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return;
    // A client rect turned inside out is clamped to zero width or height.
    if (r.Right < r.Left) r.Right = r.Left;
    if (r.Bottom < r.Top) r.Bottom = r.Top;
    // Example: window (100,100,300,250), procedure answers (104,124,296,246): the stored client
    // becomes (4,24,196,146), in window coordinates.
    w->client = OffsetRect(r, -windowRect.Left, -windowRect.Top);
    UpdateSurfaceLocked(w);
}

// Creates the backend window once (a nonzero backendId means it exists), only for top-level,
// non-message-only windows and only after the backend is up; its bounds are the surface rect, so a
// decorated window gives the backend its client area.
void EnsureBackendWindowLocked(Window* w) {
    auto& g = G();
    if (w->backendId || !w->TopLevel() || w->messageOnly || !g.backend) return;
    TBackendWindowParams p;
    p.Title = w->text;
    p.Bounds = w->surfaceRect;
    p.Decorated = w->decorated;
    p.Popup = w->DropDown();
    p.TopMost = (w->exStyle & WS_EX_TOPMOST) != 0;
    p.ToolWindow = (w->exStyle & WS_EX_TOOLWINDOW) != 0;
    p.Resizable = (w->style & WS_THICKFRAME) != 0;
    w->backendId = g.backend->CreateWindow(p);
}

// Unlinks the handle from its parent's children, or from the top-level list; w->parent itself is
// left for the caller to change.
void RemoveFromParentLocked(Window* w) {
    auto& g = G();
    if (w->parent) {
        if (Window* p = FindLocked(w->parent)) {
            auto& c = p->children;
            c.erase(std::remove(c.begin(), c.end(), w->handle), c.end());
        }
    } else {
        g.topLevels.erase(std::remove(g.topLevels.begin(), g.topLevels.end(), w->handle), g.topLevels.end());
    }
}

// The area a window covers in its parent, made invalid there (it moved or
// vanished).
void InvalidateUnderLocked(Window* w) {
    // Top-level windows have nothing under them to mark; each owns its surface.
    if (!w->parent) return;
    Window* p = FindLocked(w->parent);
    if (!p) return;
    // The region, or the whole rect, is in window coordinates; offsetting by rect's origin puts it
    // in the parent's client coordinates, which InvalidateLocked expects.
    TRegion under = w->region ? *w->region : TRegion(Bounds(0, 0, w->rect.Width(), w->rect.Height()));
    under.Offset(w->rect.Left, w->rect.Top);
    InvalidateLocked(p, under, true, true);
}

// The window's state is copied under the lock and the drawing is done after it is released.
void DrawDefaultFrame(HWND hwnd) {
    std::uint32_t style, ex;
    TRect wr;
    bool ownCaption = false, active = false;
    std::string title;
    {
        Lock l(G().lock);
        Window* w = FindLocked(hwnd);
        // Decorated top-level windows are skipped because the backend draws their frame.
        if (!w || (w->TopLevel() && w->decorated)) return;
        style = w->style;
        ex = w->exStyle;
        wr = Bounds(0, 0, w->rect.Width(), w->rect.Height());
        ownCaption = w->ownFrame && (style & WS_CAPTION) == WS_CAPTION;
        // The caption colour follows the activation of the window's own thread.
        active = w->thread && w->thread->active == hwnd;
        title = w->text;
    }
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    TRect r = wr;
    if (ownCaption) {
        // A plain frame and caption band; a program that paints its own
        // frame answers WM_NCPAINT itself.
        TRect in = BorderInsets(style, ex, true);
        dc->DrawEdge(r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        dc->Brush().SetColor(clBtnFace);
        dc->Brush().SetStyle(bsSolid);
        // Concentric one-pixel rectangles fill from inside the raised edge out to the frame's
        // width, which is in.Left for a captioned window.
        while (r.Left < in.Left) {
            dc->FrameRect(r);
            r = InflateRect(r, -1, -1);
        }
        // The caption band runs between the side frames, from the frame's inner top down to one
        // pixel above the client area.
        TRect band{in.Left, in.Left, wr.Right - in.Right, in.Top - 1};
        dc->Brush().SetColor(active ? clActiveCaption : clInactiveCaption);
        dc->FillRect(band);
        dc->Brush().SetStyle(bsClear);
        dc->Font().SetColor(active ? clCaptionText : clInactiveCaptionText);
        dc->Font().SetStyle(fsBold);
        TRect text = band;
        text.Left += 4;
        dc->DrawText(title, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        ReleaseDC(hwnd, dc);
        return;
    }
    if (style & WS_THICKFRAME) {
        dc->DrawEdge(r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        dc->Brush().SetColor(clBtnFace);
        dc->Brush().SetStyle(bsSolid);
        // The loop frames SM_CXFRAME − 2 rectangles inside the raised edge.
        for (int i = 2; i < GetSystemMetrics(SM_CXFRAME); ++i) {
            dc->FrameRect(r);
            r = InflateRect(r, -1, -1);
        }
    } else if ((style & WS_DLGFRAME) || (ex & WS_EX_DLGMODALFRAME)) {
        dc->DrawEdge(r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        dc->Brush().SetColor(clBtnFace);
        dc->Brush().SetStyle(bsSolid);
        dc->FrameRect(r);
        r = InflateRect(r, -1, -1);
    }
    if (style & WS_BORDER) {
        dc->Brush().SetColor(clWindowFrame);
        dc->Brush().SetStyle(bsSolid);
        dc->FrameRect(r);
        r = InflateRect(r, -1, -1);
    }
    if (ex & WS_EX_CLIENTEDGE) dc->DrawEdge(r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (ex & WS_EX_STATICEDGE) dc->DrawEdge(r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    // The scroll bars are drawn last, on the same window DC, after the frame has been inset.
    if (style & (WS_HSCROLL | WS_VSCROLL)) DrawWindowScrollBars(hwnd, dc);
    ReleaseDC(hwnd, dc);
}

// The DC draws on the root's surface. Its clip is the window's visible region, optionally limited
// by a region given relative to the DC's origin (client or window), then moved to surface
// coordinates and then to coordinates relative to the canvas origin.
HDC MakeDCLocked(Window* w, bool clientOnly, const TRegion* limit) {
    auto& g = G();
    Window* root = RootLocked(w);
    // No surface, as with message-only windows and their children, gives no DC.
    if (!root || !root->surface) return nullptr;
    TRegion vis = VisibleRegionLocked(w, clientOnly, (w->style & WS_CLIPCHILDREN) != 0);
    TPoint origin = clientOnly ? ClientOriginScreenLocked(w) : WindowRectScreenLocked(w).TopLeft();
    if (limit) {
        TRegion l = *limit;
        l.Offset(origin.X, origin.Y);
        vis.Intersect(l);
    }
    TPoint so = root->surfaceRect.TopLeft();
    vis.Offset(-so.X, -so.Y);
    auto canvas = std::make_unique<TCanvas>(root->surface->Surface());
    // Example: root surface at screen (200,100), client origin (250,160): the canvas origin is
    // (50,60), and screen point (260,170) becomes surface (60,70) and clip point (10,10).
    canvas->SetOrigin({origin.X - so.X, origin.Y - so.Y});
    vis.Offset(-(origin.X - so.X), -(origin.Y - so.Y));
    canvas->SetClipRegion(vis);
    TCanvas* raw = canvas.get();
    // The canvas is owned by dcs and the handle is its raw pointer; dcRoots tells ReleaseDC and
    // PaintingLocked which root it draws on.
    g.dcs.emplace(raw, std::move(canvas));
    g.dcRoots.emplace(raw, root->handle);
    return raw;
}

}  // namespace

// ------------------------------------------------------------- creation

HWND CreateWindowEx(const TCreateParams& params, TWindowProc proc) {
    // A window that shows needs the backend; the first one brings it up.
    if (!params.Parent && !params.MessageOnly) Backend();
    // The first top-level window to show brings the backend up before the lock is taken.
    HWND handle;
    {
        Lock l(G().lock);
        auto& g = G();
        Window* parent = nullptr;
        if (params.Parent) {
            parent = FindLocked(params.Parent);
            if (!parent) throw EInvalidOperation("CreateWindow: the parent window does not exist");
        }
        auto w = std::make_unique<Window>();
        // Handles only ever count up from nextHandle, so a destroyed window's handle is not given
        // out again.
        handle = g.nextHandle++;
        w->handle = handle;
        w->parent = params.Parent;
        // Only top-level windows keep an owner.
        w->owner = params.Parent ? 0 : params.Owner;
        w->rect = params.Bounds;
        // The client is the whole window until RecalcClient asks the procedure.
        w->client = Bounds(0, 0, params.Bounds.Width(), params.Bounds.Height());
        // WS_VISIBLE is held back so that ShowWindow does the showing after WM_CREATE.
        w->style = params.Style & ~WS_VISIBLE;
        w->exStyle = params.ExStyle;
        w->classStyle = params.ClassStyle;
        w->text = params.Caption;
        w->proc = std::move(proc);
        w->userData = params.UserData;
        // The creating thread owns the window: its messages, focus and painting belong to that
        // thread.
        w->thread = &CurrentThread();
        // Message-only and own-frame are honoured only for top-level windows.
        w->messageOnly = params.MessageOnly && !params.Parent;
        w->ownFrame = params.PaintsOwnFrame && !params.Parent;
        w->className = params.ClassName;
        if (parent)
            parent->children.push_back(handle);
        else
            PushTopLevelLocked(handle);
        // Inserted into the map before the lock is released, so RecalcClient and WM_CREATE can
        // find it.
        g.windows.emplace(handle, std::move(w));
    }
    RecalcClient(handle);
    CallProc(handle, WM_CREATE, 0, 0);
    // SW_SHOWNA shows the new window without activating it.
    if (params.Style & WS_VISIBLE) ShowWindow(handle, SW_SHOWNA);
    return handle;
}

void* GetWindowUserData(HWND hwnd) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    return w ? w->userData : nullptr;
}

// A window in the middle of DestroyWindow still exists in the map but already counts as gone.
bool IsWindow(HWND hwnd) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    return w && !w->destroying;
}

namespace {

// Marks the window, then sends messages with the lock released: owned windows are destroyed first,
// then WM_DESTROY goes to this window before its children and WM_NCDESTROY after them; only then
// is it unlinked and erased.
void DestroyTree(HWND hwnd) {
    std::vector<HWND> children;
    std::vector<HWND> owned;
    {
        Lock l(G().lock);
        Window* w = FindLocked(hwnd);
        if (!w) return;
        w->destroying = true;
        children = w->children;
        for (HWND h : G().topLevels) {
            Window* o = FindLocked(h);
            if (o && o->owner == hwnd) owned.push_back(h);
        }
    }
    // Owned windows go through DestroyWindow, each with its own repaint and activation handling;
    // children go through DestroyTree directly.
    for (HWND h : owned) DestroyWindow(h);
    CallProc(hwnd, WM_DESTROY, 0, 0);
    for (HWND c : children) DestroyTree(c);
    CallProc(hwnd, WM_NCDESTROY, 0, 0);
    std::unique_ptr<Window> gone;
    std::uintptr_t backendId = 0;
    {
        Lock l(G().lock);
        auto& g = G();
        Window* w = FindLocked(hwnd);
        // A procedure may already have removed the window while the lock was released.
        if (!w) return;
        RemoveFromParentLocked(w);
        ThreadState* ts = w->thread;
        // Every reference to the handle is dropped from thread and global state, so nothing later
        // points at the erased window.
        if (ts->focus == hwnd) ts->focus = 0;
        if (ts->active == hwnd) ts->active = 0;
        if (g.capture == hwnd) g.capture = 0;
        if (g.mouseWindow == hwnd) g.mouseWindow = 0;
        if (g.foreground == hwnd) g.foreground = 0;
        if (g.lastDown.hwnd == hwnd) g.lastDown = {};
        ForgetCaretLocked(hwnd);
        if (ts->scrollTrack.hwnd == hwnd) ts->scrollTrack = ScrollTrack{};
        ts->timers.erase(
            std::remove_if(ts->timers.begin(), ts->timers.end(), [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
            ts->timers.end());
        backendId = w->backendId;
        auto it = g.windows.find(hwnd);
        // gone keeps the Window, with its procedure and surface, alive until the function returns,
        // after the lock is released.
        gone = std::move(it->second);
        g.windows.erase(it);
        if (backendId && g.backend) g.backend->DestroyWindow(backendId);
    }
}

// After the active window went: the owner, else the top visible, enabled window.
void ActivateSuccessor(ThreadState* ts, HWND owner) {
    HWND next = 0;
    {
        Lock l(G().lock);
        if (ts->active) return;
        Window* o = FindLocked(owner);
        // The owner is preferred when it belongs to the same thread and is visible and enabled.
        if (o && o->Visible() && o->Enabled() && o->thread == ts) {
            next = owner;
        } else {
            auto& tl = G().topLevels;
            // Otherwise the highest window of the thread in the z-order, skipping hidden,
            // disabled, message-only windows and tool popups.
            for (auto it = tl.rbegin(); it != tl.rend(); ++it) {
                Window* w = FindLocked(*it);
                if (w && w->thread == ts && w->Visible() && w->Enabled() && !w->messageOnly &&
                    !((w->style & WS_POPUP) && (w->exStyle & WS_EX_TOOLWINDOW))) {
                    next = *it;
                    break;
                }
            }
        }
    }
    // SetActiveWindow runs after the lock is released because it sends messages.
    if (next) SetActiveWindow(next);
}

}  // namespace

bool DestroyWindow(HWND hwnd) {
    HWND owner = 0;
    bool wasActive = false;
    ThreadState* ts = nullptr;
    {
        Lock l(G().lock);
        Window* w = FindLocked(hwnd);
        // A second call while the window is being destroyed returns false and does nothing.
        if (!w || w->destroying) return false;
        ts = w->thread;
        owner = w->owner;
        wasActive = ts->active == hwnd;
        // The parent repaints the area the window covered.
        if (w->Visible()) InvalidateUnderLocked(w);
    }
    // Focus and activation leave before the window goes.
    HWND focus = GetFocus();
    // Focus or capture held anywhere in the subtree is released first, while the windows still
    // exist to receive the messages.
    if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(0);
    if (GetCapture() && (GetCapture() == hwnd || IsChild(hwnd, GetCapture()))) ReleaseCapture();
    DestroyTree(hwnd);
    // The thread was saved beforehand since the window is gone by now.
    if (wasActive) ActivateSuccessor(ts, owner);
    return true;
}

// ---------------------------------------------------------------- the tree

HWND GetParent(HWND hwnd) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    return w ? w->parent : 0;
}

HWND GetWindowOwner(HWND hwnd) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    return w ? w->owner : 0;
}

HWND GetAncestorRoot(HWND hwnd) {
    Lock l(G().lock);
    Window* r = RootLocked(FindLocked(hwnd));
    return r ? r->handle : 0;
}

// True for any descendant, not only direct children; a window is not its own child.
bool IsChild(HWND parent, HWND hwnd) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    while (w && w->parent) {
        if (w->parent == parent) return true;
        w = FindLocked(w->parent);
    }
    return false;
}

std::vector<HWND> GetChildWindows(HWND hwnd) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    return w ? w->children : std::vector<HWND>();
}

// Returned bottom of the z-order first.
std::vector<HWND> GetTopLevelWindows(bool callingThreadOnly) {
    Lock l(G().lock);
    std::vector<HWND> out;
    ThreadState* ts = callingThreadOnly ? &CurrentThread() : nullptr;
    for (HWND h : G().topLevels) {
        Window* w = FindLocked(h);
        if (w && !w->messageOnly && (!ts || w->thread == ts)) out.push_back(h);
    }
    return out;
}

HWND SetParent(HWND hwnd, HWND parent) {
    HWND old;
    bool visible;
    {
        Lock l(G().lock);
        Window* w = FindLocked(hwnd);
        // A window cannot be its own parent; an unknown new parent fails.
        if (!w || hwnd == parent) return 0;
        Window* p = parent ? FindLocked(parent) : nullptr;
        if (parent && !p) return 0;
        old = w->parent;
        if (old == parent) return old;
        visible = w->Visible();
        if (visible) InvalidateUnderLocked(w);
        // Keep the place on the screen.
        TRect screen = WindowRectScreenLocked(w);
        RemoveFromParentLocked(w);
        w->parent = parent;
        if (p) {
            p->children.push_back(hwnd);
            TPoint o = ClientOriginScreenLocked(p);
            w->rect = OffsetRect(screen, -o.X, -o.Y);
            // A window that becomes a child loses its backend window and surface and then draws
            // into its new root's surface.
            if (w->backendId && G().backend) G().backend->DestroyWindow(w->backendId);
            w->backendId = 0;
            w->backendShown = false;
            w->surface.reset();
        } else {
            w->rect = screen;
            // A window that becomes top-level goes to the top of its band; RecalcClient below
            // gives it a surface.
            PushTopLevelLocked(hwnd);
        }
    }
    RecalcClient(hwnd);
    // Same place on the screen, new coordinates: the window hears of them.
    TRect now;
    {
        Lock l(G().lock);
        Window* w = FindLocked(hwnd);
        now = w ? w->rect : TRect{};
    }
    CallProc(hwnd, WM_MOVE, 0, MakeLParam(now.Left, now.Top));
    // Hiding and showing again repaints the new place and, for a new top-level window, creates and
    // shows its backend window, since ShowWindow only acts on a change of visibility.
    if (visible) {
        ShowWindow(hwnd, SW_HIDE);
        ShowWindow(hwnd, SW_SHOWNA);
    }
    return old;
}

// ------------------------------------------------------------ style, text

std::uint32_t GetWindowLong(HWND hwnd, int index) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return 0;
    // Any index other than GWL_EXSTYLE reads the style.
    return index == GWL_EXSTYLE ? w->exStyle : w->style;
}

std::string GetClassName(HWND hwnd) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    return w ? w->className : std::string();
}

std::uint32_t SetWindowLong(HWND hwnd, int index, std::uint32_t value) {
    std::uint32_t old;
    bool showChange = false;
    {
        Lock l(G().lock);
        Window* w = FindLocked(hwnd);
        if (!w) return 0;
        if (index == GWL_EXSTYLE) {
            old = w->exStyle;
            w->exStyle = value;
        } else {
            old = w->style;
            // WS_VISIBLE and WS_DISABLED change through ShowWindow and EnableWindow.
            showChange = ((old ^ value) & WS_VISIBLE) != 0;
            // The stored style keeps the old visible and disabled bits; ShowWindow and
            // EnableWindow below apply the new ones once the lock is released, with their
            // messages.
            w->style = (value & ~(WS_VISIBLE | WS_DISABLED)) | (old & (WS_VISIBLE | WS_DISABLED));
        }
    }
    if (showChange) ShowWindow(hwnd, (value & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
    // index is checked because for GWL_EXSTYLE old holds the extended style.
    if (((old & WS_DISABLED) != 0) != ((value & WS_DISABLED) != 0) && index == GWL_STYLE)
        EnableWindow(hwnd, (value & WS_DISABLED) == 0);
    return old;
}

std::string GetWindowText(HWND hwnd) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    return w ? w->text : std::string();
}

void SetWindowText(HWND hwnd, const std::string& text) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    // Unchanged text does nothing; the backend title follows changes.
    if (!w || w->text == text) return;
    w->text = text;
    if (w->backendId && G().backend) G().backend->SetTitle(w->backendId, text);
}

// ------------------------------------------------------ visibility, state

bool ShowWindow(HWND hwnd, int command) {
    // Any command other than SW_HIDE and SW_MINIMIZE shows the window; minimising hides it.
    bool show = command != SW_HIDE && command != SW_MINIMIZE;
    bool activate = command == SW_SHOW || command == SW_SHOWNORMAL || command == SW_SHOWMAXIMIZED ||
                    command == SW_RESTORE;
    // Read before the lock is taken; GetWindowLong takes the lock itself.
    if (GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE) activate = false;
    bool was;
    bool topLevel;
    {
        Lock l(G().lock);
        auto& g = G();
        Window* w = FindLocked(hwnd);
        if (!w) return false;
        was = w->Visible();
        topLevel = w->TopLevel();
        // With no change in visibility, only a show that activates a top-level window goes on, so
        // that it reaches SetActiveWindow below.
        if (was == show) {
            if (!show || !activate || !topLevel) return was;
        } else if (show) {
            w->style |= WS_VISIBLE;
            // The whole window and its children are marked for painting when it appears.
            InvalidateWholeLocked(w, true);
            if (topLevel && !w->messageOnly) {
                PushTopLevelLocked(hwnd);
                EnsureBackendWindowLocked(w);
                if (w->backendId) {
                    // The whole surface is marked so that the first present sends all of it.
                    w->dirty = Bounds(0, 0, w->surfaceRect.Width(), w->surfaceRect.Height());
                    g.backend->ShowWindow(w->backendId, true, activate);
                    w->backendShown = true;
                }
            }
        } else {
            InvalidateUnderLocked(w);
            w->style &= ~WS_VISIBLE;
            if (w->backendId && g.backend) {
                g.backend->ShowWindow(w->backendId, false, false);
                w->backendShown = false;
            }
        }
    }
    // WM_SHOWWINDOW is sent only on a change, once the state is updated and the lock is released.
    if (was != show) CallProc(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
    if (!show) {
        HWND focus = GetFocus();
        if (focus && (focus == hwnd || IsChild(hwnd, focus))) {
            // Focus leaves a hidden window, to its parent or nowhere.
            HWND parent = GetParent(hwnd);
            SetFocus(parent && IsWindowVisible(parent) ? parent : 0);
        }
        if (topLevel && GetActiveWindow() == hwnd) {
            // The successor is looked for among the calling thread's windows.
            ThreadState& ts = CurrentThread();
            HWND owner = GetWindowOwner(hwnd);
            SetActiveWindow(0);
            ActivateSuccessor(&ts, owner);
        }
    } else if (topLevel && activate) {
        SetActiveWindow(hwnd);
    }
    // Returns whether the window was visible before the call.
    return was;
}

bool IsWindowVisible(HWND hwnd) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    return w && IsVisibleLocked(w);
}

bool EnableWindow(HWND hwnd, bool enable) {
    bool wasDisabled;
    {
        Lock l(G().lock);
        Window* w = FindLocked(hwnd);
        if (!w) return false;
        wasDisabled = !w->Enabled();
        // No change: returns the current disabled state without sending WM_ENABLE.
        if (wasDisabled == !enable) return wasDisabled;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    if (!enable) {
        HWND cap = GetCapture();
        if (cap && (cap == hwnd || IsChild(hwnd, cap))) {
            // WM_CANCELMODE lets the window holding the capture end what it is doing; the capture
            // is released here only if it still holds it.
            SendMessage(cap, WM_CANCELMODE, 0, 0);
            if (GetCapture() == cap) ReleaseCapture();
        }
        HWND focus = GetFocus();
        if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(0);
    }
    CallProc(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    // Returns whether the window was disabled before the call.
    return wasDisabled;
}

bool IsWindowEnabled(HWND hwnd) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    return w && w->Enabled();
}

// --------------------------------------------------------------- geometry

bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    bool moved = false, sized = false;
    {
        Lock l(G().lock);
        Window* w = FindLocked(hwnd);
        if (!w) return false;
        TRect r = w->rect;
        if (flags & SWP_NOMOVE) {
            x = r.Left;
            y = r.Top;
        }
        if (flags & SWP_NOSIZE) {
            cx = r.Width();
            cy = r.Height();
        }
        // Negative sizes become zero.
        cx = std::max(cx, 0);
        cy = std::max(cy, 0);
        moved = x != r.Left || y != r.Top;
        sized = cx != r.Width() || cy != r.Height();
        // The old place is marked in the parent before the rect changes.
        if ((moved || sized) && w->Visible() && !(flags & SWP_NOREDRAW)) InvalidateUnderLocked(w);
        w->rect = Bounds(x, y, cx, cy);
        if (!(flags & SWP_NOZORDER)) {
            auto* list = &G().topLevels;
            if (w->parent) list = &FindLocked(w->parent)->children;
            // The top-most bit changes before reinsertion so that PushTopLevelLocked puts the
            // window in the right band.
            if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
            if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
            list->erase(std::remove(list->begin(), list->end(), hwnd), list->end());
            if (insertAfter == HWND_BOTTOM) {
                // The lists are bottom first, so the front is the bottom.
                list->insert(list->begin(), hwnd);
            } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
                if (w->parent)
                    list->push_back(hwnd);
                else
                    PushTopLevelLocked(hwnd);
            } else {
                // Example: list [A, B, C] with insertAfter C places X as [A, B, X, C]; an unknown
                // insertAfter puts it at the top.
                auto it = std::find(list->begin(), list->end(), insertAfter);
                // "insert after" names the window just above in z-order.
                list->insert(it == list->end() ? list->end() : it, hwnd);
            }
            if (w->Visible()) InvalidateWholeLocked(w, true);
        }
    }
    // RecalcClient runs without the lock; it asks WM_NCCALCSIZE again and resizes the surface of a
    // top-level window.
    if (sized || moved || (flags & SWP_FRAMECHANGED)) RecalcClient(hwnd);
    {
        Lock l(G().lock);
        Window* w = FindLocked(hwnd);
        if (!w) return false;
        // The new place is invalidated after the client is recalculated, so the new client size is
        // used.
        if ((sized || moved || (flags & SWP_FRAMECHANGED)) && w->Visible() && !(flags & SWP_NOREDRAW))
            InvalidateWholeLocked(w, true);
    }
    // Sent in this order: WM_WINDOWPOSCHANGED, then WM_MOVE with the top-left in screen
    // coordinates, then WM_SIZE with the client size.
    if (moved || sized) {
        CallProc(hwnd, WM_WINDOWPOSCHANGED, 0, 0);
        TRect c;
        GetClientRect(hwnd, c);
        if (moved) {
            TRect wr;
            GetWindowRect(hwnd, wr);
            CallProc(hwnd, WM_MOVE, 0, MakeLParam(wr.Left, wr.Top));
        }
        if (sized) CallProc(hwnd, WM_SIZE, SIZE_RESTORED, MakeLParam(c.Width(), c.Height()));
    }
    // Showing or hiding comes after the geometry is settled.
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    return true;
}

bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint) {
    // No z-order change and no activation; repaint false suppresses the invalidations.
    return SetWindowPos(hwnd, 0, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : UINT(SWP_NOREDRAW)));
}

bool BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

bool GetWindowRect(HWND hwnd, TRect& r) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return false;
    r = WindowRectScreenLocked(w);
    return true;
}

bool GetClientRect(HWND hwnd, TRect& r) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return false;
    // Always at origin (0,0).
    r = Bounds(0, 0, w->client.Width(), w->client.Height());
    return true;
}

TPoint ClientToScreen(HWND hwnd, TPoint p) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    // An unknown handle leaves the point unchanged.
    if (!w) return p;
    TPoint o = ClientOriginScreenLocked(w);
    return {p.X + o.X, p.Y + o.Y};
}

TPoint ScreenToClient(HWND hwnd, TPoint p) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return p;
    TPoint o = ClientOriginScreenLocked(w);
    return {p.X - o.X, p.Y - o.Y};
}

TPoint MapWindowPoint(HWND from, HWND to, TPoint p) {
    // A handle of 0 stands for the screen on either side.
    TPoint s = from ? ClientToScreen(from, p) : p;
    return to ? ScreenToClient(to, s) : s;
}

TRect MapWindowRect(HWND from, HWND to, TRect r) {
    // Only the top-left is mapped; the size is kept.
    TPoint a = MapWindowPoint(from, to, r.TopLeft());
    return Bounds(a.X, a.Y, r.Width(), r.Height());
}

bool SetWindowRgn(HWND hwnd, std::optional<TRegion> region, bool redraw) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return false;
    // The old shape's area is marked in the parent before the region changes; the region is in
    // window coordinates and nullopt removes it.
    if (w->Visible()) InvalidateUnderLocked(w);
    w->region = std::move(region);
    if (w->Visible() && redraw) InvalidateWholeLocked(w, true);
    return true;
}

std::optional<TRegion> GetWindowRgn(HWND hwnd) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    return w ? w->region : std::nullopt;
}

HWND WindowFromPoint(TPoint screen) {
    Lock l(G().lock);
    return WindowFromPointLocked(screen);
}

// Looks only at direct children, taking disabled and WS_EX_TRANSPARENT ones too; answers the
// parent when no child holds the point and 0 when the point lies outside its client area.
HWND ChildWindowFromPoint(HWND parent, TPoint client) {
    Lock l(G().lock);
    Window* p = FindLocked(parent);
    if (!p) return 0;
    if (!Bounds(0, 0, p->client.Width(), p->client.Height()).Contains(client)) return 0;
    TPoint o = ClientOriginScreenLocked(p);
    TPoint screen{client.X + o.X, client.Y + o.Y};
    for (auto it = p->children.rbegin(); it != p->children.rend(); ++it) {
        Window* c = FindLocked(*it);
        if (c && c->Visible() && ShapeScreenLocked(c).Contains(screen)) return c->handle;
    }
    return parent;
}

// --------------------------------------------------------------- painting

bool InvalidateRect(HWND hwnd, const TRect* r, bool erase) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return false;
    // r is in client coordinates; null means the whole client area. Children are included only
    // where WS_CLIPCHILDREN allows.
    TRegion rgn(r ? *r : Bounds(0, 0, w->client.Width(), w->client.Height()));
    InvalidateLocked(w, rgn, erase, false);
    // Wakes the owning thread so that a wait for messages finds the paint.
    WakeLocked(w->thread);
    return true;
}

bool InvalidateRgn(HWND hwnd, const TRegion* r, bool erase) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return false;
    InvalidateLocked(w, r ? *r : TRegion(Bounds(0, 0, w->client.Width(), w->client.Height())), erase, false);
    WakeLocked(w->thread);
    return true;
}

bool ValidateRect(HWND hwnd, const TRect* r) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return false;
    // Neither children nor the frame's ncPaint are touched.
    if (r)
        w->update.Subtract(TRegion(*r));
    else
        w->update.Clear();
    // The erase request is dropped only once nothing is left to paint.
    if (w->update.IsEmpty()) w->erase = false;
    return true;
}

bool GetUpdateRect(HWND hwnd, TRect& r) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    if (!w) return false;
    // r is set even when the region is empty, then to an empty box.
    r = w->update.BoundingBox();
    return !w->update.IsEmpty();
}

bool RedrawWindow(HWND hwnd, const TRect* r, const TRegion* rgn, UINT flags) {
    {
        Lock l(G().lock);
        Window* w = FindLocked(hwnd);
        if (!w) return false;
        // A region wins over a rect; neither means the whole client area.
        TRegion area = rgn ? *rgn : TRegion(r ? *r : Bounds(0, 0, w->client.Width(), w->client.Height()));
        if (flags & RDW_INVALIDATE) {
            if (flags & RDW_FRAME) w->ncPaint = true;
            InvalidateLocked(w, area, (flags & RDW_ERASE) != 0, (flags & RDW_ALLCHILDREN) != 0);
        }
        if (flags & RDW_VALIDATE) {
            w->update.Subtract(area);
            // RDW_VALIDATE alone keeps a pending erase; RDW_NOERASE clears it.
            if (flags & RDW_NOERASE) w->erase = false;
        }
        WakeLocked(w->thread);
    }
    // Painting runs synchronously, after the lock is released.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
    return true;
}

bool UpdateWindow(HWND hwnd) {
    std::vector<HWND> order;
    {
        Lock l(G().lock);
        Window* w = FindLocked(hwnd);
        if (!w) return false;
        // The order is collected under the lock: parents before children, bottom child first,
        // hidden subtrees skipped.
        std::vector<Window*> stack{w};
        while (!stack.empty()) {
            Window* cur = stack.back();
            stack.pop_back();
            if (!cur->Visible()) continue;
            order.push_back(cur->handle);
            for (auto it = cur->children.rbegin(); it != cur->children.rend(); ++it)
                if (Window* c = FindLocked(*it)) stack.push_back(c);
        }
    }
    for (HWND h : order) {
        bool needs;
        {
            Lock l(G().lock);
            Window* w = FindLocked(h);
            // Checked again for each window, since an earlier WM_PAINT may have destroyed, hidden
            // or validated it.
            needs = w && IsVisibleLocked(w) && NeedsPaintLocked(w);
            // Cleared here and set by BeginPaint, so it shows afterwards whether the procedure
            // painted.
            if (needs) w->painted = false;
        }
        if (!needs) continue;
        // WM_PAINT goes straight to the procedure, not through the queue.
        CallProc(h, WM_PAINT, 0, 0);
        Lock l(G().lock);
        Window* w = FindLocked(h);
        if (w && !w->painted) {  // a window that ignores WM_PAINT would be asked forever
            w->update.Clear();
            w->erase = false;
            w->ncPaint = false;
        }
    }
    return true;
}

HDC BeginPaint(HWND hwnd, TPaintStruct& ps) {
    bool nc = false;
    {
        Lock l(G().lock);
        Window* w = FindLocked(hwnd);
        if (!w) return nullptr;
        nc = w->ncPaint;
        // Cleared before WM_NCPAINT is sent, so a frame repaint asked for during it is kept.
        w->ncPaint = false;
    }
    if (nc) CallProc(hwnd, WM_NCPAINT, 1, 0);
    HDC dc;
    bool erase;
    TRegion rgn;
    {
        Lock l(G().lock);
        Window* w = FindLocked(hwnd);
        if (!w) return nullptr;
        rgn = w->update;
        erase = w->erase;
        // The update region is taken and cleared under the lock; the DC is clipped to it.
        w->update.Clear();
        w->erase = false;
        w->painted = true;
        dc = MakeDCLocked(w, true, &rgn);
    }
    ps.hdc = dc;
    // The bounding box of what was invalid, in client coordinates.
    ps.rcPaint = rgn.BoundingBox();
    ps.fErase = false;
    // fErase ends up true when WM_ERASEBKGND answered 0, meaning the background still needs
    // erasing; without a DC no erase is sent.
    if (dc && erase) ps.fErase = CallProc(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
    return dc;
}

void EndPaint(HWND hwnd, const TPaintStruct& ps) {
    if (ps.hdc) ReleaseDC(hwnd, ps.hdc);
}

HDC GetDC(HWND hwnd) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    // Clipped to the visible client area, with no update-region limit.
    return w ? MakeDCLocked(w, true, nullptr) : nullptr;
}

HDC GetWindowDC(HWND hwnd) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    // The origin is the window's top-left, so the frame can be drawn.
    return w ? MakeDCLocked(w, false, nullptr) : nullptr;
}

void ReleaseDC(HWND, HDC dc) {
    Lock l(G().lock);
    auto& g = G();
    auto it = g.dcs.find(dc);
    // An unknown or already released DC is ignored.
    if (it == g.dcs.end()) return;
    auto root = g.dcRoots.find(dc);
    if (root != g.dcRoots.end()) {
        if (Window* r = FindLocked(root->second)) {
            // The clip's bounding box, moved by the canvas origin into surface coordinates, joins
            // the root's dirty rect, whatever was actually drawn.
            TRect box = dc->ClipRegion().BoundingBox();
            box = OffsetRect(box, dc->Origin().X, dc->Origin().Y);
            UnionRect(r->dirty, r->dirty, box);
        }
        g.dcRoots.erase(root);
    }
    // Erasing the map entry frees the canvas.
    g.dcs.erase(it);
}

bool PaintFromOtherThread(HWND hwnd, const std::function<void(HDC, const TRect&)>& draw) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    if (!w || !IsVisibleLocked(w)) return false;
    Window* root = RootLocked(w);
    if (!root || !root->surface) return false;
    // The window's own thread paints with a context open: never both at once.
    if (PaintingLocked(root->handle)) return false;
    HDC dc = MakeDCLocked(w, true, nullptr);
    if (!dc) return false;
    // The box is taken before the DC is released, because releasing frees the canvas.
    TRect box = OffsetRect(dc->ClipRegion().BoundingBox(), dc->Origin().X, dc->Origin().Y);
    {
        // The DC is released even if draw throws.
        ScopeGuard release([&] { ReleaseDC(hwnd, dc); });
        draw(dc, Bounds(0, 0, w->client.Width(), w->client.Height()));
    }
    // The drawn part is presented at once rather than through the dirty rect, which is left as it
    // was.
    PresentRectLocked(root, box);
    return true;
}

const TBitmap* GetWindowSurface(HWND hwnd) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    // A pointer into the window's own surface; child windows have none and give nullptr.
    return w ? w->surface.get() : nullptr;
}

bool CopyWindowSurface(HWND hwnd, TBitmap& out) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    if (!w || !w->surface) return false;
    out = *w->surface;
    return true;
}

void PresentWindows() {
    Lock l(G().lock);
    // Presents only on the backend thread; on any other thread the call does nothing.
    if (IsBackendThread()) PresentLocked();
}

bool ReadBackWindow(HWND hwnd, TBitmap& out) {
    Lock l(G().lock);
    Window* w = FindLocked(hwnd);
    if (!w || !w->backendId || !G().backend) return false;
    return G().backend->ReadBack(w->backendId, out);
}

// --------------------------------------------------------- default answers

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        // lParam points at the window rect in its parent's coordinates; it is shrunk in place to
        // the client rect by the frame and scroll bars.
        case WM_NCCALCSIZE: {
            auto* r = reinterpret_cast<TRect*>(lParam);
            std::uint32_t style, ex;
            bool top;
            {
                Lock l(G().lock);
                Window* w = FindLocked(hwnd);
                if (!w) return 0;
                style = w->style;
                ex = w->exStyle;
                // Message-only windows are measured without a caption.
                top = w->TopLevel() && !w->messageOnly;
            }
            TRect in = WindowFrameInsets(style, ex, top);
            *r = {r->Left + in.Left, r->Top + in.Top, r->Right - in.Right, r->Bottom - in.Bottom};
            return 0;
        }
        case WM_NCPAINT: DrawDefaultFrame(hwnd); return 0;
        case WM_NCACTIVATE: {
            bool own;
            {
                Lock l(G().lock);
                Window* w = FindLocked(hwnd);
                own = w && w->ownFrame;
            }
            // Own-frame windows repaint their frame so that the caption colour follows activation.
            if (own) RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
            return 1;
        }
        case WM_PAINT: {
            TPaintStruct ps;
            // The default painting validates the window without drawing.
            BeginPaint(hwnd, ps);
            EndPaint(hwnd, ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            auto* dc = reinterpret_cast<HDC>(wParam);
            if (!dc) return 0;
            TRect r;
            GetClientRect(hwnd, r);
            dc->Brush().SetColor(clBtnFace);
            dc->Brush().SetStyle(bsSolid);
            dc->FillRect(r);
            // Returning 1 tells BeginPaint the background is erased, so fErase stays false.
            return 1;
        }
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        case WM_SYSCOMMAND:
            // The low four bits of the command are masked off before comparing.
            if ((wParam & 0xFFF0) == SC_CLOSE) PostMessage(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case WM_CANCELMODE:
            CancelScrollTrack(hwnd);
            if (GetCapture() == hwnd) ReleaseCapture();
            return 0;
        case WM_NCMOUSEMOVE:
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
        case WM_NCLBUTTONUP: WindowScrollBarMouse(hwnd, msg, wParam, lParam); return 0;
        case WM_MOUSEACTIVATE: {
            HWND parent = GetParent(hwnd);
            if (parent) {
                // A parent's nonzero answer decides; top-level windows activate.
                LRESULT r = SendMessage(parent, WM_MOUSEACTIVATE, wParam, lParam);
                if (r) return r;
            }
            return MA_ACTIVATE;
        }
        case WM_SETCURSOR: {
            HWND parent = GetParent(hwnd);
            // The parent may claim the cursor first; the arrow is set only when wParam names this
            // window itself.
            if (parent && SendMessage(parent, WM_SETCURSOR, wParam, lParam)) return 1;
            if (reinterpret_cast<HWND>(wParam) == hwnd) SetCursor(crArrow);
            return 0;
        }
        case WM_MOUSEWHEEL: {
            HWND parent = GetParent(hwnd);
            // The wheel goes up through the parents; a top-level window answers 0.
            return parent ? SendMessage(parent, WM_MOUSEWHEEL, wParam, lParam) : 0;
        }
        case WM_ACTIVATE:
            if (LoWord(wParam) != WA_INACTIVE) {
                HWND focus = GetFocus();
                // Focus moves to the window unless it or one of its descendants already has it.
                if (!focus || (focus != hwnd && !IsChild(hwnd, focus))) SetFocus(hwnd);
            }
            return 0;
        case WM_GETTEXT: {
            // lParam carries a std::string pointer; the answer is the text's length.
            auto* out = reinterpret_cast<std::string*>(lParam);
            if (out) *out = GetWindowText(hwnd);
            return out ? static_cast<LRESULT>(out->size()) : 0;
        }
        case WM_SETTEXT: {
            auto* in = reinterpret_cast<const std::string*>(lParam);
            if (in) SetWindowText(hwnd, *in);
            return 1;
        }
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(GetWindowText(hwnd).size());
        default: return 0;
    }
}

}  // namespace menvaro
