// TCustomListBox: the list-box window's behaviour (DefWndProc) over the
// control's Items, selection and top index.
#include "ui/ListBox.h"

#include <algorithm>
#include <numeric>

#include "base/Strings.h"
#include "classes/ClassBuilder.h"
#include "ui/RowListWindow.h"

namespace menvaro {

MENVARO_DEFINE_ENUM(TListBoxStyle, lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable)
MENVARO_DEFINE_ENUM(TOwnerDrawStateFlag, odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault)

MENVARO_CLASS_INFO(TCustomListBox) {
    c.Prop("BorderStyle", &TCustomListBox::BorderStyle, &TCustomListBox::SetBorderStyle).Default(bsSingle);
    // Only stored for the owner-draw styles, since a standard list measures its rows from the font
    // (LB_GETITEMHEIGHT).
    c.Prop("ItemHeight", &TCustomListBox::ItemHeight, &TCustomListBox::SetItemHeight)
        .Default(16)
        .Stored([](const TCustomListBox& l) { return l.Style() != lbStandard; });
    c.Prop("Items", &TCustomListBox::Items, &TCustomListBox::SetItems);
    c.Prop("Sorted", &TCustomListBox::Sorted, &TCustomListBox::SetSorted).Default(false);
    c.Prop("Style", &TCustomListBox::Style, &TCustomListBox::SetStyle).Default(lbStandard);
    c.Redeclare("TabStop").Default(true);
    c.Event("OnDrawItem", &TCustomListBox::OnDrawItem);
}

MENVARO_CLASS_INFO(TListBox) {}

TCustomListBox::TCustomListBox(TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<TStringList>()), canvas_(std::make_unique<TCanvas>()) {
    SetControlStyle({csSetCaption, csDoubleClicks, csOpaque});
    SetBounds(0, 0, 121, 97);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    // Any change to Items from outside the list goes through ItemsChanged; the list's own edits
    // raise quiet_ to skip it.
    items_->OnChange = [this](TStringList&) { ItemsChanged(); };
}

// The hook is dropped so that items changing while the list goes do not call back into it.
TCustomListBox::~TCustomListBox() { items_->OnChange = nullptr; }

// ------------------------------------------------------------- the window

void TCustomListBox::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    p.Style |= WS_VSCROLL;
    p.Style |= LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    // Sorted, Style and BorderStyle all act through these flags, so changing Style or BorderStyle
    // recreates the window.
    if (sorted_) p.Style |= LBS_SORT;
    if (style_ == lbOwnerDrawFixed) p.Style |= LBS_OWNERDRAWFIXED;
    if (style_ == lbOwnerDrawVariable) p.Style |= LBS_OWNERDRAWVARIABLE;
    if (borderStyle_ == bsSingle) {
        if (Ctl3D())
            p.ExStyle |= WS_EX_CLIENTEDGE;
        else
            p.Style |= WS_BORDER;
    }
}

void TCustomListBox::CreateWnd() {
    TWinControl::CreateWnd();
    // A descendant that took WS_VSCROLL out keeps a bar of its own.
    ownScrollBar_ = (GetWindowLong(WindowHandle(), GWL_STYLE) & WS_VSCROLL) != 0;
    // The new window starts from the kept state: the top index is clamped again, and the bar is
    // set explicitly because ScrollTo does nothing when the top stays the same.
    ScrollTo(topIndex_);
    UpdateScrollBar();
}

// The window's state changes with or without the window: without one the
// message goes straight to the list's own handling.
LRESULT TCustomListBox::Send(UINT msg, WPARAM w, LPARAM l) const {
    // Perform is non-const, so the const accessors cast it away; the state lives in the control
    // either way.
    auto* self = const_cast<TCustomListBox*>(this);
    if (HandleAllocated()) return self->Perform(msg, w, l);
    TMessage m{msg, w, l, 0};
    return self->DefWndProc(m);
}

// ------------------------------------------------------------- properties

