/*
 * A calculator control whose keypad is loaded from its form resource, plus a drop-down variant of
 * it and a helper that routes an edit's messages to that drop-down. Button clicks map each
 * button's Tag to a key, and they join keyboard input in ProcessKey. ProcessKey is a state machine
 * over status_ (result, entering or error), the pending operator_ and accumulator_, and it uses
 * the TextBox caption as the operand being typed. TPopupCalculatorEx makes the window a top-level
 * popup and draws its own border in the non-client area. It closes through an IDropDownEditorOwner
 * on Cancel, Esc, or Enter once no operation is pending. ForwardToDroppedCalculator is called from
 * the owning edit's message handler, so that keys typed in the edit reach the calculator and a
 * loss of focus closes it.
 */
#include "edit/CalculatorEx.h"

#include <cmath>

#include "base/FloatFormat.h"
#include "base/FormatSettings.h"
#include "base/NumberText.h"
#include "base/ScopeGuard.h"
#include "base/Strings.h"
#include "classes/ClassBuilder.h"
#include "classes/Filer.h"
#include "classes/FormReader.h"
#include "classes/FormResources.h"
#include "classes/Setters.h"
#include "ui/Clipboard.h"
#include "ui/Forms.h"

namespace menvaro {

MENVARO_CLASS_INFO(TCalculatorEx) {
    c.Prop("BorderStyle", &TCalculatorEx::BorderStyle, &TCalculatorEx::SetBorderStyle).Default(bsNone);
    c.Prop("ClientHeight", &TCalculatorEx::ClientHeightProp, &TCalculatorEx::SetClientHeightProp);
    c.Prop("ClientWidth", &TCalculatorEx::ClientWidthProp, &TCalculatorEx::SetClientWidthProp);
    c.Prop("OldCreateOrder", &TCalculatorEx::OldCreateOrder, &TCalculatorEx::OldCreateOrder).Default(false);
    c.Prop("PixelsPerInch", &TCalculatorEx::PixelsPerInch, &TCalculatorEx::SetPixelsPerInch);
    MENVARO_PUBLISHED_FIELDS(Panel1, TextBox, SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5,
                             SpeedButton6, SpeedButton7, SpeedButton8, SpeedButton9, SpeedButton10, SpeedButton11,
                             SpeedButton12, SpeedButton13, SpeedButton14, SpeedButton15, SpeedButton16, SpeedButton18,
                             SpeedButton19, SpeedButton20, SpeedButton22, SpeedButton23, SpeedButton24, spEqual)
    MENVARO_PUBLISHED_METHODS(SpeedButtonClick)
}

MENVARO_CLASS_INFO(TPopupCalculatorEx) {}

namespace {

// The key each button's Tag sends.
constexpr char kKeysOfTags[] = {0,   '7', '8', '9', '/', 'S', 'C', '4', '5', '6', '*', '%',
                                'A', '1', '2', '3', '-', 'R', 8,   '0', 'I', '.', '+', '='};

constexpr char kError[] = "Error";
constexpr char kOk[] = "Ok";

bool IsFourFunction(char op) { return op == '+' || op == '-' || op == '*' || op == '/'; }

}  // namespace

TCalculatorEx::TCalculatorEx(TComponent* owner) : TCustomControl(owner) {
    // Without a Screen the scale falls back to 96; SetPixelsPerInch keeps this value over a zero
    // read while loading.
    scale_.PixelsPerInch = Screen ? Screen->PixelsPerInch() : 96;
}

void TCalculatorEx::AfterConstruction() {
    TCustomControl::AfterConstruction();
    // The keypad and display come only from the resource, so a missing resource throws rather than
    // leaving a control with no buttons.
    if (!InitInheritedComponent(this, TCustomControl::StaticClass()))
        throw EResNotFound("Resource TCALCULATOREX not found");
    // Every TSpeedButtonEx child, not only the keys listed as published fields, gets the glyph
    // style and is made active.
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* key = dynamic_cast<TSpeedButtonEx*>(Controls(i))) {
            key->SetStyle(ebsGlyphEx);
            key->SetActive(true);
        }
    // With AutoSize on, the size comes from CanAutoSize, which uses the design client size rather
    // than the current one.
    SetAutoSize(true);
}

