/*
 * A data-aware edit with drop-down buttons, an optional image and a list of recently entered
 * texts, plus a number edit built on it. TFieldDataLinkEx either follows a field of a data set or,
 * with no data source and no field name, keeps its own value; its callbacks tie it to the edit.
 * OnDataChange reaches RefreshFromField, OnUpdateData reaches CommitEdit, which writes back
 * through WriteToLink, and OnEditingChange and OnActiveChange update the read-only state and the
 * buttons. The free number-text helpers normalise, classify, group and clamp typed numbers for
 * TCustomDBNumberEditEx. That edit keeps value_ as its value, regroups and reparses the text on
 * each change, and moves the value to and from a TPopupCalculatorEx in ShowPopup and CloseUp.
 */
#include "edit/DBCtrlsEx.h"

#include <algorithm>
#include <climits>
#include <cctype>
#include <cmath>
#include <string_view>

#include "base/Currency.h"
#include "base/FloatFormat.h"
#include "base/FormatSettings.h"
#include "base/NumberText.h"
#include "base/ScopeGuard.h"
#include "base/Strings.h"
#include "classes/ClassBuilder.h"
#include "classes/Filer.h"
#include "classes/Setters.h"
#include "data/DBErrors.h"
#include "data/Field.h"

namespace menvaro {

// ============================================================= data link

TFieldDataLinkEx::TFieldDataLinkEx() { SetVisualControl(true); }

// Active when the link holds its own value, or when the underlying link is active and a field has
// been resolved for it.
bool TFieldDataLinkEx::LinkActive() const { return dataIndependent_ || (Active() && Field() != nullptr); }

// A data-independent link counts as modifiable whatever its ReadOnly is; Edit checks ReadOnly on
// that path itself.
bool TFieldDataLinkEx::CanModify() const { return (Field() && Field()->CanModify()) || dataIndependent_; }

void TFieldDataLinkEx::SetDataSource(TDataSource* source) {
    // Setting the same source again returns before the independent mode is worked out anew.
    if (source == DataSource()) return;
    TDataLink::SetDataSource(source);
    // Independence depends on the source being null, so it is recomputed after every real change
    // of source.
    UpdateDataIndependent();
}

void TFieldDataLinkEx::SetFieldName(const std::string& name) {
    // An unchanged name skips both the field lookup and the mode check.
    if (name == fieldName_) return;
    fieldName_ = name;
    // The field is resolved before independence is recomputed, so a name with no matching field
    // raises through UpdateField when a control is attached.
    UpdateField();
    UpdateDataIndependent();
}

bool TFieldDataLinkEx::Edit() {
    // Without a data source the editing state lives here. The first call while not editing and not
    // read-only starts editing, clears modified_ and fires OnEditingChange; later calls change
    // nothing.
    if (dataIndependent_) {
        if (!editing_ && !ReadOnly()) {
            editing_ = true;
            modified_ = false;
            if (OnEditingChange) OnEditingChange(nullptr);
        }
    } else if (CanModify()) {
        // Bound links pass the request on only when the field can be modified; the result is
        // editing_ as it stands afterwards.
        TDataLink::Edit();
    }
    return editing_;
}

void TFieldDataLinkEx::NoField() const {
    const TComponent* control = Control;
    // The message names the missing field, or says there is none when fieldName_ is empty; the
    // control's name goes with it, or an empty string with no control.
    DatabaseError(fieldName_.empty() ? std::string("No field to write to") : "Field '" + fieldName_ + "' not found",
                  control ? control->Name() : std::string());
}

void TFieldDataLinkEx::SetText(const std::string& s) {
    // A data-independent link stores the text as a string variant, and RecordChanged runs
    // OnDataChange so the control shows it again.
    if (dataIndependent_) {
        value_ = Variant(s);
        RecordChanged(nullptr);
        return;
    }
    TField* f = Field();
    if (!f) NoField();
    // Memo fields take the text raw through SetAsString; other fields go through the field's own
    // text conversion.
    if (f->DataType() == TFieldType::ftMemo)
        f->SetAsString(s);
    else
        f->SetText(s);
}

void TFieldDataLinkEx::SetValue(const Variant& v) {
    // As SetText, but the variant is kept as given instead of as a string.
    if (dataIndependent_) {
        value_ = v;
        RecordChanged(nullptr);
        return;
    }
    TField* f = Field();
    if (!f) NoField();
    f->SetValue(v);
}

void TFieldDataLinkEx::ActiveChanged() {
    // The field is looked up again before listeners hear of the change, so OnActiveChange sees the
    // new field.
    UpdateField();
    if (OnActiveChange) OnActiveChange(nullptr);
}

// The control counts as editing only while the data set edits and this field can take the change.
void TFieldDataLinkEx::EditingChanged() { SetEditing(TDataLink::Editing() && CanModify()); }

void TFieldDataLinkEx::FocusControl(TField*& field) {
    // Only a request for this link's own field is taken, and only by a window control that can
    // take the focus; clearing `field` tells the caller it was taken.
    if (!field || field != Field()) return;
    auto* control = dynamic_cast<TWinControl*>(Control);
    if (!control || !control->CanFocus()) return;
    field = nullptr;
    control->SetFocus();
}

void TFieldDataLinkEx::LayoutChanged() { UpdateField(); }

void TFieldDataLinkEx::RecordChanged(TField* field) {
    // A null field means the whole record changed; a change to some other field is ignored.
    if (field && field != Field()) return;
    if (OnDataChange) OnDataChange(nullptr);
    // Modified is cleared after OnDataChange, so text the handler puts in the control does not
    // count as an edit.
    modified_ = false;
}

void TFieldDataLinkEx::UpdateData() {
    // Without a source the handler runs only when something was typed, and the edit ends either
    // way.
    if (dataIndependent_) {
        if (modified_ && OnUpdateData) OnUpdateData(nullptr);
        editing_ = false;
        modified_ = false;
        return;
    }
    // Bound links write nothing when unmodified, and call the handler only while a field is
    // resolved.
    if (!modified_) return;
    if (Field() && OnUpdateData) OnUpdateData(nullptr);
    modified_ = false;
}

void TFieldDataLinkEx::UpdateDataIndependent() {
    // Independent exactly when there is neither a data source nor a field name; for example,
    // clearing DataField on an edit with no DataSource switches it on.
    const bool now = DataSource() == nullptr && fieldName_.empty();
    if (now == dataIndependent_) return;
    dataIndependent_ = now;
    // A switch either way drops the stored value, so a value kept from a former independent spell
    // never reappears.
    value_ = Null;
    LayoutChanged();
    // Entering independence refreshes the control right away so it shows the (now Null) own value.
    if (now) RecordChanged(nullptr);
}

void TFieldDataLinkEx::UpdateField() {
    std::vector<TField*> list;
    // An inactive link or an empty name leaves the list empty, which unbinds the control.
    if (Active() && !fieldName_.empty()) {
        TDataSet* ds = DataSet();
        // With a control attached a missing field raises an error naming the control; without one
        // FieldByName does the lookup.
        if (Control) {
            TField* f = ds ? ds->FindField(fieldName_) : nullptr;
            if (!f) DatabaseError("Field '" + fieldName_ + "' not found", Control->Name());
            list.push_back(f);
        } else if (ds) {
            list.push_back(&ds->FieldByName(fieldName_));
        }
    }
    SetFields(std::move(list));
}

void TFieldDataLinkEx::SetFields(std::vector<TField*> fields) {
    fields_ = std::move(fields);
    // The editing state and the display are recomputed for the new field list, in that order.
    EditingChanged();
    RecordChanged(nullptr);
    // Right-to-left reading has no meaning on this platform: nothing to re-create.
}

void TFieldDataLinkEx::SetEditing(bool value) {
    // Modified is cleared on every real switch, so text typed in one editing spell is not carried
    // into the next.
    if (value == editing_) return;
    editing_ = value;
    modified_ = false;
    if (OnEditingChange) OnEditingChange(nullptr);
}

std::string VarToStrSafe(const Variant& v) {
    // Arrays, and conversions that throw a std::exception, give an empty string instead of
    // failing.
    if (v.IsArray()) return {};
    try {
        return VarToStr(v);
    } catch (const std::exception&) {
        return {};
    }
}

// ============================================================ edit image

MENVARO_CLASS_INFO(TEditImageEx) {
    // The image's properties; a Width of 0 makes CreateWnd use the image list's own width.
    c.Prop("ImageIndex", &TEditImageEx::ImageIndex, &TEditImageEx::SetImageIndex).Default(0);
    c.Prop("Images", &TEditImageEx::Images, &TEditImageEx::SetImages);
    c.Prop("UseImageHeight", &TEditImageEx::UseImageHeight, &TEditImageEx::SetUseImageHeight).Default(true);
    c.Prop("Visible", &TEditImageEx::Visible, &TEditImageEx::SetVisible).Default(false);
    c.Prop("Width", &TEditImageEx::Width, &TEditImageEx::SetWidth).Default(0);
}

// The edit owns the image for persistence, so its properties are named through the edit.
TPersistent* TEditImageEx::GetOwner() const { return edit_; }

void TEditImageEx::Changed() {
    // The edit rebuilds its window on MSG_EDIT_POPUP, so CreateWnd works out the image width and
    // the text area again; nothing is sent while the edit is being destroyed.
    if (edit_ && !edit_->ComponentState().Contains(csDestroying)) edit_->Perform(MSG_EDIT_POPUP, 0, 0);
}

void TEditImageEx::SetImageIndex(int v) {
    if (!menvaro::Change(imageIndex_, v)) return;
    // Another index keeps the same width, so a repaint is enough and the window is not rebuilt.
    if (edit_) edit_->Invalidate();
}

void TEditImageEx::SetImages(TCustomImageList* images) {
    if (images == images_) return;
    // The free notification moves from the old list to the new one, so the edit's Notification can
    // drop the pointer when a list is freed.
    if (images_ && edit_) images_->RemoveFreeNotification(edit_);
    images_ = images;
    if (images_ && edit_) images_->FreeNotification(edit_);
    Changed();
}

void TEditImageEx::SetUseImageHeight(bool v) {
    if (Change(useImageHeight_, v)) Changed();
}

void TEditImageEx::SetVisible(bool v) {
    if (Change(visible_, v)) Changed();
}

void TEditImageEx::SetWidth(int v) {
    if (Change(width_, v)) Changed();
}

void TEditImageEx::Assign(const TPersistent* source) {
    // Each property goes through its setter, so every change that alters the layout asks for a
    // rebuild.
    if (auto* other = dynamic_cast<const TEditImageEx*>(source)) {
        SetImages(other->images_);
        SetImageIndex(other->imageIndex_);
        SetVisible(other->visible_);
        SetWidth(other->width_);
        return;
    }
    TPersistent::Assign(source);
}

// ============================================================= edit core

// The inherited ReadOnly is the edit's own: what the program sets, kept
// apart from the inner window's read-only state (UpdateReadOnly).
MENVARO_CLASS_INFO(TCustomDBEditEx) {
    // ReadOnly is published with a default of false.
    c.Prop("ReadOnly", &TCustomDBEditEx::ReadOnly, &TCustomDBEditEx::SetReadOnly).Default(false);
}

TCustomDBEditEx::TCustomDBEditEx(TComponent* owner) : TCustomMaskEdit(owner) {}

void TCustomDBEditEx::AfterConstruction() {
    // The link is created before its callbacks are wired, and UpdateReadOnly runs last because it
    // reads both CanModify and OnUpdateData.
    TCustomMaskEdit::AfterConstruction();
    SetControlStyle(ControlStyle() + csCaptureMouse + csReplicatable);
    dataLink_.reset(CreateDataLink());
    dataLink_->Control = this;
    // A data change refreshes the text first and then the buttons, whose enabled state depends on
    // whether the link is active.
    dataLink_->OnDataChange = [this](TObject*) {
        RefreshFromField();
        UpdateButtonStates();
    };
    dataLink_->OnEditingChange = [this](TObject*) { EditingChange(); };
    dataLink_->OnUpdateData = [this](TObject*) { CommitEdit(); };
    dataLink_->OnActiveChange = [this](TObject*) { ActiveChange(); };
    editButton_.reset(CreateEditButton());
    editButton_->OnInternalChange = [this](TObject*) { ButtonsChanged(); };
    editButtons_.reset(CreateEditButtons());
    editButtons_->OnChange = [this](TEditButtonEx*) { ButtonsChanged(); };
    image_.reset(CreateEditImage());
    // The recent-items list drops down and closes through these two callbacks; the list box itself
    // is only made on its first drop-down.
    mruList_ = std::make_unique<TMRUListEx>(this);
    mruList_->OnDropDown = [this](TObject* s) { ShowMRUList(s); };
    mruList_->OnCloseUp = [this](TObject* s, bool accept) { CloseMRUList(s, accept); };
    UpdateReadOnly();
}

TCustomDBEditEx::~TCustomDBEditEx() {
    // In this order: the image, the buttons, the link, the MRU list.
    image_.reset();
    editButton_.reset();
    editButtons_.reset();
    dataLink_.reset();
    mruList_.reset();
}

bool TCustomDBEditEx::QueryInterface(const TGUID& iid, void*& obj) {
    // Only IDropDownEditorOwner is handed out; any other id returns false and leaves obj
    // untouched.
    if (iid == IDropDownEditorOwner::IID) {
        obj = static_cast<IDropDownEditorOwner*>(this);
        return true;
    }
    return false;
}

// A data-independent link counts as active, so the buttons of an unbound edit still work.
bool TCustomDBEditEx::ButtonsEnabled() { return Enabled() && dataLink_->LinkActive(); }
// The factories return owning raw pointers that the edit keeps in unique_ptrs; subclasses override
// them, as the number edit does with CreateEditButton.
TFieldDataLinkEx* TCustomDBEditEx::CreateDataLink() { return std::make_unique<TFieldDataLinkEx>().release(); }
TEditButtonEx* TCustomDBEditEx::CreateEditButton() { return std::make_unique<TEditButtonEx>(static_cast<TWinControl*>(this)).release(); }

TEditButtonControlEx* TCustomDBEditEx::CreateEditButtonControl() {
    auto* b = Create<TEditButtonControlEx>(this);
    b->SetControlStyle(b->ControlStyle() + csReplicatable);
    // The starting 10 by 17 bounds are only a placeholder; LayoutButtons sets the real size.
    b->SetBounds(0, 0, 10, 17);
    b->SetVisible(true);
    b->SetTransparent(false);
    b->SetParent(this);
    return b;
}

TEditButtonsEx* TCustomDBEditEx::CreateEditButtons() {
    return std::make_unique<TEditButtonsEx>(this, TVisibleEditButtonEx::StaticClass()).release();
}

TEditImageEx* TCustomDBEditEx::CreateEditImage() { return std::make_unique<TEditImageEx>(this).release(); }

TMRUListboxEx* TCustomDBEditEx::CreateMRUListBox() {
    auto* list = Create<TMRUListboxEx>(this);
    list->SetVisible(false);
    list->SetCtl3D(false);
    list->SetParentCtl3D(false);
    list->SetSorted(true);
    list->SetParent(this);
    // A left release inside the list box takes the item and one outside it cancels
    // (MRUListMouseUp).
    list->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { MRUListMouseUp(s, b, sh, x, y); };
    return list;
}

TAlignment TCustomDBEditEx::DefaultAlignment() const { return Field() ? Field()->Alignment() : taLeftJustify; }
std::string TCustomDBEditEx::FieldEditMask() const { return Field() ? Field()->EditMask() : std::string(); }

// Until SetAlignment is called the alignment follows the field, or left without one.
TAlignment TCustomDBEditEx::Alignment() const { return alignmentSet_ ? alignment_ : DefaultAlignment(); }

void TCustomDBEditEx::SetAlignment(TAlignment a) {
    // The first call always goes on, even with the current value, because it is what makes the
    // alignment explicit.
    if (alignmentSet_ && a == alignment_) return;
    alignment_ = a;
    alignmentSet_ = true;
    RecreateWnd();
    Invalidate();
}

void TCustomDBEditEx::SetDataSource(TDataSource* source) {
    // While loading, a data source fixed on the link is not replaced.
    if (dataLink_->DataSourceFixed() && ComponentState().Contains(csLoading)) return;
    dataLink_->SetDataSource(source);
    // The free notification lets Notification clear the source when it is freed.
    if (source) source->FreeNotification(this);
    RefreshFromField();
    UpdateButtonStates();
    Invalidate();
}

void TCustomDBEditEx::SetDataField(const std::string& name) {
    // ResetMaxLength runs before the new field is bound, so a MaxLength taken from the old field's
    // size is dropped.
    if (!ComponentState().Contains(csDesigning)) ResetMaxLength();
    dataLink_->SetFieldName(name);
    UpdateButtonStates();
    Invalidate();
}

void TCustomDBEditEx::SetReadOnly(bool v) {
    // Only a real change updates the window's read-only state.
    if (!menvaro::Change(readOnly_, v)) return;
    EditingChange();
}

void TCustomDBEditEx::SetAutoSize(bool v) {
    if (v == AutoSize()) return;
    TCustomMaskEdit::SetAutoSize(v);
    UpdateFixedHeight();
}

void TCustomDBEditEx::SetPasswordChar(char c) {
    if (c == PasswordChar()) return;
    TCustomMaskEdit::SetPasswordChar(c);
    RecreateWnd();
}

void TCustomDBEditEx::SetFlat(bool v) {
    if (!menvaro::Change(flat_, v)) return;
    // The frame is drawn differently when flat, and the buttons change width and gain spacers, so
    // both are redone.
    RecreateWnd();
    ButtonsChanged();
}

void TCustomDBEditEx::SetAlwaysShowBorder(bool v) {
    if (!menvaro::Change(alwaysShowBorder_, v)) return;
    UpdateBorderState();
}

std::string TCustomDBEditEx::GetDisplayText() const {
    // At design time, with no active link, the component's name is shown.
    if (ComponentState().Contains(csDesigning) && !dataLink_->LinkActive()) return Name();
    // When painting a copy (as a grid replicating the control does) the field's display text is
    // used, with CharCase applied as typing would apply it.
    if (ControlState().Contains(csPaintCopy) && Field()) {
        std::string s = Field()->DisplayText();
        if (CharCase() == ecUpperCase) return UpperCase(s);
        if (CharCase() == ecLowerCase) return LowerCase(s);
        return s;
    }
    return EditText();
}

// The text as a string variant; the number edit returns its number instead.
Variant TCustomDBEditEx::GetValue() const { return Variant(Text()); }

// Without a field any character is accepted.
bool TCustomDBEditEx::AcceptsChar(char ch) { return !Field() || Field()->IsValidChar(ch); }

void TCustomDBEditEx::ActiveChange() {
    ResetMaxLength();
    UpdateButtonStates();
}

void TCustomDBEditEx::RefreshFromField() {
    if (TField* f = Field()) {
        // The comparison is with alignment_, the explicit value, so a field aligned differently
        // from it triggers a repaint.
        if (f->Alignment() != alignment_) Invalidate();
        // A mask set explicitly (maskSet_) is kept; otherwise the field's mask is used.
        if (!maskSet_) SetEditMask(f->EditMask());
        // At run time a string field's size becomes the length limit when none is set; for
        // example, a size of 30 with MaxLength 0 gives MaxLength 30.
        if (!ComponentState().Contains(csDesigning) &&
            (f->DataType() == TFieldType::ftString || f->DataType() == TFieldType::ftWideString) && MaxLength() == 0)
            SetMaxLength(f->Size());
        const bool memo = f->DataType() == TFieldType::ftMemo;
        // While edited and writable the field's editable text is set through InternalSetText;
        // otherwise its display text is shown. Memo fields use AsString both ways.
        if (inEditMode_ && dataLink_->CanModify())
            InternalSetText(memo ? f->AsString() : f->Text());
        else
            SetEditText(memo ? f->AsString() : f->DisplayText());
    } else {
        if (!maskSet_) SetEditMask(std::string());
        // Without a field a data-independent edit shows its own value; a bound edit with no field
        // shows nothing.
        SetEditText(dataLink_->DataIndependent() ? VarToStrSafe(dataLink_->DataIndependentValue()) : std::string());
    }
    UpdateReadOnly();
    // Text put in from the field never counts as typed.
    SetModified(false);
}

void TCustomDBEditEx::UpdateReadOnly() {
    // The window's own read-only state; the property stays as the program set it.
    const bool ro = readOnly_ || (!dataLink_->CanModify() && !OnUpdateData.Assigned());
    TMessage m{EM_SETREADONLY, static_cast<WPARAM>(ro ? 1 : 0), 0, 0};
    // Without a window the message goes to DefWndProc directly.
    if (HandleAllocated())
        Perform(EM_SETREADONLY, m.WParam, 0);
    else
        DefWndProc(m);
}

void TCustomDBEditEx::EditingChange() { UpdateReadOnly(); }

void TCustomDBEditEx::CommitEdit() {
    // The mask is checked only while the edit is being edited.
    if (inEditMode_) ValidateEdit();
    bool handled = false;
    if (OnUpdateData) {
        // inUpdate_ marks the handler's run so that AssignValue called from within it does not
        // commit again.
        inUpdate_ = true;
        ScopeGuard done([this] { inUpdate_ = false; });
        OnUpdateData(this, handled);
    }
    // A handler that sets handled writes the value itself, and the link is not written.
    if (!handled) WriteToLink();
    // Every commit made while the recent list is active and the edit is showing adds the current
    // text to it.
    if (mruList_->Active() && Showing()) mruList_->AddRecent(Text());
}

void TCustomDBEditEx::WriteToLink() {
    // A data-independent link is given EditText, a bound one Text.
    if (dataLink_->DataIndependent())
        dataLink_->SetText(EditText());
    else
        dataLink_->SetText(Text());
}

void TCustomDBEditEx::InternalSetText(const std::string& s) { SetText(s); }
void TCustomDBEditEx::InternalSetValue(const Variant& v) { InternalSetText(VarToStrSafe(v)); }

void TCustomDBEditEx::AssignValue(const Variant& v) {
    const bool bound = !dataLink_->DataIndependent();
    // At design time a bound edit ignores assigned values.
    if (ComponentState().Contains(csDesigning) && bound) return;
    if (bound) {
        TDataSet* ds = dataLink_->DataSet();
        // A bound edit must have a data set, and puts it into edit state before the value goes in.
        if (!ds) DatabaseError("No data set to write field '" + dataLink_->FieldName() + "' to", Name());
        ds->Edit();
    }
    InternalSetValue(v);
    // Inside an OnUpdateData handler the value is only set; the running commit does the writing.
    if (inUpdate_) return;
    try {
        CommitEdit();
    } catch (...) {
        // A failed commit resets the link before the error goes on.
        dataLink_->Reset();
        throw;
    }
}

void TCustomDBEditEx::ResetMaxLength() {
    // Only a positive limit is looked at.
    if (MaxLength() <= 0) return;
    TDataSet* ds = dataLink_->DataSet();
    if (dataLink_->DataSource() && ds) {
        TField* f = ds->FindField(DataField());
        // A limit equal to the bound string field's size came from that field and is dropped; for
        // example, size 30 with MaxLength 30 gives 0, while MaxLength 20 is kept.
        if (f && (f->DataType() == TFieldType::ftString || f->DataType() == TFieldType::ftWideString) &&
            f->Size() == MaxLength())
            SetMaxLength(0);
    } else {
        // With no source or no data set any limit is dropped.
        SetMaxLength(0);
    }
}

void TCustomDBEditEx::SetInEditMode(bool v) {
    if (v == inEditMode_) return;
    inEditMode_ = v;
    // Non-left text outside edit mode is painted by PaintWindow, so switching modes needs a
    // repaint unless a mask keeps the inner window painting.
    if (Alignment() != taLeftJustify && !IsMasked()) Invalidate();
    // The link is reset on every switch of mode.
    dataLink_->Reset();
}

void TCustomDBEditEx::SetEditMaskExplicit(const std::string& mask) {
    // The same mask set again explicitly changes nothing.
    if (maskSet_ && mask == EditMask()) return;
    const bool loading = ComponentState().Contains(csLoading);
    std::string kept;
    // Loading an independent edit keeps its text across the mask change and puts it back
    // afterwards.
    if (loading && dataLink_->DataIndependent()) kept = EditText();
    SetEditMask(mask);
    maskSet_ = true;
    if (loading && !kept.empty()) InternalSetText(kept);
    // Afterwards the independent link takes the re-masked text, and a bound edit reloads from its
    // field.
    if (dataLink_->DataIndependent()) {
        WriteToLink();
    } else {
        RefreshFromField();
        UpdateButtonStates();
    }
}

void TCustomDBEditEx::DefineProperties(TFiler& filer) {
    TCustomMaskEdit::DefineProperties(filer);
    // EditMask is stored only when set explicitly, so a mask taken from a field is not saved with
    // the form.
    filer.DefineProperty(
        "EditMask", [this](TReader& r) { SetEditMaskExplicit(r.ReadString()); },
        [this](TWriter& w) { w.WriteString(EditMask()); }, maskSet_);
}

void TCustomDBEditEx::Loaded() {
    TCustomMaskEdit::Loaded();
    // A length limit read from the form that matches the field's size is dropped again.
    ResetMaxLength();
    if (ComponentState().Contains(csDesigning)) {
        RefreshFromField();
        UpdateButtonStates();
    }
    // UpdateBorderState is skipped while loading, so the border state is settled here.
    UpdateBorderState();
}

void TCustomDBEditEx::Notification(TComponent* component, TOperation operation) {
    TCustomMaskEdit::Notification(component, operation);
    // Only removals matter, and only once the link exists.
    if (operation != opRemove || !dataLink_) return;
    if (component == DataSource()) SetDataSource(nullptr);
    if (image_ && component == image_->images_) {
        // The image list pointer is cleared directly, not through SetImages, which would ask the
        // list being freed to drop its notification.
        image_->images_ = nullptr;
        image_->Changed();
    }
    if (editButton_ && component == editButton_->DropdownMenu()) editButton_->SetDropdownMenu(nullptr);
    // Any button whose drop-down menu is being freed loses the menu.
    if (editButtons_)
        for (int i = 0; i < editButtons_->Count(); ++i)
            if (component == editButtons_->Items(i)->DropdownMenu()) editButtons_->Items(i)->SetDropdownMenu(nullptr);
}

// The mask edit asks before changing text; the answer is whether the link could start editing.
bool TCustomDBEditEx::EditCanModify() { return dataLink_->Edit(); }

void TCustomDBEditEx::Reset() {
    dataLink_->Reset();
    SelectAll();
}

// The link is marked modified before the base Change fires the change event.
void TCustomDBEditEx::Change() {
    dataLink_->Modified();
    SetModified(true);
    TCustomMaskEdit::Change();
}

// ------------------------------------------------------------- keyboard

int TCustomDBEditEx::ItemIndexOfControl(const TObject* control) const {
    // Index 0 is the main EditButton and 1 onward the EditButtons items in order; -1 when the
    // control is none of them.
    for (std::size_t i = 0; i < pairs_.size(); ++i)
        if (pairs_[i].control == control) return static_cast<int>(i);
    return -1;
}

TEditButtonControlEx* TCustomDBEditEx::ButtonControl(int index) const {
    // Out of range gives null, including before the first layout.
    return index >= 0 && index < static_cast<int>(pairs_.size()) ? pairs_[static_cast<std::size_t>(index)].control
                                                                  : nullptr;
}

TShape* TCustomDBEditEx::ButtonSpacer(int index) const {
    return index >= 0 && index < static_cast<int>(pairs_.size()) ? pairs_[static_cast<std::size_t>(index)].spacer
                                                                  : nullptr;
}

void TCustomDBEditEx::KeyDown(std::uint16_t& key, TShiftState shift) {
    // The base handler runs first; a key it consumed is not looked at further.
    TCustomMaskEdit::KeyDown(key, shift);
    if (key == 0) return;
    const TShortCut sc = ShortCut(key, shift);
    if (sc != 0) {
        TEditButtonEx* item = nullptr;
        int index = -1;
        // The main button's shortcut is checked first, then the items' in order; the first match
        // wins.
        if (editButton_->ShortCut() == sc) {
            item = editButton_.get();
            index = 0;
        } else {
            for (int i = 0; i < editButtons_->Count(); ++i)
                if (editButtons_->Items(i)->ShortCut() == sc) {
                    item = editButtons_->Items(i);
                    index = i + 1;
                    break;
                }
        }
        if (item) {
            // The controls may not exist yet, so they are laid out on demand before the press is
            // simulated.
            if (pairs_.empty()) LayoutButtons();
            if (TEditButtonControlEx* control = ButtonControl(index)) {
                bool autoRepeat = false;
                // A shortcut is pressed and clicked as a mouse press would be, without
                // auto-repeat.
                control->DoButtonDown(false, autoRepeat);
                control->Click();
            }
            // The key is consumed even when no control was found for the button.
            key = 0;
            return;
        }
    }
    // Ctrl+A with no other modifier selects all.
    if (key == 'A' && shift == TShiftState{ssCtrl}) {
        SelectAll();
        key = 0;
        return;
    }
    // Delete and Shift+Insert (paste) start editing first so the change can reach the record.
    if ((key == VK_DELETE || (key == VK_INSERT && shift.Contains(ssShift))) && !readOnly_) dataLink_->Edit();
}

void TCustomDBEditEx::KeyPress(char& key) {
    TCustomMaskEdit::KeyPress(key);
    const auto ch = static_cast<unsigned char>(key);
    if (ch == 0) return;
    // A bound edit beeps and drops a printable character its field rejects.
    if (!dataLink_->DataIndependent() && Field() && ch >= 32 && !AcceptsChar(key)) {
        MessageBeep(0);
        key = 0;
        return;
    }
    // Backspace (8), Ctrl+V (22), Ctrl+X (24) and printable characters start editing unless
    // ReadOnly.
    if (ch == 8 || ch == 22 || ch == 24 || ch >= 32) {
        if (!readOnly_) dataLink_->Edit();
    } else if (ch == 27) {
        Reset();
        key = 0;
    }
}

// -------------------------------------------------------------- messages

bool TCustomDBEditEx::InButtonsOrImage(TPoint p) const {
    // The image area counts only when CreateWnd gave it a width.
    return PtInRect(ButtonsRect(), p) || (imageWidth_ > 0 && PtInRect(ImageRect(), p));
}

void TCustomDBEditEx::WndProc(TMessage& m) {
    // While the recent list is down it gets its keys before anything else.
    if (mruList_->DroppedDown && ForwardToMRUList(m)) return;
    switch (m.Msg) {
        case WM_CHAR:
            // A single-line edit: Enter, Tab and line feed type nothing.
            if (m.WParam == 13 || m.WParam == 9 || m.WParam == 10) return;
            break;
        default: break;
    }
    TCustomMaskEdit::WndProc(m);
}

bool TCustomDBEditEx::ForwardToMRUList(TMessage& m) {
    // Nothing is forwarded before the list box has a window, and only key-down messages are looked
    // at.
    if (!mruListBox_ || !mruListBox_->HandleAllocated()) return false;
    const bool keyDown = m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN;
    if (!keyDown) return false;
    const WPARAM k = m.WParam;
    const bool alt = GetKeyState(VK_MENU) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    // Page and arrow keys without Alt move in the list, and Home and End only with Ctrl; Alt+Down
    // stays with the edit.
    const bool moves = ((k == VK_PRIOR || k == VK_NEXT || k == VK_UP || k == VK_DOWN) && !alt) ||
                       ((k == VK_END || k == VK_HOME) && ctrl);
    if (moves) {
        // The list box's result is handed back as this message's result.
        m.Result = SendMessage(mruListBox_->WindowHandle(), m.Msg, m.WParam, m.LParam);
        return true;
    }
    if (k == VK_RETURN || k == VK_ESCAPE) {
        // Enter takes the selected item and Esc cancels.
        mruList_->CloseUp(k == VK_RETURN);
        // The character of the same key closed the list, not the edit.
        TMsg pending;
        PeekMessage(pending, WindowHandle(), WM_CHAR, WM_CHAR, PM_REMOVE);
        return true;
    }
    return false;
}

void TCustomDBEditEx::Dispatch(TMessage& m) {
    // A button press, release or double click (left, right, middle) that
    // the buttons under the mouse did not take is no part of the text
    // either: the inner window does not see it.
    if (m.Msg >= WM_LBUTTONDOWN && m.Msg <= WM_MBUTTONDBLCLK && !MouseCapture() &&
        InButtonsOrImage({GetXLParam(m.LParam), GetYLParam(m.LParam)})) {
        TWinControl::Dispatch(m);
        return;
    }
    switch (m.Msg) {
        // The answer replaces the base's entirely: arrows and characters are wanted, with
        // selection support.
        case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL; return;
        case CM_WANTSPECIALKEY:
            // Enter and Esc belong to the list while it is down with an item selected.
            if ((m.WParam == VK_RETURN || m.WParam == VK_ESCAPE) && mruList_->DroppedDown && mruListBox_ &&
                mruListBox_->ItemIndex() >= 0) {
                m.Result = 1;
                return;
            }
            TCustomMaskEdit::Dispatch(m);
            // Esc is also wanted while the text is modified, so it reaches KeyPress and reverts
            // the edit rather than the form.
            if (m.WParam == VK_ESCAPE && Modified()) m.Result = 1;
            return;
        // The result is a pointer to the link, which stays owned by the edit.
        case CM_GETDATALINK: m.Result = reinterpret_cast<LRESULT>(dataLink_.get()); return;
        case CM_ENTER:
            // Edit mode is switched on before the base handler runs, so the text changes to its
            // editable form first.
            SetInEditMode(true);
            TCustomMaskEdit::Dispatch(m);
            UpdateBorderState();
            return;
        case CM_EXIT: {
            try {
                // The record is updated before leaving. On failure the text is selected, the focus
                // taken back where possible and the error passed on, so the rest of the exit is
                // not handled.
                dataLink_->UpdateRecord();
            } catch (...) {
                SelectAll();
                if (CanFocus()) SetFocus();
                throw;
            }
            SetInEditMode(false);
            // In a masked edit with no selection the caret moves back two places, never below 0.
            if (IsMasked() && SelLength() == 0) SetSelStart(std::max(0, SelStart() - 2));
            TCustomMaskEdit::Dispatch(m);
            UpdateBorderState();
            return;
        }
        case WM_CUT:
        case WM_PASTE:
        case WM_UNDO:
            // Cut, paste and undo start editing before the text changes.
            dataLink_->Edit();
            TCustomMaskEdit::Dispatch(m);
            return;
        case CN_COMMAND:
            TCustomMaskEdit::Dispatch(m);
            // A text change from the inner window opens or refilters the recent list.
            if (HiWord(m.WParam) == EN_CHANGE) UpdateMRUPopup();
            return;
        case WM_SIZE:
            TCustomMaskEdit::Dispatch(m);
            // The buttons and the text area follow the new size once a window exists.
            if (HandleAllocated()) {
                LayoutButtons();
                UpdateEditRect();
            }
            return;
        case WM_NCPAINT:
            // A flat 3D single border is drawn here and the base painting is skipped.
            if (Flat() && Ctl3D() && BorderStyle() == bsSingle && HandleAllocated()) {
                PaintFlatBorder();
                m.Result = 0;
                return;
            }
            TCustomMaskEdit::Dispatch(m);
            return;
        case WM_SETCURSOR: {
            // Over the buttons or the image the cursor is the arrow, not the text beam.
            if (InButtonsOrImage(ScreenToClient(GetCursorPos()))) {
                SetCursor(crArrow);
                m.Result = 1;
                return;
            }
            TCustomMaskEdit::Dispatch(m);
            return;
        }
        case WM_SETFOCUS:
            TCustomMaskEdit::Dispatch(m);
            UpdateBorderState();
            Invalidate();
            return;
        case WM_KILLFOCUS:
            // WParam is the window getting the focus; focus moving into the recent list box keeps
            // it open.
            if (mruList_->DroppedDown && (!mruListBox_ || static_cast<HWND>(m.WParam) != mruListBox_->WindowHandle()))
                mruList_->CloseUp(false);
            TCustomMaskEdit::Dispatch(m);
            UpdateBorderState();
            Invalidate();
            // A button held down is let go so it does not take the focus back.
            CancelChildCapture();
            return;
        case CM_MOUSEENTER:
            mouseInControl_ = true;
            TCustomMaskEdit::Dispatch(m);
            UpdateBorderState();
            return;
        case CM_MOUSELEAVE:
            mouseInControl_ = false;
            TCustomMaskEdit::Dispatch(m);
            UpdateBorderState();
            return;
        case CM_MOUSEWHEEL:
            // The dropped-down list takes the wheel first; if it does not handle it the edit does.
            if (mruList_->DroppedDown && mruListBox_ && mruListBox_->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam)) {
                m.Result = 1;
                return;
            }
            TCustomMaskEdit::Dispatch(m);
            return;
        case CM_CANCELMODE: {
            TCustomMaskEdit::Dispatch(m);
            CancelChildCapture();
            // LParam is the control that started the cancel mode; the recent list closes unless
            // that is this edit, one of its children, the list box or a control inside it.
            auto* sender = reinterpret_cast<TControl*>(m.LParam);
            const bool ours = sender && (sender == this || ContainsControl(sender) || sender == mruListBox_ ||
                                         (mruListBox_ && mruListBox_->ContainsControl(sender)));
            if (!ours) mruList_->CloseUp(false);
            return;
        }
        case CM_COLORCHANGED:
        case CM_ENABLEDCHANGED:
            TCustomMaskEdit::Dispatch(m);
            UpdateButtonStates();
            return;
        case CM_SYSCOLORCHANGE:
            TCustomMaskEdit::Dispatch(m);
            ClearButtonsBitmapCache();
            return;
        case CM_FONTCHANGED:
            TCustomMaskEdit::Dispatch(m);
            // The fixed height follows the font, except while a form loads in the designer.
            if (ControlStyle().Contains(csFixedHeight) &&
                !(ComponentState().Contains(csDesigning) && ComponentState().Contains(csLoading)))
                UpdateHeight();
            return;
        // The image sends this when it changes; the window is rebuilt so CreateWnd lays out again.
        case MSG_EDIT_POPUP: RecreateWnd(); return;
        // The release message is only read through PeekMessage in EditButtonDown; arriving here it
        // is dropped.
        case MSG_RELEASE_BUTTON: return;
        default: TCustomMaskEdit::Dispatch(m);
    }
}