void TCustomListBox::SetItems(const TStringList* items) {
    if (items) items_->Assign(*items);
}

int TCustomListBox::ItemIndex() const { return static_cast<int>(Send(LB_GETCURSEL)); }

void TCustomListBox::SetItemIndex(int index) {
    // LB_SETCURSEL selects without a change notice; an index outside the list clears the
    // selection.
    if (index != ItemIndex()) Send(LB_SETCURSEL, static_cast<WPARAM>(index));
}

int TCustomListBox::TopIndex() const { return static_cast<int>(Send(LB_GETTOPINDEX)); }

void TCustomListBox::SetTopIndex(int index) {
    // LB_SETTOPINDEX refuses an index past the end of a non-empty list and otherwise clamps it
    // through ScrollTo.
    if (index != TopIndex()) Send(LB_SETTOPINDEX, static_cast<WPARAM>(index));
}

// Standard lists answer the font's text height; the owner-draw styles answer itemHeight_.
int TCustomListBox::ItemHeight() const { return static_cast<int>(Send(LB_GETITEMHEIGHT)); }

void TCustomListBox::SetItemHeight(int height) {
    // Heights of zero or less are ignored; a standard list only records the value, as its rows do
    // not use it.
    if (height <= 0 || height == itemHeight_) return;
    itemHeight_ = height;
    if (style_ != lbStandard) {
        ScrollTo(topIndex_);
        UpdateScrollBar();
        Invalidate();
    }
}

void TCustomListBox::SetSorted(bool v) {
    if (v == sorted_) return;
    sorted_ = v;
    // Turning sorting off keeps the current order.
    if (v) SortItems();
    Invalidate();
}

void TCustomListBox::SetStyle(TListBoxStyle s) {
    if (s == style_) return;
    style_ = s;
    // The window is made again with the new style flags, and the top index is clamped against the
    // new row height.
    RecreateWnd();
    ScrollTo(topIndex_);
    UpdateScrollBar();
    Invalidate();
}

void TCustomListBox::SetBorderStyle(TBorderStyle s) {
    // Any style other than bsNone is treated as bsSingle.
    if (s != bsNone && s != bsSingle) s = bsSingle;
    if (s == borderStyle_) return;
    borderStyle_ = s;
    RecreateWnd();
}

// Only whole rows count, and at least one: a 100 pixel client with 16 pixel items gives 6 rows.
int TCustomListBox::RowCount() const { return std::max(1, ClientHeight() / std::max(1, ItemHeight())); }

int TCustomListBox::ItemAtPos(TPoint p, bool existing) const {
    if (!ClientRect().Contains(p)) return -1;
    // Example: top index 3, items 16 pixels high, p.Y = 40 gives item 3 + 2 = 5. Below the last
    // item the answer is -1 when `existing`, else Count, the place after the end.
    int i = topIndex_ + p.Y / std::max(1, ItemHeight());
    if (i < Count()) return i;
    return existing ? -1 : Count();
}

