// The call stack of a report, read from a copy of the faulting thread's stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ExceptionLogDebugInfo.h"
#include "ExceptionLogFirstAid.h"
#include "rtl/FatalSignals.h"

namespace menvaro {

// ============================================================ call stack
//
// A report's call stack is not walked from frame to frame: every 8-byte
// slot of the faulting thread's stack is read, and a value is kept when the
// bytes before it are a call instruction, so that it is a return address.
// The stack is a copy taken where the exception was raised (a handler runs
// on a stack already unwound), read with the code it points into through
// IOstrelMemory, which tests fill with images of their own.

// The readable segments of the modules loaded when it was made, through
// the probe: code, import slots and constants. Everything else (stacks, the
// heap) reads as unreadable, so that a stack value pointing there costs no
// read at all. Each block of a segment is read once and kept, as a scan
// reads the same code again and again: an object serves one scan, in one
// thread.
class TModulesMemory final : public IOstrelMemory {
public:
    TModulesMemory();
    bool Read(std::uintptr_t address, void* buffer, std::size_t size) const override;
    // In an executable segment.
    bool IsCode(std::uintptr_t address) const override;

private:
    using TRanges = std::vector<std::pair<std::uintptr_t, std::uintptr_t>>;  // [start, end), by start
    static constexpr std::uintptr_t kBlockSize = std::uintptr_t{16} << 10;
    struct TBlock {
        std::uintptr_t start = 0;
        std::string bytes;  // empty for one that cannot be read
    };
    TRanges ranges_, code_;
    mutable std::map<std::uintptr_t, TBlock> blocks_;
};

// A copy of a stack from `Start` up, with the addresses it had.
struct TStackSnapshot {
    std::uintptr_t Start = 0;
    std::string Bytes;

