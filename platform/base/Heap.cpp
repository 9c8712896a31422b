/*
 * Sets glibc malloc's trim, mmap and arena limits through mallopt.
 */
#include "base/Heap.h"

#include <malloc.h>

namespace menvaro {

void KeepFreedHeapMemory() {
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

void ShareOneHeap() { mallopt(M_ARENA_MAX, 1); }

}  // namespace menvaro
