/*
 * Picks the database engine for a set of connection parameters, finds the SQLite file for a
 * catalog name, and makes result column names unique. An existing folder as Data Source means
 * SQLite; anything else is passed to the TDS engine.
 */
#include "data/Engine.h"

#include <algorithm>

#include "base/Files.h"
#include "base/Strings.h"
#include "data/DBErrors.h"
#include "data/SqliteEngine.h"
#include "data/TdsEngine.h"

namespace menvaro {

std::string FindSqliteCatalog(const std::string& folder, const std::string& catalog) {
    // A catalog that is empty, contains '/', or is "." or ".." is refused before any file lookup.
    if (catalog.empty() || catalog.find('/') != std::string::npos || catalog == "." || catalog == "..")
        throw EDatabaseError("\"" + catalog + "\"不是数据库名");
    const std::string wanted = catalog + ".db";
    const std::string dir = IncludeTrailingPathDelimiter(folder);
    if (FileExists(dir + wanted)) return dir + wanted;
    std::vector<std::string> matches;
    TSearchRec rec;
    // Without an exact match, the folder's files (directories excluded) are compared without
    // regard to case, so "Sales" finds "SALES.DB".
    for (int rc = FindFirst(dir + "*", faAnyFile & ~faDirectory, rec); rc == 0; rc = FindNext(rec))
        if (SameText(rec.Name, wanted)) matches.push_back(rec.Name);
    FindClose(rec);
    if (matches.empty())
        throw EDatabaseError("无法打开数据库\"" + catalog + "\"：" + dir + "中没有文件" + wanted);
    // When several files differ only in letter case, the lookup raises rather than choosing one of
    // them.
    if (matches.size() > 1)
        throw EDatabaseError("无法打开数据库\"" + catalog + "\"：" + dir + "中有几个只是大小写不同的文件" + wanted);
    return dir + matches.front();
}

std::unique_ptr<IDbConnection> OpenDbConnection(const TConnectionParams& params) {
    if (DirectoryExists(params.DataSource))
        return OpenSqliteConnection(FindSqliteCatalog(params.DataSource, params.InitialCatalog));
    return OpenTdsConnection(params);
}

void MakeFieldNamesUnique(std::vector<TFieldDef>& defs) {
    // The first column keeps its name. Each later column that clashes, regardless of case, with an
    // earlier one gets "_n" with the smallest n that is free among all other columns. For A, a,
    // A_1 the second becomes "a_2", since "a_1" clashes with "A_1".
    auto usedElsewhere = [&defs](std::size_t self, const std::string& name, std::size_t upTo) {
        for (std::size_t k = 0; k < upTo; ++k)
            if (k != self && SameText(defs[k].Name, name)) return true;
        return false;
    };
    for (std::size_t i = 1; i < defs.size(); ++i) {
        if (!usedElsewhere(i, defs[i].Name, i)) continue;
        const std::string base = defs[i].Name;
        for (int n = 1;; ++n) {
            const std::string candidate = base + "_" + std::to_string(n);
            if (!usedElsewhere(i, candidate, defs.size())) {
                defs[i].Name = candidate;
                break;
            }
        }
    }
}

}  // namespace menvaro
