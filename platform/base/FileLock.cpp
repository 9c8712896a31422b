#include "base/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/Exceptions.h"
#include "base/Files.h"

namespace menvaro {

bool TFileLock::Open(const std::string& path, bool exclusive) {
    Unlock();
    fault_ = TLockFault::None;
    // O_NONBLOCK: a named pipe under the name must not keep the open waiting.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd_ < 0) {
        // A lock file this program may only read still serves: flock needs
        // no more. Otherwise the reason it could not be made is told.
        const int err = errno;
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) errno = err;
    }
    if (fd_ < 0) {
        fault_ = TLockFault::System;
        return false;
    }
    path_ = path;
    exclusive_ = exclusive;
    return true;
}

bool TFileLock::OpenPrivate(const std::string& path, bool exclusive) {
    Unlock();
    fault_ = TLockFault::None;
    const auto refuse = [this](TLockFault fault, int err = 0) {
        fault_ = fault;
        errno = err;
        return false;
    };
    const int fd = OpenRegularFile(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (fd == kNotRegularFile) return refuse(TLockFault::NotRegular);
    if (fd < 0) {
        const int err = errno;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) return refuse(TLockFault::Link);
            // Made by another user: not ours to open, or not ours to trust.
            if (st.st_uid != ::geteuid()) return refuse(TLockFault::OtherOwner);
        }
        return refuse(TLockFault::System, err);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return refuse(TLockFault::System, err);
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        return refuse(TLockFault::OtherOwner);
    }
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
        const int err = errno;
        ::close(fd);
        return refuse(TLockFault::System, err);
    }
    fd_ = fd;
    path_ = path;
    exclusive_ = exclusive;
    return true;
}

bool TFileLock::Lock(std::chrono::milliseconds wait) {
    if (fd_ < 0) throw EInOutError("The lock file is not open");
    if (locked_) return true;
    // flock cannot wait a bounded time: try, and try again in short steps.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd_, (exclusive_ ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            locked_ = true;
            return true;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) throw EInOutError("Cannot lock \"" + path_ + "\": " + SysErrorMessage(errno));
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void TFileLock::Unlock() {
    if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
    fd_ = -1;
    locked_ = false;
}

}  // namespace menvaro
