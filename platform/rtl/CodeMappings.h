// The executable mappings of this process as /proc/self/maps lists them,
// read without allocating: for a signal handler, which may not ask the
// loader. Part of the signal-safe unit (menvaro_rtl_signal_safe).
#pragma once

#include <cstdint>

namespace menvaro {

// An executable mapping as /proc/self/maps lists it.
struct TCodeMapping {
    std::uintptr_t Start = 0;
    std::uintptr_t End = 0;
    char Name[64] = {};  // the file name of its path without folders (cut to fit); "" for none
};
// Up to `max` executable mappings of this process in address order; their
// count. Read with open and read only.
int ReadCodeMappings(TCodeMapping* mappings, int max);
// The mapping of `count` that holds `address`; nullptr for none.
const TCodeMapping* FindCodeMapping(const TCodeMapping* mappings, int count, std::uintptr_t address);

}  // namespace menvaro
