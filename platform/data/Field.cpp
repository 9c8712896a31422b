/*
 * Holds the field definitions and TField, which reads and writes the current record's value
 * through its data set. Reads go through TDataSet::CurrentValue, which serves the edit buffer
 * while editing, and are converted per field type. Writes convert the input, pass through Store
 * for the read-only and range checks, then reach SetCurrentValue. Display-property setters report
 * through PropertyChanged, and the data set tells its observers while it is open. TFields finds
 * fields by name without regard to case.
 */
#include "data/Field.h"

#include <cmath>
#include <limits>

#include "base/Currency.h"
#include "base/Exceptions.h"
#include "base/FloatFormat.h"
#include "base/FormatSettings.h"
#include "base/NumberText.h"
#include "base/Strings.h"
#include "data/DataSet.h"
#include "data/FieldConvert.h"

namespace menvaro {

const TFieldDef& TFieldDefs::operator[](int i) const {
    // Raises EListError for an index outside 0..Count-1.
    if (i < 0 || i >= Count()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    return defs_[static_cast<std::size_t>(i)];
}

void TFieldDefs::Add(std::string name, TFieldType type, int size, int precision) {
    defs_.push_back(TFieldDef{std::move(name), type, size, precision, {}});
}

void TFieldDefs::Add(TFieldDef def) { defs_.push_back(std::move(def)); }

// The match ignores case; the first match wins, and -1 means none.
int TFieldDefs::IndexOf(std::string_view name) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(defs_[static_cast<std::size_t>(i)].Name, name)) return i;
    return -1;
}

TField::TField(TDataSet& dataSet, int index, TFieldDef def)
    : dataSet_(&dataSet), index_(index), def_(std::move(def)) {
    // Numeric fields default to right alignment; the Currency flag starts set only for ftCurrency.
    if (IsNumeric()) alignment_ = taRightJustify;
    currency_ = def_.DataType == TFieldType::ftCurrency;
}

TCellValue TField::Current() const { return dataSet_->CurrentValue(index_); }

bool TField::IsNull() const { return Current().kind == TValueKind::Null; }
std::string TField::AsString() const { return ValueToString(Current(), def_.DataType); }
std::int64_t TField::AsLargeInt() const { return ValueToInteger(Current()); }

int TField::AsInteger() const {
    const std::int64_t v = AsLargeInt();
    // A 64-bit value such as 3000000000 does not fit in int and raises ERangeError.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw ERangeError("Value of field '" + def_.Name + "' is outside the integer range");
    return static_cast<int>(v);
}

double TField::AsFloat() const { return ValueToFloat(Current()); }
bool TField::AsBoolean() const { return ValueToBoolean(Current()); }
TDateTime TField::AsDateTime() const { return ValueToDateTime(Current()); }
Variant TField::Value() const { return ValueToVariant(Current(), def_.DataType); }

bool TField::CanModify() const { return !readOnly_ && dataSet_->CanModify(); }

void TField::Store(TFieldValue v) {
    // The read-only check comes before the range check; SetCurrentValue then raises if the data
    // set is not editing.
    if (readOnly_) dataSet_->Error("Field '" + def_.Name + "' cannot be modified");
    CheckRange(v);
    dataSet_->SetCurrentValue(*this, std::move(v));
}

void TField::SetText(const std::string& v) {
    // A handler replaces the text conversion entirely, and the handler decides whether to store
    // anything.
    if (OnSetText)
        OnSetText(*this, v);
    else
        SetAsString(v);
}

bool TField::IsNumeric() const {
    return IsIntegerFieldType(def_.DataType) || IsFloatFieldType(def_.DataType) ||
           def_.DataType == TFieldType::ftCurrency;
}

namespace {

bool HasCurrencyFlag(TFieldType t) { return IsFloatFieldType(t) || t == TFieldType::ftCurrency; }

}  // namespace

std::string TField::GetText(bool display) const {
    if (OnGetText) {
        std::string text;
        OnGetText(const_cast<TField&>(*this), text, display);
        return text;
    }
    // Order of choice: handler; null gives empty text; a date with a display format; a text or
    // non-numeric value; a numeric format; plain integers and non-currency values; and finally the
    // currency layout.
    const TCellValue v = Current();
    if (v.kind == TValueKind::Null) return {};
    const TFieldType type = def_.DataType;
    if (IsDateFieldType(type) && display && !displayFormat_.empty() && v.kind == TValueKind::DateTime)
        return FormatDateTime(displayFormat_, v.d);
    if (!IsNumeric() || v.kind == TValueKind::Text) return AsString();
    // The edit format applies only when editing text and it is set; otherwise the display format
    // is used.
    const std::string& format = display || editFormat_.empty() ? displayFormat_ : editFormat_;
    if (!format.empty()) return FormatFloat(format, ValueToFloat(v));
    if (IsIntegerFieldType(type) || !currency_) return AsString();
    const TFloatFormat f = display ? ffCurrency : ffFixed;
    const int decimals = FormatSettings().CurrencyDecimals;
    // A Currency value keeps its scaled integer form, so it is not converted through a double.
    if (v.kind == TValueKind::Currency) return CurrToStrF(menvaro::Currency::FromScaled(v.i), f, decimals);
    return FloatToStrF(ValueToFloat(v), f, 15, decimals);
}