// Tags outside the table give key 0, which ProcessKey treats as no key; for example, tag -1 or tag
// 24 does nothing except refresh the OK caption.
char TCalculatorEx::KeyOfTag(std::int64_t tag) {
    if (tag < 0 || tag >= static_cast<std::int64_t>(sizeof kKeysOfTags)) return 0;
    return kKeysOfTags[tag];
}

void TCalculatorEx::SpeedButtonClick(TObject* Sender) {
    if (auto* key = dynamic_cast<TComponent*>(Sender)) ProcessKey(KeyOfTag(key->Tag()));
}

// ------------------------------------------------------ window and size

void TCalculatorEx::SetBorderStyle(TBorderStyle s) {
    // Every style other than bsNone becomes bsSingle; Change returns false when the value is
    // unchanged, so the window is recreated only on a real change.
    if (s != bsNone) s = bsSingle;
    if (!Change(borderStyle_, s)) return;
    RecreateWnd();
    AdjustSize();
}

void TCalculatorEx::SetClientWidthProp(int v) {
    // While reading, the value only goes into scale_ for ApplyDesignScale, because resizing at
    // this point would be undone by scaling.
    if (ComponentState().Contains(csReading))
        scale_.ClientWidth = v;
    else
        SetClientWidth(v);
}

void TCalculatorEx::SetClientHeightProp(int v) {
    if (ComponentState().Contains(csReading))
        scale_.ClientHeight = v;
    else
        SetClientHeight(v);
}

void TCalculatorEx::SetPixelsPerInch(int v) {
    // Zero is accepted but 1 to 35 and any negative value throw; for example, -5 fails the v < 36
    // test.
    if (v != 0 && v < 36) throw EInvalidOperation("Invalid PixelsPerInch value " + std::to_string(v));
    // While loading only over a value already there (the screen's).
    if (!ComponentState().Contains(csLoading) || scale_.PixelsPerInch != 0) scale_.PixelsPerInch = v;
}

void TCalculatorEx::ReadState(TComponentReader& reader) {
    DisableAlign();
    // The guard re-enables alignment even if reading throws.
    ScopeGuard aligned([this] { EnableAlign(); });
    // These fields are reset so that a resource lacking any of them scales from zeros instead of
    // values left over from an earlier read.
    scale_.ClientWidth = scale_.ClientHeight = scale_.TextHeight = 0;
    TCustomControl::ReadState(reader);
    ApplyDesignScale(*this, scale_);
}

void TCalculatorEx::DefineProperties(TFiler& filer) {
    TCustomControl::DefineProperties(filer);
    // There is no writer, so TextHeight is only read from a resource and never stored back.
    filer.DefineProperty(
        "TextHeight", [this](TReader& r) { scale_.TextHeight = static_cast<int>(r.ReadInteger()); }, nullptr, false);
}

void TCalculatorEx::CreateParams(TCreateParams& p) {
    TCustomControl::CreateParams(p);
    // A single border is a sunken client edge under Ctl3D and a plain WS_BORDER otherwise.
    if (borderStyle_ == bsSingle) {
        if (Ctl3D())
            p.ExStyle |= WS_EX_CLIENTEDGE;
        else
            p.Style |= WS_BORDER;
    }
}

// The control builds the params it would create its window with, ignores scroll bars, and returns
// the frame's left plus right inset.
int TCalculatorEx::BorderExtent() {
    TCreateParams p;
    CreateParams(p);
    const TRect in = WindowFrameInsets(p.Style & ~(WS_VSCROLL | WS_HSCROLL), p.ExStyle, p.Parent == 0);
    return in.Left + in.Right;
}

bool TCalculatorEx::CanAutoSize(int& width, int& height) {
    // Both axes use the horizontal frame extent; for example, ClientWidth 200 with 2-pixel insets
    // gives width 204.
    width = BorderExtent() + scale_.ClientWidth;
    height = BorderExtent() + scale_.ClientHeight;
    return true;
}

