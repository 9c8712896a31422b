// The call instruction before a return address, as the call-stack scan and
// the first aid read it. Part of the signal-safe unit
// (menvaro_exception_log_first_aid).
#include <cstring>

#include "ExceptionLogFirstAid.h"

namespace menvaro {

namespace {

bool IsRex(std::uint8_t b) { return b >= 0x40 && b <= 0x47; }
bool InRange(std::uint8_t b, std::uint8_t low, std::uint8_t high) { return b >= low && b <= high; }

}  // namespace

bool FindCallBefore(const IOstrelMemoryReader& memory, std::uintptr_t v, TCallBefore& call) {
    constexpr int kLongest = 8;  // REX FF 94 sib disp32
    if (v < kLongest) return false;
    std::uint8_t code[kLongest];
    if (!memory.Read(v - kLongest, code, kLongest)) return false;
    // The byte k bytes before v.
    auto at = [&](int k) { return code[kLongest - k]; };
    // An indirect call whose FF stands k bytes before v.
    auto indirect = [&](int k) {
        call.direct = false;
        call.start = v - static_cast<std::uintptr_t>(k) - (k < kLongest && IsRex(at(k + 1)) ? 1 : 0);
        return true;
    };
    if (at(5) == 0xE8) {
        std::int32_t rel;
        std::memcpy(&rel, code + kLongest - 4, 4);
        call.direct = true;
        call.start = v - 5;
        call.target = v + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(rel));
        return true;
    }
    if (at(2) == 0xFF && InRange(at(1), 0xD0, 0xD7)) return indirect(2);
    if (at(2) == 0xFF && (InRange(at(1), 0x10, 0x13) || InRange(at(1), 0x16, 0x17))) return indirect(2);
    if (at(3) == 0xFF && (InRange(at(2), 0x50, 0x53) || InRange(at(2), 0x55, 0x57))) return indirect(3);
    if (at(6) == 0xFF && (InRange(at(5), 0x90, 0x93) || InRange(at(5), 0x95, 0x97))) return indirect(6);
    if (at(3) == 0xFF && at(2) == 0x14 && (at(1) & 7) != 5) return indirect(3);
    if (at(4) == 0xFF && at(3) == 0x54) return indirect(4);
    if (at(7) == 0xFF && at(6) == 0x94) return indirect(7);
    if (at(7) == 0xFF && at(6) == 0x14 && (at(5) & 7) == 5) return indirect(7);
    if (at(6) == 0xFF && at(5) == 0x15) {
        // RIP-relative: from the next instruction, which is v.
        std::int32_t disp;
        std::memcpy(&disp, code + kLongest - 4, 4);
        std::uint64_t slot;
        if (!memory.Read(v + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(disp)), &slot, sizeof slot))
            return false;
        return indirect(6);
    }
    return false;
}

std::size_t CallLengthBefore(const IOstrelMemoryReader& memory, std::uintptr_t returnPoint) {
    TCallBefore call;
    if (!FindCallBefore(memory, returnPoint, call)) return 0;
    return static_cast<std::size_t>(returnPoint - call.start);
}

}  // namespace menvaro
