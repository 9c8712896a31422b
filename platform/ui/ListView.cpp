/*
 * Implements a report-style list view whose columns and items are owned by the view through
 * unique_ptr vectors; each setter on a column or item calls back into the view's Changed, which
 * refreshes the scroll bar and repaints. Selection and scrolling run through Select, MakeVisible
 * and ScrollTo, and ScrollTo clamps topIndex_ to 0..MaxTop. In Dispatch, mouse messages get the
 * default handling before the usual dispatch, so the selection and column sizing are already done
 * when mouse events fire. PaintWindow draws the header buttons, then the visible rows below the
 * header. Messages DefWndProc leaves unhandled go on to EndRowListWndProc.
 */
#include "ui/ListView.h"

#include <algorithm>

#include "ui/ImgList.h"
#include "ui/RowListWindow.h"
#include "ui/ScrollCodes.h"
#include "classes/ClassBuilder.h"
#include "ui/WindowManager.h"

namespace menvaro {

// The defaults match what the constructor sets: RowSelect off, headers shown, and TabStop and
// Color redeclared as true and clWindow.
MENVARO_CLASS_INFO(TListView) {
    c.Prop("RowSelect", &TListView::RowSelect, &TListView::SetRowSelect).Default(false);
    c.Prop("ShowColumnHeaders", &TListView::ShowColumnHeaders, &TListView::SetShowColumnHeaders).Default(true);
    c.Redeclare("TabStop").Default(true);
    c.Redeclare("Color").Default(clWindow);
}

namespace {
// With 4, an edge at x=100 grabs from 96 to 104 inclusive.
constexpr int kEdgeGrab = 4;  // pixels either side of a column edge that grab it
// The narrowest width a header drag leaves; SetWidth alone only clamps at 0.
constexpr int kMinColumn = 8;
}  // namespace

// ----------------------------------------------------------- columns, items

void TListColumn::SetCaption(const std::string& s) {
    caption_ = s;
    if (owner_) owner_->Changed();
}

void TListColumn::SetWidth(int w) {
    // A negative width becomes 0, and an unchanged width returns before any repaint.
    w = std::max(0, w);
    if (w == width_) return;
    width_ = w;
    if (owner_) owner_->Changed();
}

void TListColumn::SetAlignment(TAlignment a) {
    alignment_ = a;
    if (owner_) owner_->Changed();
}

void TListItem::SetCaption(const std::string& s) {
    caption_ = s;
    if (owner_) owner_->Changed();
}

void TListItem::SetImageIndex(int i) {
    imageIndex_ = i;
    if (owner_) owner_->Changed();
}

// Selection lives only in the view's single ItemIndex; an item without an owner is never selected.
bool TListItem::Selected() const { return owner_ && owner_->ItemIndex() == index_; }

std::string TListItem::ColumnText(int column) const {
    if (column == 0) return caption_;
    // Column 1 maps to sub-item 0; with two sub-items, column 3 gives "".
    return column - 1 < subItems_.Count() ? subItems_.Strings(column - 1) : std::string();
}

// ----------------------------------------------------------------- the list

TListView::TListView(TComponent* owner) : TWinControl(owner), canvas_(std::make_unique<TCanvas>()) {
    SetControlStyle({csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque});
    SetBounds(0, 0, 250, 150);
    SetTabStop(true);
    SetColor(clWindow);
}

TListView::~TListView() = default;

TListColumn* TListView::AddColumn() {
    auto c = std::make_unique<TListColumn>();
    c->owner_ = this;
    // The index is taken before the push, so it is the column's final position.
    c->index_ = ColumnCount();
    columns_.push_back(std::move(c));
    Changed();
    return columns_.back().get();
}

void TListView::ClearColumns() {
    columns_.clear();
    Changed();
}

TListItem* TListView::AddItem() {
    auto i = std::make_unique<TListItem>();
    i->owner_ = this;
    i->index_ = ItemCount();
    // Sub-item edits bypass TListItem's setters, so the string list's OnChange is what repaints
    // the view.
    i->subItems_.OnChange = [this](TStringList&) { Changed(); };
    items_.push_back(std::move(i));
    Changed();
    return items_.back().get();
}

void TListView::ClearItems() {
    items_.clear();
    // Selection and top are reset without firing OnSelectItem.
    itemIndex_ = -1;
    topIndex_ = 0;
    Changed();
}

void TListView::Changed() {
    UpdateScrollBar();
    Invalidate();
}

void TListView::SetItemIndex(int index) {
    // Any value out of range, including below -1, clears the selection.
    if (index < -1 || index >= ItemCount()) index = -1;
    Select(index);
}

void TListView::Select(int index) {
    // Choosing the current row again only scrolls it into view and fires no events.
    if (index == itemIndex_) {
        MakeVisible(index);
        return;
    }
    // The old item is read before itemIndex_ changes, so the deselect event gets it and the select
    // event the new one; selecting -1 fires only the deselect.
    TListItem* old = Selected();
    itemIndex_ = index;
    MakeVisible(index);
    Invalidate();
    if (old && OnSelectItem) OnSelectItem(this, old, false);
    if (TListItem* now = Selected(); now && OnSelectItem) OnSelectItem(this, now, true);
}

void TListView::SetTopIndex(int index) { ScrollTo(index); }

void TListView::SetRowSelect(bool v) {
    rowSelect_ = v;
    Invalidate();
}

void TListView::SetShowColumnHeaders(bool v) {
    showHeaders_ = v;
    Changed();
}

void TListView::SetSmallImages(TCustomImageList* images) {
    if (images == smallImages_) return;
    if (smallImages_) smallImages_->RemoveFreeNotification(this);
    smallImages_ = images;
    // Registering lets Notification clear smallImages_ when the image list is freed.
    if (images) images->FreeNotification(this);
    Changed();
}

void TListView::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == smallImages_) {
        smallImages_ = nullptr;
        Invalidate();
    }
}

