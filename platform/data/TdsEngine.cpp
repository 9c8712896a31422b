/*
 * Opens SQL Server connections through the DB-Library client (sybdb.h) and turns their results
 * into field definitions and a row store. The library reports through process-wide handlers, so
 * each thread gathers its own current call's texts in tdsMessages, and Fail raises them as an
 * EADOError, or a fallback when there are none. OpenTdsConnection builds the login and constructs
 * a TdsConnection, which sets the library up once before logging in. Query keeps the first result
 * set that has columns and drains the rest, while Execute drains every set. BeginTrans may switch
 * to snapshot isolation, and the transaction's end always switches back.
 */
#include "data/TdsEngine.h"

#include <sybdb.h>
#include <sybfront.h>

#include <cstring>
#include <mutex>

#include "base/ScopeGuard.h"
#include "data/DBErrors.h"
#include "data/EngineText.h"
#include "data/TdsTypes.h"

namespace menvaro {

namespace {

// The library reports through global handlers; each thread collects the
// messages of its own current call.
thread_local std::string tdsMessages;
// Set while this thread waits for a statement that may run longer than the
// query time-out.
thread_local bool tdsNoTimeout = false;

// Trailing newlines, returns and blanks are cut, and a text already held anywhere in tdsMessages
// is dropped, so a report the library gives twice shows once. For example, adding "Login
// failed.\n" twice leaves "Login failed." once. Distinct texts are joined by a single blank.
void AddMessage(const char* text) {
    if (!text || !*text) return;
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
    if (t.empty() || tdsMessages.find(t) != std::string::npos) return;
    if (!tdsMessages.empty()) tdsMessages += ' ';
    tdsMessages += t;
}

// With tdsNoTimeout set, a time-out (SYBETIME) returns INT_CONTINUE, so the library keeps waiting
// and nothing is recorded. Every other error records the library's text and the system's text, and
// INT_CANCEL makes the pending library call fail, which the caller then turns into Fail.
int ErrorHandler(DBPROCESS*, int, int dberr, int, char* dberrstr, char* oserrstr) {
    if (dberr == SYBETIME && tdsNoTimeout) return INT_CONTINUE;
    AddMessage(dberrstr);
    AddMessage(oserrstr);
    return INT_CANCEL;
}

// Only the text is kept; the message number, state, server, procedure and line are dropped.
int MessageHandler(DBPROCESS*, DBINT, int, int severity, char* msgtext, char*, char*, int) {
    // Severity 10 and below are information (changed database, language).
    if (severity > 10) AddMessage(msgtext);
    return 0;
}

// call_once runs the setup once per process, so a failed dbinit is never retried and every later
// connection throws the same error. The handlers and the 15-second login and 30-second query
// time-outs are set globally, so they hold for every connection.
void InitLibrary() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        ok = dbinit() == SUCCEED;
        if (ok) {
            dberrhandle(ErrorHandler);
            dbmsghandle(MessageHandler);
            dbsetlogintime(15);
            dbsettime(30);
        }
    });
    if (!ok) throw EADOError("The SQL Server client library cannot be initialised");
}

// The collected server texts win over the fallback. They are cleared before the throw so that they
// cannot reach the next call's message on this thread.
[[noreturn]] void Fail(const std::string& fallback) {
    std::string message = tdsMessages.empty() ? fallback : tdsMessages;
    tdsMessages.clear();
    throw EADOError(message);
}

struct LoginFree {
    void operator()(LOGINREC* l) const { dbloginfree(l); }
};

class TdsConnection final : public ITdsConnection {
public:
    // InitLibrary must come first, because the handlers it installs are what fill tdsMessages
    // during the login. The login record is freed by the unique_ptr on every path, including a
    // failed dbopen. Either network authentication or user and password is set, never both.
    explicit TdsConnection(const TTdsLogin& login) {
        InitLibrary();
        tdsMessages.clear();
        std::unique_ptr<LOGINREC, LoginFree> rec(dblogin());
        if (!rec) Fail("Cannot allocate a SQL Server login");
        DBSETLAPP(rec.get(), "Menvaro");
        DBSETLCHARSET(rec.get(), "UTF-8");
        DBSETLDBNAME(rec.get(), login.Database.c_str());
        if (login.NetworkAuth) {
            DBSETLNETWORKAUTH(rec.get(), TRUE);
        } else {
            DBSETLUSER(rec.get(), login.User.c_str());
            DBSETLPWD(rec.get(), login.Password.c_str());
        }
        const std::string server = login.Server.ClientName();
        proc_ = dbopen(rec.get(), server.c_str());
        if (!proc_) Fail("Cannot connect to SQL Server '" + server + "'");
        // A successful login can still leave texts behind. Clearing them keeps them out of the
        // first statement's error.
        tdsMessages.clear();
    }

    // proc_ is never null here, because the constructor throws when dbopen fails.
    ~TdsConnection() override { dbclose(proc_); }

