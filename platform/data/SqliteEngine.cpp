/*
 * Opens a SQLite database file as an IDbConnection and runs single statements that return rows,
 * reading each result column into a TRowStore by a reader chosen from the column's declared type.
 * OpenSqliteConnection checks the path before the connection opens and probes the file. Run
 * prepares each statement after WithServerTextComparison has rewritten it, describes its columns,
 * steps through the rows, and either hands them to a TRowSink in batches or settles the types of
 * undeclared columns once all rows are read. A value that does not fit its column's type raises
 * EADOError naming the row, the column and the value.
 */
#include "data/SqliteEngine.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "base/CodePage.h"
#include "base/Files.h"
#include "base/NumberText.h"
#include "base/Strings.h"
#include "data/DBErrors.h"
#include "data/DeclaredType.h"
#include "data/EngineText.h"
#include "data/FieldConvert.h"
#include "data/SqlText.h"
#include "data/SqlitePath.h"

namespace menvaro {

namespace {

struct StatementCloser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// How the values of one result column are read.
enum class Reader { Text, FixedText, Integer, Boolean, Float, Currency, DateTime, Blob, Dynamic };

// ftUnknown gets Dynamic, whose columns take their field type from the values after reading; the
// final return covers values outside the enumerators.
Reader ReaderFor(TFieldType t) {
    switch (t) {
        case TFieldType::ftString:
        case TFieldType::ftWideString:
        case TFieldType::ftMemo:
        case TFieldType::ftWideMemo:
        case TFieldType::ftGuid: return Reader::Text;
        case TFieldType::ftFixedChar:
        case TFieldType::ftFixedWideChar: return Reader::FixedText;
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
        case TFieldType::ftLargeint: return Reader::Integer;
        case TFieldType::ftBoolean: return Reader::Boolean;
        case TFieldType::ftFloat:
        case TFieldType::ftBCD: return Reader::Float;
        case TFieldType::ftCurrency: return Reader::Currency;
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime: return Reader::DateTime;
        case TFieldType::ftBlob: return Reader::Blob;
        case TFieldType::ftUnknown: return Reader::Dynamic;
    }
    return Reader::Dynamic;
}

class SqliteConnection final : public IDbConnection {
public:
    // The file is opened read-write without SQLITE_OPEN_CREATE, so a missing file is never made;
    // OpenSqliteConnection checks the path first.
    explicit SqliteConnection(const std::string& path) : path_(path), name_(path) {
        // One thread uses a connection: the engine's own mutexes are not
        // needed. The file is not mapped (mmap_size): it saved no time, and
        // every page a build reads would stay counted in the program's memory
        // (a build of a 51 MB database then peaks at 103 MiB instead of 56).
        const int rc =
            sqlite3_open_v2(name_.Name(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, name_.Vfs());
        if (rc != SQLITE_OK) {
            // A failed open may still leave a handle, which holds the better message and must be
            // closed; sqlite3_close on a null handle does nothing.
            const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw EADOError("无法打开数据库文件\"" + path + "\"：" + message);
        }
        // A backup or restore in progress holds a lock for a moment; wait
        // for it rather than fail at once.
        sqlite3_busy_timeout(db_, 5000);
        // Errors then carry their extended codes; SQLITE_OK, SQLITE_ROW and SQLITE_DONE compare as
        // before.
        sqlite3_extended_result_codes(db_, 1);
        try {
            // sqlite3_open reads nothing; make a damaged or foreign file fail here.
            TRowStore probe;
            // The probe goes through Query, so a file that is not a database fails in prepare and
            // arrives here as EADOError, rethrown with the path after the handle is closed.
            Query("select count(*) from sqlite_master", probe);
        } catch (const EADOError& e) {
            sqlite3_close(db_);
            db_ = nullptr;
            throw EADOError("无法打开数据库文件\"" + path + "\"：" + e.Message());
        }
    }

    ~SqliteConnection() override { sqlite3_close(db_); }

    std::vector<TFieldDef> Query(const std::string& text, TRowStore& rows) override {
        return Run(text, rows, nullptr, 0);
    }

    void QueryInBatches(const std::string& text, TRowSink& sink, int batch) override {
        TRowStore rows;
        // At least one row a batch: with 0 the row count never equals the batch size, and every
        // row would come as one final batch.
        Run(text, rows, &sink, std::max(batch, 1));
    }

    void BeginTrans() override { Exec("begin"); }
    std::vector<std::string> TableNames(bool system) override {
        TRowStore rows;
        // Names starting with sqlite_ belong to the engine; the escape makes '_' literal, as LIKE
        // otherwise takes it for any one character.
        Query(system ? "select name from sqlite_master where type in ('table', 'view') order by name"
                     : "select name from sqlite_master where type in ('table', 'view') and name not like 'sqlite\\_%' "
                       "escape '\\' order by name",
              rows);
        std::vector<std::string> names;
        for (int r = 0; r < rows.RowCount(); ++r) names.emplace_back(rows.Get(r, 0).s);
        return names;
    }
    void CommitTrans() override { Exec("commit"); }
    void RollbackTrans() override { Exec("rollback"); }

private:
    // Runs `text` into `rows`; with a sink, hands the rows over in batches
    // when every column's type is known before the rows are read (an
    // expression column's type is told by all its values), else all at the
    // end. Answers the columns.
    std::vector<TFieldDef> Run(const std::string& text, TRowStore& rows, TRowSink* sink, int batch) {
        // Every statement, the probe included, is rewritten before it is prepared, so padded
        // literals compare as on SQL Server.
        const std::string sql = WithServerTextComparison(text);
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK)
            Fail();
        Statement stmt(raw);
        // prepare succeeds without a statement when the text is empty or holds only blanks and
        // comments.
        if (!stmt) throw EADOError("Command text was not set for the command object.");
        // tail points just past the first statement; anything there but blanks and comments is
        // refused.
        CheckSingleStatement(tail, sql.c_str() + sql.size());

        const int columns = sqlite3_column_count(stmt.get());
        // A statement with no result columns, such as an insert or update, is refused before it is
        // stepped, so it changes nothing.
        if (columns == 0) throw EADOError("CommandText does not return a result set");

        std::vector<TFieldDef> defs(static_cast<std::size_t>(columns));
        std::vector<Reader> readers(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            const char* decl = sqlite3_column_decltype(stmt.get(), c);
            // A column without a declared type, such as an expression, is looked up as the empty
            // text.
            TFieldDef d = DeclaredType(decl ? decl : "");
            const char* name = sqlite3_column_name(stmt.get(), c);
            d.Name = name ? name : "";
            const char* table = sqlite3_column_table_name(stmt.get(), c);
            const char* origin = sqlite3_column_origin_name(stmt.get(), c);
            // Origin is set only when SQLite traces the column to a table column; an expression
            // leaves it empty.
            if (table && origin) d.Origin = std::string(table) + "." + origin;
            readers[static_cast<std::size_t>(c)] = ReaderFor(d.DataType);
            // A refused width fails before any row is stepped.
            if (readers[static_cast<std::size_t>(c)] == Reader::FixedText) CheckFixedWidth(d, decl);
            defs[static_cast<std::size_t>(c)] = std::move(d);
        }
        const bool inBatches =
            sink && std::find(readers.begin(), readers.end(), Reader::Dynamic) == readers.end();
        if (inBatches) {
            MakeFieldNamesUnique(defs);
            sink->Columns(defs);
        }

        rows.Reset(columns);
        std::string padded;
        int before = 0;  // rows handed over before those in `rows`
        for (;;) {
            const int rc = sqlite3_step(stmt.get());
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) Fail();
            // Each stepped row starts as Null cells; ReadCell leaves NULL values as they are.
            const int row = rows.AddRow();
            for (int c = 0; c < columns; ++c)
                ReadCell(stmt.get(), rows, row, before, c, readers[static_cast<std::size_t>(c)],
                         defs[static_cast<std::size_t>(c)], padded);
            // Example with batch 256: after the 256th row the store goes to the sink and before
            // becomes 256, so a bad value in the next store's row 5 is reported as result row 262,
            // 1-based.
            if (inBatches && rows.RowCount() == batch) {
                // A false answer means the rows are no longer wanted; returning finalizes the
                // statement through stmt's deleter.
                if (!sink->Rows(rows)) return defs;
                before += batch;
                // The sink may hand back another store (TRowFetch gives an emptied one or a new
                // one), so it is reset to the result's width each time.
                rows.Reset(columns);
            }
        }
        if (inBatches) {
            // The last batch may be empty; its answer is not needed, as no rows follow.
            sink->Rows(rows);
            return defs;
        }
        // Without batches, the undeclared columns get their types now that every row is read.
        for (int c = 0; c < columns; ++c)
            if (readers[static_cast<std::size_t>(c)] == Reader::Dynamic)
                InferType(rows, c, defs[static_cast<std::size_t>(c)]);
        MakeFieldNamesUnique(defs);
        // A sink given no batches still gets the columns, then all rows at once.
        if (sink) {
            sink->Columns(defs);
            sink->Rows(rows);
        }
        return defs;
    }

