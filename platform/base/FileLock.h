// An advisory lock (flock) on a lock file, held for the object's lifetime.
//
// Several programs share folders and settings; each takes the lock for as
// long as it works on them. A holder that hangs must not hang the others:
// Lock waits a bounded time and then reports the lock as busy.
#pragma once

#include <chrono>
#include <string>

namespace menvaro {

// How long a program waits for a lock another program holds.
inline constexpr std::chrono::milliseconds kLockWait{3000};

// Why a lock file was refused (OpenPrivate).
enum class TLockFault {
    None,
    System,      // the file cannot be opened or made; errno says why
    Link,        // the name is a symbolic link
    NotRegular,  // a FIFO, a device, a folder ...
    OtherOwner,  // another user owns the file
};

class TFileLock {
public:
    TFileLock() = default;
    ~TFileLock() { Unlock(); }
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    // Opens `path`, creating it when missing; a file it can only read serves
    // as well (one another user made, say). False, with errno set, when the
    // file cannot be opened.
    bool Open(const std::string& path, bool exclusive);
    // Opens `path` for a lock of this user alone, in a folder that other
    // users may write (such as /tmp): a link is never followed, the open
    // never waits (a FIFO under the name), and a file that is not a regular
    // file or that another user owns is refused. A file made here is
    // readable by this user only (one made wider before is narrowed), so no
    // one else can take its lock. False when refused; Fault() says why.
    bool OpenPrivate(const std::string& path, bool exclusive);
    TLockFault Fault() const { return fault_; }
    // Takes the lock, waiting at most `wait` while another holder has it:
    // false when it is still held then. Raises EInOutError when locking
    // fails otherwise.
    bool Lock(std::chrono::milliseconds wait = kLockWait);
    bool Locked() const { return locked_; }
    // Lets go of the lock and closes the file.
    void Unlock();

private:
    std::string path_;
    int fd_ = -1;
    bool exclusive_ = false;
    bool locked_ = false;
    TLockFault fault_ = TLockFault::None;
};

}  // namespace menvaro
