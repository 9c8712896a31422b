// The folder device: a handheld's remote file API over a directory of this
// machine that stands for the handheld's file system. Built as librapi.so and
// bound by name at run time, like the library the handheld's desktop software
// installs.
//
// The directory is named by MENVARO_DEVICE_ROOT; when it is not there, no
// handheld is connected. The device path "\Program Files\Menvaro餐点\dish1.xml"
// is "<root>/Program Files/Menvaro餐点/dish1.xml"; names match without regard
// to ASCII letter case, as on the handheld. File calls follow the handheld's
// semantics: CREATE_ALWAYS replaces, a missing folder fails, deleting a
// missing file fails, moving onto an existing name fails.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "base/Files.h"
#include "base/Strings.h"
#include "device/Rapi.h"

using namespace menvaro;
using namespace menvaro::rapi;

// Gives each entry point C linkage, so its exported symbol is the plain function name that dlsym
// looks up, and default visibility, so it is exported even when the library's other symbols are
// not.
#define RAPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// State shared by every file entry point. Each call that reads or changes it holds `lock` for its
// whole run, so calls from several threads run one after another.
struct DeviceState {
    std::mutex lock;
    // Is 0 while disconnected and 1 once connected: CeRapiInit never raises it above 1, and
    // CeRapiUninit sets it back to 0.
    int inits = 0;
    // Holds the MENVARO_DEVICE_ROOT value with its trailing slashes removed. MapPath appends "/"
    // and one component per level to it.
    std::string root;
    // Open descriptors keyed by the handle values given to callers. CeRapiUninit closes them all
    // and empties the map.
    std::map<std::intptr_t, int> files;  // handle -> descriptor
    // Counts upward from this start and is not reset by CeRapiUninit, so a closed handle's value
    // is not handed out again later in the process.
    std::intptr_t nextHandle = 0x1000;
};

// A function-local static is built on first use, and C++ makes that first construction
// thread-safe.
DeviceState& State() {
    static DeviceState s;
    return s;
}

// Each thread sees only the code left by its own calls. CeCreateFile, CeWriteFile and
// CeGetFileAttributes reset it to ERROR_SUCCESS when they succeed; the other calls change it only
// when they fail.
thread_local DWORD lastError = ERROR_SUCCESS;

// Turns the errno of a failed POSIX call into a handheld code; any errno not listed becomes
// ERROR_WRITE_FAULT, even for a read. For example, OPEN_EXISTING on a missing last component makes
// open fail with ENOENT, which gives ERROR_FILE_NOT_FOUND.
DWORD ErrorFromErrno(int err) {
    switch (err) {
        case ENOENT: return rapi::ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return rapi::ERROR_PATH_NOT_FOUND;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS: return ERROR_ACCESS_DENIED;
        case ENAMETOOLONG: return ERROR_INVALID_NAME;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        default: return ERROR_WRITE_FAULT;
    }
}

// Stores `error` as this thread's last error and hands back `result`, so a failing path reads
// `return Fail(code, value)`. The template lets the one helper serve bool, BOOL, HANDLE, DWORD and
// HRESULT returns.
template <class T>
T Fail(DWORD error, T result) {
    lastError = error;
    return result;
}

// Checks one component between backslashes. An empty component (from a doubled or trailing
// backslash), "." and ".." are refused, so a path cannot climb out of the root. Characters below
// 0x20 and those in the list are also refused; the list holds "/", which would otherwise add a
// level here. For example, "\a/b" yields the component "a/b" and fails.
bool ValidComponent(const std::string& c) {
    if (c.empty() || c == "." || c == "..") return false;
    for (char ch : c)
        if (static_cast<unsigned char>(ch) < 0x20 || std::string_view("/<>:\"|?*").find(ch) != std::string_view::npos)
            return false;
    return true;
}

// The entry of `dir` named `name` without regard to letter case; `name`
// itself when there is none.
std::string FindEntry(const std::string& dir, const std::string& name) {
    struct stat st;
    // An entry spelled exactly as asked is used without scanning the directory. lstat counts a
    // symlink without following it.
    if (::lstat((dir + "/" + name).c_str(), &st) == 0) return name;
    DIR* d = ::opendir(dir.c_str());
    // When the directory cannot be opened, for example because it is missing, the name comes back
    // unchanged. The caller's later stat or open then reports the failure.
    if (!d) return name;
    std::string found = name;
    // The first match in readdir order wins. If two entries differ only in case and neither
    // matches exactly, which one is taken depends on that order.
    while (dirent* e = ::readdir(d))
        if (SameText(e->d_name, name)) {
            found = e->d_name;
            break;
        }
    ::closedir(d);
    return found;
}