// A button held down when the focus or the mode goes elsewhere is let go:
// it would go on repeating and taking the focus back.
void TCustomDBEditEx::CancelChildCapture() {
    TControl* held = GetCaptureControl();
    // Only a capture held by one of this edit's own child controls is cancelled.
    if (held && held->Parent() == this) held->Perform(WM_CANCELMODE, 0, 0);
}

// --------------------------------------------------------------- layout

TRect TCustomDBEditEx::ButtonsRect() const {
    const int w = ClientWidth(), h = ClientHeight();
    // A non-3D single border leaves a one-pixel frame; for example, client 100 by 20 with buttons
    // 17 wide gives {82, 1, 99, 19}, against {83, 0, 100, 20} otherwise.
    if (BorderStyle() == bsSingle && !Ctl3D()) return {w - buttonsWidth_ - 1, 1, w - 1, h - 1};
    return {w - buttonsWidth_, 0, w, h};
}

TRect TCustomDBEditEx::ImageRect() const { return {0, 0, imageWidth_, ClientHeight()}; }

TRect TCustomDBEditEx::TextRect() const {
    const int w = ClientWidth(), h = ClientHeight();
    // The text stops one pixel short of the buttons and starts after the image width; with the
    // frame, it is one pixel further inside on each side.
    if (BorderStyle() == bsSingle && !Ctl3D()) return {imageWidth_ + 1, 1, w - buttonsWidth_ - 2, h - 1};
    return {imageWidth_, 0, w - buttonsWidth_ - 1, h};
}

