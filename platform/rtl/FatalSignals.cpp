/*
 * Sets up and takes down the fatal-signal handlers and the reporter thread they wake, gives
 * threads alternate signal stacks, and copies another thread's state from outside.
 * InstallFatalSignalHandlers must run first: it maps fatalStack, opens wakePipe and donePipe,
 * stores the callbacks and starts ReporterMain before any handler goes in. A handled signal writes
 * one byte to wakePipe; ReporterMain runs the reporter on fatalState and answers with one byte on
 * donePipe. RemoveFatalSignalHandlers stops that thread with a zero byte. CopyThreadState drives
 * the probeStep steps that ProbeHandler also moves, and falls back on /proc when the signal is not
 * handled in time.
 */
#include "FatalSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FatalSignalState.h"
#include "ThreadHook.h"

namespace menvaro {

using namespace fatal;

namespace {

constexpr std::size_t kAlternateStackSize = std::size_t{64} << 10;

// True only on the reporter thread, so progress and outside waits from any other thread are not
// counted.
constinit thread_local bool isReporterThread = false;
pthread_t reporterThread;
// Set only when EnsureAlternateSignalStack mapped the stack itself, so Release never unmaps a
// stack the thread already had.
constinit thread_local void* mappedAlternateStack = nullptr;

// Fatal signals are blocked here so that a signal sent to the process lands on a program thread. A
// read interrupted by a signal is retried; a zero byte, end of file or an error ends the loop.
// Clearing reporterRunning then makes a waiting handler give up at its next poll step.
void* ReporterMain(void*) {
    BlockFatalSignals();
    isReporterThread = true;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(wakePipe[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == 0) break;
        if (TFatalSignalReporter report = reporter.load()) report(fatalState);
        const char done = 1;
        (void)!::write(donePipe[1], &done, 1);
    }
    reporterRunning.store(false);
    return nullptr;
}

// Each end is reset to -1 once closed, so a half-made pair or a second call closes nothing twice.
void ClosePipes() {
    for (int* p : {wakePipe, donePipe}) {
        for (int i = 0; i < 2; ++i) {
            if (p[i] >= 0) ::close(p[i]);
            p[i] = -1;
        }
    }
}

}  // namespace

void BlockFatalSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void NoteFatalReportProgress() noexcept {
    if (isReporterThread) reportProgress.fetch_add(1, std::memory_order_relaxed);
}

// Whether it counted is kept, so the destructor takes back only what this constructor added.
TFatalReportOutsideWait::TFatalReportOutsideWait() : counted_(isReporterThread) {
    if (counted_) outsideWaits.fetch_add(1);
}

TFatalReportOutsideWait::~TFatalReportOutsideWait() {
    if (counted_) outsideWaits.fetch_sub(1);
    // The end of an outside wait counts as progress, so the stall timer starts afresh from here.
    NoteFatalReportProgress();
}

std::uint64_t FatalSignalStoppedThread() { return handlingThread.load(); }

void SetFatalSignalReports(bool on) { reportsOn.store(on); }

void EnsureAlternateSignalStack() {
    stack_t current;
    if (::sigaltstack(nullptr, &current) != 0) return;
    if (!(current.ss_flags & SS_DISABLE)) return;  // the thread has one: kept
    void* area = ::mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return;
    stack_t mine{};
    mine.ss_sp = area;
    mine.ss_size = kAlternateStackSize;
    if (::sigaltstack(&mine, nullptr) != 0) {
        ::munmap(area, kAlternateStackSize);
        return;
    }
    mappedAlternateStack = area;
}

void ReleaseAlternateSignalStack() {
    if (!mappedAlternateStack) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(mappedAlternateStack, kAlternateStackSize);
    mappedAlternateStack = nullptr;
}

bool InstallFatalSignalHandlers(TFatalSignalReporter report, TFatalSignalFirstAid aid, TFatalSignalLastAid last) {
    // A second call keeps the callbacks of the first and reports success.
    if (installed.load()) return true;
    // The copy area is mapped once and kept across removal and reinstallation.
    if (!fatalStack) {
        void* area =
            ::mmap(nullptr, kSignalStackCopyLimit, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED) return false;
        fatalStack = static_cast<unsigned char*>(area);
    }
    if (::pipe2(wakePipe, O_CLOEXEC) != 0 || ::pipe2(donePipe, O_CLOEXEC) != 0) {
        ClosePipes();
        return false;
    }
    reporter.store(report);
    firstAid.store(aid);
    lastAid.store(last);
    installerPid.store(::getpid());
    handlingThread.store(0);
    // A signal before the reporter runs waits in the pipe for it.
    reporterRunning.store(true);
    // On failure reporterRunning is cleared and the pipes closed, so nothing stays installed;
    // fatalStack stays mapped for a later attempt.
    if (RealThreadCreate()(&reporterThread, nullptr, ReporterMain, nullptr) != 0) {
        reporterRunning.store(false);
        ClosePipes();
        return false;
    }
    // Only the calling thread gets a stack here; other threads must call
    // EnsureAlternateSignalStack themselves, or SA_ONSTACK finds none and the handler runs on
    // their normal stack.
    EnsureAlternateSignalStack();
    struct sigaction action {};
    action.sa_sigaction = FatalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // The other fatal signals stay unblocked in the handler, so a second fault on the same thread
    // reaches FatalHandler, which passes it on at once.
    sigemptyset(&action.sa_mask);
    installed.store(true);
    // Each previous disposition is saved by the same call that replaces it; FatalHandler passes
    // the signal on to it.
    for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &action, &previousActions[i]);
    // From now on its name says that every fatal signal is handled.
    pthread_setname_np(reporterThread, "OstrelLog");
    return true;
}

