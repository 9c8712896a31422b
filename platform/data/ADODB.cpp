/*
 * Implements the connection and query components whose properties the class info publishes. The
 * connection owns the engine and a list of attached queries, which join and leave through
 * SetConnection and free notifications, so it can close them before closing itself. A query runs
 * its SQL through the connection's engine, either reading every row at once or, with eoAsyncFetch,
 * through a TRowFetch that keeps reading statements ahead. Engine() waits for each attached
 * query's reading to end before handing the engine out, so only one user touches it at a time.
 */
#include "data/ADODB.h"

#include <algorithm>

#include "classes/ClassBuilder.h"
#include "data/DBErrors.h"
#include "data/MemoryDataSet.h"
#include "data/RowFetch.h"

namespace menvaro {

MENVARO_CLASS_INFO(TADOConnection) {
    c.Prop("ConnectionString", &TADOConnection::ConnectionString, &TADOConnection::SetConnectionString);
    c.Prop("LoginPrompt", &TADOConnection::LoginPrompt, &TADOConnection::SetLoginPrompt).Default(true);
    c.Prop("Connected", &TADOConnection::Connected, &TADOConnection::SetConnected).Default(false);
}

MENVARO_CLASS_INFO(TADOQuery) {
    c.Prop("Connection", &TADOQuery::Connection, &TADOQuery::SetConnection);
    c.Prop("SQL", &TADOQuery::SQL);
}

TADOConnection::TADOConnection(TComponent* owner) : TComponent(owner) {}

TADOConnection::~TADOConnection() {
    // Every query heard of the removal in BeforeDestruction; this is the
    // safety net for one that did not.
    for (TADOQuery* q : queries_) {
        // Stops any reading still running and clears the query's pointer, so the query never
        // reaches back into this freed connection.
        q->EndFetch();
        q->connection_ = nullptr;
    }
}

void TADOConnection::BeforeDestruction() {
    Close();
    TComponent::BeforeDestruction();
}

void TADOConnection::Loaded() {
    TComponent::Loaded();
    // The flag is cleared before Open, so a failed connect is not retried by a later Loaded.
    if (streamedConnected_) {
        streamedConnected_ = false;
        Open();
    }
}

void TADOConnection::SetConnectionString(const std::string& value) {
    if (value == connectionString_) return;
    if (Connected()) DatabaseError("Cannot change the connection string of an open connection", Name());
    connectionString_ = value;
}

void TADOConnection::SetConnected(bool value) {
    if (ComponentState().Contains(csLoading)) {
        streamedConnected_ = value;
        return;
    }
    if (value)
        Open();
    else
        Close();
}

void TADOConnection::Open() {
    if (Connected()) return;
    const TConnectionParams params = ParseConnectionParams(connectionString_);
    // engine_ is only assigned once OpenDbConnection returns, so a throw leaves the connection
    // closed.
    engine_ = OpenDbConnection(params);
}

void TADOConnection::Close() {
    if (!Connected()) return;
    // A copy of the list is walked, so any change a query's Close makes to queries_ leaves the
    // loop valid.
    for (TADOQuery* q : std::vector<TADOQuery*>(queries_)) {
        q->Close();
        // Close alone keeps a fully read fetch going ahead; EndFetch stops that too.
        q->EndFetch();
    }
    // An open transaction ends with the connection, undone.
    inTransaction_ = false;
    engine_.reset();
}

void TADOConnection::GetTableNames(TStringList& List, bool SystemTables) {
    List.Clear();
    Open();
    for (std::string& name : Engine().TableNames(SystemTables)) List.Add(std::move(name));
}

void TADOConnection::BeginTrans() {
    if (inTransaction_) DatabaseError("A transaction is open already", Name());
    Engine().BeginTrans();
    inTransaction_ = true;
}

void TADOConnection::CommitTrans() {
    if (!inTransaction_) DatabaseError("No transaction is open", Name());
    // The flag drops before the engine call, so a failing commit still leaves no transaction
    // recorded.
    inTransaction_ = false;
    Engine().CommitTrans();
}

void TADOConnection::RollbackTrans() {
    if (!inTransaction_) DatabaseError("No transaction is open", Name());
    inTransaction_ = false;
    Engine().RollbackTrans();
}

IDbConnection& TADOConnection::Engine() const {
    if (!engine_) DatabaseError("Connection is not open", Name());
    // One thread at a time uses the engine.
    for (TADOQuery* q : queries_) q->WaitForFetch();
    return *engine_;
}

void TADOConnection::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // Non-query components cast to null, and removing null from the list removes nothing.
    if (operation == opRemove) DetachQuery(dynamic_cast<TADOQuery*>(component));
}

