// The memory probe's read through the kernel, shared by the probe
// (Memory.cpp) and its form for signal handlers (SignalSafeMemory.cpp, in
// the signal-safe unit).
#pragma once

#include <cstddef>
#include <cstdint>

namespace menvaro {

enum class TKernelRead { kRead, kUnreadable, kRefused };

// process_vm_readv on this process. Once the kernel has refused the call,
// every later one answers kRefused at once.
TKernelRead ReadThroughKernel(std::uintptr_t address, void* buffer, std::size_t size);

}  // namespace menvaro
