/*
 * Runs the data set's life cycle, navigation, editing and observer notification on top of a row
 * store that a subclass fills in InternalOpen and may extend later through FetchMore. Open makes
 * one TField per field definition and goes to the first row. Every move first goes through
 * CheckBrowseMode, which settles a pending edit by posting or cancelling it. While in dsEdit or
 * dsInsert, values live in editBuffer_, which CurrentValue hands to the fields, and Post writes
 * the buffer into the row store. Each change is announced through Notify to the attached
 * observers, which may detach during a callback.
 */
#include "data/DataSet.h"

#include <algorithm>

#include "base/Strings.h"
#include "classes/ClassBuilder.h"

namespace menvaro {

// The setter is SetActive, so a value read while the component loads is only remembered and acted
// on in Loaded.
MENVARO_CLASS_INFO(TDataSet) { c.Prop("Active", &TDataSet::Active, &TDataSet::SetActive).Default(false); }

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

TDataSet::~TDataSet() = default;

void TDataSet::BeforeDestruction() {
    Close();
    // The list is copied and cleared before anyone is told, so a DetachObserver call made inside
    // DataSetDestroying finds nothing to remove, and any Notify that follows returns at once.
    const auto observers = observers_;
    observers_.clear();
    for (TDataSetObserver* o : observers) o->DataSetDestroying();
    TComponent::BeforeDestruction();
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (streamedActive_) {
        // The flag is cleared before Open, so an Open that raises leaves no pending request
        // behind.
        streamedActive_ = false;
        Open();
    }
}

void TDataSet::Error(const std::string& message) const { DatabaseError(message, Name()); }

void TDataSet::CheckActive() const {
    if (!Active()) Error("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckInactive() const {
    if (Active()) Error("Cannot perform this operation on an open dataset");
}

void TDataSet::SetActive(bool value) {
    // While csLoading is set, the value is only stored; Loaded opens the data set once loading has
    // finished.
    if (ComponentState().Contains(csLoading)) {
        streamedActive_ = value;
        return;
    }
    if (value)
        Open();
    else
        Close();
}

void TDataSet::Open() {
    if (Active()) return;
    // The store starts with no rows and no columns, so InternalOpen must set the column count that
    // the check below compares with the field definitions.
    records_.Reset(0);
    try {
        InternalOpen();
        if (records_.ColumnCount() != fieldDefs_.Count()) Error("The records do not match the field definitions");
        for (int i = 0; i < fieldDefs_.Count(); ++i)
            fields_.fields_.push_back(std::make_unique<TField>(*this, i, fieldDefs_[i]));
    } catch (...) {
        // State was never set here, so Active stays false; clearing fields and rows leaves nothing
        // half built after a failed InternalOpen or a column mismatch.
        fields_.fields_.clear();
        records_.Reset(0);
        throw;
    }
    // With 3 rows the set opens on index 0 with Bof true and Eof false; with none, current_ is -1
    // and both flags are true.
    current_ = records_.RowCount() > 0 ? 0 : -1;
    bof_ = true;
    eof_ = records_.RowCount() == 0;
    modified_ = false;
    // SetState comes before the two notifications (and sends deUpdateState itself), so observers
    // already see dsBrowse when the layout change arrives.
    SetState(TDataSetState::dsBrowse);
    Notify(TDataEvent::deLayoutChange);
    Notify(TDataEvent::deDataSetChange);
}

void TDataSet::Close() {
    if (!Active()) return;
    // A pending edit is dropped without posting; InternalClose runs while the data set still
    // counts as active, and fields and rows go only afterwards.
    editBuffer_.clear();
    modified_ = false;
    InternalClose();
    SetState(TDataSetState::dsInactive);
    fields_.fields_.clear();
    records_.Reset(0);
    current_ = -1;
    bof_ = eof_ = true;
    Notify(TDataEvent::deLayoutChange);
}

bool TDataSet::HasRecord(int index) {
    // Fetches in a loop until the store holds `index`, or FetchMore reports no more rows; with
    // index current_ + 1 only the one next row is awaited.
    while (index >= records_.RowCount())
        if (!FetchMore()) return false;
    return true;
}

void TDataSet::FetchAll() {
    while (FetchMore()) {
    }
}

int TDataSet::RecordCount() const {
    // For a data set that fetches while walking, this waits until every row has been read.
    CheckActive();
    // The records yet to come are part of the count.
    const_cast<TDataSet*>(this)->FetchAll();
    return records_.RowCount();
}

int TDataSet::RecNo() const {
    CheckActive();
    // current_ is -1 when there is no record, which gives 0.
    return current_ + 1;
}

// A record being inserted lives only in the edit buffer, so an insert into zero rows still counts
// as not empty.
bool TDataSet::IsEmpty() const { return !Active() || (records_.RowCount() == 0 && state_ != TDataSetState::dsInsert); }

void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        // Observers first write their pending values (deUpdateRecord), which may set modified_;
        // only then is modified_ read to choose between Post and Cancel.
        UpdateRecord();
        if (modified_)
            Post();
        else
            Cancel();
    }
}