TRect TCustomDBEditEx::GetEditRect() {
    // The inner window's formatting area stops at the buttons; the image width is added only while
    // the image is shown with a list.
    TRect r{0, 0, ClientWidth() - buttonsWidth_, ClientHeight()};
    if (image_->Visible() && image_->Images()) r.Left += imageWidth_;
    return r;
}

void TCustomDBEditEx::UpdateEditRect() {
    if (!HandleAllocated()) return;
    TRect r = GetEditRect();
    // EM_SETRECTNP changes the formatting area without redrawing; the caret is then scrolled back
    // into view.
    Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
    Perform(EM_SCROLLCARET, 0, 0);
}

void TCustomDBEditEx::CreateParams(TCreateParams& p) {
    TCustomMaskEdit::CreateParams(p);
    // The window is multiline unless a password character is set, which the formatting rectangle
    // of UpdateEditRect needs; WndProc keeps Enter and Tab from typing.
    if (!PasswordChar()) p.Style |= ES_MULTILINE;
    // Non-left text is painted by the edit itself while it is not edited.
    p.Style &= ~static_cast<std::uint32_t>(ES_RIGHT | ES_CENTER);
}

void TCustomDBEditEx::CreateWnd() {
    TCustomMaskEdit::CreateWnd();
    UpdateFixedHeight();
    UpdateBorderState();
    LayoutButtons();
    UpdateButtonStates();
    // The image width is worked out after the buttons, and before the text area that depends on
    // it.
    imageWidth_ = 0;
    if (image_->Visible() && image_->Images())
        imageWidth_ = (image_->Width() > 0 ? image_->Width() : image_->Images()->Width()) + 4;
    UpdateEditRect();
}