    // Blank command text is refused before the server is contacted. Result sets without columns,
    // such as those of an update or a set, are skipped. The first set with columns becomes the
    // recordset, and later sets are read through and discarded. For example, "update T set A = 1;
    // select A from T" yields the select's rows. A batch with no set that has columns throws even
    // after it ran.
    std::vector<TFieldDef> Query(const std::string& sql, TRowStore& rows) override {
        tdsMessages.clear();
        if (sql.find_first_not_of(" \t\r\n") == std::string::npos)
            throw EADOError("Command text was not set for the command object.");
        // Discards any results still pending from an earlier command, so that the new batch starts
        // clean.
        dbcancel(proc_);
        if (dbcmd(proc_, sql.c_str()) == FAIL || dbsqlexec(proc_) == FAIL) Fail("The statement failed");
        std::vector<TFieldDef> defs;
        bool haveRows = false;
        for (;;) {
            const RETCODE rc = dbresults(proc_);
            if (rc == NO_MORE_RESULTS) break;
            if (rc == FAIL) Fail("The statement failed");
            const int columns = dbnumcols(proc_);
            if (columns == 0) continue;
            if (haveRows) {
                // Only the first result set is read, as a query's recordset.
                while (dbnextrow(proc_) != NO_MORE_ROWS) {
                }
                continue;
            }
            haveRows = true;
            defs = ReadColumns(columns);
            // The store is emptied and sized to this set's column count before any row is added.
            rows.Reset(columns);
            for (;;) {
                const STATUS st = dbnextrow(proc_);
                if (st == NO_MORE_ROWS) break;
                if (st == FAIL) Fail("Reading the result failed");
                if (st != REG_ROW) continue;  // compute rows
                const int row = rows.AddRow();
                // c is 0-based for the store and the definitions; ReadCell adds one for the
                // library's 1-based columns.
                for (int c = 0; c < columns; ++c) ReadCell(rows, row, c, defs[static_cast<std::size_t>(c)]);
            }
        }
        if (!haveRows) throw EADOError("CommandText does not return a result set");
        // Duplicate column names are made distinct before the definitions are returned.
        MakeFieldNamesUnique(defs);
        return defs;
    }

    // The previous tdsNoTimeout is put back by the guard on every exit, including a throw, so the
    // flag never outlives this call. Every result set and row is read through, because a server
    // error can surface only while later results are read.
    void Execute(const std::string& sql, bool noTimeout) override {
        tdsMessages.clear();
        const bool saved = tdsNoTimeout;
        tdsNoTimeout = noTimeout;
        ScopeGuard restore([saved] { tdsNoTimeout = saved; });
        dbcancel(proc_);
        if (dbcmd(proc_, sql.c_str()) == FAIL || dbsqlexec(proc_) == FAIL) Fail("The statement failed");
        for (;;) {
            const RETCODE rc = dbresults(proc_);
            if (rc == NO_MORE_RESULTS) break;
            if (rc == FAIL) Fail("The statement failed");
            for (;;) {
                const STATUS st = dbnextrow(proc_);
                if (st == NO_MORE_ROWS) break;
                if (st == FAIL) Fail("Reading the result failed");
            }
        }
        // An error of the server may come without a failing result.
        if (!tdsMessages.empty()) Fail("The statement failed");
    }

    void BeginTrans() override {
        // Snapshot isolation where the database allows it (its
        // ALLOW_SNAPSHOT_ISOLATION setting): every statement then reads the
        // database as the transaction's first read found it.
        snapshot_ = false;
        try {
            TRowStore state;
            Query("select snapshot_isolation_state from sys.databases where database_id = db_id()", state);
            // Only a single row holding the integer 1 turns snapshot on. No row, NULL, another
            // kind or any other value keeps the default isolation.
            snapshot_ = state.RowCount() == 1 && state.Get(0, 0).kind == TValueKind::Integer && state.Get(0, 0).i == 1;
        } catch (const EADOError&) {
            // A server older than the setting offers none.
        }
        // The isolation level is set before "begin transaction", so it applies from the
        // transaction's first statement.
        if (snapshot_) Execute("set transaction isolation level snapshot", false);
        Execute("begin transaction", false);
    }
    // The xtype codes select user tables and views, plus system tables when system is true, sorted
    // by name. Each name is read as text from column 0.
    std::vector<std::string> TableNames(bool system) override {
        TRowStore rows;
        Query(system ? "select name from sysobjects where xtype in ('U', 'V', 'S') order by name"
                     : "select name from sysobjects where xtype in ('U', 'V') order by name",
              rows);
        std::vector<std::string> names;
        for (int r = 0; r < rows.RowCount(); ++r) names.emplace_back(rows.Get(r, 0).s);
        return names;
    }
    void CommitTrans() override { EndTransaction("commit transaction"); }
    void RollbackTrans() override { EndTransaction("rollback transaction"); }

private:
    // The guard runs after Execute even when Execute throws. Its own error is swallowed, because a
    // throw from the guard while the end's error is unwinding would end the program. snapshot_ is
    // cleared before the reset, so it is never attempted twice.
    void EndTransaction(const char* sql) {
        // The connection's isolation is its default again, also when the end fails.
        ScopeGuard isolation([this] {
            if (snapshot_) {
                snapshot_ = false;
                try {
                    Execute("set transaction isolation level read committed", false);
                } catch (const EADOError&) {
                }
            }
        });
        Execute(sql, false);
    }