void TListView::SetBorderStyle(TBorderStyle s) {
    if (s == borderStyle_) return;
    borderStyle_ = s;
    // The border bits are applied in CreateParams, so a live window has to be recreated.
    if (HandleAllocated()) RecreateWnd();
}

int TListView::HeaderHeight() const {
    if (!showHeaders_) return 0;
    // The shared canvas gets the control's font on each call; the header is the text height plus 6
    // pixels.
    canvas_->Font().Assign(*Font());
    return canvas_->TextMetrics().Height + 6;
}

int TListView::RowHeight() const {
    canvas_->Font().Assign(*Font());
    int h = canvas_->TextMetrics().Height + 2;
    // With images a row is at least one pixel taller than an image: text 13+2=15, images 16 gives
    // 17.
    if (smallImages_) h = std::max(h, smallImages_->Height() + 1);
    return h;
}

// A 200-pixel client with a 19-pixel header and 17-pixel rows gives 181/17 = 10 rows.
int TListView::RowCount() const { return std::max(1, (ClientRect().Height() - HeaderHeight()) / RowHeight()); }

// The last top that still fills a page: 25 items and 10 rows give 15.
int TListView::MaxTop() const { return std::max(0, ItemCount() - RowCount()); }

int TListView::ColumnLeft(int column) const {
    int x = 0;
    // Edges are running sums of widths; a column past the count gives the total width.
    for (int i = 0; i < column && i < ColumnCount(); ++i) x += Column(i)->Width();
    return x;
}

TRect TListView::ItemRect(int index) const {
    if (index < 0 || index >= ItemCount()) return {};
    int y = HeaderHeight() + (index - topIndex_) * RowHeight();
    // A row spans the client width, or further when the columns are wider.
    int right = std::max(ClientRect().Right, ColumnLeft(ColumnCount()));
    return {0, y, right, y + RowHeight()};
}

int TListView::ItemAtPos(TPoint p) const {
    if (p.Y < HeaderHeight() || p.X < 0) return -1;
    // Integer division picks the row; a point below the last item gives -1.
    int i = topIndex_ + (p.Y - HeaderHeight()) / RowHeight();
    return i < ItemCount() ? i : -1;
}

int TListView::ColumnEdgeAt(int x) const {
    // Searching from the last column makes the rightmost win on shared edges: widths 100 and 0
    // both have an edge at 100, and column 1 is chosen.
    for (int i = ColumnCount() - 1; i >= 0; --i) {
        int edge = ColumnLeft(i + 1);
        if (x >= edge - kEdgeGrab && x <= edge + kEdgeGrab) return i;
    }
    return -1;
}

void TListView::MakeVisible(int index) {
    if (index < 0) return;
    // Scrolls up to put the row at the top, or down to make it the last full row: row 20 with 10
    // rows gives top 11.
    if (index < topIndex_)
        ScrollTo(index);
    else if (index >= topIndex_ + RowCount())
        ScrollTo(index - RowCount() + 1);
}

void TListView::ScrollTo(int top) {
    top = std::clamp(top, 0, MaxTop());
    if (top == topIndex_) return;
    topIndex_ = top;
    UpdateScrollBar();
    Invalidate();
}

