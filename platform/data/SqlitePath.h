// The name a SQLite file is opened by. SQLite takes a path of at most 512
// bytes (its journal's name, "-journal" after it, included) and resolves
// every link on the way, so a file deep in a long folder cannot be opened by
// its own path: such a file is opened by the short path
// "/proc/self/fd/<n>/<name>" through its folder, which this object holds
// open, with a VFS of the engine's own that takes that path as it stands.
// The journals are made beside the file, as by its own path. A shorter path
// is given to the engine unchanged.
#pragma once

#include <string>

namespace menvaro {

class TSqlitePath {
public:
    // Raises EFOpenError with the system's reason when the folder of a long
    // path cannot be opened.
    explicit TSqlitePath(const std::string& path);
    ~TSqlitePath();
    TSqlitePath(const TSqlitePath&) = delete;
    TSqlitePath& operator=(const TSqlitePath&) = delete;

    // What sqlite3_open_v2 takes: the file name and the VFS (null: the default).
    // A connection opened so must be closed before this object goes.
    const char* Name() const { return name_.c_str(); }
    const char* Vfs() const;

private:
    std::string name_;
    int folder_ = -1;
};

}  // namespace menvaro
