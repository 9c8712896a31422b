// The call stack of a report: stack copies, the scan for return addresses,
// the threads with their creation stacks.
#include <algorithm>
#include <cstring>

#include "ExceptionLogCallStack.h"
#include "ExceptionLogProcess.h"
#include "rtl/Memory.h"
#include "rtl/Modules.h"
#include "rtl/Stack.h"

namespace menvaro {

// ---- memory

namespace {

using TRange = std::pair<std::uintptr_t, std::uintptr_t>;

// The range of `ranges` that holds [address, address + size) whole.
const TRange* Holding(const std::vector<TRange>& ranges, std::uintptr_t address, std::size_t size) {
    // An address range that wraps past the top of the address space cannot lie in any range, so it
    // is refused before the search.
    if (address + size < address) return nullptr;
    // The last range that starts at or below the address.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), address,
                               [](std::uintptr_t a, const TRange& r) { return a < r.first; });
    // The ranges are sorted by start, so upper_bound finds the first range starting above the
    // address and its predecessor is the candidate. For example, with [0x1000, 0x2000), an 8-byte
    // read at 0x1FF8 ends at 0x2000 and is held, while a 16-byte read at the same address is not.
    if (it == ranges.begin() || address + size > std::prev(it)->second) return nullptr;
    return &*std::prev(it);
}

}  // namespace

TModulesMemory::TModulesMemory() {
    // Held for the loop: the list kept may be replaced meanwhile.
    const auto modules = CurrentModules();
    for (const TLoadedModule& m : *modules) {
        for (const TModuleSegment& s : m.Segments) {
            // Unreadable and empty segments are left out, so an address inside them reads as
            // unreadable without a probe.
            if (!s.Readable || s.End <= s.Start) continue;
            ranges_.emplace_back(s.Start, s.End);
            if (s.Executable) code_.emplace_back(s.Start, s.End);
        }
    }
    // Both lists are sorted because Holding depends on the order for its binary search.
    std::sort(ranges_.begin(), ranges_.end());
    std::sort(code_.begin(), code_.end());
}

// A single byte is enough to tell whether the address lies in an executable segment.
bool TModulesMemory::IsCode(std::uintptr_t address) const { return Holding(code_, address, 1) != nullptr; }

bool TModulesMemory::Read(std::uintptr_t address, void* buffer, std::size_t size) const {
    if (size == 0) return true;
    const TRange* range = Holding(ranges_, address, size);
    if (!range) return false;
    auto* to = static_cast<std::uint8_t*>(buffer);
    while (size > 0) {
        // Blocks of the segment, each read once; keyed by their start, as
        // two segments may share an aligned block.
        const std::uintptr_t aligned = address - address % kBlockSize;
        const std::uintptr_t start = std::max(aligned, range->first);
        auto [kept, added] = blocks_.try_emplace(start);
        TBlock& block = kept->second;
        // Only a newly added block is probed. A failed probe leaves its bytes empty, which marks
        // the block as unreadable for every later read.
        if (added) {
            block.start = start;
            block.bytes.resize(std::min(aligned + kBlockSize, range->second) - block.start);
            if (!ReadMemory(block.start, block.bytes.data(), block.bytes.size())) block.bytes.clear();
        }
        // A block that cannot be read whole leaves each read to itself.
        if (block.bytes.empty()) return ReadMemory(address, to, size);
        // The copy stops at the block's end, and the next pass of the loop moves on to the
        // following block of the same range.
        const std::size_t n = std::min<std::size_t>(size, block.start + block.bytes.size() - address);
        std::memcpy(to, block.bytes.data() + (address - block.start), n);
        to += n;
        address += n;
        size -= n;
    }
    return true;
}

bool TSnapshotMemory::Read(std::uintptr_t address, void* buffer, std::size_t size) const {
    if (size == 0) return true;
    const std::uintptr_t end = address + size;
    if (end < address) return false;
    // A read that ends at or below the copy, starts at or above its top, or meets an empty copy
    // does not touch the stack copy.
    if (end <= stack_.Start || address >= stack_.Top() || stack_.Empty()) return other_.Read(address, buffer, size);
    // A read that overlaps the copy only in part fails instead of mixing copied bytes with memory
    // read elsewhere.
    if (address < stack_.Start || end > stack_.Top()) return false;
    std::memcpy(buffer, stack_.Bytes.data() + (address - stack_.Start), size);
    return true;
}