void TCalculatorEx::Paint() {
    TCanvas& c = *Canvas();
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(Color());
    c.FillRect(ClientRect());
}

// ---------------------------------------------------------------- display

const std::string& TCalculatorEx::DisplayText() const {
    // A static empty string keeps the returned reference valid when there is no TextBox.
    static const std::string none;
    return TextBox ? TextBox->Caption() : none;
}

void TCalculatorEx::SetDisplay(const std::string& text) {
    if (TextBox) TextBox->SetCaption(text);
}

double TCalculatorEx::DisplayValue() {
    // In the error state the text "Error" is never parsed; the method yields 0, and callers test
    // status_ after calling it.
    if (status_ == calcError) return 0;
    double v = 0;
    // Text that is not a number, or that parses to an infinite value, switches to the error state,
    // so every caller must recheck status_ before using the 0.
    if (!TryStrToFloat(Trim(DisplayText()), v) || !std::isfinite(v)) {
        SetError();
        return 0;
    }
    return v;
}

void TCalculatorEx::ShowValue(double value) {
    // Never "INF" or "NAN" on the display.
    if (!std::isfinite(value)) {
        SetError();
        return;
    }
    // The general format with 15 significant digits keeps the text short enough to parse back
    // through DisplayValue.
    SetDisplay(FloatToStrF(value, ffGeneral, 15, 0));
}

void TCalculatorEx::SetError() {
    status_ = calcError;
    SetDisplay(kError);
}

// Setting operator_ to '=' means the next operator key computes nothing, and the display value
// simply becomes the accumulator.
void TCalculatorEx::Clear() {
    status_ = calcResult;
    ShowValue(0);
    operator_ = '=';
    accumulator_ = 0;
}

// After a result, the first digit or separator starts from "0", so typed input replaces the result
// instead of extending it.
void TCalculatorEx::BeginEntry() {
    if (status_ != calcResult) return;
    status_ = calcEntering;
    SetDisplay("0");
}

void TCalculatorEx::RefreshOkButton() {
    if (!spEqual) return;
    // A pending operation with its second operand being typed: "=" computes.
    spEqual->SetCaption(status_ == calcEntering && IsFourFunction(operator_) ? "=" : kOk);
}

void TCalculatorEx::Paste() {
    const std::string text = Clipboard().AsText();
    if (text.empty()) return;
    // Text that is no finite number raises; the display stays as it was.
    const double v = StrToFloat(Trim(text));
    ShowValue(v);
}

// ------------------------------------------------------------------- keys