void TCustomDBEditEx::UpdateFixedHeight() {
    // Only an auto-sized single border fixes the height.
    if (AutoSize() && BorderStyle() == bsSingle) {
        SetControlStyle(ControlStyle() + csFixedHeight);
        UpdateHeight();
    } else {
        SetControlStyle(ControlStyle() - csFixedHeight);
    }
}

int TCustomDBEditEx::FixedHeight() const {
    TBitmap b(1, 1);
    b.Canvas().Font().Assign(*Font());
    // The text height comes from a 1 by 1 bitmap canvas given the edit's font, so no window is
    // needed.
    const int m = b.Canvas().TextMetrics().Height;
    // The border allowance is 8 system border heights with Ctl3D and 6 without, 2 fewer when flat;
    // for example, Ctl3D and flat with 1-pixel borders and a 13-pixel font give 6 + 13 = 19.
    int k = Ctl3D() ? 8 : 6;
    if (flat_) k -= 2;
    const int inset = GetSystemMetrics(SM_CYBORDER) * k;
    const TCustomImageList* images = image_ ? image_->Images() : nullptr;
    // An image taller than the text sets the height instead when UseImageHeight is on.
    if (images && image_->UseImageHeight() && images->Height() > m) return inset + images->Height();
    return inset + m;
}

void TCustomDBEditEx::UpdateHeight() { SetHeight(FixedHeight()); }

bool TCustomDBEditEx::CanAutoSize(int&, int& height) {
    // Only a single border sizes itself, and only its height; the width is left as it is.
    if (BorderStyle() != bsSingle) return false;
    height = FixedHeight();
    return true;
}