bool TSnapshotMemory::IsCode(std::uintptr_t address) const {
    // Addresses inside the copy's range are never reported as code, whatever `other_` says about
    // them.
    return (address < stack_.Start || address >= stack_.Top()) && other_.IsCode(address);
}

// ---- stack copies

TStackSnapshot TakeStackSnapshot(std::uintptr_t from, std::uintptr_t top, std::size_t limit) {
    TStackSnapshot s;
    // An empty range or a zero limit returns the default snapshot, with Start 0 and no bytes.
    if (top <= from || limit == 0) return s;
    const std::size_t size = static_cast<std::size_t>(std::min<std::uintptr_t>(top - from, limit));
    s.Bytes.resize(size);
    if (!ReadMemory(from, s.Bytes.data(), size)) {
        // The readable pages from `from` on.
        constexpr std::uintptr_t kPage = 4096;
        std::size_t done = 0;
        while (done < size) {
            const std::uintptr_t at = from + done;
            // Each piece ends at a page boundary, so one unreadable page stops the copy there.
            // From 0x7FF0, the first piece is 16 bytes and the pieces after it are whole pages.
            const std::size_t n = static_cast<std::size_t>(std::min<std::uintptr_t>(size - done, kPage - at % kPage));
            if (!ReadMemory(at, s.Bytes.data() + done, n)) break;
            done += n;
        }
        s.Bytes.resize(done);
    }
    // Start is set only when something was copied, so a failed snapshot keeps Start 0 and an empty
    // Top.
    if (!s.Bytes.empty()) s.Start = from;
    return s;
}

// Kept out of line so that the frame address is this function's own frame and the copy starts at
// the caller's return address.
__attribute__((noinline)) TStackSnapshot TakeCurrentStackSnapshot(std::size_t limit) {
    // A thread's stack stays where it is: asked once a thread.
    thread_local const std::uintptr_t base = CurrentThreadStack().High;
    // From the slot of the return address into the caller.
    const auto from = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) + sizeof(void*);
    return TakeStackSnapshot(from, base, limit);
}

// ---- the scan

namespace {

TOstrelDebugInfo Resolve(const TOstrelAddressResolver& resolve, std::uintptr_t address) {
    return resolve ? resolve(address) : GetAddressInfo(address);
}

void AddCall(const IOstrelMemory& memory, std::uintptr_t v, const TOstrelAddressResolver& resolve,
             TOstrelStackList& list) {
    TCallBefore call;
    // A return address directly follows its call, so the byte at v - 1 must lie in code before the
    // call is decoded.
    if (!memory.IsCode(v - 1) || !FindCallBefore(memory, v, call)) return;
    if (call.direct) {
        std::uint8_t first[5];
        // An unreadable call target adds nothing for this slot, not even the call itself.
        if (!memory.Read(call.target, first, 1)) return;
        const std::uintptr_t callee = FollowImportThunk(call.target, memory);
        // The callee is added before the call, so within one slot the inner entry comes first. A
        // callee that begins with E8 is skipped.
        if (memory.Read(callee, first, sizeof first) && first[0] != 0xE8) list.Add(Resolve(resolve, callee));
    }
    list.Add(Resolve(resolve, call.start));
}

}  // namespace

std::unique_ptr<TOstrelStackList> GetCallStack(std::uintptr_t address, const IOstrelMemory& memory,
                                               std::uintptr_t first, std::uintptr_t top,
                                               const TOstrelAddressResolver& resolve) {
    TraceCall("GetCallStack",
              {reinterpret_cast<const void*>(address), reinterpret_cast<const void*>(first),
               reinterpret_cast<const void*>(top)},
              2);
    auto list = std::make_unique<TOstrelStackList>();
    if (address) list->Add(Resolve(resolve, address));
    // The start is rounded up to the next slot: first = 0x1003 gives 0x1008, and an aligned first
    // is kept as it is.
    std::uintptr_t s = first + (kStackSlotSize - first % kStackSlotSize) % kStackSlotSize;
    // One read for each window of readable bytes, and slot by slot where a
    // window cannot be read; never past the top.
    std::uint8_t window[kStackScanWindow];
    std::size_t windowSize = 0, at = 0;
    // `s >= first` stops the loop if the address wraps around, and `top - s >= kStackSlotSize`
    // keeps every slot read wholly below top.
    for (; s >= first && s < top && top - s >= kStackSlotSize; s += kStackSlotSize) {
        if (at >= windowSize) {
            NoteFatalReportProgress();
            at = windowSize = 0;
            // The window is trimmed to a whole number of slots: with 20 bytes left below top, 16
            // are read.
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uintptr_t>(kStackScanWindow, top - s));
            const std::size_t whole = wanted - wanted % kStackSlotSize;
            if (memory.Read(s, window, whole))
                windowSize = whole;
            else if (memory.Read(s, window, kStackSlotSize))
                windowSize = kStackSlotSize;
            else
                continue;
        }
        std::uint64_t v;
        // memcpy takes the 8-byte value without requiring the window to be aligned.
        std::memcpy(&v, window + at, sizeof v);
        at += kStackSlotSize;
        AddCall(memory, static_cast<std::uintptr_t>(v), resolve, *list);
    }
    TraceCall("GetCallStack=", {list->Count()}, -2);
    return list;
}