    // The database engine's own reason follows as it is.
    [[noreturn]] void Fail() const { throw EADOError(std::string("数据库语句出错：") + sqlite3_errmsg(db_)); }

    // Runs a statement that returns nothing; used for begin, commit and rollback.
    void Exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
    }

    // A database declares a handful of types; each is read once.
    TFieldDef DeclaredType(const char* declared) {
        // The transparent comparator looks up a const char* without a temporary string; a new
        // declaration is parsed once and kept for later statements.
        auto it = declaredTypes_.find(declared);
        if (it == declaredTypes_.end()) it = declaredTypes_.emplace(declared, FieldDefFromDeclaredType(declared)).first;
        return it->second;
    }

    void CheckSingleStatement(const char* tail, const char* end) const {
        while (tail && tail < end) {
            sqlite3_stmt* next = nullptr;
            const char* after = nullptr;
            // Each prepare consumes one statement from the tail; a null statement means only
            // blanks or comments were there.
            if (sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &next, &after) != SQLITE_OK) Fail();
            if (next) {
                sqlite3_finalize(next);
                throw EADOError("The command text holds more than one statement");
            }
            // A prepare that consumes nothing would loop for ever, so it ends the check.
            if (after == tail) break;
            tail = after;
        }
    }

    // Every value is padded to the declared width, so a width no char
    // column on the server can have is refused rather than allocated.
    static void CheckFixedWidth(const TFieldDef& d, const char* declared) {
        const bool wide = d.DataType == TFieldType::ftFixedWideChar;
        // 4000 and 8000 are the widest nchar and char columns SQL Server allows.
        const int limit = wide ? 4000 : 8000;
        if (d.Size > limit)
            throw EADOError("列\"" + d.Name + "\"声明为" + declared + ",而" + (wide ? "nchar" : "char") + "列最多只能有" +
                            std::to_string(limit) + "个字符");
    }

    [[noreturn]] static void BadValue(const TFieldDef& d, int row, const std::string& value, const char* what) {
        // A blob's bytes are no text to show.
        const std::string shown = IsValidUtf8(value) ? "\"" + value + "\"" : "（" + std::to_string(value.size()) + "个字节）";
        // The row is shown 1-based, and the column's origin follows its name when known.
        throw EADOError("第" + std::to_string(row + 1) + "行的列\"" + d.Name + "\"" +
                        (d.Origin.empty() ? "" : "（" + d.Origin + "）") + "的值" + shown + "不是" + what);
    }

    // The bytes of a text or blob value, valid until the next step.
    static std::string_view TextView(sqlite3_stmt* s, int c) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        // sqlite3_column_text comes before sqlite3_column_bytes so the count matches the text
        // form; a NULL gives a null pointer, read as an empty view.
        return std::string_view(p, p ? static_cast<std::size_t>(sqlite3_column_bytes(s, c)) : 0);
    }
    static std::string_view BlobView(sqlite3_stmt* s, int c) {
        // A zero-length blob also comes back as a null pointer.
        const auto* p = static_cast<const char*>(sqlite3_column_blob(s, c));
        return std::string_view(p, p ? static_cast<std::size_t>(sqlite3_column_bytes(s, c)) : 0);
    }

    static std::string TextOf(sqlite3_stmt* s, int c) { return std::string(TextView(s, c)); }

    // Reads column `c` into `row` of `rows`, the result's row `before` + `row`.
    static void ReadCell(sqlite3_stmt* s, TRowStore& rows, int row, int before, int c, Reader reader,
                         const TFieldDef& d, std::string& scratch) {
        // Text columns skip the storage check: sqlite3_column_text gives numbers as their text and
        // a NULL as a null pointer.
        if (reader == Reader::Text) {
            // A NULL gives no pointer; new rows start as Null.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            if (p) rows.SetText(row, c, std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(s, c))));
            return;
        }
        const int storage = sqlite3_column_type(s, c);
        // For the other readers a NULL leaves the cell Null.
        if (storage == SQLITE_NULL) return;
        switch (reader) {
            case Reader::Text: return;
            case Reader::FixedText:
                // Copied into the reused scratch string and padded to the declared Size before it
                // is stored.
                scratch = TextOf(s, c);
                PadFixedChar(scratch, d.DataType, d.Size);
                rows.SetText(row, c, scratch);
                return;
            // Blob bytes live in the text buffer, as for Dynamic columns.
            case Reader::Blob: rows.SetText(row, c, BlobView(s, c)); return;
            case Reader::Integer:
                if (storage == SQLITE_INTEGER) {
                    rows.SetInteger(row, c, sqlite3_column_int64(s, c));
                    return;
                } else {
                    const std::string t = TextOf(s, c);
                    std::int64_t v;
                    // A text such as '42' is taken when TryStrToInt64 accepts it; a float, a blob
                    // or other text is refused.
                    if (storage == SQLITE_TEXT && TryStrToInt64(t, v)) {
                        rows.SetInteger(row, c, v);
                        return;
                    }
                    BadValue(d, before + row, t, "整数");
                }
            case Reader::Boolean:
                if (storage == SQLITE_INTEGER) {
                    // Any nonzero integer is stored as 1.
                    rows.SetInteger(row, c, sqlite3_column_int64(s, c) != 0 ? 1 : 0);
                    return;
                } else {
                    const std::string t = TextOf(s, c);
                    // 'true' in any letter case or '1' gives 1, 'false' or '0' gives 0; other
                    // text, a float or a blob is refused.
                    if (storage == SQLITE_TEXT && (SameText(t, "true") || t == "1")) {
                        rows.SetInteger(row, c, 1);
                        return;
                    }
                    if (storage == SQLITE_TEXT && (SameText(t, "false") || t == "0")) {
                        rows.SetInteger(row, c, 0);
                        return;
                    }
                    BadValue(d, before + row, t, "位值(0或1)");
                }
            case Reader::Float:
                // Integers widen to double here; text must satisfy TryParseNumber.
                if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
                    rows.SetFloat(row, c, sqlite3_column_double(s, c));
                    return;
                } else {
                    const std::string t = TextOf(s, c);
                    double v;
                    if (storage == SQLITE_TEXT && TryParseNumber(t, v)) {
                        rows.SetFloat(row, c, v);
                        return;
                    }
                    BadValue(d, before + row, t, "数字");
                }
            case Reader::Currency: {
                // Integers and texts convert exactly; a stored double rounds
                // to the four decimals of the money type.
                std::int64_t v;
                if (storage == SQLITE_INTEGER) {
                    const std::int64_t i = sqlite3_column_int64(s, c);
                    // Scaling by 10000 must stay within 64 bits: 922337203685477 is the largest
                    // integer taken, 922337203685478 is refused.
                    if (i > std::numeric_limits<std::int64_t>::max() / 10000 ||
                        i < std::numeric_limits<std::int64_t>::min() / 10000)
                        BadValue(d, before + row, TextOf(s, c), "金额");
                    rows.SetCurrency(row, c, i * 10000);
                    return;
                }
                if (storage == SQLITE_FLOAT) {
                    const double x = sqlite3_column_double(s, c);
                    // 9.2e14 scaled by 10000 stays under the 64-bit limit of about 9.22e18; the
                    // negated comparison refuses a NaN too.
                    if (!(std::fabs(x) < 9.2e14)) BadValue(d, before + row, TextOf(s, c), "金额");
                    rows.SetCurrency(row, c, CurrencyFromDouble(x));
                    return;
                }
                const std::string t = TextOf(s, c);
                if (storage == SQLITE_TEXT && TryParseCurrency(t, v)) {
                    rows.SetCurrency(row, c, v);
                    return;
                }
                BadValue(d, before + row, t, "金额");
            }
            case Reader::DateTime: {
                // Read in place: the engine's text is checked, not kept.
                const std::string_view t = TextView(s, c);
                TDateTime v;
                // Only text in the ISO form is taken; a date-time stored as a number is refused.
                if (storage == SQLITE_TEXT && TryParseIsoDateTime(t, v)) {
                    rows.SetDateTime(row, c, v);
                    return;
                }
                BadValue(d, before + row, std::string(t), "日期时间(YYYY-MM-DD HH:MM:SS)");
            }
            case Reader::Dynamic:
                // Each value keeps its stored type, so one column can hold integers, floats and
                // texts until InferType settles its field type.
                switch (storage) {
                    case SQLITE_INTEGER: rows.SetInteger(row, c, sqlite3_column_int64(s, c)); return;
                    case SQLITE_FLOAT: rows.SetFloat(row, c, sqlite3_column_double(s, c)); return;
                    case SQLITE_BLOB: rows.SetText(row, c, BlobView(s, c)); return;
                    default: rows.SetText(row, c, TextView(s, c)); return;
                }
        }
    }

    // An expression column has no declared type: integers only make an
    // integer field, any float a float field, any text a string field.
    static void InferType(const TRowStore& rows, int c, TFieldDef& d) {
        bool anyFloat = false, anyText = false, wide = false;
        int longest = 0;
        // Example: values 1 and 3000000000 give ftLargeint, 1 and 2.5 ftFloat, 1 and 'abc'
        // ftString of Size 3; Size counts bytes, so two three-byte characters give 6.
        for (int r = 0; r < rows.RowCount(); ++r) {
            const TCellValue v = rows.Get(r, c);
            if (v.kind == TValueKind::Float) anyFloat = true;
            if (v.kind == TValueKind::Text) {
                anyText = true;
                longest = std::max(longest, static_cast<int>(v.s.size()));
            }
            if (v.kind == TValueKind::Integer &&
                (v.i < std::numeric_limits<std::int32_t>::min() || v.i > std::numeric_limits<std::int32_t>::max()))
                wide = true;
        }
        bool anyValue = false;
        for (int r = 0; r < rows.RowCount() && !anyValue; ++r) anyValue = rows.Get(r, c).kind != TValueKind::Null;
        // A column with no rows or only NULLs becomes a string of Size 0.
        if (anyText || !anyValue) {
            d.DataType = TFieldType::ftString;
            d.Size = longest;
        } else if (anyFloat) {
            d.DataType = TFieldType::ftFloat;
        } else {
            d.DataType = wide ? TFieldType::ftLargeint : TFieldType::ftInteger;
        }
    }

    std::string path_;
    TSqlitePath name_;  // outlives the connection
    sqlite3* db_ = nullptr;
    std::map<std::string, TFieldDef, std::less<>> declaredTypes_;
};

}  // namespace

std::unique_ptr<IDbConnection> OpenSqliteConnection(const std::string& path) {
    // A missing file is reported here, before the engine, which opens without create, gives its
    // own message.
    if (!FileExists(path)) throw EADOError("无法打开数据库文件\"" + path + "\"：文件不存在");
    // The engine would wait on a FIFO for ever.
    const int fd = OpenRegularFile(path);
    if (fd == kNotRegularFile) throw EADOError("无法打开数据库文件\"" + path + "\"：它不是普通文件（是命名管道、设备或文件夹）");
    // The descriptor only served the check and is closed at once; other negative results are left
    // for the engine to report.
    if (fd >= 0) ::close(fd);
    try {
        return std::make_unique<SqliteConnection>(path);
    } catch (const EFOpenError& e) {
        throw EADOError("无法打开数据库文件\"" + path + "\"：" + e.Message());
    }
}

}  // namespace menvaro