    // The library numbers columns from 1. DBCOL2 is zeroed and its SizeOfStruct filled in before
    // dbcolinfo reads it. When dbcolinfo fails, the definition falls back to the plain type and
    // length, with zero precision and scale and no declaration. A null name becomes an empty
    // string.
    std::vector<TFieldDef> ReadColumns(int columns) {
        std::vector<TFieldDef> defs;
        for (int c = 1; c <= columns; ++c) {
            DBCOL2 info;
            std::memset(&info, 0, sizeof info);
            info.SizeOfStruct = sizeof info;
            TFieldDef d;
            if (dbcolinfo(proc_, CI_REGULAR, c, 0, reinterpret_cast<DBCOL*>(&info)) == SUCCEED)
                d = TdsFieldDef(info.ServerType, info.ServerMaxLength, info.Precision, info.Scale,
                                info.ServerTypeDeclaration);
            else
                d = TdsFieldDef(dbcoltype(proc_, c), dbcollen(proc_, c), 0, 0, "");
            const char* name = dbcolname(proc_, c);
            d.Name = name ? name : "";
            defs.push_back(std::move(d));
        }
        return defs;
    }

    // Converts a value the library cannot hand over natively.
    std::string Convert(int type, const BYTE* data, DBINT length, int to) {
        BYTE buffer[256];
        const DBINT n = dbconvert(proc_, type, data, length, to, buffer, sizeof buffer);
        if (n < 0) Fail("A value of the result cannot be converted");
        return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    }

    // A null data pointer is a NULL value, and the cell is left unset. Integer, float, money and
    // datetime types are decoded directly. Newer date and time types are first converted to
    // SYBDATETIME and then decoded the same way. Decimals go through text into a double; for
    // example, "1.5" becomes 1.5. A 16-byte GUID column becomes braced text. Anything else is
    // stored as its raw bytes.
    void ReadCell(TRowStore& rows, int row, int c, const TFieldDef& def) {
        const int col = c + 1;
        const BYTE* data = dbdata(proc_, col);
        if (!data) return;  // NULL
        const DBINT length = dbdatlen(proc_, col);
        const int type = dbcoltype(proc_, col);
        switch (type) {
            case SYBINT1:
            case SYBINT2:
            case SYBINT4:
            case SYBINT8: rows.SetInteger(row, c, TdsInteger(data, length)); return;
            // Any nonzero byte reads as 1.
            case SYBBIT: rows.SetInteger(row, c, data[0] != 0 ? 1 : 0); return;
            case SYBFLT8:
            case SYBREAL: rows.SetFloat(row, c, TdsFloat(data, length)); return;
            case SYBMONEY:
            case SYBMONEY4: rows.SetCurrency(row, c, TdsMoney(data, length)); return;
            case SYBDATETIME:
            case SYBDATETIME4: rows.SetDateTime(row, c, TdsDateTime(data, length)); return;
            case SYBMSDATE:
            case SYBMSTIME:
            case SYBMSDATETIME2:
            case SYBMSDATETIMEOFFSET: {
                const std::string dt = Convert(type, data, length, SYBDATETIME);
                rows.SetDateTime(row, c,
                                 TdsDateTime(reinterpret_cast<const unsigned char*>(dt.data()),
                                             static_cast<int>(dt.size())));
                return;
            }
            case SYBDECIMAL:
            case SYBNUMERIC: {
                const std::string text = Convert(type, data, length, SYBCHAR);
                double v;
                // A decimal whose text does not parse fails the whole query, and the message
                // quotes the text.
                if (!TryParseNumber(text, v)) Fail("The server sent the decimal value '" + text + "'");
                rows.SetFloat(row, c, v);
                return;
            }
            default:
                break;
        }
        if (def.DataType == TFieldType::ftGuid && length == 16) {
            rows.SetText(row, c, "{" + Convert(type, data, length, SYBCHAR) + "}");
            return;
        }
        rows.SetText(row, c, std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)));
    }

    // proc_ is owned and closed by the destructor. snapshot_ is true only from BeginTrans
    // switching isolation until the transaction's end resets it.
    DBPROCESS* proc_ = nullptr;
    bool snapshot_ = false;
};

}  // namespace

std::unique_ptr<ITdsConnection> OpenTdsConnection(const TConnectionParams& params) {
    // MakeTdsLogin gets false only when integrated security is asked for and DomainLoginAvailable
    // reports false.
    const TTdsLogin login = MakeTdsLogin(params, !params.IntegratedSecurity || DomainLoginAvailable());
    return std::make_unique<TdsConnection>(login);
}

}  // namespace menvaro