    std::uintptr_t Top() const { return Start + Bytes.size(); }
    bool Empty() const { return Bytes.empty(); }
};

// The most a snapshot copies: of a deeper stack, its innermost part.
inline constexpr std::size_t kStackSnapshotLimit = std::size_t{512} << 10;

// Copies [from, top) through the probe, at most `limit` bytes from `from`
// up; of a range that cannot all be read, the readable pages from `from`
// on. Empty when `from` itself cannot be read or the range is empty.
TStackSnapshot TakeStackSnapshot(std::uintptr_t from, std::uintptr_t top, std::size_t limit = kStackSnapshotLimit);
// The calling thread's stack from its caller's return address up to the
// stack's base.
TStackSnapshot TakeCurrentStackSnapshot(std::size_t limit = kStackSnapshotLimit);

// A stack copy over other memory: a read inside the copy comes from it, a
// read that touches the copy's range but runs past it fails, and any other
// read goes to `other`. So the live stack is never read.
class TSnapshotMemory final : public IOstrelMemory {
public:
    TSnapshotMemory(const TStackSnapshot& stack, const IOstrelMemory& other) : stack_(stack), other_(other) {}
    bool Read(std::uintptr_t address, void* buffer, std::size_t size) const override;
    // A stack holds no code.
    bool IsCode(std::uintptr_t address) const override;

private:
    const TStackSnapshot& stack_;
    const IOstrelMemory& other_;
};

// An address turned into module, unit, class, procedure and line; empty:
// GetAddressInfo of the process-wide modules list.
using TOstrelAddressResolver = std::function<TOstrelDebugInfo(std::uintptr_t)>;

// The entries of a call stack, innermost first; each entry its own copy
// (the module record is shared).
class TOstrelStackList {
public:
    int Count() const { return static_cast<int>(entries_.size()); }
    const TOstrelDebugInfo& operator[](int i) const { return entries_.at(static_cast<std::size_t>(i)); }
    void Add(const TOstrelDebugInfo& info) { entries_.push_back(info); }
    void Delete(int i) { entries_.erase(entries_.begin() + i); }
    void Clear() { entries_.clear(); }
    const std::vector<TOstrelDebugInfo>& Entries() const { return entries_; }

private:
    std::vector<TOstrelDebugInfo> entries_;
};

// The slots of a scan are this wide and this far apart.
inline constexpr std::size_t kStackSlotSize = 8;
// Readability is tested once for a window of this many bytes.
inline constexpr std::size_t kStackScanWindow = 400;

// When `address` is not 0 its entry comes first. Then every slot from
// `first` (rounded up to a slot) that lies wholly below `top` is read, and
// its value v is kept when the bytes before v are one of these calls, tested
// in this order (the entry is at the call's first byte; a REX prefix 40..47
// before FF belongs to the call):
//   E8 rel32            direct: the callee (v + rel32, through an import
//                       thunk) unless it begins with E8, then the call; a
//                       callee that cannot be read adds nothing
//   FF D0..D7           call reg
//   FF 10..13, 16..17   call [reg]
//   FF 50..53, 55..57   call [reg + disp8]
//   FF 90..93, 95..97   call [reg + disp32]
//   FF 14 sib           call [base + index*scale] (sib base not 5)
//   FF 54 sib disp8     call [sib + disp8]
//   FF 94 sib disp32    call [sib + disp32]
//   FF 14 sib disp32    call [index*scale + disp32] (sib base 5)
//   FF 15 disp32        call [rip + disp32], when the 8 bytes at v + disp32
//                       can be read
std::unique_ptr<TOstrelStackList> GetCallStack(std::uintptr_t address, const IOstrelMemory& memory,
                                               std::uintptr_t first, std::uintptr_t top,
                                               const TOstrelAddressResolver& resolve = {});
// The scan of a whole stack copy, the rest of memory read from the loaded
// modules.
std::unique_ptr<TOstrelStackList> GetCallStack(std::uintptr_t address, const TStackSnapshot& stack,
                                               const TOstrelAddressResolver& resolve = {});

// A thread started while the logger watches threads.
struct TOstrelThreadInfo {
    std::uint64_t ThreadId = 0;       // the system's thread id
    std::uintptr_t ThreadHandle = 0;  // its pthread_t
    std::uintptr_t StartAddress = 0;
    std::uintptr_t Parameter = 0;
    TStackSnapshot CreationStack;  // the creating thread's stack when it started the thread
    bool ReportThread = false;     // the logger's own report thread
};

// The threads started while the logger watches threads, with their
// creation stacks. Every operation but DeleteCurrentThread wants the
// caller to hold the list's lock.
class TOstrelThreadsList {
public:
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }
    [[nodiscard]] std::unique_lock<std::mutex> Locked() { return std::unique_lock<std::mutex>(lock_); }

    int Count() const { return static_cast<int>(threads_.size()); }
    int Add(TOstrelThreadInfo info);
    // -1 when absent.
    int FindThreadId(std::uint64_t threadId) const;
    int FindThreadHandle(std::uintptr_t handle) const;
    TOstrelThreadInfo& Get(int i) { return threads_.at(static_cast<std::size_t>(i)); }
    void Delete(int i);
    // The calling thread's entry, under the lock.
    void DeleteCurrentThread();
    void Clear();

private:
    std::mutex lock_;
    std::vector<TOstrelThreadInfo> threads_;
};

TOstrelThreadsList& OstrelThreadsList();

// After the scan: when the thread is listed with a creation stack and is
// not the report thread, the scan of that stack is appended. The copy is
// taken under the list's lock and scanned after it.
void AppendCreationStack(TOstrelStackList& stack, std::uint64_t threadId, TOstrelThreadsList& threads,
                         const TOstrelAddressResolver& resolve = {});
// Entries 0 and 1 of one address: entry 0 goes. Otherwise, when the
// reported address was moved back from a return point to its call, entry 0
// goes when a later entry has its address.
void RemoveDuplicateTop(TOstrelStackList& stack, bool addressFromReturnPoint);
// CallLengthBefore (the call before a return address): in the first aid.

}  // namespace menvaro
