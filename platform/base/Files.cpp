/*
 * Path and file helpers for a POSIX system: string operations on PathDelim-separated paths,
 * existence and folder checks built on stat, reads that refuse FIFOs, devices and folders without
 * waiting on them, and file replacement through a temporary file in the target's folder.
 * TFileReplacement writes the data into the temporary when it is built, may then set its owner and
 * mode, and Commit syncs, closes and renames it over the target; until Commit succeeds, the
 * destructor removes the temporary. DeleteAtomicWriteLeftovers finds names made by
 * TemporaryFileName through FindFirst and FindNext, which read a whole folder into TSearchRec,
 * filtered by MatchesMask and sorted.
 */
#include "base/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <random>

#include "base/CodePage.h"
#include "base/Exceptions.h"
#include "base/Strings.h"

namespace menvaro {

std::string ExeName() {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from buf and the count n.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n < 0) RaiseLastOSError("cannot find the program's own file");
    return std::string(buf, static_cast<std::size_t>(n));
}

// ExtractFilePath keeps the trailing delimiter, so the folder ends in one.
std::string ExeFolder() { return ExtractFilePath(ExeName()); }

std::string AbsolutePath(const std::string& path) {
    // A path that starts at the root comes back unchanged. Otherwise the current folder is put in
    // front, and if getcwd fails the relative path comes back as given.
    if (!path.empty() && path[0] == PathDelim) return path;
    char here[PATH_MAX];
    if (!::getcwd(here, sizeof here)) return path;
    return IncludeTrailingPathDelimiter(here) + path;
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string r(path);
    // An empty path becomes the delimiter alone.
    if (r.empty() || r.back() != PathDelim) r += PathDelim;
    return r;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
    std::string r(path);
    // The size test keeps a lone root delimiter as it is.
    if (r.size() > 1 && r.back() == PathDelim) r.pop_back();
    return r;
}