void TDataSet::First() {
    CheckBrowseMode();
    // First does not fetch: it uses whatever rows the store already holds.
    current_ = records_.RowCount() > 0 ? 0 : -1;
    bof_ = true;
    eof_ = records_.RowCount() == 0;
    Notify(TDataEvent::deDataSetScroll);
}

void TDataSet::Last() {
    CheckBrowseMode();
    FetchAll();
    // After FetchAll an empty set gives current_ -1 and Bof true.
    current_ = records_.RowCount() - 1;
    bof_ = records_.RowCount() == 0;
    eof_ = true;
    Notify(TDataEvent::deDataSetScroll);
}

void TDataSet::Next() {
    CheckBrowseMode();
    if (HasRecord(current_ + 1)) {
        ++current_;
        bof_ = eof_ = false;
        Notify(TDataEvent::deDataSetScroll);
    } else {
        // At the end, current_ stays where it is, only Eof is set, and no scroll is announced.
        eof_ = true;
    }
}

void TDataSet::Prior() {
    CheckBrowseMode();
    if (current_ > 0) {
        --current_;
        bof_ = eof_ = false;
        Notify(TDataEvent::deDataSetScroll);
    } else {
        bof_ = true;
    }
}

// Example with 5 rows on index 3: MoveBy(3) reaches index 4, returns 1 and sets Eof; MoveBy(-2)
// reaches index 1, returns -2 and clears both flags. MoveBy(0) moves nothing but still settles a
// pending edit.
int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    int moved = 0;
    while (distance > 0 && HasRecord(current_ + 1)) ++current_, ++moved, --distance;
    while (distance < 0 && current_ > 0) --current_, --moved, ++distance;
    if (distance > 0)
        eof_ = true;
    else if (distance < 0)
        bof_ = true;
    if (moved != 0) {
        // Bof and Eof are cleared only when the whole distance was covered; a scroll is announced
        // whenever at least one step was taken.
        if (distance == 0) bof_ = eof_ = false;
        Notify(TDataEvent::deDataSetScroll);
    }
    return moved;
}

std::string ExtractFieldName(std::string_view fields, std::size_t& pos) {
    // A `pos` past the end is clamped. For "A; B" from 0 this returns "A" with pos 2, then "B"
    // with pos 4; a separator is stepped over only when one was found.
    std::size_t end = std::min(pos, fields.size());
    const std::size_t begin = end;
    while (end < fields.size() && fields[end] != ';') ++end;
    std::string name = Trim(fields.substr(begin, end - begin));
    if (end < fields.size()) ++end;
    pos = end;
    return name;
}

TField& TDataSet::FieldByName(std::string_view name) const {
    TField* f = fields_.FindField(name);
    // Error never returns, so a null `f` is never dereferenced.
    if (!f) Error("Field '" + std::string(name) + "' not found");
    return *f;
}

void TDataSet::StartEditing(TDataSetState s, int insertAt) {
    if (!CanModify()) Error("Cannot modify a read-only dataset");
    editBuffer_.clear();
    // Edit fills the buffer from the current row's columns through FromView; an insert gets
    // ColumnCount empty values and remembers where it will go and which record was current.
    if (s == TDataSetState::dsEdit) {
        for (int c = 0; c < records_.ColumnCount(); ++c)
            editBuffer_.push_back(TFieldValue::FromView(records_.Get(current_, c)));
    } else {
        editBuffer_.resize(static_cast<std::size_t>(records_.ColumnCount()));
        currentBeforeInsert_ = current_;
        insertAt_ = insertAt;
    }
    modified_ = false;
    // The state changes last, so observers hearing deUpdateState find the buffer ready.
    SetState(s);
}

void TDataSet::Edit() {
    CheckActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
    // Editing an empty data set turns into an Append, since there is no row to load into the
    // buffer.
    if (records_.RowCount() == 0) {
        Append();
        return;
    }
    StartEditing(TDataSetState::dsEdit, -1);
}