TRect TCustomListBox::ItemRect(int index) const {
    TRect r;
    // Count itself is allowed, giving the slot after the last item; any other index outside the
    // list gives an empty rectangle.
    if (index >= 0 && index <= Count()) Send(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return r;
}

void TCustomListBox::Clear() { Send(LB_RESETCONTENT); }

// ------------------------------------------------------------ the content

void TCustomListBox::ItemsChanged() {
    if (quiet_) return;
    if (sorted_) SortItems();
    // A selection past the end of a shrunken list is dropped.
    if (itemIndex_ >= Count()) itemIndex_ = -1;
    ScrollTo(topIndex_);
    UpdateScrollBar();
    Invalidate();
}

// A stable sort, letter case ignored; the selected item stays selected.
void TCustomListBox::SortItems() {
    const int n = Count();
    // Indexes are sorted rather than strings, so the objects follow their strings and the selected
    // index can be mapped; an order already sorted changes nothing.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return CompareText((*items_)[a], (*items_)[b]) < 0; });
    if (std::is_sorted(order.begin(), order.end())) return;
    TStringList sorted;
    int selected = -1;
    for (int k = 0; k < n; ++k) {
        int from = order[static_cast<std::size_t>(k)];
        sorted.AddObject((*items_)[from], items_->Objects(from));
        if (from == itemIndex_) selected = k;
    }
    // quiet_ keeps Assign from calling ItemsChanged, which would sort again.
    ++quiet_;
    items_->Assign(sorted);
    --quiet_;
    itemIndex_ = selected;
    Invalidate();
}

// Goes past every item that compares equal or less, so equal strings keep the order they were
// added in. Example: "a", "B", "c" and a new "b" give place 2.
int TCustomListBox::SortedPlace(const std::string& s) const {
    int i = 0;
    while (i < Count() && CompareText((*items_)[i], s) <= 0) ++i;
    return i;
}

int TCustomListBox::InsertAt(int index, const std::string& s) {
    ++quiet_;
    items_->Insert(index, s);
    --quiet_;
    // A selection at or after the inserted place moves down one: selected 2, insert at 2, selected
    // 3.
    if (itemIndex_ >= index) ++itemIndex_;
    UpdateScrollBar();
    Invalidate();
    return index;
}

int TCustomListBox::FindPrefix(int start, const std::string& prefix) const {
    const int n = Count();
    // A start outside the list (-1, or 0xFFFF in a shorter list) searches
    // from the top.
    int first = start < 0 || start >= n ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        int i = (first + k) % n;
        if (StartsText(prefix, (*items_)[i])) return i;
    }
    return -1;
}

// ------------------------------------------------- selection and scrolling

void TCustomListBox::Select(int index, bool notify) {
    // Anything outside the list means no selection; choosing the current item only scrolls it into
    // view.
    if (index < -1 || index >= Count()) index = -1;
    if (index == itemIndex_) {
        MakeVisible(index);
        return;
    }
    itemIndex_ = index;
    MakeVisible(index);
    Invalidate();
    // The notice is only sent when asked for, with a window, and not while loading; Dispatch turns
    // it into Click.
    if (notify && HandleAllocated() && !ComponentState().Contains(csLoading))
        Perform(CN_COMMAND, MakeWParam(0, LBN_SELCHANGE), static_cast<LPARAM>(WindowHandle()));
}

// Example: 20 items in 6 rows give a highest top index of 14.
int TCustomListBox::MaxTop() const { return std::max(0, Count() - RowCount()); }

void TCustomListBox::ScrollTo(int top) {
    top = std::clamp(top, 0, MaxTop());
    if (top == topIndex_) return;
    topIndex_ = top;
    UpdateScrollBar();
    Invalidate();
}

// An item above the top becomes the top row; one below becomes the last whole row: top 0, 6 rows,
// item 10 gives top 5.
void TCustomListBox::MakeVisible(int index) {
    if (index < 0) return;
    if (index < topIndex_)
        ScrollTo(index);
    else if (index >= topIndex_ + RowCount())
        ScrollTo(index - RowCount() + 1);
}

void TCustomListBox::UpdateScrollBar() {
    // Only a list whose window kept WS_VSCROLL has a bar to set; the page is the whole rows and
    // the position the top index.
    if (!ownScrollBar_ || !HandleAllocated()) return;
    TScrollInfo info;
    info.fMask = SIF_ALL;
    info.nMin = 0;
    info.nMax = Count() - 1;
    info.nPage = static_cast<UINT>(RowCount());
    info.nPos = topIndex_;
    SetScrollInfo(WindowHandle(), SB_VERT, info, true);
}

// --------------------------------------------------------------- messages

