// Heap settings for programs that build and free large documents one after
// the other.
#pragma once

namespace menvaro {

// Keeps freed heap memory (up to 64 MiB) for reuse instead of handing it back
// to the system at once, and serves blocks up to 32 MiB from the heap. A
// program that writes a series of large files otherwise pays for fresh pages
// again for every file.
void KeepFreedHeapMemory();

// One heap for every thread of the program: what one thread frees (a file's
// bytes the saver wrote, the rows a statement read on a thread of its own)
// the next reuses, where heaps of each thread's own would keep it apart and
// add up. Holds for the threads that first allocate after it: a program
// calls it before any constructor runs, since the crash logger starts a
// thread in its own (see Pelgrane.cpp).
void ShareOneHeap();

}  // namespace menvaro
