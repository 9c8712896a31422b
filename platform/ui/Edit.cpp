// TCustomEdit: the single-line edit window. Its editing is the window's own
// default behaviour (DefWndProc) over a TEditBuffer; the properties and
// methods of the class reach it through the same state the edit messages
// change.
#include <algorithm>

#include "classes/ClassBuilder.h"
#include "ui/StdCtrls.h"

namespace menvaro {

namespace {

// Where a line of text starts in `r`.
int TextLeft(const TRect& r, int textWidth, std::uint32_t align, int scroll) {
    // Text narrower than the rect keeps its alignment and ignores scrolling: with Left 2, Right
    // 102 and text 40 wide, right alignment starts it at 102 - 40 - 1 = 61 and centring at 2 + 30
    // = 32. Text at least as wide as the rect always starts at the left edge shifted back by the
    // scroll, whatever the alignment.
    if (textWidth < r.Width() && align != ES_LEFT)
        return align == ES_RIGHT ? r.Right - textWidth - 1 : r.Left + (r.Width() - textWidth) / 2;
    return r.Left - scroll;
}

// The system's clipboard, as the buffer takes it.
class TSystemClipboard final : public TEditClipboard {
public:
    // The buffer's copy, cut and paste reach the system clipboard through this adaptor, which is
    // built on the stack in each clipboard message handler.
    std::string Text() override { return GetClipboardText(); }
    void SetText(const std::string& text) override { SetClipboardText(text); }
};

}  // namespace

// align holds only the centre and right style bits, as ApplyStyleBits leaves them. formatRect
// counts only while hasFormatRect is set, and then it replaces the client rect and both margins.
struct TCustomEdit::State {
    std::uint32_t align = ES_LEFT;
    bool hasFormatRect = false;
    TRect formatRect;
    int leftMargin = 1;
    int rightMargin = 1;
    bool ownsCaret = false;  // the window's caret is this edit's
};

// The defaults given here agree with what the constructor sets: AutoSize and TabStop are switched
// on there. Text is read through TControl but written through SetText, so a text set through the
// property passes through the buffer.
MENVARO_CLASS_INFO(TCustomEdit) {
    c.Prop("AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect).Default(true);
    c.Redeclare("AutoSize").Default(true);
    c.Prop("BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle).Default(bsSingle);
    c.Prop("CharCase", &TCustomEdit::CharCase, &TCustomEdit::SetCharCase).Default(ecNormal);
    c.Prop("HideSelection", &TCustomEdit::HideSelection, &TCustomEdit::SetHideSelection).Default(true);
    c.Prop("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength).Default(0);
    c.Prop("PasswordChar", &TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar).Default('\0');
    c.Prop("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false);
    c.Redeclare("TabStop").Default(true);
    c.Prop("Text", &TControl::Text, &TCustomEdit::SetText);
    c.Event("OnChange", &TCustomEdit::OnChange);
}

MENVARO_CLASS_INFO(TEdit) {}

TCustomEdit::TCustomEdit(TComponent* owner)
    : TWinControl(owner), s_(std::make_unique<State>()), canvas_(std::make_unique<TCanvas>()) {
    // csFixedHeight together with AutoSize leaves the height to CanAutoSize, which derives it from
    // the font.
    SetControlStyle({csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight});
    SetBounds(0, 0, 121, 25);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    SetAutoSize(true);
}

TCustomEdit::~TCustomEdit() = default;

// ---------------------------------------------------------------- window

void TCustomEdit::CreateParams(TCreateParams& p) {
    // The style bits mirror the properties, so a window made again by RecreateWnd keeps them.
    // ES_AUTOHSCROLL is always set because the text scrolls sideways instead of wrapping.
    TWinControl::CreateParams(p);
    p.Style |= ES_AUTOHSCROLL;
    if (!hideSelection_) p.Style |= ES_NOHIDESEL;
    if (PasswordChar()) p.Style |= ES_PASSWORD;
    if (readOnly_) p.Style |= ES_READONLY;
    if (CharCase() == ecUpperCase) p.Style |= ES_UPPERCASE;
    if (CharCase() == ecLowerCase) p.Style |= ES_LOWERCASE;
    // bsNone gets neither a client edge nor a border.
    if (borderStyle_ == bsSingle) {
        if (Ctl3D())
            p.ExStyle |= WS_EX_CLIENTEDGE;
        else
            p.Style |= WS_BORDER;
    }
}

void TCustomEdit::CreateWnd() {
    TWinControl::CreateWnd();
    // Alignment and read-only are read back from the style the window actually got. When the
    // window is remade while focused, as SetBorderStyle and a Ctl3D change do, no focus message
    // comes, so the caret is made here.
    ApplyStyleBits(GetWindowLong(WindowHandle(), GWL_STYLE));
    if (Focused()) MakeCaret();
}

void TCustomEdit::DestroyWnd() {
    // The caret belongs to the window, so it goes first.
    DropCaret();
    TWinControl::DestroyWnd();
}

void TCustomEdit::ApplyStyleBits(std::uint32_t style) {
    s_->align = style & (ES_CENTER | ES_RIGHT);
    // The edit is read-only if either the property or the window's style says so.
    buffer_.SetReadOnly(readOnly_ || (style & ES_READONLY) != 0);
}

// The window's caret while it has the focus: one pixel wide, a line high.
void TCustomEdit::MakeCaret() {
    if (!HandleAllocated()) return;
    canvas_->Font().Assign(*Font());
    // The font is assigned first so the caret is as high as the current line. ownsCaret records
    // whether CreateCaret succeeded, and PlaceCaret and DropCaret do nothing without it.
    s_->ownsCaret = CreateCaret(WindowHandle(), 1, canvas_->TextMetrics().Height);
    PlaceCaret();
    ShowCaret(WindowHandle());
}

void TCustomEdit::DropCaret() {
    if (s_->ownsCaret) DestroyCaret();
    s_->ownsCaret = false;
}

// Where the caret stands in the text, as the painting puts the text.
void TCustomEdit::PlaceCaret() {
    if (!s_->ownsCaret) return;
    canvas_->Font().Assign(*Font());
    TRect r = EditRect();
    int lineH = canvas_->TextMetrics().Height;
    // The left edge is computed from the whole text's width, the way PaintWindow does it, and the
    // caret's byte offset is added to it. The vertical centring matches the painted line.
    int left = TextLeft(r, XOfByte(static_cast<int>(Text().size())), s_->align, scroll_);
    SetCaretPos(left + XOfByte(CaretPos()), r.Top + std::max(0, (r.Height() - lineH) / 2));
}

void TCustomEdit::Loaded() {
    TWinControl::Loaded();
    // Once loading is done the height is fitted to the font that was streamed in.
    AdjustSize();
}

bool TCustomEdit::CanAutoSize(int& width, int& height) {
    // Only a bordered edit sizes itself. With a 16-pixel line it is 16 + 8 = 24 high with Ctl3D
    // and 22 without. The width is never changed.
    if (borderStyle_ != bsSingle) return false;
    canvas_->Font().Assign(*Font());
    height = canvas_->TextMetrics().Height + (Ctl3D() ? 8 : 6);
    (void)width;
    return true;
}

void TCustomEdit::SetAutoSize(bool v) {
    if (v == AutoSize()) return;
    TWinControl::SetAutoSize(v);
}

void TCustomEdit::UpdateHeight() { AdjustSize(); }

// -------------------------------------------------------------- properties

void TCustomEdit::SetBorderStyle(TBorderStyle s) {
    // Any style other than bsNone counts as bsSingle. The border is a creation style, so the
    // window is remade, and the height is recomputed because CanAutoSize depends on the border.
    if (s != bsNone && s != bsSingle) s = bsSingle;
    if (s == borderStyle_) return;
    borderStyle_ = s;
    RecreateWnd();
    UpdateHeight();
}

void TCustomEdit::SetCharCase(TEditCharCase c) {
    if (c == CharCase()) return;
    // The buffer recases the existing text. Only a real change is synced and reported as a change,
    // but the edit is repainted either way.
    if (buffer_.SetCharCase(c)) {
        SyncText();
        Perform(CM_TEXTCHANGED, 0, 0);
        NotifyChanged();
    }
    Invalidate();
}

void TCustomEdit::SetHideSelection(bool v) {
    if (v == hideSelection_) return;
    hideSelection_ = v;
    Invalidate();
}

void TCustomEdit::SetMaxLength(int v) {
    // A negative limit becomes 0, which EM_GETLIMITTEXT reports as no limit. Going through Send
    // keeps the limit even before a window exists.
    if (v < 0) v = 0;
    if (v == MaxLength()) return;
    Send(EM_LIMITTEXT, static_cast<WPARAM>(v), 0);
}

void TCustomEdit::SetPasswordChar(char c) {
    if (c == PasswordChar()) return;
    // The unsigned cast keeps a character above 127 from sign-extending into the WPARAM.
    Send(EM_SETPASSWORDCHAR, static_cast<unsigned char>(c), 0);
}

void TCustomEdit::SetReadOnly(bool v) {
    if (v == readOnly_) return;
    // readOnly_ is also kept here because CreateParams and ApplyStyleBits read it when the window
    // is made.
    readOnly_ = v;
    Send(EM_SETREADONLY, v ? 1 : 0, 0);
}

// The window's state changes with or without the window: without one the
// message goes straight to the edit's own handling.
LRESULT TCustomEdit::Send(UINT msg, WPARAM w, LPARAM l) {
    // With a window the message goes through Perform, so a descendant's Dispatch sees it too.
    // Without one only this class's DefWndProc handles it.
    if (HandleAllocated()) return Perform(msg, w, l);
    TMessage m{msg, w, l, 0};
    return DefWndProc(m);
}

void TCustomEdit::SetText(const std::string& raw) {
    // When the buffer reports no change, nothing else runs and OnChange does not fire.
    if (!buffer_.SetText(raw)) return;
    SyncText();
    // New text is shown from its start, and the caret is placed after the scroll is reset so it
    // lines up with it.
    scroll_ = 0;
    PlaceCaret();
    Perform(CM_TEXTCHANGED, 0, 0);
    Invalidate();
    NotifyChanged();
}

// The control's text is the buffer's.
void TCustomEdit::SyncText() {
    // Both the control's text and the window's text are taken from the buffer, so they hold what
    // the buffer kept rather than what the caller passed in.
    SetTextSilently(buffer_.Text());
    if (HandleAllocated()) SetWindowText(WindowHandle(), buffer_.Text());
}

void TCustomEdit::NotifyChanged() {
    // The window tells its control as the class library's reflected
    // notification; nothing is told before the window exists or while loading.
    if (!HandleAllocated() || ComponentState().Contains(csLoading)) return;
    // EN_CHANGE travels in the high word and the window handle in LParam. Dispatch's CN_COMMAND
    // case turns it into Change and so into OnChange.
    Perform(CN_COMMAND, MakeWParam(0, EN_CHANGE), static_cast<LPARAM>(WindowHandle()));
}

void TCustomEdit::Change() {
    if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------- selection

int TCustomEdit::SelStart() const { return buffer_.SelStart(); }
int TCustomEdit::SelLength() const { return buffer_.SelLength(); }
std::string TCustomEdit::SelText() const { return buffer_.SelText(); }

// Start and end are both v, which leaves an empty selection with the caret at v.
void TCustomEdit::SetSelStart(int v) { Send(EM_SETSEL, static_cast<WPARAM>(v), v); }

// The start stays where it is and only the end moves.
void TCustomEdit::SetSelLength(int v) { Select(SelStart(), v); }

void TCustomEdit::Select(int start, int length) {
    // Summed wide: a length of "as much as there is" must not overflow.
    Send(EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(start) + std::max(0, length));
}

// Start 0 with end -1 asks the buffer for the whole text.
void TCustomEdit::SelectAll() { Send(EM_SETSEL, 0, -1); }

// A WParam of 0 makes the EM_REPLACESEL handler clear the undo history afterwards, so text set
// this way cannot be undone.
void TCustomEdit::SetSelText(const std::string& s) { Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(s.c_str())); }

// Each of these goes out as a message, so a descendant can intercept it. CanUndo alone asks the
// buffer directly.
void TCustomEdit::ClearSelection() { Send(WM_CLEAR, 0, 0); }
void TCustomEdit::CopyToClipboard() { Send(WM_COPY, 0, 0); }
void TCustomEdit::CutToClipboard() { Send(WM_CUT, 0, 0); }
void TCustomEdit::PasteFromClipboard() { Send(WM_PASTE, 0, 0); }
bool TCustomEdit::CanUndo() const { return buffer_.CanUndo(); }
void TCustomEdit::Undo() { Send(WM_UNDO, 0, 0); }
void TCustomEdit::ClearUndo() { Send(EM_EMPTYUNDOBUFFER, 0, 0); }

// ----------------------------------------------------------------- editing

void TCustomEdit::ShowResult(const TEditResult& r) {
    // The beep happens even when nothing else changed. The caret is kept in view after any text or
    // caret change, but only a text change is synced and reported through CM_TEXTCHANGED and
    // EN_CHANGE.
    if (r.beep) MessageBeep(0);
    if (!r.textChanged && !r.caretPlaced) return;
    if (r.textChanged) SyncText();
    EnsureCaretVisible();
    Invalidate();
    if (!r.textChanged) return;
    Perform(CM_TEXTCHANGED, 0, 0);
    NotifyChanged();
}

void TCustomEdit::EditChar(unsigned char ch) {
    // Every byte goes to the buffer first. Only after that does a control byte act as a shortcut.
    ShowResult(buffer_.TypeByte(ch));
    // The shortcuts go as messages, so that a descendant sees them.
    switch (ch) {
        case 1: SelectAll(); return;            // Ctrl+A
        case 3: CopyToClipboard(); return;      // Ctrl+C
        case 22: PasteFromClipboard(); return;  // Ctrl+V
        case 24: CutToClipboard(); return;      // Ctrl+X
        case 26: Undo(); return;                // Ctrl+Z
        default: return;
    }
}

bool TCustomEdit::EditKeyDown(std::uint16_t key, TShiftState shift) {
    // Shift extends the selection. Up and Down move like Left and Right because there is only one
    // line.
    bool ext = shift.Contains(ssShift);
    bool ctrl = shift.Contains(ssCtrl);
    switch (key) {
        case VK_LEFT:
        case VK_UP: ShowResult(buffer_.MoveLeft(ctrl, ext)); return true;
        case VK_RIGHT:
        case VK_DOWN: ShowResult(buffer_.MoveRight(ctrl, ext)); return true;
        case VK_HOME: ShowResult(buffer_.MoveHome(ext)); return true;
        case VK_END: ShowResult(buffer_.MoveEnd(ext)); return true;
        case VK_DELETE:
            // Shift+Delete cuts instead of deleting.
            if (ext)
                CutToClipboard();
            else
                ShowResult(buffer_.Delete());
            return true;
        case VK_INSERT:
            // Ctrl+Insert copies and Shift+Insert pastes. With both held it copies first, then
            // pastes. With neither, false lets the key reach the base handling.
            if (ctrl) CopyToClipboard();
            if (ext) PasteFromClipboard();
            return ctrl || ext;
        default: return false;
    }
}

// ---------------------------------------------------------------- geometry

TRect TCustomEdit::EditRect() const {
    // A formatting rect is used exactly as given, with no margins applied.
    if (s_->hasFormatRect) return s_->formatRect;
    TRect r = ClientRect();
    r.Left += s_->leftMargin;
    r.Right -= s_->rightMargin;
    return r;
}

// Pixel offset of byte `pos` from the start of the text.
int TCustomEdit::XOfByte(int pos) {
    // The position is first moved onto a character boundary. With a password character every
    // character is equally wide: 3 characters with a 7-pixel '*' give 21.
    canvas_->Font().Assign(*Font());
    pos = buffer_.Boundary(pos);
    if (PasswordChar()) return buffer_.CharsBefore(pos) * canvas_->TextWidth(std::string(1, PasswordChar()));
    return canvas_->TextWidth(std::string_view(Text()).substr(0, static_cast<std::size_t>(pos)));
}

// The character boundary nearest to client x.
int TCustomEdit::ByteFromX(int x) {
    // The loop walks the character boundaries until the first one at or past x, then takes
    // whichever of it and the previous one is nearer. With boundaries at 10 and 18 and x at 13,
    // the distances are 3 and 5, so it takes the one at 10. A tie goes to the later boundary, and
    // an x beyond the text gives the text's length.
    const std::string& t = Text();
    TRect r = EditRect();
    int left = TextLeft(r, XOfByte(static_cast<int>(t.size())), s_->align, scroll_);
    int prevPos = 0, prevX = 0;
    for (int pos = 0;;) {
        int px = left + XOfByte(pos);
        if (px >= x) return (pos > 0 && x - (left + prevX) < px - x) ? prevPos : pos;
        if (pos >= static_cast<int>(t.size())) return pos;
        prevPos = pos;
        prevX = px - left;
        pos = buffer_.NextChar(pos);
    }
}

void TCustomEdit::EnsureCaretVisible() {
    TRect r = EditRect();
    // The width is at least 1, so a collapsed rect still gives sane bounds.
    int w = std::max(1, r.Width());
    int total = XOfByte(static_cast<int>(Text().size()));
    int cx = XOfByte(CaretPos());
    if (total < w) {
        scroll_ = 0;
    } else {
        // A caret past the right edge is brought to three quarters of the width, and one left of
        // the view to a quarter. With w 100, caret 250 and scroll 0, the scroll becomes 175. If
        // the total is 260, the clamp to 260 - 100 + 1 = 161 leaves the caret at 89.
        if (cx - scroll_ > w - 1) scroll_ = cx - w * 3 / 4;
        if (cx < scroll_) scroll_ = cx - w / 4;
        scroll_ = std::clamp(scroll_, 0, std::max(0, total - w + 1));
    }
    PlaceCaret();
}

// ----------------------------------------------------------------- painting

void TCustomEdit::PaintWindow(HDC dc) {
    TCanvas& c = *canvas_;
    // For this scope the canvas draws on dc.
    TCanvasOnDC bound(c, dc, this);
    TRect client = ClientRect();
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(Color());
    // With a formatting rectangle the edit paints only that: what lies
    // beside it (an image a control draws there) is the background's.
    TRect filled = client;
    if (s_->hasFormatRect) IntersectRect(filled, client, s_->formatRect);
    c.FillRect(filled);
    TRect r = EditRect();
    // Alignment uses the displayed text, which with a password character is the masked one.
    const std::string shown = buffer_.DisplayText();
    int total = c.TextWidth(shown);
    int lineH = c.TextMetrics().Height;
    int left = TextLeft(r, total, s_->align, scroll_);
    int top = r.Top + std::max(0, (r.Height() - lineH) / 2);
    bool focused = Focused();
    {
        TCanvasStateSaver saved(c);
        c.IntersectClipRect(r);
        c.Brush().SetStyle(bsClear);
        c.Font().SetColor(Enabled() ? Font()->Color() : clGrayText);
        c.TextOut(left, top, shown);
        // The selection is drawn by filling its rect and then drawing the whole text again,
        // clipped to that rect, in the highlight colours. An unfocused edit with HideSelection off
        // uses the button face with the normal font colour.
        if (SelLength() > 0 && (focused || !hideSelection_)) {
            int x1 = left + XOfByte(SelStart());
            int x2 = left + XOfByte(SelStart() + SelLength());
            TRect sel{x1, top, x2, top + lineH};
            c.Brush().SetStyle(bsSolid);
            c.Brush().SetColor(focused ? clHighlight : clBtnFace);
            c.FillRect(sel);
            c.IntersectClipRect(sel);
            c.Brush().SetStyle(bsClear);
            c.Font().SetColor(focused ? clHighlightText : Font()->Color());
            c.TextOut(left, top, shown);
        }
    }
    TRect caret;
    // The caret is painted by hand, in the font colour, wherever it is currently shown, clipped to
    // the client area.
    if (focused && GetCaretShownRect(WindowHandle(), caret)) {
        c.Brush().SetStyle(bsSolid);
        c.Brush().SetColor(Font()->Color());
        IntersectRect(caret, caret, client);
        c.FillRect(caret);
    }
}

// ------------------------------------------------------------------ messages

void TCustomEdit::DoEnter() {
    // AutoSelect applies only when the focus did not come from a left click: neither the control's
    // flag nor the live button state, which is negative while held, may say the button is down. A
    // click places the caret instead.
    if (autoSelect_ && !ControlState().Contains(csLButtonDown) && GetKeyState(VK_LBUTTON) >= 0) SelectAll();
    TWinControl::DoEnter();
}

void TCustomEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // The window's own handling (caret, focus) comes before the
            // control's mouse events, and knows that the button is down.
            SetControlState(ControlState() + csLButtonDown);
            DefaultHandler(m);
            TWinControl::Dispatch(m);
            return;
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
            DefaultHandler(m);
            TWinControl::Dispatch(m);
            return;
        case CN_COMMAND:
            // Only EN_CHANGE is acted on. Any other reflected command is dropped.
            if (HiWord(m.WParam) == EN_CHANGE) Change();
            return;
        case CM_FONTCHANGED:
            TWinControl::Dispatch(m);
            // The base class applies the font first, so the height is measured with the new one.
            UpdateHeight();
            return;
        case CM_CTL3DCHANGED:
            // The choice between client edge and border is made only at creation, so the window is
            // remade.
            RecreateWnd();
            UpdateHeight();
            TWinControl::Dispatch(m);
            return;
        case WM_ERASEBKGND:
            // PaintWindow fills the formatting rectangle; the background is
            // what lies beside it.
            if (auto* dc = reinterpret_cast<HDC>(m.WParam); dc && s_->hasFormatRect) {
                TCanvasStateSaver saved(*dc);
                dc->ExcludeClipRect(s_->formatRect);
                dc->Brush().SetStyle(bsSolid);
                dc->Brush().SetColor(Color());
                dc->FillRect(ClientRect());
            }
            // The result reports the background as erased either way. Without a formatting rect
            // nothing is drawn here, since PaintWindow fills the whole client area.
            m.Result = 1;
            return;
        default: TWinControl::Dispatch(m);
    }
}

LRESULT TCustomEdit::DefWndProc(TMessage& m) {
    State& s = *s_;
    switch (m.Msg) {
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL;
        // Only the low byte of the character is used.
        case WM_CHAR: EditChar(static_cast<unsigned char>(m.WParam & 0xFF)); return 0;
        case WM_KEYDOWN:
            // Keys EditKeyDown does not take fall through to the base class.
            if (EditKeyDown(static_cast<std::uint16_t>(m.WParam), GetShiftState())) return 0;
            break;
        case WM_SETFOCUS:
            MakeCaret();
            Invalidate();
            return 0;
        case WM_KILLFOCUS:
            DropCaret();
            // Losing the focus ends any drag selection.
            selecting_ = false;
            Invalidate();
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // A click focuses the edit before the caret is set, so MakeCaret runs first and
            // PlaceCaret can then position it. A double click selects a word and starts no drag.
            if (!Focused() && CanFocus()) SetFocus();
            int pos = ByteFromX(GetXLParam(m.LParam));
            if (m.Msg == WM_LBUTTONDBLCLK) {
                ShowResult(buffer_.SelectWordAt(pos));
                return 0;
            }
            // Shift extends from the current selection, and selecting_ lets later mouse moves drag
            // the end.
            ShowResult(buffer_.SetCaret(pos, (m.WParam & MK_SHIFT) != 0));
            selecting_ = true;
            return 0;
        }
        case WM_MOUSEMOVE:
            // The drag continues only while the left button is still reported down.
            if (selecting_ && (m.WParam & MK_LBUTTON))
                ShowResult(buffer_.SetCaret(ByteFromX(GetXLParam(m.LParam)), true));
            return 0;
        case WM_LBUTTONUP:
        // These break instead of returning, so the base class sees them too.
        case WM_CANCELMODE: selecting_ = false; break;
        case WM_SIZE:
            EnsureCaretVisible();
            Invalidate();
            break;
        case EM_GETSEL: {
            int a = SelStart(), b = SelStart() + SelLength();
            // Either pointer may be null. The result packs both ends as well.
            if (m.WParam) *reinterpret_cast<int*>(m.WParam) = a;
            if (m.LParam) *reinterpret_cast<int*>(m.LParam) = b;
            return static_cast<LRESULT>(MakeWParam(a, b));
        }
        // The start is cast to signed, so a start sent as -1 stays negative for the buffer.
        case EM_SETSEL: ShowResult(buffer_.Select(static_cast<std::intptr_t>(m.WParam), m.LParam)); return 0;
        case EM_REPLACESEL: {
            const char* p = reinterpret_cast<const char*>(m.LParam);
            ShowResult(buffer_.ReplaceSelection(p ? p : ""));
            if (!m.WParam) buffer_.ClearUndo();
            return 0;
        }
        case WM_CLEAR: ShowResult(buffer_.ClearSelection()); return 0;
        case WM_COPY: {
            TSystemClipboard clipboard;
            buffer_.Copy(clipboard);
            return 0;
        }
        case WM_CUT: {
            TSystemClipboard clipboard;
            ShowResult(buffer_.Cut(clipboard));
            return 0;
        }
        case WM_PASTE: {
            TSystemClipboard clipboard;
            ShowResult(buffer_.Paste(clipboard));
            return 0;
        }
        case WM_UNDO:
        case EM_UNDO:
            // The steps mirror ShowResult for a text change. The result is 1 only when something
            // was undone.
            if (!buffer_.Undo()) return 0;
            SyncText();
            EnsureCaretVisible();
            Invalidate();
            Perform(CM_TEXTCHANGED, 0, 0);
            NotifyChanged();
            return 1;
        case EM_CANUNDO: return CanUndo() ? 1 : 0;
        case EM_EMPTYUNDOBUFFER: buffer_.ClearUndo(); return 0;
        case EM_GETMODIFY: return Modified() ? 1 : 0;
        case EM_SETMODIFY: SetModified(m.WParam != 0); return 0;
        // Limits above the int range are clamped to its maximum.
        case EM_LIMITTEXT: buffer_.SetMaxLength(static_cast<int>(std::min<WPARAM>(m.WParam, 0x7FFFFFFF))); return 0;
        // A limit of 0 means none, and 0x7FFFFFFE is reported for it.
        case EM_GETLIMITTEXT: return MaxLength() > 0 ? MaxLength() : 0x7FFFFFFE;
        case EM_SETREADONLY:
            buffer_.SetReadOnly(m.WParam != 0);
            if (HandleAllocated()) {
                std::uint32_t st = GetWindowLong(WindowHandle(), GWL_STYLE);
                // The style bit is kept in step so that ApplyStyleBits and EM_GETRECT users see
                // the same state after the window is remade.
                SetWindowLong(WindowHandle(), GWL_STYLE, buffer_.ReadOnly() ? st | ES_READONLY : st & ~ES_READONLY);
            }
            return 1;
        case EM_SETPASSWORDCHAR:
            buffer_.SetPasswordChar(static_cast<char>(m.WParam & 0xFF));
            EnsureCaretVisible();
            Invalidate();
            return 0;
        // The unsigned cast keeps a character above 127 from coming back negative.
        case EM_GETPASSWORDCHAR: return static_cast<unsigned char>(PasswordChar());
        case EM_GETRECT:
            if (m.LParam) *reinterpret_cast<TRect*>(m.LParam) = EditRect();
            return 0;
        case EM_SETRECT:
        case EM_SETRECTNP:
            if (m.LParam) {
                s.hasFormatRect = true;
                // The rect is copied, so the caller's TRect need not outlive the message. A null
                // LParam goes back to the client rect with margins.
                s.formatRect = *reinterpret_cast<const TRect*>(m.LParam);
            } else {
                s.hasFormatRect = false;
            }
            EnsureCaretVisible();
            // EM_SETRECTNP changes the rect without repainting.
            if (m.Msg == EM_SETRECT) Invalidate();
            return 0;
        case EM_SCROLLCARET:
            EnsureCaretVisible();
            Invalidate();
            return 1;
        case EM_SETMARGINS:
            // The left margin comes from the low word and the right from the high word, each only
            // when its flag is set.
            if (m.WParam & EC_LEFTMARGIN) s.leftMargin = LoWord(static_cast<std::uintptr_t>(m.LParam));
            if (m.WParam & EC_RIGHTMARGIN) s.rightMargin = HiWord(static_cast<std::uintptr_t>(m.LParam));
            EnsureCaretVisible();
            Invalidate();
            return 0;
        case EM_GETMARGINS: return static_cast<LRESULT>(MakeWParam(s.leftMargin, s.rightMargin));
        // There is only one line, so the first visible line is always 0.
        case EM_GETFIRSTVISIBLELINE: return 0;
        default: break;
    }
    // Everything not handled above, and every case that breaks, reaches the base class.
    return TWinControl::DefWndProc(m);
}

}  // namespace menvaro