// Maps a device path to this machine. Fails with ERROR_INVALID_NAME for a
// malformed path and ERROR_PATH_NOT_FOUND when a folder on the way is missing.
bool MapPath(LPCWSTR wide, std::string& local) {
    // A null path fails with ERROR_INVALID_PARAMETER rather than ERROR_INVALID_NAME.
    if (!wide) return Fail(ERROR_INVALID_PARAMETER, false);
    std::u16string w;
    // Copies the NUL-terminated text one unit at a time and stops once it passes 259 UTF-16 units,
    // so an overlong path fails with ERROR_INVALID_NAME without being copied whole.
    for (LPCWSTR p = wide; *p; ++p) {
        w += *p;
        if (w.size() > 259) return Fail(ERROR_INVALID_NAME, false);
    }
    std::string path;
    // Any exception thrown by the conversion is reported as ERROR_INVALID_NAME.
    try {
        path = Utf16ToUtf8(w);
    } catch (...) {
        return Fail(ERROR_INVALID_NAME, false);
    }
    // Only paths starting with a backslash are accepted, so "relative.xml" and "" fail here.
    if (path.empty() || path[0] != '\\') return Fail(ERROR_INVALID_NAME, false);
    // Splits what follows the leading backslash; "\Program Files\Menvaro餐点\dish1.xml" gives
    // "Program Files", "Menvaro餐点" and "dish1.xml".
    const std::vector<std::string> parts = SplitString(std::string_view(path).substr(1), '\\');
    std::string cur = State().root;
    // Each component is checked before it is appended, so ".." never reaches the file system. The
    // case-insensitive lookup runs one level at a time, in the directory built so far.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!ValidComponent(parts[i])) return Fail(ERROR_INVALID_NAME, false);
        cur += "/" + FindEntry(cur, parts[i]);
        // Every component except the last must be an existing directory (stat follows symlinks).
        // The last may be missing, so a create call can name a new file. "\No Such Folder\x.xml"
        // fails here with ERROR_PATH_NOT_FOUND.
        if (i + 1 < parts.size()) {
            struct stat st;
            if (::stat(cur.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(rapi::ERROR_PATH_NOT_FOUND, false);
        }
    }
    local = cur;
    return true;
}

// Every file call except CeCloseHandle starts here. Before CeRapiInit, or after CeRapiUninit, it
// sets ERROR_NOT_READY and returns false.
bool Connected() {
    if (State().inits > 0) return true;
    return Fail(ERROR_NOT_READY, false);
}

}  // namespace