void TDataSet::Append() {
    CheckBrowseMode();
    StartEditing(TDataSetState::dsInsert, records_.RowCount());
    Notify(TDataEvent::deDataSetChange);
}

void TDataSet::Insert() {
    CheckBrowseMode();
    // The new record goes before the current one; on an empty set (current_ -1) it goes at index
    // 0.
    StartEditing(TDataSetState::dsInsert, current_ < 0 ? 0 : current_);
    Notify(TDataEvent::deDataSetChange);
}

void TDataSet::UpdateRecord() {
    CheckActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        Error("Dataset not in edit or insert mode");
    Notify(TDataEvent::deUpdateRecord);
}

void TDataSet::Post() {
    UpdateRecord();
    const bool inserting = state_ == TDataSetState::dsInsert;
    if (inserting) {
        // The row enters the store only now; inserting with current_ 2 puts the new row at index
        // 2, shifts the old one to 3, and makes the new row current.
        records_.InsertRow(insertAt_);
        current_ = insertAt_;
    }
    for (int c = 0; c < records_.ColumnCount(); ++c)
        records_.Set(current_, c, editBuffer_[static_cast<std::size_t>(c)].View());
    editBuffer_.clear();
    modified_ = false;
    bof_ = eof_ = false;
    SetState(TDataSetState::dsBrowse);
    // An insert shifts rows, so it is announced as a data-set change; an edit only replaces one
    // record's values.
    Notify(inserting ? TDataEvent::deDataSetChange : TDataEvent::deRecordChange);
}

void TDataSet::Cancel() {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
    // Restores the index that StartEditing saved for this insert.
    if (state_ == TDataSetState::dsInsert) current_ = currentBeforeInsert_;
    editBuffer_.clear();
    modified_ = false;
    SetState(TDataSetState::dsBrowse);
    Notify(TDataEvent::deRecordChange);
}

void TDataSet::Delete() {
    CheckActive();
    if (state_ == TDataSetState::dsInsert) {
        // Deleting during an insert only drops the record that was never posted.
        Cancel();
        return;
    }
    if (records_.RowCount() == 0) Error("Cannot perform this operation on an empty dataset");
    if (!CanModify()) Error("Cannot modify a read-only dataset");
    Cancel();
    records_.DeleteRow(current_);
    // Deleting the last of 3 rows (index 2) makes index 1 current; deleting the only row gives -1
    // with Bof and Eof both true.
    if (current_ >= records_.RowCount()) current_ = records_.RowCount() - 1;
    bof_ = eof_ = records_.RowCount() == 0;
    Notify(TDataEvent::deDataSetChange);
}

void TDataSet::SetCurrentValue(TField& field, TFieldValue value) {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        Error("Dataset not in edit or insert mode");
    // at() raises for an index outside the buffer; modified_ is set even when the value is
    // unchanged.
    editBuffer_.at(static_cast<std::size_t>(field.Index())) = std::move(value);
    modified_ = true;
    Notify(TDataEvent::deFieldChange, &field);
}

void TDataSet::SetState(TDataSetState s) {
    // An unchanged state sends no deUpdateState.
    if (state_ == s) return;
    state_ = s;
    Notify(TDataEvent::deUpdateState);
}

void TDataSet::AttachObserver(TDataSetObserver* observer) {
    // Null observers and observers already attached are ignored.
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void TDataSet::DetachObserver(TDataSetObserver* observer) {
    // Detaching an observer that is not attached does nothing.
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void TDataSet::FocusControl(TField& field) {
    TField* asked = &field;
    const auto observers = observers_;
    for (TDataSetObserver* o : observers) {
        // `asked` is passed by reference; the observer that focuses a control sets it to null,
        // which ends the loop. Observers detached meanwhile are skipped.
        if (!asked) break;
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end()) o->FocusControl(asked);
    }
}

void TDataSet::FieldPropertyChanged(bool layout) {
    if (Active()) Notify(layout ? TDataEvent::deLayoutChange : TDataEvent::deDataSetChange);
}

void TDataSet::Notify(TDataEvent event, TField* field) {
    if (observers_.empty()) return;
    // The loop walks a copy so callbacks may attach or detach observers; the find skips those
    // detached during this loop, and those attached during it miss this event.
    const auto observers = observers_;
    for (TDataSetObserver* o : observers)
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end()) o->DataEvent(event, field);
}

}  // namespace menvaro
