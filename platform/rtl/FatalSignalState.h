// What the fatal-signal handlers (FatalSignalHandler.cpp, in the
// signal-safe unit) and their installation (FatalSignals.cpp) share. Only
// those two files include it.
#pragma once

#include <signal.h>

#include <atomic>
#include <cstdint>

#include "FatalSignals.h"

namespace menvaro::fatal {

inline constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
inline constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Set at installation, read by the handler.
extern struct sigaction previousActions[kSignalCount];
extern std::atomic<bool> installed;
extern std::atomic<bool> reportsOn;
extern std::atomic<TFatalSignalReporter> reporter;
extern std::atomic<TFatalSignalFirstAid> firstAid;
extern std::atomic<TFatalSignalFirstAid> lastAid;
// The process that installed: a child made by fork has no reporter thread.
extern std::atomic<pid_t> installerPid;
// The reporter thread: made, and not ended.
extern std::atomic<bool> reporterRunning;
// The thread whose signal is being handled (0: none), and the reporter's
// signs of life.
extern std::atomic<std::uint64_t> handlingThread;
extern std::atomic<std::uint64_t> reportProgress;
extern std::atomic<int> outsideWaits;
extern int wakePipe[2];
extern int donePipe[2];
extern TThreadState fatalState;
extern unsigned char* fatalStack;  // kSignalStackCopyLimit bytes, mapped at installation

// The copy asked for from outside (CopyThreadState): its steps.
enum : int { kIdle, kAsked, kCopying, kCopied, kAbandoned };
extern std::atomic<int> probeStep;
extern std::atomic<std::uint64_t> probeThread;
extern TThreadState probeState;
extern unsigned char* probeStack;

// The handlers themselves.
void FatalHandler(int signal, siginfo_t* info, void* context);
void ProbeHandler(int signal, siginfo_t* info, void* context);

std::uint64_t ThreadIdNow();
// Page by page from `from` up, as far as the memory can be read.
std::size_t CopyStack(std::uintptr_t from, unsigned char* to, std::size_t limit);

}  // namespace menvaro::fatal
