// TADOConnection and TADOQuery: the connection to the product database and
// the query that reads it, components in the shape of the class library's
// ADO components, so that a data module's form resource creates them
// ("object adoCon: TADOConnection", "object qryPublic: TADOQuery"). The
// engine behind a connection is chosen from its Data Source (Engine.h). A
// query reads its whole result when it opens, so RecordCount is known at
// once and the records can be walked again; with eoAsyncFetch it reads
// them while they are walked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/StringList.h"
#include "classes/Sets.h"
#include "data/DataSet.h"
#include "data/Engine.h"

namespace menvaro {

class TADOQuery;
class TRowFetch;

enum class TExecuteOption {
    // The rows are read on a thread of their own while the records that
    // came are walked: Open waits for the first rows only, moving to a
    // record not yet read waits for it, and a failure of the reading is
    // raised when the walk reaches it (Next, MoveBy, Last, RecordCount)
    // instead of by Open. The statements given to ReadAhead are read one
    // after the other before they are opened. Until the reading ends, the
    // connection's other uses wait for it.
    eoAsyncFetch,
};
using TExecuteOptions = TSet<TExecuteOption>;

class TADOConnection : public TComponent {
    MENVARO_CLASS(TADOConnection, TComponent)
public:
    explicit TADOConnection(TComponent* owner);
    ~TADOConnection() override;
    // Closes the queries on this connection, then the connection.
    void BeforeDestruction() override;
    // Connects when the form resource said "Connected = True".
    void Loaded() override;

    // Published: ConnectionString, LoginPrompt (default True), Connected.
    const std::string& ConnectionString() const { return connectionString_; }
    // Raises EDatabaseError while connected (close first).
    void SetConnectionString(const std::string& value);
    // This layer shows no login dialog: the connection always uses the
    // credentials of its connection string.
    bool LoginPrompt() const { return loginPrompt_; }
    void SetLoginPrompt(bool value) { loginPrompt_ = value; }
    bool Connected() const { return engine_ != nullptr; }
    // While a form resource is read, the value is kept for Loaded.
    void SetConnected(bool value);

    // Parses the connection string and connects; raises EDatabaseError or
    // EADOError (the engine's message) and stays closed on failure. Opening
    // an open connection does nothing.
    void Open();
    // Closes the queries on this connection, then the connection.
    void Close();

    // A transaction from BeginTrans to CommitTrans or RollbackTrans, in which
    // every query reads one state of the database (Engine.h). One at a time;
    // each raises EDatabaseError out of turn, EADOError when the engine fails.
    // Closing the connection ends an open one, undone.
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const { return inTransaction_; }
    // The names of the database's tables and views, in name order; with
    // `SystemTables` the engine's own too. Connects when needed.
    void GetTableNames(TStringList& List, bool SystemTables = false);

    // The open engine, once no query reads from it; raises EDatabaseError
    // when not connected.
    IDbConnection& Engine() const;

protected:
    // Forgets a query that is freed.
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TADOQuery;
    void AttachQuery(TADOQuery* q);
    void DetachQuery(TADOQuery* q);

    std::string connectionString_;
    bool loginPrompt_ = true;
    bool streamedConnected_ = false;
    bool inTransaction_ = false;
    std::unique_ptr<IDbConnection> engine_;
    std::vector<TADOQuery*> queries_;
};

class TADOQuery : public TDataSet {
    MENVARO_CLASS(TADOQuery, TDataSet)
public:
    explicit TADOQuery(TComponent* owner);
    ~TADOQuery() override;

    // Published: Connection, SQL, Active.
    TADOConnection* Connection() const { return connection_; }
    // Closes the query when the connection changes.
    void SetConnection(TADOConnection* value);
    // The statement; changing the text closes an open query.
    TStringList* SQL() const { return sql_.get(); }

    // Applies from the next Open.
    TExecuteOptions ExecuteOptions() const { return executeOptions_; }
    void SetExecuteOptions(TExecuteOptions value) { executeOptions_ = value; }
    // With eoAsyncFetch: the SQL texts this query will open next, in order.
    // Once one of them is opened, the engine reads each of the rest as soon
    // as the one before is read, so that its rows are on their way when it
    // is opened. Opening another text, closing before the last record, or
    // another use of the connection ends the reading ahead; a later text of
    // the list opened then starts it again.
    void ReadAhead(const std::vector<std::string>& texts);

    // Query results are read-only here.
    bool CanModify() const override { return false; }

protected:
    // Connects the connection when needed, runs the SQL text and reads the
    // result (with eoAsyncFetch, its first rows).
    void InternalOpen() override;
    // Stops a reading in progress, unless every row was read: then the
    // reading of the statements ahead goes on.
    void InternalClose() override;
    bool FetchMore() override;
    // Forgets a connection that is freed.
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TADOConnection;
    // Waits until this query's reading has ended: its engine is free.
    void WaitForFetch();
    // Stops the reading, ahead too.
    void EndFetch();

    TADOConnection* connection_ = nullptr;
    std::unique_ptr<TStringList> sql_;
    TExecuteOptions executeOptions_;
    std::unique_ptr<TRowFetch> fetch_;  // the reading of an eoAsyncFetch query
    std::vector<std::string> ahead_;    // ReadAhead's texts
};

}  // namespace menvaro