void TCalculatorEx::ProcessKey(char key) {
    // Lowercase letters are folded to uppercase, so 'c' clears just as 'C' does.
    auto k = static_cast<unsigned char>(key);
    if (k >= 'a' && k <= 'z') k = static_cast<unsigned char>(k - 'a' + 'A');
    // In the error state every key except 'C' is dropped, Esc included; only 'C' clears the error.
    if (status_ == calcError && k != 'C') k = 0;
    const char sep = FormatSettings().DecimalSeparator;
    // A comma, a period and the locale separator all add the locale separator, and only once per
    // number.
    if (k == ',' || k == '.' || k == static_cast<unsigned char>(sep)) {
        BeginEntry();
        const std::string& t = DisplayText();
        // An exponent takes no decimals: "1E20." would not read back.
        if (t.find('E') == std::string::npos && t.find(sep) == std::string::npos) SetDisplay(t + sep);
        return;
    }
    switch (k) {
        // Key 3 copies the display to the clipboard and key 22 pastes from it;
        // ForwardToDroppedCalculator passes these through as WM_CHAR.
        case 3: Clipboard().SetAsText(DisplayText()); break;
        case 22: Paste(); break;
        case 27:
        case 'C': Clear(); break;
        case 8: {
            BeginEntry();
            const std::string t = DisplayText();
            // A single character, a minus followed by one digit, or any exponent text resets to
            // "0"; for example, "-7" becomes "0" and "123" becomes "12".
            if (t.size() <= 1 || (t.size() == 2 && t[0] == '-') || t.find('E') != std::string::npos)
                SetDisplay("0");
            else
                SetDisplay(t.substr(0, t.size() - 1));
            break;
        }
        case 'I': {
            // Negation leaves status_ as it is, so a number still being typed can be negated and
            // typed on.
            const double v = DisplayValue();
            if (status_ != calcError) ShowValue(-v);
            break;
        }
        case 'R':
        case 'S': {
            // Setting the result state makes the next digit begin a new entry; a zero reciprocal
            // or a negative square root leads to the error state.
            if (status_ != calcResult && status_ != calcEntering) break;
            status_ = calcResult;
            const double v = DisplayValue();
            if (status_ == calcError) break;
            if (k == 'R') {
                if (v == 0)
                    SetError();
                else
                    ShowValue(1 / v);
            } else if (v < 0) {
                SetError();
            } else {
                ShowValue(std::sqrt(v));
            }
            break;
        }
        case 13:
        case '%':
        case '*':
        case '+':
        case '-':
        case '/':
        case '=': {
            // The pending operation is applied only while a second operand is being typed, so
            // pressing two operators in a row just replaces the first one.
            if (status_ == calcEntering) {
                status_ = calcResult;
                double operand = DisplayValue();
                if (status_ != calcError) {
                    // With * or / the percent is a fraction; with + or - it is a share of the
                    // accumulator. For example, accumulator 200, '+', then typing 10 and '%' gives
                    // operand 20 and a display of 220.
                    if (k == '%') {
                        if (operator_ == '*' || operator_ == '/')
                            operand = operand / 100;
                        else if (operator_ == '+' || operator_ == '-')
                            operand = accumulator_ * operand / 100;
                    }
                    switch (operator_) {
                        case '+': ShowValue(accumulator_ + operand); break;
                        case '-': ShowValue(accumulator_ - operand); break;
                        case '*': ShowValue(accumulator_ * operand); break;
                        case '/':
                            if (operand == 0)
                                SetError();
                            else
                                ShowValue(accumulator_ / operand);
                            break;
                        default: break;
                    }
                }
            }
            // Any of these keys becomes the pending operator, including '=', '%' and 13, which the
            // inner switch later skips; the accumulator takes the display value, or 0 in the error
            // state.
            operator_ = static_cast<char>(k);
            accumulator_ = DisplayValue();
            break;
        }
        default:
            if (k >= '0' && k <= '9') {
                BeginEntry();
                std::string t = DisplayText();
                if (t == "0") t.clear();
                if (t.find('E') == std::string::npos) {
                    // Input is capped at 15 characters, or 16 when a leading minus is present;
                    // text with an exponent takes no more digits.
                    const std::size_t limit = !t.empty() && t[0] == '-' ? 16 : 15;
                    if (t.size() < limit) t += static_cast<char>(k);
                }
                // Typing "0" on "0" leaves the display at "0" instead of "00".
                SetDisplay(t.empty() ? std::string("0") : t);
            }
            break;
    }
    RefreshOkButton();
}

void TCalculatorEx::KeyPress(char& key) {
    TCustomControl::KeyPress(key);
    ProcessKey(key);
}

bool TCalculatorEx::Wheel(double step) {
    // In the error state the method returns false, so the wheel event is not consumed; otherwise
    // it adds ±1 to the display value.
    if (status_ == calcError) return false;
    const double v = DisplayValue();
    if (status_ != calcError) ShowValue(v + step);
    return true;
}

bool TCalculatorEx::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    // The base handler goes first, and the wheel changes the value only when the base does not
    // handle the event.
    return TCustomControl::DoMouseWheelDown(shift, mousePos) || Wheel(-1);
}

bool TCalculatorEx::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    return TCustomControl::DoMouseWheelUp(shift, mousePos) || Wheel(1);
}

// ============================================================== drop-down

TPopupCalculatorEx::TPopupCalculatorEx(TComponent* owner) : TCalculatorEx(owner) {
    SetControlStyle(ControlStyle() + csReplicatable);
    SetParentCtl3D(false);
    SetCtl3D(true);
    SetTabStop(false);
    // The 2 pixels per side match the two frames PaintBorder draws when Ctl3D is on.
    borderWidth_ = Ctl3D() ? 2 : 0;
}