void TCustomDBEditEx::ApplyButton(TEditButtonEx* item, ButtonPair& pair, int& height) {
    TEditButtonControlEx* c = pair.control;
    const int h = ClientHeight();
    c->SetVisible(item->Visible());
    c->SetStyle(item->Style());
    c->SetGlyph(item->Glyph());
    c->SetNumGlyphs(item->NumGlyphs());
    c->SetHint(item->Hint());
    c->SetFlat(flat_);
    int w = 0;
    if (item->Visible())
        w = item->Width() > 0 ? item->Width() : flat_ ? FlatButtonWidth() : GetSystemMetrics(SM_CXVSCROLL);
    c->SetWidth(w);
    // A visible button keeps its width as height only while the client is taller than 1.5 times
    // that width; for example, w 17 and h 30 give 17 (26 < 30), but h 20 gives 20. The smallest
    // result over all buttons wins.
    if (item->Visible()) height = std::min(height, std::lround(w * 3.0 / 2) < h ? w : h);
    // Only flat visible buttons get a one-pixel spacer.
    pair.spacer->SetVisible(flat_ && item->Visible());
    pair.spacer->SetWidth(flat_ && item->Visible() ? 1 : 0);
    // The handlers are set again on every layout, so recycled controls route to the edit as new
    // ones do.
    c->OnDown = [this](TObject* s, bool top, bool& autoRepeat, bool& handled) {
        EditButtonDown(s, top, autoRepeat, handled);
    };
    c->OnClick = [this](TObject* s) { EditButtonClick(s); };
    c->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { EditButtonMouseMove(s, sh, x, y); };
    c->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        EditButtonMouseUp(s, b, sh, x, y);
    };
}

void TCustomDBEditEx::LayoutButtons() {
    // One pair for the main button plus one for each item.
    const std::size_t n = static_cast<std::size_t>(editButtons_->Count()) + 1;
    // Surplus pairs are freed from the end, and missing ones created, so the pairs_ indexes stay
    // in line with ItemIndexOfControl.
    while (pairs_.size() > n) {
        pairs_.back().control->Free();
        pairs_.back().spacer->Free();
        pairs_.pop_back();
    }
    while (pairs_.size() < n) {
        ButtonPair p;
        p.control = CreateEditButtonControl();
        p.spacer = Create<TShape>(this);
        p.spacer->SetParent(this);
        pairs_.push_back(p);
    }
    int h = INT_MAX;
    ApplyButton(editButton_.get(), pairs_[0], h);
    for (std::size_t i = 1; i < n; ++i) ApplyButton(editButtons_->Items(static_cast<int>(i) - 1), pairs_[i], h);
    // No visible button: the (hidden) buttons take the client height.
    if (h == INT_MAX) h = ClientHeight();
    int x = ClientWidth();
    // Pairs are placed right to left, each spacer just left of its button, so the main button ends
    // up leftmost; for example, two flat 17-wide buttons in a width of 100 sit at 83 and 65, with
    // spacers at 82 and 64, and buttonsWidth_ is 36.
    for (std::size_t i = n; i-- > 0;) {
        TEditButtonControlEx* c = pairs_[i].control;
        c->SetBounds(x - c->Width(), 0, c->Width(), h);
        x -= c->Width();
        TShape* s = pairs_[i].spacer;
        s->SetBounds(x - s->Width(), 0, s->Width(), h);
        x -= s->Width();
    }
    buttonsWidth_ = ClientWidth() - x;
    buttonHeight_ = h;
}

void TCustomDBEditEx::Resize() {
    TCustomMaskEdit::Resize();
    // Every change of size lays the buttons out again.
    if (HandleAllocated() && dataLink_ && !inLayout_) {
        inLayout_ = true;
        ScopeGuard done([this] { inLayout_ = false; });
        LayoutButtons();
        UpdateEditRect();
    }
}

void TCustomDBEditEx::ButtonsChanged() {
    // Without a window nothing is done; CreateWnd lays the buttons out when one comes.
    if (!HandleAllocated()) return;
    LayoutButtons();
    UpdateButtonStates();
    UpdateEditRect();
    Invalidate();
}

void TCustomDBEditEx::UpdateButtonStates() {
    // This can run before AfterConstruction has made the link, and then does nothing.
    if (!dataLink_) return;
    const bool enabled = ButtonsEnabled();
    for (ButtonPair& p : pairs_) {
        p.control->SetEnabled(enabled);
        p.control->SetActive(borderActive_);
        // Spacers draw in the button face color while the border is active, and otherwise in the
        // edit's own color.
        p.spacer->Pen()->SetColor(borderActive_ ? clBtnFace : Color());
    }
}

void TCustomDBEditEx::UpdateBorderState() {
    // While loading nothing is done; Loaded calls this again at the end.
    if (ComponentState().Contains(csLoading)) return;
    const bool active =
        ComponentState().Contains(csDesigning) || Focused() || mouseInControl_ || alwaysShowBorder_;
    if (active == borderActive_) return;
    borderActive_ = active;
    // The flat border is redrawn only when it is drawn at all: Ctl3D, a single border and flat.
    if (Ctl3D() && BorderStyle() == bsSingle && flat_) PaintFlatBorder();
    UpdateButtonStates();
}

void TCustomDBEditEx::PaintFlatBorder() {
    if (!Ctl3D() || BorderStyle() != bsSingle || !HandleAllocated()) return;
    // The window DC takes in the non-client frame that WM_NCPAINT would otherwise draw.
    HDC dc = GetWindowDC(WindowHandle());
    if (!dc) return;
    ScopeGuard release([&] { ReleaseDC(WindowHandle(), dc); });
    TRect window;
    GetWindowRect(WindowHandle(), window);
    TRect r{0, 0, window.Width(), window.Height()};
    dc->Brush().SetStyle(bsSolid);
    dc->Brush().SetColor(clBtnFace);
    // The outer ring is a sunken edge while active and a plain frame in the brush color otherwise;
    // the inner ring is always button face.
    if (borderActive_)
        dc->DrawEdge(r, BDR_SUNKENOUTER, BF_RECT);
    else
        dc->FrameRect(r);
    r = InflateRect(r, -1, -1);
    dc->Brush().SetColor(clBtnFace);
    dc->FrameRect(r);
}

// -------------------------------------------------------------- painting

void TCustomDBEditEx::PaintWindow(HDC dc) {
    // The image is drawn in its strip, 2 pixels in from the sides and 1 from top and bottom, when
    // shown with a valid index.
    if (image_->Visible() && image_->Images() && image_->ImageIndex() >= 0)
        DrawImageInRect(*dc, InflateRect(ImageRect(), -2, -1), image_->Images(), image_->ImageIndex(), false);
    const TAlignment a = Alignment();
    const bool paintCopy = ControlState().Contains(csPaintCopy);
    const bool designedUnlinked = ComponentState().Contains(csDesigning) && !dataLink_->LinkActive();
    // Left-aligned or edited text is painted by the inner window; a painted copy, or an unlinked
    // edit in the designer, always goes through the code below.
    if ((a == taLeftJustify || inEditMode_) && !paintCopy && !designedUnlinked) {
        TCustomMaskEdit::PaintWindow(dc);
        return;
    }
    TCanvas& c = *dc;
    TCanvasStateSaver saved(c);
    c.Font().Assign(*Font());
    TRect r = ClientRect();
    if (!Ctl3D() && BorderStyle() == bsSingle) {
        c.Brush().SetColor(clWindowFrame);
        c.FrameRect(r);
        r = InflateRect(r, -1, -1);
    }
    // The text is filled and clipped within TextRect, so the image and the buttons are left
    // unpainted.
    r = TextRect();
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(Color());
    c.FillRect(r);
    if (!Enabled()) c.Font().SetColor(clGrayText);
    std::string s = GetDisplayText();
    if (PasswordChar()) {
        // One mark a character, not a byte.
        const auto chars = std::count_if(s.begin(), s.end(), [](char ch) { return (ch & 0xC0) != 0x80; });
        s.assign(static_cast<std::size_t>(chars), PasswordChar());
    }
    const int m = BorderStyle() == bsNone ? 0 : Ctl3D() ? 1 : 2;
    // The low word of EM_GETMARGINS is the inner window's left margin, added to the border inset.
    const int left = m + LoWord(static_cast<std::uintptr_t>(Perform(EM_GETMARGINS, 0, 0)));
    const int tw = c.TextWidth(s);
    int x = left;
    // For example, a right edge of 100, text 30 wide and left 3 give x 67 when right-aligned, or
    // 35 when centred.
    if (a == taRightJustify)
        x = r.Right - tw - left;
    else if (a == taCenter)
        x = (r.Right - tw) / 2;
    c.Brush().SetStyle(bsClear);
    c.TextRect(r, x, m, s);
}

// ----------------------------------------------------- drop-down, buttons

void TCustomDBEditEx::DropDown() {
    // The up-down style never drops down, nor does an edit already dropped down.
    if (editButton_->Style() == ebsUpDownEx || droppedDown_) return;
    ShowPopup();
    // The click that follows this press belongs to the opening, so EditButtonClick must not close
    // what it just opened.
    justDroppedDown_ = true;
}

void TCustomDBEditEx::ShowPopup() {
    // The main button stays drawn down while the drop-down is open, and the recent list is closed
    // to make room for it.
    if (TEditButtonControlEx* main = ButtonControl(0)) main->SetAlwaysDown(true);
    if (mruList_->DroppedDown) mruList_->CloseUp(false);
}

void TCustomDBEditEx::CloseUp(bool) {
    // The base releases only the main button; subclasses close their own drop-down first.
    if (TEditButtonControlEx* main = ButtonControl(0)) main->SetAlwaysDown(false);
}

void TCustomDBEditEx::EditButtonDown(TObject* sender, bool topButton, bool& autoRepeat, bool& handled) {
    // The edit takes the focus before any handler runs.
    if (CanFocus() && !Focused()) SetFocus();
    handled = false;
    if (HandleAllocated()) {
        TMsg msg;
        // A pending release message for this button was posted when its menu or drop-down was
        // shown, so this press only dismissed that and is eaten.
        if (PeekMessage(msg, WindowHandle(), MSG_RELEASE_BUTTON, MSG_RELEASE_BUTTON, PM_NOREMOVE) &&
            reinterpret_cast<TObject*>(msg.wParam) == sender) {
            // This press only closed the button's menu.
            PeekMessage(msg, WindowHandle(), MSG_RELEASE_BUTTON, MSG_RELEASE_BUTTON, PM_REMOVE);
            return;
        }
    }
    const int index = ItemIndexOfControl(sender);
    if (index < 0) return;
    auto* control = static_cast<TEditButtonControlEx*>(sender);
    TEditButtonEx* item = index == 0 ? editButton_.get() : editButtons_->Items(index - 1);
    // The main button reports through OnButtonDown, the others through their item's OnDown; a
    // handler that sets handled stops the rest.
    if (index == 0) {
        if (OnButtonDown) OnButtonDown(sender, topButton, autoRepeat, handled);
    } else if (item->OnDown) {
        item->OnDown(sender, topButton, autoRepeat, handled);
    }
    if (handled) return;
    if (TPopupMenu* menu = item->DropdownMenu()) {
        // The menu opens below the button, at its right edge when right-aligned and its left edge
        // otherwise.
        const TPoint at = control->ClientToScreen(
            {menu->Alignment() == paRight ? control->Width() : 0, control->Height()});
        menu->Popup(at.X, at.Y);
        if (HandleAllocated())
            PostMessage(WindowHandle(), MSG_RELEASE_BUTTON, reinterpret_cast<WPARAM>(control), 0);
        // The button is sent a left release so it does not stay down while the menu is open.
        control->Perform(WM_LBUTTONUP, 0, 0);
    } else if (index == 0) {
        // Only the main button without a menu drops down.
        DropDown();
    }
}