void TListView::UpdateScrollBar() {
    // Without a handle nothing is set; CreateWnd calls this again once the window exists.
    if (!HandleAllocated()) return;
    TScrollInfo info;
    info.fMask = SIF_ALL;
    // A range of Count-1 with a page of RowCount lets the bar's position run exactly 0..MaxTop.
    info.nMax = std::max(0, ItemCount() - 1);
    info.nPage = static_cast<UINT>(RowCount());
    info.nPos = topIndex_;
    SetScrollInfo(WindowHandle(), SB_VERT, info, true);
}

void TListView::ItemActivate() {
    if (Selected() && OnItemActivate) OnItemActivate(this);
}

// ------------------------------------------------------------- the window

void TListView::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    // The bar is always requested; the scroll info set above decides whether it is needed.
    p.Style |= WS_VSCROLL;
    if (borderStyle_ == bsSingle) {
        if (Ctl3D())
            p.ExStyle |= WS_EX_CLIENTEDGE;
        else
            p.Style |= WS_BORDER;
    }
}

void TListView::CreateWnd() {
    TWinControl::CreateWnd();
    // Scroll info can only be set once the handle exists.
    UpdateScrollBar();
}

void TListView::Dispatch(TMessage& m) {
    switch (m.Msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
            // The window's own handling (selection, focus, sizing) comes first.
            DefaultHandler(m);
            TWinControl::Dispatch(m);
            // Activates only on a row; the default handling has just selected that row.
            if (m.Msg == WM_LBUTTONDBLCLK && ItemAtPos({GetXLParam(m.LParam), GetYLParam(m.LParam)}) >= 0)
                ItemActivate();
            return;
        // Background erase is skipped because PaintWindow fills the whole client area.
        case WM_ERASEBKGND: m.Result = 1; return;
        case CM_FONTCHANGED:
            TWinControl::Dispatch(m);
            // A new font changes HeaderHeight and RowHeight, so the scroll bar and paint are
            // redone.
            Changed();
            return;
        default: TWinControl::Dispatch(m);
    }
}