std::string ExtractFilePath(std::string_view path) {
    const std::size_t at = path.rfind(PathDelim);
    // The delimiter is kept: "/a/b.txt" gives "/a/", and "b.txt" gives an empty string.
    return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

std::string ExtractFileDir(std::string_view path) {
    const std::size_t at = path.rfind(PathDelim);
    if (at == std::string_view::npos) return std::string();
    // The delimiter is dropped except at the root: "/a/b" gives "/a", and "/b" gives "/".
    return std::string(path.substr(0, at == 0 ? 1 : at));
}

std::string ExtractFileName(std::string_view path) {
    const std::size_t at = path.rfind(PathDelim);
    return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string ExtractFileExt(std::string_view path) {
    const std::string name = ExtractFileName(path);
    const std::size_t dot = name.rfind('.');
    // The extension keeps its dot and is looked for in the name only, so "/a.d/b" gives an empty
    // string.
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    const std::string name = ExtractFileName(path);
    const std::size_t dot = name.rfind('.');
    // keep cuts the path just before the name's last dot: "/x/a.tar.gz" with ".zip" keeps
    // "/x/a.tar" and gives "/x/a.tar.zip". A name with no dot just gets ext appended.
    const std::size_t keep = path.size() - (dot == std::string::npos ? 0 : name.size() - dot);
    return std::string(path.substr(0, keep)) + std::string(ext);
}

bool DirectoryExists(const std::string& path) {
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
    struct stat st;
    // Anything stat can see that is not a folder counts, devices and FIFOs included; a dangling
    // link does not, since stat follows it.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool CreateDir(const std::string& path) {
    // This is false when the folder already exists, since mkdir then fails.
    return !path.empty() && ::mkdir(ExcludeTrailingPathDelimiter(path).c_str(), 0777) == 0;
}

bool ForceDirectories(const std::string& path) {
    const std::string dir = ExcludeTrailingPathDelimiter(path);
    if (dir.empty()) return false;
    if (DirectoryExists(dir)) return true;
    const std::string parent = ExtractFileDir(dir);
    // Parents are made first, by recursion, and the walk stops at the root, whose ExtractFileDir
    // is itself.
    if (!parent.empty() && parent != dir && !ForceDirectories(parent)) return false;
    // A folder that someone else made in the meantime still counts as success.
    return CreateDir(dir) || DirectoryExists(dir);
}

bool RemoveDir(const std::string& path) {
    return ::rmdir(ExcludeTrailingPathDelimiter(path).c_str()) == 0;
}

bool DeleteFile(const std::string& path) {
    struct stat st;
    // lstat is used so that a symbolic link itself is removed, never its target, and folders are
    // refused.
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    // lstat is used, so a link to a regular file does not count.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RenameFile(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

std::int64_t FileSize(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    return st.st_size;
}

int OpenRegularFile(const std::string& path, int flags, unsigned mode) {
    // O_NONBLOCK keeps the open from waiting on a FIFO. ENXIO is what open gives for a FIFO opened
    // for writing with no reader, and kNotRegularFile is kept apart from -1 so callers can tell it
    // from a system error.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(mode));
    if (fd < 0) {
        // A folder cannot be opened for writing; it is no regular file either.
        if (errno == EISDIR || errno == ENXIO) return kNotRegularFile;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        // errno is put back after close so the caller sees the error from fstat.
        errno = err;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return kNotRegularFile;
    }
    // Reads and writes of a regular file wait as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The descriptor goes back blocking, and the caller owns it and must close it.
    return fd;
}

std::string ReadFileBytes(int fd, const std::string& path) {
    // Straight into a buffer of the file's size; a file that grows meanwhile
    // is read on to its end.
    struct stat st;
    std::string data;
    // Only a regular file of known size is sized ahead; anything else starts empty and is read
    // entirely through more.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        data.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    char more[65536];  // past the size: the end, or what the file grew by
    for (;;) {
        // Once the part sized ahead is filled, full stays true and each read lands in more and is
        // appended.
        const bool full = done == data.size();
        char* into = full ? more : data.data() + done;
        const ssize_t n = ::read(fd, into, full ? sizeof more : data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            // fd is closed on every path, this error included, so this overload takes ownership of
            // the descriptor.
            throw EReadError("Cannot read file \"" + path + "\". " + SysErrorMessage(err));
        }
        if (n == 0) break;
        if (full) data.append(more, static_cast<std::size_t>(n));
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A file that shrank leaves done below the size read ahead, and resize drops the unfilled
    // tail.
    data.resize(done);
    return data;
}

std::string ReadFileBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFOpenError("Cannot open file \"" + path + "\". " + SysErrorMessage(errno));
    return ReadFileBytes(fd, path);
}

std::string ReadRegularFileBytes(const std::string& path) {
    // Unlike the plain overload, a FIFO, device or folder raises ENotRegularFile instead of being
    // opened and read.
    const int fd = OpenRegularFile(path);
    if (fd == kNotRegularFile)
        throw ENotRegularFile("Cannot open file \"" + path + "\". It is not a regular file.");
    if (fd < 0) throw EFOpenError("Cannot open file \"" + path + "\". " + SysErrorMessage(errno));
    return ReadFileBytes(fd, path);
}

namespace {

constexpr std::string_view kTempSuffix = ".tmp";

}  // namespace

std::string TemporaryFileName(const std::string& path) {
    // Each thread has its own generator, seeded once, so threads share no state.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    // The name is hidden beside the target: "/d/f.txt" gives "/d/.f.txt.<number>.tmp", the number
    // having at most nine digits.
    return ExtractFilePath(path) + "." + ExtractFileName(path) + "." + std::to_string(rng() % 1000000000) +
           std::string(kTempSuffix);
}

std::string TemporaryFileOwner(std::string_view name) {
    // The shortest form accepted is ".a.1.tmp": a leading dot, one name character, a dot, one
    // digit, then the suffix.
    if (name.size() < 1 + 1 + 1 + 1 + kTempSuffix.size() || name.front() != '.' || !name.ends_with(kTempSuffix))
        return {};
    name.remove_suffix(kTempSuffix.size());
    const std::size_t dot = name.rfind('.');
    // dot < 2 demands at least one name character between the leading dot and the number, and dot
    // + 1 == name.size() refuses an empty number.
    if (dot == std::string_view::npos || dot < 2 || dot + 1 == name.size()) return {};
    if (!std::all_of(name.begin() + std::ptrdiff_t(dot) + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    // The owner is the text between the leading dot and the number: ".f.txt.42.tmp" gives "f.txt".
    return std::string(name.substr(1, dot - 1));
}

int DeleteAtomicWriteLeftovers(const std::string& folder) {
    return DeleteAtomicWriteLeftovers(folder, [](std::string_view) { return true; });
}

int DeleteAtomicWriteLeftovers(const std::string& folder, std::string_view fileName) {
    // An empty file name deletes nothing instead of matching every owner.
    return fileName.empty() ? 0
                            : DeleteAtomicWriteLeftovers(
                                  folder, [fileName](std::string_view owner) { return owner == fileName; });
}

int DeleteAtomicWriteLeftovers(const std::string& folder, const std::function<bool(std::string_view)>& ownName) {
    // An empty folder means the current one.
    const std::string dir = folder.empty() ? std::string("./") : IncludeTrailingPathDelimiter(folder);
    int deleted = 0;
    TSearchRec rec;
    // Temporaries always have hidden names, so the mask is ".*" and faHidden must be asked for, or
    // FindFirst would leave them out.
    for (int r = FindFirst(dir + ".*", faHidden, rec); r == 0; r = FindNext(rec)) {
        if (rec.Attr & faDirectory) continue;
        const std::string owner = TemporaryFileOwner(rec.Name);
        // A name is removed only when it parses as a temporary and ownName accepts its owner.
        // Deletions that fail are not counted.
        if (!owner.empty() && ownName(owner) && DeleteFile(dir + rec.Name)) ++deleted;
    }
    FindClose(rec);
    return deleted;
}

void WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode) {
    // The replacement dies at the end of the statement, so if Commit raises, its destructor
    // removes the temporary.
    TFileReplacement(path, data, mode).Commit();
}

TFileReplacement::TFileReplacement(const std::string& path, std::string_view data, unsigned mode) : path_(path) {
    temp_ = TemporaryFileName(path);
    // O_EXCL makes creation fail rather than reuse a file that already has the random name; mode
    // still passes through the umask.
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd_ < 0) throw EFCreateError("Cannot create file \"" + path + "\". " + SysErrorMessage(errno));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Fail closes and removes the temporary before raising, so a partly written file never
        // stays behind.
        if (n < 0) Fail("Cannot write file", errno);
        done += static_cast<std::size_t>(n);
    }
    // The disk's part starts now; Commit waits for it. Where the system
    // cannot start it early, Commit does all.
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

TFileReplacement::TFileReplacement(TFileReplacement&& o) noexcept
    : path_(std::move(o.path_)), temp_(std::move(o.temp_)), fd_(o.fd_) {
    // The moved-from object is left with fd -1 and an empty temporary name, so its destructor does
    // nothing.
    o.fd_ = -1;
    o.temp_.clear();
}

TFileReplacement::~TFileReplacement() {
    if (fd_ >= 0) ::close(fd_);
    // A non-empty temp_ means Commit did not finish: the temporary is removed and the target is
    // left as it was.
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void TFileReplacement::Fail(const char* what, int err) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    temp_.clear();
    throw EWriteError(std::string(what) + " \"" + path_ + "\". " + SysErrorMessage(err));
}

void TFileReplacement::SetOwnerAndMode(unsigned owner, unsigned group, unsigned mode) {
    if (fd_ < 0) throw EWriteError("Cannot write file \"" + path_ + "\". It was written already.");
    // Without the right to give the file away the group may still be kept.
    if (::fchown(fd_, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0)
        (void)!::fchown(fd_, static_cast<uid_t>(-1), static_cast<gid_t>(group));
    // The mode is set after chown, since changing the owner can clear the set-user and set-group
    // bits. The mask keeps only the permission and special bits.
    if (::fchmod(fd_, static_cast<mode_t>(mode & 07777)) != 0) Fail("Cannot write file", errno);
}

void TFileReplacement::Commit() {
    if (fd_ < 0) throw EWriteError("Cannot write file \"" + path_ + "\". It was written already.");
    // The data is synced before the rename, so the name comes to stand for a complete file.
    if (::fsync(fd_) != 0) Fail("Cannot write file", errno);
    const int fd = fd_;
    // fd_ is cleared before close so the destructor never closes the descriptor a second time. A
    // failed close still counts as a failed write.
    fd_ = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp_.c_str());
        temp_.clear();
        throw EWriteError("Cannot write file \"" + path_ + "\". " + SysErrorMessage(err));
    }
    // rename replaces the target in one step within one file system, and the temporary lies in the
    // target's folder.
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp_.c_str());
        temp_.clear();
        throw EWriteError("Cannot replace file \"" + path_ + "\". " + SysErrorMessage(err));
    }
    // Clearing temp_ keeps the destructor from unlinking the name, which is now the target's.
    temp_.clear();
}