void TCustomDBEditEx::EditButtonClick(TObject* sender) {
    bool handled = false;
    const int index = ItemIndexOfControl(sender);
    if (index == 0) {
        if (OnButtonClick) OnButtonClick(sender, handled);
    } else if (index > 0) {
        TEditButtonEx* item = editButtons_->Items(index - 1);
        if (item->OnClick) item->OnClick(sender, handled);
    }
    // A click on the main button closes an open drop-down unless a handler took it or this same
    // press opened it.
    if (!handled && droppedDown_ && !justDroppedDown_ && index == 0) CloseUp(false);
    // The flag lasts for one click only.
    justDroppedDown_ = false;
}

void TCustomDBEditEx::EditButtonMouseUp(TObject* sender, TMouseButton, TShiftState, int x, int y) {
    auto* c = dynamic_cast<TControl*>(sender);
    // A release outside the button clears the flag, so the next click on the main button closes
    // the drop-down.
    if (c && !PtInRect(c->ClientRect(), {x, y})) justDroppedDown_ = false;
}

// ------------------------------------------------------------- MRU list

void TCustomDBEditEx::FilterMRUItem(const std::string& s, bool& accept) {
    const std::string t = Text();
    // An item matches when its first characters equal the whole text: with text "ab", "abc"
    // matches, but "a" does not, since its head "a" is not "ab".
    const std::string head = s.substr(0, std::min(s.size(), t.size()));
    accept = mruList_->CaseSensitive() ? CompareStr(head, t) == 0 : CompareText(head, t) == 0;
}

void TCustomDBEditEx::UpdateMRUPopup() {
    // Text being put in from a chosen item does not reopen the list.
    if (choosingRecent_) return;
    // A masked edit counts its mask's empty text as empty.
    const std::string empty = IsMasked() ? EmptyText() : std::string();
    const std::string t = Text();
    if (mruList_->DroppedDown && t == empty) {
        mruList_->CloseUp(false);
        return;
    }
    // Typed non-empty text opens the list only while it is active, showing, and no other drop-down
    // is down.
    if (mruList_->Active() && Showing() && !droppedDown_ && t != empty) mruList_->DropDown();
}

void TCustomDBEditEx::ShowMRUList(TObject*) {
    // The list box is created on first use and kept.
    if (!mruListBox_) mruListBox_ = CreateMRUListBox();
    TMRUListboxEx* list = mruListBox_;
    // The list is filled anew from the recent items that match the current text at each call.
    list->HandleNeeded();
    list->Items()->Clear();
    for (int i = 0; i < mruList_->Items()->Count(); ++i) {
        bool accept = false;
        const std::string& s = (*mruList_->Items())[i];
        FilterMRUItem(s, accept);
        if (accept) list->Items()->Add(s);
    }
    const int count = list->Items()->Count();
    TRect text;
    Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
    const TPoint origin = ClientToScreen({0, 0});
    // The text area is turned into screen coordinates so the list can be placed below it.
    text = OffsetRect(text, origin.X, origin.Y);
    // An open list is closed when nothing matches, and otherwise sized again and moved.
    if (mruList_->DroppedDown) {
        if (count == 0) {
            mruList_->CloseUp(false);
            return;
        }
        // The row count is the configured rows, or fewer when fewer items match; for example, 7
        // rows and 3 matches give 3.
        list->SetRowCount(std::min(mruList_->Rows(), count));
        const TPoint at = PlacePopup(text, list, taLeftJustify);
        list->SetBounds(at.X, at.Y, list->Width(), list->Height());
        return;
    }
    // A closed list stays closed when nothing matches.
    if (count == 0) return;
    list->SetColor(Color());
    list->Font()->Assign(*Font());
    list->SetItemIndex(-1);
    // As wide as the text at every drop-down: a width the user dragged
    // holds for that drop-down only.
    list->SetWidth(text.Width());
    list->SetRowCount(std::min(mruList_->Rows(), count));
    const TPoint at = PlacePopup(text, list, taLeftJustify);
    list->SetBounds(at.X, at.Y, list->Width(), list->Height());
    list->SetVisible(true);
    list->SizeGrip()->SetVisible(true);
    list->UpdateScrollBar();
    mruList_->DroppedDown = true;
    // Resizing through the grip stores the rows and the width back in the recent list.
    list->SizeGrip()->OnParentResized = [this](TObject*) { MRUListBoxResized(); };
}

void TCustomDBEditEx::MRUListBoxResized() {
    if (!mruList_->DroppedDown || !mruListBox_) return;
    mruList_->SetRows(mruListBox_->RowCount());
    mruList_->DropDownWidth = mruListBox_->Width();
}

void TCustomDBEditEx::CloseMRUList(TObject*, bool accept) {
    if (!mruList_->DroppedDown || !mruListBox_) return;
    // A mouse capture, such as a drag on the size grip, is cancelled before the list is hidden.
    if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE);
    const bool hadFocus = mruListBox_->HandleAllocated() && GetFocus() == mruListBox_->WindowHandle();
    mruListBox_->SetVisible(false);
    // The focus comes back to the edit only when the list box had it.
    if (hadFocus && CanFocus()) SetFocus();
    mruList_->DroppedDown = false;
    // Taking an item needs the edit writable and the link able to start editing.
    if (accept && !readOnly_ && dataLink_->Edit()) {
        const int i = mruListBox_->ItemIndex();
        if (i >= 0) {
            // The chosen text does not drop the list down again.
            const bool was = choosingRecent_;
            choosingRecent_ = true;
            ScopeGuard restore([&] { choosingRecent_ = was; });
            InternalSetText((*mruListBox_->Items())[i]);
            if (inEditMode_) SelectAll();
        }
    }
}

void TCustomDBEditEx::MRUListMouseUp(TObject*, TMouseButton button, TShiftState, int x, int y) {
    // Only a left release closes the list: inside the list box it takes the item, outside it
    // cancels.
    if (button != mbLeft || !mruListBox_) return;
    mruList_->CloseUp(PtInRect(mruListBox_->ClientRect(), {x, y}));
}


// =========================================================== number text

namespace {

// The locale's decimal separator, read fresh at each call.
char DecimalSep() { return FormatSettings().DecimalSeparator; }

// The whole text as a finite number; anything else is EConvertError.
double NumberOf(const std::string& t) {
    double x = 0;
    // A parse that fails, or gives an infinity or NaN, raises EConvertError quoting the text.
    if (!TryStrToFloat(t, x) || !std::isfinite(x))
        throw EConvertError("'" + t + "' is not a valid floating point value");
    return x;
}

}  // namespace

std::string TrimSpaces(const std::string& s) {
    // Only spaces are trimmed; for example, "  12 " gives "12", and all spaces give "".
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string NormalizeNumberText(const std::string& s) {
    const TFormatSettings& f = FormatSettings();
    std::string r = TrimSpaces(s);
    // The thousand separator is removed only when it differs from the decimal separator.
    if (f.DecimalSeparator != f.ThousandSeparator) std::erase(r, f.ThousandSeparator);
    // A point or comma that is neither separator becomes the decimal separator. With "." and ","
    // as decimal and thousand separators, "1,234.5" becomes "1234.5"; with "," and ".", "1.234,5"
    // becomes "1234,5".
    for (char other : {'.', ','})
        if (f.DecimalSeparator != other && f.ThousandSeparator != other) std::replace(r.begin(), r.end(), other, f.DecimalSeparator);
    return r;
}

TTypedNumber ReadTypedNumber(const std::string& s) {
    using enum TTypedNumberKind;
    // An empty text is its own kind, with value 0.
    if (s.empty()) return {tnEmpty, 0};
    const char sep = DecimalSep();
    // Any character other than a sign, a digit, E, e or the decimal separator gives the default
    // result at once.
    for (char ch : s)
        if (!(ch == '+' || ch == '-' || std::isdigit(static_cast<unsigned char>(ch)) || ch == 'E' || ch == 'e' ||
              ch == sep))
            return {};
    // The whole text counts: nothing is cut off before the check.
    double x = 0;
    // A text that parses whole is a number; for example, "12.5".
    if (TryStrToFloat(s, x)) return {tnNumber, x};
    std::string_view rest = s;
    if (rest.front() == '+' || rest.front() == '-') rest.remove_prefix(1);
    // Nothing but a sign, a sign and a separator, or a lone separator is the start of a number:
    // "-", "+" and "." all give value 0.
    if (rest.empty() || (rest.size() == 1 && rest.front() == sep)) return {tnStart, 0};
    std::string_view head = s;
    // One trailing sign is dropped, then one trailing E, and the rest must hold no other E and
    // parse. "1E" and "1E-" give an exponent with value 1, while "1E5E" gives the default result.
    if (head.back() == '+' || head.back() == '-') head.remove_suffix(1);
    if (!head.empty() && (head.back() == 'E' || head.back() == 'e')) {
        head.remove_suffix(1);
        if (head.find_first_of("Ee") == std::string_view::npos && TryStrToFloat(head, x)) return {tnExponent, x};
    }
    return {};
}

bool IsNumberText(const std::string& s, double& x) {
    const TTypedNumber n = ReadTypedNumber(s);
    // Partial numbers count as number text: a start gives 0, and an exponent with no digits gives
    // its mantissa.
    if (n.Kind == TTypedNumberKind::tnEmpty || n.Kind == TTypedNumberKind::tnInvalid) return false;
    x = n.X;
    return true;
}

std::string InsertThousandSeparators(const std::string& s, bool group) {
    // The digits grouped run from after any sign to the first decimal separator or E.
    std::size_t start = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
    std::size_t end = start;
    const char sep = DecimalSep();
    while (end < s.size() && s[end] != sep && s[end] != 'E' && s[end] != 'e') ++end;
    std::string r = s.substr(0, start);
    const std::string digits = s.substr(start, end - start);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit that begins a group of three counted from the right;
        // with "," as separator, "-1234567.5" becomes "-1,234,567.5". With group false the text
        // comes back unchanged.
        if (group && i > 0 && (digits.size() - i) % 3 == 0) r += FormatSettings().ThousandSeparator;
        r += digits[i];
    }
    return r + s.substr(end);
}

std::string CurrencyEditFormat() {
    // Grouped digits with the locale's currency decimals; for example, 2 gives ",#.00", and a
    // negative count is taken as 0.
    return ",#." + std::string(static_cast<std::size_t>(std::max(0, FormatSettings().CurrencyDecimals)), '0');
}