LRESULT TListView::DefWndProc(TMessage& m) {
    switch (m.Msg) {
        // Asks the dialog code to leave the arrow keys to the list.
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_KEYDOWN: {
            // A page is one row less than fits, keeping one row in view: 10 rows move 9.
            int page = std::max(1, RowCount() - 1);
            int n = ItemCount();
            if (n == 0) break;
            // With no selection cur is -1: Up gives max(0,-2)=0, Down gives 0, and Page Down
            // counts from 0.
            int cur = itemIndex_;
            switch (m.WParam) {
                case VK_UP: Select(std::max(0, cur - 1)); return 0;
                case VK_DOWN: Select(std::min(n - 1, cur + 1)); return 0;
                case VK_PRIOR: Select(std::max(0, cur - page)); return 0;
                case VK_NEXT: Select(std::min(n - 1, std::max(0, cur) + page)); return 0;
                case VK_HOME: Select(0); return 0;
                case VK_END: Select(n - 1); return 0;
                case VK_RETURN: ItemActivate(); return 0;
                default: break;
            }
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // Focus is taken first so the new selection paints in the focused colours.
            if (!Focused() && CanFocus()) SetFocus();
            TPoint p{GetXLParam(m.LParam), GetYLParam(m.LParam)};
            // In the header only an edge starts sizing; a click on a caption does nothing.
            if (p.Y < HeaderHeight()) {
                sizing_ = ColumnEdgeAt(p.X);
                // The offset from pointer to edge keeps the edge from jumping: a click at 103 on
                // edge 100 stores 3.
                if (sizing_ >= 0) sizingGrab_ = p.X - ColumnLeft(sizing_ + 1);
                return 0;
            }
            int i = ItemAtPos(p);
            if (i >= 0) Select(i);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (sizing_ >= 0 && (m.WParam & MK_LBUTTON)) {
                // Column left 0, grab 3, pointer at 153 gives width 150, never under kMinColumn.
                int x = GetXLParam(m.LParam) - sizingGrab_;
                Column(sizing_)->SetWidth(std::max(kMinColumn, x - ColumnLeft(sizing_)));
            }
            return 0;
        case WM_LBUTTONUP:
        // Sizing ends; the break lets EndRowListWndProc still see the message.
        case WM_CANCELMODE: sizing_ = -1; break;
        case WM_SETCURSOR:
            if (HandleAllocated() && LoWord(m.LParam) == HTCLIENT) {
                TPoint p = ScreenToClient(GetCursorPos());
                // The split cursor shows over a header edge or during a drag; returning 1 keeps
                // it.
                if (sizing_ >= 0 || (p.Y < HeaderHeight() && ColumnEdgeAt(p.X) >= 0)) {
                    ::menvaro::SetCursor(crHSplit);
                    return 1;
                }
            }
            break;
        case WM_MOUSEWHEEL: {
            // Each full 120-unit notch scrolls three rows, a positive delta upward; a delta under
            // 120 truncates to no scroll.
            int notches = static_cast<std::int16_t>(HiWord(m.WParam)) / 120;
            ScrollTo(topIndex_ - notches * 3);
            return 1;
        }
        case WM_VSCROLL:
            // Passes a line step of 1, a page of RowCount-1 and the limit MaxTop.
            ScrollTo(ScrollCodePosition(m.WParam, topIndex_, 1, std::max(1, RowCount() - 1), MaxTop()));
            return 0;
        default: break;
    }
    return EndRowListWndProc(*this, m);
}

void TListView::PaintWindow(HDC dc) {
    // The canvas draws on dc while bound lives.
    TCanvasOnDC bound(*canvas_, dc, this);
    TCanvas& c = *canvas_;
    const TRect client = ClientRect();
    c.Font().Assign(*Font());
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(Color());
    c.FillRect(client);
    const int hh = HeaderHeight();
    const int rh = RowHeight();
    // Indexed by the TAlignment value in the order left, right, center.
    const unsigned align[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    // The header: a raised button a column, and one over the rest.
    if (hh > 0) {
        int x = 0;
        for (int i = 0; i <= ColumnCount(); ++i) {
            // An extra pass past the last column fills the rest of the header width as a blank
            // button.
            int w = i < ColumnCount() ? Column(i)->Width() : std::max(0, client.Right - x);
            TRect r{x, 0, x + w, hh};
            c.Brush().SetStyle(bsSolid);
            c.Brush().SetColor(clBtnFace);
            c.FillRect(r);
            c.DrawEdge(r, EDGE_RAISED, BF_RECT);
            if (i < ColumnCount()) {
                TRect t{r.Left + 6, r.Top, r.Right - 6, r.Bottom};
                c.Brush().SetStyle(bsClear);
                c.Font().SetColor(clBtnText);
                c.DrawText(Column(i)->Caption(), t,
                           align[Column(i)->Alignment()] | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
            }
            x += w;
        }
    }
    // Clipping keeps row drawing off the header band.
    c.IntersectClipRect({0, hh, client.Right, client.Bottom});
    const bool focused = Focused();
    // Rows are drawn until the items or the client run out, so a partly shown last row is drawn
    // too.
    for (int i = topIndex_, y = hh; i < ItemCount() && y < client.Bottom; ++i, y += rh) {
        const TListItem& item = *Item(i);
        const bool selected = i == itemIndex_;
        int imageW = smallImages_ ? smallImages_->Width() + 2 : 0;
        TRect sel{0, y, rowSelect_ ? std::max(client.Right, ColumnLeft(ColumnCount())) : 0, y + rh};
        if (!rowSelect_) {
            c.Font().Assign(*Font());
            int w = ColumnCount() > 0 ? Column(0)->Width() : client.Right;
            sel.Left = 2 + imageW;
            // Without RowSelect the highlight covers the caption plus 4 pixels, starting past the
            // image and capped at the first column's width.
            sel.Right = std::min(w, sel.Left + c.TextWidth(item.Caption()) + 4);
        }
        if (selected) {
            c.Brush().SetStyle(bsSolid);
            // A selection in a list without the focus shows in the button face colour.
            c.Brush().SetColor(focused ? clHighlight : clBtnFace);
            c.FillRect(sel);
        }
        if (smallImages_ && item.ImageIndex() >= 0 && item.ImageIndex() < smallImages_->Count())
            smallImages_->Draw(c, 2, y + (rh - smallImages_->Height()) / 2, item.ImageIndex(), Enabled());
        for (int col = 0; col < std::max(1, ColumnCount()); ++col) {
            // With no columns one column spans the client width.
            int left = ColumnLeft(col), right = ColumnCount() ? ColumnLeft(col + 1) : client.Right;
            TRect t{left + 6, y, right - 6, y + rh};
            if (col == 0) t.Left = left + 4 + imageW;
            bool onSel = selected && (rowSelect_ || col == 0);
            c.Brush().SetStyle(bsClear);
            // Disabled text is gray; highlight text is used only on a focused selection.
            c.Font().SetColor(!Enabled() ? clGrayText : onSel && focused ? clHighlightText : Font()->Color());
            unsigned a = ColumnCount() ? align[Column(col)->Alignment()] : DT_LEFT;
            c.DrawText(item.ColumnText(col), t, a | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
        // The focus rectangle marks the selected row only while the list has the focus.
        if (selected && focused) c.DrawFocusRect(sel);
    }
}

}  // namespace menvaro