// ---- mask matching ----

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Plain wildcard match over UTF-8 characters: "*" any run, "?" one character.
bool WildMatch(std::string_view name, std::string_view mask) {
    // Matching is greedy with backtracking to the last star: starM is the star's place in mask and
    // starN where its match in name began. On a mismatch the star takes one more character, so
    // "*.txt" against "a.b.txt" grows the star until ".txt" lines up.
    std::size_t n = 0, m = 0;
    std::size_t starM = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size() && mask[m] == '?') {
            // "?" takes a whole UTF-8 character, while literal mask bytes compare one byte at a
            // time, with ASCII letters case-folded.
            n += CharLength(name, n);
            ++m;
        } else if (m < mask.size() && FoldAscii(mask[m]) == FoldAscii(name[n])) {
            ++n, ++m;
        } else if (starM != std::string_view::npos) {
            m = starM + 1;
            starN += CharLength(name, starN);
            n = starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
    // "*" and "*.*" match any name, even one with no dot.
    if (mask == "*" || mask == "*.*") return true;
    // A mask ending in a single dot, such as "abc.", matches only names with no dot, by the part
    // before the dot; a mask ending in ".." is not treated this way.
    const bool endsInDot = mask.size() >= 2 && mask.back() == '.' && mask[mask.size() - 2] != '.';
    if (endsInDot)
        return name.find('.') == std::string_view::npos && WildMatch(name, mask.substr(0, mask.size() - 1));
    if (WildMatch(name, mask)) return true;
    // A mask ending in ".*" also matches the name with no extension: "readme.*" matches "readme".
    return mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
           WildMatch(name, mask.substr(0, mask.size() - 2));
}