RAPI_EXPORT HRESULT CeRapiInit() {
    std::lock_guard<std::mutex> g(State().lock);
    const char* root = std::getenv("MENVARO_DEVICE_ROOT");
    struct stat st;
    // The handheld counts as connected only when the variable names an existing directory. This is
    // checked before the already-connected test, so once the variable is gone even a second call
    // returns E_FAIL.
    if (!root || !*root || ::stat(root, &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(ERROR_NOT_READY, E_FAIL);
    // A second call while connected keeps the first root and counts nothing.
    if (State().inits > 0) return CERAPI_E_ALREADYINITIALIZED;
    // Trailing slashes are trimmed so that MapPath's joins give one slash: "/tmp/dev///" becomes
    // "/tmp/dev". The size test keeps a lone "/" as it is.
    State().root = root;
    while (State().root.size() > 1 && State().root.back() == '/') State().root.pop_back();
    ++State().inits;
    return S_OK;
}

RAPI_EXPORT HRESULT CeRapiUninit() {
    std::lock_guard<std::mutex> g(State().lock);
    // Returns E_FAIL without touching the last error when not connected.
    if (State().inits == 0) return E_FAIL;
    State().inits = 0;
    // Close errors are ignored. Afterwards any earlier handle fails its lookup with
    // ERROR_INVALID_HANDLE.
    for (auto& [h, fd] : State().files) ::close(fd);
    State().files.clear();
    return S_OK;
}

// Takes no lock, since lastError belongs to the calling thread.
RAPI_EXPORT DWORD CeGetLastError() { return lastError; }

// The share, security, flags and template arguments are accepted and ignored.
RAPI_EXPORT HANDLE CeCreateFile(LPCWSTR path, DWORD access, DWORD /*share*/, void* /*security*/, DWORD disposition,
                                DWORD /*flags*/, HANDLE /*templateFile*/) {
    std::lock_guard<std::mutex> g(State().lock);
    if (!Connected()) return INVALID_HANDLE_VALUE;
    std::string local;
    if (!MapPath(path, local)) return INVALID_HANDLE_VALUE;
    // O_CLOEXEC keeps these descriptors out of any program that the host process starts.
    int flags = O_CLOEXEC;
    const bool r = access & GENERIC_READ, w = access & GENERIC_WRITE;
    // Access bits map to open modes: both give O_RDWR, write alone gives O_WRONLY, and read alone
    // or neither gives O_RDONLY.
    flags |= r && w ? O_RDWR : (w ? O_WRONLY : O_RDONLY);
    // CREATE_NEW on an existing file makes open fail with EEXIST, reported as
    // ERROR_ALREADY_EXISTS. TRUNCATE_EXISTING and OPEN_EXISTING need the file to exist already.
    switch (disposition) {
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case OPEN_EXISTING: break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
        default: return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    // Truncating needs write access: O_TRUNC together with O_RDONLY is refused here with
    // ERROR_INVALID_PARAMETER instead of being handed to open.
    if ((flags & O_TRUNC) && !w) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    struct stat st;
    // A folder under the name is refused before opening, which gives ERROR_ACCESS_DENIED for every
    // access mode.
    if (::stat(local.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    // Never waits: a FIFO or a device under the name is refused, as the
    // handheld refuses what is not a file.
    const int fd = OpenRegularFile(local, flags);
    // Checked before the general negative result, so a FIFO or device under the name gives
    // ERROR_ACCESS_DENIED rather than a translated errno.
    if (fd == kNotRegularFile) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    if (fd < 0) return Fail(ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
    // Handles are counter values, not descriptors. A stale or made-up handle such as 0x77 fails
    // the map lookup instead of reaching a descriptor.
    const std::intptr_t h = State().nextHandle++;
    State().files[h] = fd;
    lastError = ERROR_SUCCESS;
    return reinterpret_cast<HANDLE>(h);
}

RAPI_EXPORT BOOL CeWriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void* /*overlapped*/) {
    std::lock_guard<std::mutex> g(State().lock);
    // Zeroed first, so the caller sees 0 on every failure path, the connection check included.
    if (written) *written = 0;
    if (!Connected()) return 0;
    const auto it = State().files.find(reinterpret_cast<std::intptr_t>(file));
    if (it == State().files.end()) return Fail(ERROR_INVALID_HANDLE, 0);
    // A null buffer is allowed only with a count of 0; such a call succeeds with 0 written.
    if (count > 0 && !buffer) return Fail(ERROR_INVALID_PARAMETER, 0);
    // One call may write less than asked, as a link to a handheld can; the
    // caller continues with the rest.
    const DWORD chunk = count > 1 << 20 ? 1 << 20 : count;
    ssize_t n;
    // Retries only when a signal interrupts before anything is written. A short write is returned
    // as success with its count.
    do n = ::write(it->second, buffer, chunk);
    while (n < 0 && errno == EINTR);
    if (n < 0) return Fail(ErrorFromErrno(errno), 0);
    if (written) *written = static_cast<DWORD>(n);
    lastError = ERROR_SUCCESS;
    return 1;
}

// Makes one read of up to `count` bytes, with no cap; success with 0 read means end of file. Like
// the other calls, it sets the last error only on failure.
RAPI_EXPORT BOOL CeReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void* /*overlapped*/) {
    std::lock_guard<std::mutex> g(State().lock);
    if (read) *read = 0;
    if (!Connected()) return 0;
    const auto it = State().files.find(reinterpret_cast<std::intptr_t>(file));
    if (it == State().files.end()) return Fail(ERROR_INVALID_HANDLE, 0);
    ssize_t n;
    do n = ::read(it->second, buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) return Fail(ErrorFromErrno(errno), 0);
    if (read) *read = static_cast<DWORD>(n);
    return 1;
}

// Needs no connection check: after CeRapiUninit the map is empty, so every handle fails the
// lookup.
RAPI_EXPORT BOOL CeCloseHandle(HANDLE object) {
    std::lock_guard<std::mutex> g(State().lock);
    const auto it = State().files.find(reinterpret_cast<std::intptr_t>(object));
    if (it == State().files.end()) return Fail(ERROR_INVALID_HANDLE, 0);
    const int rc = ::close(it->second);
    // The entry is removed even when close fails, so the same handle cannot be closed a second
    // time.
    State().files.erase(it);
    if (rc != 0) return Fail(ErrorFromErrno(errno), 0);
    return 1;
}

RAPI_EXPORT DWORD CeGetFileAttributes(LPCWSTR path) {
    std::lock_guard<std::mutex> g(State().lock);
    if (!Connected()) return INVALID_FILE_ATTRIBUTES;
    std::string local;
    if (!MapPath(path, local)) return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    // stat follows symlinks. A missing last component gives ERROR_FILE_NOT_FOUND here, while a
    // missing folder on the way has already failed in MapPath with ERROR_PATH_NOT_FOUND.
    if (::stat(local.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno), INVALID_FILE_ATTRIBUTES);
    lastError = ERROR_SUCCESS;
    // Anything that is not a directory, a FIFO included, reports ARCHIVE. A file whose owner write
    // bit is clear, such as mode 0444, gives 0x21.
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

RAPI_EXPORT BOOL CeDeleteFile(LPCWSTR path) {
    std::lock_guard<std::mutex> g(State().lock);
    if (!Connected()) return 0;
    std::string local;
    if (!MapPath(path, local)) return 0;
    struct stat st;
    // lstat, so a symlink is deleted itself rather than its target, and a FIFO is removed like a
    // file.
    if (::lstat(local.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno), 0);
    // Folders are refused with ERROR_ACCESS_DENIED before unlink is tried.
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, 0);
    if (::unlink(local.c_str()) != 0) return Fail(ErrorFromErrno(errno), 0);
    return 1;
}

RAPI_EXPORT BOOL CeMoveFile(LPCWSTR existing, LPCWSTR target) {
    std::lock_guard<std::mutex> g(State().lock);
    if (!Connected()) return 0;
    std::string from, to;
    // Both paths are mapped before anything is touched, so a bad target fails with the source left
    // in place.
    if (!MapPath(existing, from) || !MapPath(target, to)) return 0;
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno), 0);
    // Any existing target fails, including one found by a case-insensitive match, since rename
    // would otherwise replace it. This also makes renaming only the letter case of a name fail.
    if (::lstat(to.c_str(), &st) == 0) return Fail(ERROR_ALREADY_EXISTS, 0);
    if (::rename(from.c_str(), to.c_str()) != 0) return Fail(ErrorFromErrno(errno), 0);
    return 1;
}

// Everything else the library offers is not supported by a folder device.
#define RAPI_UNSUPPORTED_BOOL(name) \
    RAPI_EXPORT BOOL name() { return Fail(ERROR_CALL_NOT_IMPLEMENTED, 0); }
// Each stub takes no parameters and only sets ERROR_CALL_NOT_IMPLEMENTED. It returns its type's
// failure value: INVALID_HANDLE_VALUE here, E_NOTIMPL for HRESULT, all bits set for DWORD and 0
// for BOOL.
#define RAPI_UNSUPPORTED_HANDLE(name) \
    RAPI_EXPORT HANDLE name() { return Fail(ERROR_CALL_NOT_IMPLEMENTED, INVALID_HANDLE_VALUE); }
#define RAPI_UNSUPPORTED_RESULT(name) \
    RAPI_EXPORT HRESULT name() { return Fail(ERROR_CALL_NOT_IMPLEMENTED, E_NOTIMPL); }
#define RAPI_UNSUPPORTED_DWORD(name) \
    RAPI_EXPORT DWORD name() { return Fail(ERROR_CALL_NOT_IMPLEMENTED, DWORD{0xFFFFFFFF}); }

// These 52 stubs and the ten functions above make the 62 exports listed in kEntryNames; the test
// looks each one up with dlsym.
RAPI_UNSUPPORTED_BOOL(CeFindAllFiles)
RAPI_UNSUPPORTED_RESULT(RapiFreeBuffer)
RAPI_UNSUPPORTED_DWORD(CeCreateDatabase)
RAPI_UNSUPPORTED_BOOL(CeDeleteDatabase)
RAPI_UNSUPPORTED_BOOL(CeDeleteRecord)
RAPI_UNSUPPORTED_HANDLE(CeFindFirstDatabase)
RAPI_UNSUPPORTED_DWORD(CeFindNextDatabase)
RAPI_UNSUPPORTED_BOOL(CeOidGetInfo)
RAPI_UNSUPPORTED_HANDLE(CeOpenDatabase)
RAPI_UNSUPPORTED_DWORD(CeReadRecordProps)
RAPI_UNSUPPORTED_DWORD(CeSeekDatabase)
RAPI_UNSUPPORTED_BOOL(CeSetDatabaseInfo)
RAPI_UNSUPPORTED_DWORD(CeWriteRecordProps)
RAPI_UNSUPPORTED_HANDLE(CeFindFirstFile)
RAPI_UNSUPPORTED_BOOL(CeFindNextFile)
RAPI_UNSUPPORTED_BOOL(CeFindClose)
RAPI_UNSUPPORTED_BOOL(CeSetFileAttributes)
RAPI_UNSUPPORTED_BOOL(CeFindAllDatabases)
RAPI_UNSUPPORTED_RESULT(GetRapiError)
RAPI_UNSUPPORTED_DWORD(CeSetFilePointer)
RAPI_UNSUPPORTED_BOOL(CeSetEndOfFile)
RAPI_UNSUPPORTED_BOOL(CeCreateDirectory)
RAPI_UNSUPPORTED_BOOL(CeRemoveDirectory)
RAPI_UNSUPPORTED_BOOL(CeCreateProcess)
RAPI_UNSUPPORTED_BOOL(CeCopyFile)
RAPI_UNSUPPORTED_DWORD(CeGetFileSize)
RAPI_UNSUPPORTED_DWORD(CeRegOpenKeyEx)
RAPI_UNSUPPORTED_DWORD(CeRegEnumKeyEx)
RAPI_UNSUPPORTED_DWORD(CeRegCreateKeyEx)
RAPI_UNSUPPORTED_DWORD(CeRegCloseKey)
RAPI_UNSUPPORTED_DWORD(CeRegDeleteKey)
RAPI_UNSUPPORTED_DWORD(CeRegEnumValue)
RAPI_UNSUPPORTED_DWORD(CeRegDeleteValue)
RAPI_UNSUPPORTED_DWORD(CeRegQueryInfoKey)
RAPI_UNSUPPORTED_DWORD(CeRegQueryValueEx)
RAPI_UNSUPPORTED_DWORD(CeRegSetValueEx)
RAPI_UNSUPPORTED_BOOL(CeGetStoreInformation)
RAPI_UNSUPPORTED_BOOL(CeGetSystemMetrics)
RAPI_UNSUPPORTED_BOOL(CeGetDesktopDeviceCaps)
RAPI_UNSUPPORTED_BOOL(CeGetSystemInfo)
RAPI_UNSUPPORTED_BOOL(CeSHCreateShortcut)
RAPI_UNSUPPORTED_BOOL(CeSHGetShortcutTarget)
RAPI_UNSUPPORTED_BOOL(CeCheckPassword)
RAPI_UNSUPPORTED_BOOL(CeGetFileTime)
RAPI_UNSUPPORTED_BOOL(CeSetFileTime)
RAPI_UNSUPPORTED_BOOL(CeGetVersionEx)
RAPI_UNSUPPORTED_HANDLE(CeGetWindow)
RAPI_UNSUPPORTED_BOOL(CeGetWindowLong)
RAPI_UNSUPPORTED_BOOL(CeGetWindowText)
RAPI_UNSUPPORTED_BOOL(CeGetClassName)
RAPI_UNSUPPORTED_BOOL(CeGlobalMemoryStatus)
RAPI_UNSUPPORTED_BOOL(CeGetSystemPowerStatusEx)