void RemoveFatalSignalHandlers() {
    // The exchange lets only one caller take the handlers down.
    if (!installed.exchange(false)) return;
    for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &previousActions[i], nullptr);
    if (handlingThread.load() != 0) {
        // A report runs, and its signal ends the process: not waited for.
        ::pthread_detach(reporterThread);
        return;
    }
    // A zero byte is the stop mark ReporterMain looks for; the callbacks are cleared only after
    // the join, so no report is left using them.
    const char stop = 0;
    (void)!::write(wakePipe[1], &stop, 1);
    ::pthread_join(reporterThread, nullptr);
    ClosePipes();
    reporter.store(nullptr);
    firstAid.store(nullptr);
    lastAid.store(nullptr);
}

bool FatalSignalHandlersInstalled() { return installed.load(); }

// ---- a thread's state from outside

namespace {

// The probe handler is installed once per process and never removed.
constinit std::atomic<bool> probeHandlerSet{false};

int ProbeSignal() { return SIGRTMIN + 7; }

// "nr args... sp pc" (or "-1 sp pc", or "running").
bool ReadSyscallFile(std::uint64_t threadId, std::uintptr_t& sp, std::uintptr_t& pc) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%llu/syscall", static_cast<unsigned long long>(threadId));
    FILE* f = std::fopen(path, "re");
    if (!f) return false;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!read) return false;
    char* fields[16];
    int n = 0;
    char* rest = nullptr;
    // The stack and instruction pointers are taken as the last two fields whatever their count:
    // "-1 sp pc" gives three fields, while "running" gives one and is refused.
    for (char* t = ::strtok_r(line, " \n", &rest); t && n < 16; t = ::strtok_r(nullptr, " \n", &rest)) fields[n++] = t;
    if (n < 3) return false;
    sp = std::strtoull(fields[n - 2], nullptr, 16);
    pc = std::strtoull(fields[n - 1], nullptr, 16);
    return sp != 0;
}

}  // namespace

bool CopyThreadState(std::uint64_t threadId, int timeoutMs, TThreadState& state) {
    if (!probeStack) {
        void* area =
            ::mmap(nullptr, kSignalStackCopyLimit, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED) return false;
        probeStack = static_cast<unsigned char*>(area);
    }
    if (!probeHandlerSet.exchange(true)) {
        struct sigaction action {};
        action.sa_sigaction = ProbeHandler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(ProbeSignal(), &action, nullptr);
    }
    probeState = TThreadState{};
    probeThread.store(threadId);
    // kAsked is stored before the signal is sent, because ProbeHandler copies only from kAsked and
    // only on the thread named in probeThread.
    probeStep.store(kAsked);
    bool copied = false;
    if (::syscall(SYS_tgkill, ::getpid(), static_cast<pid_t>(threadId), ProbeSignal()) == 0) {
        // Polls once a millisecond: a timeout of 200 allows about 200 sleeps.
        for (int waited = 0; waited < timeoutMs && probeStep.load() != kCopied; ++waited) ::usleep(1000);
        int asked = kAsked;
        // When this exchange succeeds the handler has not begun and its own exchange will fail, so
        // it never copies; when it fails the handler is copying or done, and kCopied follows.
        if (!probeStep.compare_exchange_strong(asked, kAbandoned)) {
            // Copying or copied: it ends soon.
            while (probeStep.load() != kCopied) ::usleep(100);
            copied = true;
        }
    }
    if (!copied) {
        // kAbandoned keeps a late signal from copying into probeState and probeStack while the
        // fallback fills them.
        probeStep.store(kAbandoned);
        std::uintptr_t sp = 0, pc = 0;
        if (!ReadSyscallFile(threadId, sp, pc)) {
            probeStep.store(kIdle);
            return false;
        }
        // /proc gives only the two pointers, so every other register is left at zero.
        probeState.Registers = TMachineRegisters{};
        probeState.Registers.Rsp = sp;
        probeState.Registers.Rip = pc;
        probeState.StackStart = sp;
        probeState.StackSize = CopyStack(sp, probeStack, kSignalStackCopyLimit);
    }
    probeState.ThreadId = threadId;
    probeState.Stack = probeStack;
    // The caller's Stack points into probeStack, which the next copy overwrites.
    state = probeState;
    // Back to kIdle, so a signal handled later finds nothing asked and copies nothing.
    probeStep.store(kIdle);
    return true;
}

}  // namespace menvaro