// ---- folder search ----

namespace {

TDateTime FromUnixTime(std::time_t t) {
    struct tm lt;
    // The local wall-clock fields build the TDateTime, with milliseconds set to zero.
    localtime_r(&t, &lt);
    return EncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) +
           EncodeTime(lt.tm_hour, lt.tm_min, lt.tm_sec, 0);
}

int TakeNext(TSearchRec& rec) {
    // ERROR_NO_MORE_FILES comes back once every pending entry has been handed out. Each entry's
    // name is moved into rec.
    if (rec.Next >= rec.Pending.size()) return ERROR_NO_MORE_FILES;
    TSearchRec& e = rec.Pending[rec.Next++];
    rec.Name = std::move(e.Name);
    rec.Attr = e.Attr;
    rec.Size = e.Size;
    rec.Time = e.Time;
    return 0;
}

}  // namespace

int FindFirst(const std::string& pathMask, int attr, TSearchRec& rec) {
    // Any earlier listing in rec is dropped first.
    FindClose(rec);
    const std::size_t at = pathMask.rfind(PathDelim);
    // A mask with no delimiter searches the current folder, and one with the delimiter at position
    // 0 searches the root.
    const std::string dir = at == std::string::npos ? std::string(".") : pathMask.substr(0, at == 0 ? 1 : at);
    const std::string mask = at == std::string::npos ? pathMask : pathMask.substr(at + 1);
    // Hidden, system, volume and folder attributes that were not asked for exclude an entry;
    // faReadOnly and faArchive never exclude one.
    rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);

    DIR* d = ::opendir(dir.c_str());
    // ENOENT and ENOTDIR mean the path was not found; any other failure to open the folder is
    // reported as file not found.
    if (!d) return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    while (dirent* ent = ::readdir(d)) {
        const std::string name = ent->d_name;
        if (!MatchesMask(name, mask)) continue;
        const std::string full = IncludeTrailingPathDelimiter(dir) + name;
        struct stat st;
        // A dangling link is still listed, as what it is.
        if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
        TSearchRec e;
        e.Name = name;
        if (S_ISDIR(st.st_mode)) e.Attr |= faDirectory;
        else e.Attr |= faArchive;
        // Names that start with a dot are hidden, except "." and "..".
        if (name[0] == '.' && name != "." && name != "..") e.Attr |= faHidden;
        if (!(st.st_mode & S_IWUSR)) e.Attr |= faReadOnly;
        // Anything that is neither a folder nor a regular file, such as a device or FIFO, is
        // marked as a system file.
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) e.Attr |= faSysFile;
        if (e.Attr & rec.ExcludeAttr) continue;
        e.Size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
        e.Time = FromUnixTime(st.st_mtime);
        rec.Pending.push_back(std::move(e));
    }
    ::closedir(d);
    // Entries are ordered by CompareText, and names it finds equal are ordered bytewise, so the
    // order is the same on every call.
    std::sort(rec.Pending.begin(), rec.Pending.end(), [](const TSearchRec& a, const TSearchRec& b) {
        const int c = CompareText(a.Name, b.Name);
        return c != 0 ? c < 0 : a.Name < b.Name;
    });
    const int r = TakeNext(rec);
    // An empty listing gives ERROR_FILE_NOT_FOUND from FindFirst, while FindNext gives
    // ERROR_NO_MORE_FILES at the end.
    return r == 0 ? 0 : ERROR_FILE_NOT_FOUND;
}

int FindNext(TSearchRec& rec) { return TakeNext(rec); }

// This only frees the pending list; FindFirst has already closed the folder itself.
void FindClose(TSearchRec& rec) {
    rec.Pending.clear();
    rec.Next = 0;
}

}  // namespace menvaro
