// The database engines behind TADOConnection. Which one serves a connection
// string follows its Data Source: an existing folder holds SQLite product
// databases, one file "<Initial Catalog>.db" each (the name matched without
// regard to letter case); anything else names a SQL Server, reached through
// FreeTDS.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/ConnectionString.h"
#include "data/Field.h"
#include "data/RowStore.h"

namespace menvaro {

// Where a query hands its rows as it reads them (IDbConnection::QueryInBatches).
class TRowSink {
public:
    virtual ~TRowSink() = default;
    // The columns, once, before any rows.
    virtual void Columns(std::vector<TFieldDef> defs) = 0;
    // `rows` holds the rows read since the last call; the sink takes what it
    // wants, the engine then resets the store. False stops the reading.
    virtual bool Rows(TRowStore& rows) = 0;
};

class IDbConnection {
public:
    virtual ~IDbConnection() = default;
    // Runs `sql`, which must be one statement that returns rows, and reads
    // all of them into `rows` (reset to the column count). Returns the
    // columns; duplicate names get "_1", "_2", ... appended. Every failure
    // raises EADOError with the engine's message.
    virtual std::vector<TFieldDef> Query(const std::string& sql, TRowStore& rows) = 0;
    // The same, the rows handed to `sink` in batches of about `batch` rows
    // as they are read, where the engine can tell the columns before reading
    // all rows; otherwise, as here, all at once at the end. A failure ends
    // the reading; the rows of the batch it falls in are not handed over.
    virtual void QueryInBatches(const std::string& sql, TRowSink& sink, int batch) {
        (void)batch;
        TRowStore rows;
        sink.Columns(Query(sql, rows));
        sink.Rows(rows);
    }
    // A transaction in which every query reads the same state of the
    // database, whatever others commit meanwhile. SQLite: one read
    // transaction (in WAL mode the others write on; in rollback-journal mode
    // a writer waits until it ends). SQL Server: snapshot isolation where
    // the database allows it; elsewhere the connection's own isolation (read
    // committed), in which each statement reads what was committed when it
    // ran.
    virtual void BeginTrans() = 0;
    // The tables and views of the database; with `system` the engine's own too.
    virtual std::vector<std::string> TableNames(bool system) = 0;
    virtual void CommitTrans() = 0;
    virtual void RollbackTrans() = 0;
};

// Connects as the parameters say; raises EADOError with the engine's
// message, or EDatabaseError for parameters that name no database.
std::unique_ptr<IDbConnection> OpenDbConnection(const TConnectionParams& params);

// The SQLite file of `catalog` in `folder`: an exact name match first, else
// the one name that matches without regard to case. Raises EDatabaseError
// when there is none, or several, or the catalog is not a plain name.
std::string FindSqliteCatalog(const std::string& folder, const std::string& catalog);

// Makes the names of result columns unique as the data sets need them.
void MakeFieldNamesUnique(std::vector<TFieldDef>& defs);

}  // namespace menvaro