std::unique_ptr<TOstrelStackList> GetCallStack(std::uintptr_t address, const TStackSnapshot& stack,
                                               const TOstrelAddressResolver& resolve) {
    // A fresh module image is made for each call, since its block cache serves one scan in one
    // thread.
    const TModulesMemory modules;
    const TSnapshotMemory memory(stack, modules);
    return GetCallStack(address, memory, stack.Start, stack.Top(), resolve);
}

// ---- threads

int TOstrelThreadsList::Add(TOstrelThreadInfo info) {
    threads_.push_back(std::move(info));
    // Returns the index of the entry just appended.
    return Count() - 1;
}

int TOstrelThreadsList::FindThreadId(std::uint64_t threadId) const {
    for (std::size_t i = 0; i < threads_.size(); ++i)
        if (threads_[i].ThreadId == threadId) return static_cast<int>(i);
    return -1;
}

int TOstrelThreadsList::FindThreadHandle(std::uintptr_t handle) const {
    for (std::size_t i = 0; i < threads_.size(); ++i)
        if (threads_[i].ThreadHandle == handle) return static_cast<int>(i);
    return -1;
}

void TOstrelThreadsList::Delete(int i) { threads_.erase(threads_.begin() + i); }

void TOstrelThreadsList::DeleteCurrentThread() {
    const std::lock_guard<std::mutex> guard(lock_);
    // Unlike the other operations, this one takes the list's lock itself.
    const int i = FindThreadId(CurrentThreadId());
    if (i >= 0) Delete(i);
}

void TOstrelThreadsList::Clear() { threads_.clear(); }

TOstrelThreadsList& OstrelThreadsList() {
    // Allocated once and never deleted, so the list's destructor never runs at exit.
    static TOstrelThreadsList* list = new TOstrelThreadsList;
    return *list;
}

// ---- after the scan

void AppendCreationStack(TOstrelStackList& stack, std::uint64_t threadId, TOstrelThreadsList& threads,
                         const TOstrelAddressResolver& resolve) {
    TStackSnapshot creation;
    {
        // The lookups below trace, and no code holds the trace's lock and this one.
        const auto lock = threads.Locked();
        const int i = threads.FindThreadId(threadId);
        // Unlisted threads and the logger's own report thread get no creation stack.
        if (i < 0 || threads.Get(i).ReportThread) return;
        // The snapshot is copied so that the scan below can run after the lock is released.
        creation = threads.Get(i).CreationStack;
    }
    if (creation.Empty()) return;
    // Address 0 adds no leading entry, so only the scanned return addresses are appended.
    const std::unique_ptr<TOstrelStackList> more = GetCallStack(0, creation, resolve);
    for (const TOstrelDebugInfo& e : more->Entries()) stack.Add(e);
}

void RemoveDuplicateTop(TOstrelStackList& stack, bool addressFromReturnPoint) {
    // Addresses [A, A, B] become [A, B].
    if (stack.Count() > 1 && stack[0].Address == stack[1].Address) {
        stack.Delete(0);
    } else if (addressFromReturnPoint && stack.Count() > 1) {
        // With the flag set, [A, B, A] becomes [B, A]. Only entry 0 is removed, once, whatever the
        // number of later matches.
        for (int i = 1; i < stack.Count(); ++i) {
            if (stack[i].Address == stack[0].Address) {
                stack.Delete(0);
                break;
            }
        }
    }
}

}  // namespace menvaro