bool TPopupCalculatorEx::QueryInterface(const TGUID& iid, void*& obj) {
    if (iid == IDropDownValueEditor::IID) {
        obj = static_cast<IDropDownValueEditor*>(this);
        return true;
    }
    return false;
}

// Closing is allowed only while the caption reads "Ok", that is, when no operation is waiting on a
// typed operand.
bool TPopupCalculatorEx::ReadyToClose() { return spEqual && spEqual->Caption() == kOk; }

Variant TPopupCalculatorEx::GetValue() {
    const double v = DisplayValue();
    // A display that fails to parse gives an error variant rather than 0.
    if (Status() == calcError) return VarAsError(0xFFFFFFFF);
    return Variant(v);
}

void TPopupCalculatorEx::SetFlat(bool value) {
    if (!Change(flat_, value)) return;
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* key = dynamic_cast<TSpeedButtonEx*>(Controls(i))) key->SetFlat(value);
}

// Clear runs first so that an earlier pending operation cannot combine with the new value.
void TPopupCalculatorEx::SetValue(const Variant& value) {
    Clear();
    ShowValue(value.AsDouble());
    RefreshOkButton();
}

void TPopupCalculatorEx::CloseThroughOwner(bool accept) {
    // When the owner does not support IDropDownEditorOwner, nothing closes.
    if (auto* owner = Supports<IDropDownEditorOwner>(Owner())) owner->CloseUp(accept);
}

void TPopupCalculatorEx::ProcessKey(char key) {
    const auto k = static_cast<unsigned char>(key);
    // The Cancel key leaves as Esc does, whatever the display shows.
    if (k == 'A' || k == 'a') {
        CloseThroughOwner(false);
        return;
    }
    // Enter, "=" and the "Ok" key hand a finished value over.
    if ((k == 13 || k == '=') && ReadyToClose()) {
        CloseThroughOwner(true);
        return;
    }
    TCalculatorEx::ProcessKey(key);
}

void TPopupCalculatorEx::KeyDown(std::uint16_t& key, TShiftState shift) {
    TCalculatorEx::KeyDown(key, shift);
    if (key == VK_ESCAPE) {
        CloseThroughOwner(false);
        // The key is cleared so that no later handler acts on the Esc as well.
        key = 0;
    }
}

void TPopupCalculatorEx::CreateParams(TCreateParams& p) {
    TCalculatorEx::CreateParams(p);
    // Made as a child of its edit, then turned top-level (CreateWnd).
    p.Style = (p.Style & ~WS_CHILD) | WS_POPUP;
    if (!Ctl3D()) p.Style |= WS_BORDER;
    // The extended style is replaced outright, dropping any client edge the base class set.
    p.ExStyle = WS_EX_TOOLWINDOW;
    p.ClassStyle |= CS_SAVEBITS;
}

void TPopupCalculatorEx::CreateWnd() {
    TCalculatorEx::CreateWnd();
    MakeTopLevelWindow(*this);
}

bool TPopupCalculatorEx::CanAutoSize(int& width, int& height) {
    TCalculatorEx::CanAutoSize(width, height);
    // The border is added on each side, matching the client area that WM_NCCALCSIZE takes away.
    width += 2 * borderWidth_;
    height += 2 * borderWidth_;
    return true;
}

void TPopupCalculatorEx::PaintBorder() {
    if (!Ctl3D() || !HandleAllocated()) return;
    // The window DC covers the non-client area, where the method draws a dark frame and then a
    // raised inner edge, 2 pixels in all.
    HDC dc = GetWindowDC(WindowHandle());
    if (!dc) return;
    ScopeGuard release([&] { ReleaseDC(WindowHandle(), dc); });
    TRect window;
    GetWindowRect(WindowHandle(), window);
    TRect r = Bounds(0, 0, window.Width(), window.Height());
    dc->Brush().SetStyle(bsSolid);
    dc->Brush().SetColor(cl3DDkShadow);
    dc->FrameRect(r);
    r = InflateRect(r, -1, -1);
    dc->DrawEdge(r, BDR_RAISEDINNER, BF_RECT);
}

