/*
 * Hosts a calculator popup under an edit: DropDown seeds it from the text and shows it, WndProc
 * hands messages to it while it is open, and CloseUp hides it and, when accepted, writes its value
 * back as text. The dropped_ flag guards both DropDown and CloseUp, so repeated calls do nothing,
 * and Closes and LastAccepted record each close.
 */
#include "DropDownHost.h"

#include "base/NumberText.h"
#include "classes/ClassBuilder.h"

namespace menvaro {

MENVARO_CLASS_INFO(TDropDownHost) {}

TDropDownHost::TDropDownHost(TComponent* owner) : TEdit(owner) {}

TPopupCalculatorEx* TDropDownHost::Calculator() {
    // The popup is created hidden on the first call; later calls return the same popup.
    if (!calculator_) {
        calculator_ = Create<TPopupCalculatorEx>(this);
        calculator_->SetVisible(false);
        calculator_->SetParent(this);
    }
    return calculator_;
}

bool TDropDownHost::QueryInterface(const TGUID& iid, void*& obj) {
    if (iid == IDropDownEditorOwner::IID) {
        obj = static_cast<IDropDownEditorOwner*>(this);
        return true;
    }
    return false;
}

void TDropDownHost::DropDown() {
    if (dropped_) return;
    if (CanFocus()) SetFocus();
    TPopupCalculatorEx* calculator = Calculator();
    IDropDownValueEditor* editor = Supports<IDropDownValueEditor>(calculator);
    double v = 0;
    // Text that does not parse as a number, such as empty text, seeds the calculator with 0.
    editor->SetValue(TryStrToFloat(Text(), v) ? Variant(v) : Variant(0));
    editor->SetFlat(true);
    const TPoint at = PlacePopupUnder(this, calculator, taLeftJustify);
    calculator->SetBounds(at.X, at.Y, calculator->Width(), calculator->Height());
    calculator->SetVisible(true);
    dropped_ = true;
}

void TDropDownHost::CloseUp(bool accept) {
    if (!dropped_) return;
    // The flag is cleared before capture is cancelled, so a CloseUp re-entered from WM_CANCELMODE
    // returns at once.
    dropped_ = false;
    if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE);
    calculator_->SetVisible(false);
    ++Closes;
    LastAccepted = accept;
    if (!accept) return;
    const Variant value = Supports<IDropDownValueEditor>(calculator_)->GetValue();
    // An error value leaves the text unchanged.
    if (!value.IsError()) SetText(FloatToStr(value.AsDouble()));
}

void TDropDownHost::WndProc(TMessage& m) {
    if (dropped_ && calculator_ && calculator_->HandleAllocated() &&
        ForwardToDroppedCalculator(*this, *this, *calculator_, m,
                                   [this](TMessage& message) { TEdit::WndProc(message); }))
        return;
    TEdit::WndProc(m);
}

void TDropDownHost::KeyDown(std::uint16_t& key, TShiftState shift) {
    TEdit::KeyDown(key, shift);
    // Only Down with Alt alone opens the popup; setting the key to 0 stops further handling of it.
    if (key == VK_DOWN && shift == TShiftState{ssAlt}) {
        DropDown();
        key = 0;
    }
}

void TDropDownHost::KeyPress(char& key) {
    if (dropped_ && key == 27) {
        CloseUp(false);
        key = 0;
        return;
    }
    TEdit::KeyPress(key);
}

}  // namespace menvaro