void TCustomListBox::Dispatch(TMessage& m) {
    switch (m.Msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
            // The window's own handling (selection, focus) comes before the
            // control's mouse events.
            DefaultHandler(m);
            TWinControl::Dispatch(m);
            return;
        case CN_COMMAND:
            // Other notices end here and go no further.
            if (HiWord(m.WParam) == LBN_SELCHANGE) Click();
            return;
        case CM_FONTCHANGED:
            TWinControl::Dispatch(m);
            // A new font changes a standard list's row height, so the top index and bar are fitted
            // again.
            ScrollTo(topIndex_);
            UpdateScrollBar();
            return;
        case CM_CTL3DCHANGED:
            // The border flags depend on Ctl3D, so the window is made again.
            RecreateWnd();
            TWinControl::Dispatch(m);
            return;
        // PaintWindow fills every pixel itself, so the background is not erased.
        case WM_ERASEBKGND: m.Result = 1; return;
        default: TWinControl::Dispatch(m);
    }
}

LRESULT TCustomListBox::DefWndProc(TMessage& m) {
    const int n = Count();
    auto text = [&]() { return std::string(m.LParam ? reinterpret_cast<const char*>(m.LParam) : ""); };
    // The index is read as signed so that -1 in WPARAM stays -1.
    auto index = static_cast<int>(static_cast<std::intptr_t>(m.WParam));
    switch (m.Msg) {
        case LB_ADDSTRING: {
            std::string s = text();
            return InsertAt(sorted_ ? SortedPlace(s) : n, s);
        }
        case LB_INSERTSTRING:
            // -1 appends; anything past Count is refused.
            if (index < -1 || index > n) return LB_ERR;
            return InsertAt(index < 0 ? n : index, text());
        case LB_DELETESTRING:
            if (index < 0 || index >= n) return LB_ERR;
            ++quiet_;
            items_->Delete(index);
            --quiet_;
            if (itemIndex_ == index)
                itemIndex_ = -1;
            else if (itemIndex_ > index)
                --itemIndex_;
            ScrollTo(topIndex_);
            UpdateScrollBar();
            Invalidate();
            // Answers how many items remain.
            return Count();
        case LB_RESETCONTENT:
            ++quiet_;
            items_->Clear();
            --quiet_;
            itemIndex_ = -1;
            topIndex_ = 0;
            UpdateScrollBar();
            Invalidate();
            return 0;
        case LB_GETCOUNT: return n;
        case LB_GETTEXT:
            if (index < 0 || index >= n) return LB_ERR;
            // Here LParam points at a std::string, not a character buffer; the answer is the
            // text's length.
            if (m.LParam) *reinterpret_cast<std::string*>(m.LParam) = (*items_)[index];
            return static_cast<LRESULT>((*items_)[index].size());
        case LB_GETTEXTLEN:
            if (index < 0 || index >= n) return LB_ERR;
            return static_cast<LRESULT>((*items_)[index].size());
        case LB_GETITEMDATA:
            if (index < 0 || index >= n) return LB_ERR;
            return reinterpret_cast<LRESULT>(items_->Objects(index));
        case LB_SETITEMDATA:
            if (index < 0 || index >= n) return LB_ERR;
            ++quiet_;
            items_->SetObjects(index, reinterpret_cast<void*>(m.LParam));
            --quiet_;
            return 0;
        case LB_SETCURSEL:
            Select(index, false);
            if (index < 0 || index >= n) return LB_ERR;
            return index;
        case LB_GETCURSEL:
        case LB_GETCARETINDEX: return itemIndex_;
        case LB_SETCARETINDEX:
            if (index < 0 || index >= n) return LB_ERR;
            MakeVisible(index);
            return 0;
        case LB_SETTOPINDEX:
            // On an empty list any non-negative index passes and ScrollTo clamps it to 0.
            if (index < 0 || (index >= n && n > 0)) return LB_ERR;
            ScrollTo(index);
            return 0;
        case LB_GETTOPINDEX: return topIndex_;
        case LB_FINDSTRING: return FindPrefix(index, text());
        case LB_FINDSTRINGEXACT: {
            std::string s = text();
            // Like FindPrefix, but the whole text must match, letter case ignored.
            int first = index < 0 || index >= n ? 0 : index + 1;
            for (int k = 0; k < n; ++k)
                if (SameText((*items_)[(first + k) % n], s)) return (first + k) % n;
            return LB_ERR;
        }
        case LB_SELECTSTRING: {
            int found = FindPrefix(index, text());
            if (found < 0) return LB_ERR;
            Select(found, false);
            return found;
        }
        case LB_GETITEMHEIGHT: {
            if (style_ != lbStandard) return itemHeight_;
            canvas_->Font().Assign(*Font());
            return canvas_->TextMetrics().Height;
        }
        // Only the low sixteen bits of LParam are used.
        case LB_SETITEMHEIGHT: SetItemHeight(static_cast<int>(m.LParam & 0xFFFF)); return 0;
        case LB_GETITEMRECT: {
            if (index < 0 || index > n || !m.LParam) return LB_ERR;
            int ih = ItemHeight();
            *reinterpret_cast<TRect*>(m.LParam) = Bounds(0, (index - topIndex_) * ih, ClientWidth(), ih);
            return 1;
        }
        case LB_ITEMFROMPOINT: {
            TPoint p{GetXLParam(m.LParam), GetYLParam(m.LParam)};
            int i = topIndex_ + std::max(0, p.Y) / std::max(1, ItemHeight());
            bool outside = !ClientRect().Contains(p) || i >= n;
            // The low word is the item, clamped into the list; the high word is 1 when the point
            // is outside the client area or below the last item.
            return static_cast<LRESULT>(MakeWParam(std::clamp(i, 0, std::max(0, n - 1)), outside ? 1 : 0));
        }
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_KEYDOWN: {
            // A page keeps one row in sight: with 6 rows it is 5, so Page Down from item 2 selects
            // 7. With nothing selected, every key but End selects item 0.
            int page = std::max(1, RowCount() - 1);
            int cur = itemIndex_, next;
            switch (m.WParam) {
                case VK_UP:
                case VK_LEFT: next = cur < 0 ? 0 : cur - 1; break;
                case VK_DOWN:
                case VK_RIGHT: next = cur < 0 ? 0 : cur + 1; break;
                case VK_PRIOR: next = cur < 0 ? 0 : cur - page; break;
                case VK_NEXT: next = cur < 0 ? 0 : cur + page; break;
                case VK_HOME: next = 0; break;
                case VK_END: next = n - 1; break;
                default: return TWinControl::DefWndProc(m);
            }
            if (n > 0) Select(std::clamp(next, 0, n - 1), true);
            return 0;
        }
        case WM_CHAR: {
            // A typed letter chooses the next item that begins with it.
            auto ch = static_cast<unsigned char>(m.WParam & 0xFF);
            // Only printable ASCII searches; starting after the current item, the same letter
            // typed again goes on to the next match.
            if (ch < 32 || ch >= 0x80 || n == 0) return 0;
            int found = FindPrefix(itemIndex_, std::string(1, static_cast<char>(ch)));
            if (found >= 0) Select(found, true);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (!Focused() && CanFocus()) SetFocus();
            // The item under the mouse is selected and the capture taken, so a drag outside the
            // window still reaches WM_MOUSEMOVE.
            int i = ItemAtPos({GetXLParam(m.LParam), GetYLParam(m.LParam)}, true);
            if (i >= 0) Select(i, true);
            tracking_ = true;
            if (HandleAllocated()) SetCapture(WindowHandle());
            return 0;
        }
        case WM_MOUSEMOVE: {
            if (!tracking_ || !(m.WParam & MK_LBUTTON) || n == 0) return 0;
            int y = GetYLParam(m.LParam), ih = std::max(1, ItemHeight());
            // Above or below the list the selection moves on, scrolling.
            int i = y < 0 ? topIndex_ - 1 : topIndex_ + std::min(y, ClientHeight() - 1) / ih;
            if (y >= ClientHeight()) i = topIndex_ + RowCount();
            Select(std::clamp(i, 0, n - 1), true);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_CANCELMODE:
            tracking_ = false;
            // The capture is only released when this window holds it.
            if (HandleAllocated() && GetCapture() == WindowHandle()) ReleaseCapture();
            return 0;
        case WM_MOUSEWHEEL: {
            // A notch is 120 units, so smaller deltas scroll nothing; a notch moves up to 3 rows,
            // fewer in a short list. Two notches away with 6 rows scroll up 6.
            int notches = static_cast<std::int16_t>(HiWord(m.WParam)) / 120;
            int lines = std::min(3, std::max(1, RowCount() - 1));
            ScrollTo(topIndex_ - notches * lines);
            return 1;
        }
        case WM_VSCROLL: {
            int page = std::max(1, RowCount() - 1);
            switch (LoWord(m.WParam)) {
                case SB_LINEUP: ScrollTo(topIndex_ - 1); break;
                case SB_LINEDOWN: ScrollTo(topIndex_ + 1); break;
                case SB_PAGEUP: ScrollTo(topIndex_ - page); break;
                case SB_PAGEDOWN: ScrollTo(topIndex_ + page); break;
                case SB_THUMBPOSITION:
                case SB_THUMBTRACK: {
                    int pos = HiWord(m.WParam);
                    // Past sixteen bits the notice cannot say; the bar can.
                    TScrollInfo info;
                    info.fMask = SIF_TRACKPOS;
                    // A position above 0xFFFF cannot fit in the high word, so a long list reads it
                    // back from its own bar.
                    if (n > 0xFFFF && ownScrollBar_ && HandleAllocated() &&
                        GetScrollInfo(WindowHandle(), SB_VERT, info))
                        pos = info.nTrackPos;
                    ScrollTo(pos);
                    break;
                }
                case SB_TOP: ScrollTo(0); break;
                case SB_BOTTOM: ScrollTo(MaxTop()); break;
                default: break;
            }
            return 0;
        }
        default: break;
    }
    return EndRowListWndProc(*this, m);
}

// --------------------------------------------------------------- painting

void TCustomListBox::PaintWindow(HDC dc) {
    TCanvasOnDC bound(*canvas_, dc, this);
    TCanvas& c = *canvas_;
    const TRect client = ClientRect();
    const int ih = std::max(1, ItemHeight());
    int y = 0;
    // Rows are painted from the top index until the client bottom is passed; what is left below
    // them is filled with Color.
    for (int i = topIndex_; i < Count() && y < client.Bottom; ++i, y += ih) PaintItem(i, {0, y, client.Right, y + ih});
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(Color());
    c.FillRect({0, y, client.Right, client.Bottom});
}

void TCustomListBox::PaintItem(int index, TRect rect) {
    TCanvas& c = *canvas_;
    TOwnerDrawState state;
    if (index == itemIndex_) state += odSelected;
    // With nothing selected, the focus rectangle goes on item 0.
    if (ShowsFocus() && index == std::max(0, itemIndex_)) state += odFocused;
    if (!Enabled()) state += odDisabled;
    TCanvasStateSaver saved(c);
    c.Font().Assign(*Font());
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(Color());
    if (state.Contains(odSelected)) {
        c.Brush().SetColor(clHighlight);
        c.Font().SetColor(clHighlightText);
    } else if (!Enabled()) {
        c.Font().SetColor(clGrayText);
    }
    DrawItem(index, rect, state);
    if (state.Contains(odFocused)) c.DrawFocusRect(ItemFocusRect(index, rect));
}

void TCustomListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
    // OnDrawItem is used only by the owner-draw styles; otherwise the text is drawn 2 pixels in,
    // clipped to its row.
    if (style_ != lbStandard && OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    TCanvas& c = *canvas_;
    c.FillRect(rect);
    if (index >= 0 && index < Count()) {
        TCanvasStateSaver saved(c);
        c.IntersectClipRect(rect);
        // A clear brush keeps the text from painting over the highlight filled just before.
        c.Brush().SetStyle(bsClear);
        c.TextOut(rect.Left + 2, rect.Top, (*items_)[index]);
    }
}

}  // namespace menvaro