std::string EditFormatFromDisplayFormat(const std::string& f) {
    std::string r;
    bool pending = false;
    int zeros = 0;
    // Only the characters #, comma, point and 0 of the display format are kept; for example,
    // "#,##0.00;(#,##0.00)" gives "#,##0.00".
    for (std::size_t i = 0; i < f.size(); ++i) {
        const char ch = f[i];
        if (ch == '\'' || ch == '"') {
            const std::size_t close = f.find(ch, i + 1);
            // A quoted literal is skipped whole; an unclosed quote ends the scan.
            if (close == std::string::npos) break;
            i = close;
            pending = false;
            zeros = 0;
            continue;
        }
        // Only the first section (before ";") is used.
        if (ch == ';') break;
        if (ch == 'E' || ch == 'e') {
            pending = false;
            zeros = 0;
            // An "E+" marks the following zeros as exponent digits, which are dropped rather than
            // kept.
            if (i + 1 < f.size() && f[i + 1] == '+') {
                pending = true;
                ++i;
            }
            continue;
        }
        if (ch == '0' && pending) {
            // A fifth exponent zero ends the scan.
            if (zeros == 4) break;
            ++zeros;
            continue;
        }
        pending = false;
        zeros = 0;
        if (ch == '#' || ch == ',' || ch == '.' || ch == '0') r += ch;
    }
    // An exponent's digits widen the decimals by one ("0.00E+00" edits as "0.000").
    if (zeros > 0) r += '0';
    return r;
}

double ClampToRange(double x, double minValue, double maxValue) {
    // Equal bounds, such as the default 0 and 0, mean no limit.
    if (minValue == maxValue) return x;
    if (minValue < maxValue) return std::clamp(x, minValue, maxValue);
    // With reversed bounds a zero on one side lifts that side: min 10 with max 0 limits only from
    // below (5 gives 10), and min 0 with max -5 limits only from above; other reversed pairs set
    // no limit.
    if (maxValue == 0) return std::max(x, minValue);
    if (minValue == 0) return std::min(x, maxValue);
    return x;
}

// =========================================================== number edit

MENVARO_CLASS_INFO(TCustomDBNumberEditEx) {}

TCustomDBNumberEditEx::TCustomDBNumberEditEx(TComponent* owner) : TCustomDBEditEx(owner) {}

void TCustomDBNumberEditEx::AfterConstruction() {
    TCustomDBEditEx::AfterConstruction();
    // The caption is not set from the component name, and MaxLength 0 places no length limit on
    // the text.
    SetControlStyle(ControlStyle() - csSetCaption);
    SetMaxLength(0);
    // Starts with 2 decimal places and steps of 1, then shows the initial value in this edit's
    // formatting.
    decimalPlaces_ = 2;
    increment_ = 1.0;
    RefreshFromField();
    UpdateButtonStates();
}

TAlignment TCustomDBNumberEditEx::DefaultAlignment() const {
    // Without a field numbers are right-aligned.
    return Field() ? Field()->Alignment() : taRightJustify;
}

TEditButtonEx* TCustomDBNumberEditEx::CreateEditButton() {
    // The main button is a drop-down button: it opens the calculator, or steps the value in the
    // up-down style.
    return std::make_unique<TDropDownEditButtonEx>(static_cast<TWinControl*>(this)).release();
}

// The number itself, or Null for an empty edit, not the text.
Variant TCustomDBNumberEditEx::GetValue() const { return value_; }

bool TCustomDBNumberEditEx::Currency() const {
    // Unless set explicitly, currency follows a numeric field's Currency flag.
    if (currencySet_) return currency_;
    return Field() && Field()->IsNumeric() && Field()->Currency();
}

void TCustomDBNumberEditEx::SetCurrency(bool v) {
    // Setting the value marks it explicit, and the field is reread so the edit format and the text
    // follow.
    if (currencySet_ && v == currency_) return;
    currency_ = v;
    currencySet_ = true;
    Invalidate();
    RefreshFromField();
    UpdateButtonStates();
}

std::string TCustomDBNumberEditEx::DisplayFormat() const {
    // An explicit format wins; otherwise the field's, or empty without a field.
    if (displayFormatSet_) return displayFormat_;
    return Field() ? Field()->DisplayFormat() : std::string();
}

void TCustomDBNumberEditEx::SetDisplayFormat(const std::string& f) {
    if (displayFormatSet_ && f == displayFormat_) return;
    displayFormat_ = f;
    displayFormatSet_ = true;
    Invalidate();
    RefreshFromField();
    UpdateButtonStates();
}

void TCustomDBNumberEditEx::SetDecimalPlaces(unsigned v) {
    if (!menvaro::Change(decimalPlaces_, v)) return;
    RefreshFromField();
    UpdateButtonStates();
    Invalidate();
}

double TCustomDBNumberEditEx::MaxValue() const {
    // Unless set explicitly, the bounds come from a numeric field, or 0 without one.
    if (maxSet_) return maxValue_;
    return Field() && Field()->IsNumeric() ? Field()->MaxValue() : 0;
}

double TCustomDBNumberEditEx::MinValue() const {
    if (minSet_) return minValue_;
    return Field() && Field()->IsNumeric() ? Field()->MinValue() : 0;
}

void TCustomDBNumberEditEx::SetMaxValue(double v) {
    if (maxSet_ && v == maxValue_) return;
    maxValue_ = v;
    // Outside loading, a data-independent edit commits its value at once when a bound changes.
    if (!ComponentState().Contains(csLoading) && IsDataIndependent()) CommitEdit();
    maxSet_ = true;
}

void TCustomDBNumberEditEx::SetMinValue(double v) {
    if (minSet_ && v == minValue_) return;
    minValue_ = v;
    if (!ComponentState().Contains(csLoading) && IsDataIndependent()) CommitEdit();
    minSet_ = true;
}

std::string TCustomDBNumberEditEx::FormatDisplayText(double x) const {
    const std::string f = DisplayFormat();
    // A display format wins over everything else.
    if (!f.empty()) return FormatFloat(f, x);
    if (Currency()) {
        // Beyond the currency type's range the plain number shows instead.
        menvaro::Currency c;
        if (TryFloatToCurr(x, c)) return CurrToStrF(c, ffCurrency, FormatSettings().CurrencyDecimals);
    }
    // Otherwise the general format with 15 significant digits.
    return FloatToStrF(x, ffGeneral, 15, 0);
}

std::string TCustomDBNumberEditEx::ValueDisplayText() const {
    // A Null value shows as empty text.
    if (value_.IsNull()) return {};
    return FormatDisplayText(value_.AsDouble());
}

void TCustomDBNumberEditEx::GuardedSetText(const std::string& s) {
    // settingText_ lets Change tell text put in by code from typed text; a nested call while it is
    // set writes nothing.
    if (settingText_) return;
    settingText_ = true;
    ScopeGuard done([this] { settingText_ = false; });
    SetTextDirectly(s);
}

void TCustomDBNumberEditEx::InternalSetValue(const Variant& v) {
    // An Empty variant raises; Null clears both the text and the value.
    if (v.IsEmpty()) throw EVariantInvalidOpError("Invalid variant operation");
    if (v.IsNull()) {
        GuardedSetText(std::string());
        value_ = Null;
        return;
    }
    // Strings are normalised and must read whole as a finite number (NumberOf raises otherwise);
    // other variants are taken as doubles.
    value_ = Variant(v.VarType() == TVarType::varString ? NumberOf(NormalizeNumberText(v.AsString())) : v.AsDouble());
    DataLink().Modified();
    // While edited and writable the value is shown in the edit format, with separators added
    // again; otherwise its display text is shown.
    if (InEditMode() && DataLink().CanModify())
        ReformatTypedText(FormatFloat(editFormat_, value_.AsDouble()));
    else
        GuardedSetText(ValueDisplayText());
}

void TCustomDBNumberEditEx::InternalSetText(const std::string& s) {
    // Empty text clears the value; any other text must be a whole number or NumberOf raises.
    if (s.empty())
        InternalSetValue(Null);
    else
        InternalSetValue(Variant(NumberOf(NormalizeNumberText(s))));
}

// The link gets the number as a variant, or Null, not the text.
void TCustomDBNumberEditEx::WriteToLink() { DataLink().SetValue(Value()); }

bool TCustomDBNumberEditEx::ParseEditText() {
    // The text is normalised before it is classified, so thousand separators and a foreign point
    // or comma do not make it invalid.
    const TTypedNumber n = ReadTypedNumber(NormalizeNumberText(EditText()));
    switch (n.Kind) {
        case TTypedNumberKind::tnEmpty:
            value_ = Null;
            // An empty text clears the value and also empties the window text.
            GuardedSetText(std::string());
            return true;
        // A lone sign or point is no number yet, and not clamped.
        case TTypedNumberKind::tnStart: value_ = Variant(0); return true;
        // A complete number is clamped into the range before it is kept.
        case TTypedNumberKind::tnNumber: value_ = Variant(ClampToRange(n.X)); return true;
        // An exponent without digits, typed or left by a deletion ("1E"
        // from "1E5"): the value keeps its number until the digits come.
        case TTypedNumberKind::tnExponent: return true;
        case TTypedNumberKind::tnInvalid: break;
    }
    // Only invalid text returns false, and then value_ is left as it was.
    return false;
}

bool TCustomDBNumberEditEx::AcceptsChar(char ch) {
    std::string c = EditText();
    const int start = SelStart(), length = SelLength();
    // The candidate is the text with the selection replaced by the new character, then normalised.
    c.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(length), 1, ch);
    c = NormalizeNumberText(c);
    const char sep = DecimalSep();
    const std::size_t p = c.find(sep);
    if (p != std::string::npos) {
        const std::size_t e = UpperCase(c).find('E');
        // Decimals are counted from the separator to the E, or to the end; with 2 places, typing
        // "4" after "1.23" gives 3 and is refused, while "1.2E5" counts 1.
        const std::size_t decimals = e != std::string::npos && e > p ? e - p - 1 : c.size() - p - 1;
        if (decimals > decimalPlaces_) return false;
    }
    // A text that ends up empty is always accepted.
    if (c.empty()) return true;
    double x = 0;
    if (!IsNumberText(c, x)) return false;
    // The candidate must read as number text. A negative number is refused while the minValue_ and
    // maxValue_ fields are 0 or more and above 0; for example, with 0 and 100, "-" (which reads as
    // 0) passes but "-5" does not.
    return !(x < 0 && minValue_ >= 0 && maxValue_ > 0);
}

void TCustomDBNumberEditEx::ReformatTypedText(std::string s) {
    const int length = static_cast<int>(s.size());
    const int start = HandleAllocated() ? SelStart() : 0;
    // A lone minus is kept as it is; everything else is normalised before the separators go back
    // in.
    if (!s.empty() && s != "-") s = NormalizeNumberText(s);
    // Grouping happens only when the edit format holds a comma.
    s = InsertThousandSeparators(s, editFormat_.find(',') != std::string::npos);
    // Unchanged text is not written again, so the caret stays where it is.
    if (s == Text()) return;
    GuardedSetText(s);
    // The caret keeps its distance from the end of the text: "1234" with the caret at 4 becomes
    // "1,234" with the caret at 5.
    if (HandleAllocated() && Focused() && !ComponentState().Contains(csDesigning))
        SetSelStart(std::max(0, start + static_cast<int>(s.size()) - length));
}

void TCustomDBNumberEditEx::Change() {
    // Only typed text is regrouped and read into value_; text put in by code skips both.
    if (!settingText_) {
        ReformatTypedText(Text());
        ParseEditText();
    }
    TCustomDBEditEx::Change();
}

