#include "data/SqlitePath.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/Exceptions.h"
#include "base/Files.h"

namespace menvaro {

namespace {

// Paths up to this length go to the engine as they are; the engine's limit
// is 512 bytes, after its links are resolved and with a journal's suffix.
constexpr std::size_t kPlainPathLimit = 400;
constexpr const char* kFolderPrefix = "/proc/self/fd/";
constexpr const char* kVfsName = "menvaro-short-path";

sqlite3_vfs shortPathVfs;
int (*defaultFullPathname)(sqlite3_vfs*, const char*, int, char*) = nullptr;

// A short path through a held folder stays as it is: resolving its links
// would give the long path back.
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    if (std::strncmp(name, kFolderPrefix, std::strlen(kFolderPrefix)) == 0) {
        const std::size_t n = std::strlen(name);
        if (n + 1 > static_cast<std::size_t>(size)) return SQLITE_CANTOPEN;
        std::memcpy(out, name, n + 1);
        return SQLITE_OK;
    }
    return defaultFullPathname(vfs, name, size, out);
}

const char* ShortPathVfs() {
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
        if (!base) return;
        shortPathVfs = *base;
        shortPathVfs.pNext = nullptr;
        shortPathVfs.zName = kVfsName;
        defaultFullPathname = base->xFullPathname;
        shortPathVfs.xFullPathname = FullPathname;
        registered = sqlite3_vfs_register(&shortPathVfs, 0) == SQLITE_OK;
    });
    return registered ? kVfsName : nullptr;
}

}  // namespace

TSqlitePath::TSqlitePath(const std::string& path) : name_(path) {
    if (AbsolutePath(path).size() <= kPlainPathLimit) return;
    const std::string folder = ExtractFileDir(path);
    folder_ = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        throw EFOpenError("Cannot open the folder of \"" + path + "\". " + SysErrorMessage(errno));
    name_ = kFolderPrefix + std::to_string(folder_) + "/" + ExtractFileName(path);
}

TSqlitePath::~TSqlitePath() {
    if (folder_ >= 0) ::close(folder_);
}

const char* TSqlitePath::Vfs() const { return folder_ >= 0 ? ShortPathVfs() : nullptr; }

}  // namespace menvaro
