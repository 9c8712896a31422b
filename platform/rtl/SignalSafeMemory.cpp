// The memory probe as a signal handler may use it: part of the signal-safe
// unit (menvaro_rtl_signal_safe).
#include "SignalSafeMemory.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "Memory.h"

namespace menvaro {

namespace {

// Set once the kernel has refused the call; from then on the fallback reads.
constinit std::atomic<bool> vmReadRefused{false};

}  // namespace

TKernelRead ReadThroughKernel(std::uintptr_t address, void* buffer, std::size_t size) {
    if (vmReadRefused.load(std::memory_order_relaxed)) return TKernelRead::kRefused;
    iovec local{buffer, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    const ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    if (n == static_cast<ssize_t>(size)) return TKernelRead::kRead;
    if (n >= 0 || (errno != EPERM && errno != ENOSYS && errno != EACCES)) return TKernelRead::kUnreadable;
    vmReadRefused.store(true, std::memory_order_relaxed);
    return TKernelRead::kRefused;
}

bool ReadMemorySignalSafe(std::uintptr_t address, void* buffer, std::size_t size) {
    if (size == 0) return true;
    if (address + size < address) return false;
    const TKernelRead r = ReadThroughKernel(address, buffer, size);
    if (r != TKernelRead::kRefused) return r == TKernelRead::kRead;
    // A pipe stands in for the refused call: write() answers EFAULT for
    // bytes that cannot be read, where touching them would fault.
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return false;
    auto* to = static_cast<unsigned char*>(buffer);
    bool ok = true;
    for (std::size_t done = 0; ok && done < size;) {
        const std::size_t n = size - done < 4096 ? size - done : 4096;
        ok = ::write(pipe[1], reinterpret_cast<const void*>(address + done), n) == static_cast<ssize_t>(n) &&
             ::read(pipe[0], to + done, n) == static_cast<ssize_t>(n);
        done += n;
    }
    ::close(pipe[0]);
    ::close(pipe[1]);
    return ok;
}

}  // namespace menvaro