void TCustomDBNumberEditEx::RefreshFromField() {
    const std::string f = DisplayFormat();
    // The edit format comes from the display format, except for currency without one, which uses
    // the currency edit format.
    editFormat_ = !f.empty() || !Currency() ? EditFormatFromDisplayFormat(f) : CurrencyEditFormat();
    // Unless one was set explicitly, the window follows the field's
    // alignment, and the default's once the field is gone.
    if (!AlignmentStored() && DefaultAlignment() != KeptAlignment()) {
        SetKeptAlignment(DefaultAlignment());
        RecreateWnd();
    }
    // The value comes from the field, else from the independent link, else it is Null.
    if (TField* field = Field()) {
        InternalSetValue(field->Value());
    } else if (IsDataIndependent()) {
        InternalSetValue(DataLink().DataIndependentValue());
    } else {
        InternalSetValue(Null);
    }
    UpdateReadOnly();
    SetModified(false);
}

void TCustomDBNumberEditEx::StepValue(bool up) {
    // A step of 0, or an edit that cannot start editing, changes nothing.
    if (increment_ == 0 || !EditCanModify()) return;
    double next = increment_;
    // From an empty value the result is the increment itself in either direction; otherwise one
    // step up or down. For example, 9.5 with step 1 and max 10 gives 10.5, clamped to 10.
    if (!value_.IsNull()) next = value_.AsDouble() + (up ? increment_ : -increment_);
    InternalSetValue(Variant(ClampToRange(next)));
    if (InEditMode()) SelectAll();
}

void TCustomDBNumberEditEx::EditButtonDown(TObject* sender, bool topButton, bool& autoRepeat, bool& handled) {
    // The half pressed is recorded before the base handler, which may call DropDown.
    topButton_ = topButton;
    TCustomDBEditEx::EditButtonDown(sender, topButton, autoRepeat, handled);
}

void TCustomDBNumberEditEx::DropDown() {
    if (EditButton()->Style() == ebsUpDownEx) {
        // The upper half steps up, the lower half down.
        if (!ReadOnly()) StepValue(topButton_);
        return;
    }
    TCustomDBEditEx::DropDown();
}

void TCustomDBNumberEditEx::KeyDown(std::uint16_t& key, TShiftState shift) {
    // The base runs first and may have consumed the key as a button shortcut, leaving 0.
    TCustomDBEditEx::KeyDown(key, shift);
    if ((key == VK_UP || key == VK_DOWN) && !ReadOnly()) {
        StepValue(key == VK_UP);
        key = 0;
    }
}

void TCustomDBNumberEditEx::KeyPress(char& key) {
    // While the calculator is open, Enter closes it taking the value, and Esc closes it without;
    // neither goes further.
    if (calculatorOpen_ && (key == 13 || key == 27)) {
        CloseUp(key == 13);
        key = 0;
        return;
    }
    TCustomDBEditEx::KeyPress(key);
    // A point or comma typed becomes the locale's decimal separator before the character is
    // checked.
    if (key == ',' || key == '.') key = DecimalSep();
    // A printable character that would not leave number text is dropped.
    if (static_cast<unsigned char>(key) >= 32 && !AcceptsChar(key)) key = 0;
    if (key == 27) {
        Reset();
        key = 0;
    }
}

bool TCustomDBNumberEditEx::Wheel(TShiftState shift, bool up) {
    // A wheel turn with Shift, Ctrl or Alt held, on a read-only edit, or while the link cannot
    // start editing is left unhandled.
    if (shift.Contains(ssShift) || shift.Contains(ssCtrl) || shift.Contains(ssAlt) || ReadOnly() ||
        !DataLink().Edit())
        return false;
    StepValue(up);
    return true;
}

bool TCustomDBNumberEditEx::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    // The base handler gets the turn first; only an unhandled turn steps the value.
    return TCustomDBEditEx::DoMouseWheelDown(shift, mousePos) || Wheel(shift, false);
}

bool TCustomDBNumberEditEx::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    return TCustomDBEditEx::DoMouseWheelUp(shift, mousePos) || Wheel(shift, true);
}

void TCustomDBNumberEditEx::CreateParams(TCreateParams& p) {
    TCustomDBEditEx::CreateParams(p);
    // The inner window aligns the number itself.
    if (Alignment() == taRightJustify) p.Style |= ES_RIGHT;
    if (Alignment() == taCenter) p.Style |= ES_CENTER;
}

TPopupCalculatorEx* TCustomDBNumberEditEx::PopupCalculator() {
    // The calculator is made on first use, hidden, and kept for later drop-downs.
    if (!calculator_) {
        calculator_ = Create<TPopupCalculatorEx>(this);
        calculator_->SetVisible(false);
        calculator_->SetParent(this);
    }
    return calculator_;
}

void TCustomDBNumberEditEx::ShowPopup() {
    TCustomDBEditEx::ShowPopup();
    if (calculatorOpen_) return;
    TPopupCalculatorEx* calc = PopupCalculator();
    IDropDownValueEditor* editor = Supports<IDropDownValueEditor>(calc);
    // An empty value opens the calculator at 0.
    editor->SetValue(value_.IsNull() ? Variant(0) : value_);
    editor->SetFlat(Flat());
    const TPoint at = PlacePopupUnder(this, calc, taLeftJustify);
    calc->SetBounds(at.X, at.Y, calc->Width(), calc->Height());
    calc->SetVisible(true);
    calculatorOpen_ = true;
    droppedDown_ = true;
    // The caret is hidden and the selection collapsed while the calculator takes the keys.
    if (HandleAllocated()) HideCaret(WindowHandle());
    SetSelLength(0);
}

void TCustomDBNumberEditEx::CloseUp(bool accept) {
    // Closing when no calculator is open does nothing.
    if (!calculatorOpen_) return;
    // A mouse capture is cancelled before the calculator is hidden.
    if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE);
    calculator_->SetVisible(false);
    calculatorOpen_ = false;
    if (HandleAllocated()) ShowCaret(WindowHandle());
    // Taking the value needs the edit writable and the link able to start editing.
    if (accept && !ReadOnly() && DataLink().Edit()) {
        const Variant v = Supports<IDropDownValueEditor>(calculator_)->GetValue();
        // An error hands back nothing; a value is clamped as typed text is.
        if (v.IsNumeric()) {
            InternalSetValue(Variant(ClampToRange(v.AsDouble())));
            if (InEditMode()) SelectAll();
        }
    }
    // droppedDown_ is cleared before the base CloseUp, which releases the main button.
    droppedDown_ = false;
    TCustomDBEditEx::CloseUp(accept);
    // The press on the main button that may have closed the calculator finds this message pending
    // and is eaten by EditButtonDown, so it does not open it again.
    if (HandleAllocated())
        PostMessage(WindowHandle(), MSG_RELEASE_BUTTON, reinterpret_cast<WPARAM>(ButtonControl(0)), 0);
}

void TCustomDBNumberEditEx::WndProc(TMessage& m) {
    // While the calculator is shown its messages are handled first; the lambda is the base
    // WndProc, which ForwardToDroppedCalculator uses as the edit's own handling.
    if (calculatorOpen_ && calculator_ && calculator_->HandleAllocated() &&
        ForwardToDroppedCalculator(*this, *this, *calculator_, m,
                                   [this](TMessage& message) { TCustomDBEditEx::WndProc(message); }))
        return;
    TCustomDBEditEx::WndProc(m);
}

void TCustomDBNumberEditEx::Dispatch(TMessage& m) {
    if (m.Msg == WM_PASTE) {
        // The text before the paste is kept so it can be put back.
        const std::string kept = EditText();
        bool read = false;
        try {
            TCustomDBEditEx::Dispatch(m);
            // A paste counts only when the new text reads as number text; a std::exception thrown
            // during it counts as a failed paste.
            read = ParseEditText();
        } catch (const std::exception&) {
        }
        // A paste that leaves no number text is undone without a word.
        if (!read) {
            // The old text goes back without reparsing and is selected, and the focus returns to
            // the edit.
            GuardedSetText(kept);
            SelectAll();
            if (CanFocus()) SetFocus();
        }
        return;
    }
    TCustomDBEditEx::Dispatch(m);
}

// The input-method modes published through ImeMode, in this order.
MENVARO_DEFINE_ENUM(TImeMode, imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata, imKata,
                    imChinese, imSHanguel, imHanguel)

// The published number edit.
MENVARO_CLASS_INFO(TDBNumberEditEx) {
    using E = TDBNumberEditEx;
    // These inherited properties and events are not published on the number edit.
    c.Unpublish({"Align", "Caption", "CharCase", "HideSelection", "MaxLength", "Text", "OnResize", "OnMouseWheel",
                 "OnMouseWheelDown", "OnMouseWheelUp"});
    c.Prop("ImeMode", &E::ImeMode, &E::SetImeMode).Default(imDontCare);
    c.Prop("ImeName", &E::ImeName, &E::SetImeName);
    c.Prop("Alignment", &E::Alignment, &E::SetAlignment).Stored(&E::AlignmentStored);
    c.Prop("AlwaysShowBorder", &E::AlwaysShowBorder, &E::SetAlwaysShowBorder).Default(false);
    c.Prop("currency", &E::Currency, &E::SetCurrency).Stored(&E::CurrencyStored);
    c.Prop("DataField", &E::DataField, &E::SetDataField);
    c.Prop("DataSource", &E::DataSource, &E::SetDataSource);
    c.Prop("DecimalPlaces", &E::DecimalPlaces, &E::SetDecimalPlaces).Default(2);
    c.Prop("DisplayFormat", &E::DisplayFormat, &E::SetDisplayFormat).Stored(&E::DisplayFormatStored);
    c.Prop("EditButton", &E::EditButton, &E::SetEditButton);
    c.Prop("EditButtons", &E::EditButtons, &E::SetEditButtons);
    c.Prop("Flat", &E::Flat, &E::SetFlat).Default(false);
    // Increment is stored only when it differs from 1.
    c.Prop("Increment", &E::Increment, &E::SetIncrement).Stored([](const E& e) { return e.Increment() != 1.0; });
    c.Prop("MaxValue", &E::MaxValue, &E::SetMaxValue).Stored(&E::MaxValueStored);
    c.Prop("MinValue", &E::MinValue, &E::SetMinValue).Stored(&E::MinValueStored);
    c.Prop("MRUList", &E::MRUList, &E::SetMRUList);
    c.Prop("ReadOnly", &E::ReadOnly, &E::SetReadOnly).Default(false);
    // Value is stored only for a data-independent edit that holds a number; a bound edit gets its
    // value from the field.
    c.Prop("Value", &E::Value, &E::SetValue).Stored([](const E& e) {
        return e.IsDataIndependent() && !e.Value().IsNull();
    });
    c.Event("OnButtonClick", &E::OnButtonClick);
    c.Event("OnButtonDown", &E::OnButtonDown);
    c.Event("OnUpdateData", &E::OnUpdateData);
    c.Event("OnDragDrop", &E::OnDragDrop);
    c.Event("OnDragOver", &E::OnDragOver);
    c.Event("OnEndDock", &E::OnEndDock);
    c.Event("OnEndDrag", &E::OnEndDrag);
    c.Event("OnStartDock", &E::OnStartDock);
    c.Event("OnStartDrag", &E::OnStartDrag);
}

}  // namespace menvaro
