/*
 * Builds T-SQL BACKUP and RESTORE statements for one database and runs them on a TDS connection
 * opened to master. The database name is bracket-quoted and the path becomes a Unicode literal; an
 * empty name, or a NUL in either value, throws before any SQL is sent. The constructor turns a
 * failed connection into EDbAdminError naming the server. Run does the same for each failed
 * statement, adding the action.
 */
#include "dbadmin/TdsAdmin.h"

#include "base/Strings.h"
#include "data/ConnectionString.h"
#include "data/DBErrors.h"
#include "data/TdsEngine.h"
#include "dbadmin/DbAdminErrors.h"

namespace menvaro::dbadmin {

namespace {

void RefuseNul(std::string_view text, const char* what) {
    if (text.find('\0') != std::string_view::npos) throw EDbAdminError(std::string(what) + " holds a NUL character");
}

}  // namespace

// Each closing bracket is doubled, so a]b becomes [a]]b] and cannot end the identifier early.
std::string QuoteIdentifier(std::string_view name) {
    if (name.empty()) throw EDbAdminError("No database is named");
    RefuseNul(name, "The database name");
    return "[" + ReplaceAll(name, "]", "]]") + "]";
}

// Each single quote is doubled inside N'...', so O'Hara becomes N'O''Hara'. The NUL message names
// the backup path because both callers pass paths.
std::string QuoteUnicodeLiteral(std::string_view text) {
    RefuseNul(text, "The backup file's path");
    return "N'" + ReplaceAll(text, "'", "''") + "'";
}

std::string BackupStatement(std::string_view database, std::string_view path) {
    return "BACKUP DATABASE " + QuoteIdentifier(database) + " TO DISK = " + QuoteUnicodeLiteral(path) + " WITH INIT";
}

// With replace false the statement ends right after the path; only true appends WITH REPLACE.
std::string RestoreStatement(std::string_view database, std::string_view path, bool replace) {
    return "RESTORE DATABASE " + QuoteIdentifier(database) + " FROM DISK = " + QuoteUnicodeLiteral(path) +
           (replace ? " WITH REPLACE" : "");
}

TTdsAdmin::TTdsAdmin(const std::string& server, const std::string& user, const std::string& password)
    : server_(server) {
    TConnectionParams params;
    params.DataSource = server;
    // BACKUP and RESTORE of a database run from outside it.
    params.InitialCatalog = "master";
    params.UserID = user;
    params.Password = password;
    try {
        connection_ = OpenTdsConnection(params);
    } catch (const EDatabaseError& e) {
        throw EDbAdminError("无法连接SQL Server\"" + server + "\"：" + e.Message());
    }
}

TTdsAdmin::~TTdsAdmin() = default;

// Every statement goes through the connection opened in the constructor. A database error is
// rethrown as EDbAdminError carrying the server, `what` and the driver's message.
void TTdsAdmin::Run(const std::string& sql, const std::string& what) {
    try {
        connection_->Execute(sql, true);
    } catch (const EDatabaseError& e) {
        throw EDbAdminError("在SQL Server\"" + server_ + "\"上" + what + "失败：" + e.Message());
    }
}

void TTdsAdmin::BackupDatabase(const std::string& database, const std::string& path) {
    Run(BackupStatement(database, path), "备份数据库\"" + database + "\"");
}

void TTdsAdmin::RestoreDatabase(const std::string& database, const std::string& path, bool replace) {
    Run(RestoreStatement(database, path, replace), "恢复数据库\"" + database + "\"");
}

}  // namespace menvaro::dbadmin