void TField::NoSuchProperty(const char* property) const {
    dataSet_->Error(std::string("Field '") + def_.Name + "' of type " + FieldTypeName(def_.DataType) + " has no " +
                    property);
}

void TField::PropertyChanged(bool layout) { dataSet_->FieldPropertyChanged(layout); }

void TField::SetAlignment(TAlignment v) {
    if (v == alignment_) return;
    alignment_ = v;
    // Alignment and label changes are reported as layout changes; masks and formats are reported
    // as data-set changes.
    PropertyChanged(true);
}

void TField::SetDisplayLabel(const std::string& v) {
    // A label equal to the field name is stored as empty, so setting the name counts as having no
    // label.
    const std::string stored = v == def_.Name ? std::string() : v;
    if (stored == displayLabel_) return;
    displayLabel_ = stored;
    PropertyChanged(true);
}

void TField::SetEditMask(const std::string& v) {
    if (v == editMask_) return;
    editMask_ = v;
    PropertyChanged(false);
}

void TField::SetDisplayFormat(const std::string& v) {
    // Raises for a field type without this property even when the value is unchanged.
    if (!IsNumeric() && !IsDateFieldType(def_.DataType)) NoSuchProperty("DisplayFormat");
    if (v == displayFormat_) return;
    displayFormat_ = v;
    PropertyChanged(false);
}

void TField::SetEditFormat(const std::string& v) {
    if (!IsNumeric()) NoSuchProperty("EditFormat");
    if (v == editFormat_) return;
    editFormat_ = v;
    PropertyChanged(false);
}

void TField::SetCurrency(bool v) {
    if (!HasCurrencyFlag(def_.DataType)) NoSuchProperty("Currency");
    if (v == currency_) return;
    currency_ = v;
    PropertyChanged(false);
}

double TField::RangeValue(double v) const {
    if (!IsNumeric()) NoSuchProperty("MinValue or MaxValue");
    // Infinite or NaN bounds raise EConvertError. Integer types round the bound (2.5 becomes 3),
    // ftFloat keeps it, and the other numeric types pass it through FloatToCurr.
    if (!std::isfinite(v))
        throw EConvertError(FloatToStr(v) + " is not a valid bound for field '" + def_.Name + "'");
    if (IsIntegerFieldType(def_.DataType)) return std::round(v);
    if (def_.DataType == TFieldType::ftFloat) return v;
    return FloatToCurr(v).ToDouble();
}

void TField::SetMinValue(double v) { minValue_ = RangeValue(v); }
void TField::SetMaxValue(double v) { maxValue_ = RangeValue(v); }

void TField::CheckRange(const TFieldValue& v) const {
    // Both bounds zero means no range. Only Integer, Float and Currency values are checked, so
    // null and text pass; Currency is scaled by 10000, so i = 12345 is checked as 1.2345.
    if (minValue_ == 0 && maxValue_ == 0) return;
    double x;
    switch (v.kind) {
        case TValueKind::Integer: x = static_cast<double>(v.i); break;
        case TValueKind::Float: x = v.d; break;
        case TValueKind::Currency: x = static_cast<double>(v.i) / 10000.0; break;
        default: return;
    }
    if (x < minValue_ || x > maxValue_)
        throw EDatabaseError(FloatToStr(x) + " is not a valid value for field '" + def_.Name +
                             "'. The allowed range is " + FloatToStr(minValue_) + " to " + FloatToStr(maxValue_));
}

bool TField::IsValidChar(char c) const {
    const TFieldType type = def_.DataType;
    const bool digitOrSign = (c >= '0' && c <= '9') || c == '+' || c == '-';
    // Integer types accept digits and signs; float and currency types also accept the decimal
    // separator and 'E' or 'e'; every other type accepts any character.
    if (IsIntegerFieldType(type)) return digitOrSign;
    if (HasCurrencyFlag(type)) return digitOrSign || c == FormatSettings().DecimalSeparator || c == 'E' || c == 'e';
    return true;
}

void TField::FocusControl() { dataSet_->FocusControl(*this); }

void TField::SetAsString(std::string_view v) { Store(TextToValue(v, def_.DataType, def_.Name)); }
void TField::SetAsInteger(std::int64_t v) { Store(IntegerToValue(v, def_.DataType, def_.Name)); }
void TField::SetAsFloat(double v) { Store(FloatToValue(v, def_.DataType, def_.Name)); }
void TField::SetAsCurrency(double v) { Store(FloatToValue(v, def_.DataType, def_.Name)); }
void TField::SetAsBoolean(bool v) { Store(BooleanToValue(v, def_.DataType, def_.Name)); }
void TField::SetAsDateTime(TDateTime v) { Store(DateTimeToValue(v, def_.DataType, def_.Name)); }
void TField::SetValue(const Variant& v) { Store(VariantToValue(v, def_.DataType, def_.Name)); }
void TField::Clear() { Store(TFieldValue::MakeNull()); }

// Raises EListError naming the rejected index.
void TFields::OutOfBounds(int i) { throw EListError("List index out of bounds (" + std::to_string(i) + ")"); }

TField* TFields::FindField(std::string_view name) const {
    // The comparison ignores case; the first match wins, and nullptr means none.
    for (const auto& f : fields_)
        if (SameText(f->FieldName(), name)) return f.get();
    return nullptr;
}

}  // namespace menvaro