void TADOConnection::AttachQuery(TADOQuery* q) {
    // Attaching twice keeps one entry.
    if (std::find(queries_.begin(), queries_.end(), q) == queries_.end()) queries_.push_back(q);
}

void TADOConnection::DetachQuery(TADOQuery* q) {
    queries_.erase(std::remove(queries_.begin(), queries_.end(), q), queries_.end());
}

TADOQuery::TADOQuery(TComponent* owner) : TDataSet(owner), sql_(std::make_unique<TStringList>()) {
    sql_->OnChange = [this](TStringList&) { Close(); };
}

TADOQuery::~TADOQuery() {
    // The reading is stopped before detaching, while the connection is still known.
    fetch_.reset();
    if (connection_) connection_->DetachQuery(this);
}

void TADOQuery::SetConnection(TADOConnection* value) {
    if (value == connection_) return;
    Close();
    EndFetch();
    if (connection_) {
        connection_->DetachQuery(this);
        connection_->RemoveFreeNotification(this);
    }
    connection_ = value;
    if (connection_) {
        connection_->AttachQuery(this);
        connection_->FreeNotification(this);
    }
}

void TADOQuery::Notification(TComponent* component, TOperation operation) {
    TDataSet::Notification(component, operation);
    if (operation == opRemove && component && component == connection_) SetConnection(nullptr);
}

void TADOQuery::ReadAhead(const std::vector<std::string>& texts) {
    // As the SQL property holds them.
    ahead_.clear();
    TStringList lines;
    // Each text goes through a TStringList, so it compares equal to sql_->Text() in InternalOpen.
    for (const std::string& t : texts) {
        lines.SetText(t);
        ahead_.push_back(lines.Text());
    }
}

void TADOQuery::InternalOpen() {
    if (!connection_) Error("Missing Connection or ConnectionString");
    connection_->Open();
    std::vector<TFieldDef> columns;
    if (executeOptions_.Contains(TExecuteOption::eoAsyncFetch)) {
        const std::string text = sql_->Text();
        // A new fetch starts when none exists or this text is not the next one the fetch expects.
        // With ahead_ {A, B, C}, opening B builds the series {B, C}.
        if (!fetch_ || !fetch_->Advance(text)) {
            fetch_.reset();
            // The rest of the texts to read ahead, from this one on.
            std::vector<std::string> series{text};
            const auto at = std::find(ahead_.begin(), ahead_.end(), text);
            if (at != ahead_.end()) series.insert(series.end(), at + 1, ahead_.end());
            fetch_ = std::make_unique<TRowFetch>(connection_->Engine(), std::move(series));
            fetch_->Advance(text);
        }
        columns = fetch_->Columns();
        Records().Reset(static_cast<int>(columns.size()));
        // Fetches until at least one row has arrived or the reading ends with none.
        while (Records().RowCount() == 0 && fetch_->MoveRows(Records())) {
        }
    } else {
        columns = connection_->Engine().Query(sql_->Text(), Records());
    }
    FieldDefs().Clear();
    for (TFieldDef& d : columns) FieldDefs().Add(std::move(d));
}

void TADOQuery::InternalClose() {
    // A reading whose current statement ended is kept, so the statements ahead keep loading.
    if (fetch_ && !fetch_->CurrentEnded()) fetch_.reset();
}

bool TADOQuery::FetchMore() { return fetch_ && fetch_->MoveRows(Records()); }

void TADOQuery::WaitForFetch() {
    if (fetch_) fetch_->WaitForEnd();
}

void TADOQuery::EndFetch() { fetch_.reset(); }

}  // namespace menvaro