void TPopupCalculatorEx::Dispatch(TMessage& m) {
    switch (m.Msg) {
        // Mouse clicks do not activate the popup, so the edit keeps the focus while the keypad is
        // used.
        case WM_MOUSEACTIVATE: m.Result = MA_NOACTIVATE; return;
        case WM_GETDLGCODE:
            TCalculatorEx::Dispatch(m);
            m.Result |= DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
            return;
        case WM_NCCALCSIZE:
            TCalculatorEx::Dispatch(m);
            // The client rectangle shrinks by borderWidth_ on each side, leaving room for the
            // frame PaintBorder draws.
            if (auto* r = reinterpret_cast<TRect*>(m.LParam)) *r = InflateRect(*r, -borderWidth_, -borderWidth_);
            return;
        case WM_NCPAINT:
            TCalculatorEx::Dispatch(m);
            PaintBorder();
            return;
        case CM_WANTSPECIALKEY:
            // Return accepts and Esc cancels here without checking ReadyToClose.
            if (m.WParam == VK_RETURN || m.WParam == VK_ESCAPE) {
                CloseThroughOwner(m.WParam == VK_RETURN);
                m.Result = 1;
                return;
            }
            break;
        case MSG_EDIT_POPUP: CloseThroughOwner(false); return;
        case CM_CTL3DCHANGED:
            // The width is updated before the window is recreated so that the new WM_NCCALCSIZE
            // uses it; AdjustSize then applies the new border width.
            borderWidth_ = Ctl3D() ? 2 : 0;
            RecreateWnd();
            TCalculatorEx::Dispatch(m);
            AdjustSize();
            return;
        default: break;
    }
    TCalculatorEx::Dispatch(m);
}

bool ForwardToDroppedCalculator(TWinControl& edit, IDropDownEditorOwner& owner, TPopupCalculatorEx& calculator,
                                TMessage& m, const std::function<void(TMessage&)>& inherited) {
    const bool key = m.Msg == WM_KEYDOWN || m.Msg == WM_CHAR || m.Msg == WM_SYSKEYDOWN;
    // Backspace, Ctrl+C and Ctrl+V work the calculator, not the hidden text.
    const bool calcChar = m.Msg == WM_CHAR && (m.WParam == 8 || m.WParam == 3 || m.WParam == 22);
    const bool back = m.Msg == WM_KEYDOWN && m.WParam == VK_BACK;
    // Printable keys, Return, backspace and the two clipboard control characters go to the
    // calculator, and its result becomes the edit's result.
    if (calcChar || back || (key && (m.WParam == VK_RETURN || (m.WParam >= 32 && m.WParam <= 126)))) {
        m.Result = SendMessage(calculator.WindowHandle(), m.Msg, m.WParam, m.LParam);
        return true;
    }
    switch (m.Msg) {
        case CM_WANTSPECIALKEY:
            // The edit claims Return and Esc as keys it wants, so these keys are not taken by the
            // form while the calculator is open.
            if (m.WParam == VK_RETURN || m.WParam == VK_ESCAPE) {
                m.Result = 1;
                return true;
            }
            return false;
        case WM_KILLFOCUS:
            // Focus moving anywhere except into the calculator closes it without accepting; the
            // function returns false so that the edit still handles the message.
            if (static_cast<HWND>(m.WParam) != calculator.WindowHandle()) owner.CloseUp(false);
            return false;
        case CM_MOUSEWHEEL:
            if (calculator.Perform(CM_MOUSEWHEEL, m.WParam, m.LParam)) {
                m.Result = 1;
                return true;
            }
            return false;
        case CM_CANCELMODE: {
            // The inherited handler runs first; a null sender, the edit itself, or a control
            // outside both the edit and the calculator closes the drop-down.
            inherited(m);
            auto* sender = reinterpret_cast<TControl*>(m.LParam);
            const bool inside = sender && (sender == &calculator || calculator.ContainsControl(sender) ||
                                           (sender != &edit && edit.ContainsControl(sender)));
            if (!inside) owner.CloseUp(false);
            return true;
        }
        default: return false;
    }
}

}  // namespace menvaro
