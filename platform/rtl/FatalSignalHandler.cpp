// The fatal-signal handlers: what runs inside a signal handler, and so only
// async-signal-safe calls (no allocation, no lock, no stdio). Part of the
// signal-safe unit (menvaro_rtl_signal_safe), whose undefined symbols a
// test checks.
#include <poll.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>

#include "FatalSignalState.h"
#include "Memory.h"

namespace menvaro {

namespace fatal {

struct sigaction previousActions[kSignalCount];
constinit std::atomic<bool> installed{false};
constinit std::atomic<bool> reportsOn{true};
constinit std::atomic<TFatalSignalReporter> reporter{nullptr};
constinit std::atomic<TFatalSignalFirstAid> firstAid{nullptr};
constinit std::atomic<TFatalSignalFirstAid> lastAid{nullptr};
constinit std::atomic<pid_t> installerPid{0};
constinit std::atomic<bool> reporterRunning{false};
constinit std::atomic<std::uint64_t> handlingThread{0};
constinit std::atomic<std::uint64_t> reportProgress{0};
constinit std::atomic<int> outsideWaits{0};
int wakePipe[2] = {-1, -1};
int donePipe[2] = {-1, -1};
TThreadState fatalState;
unsigned char* fatalStack = nullptr;

constinit std::atomic<int> probeStep{kIdle};
constinit std::atomic<std::uint64_t> probeThread{0};
TThreadState probeState;
unsigned char* probeStack = nullptr;

namespace {

// How often a waiting handler looks at the reporter.
constexpr int kWaitStepMs = 50;

void FillRegisters(const ucontext_t* uc, TMachineRegisters& r) {
    const greg_t* g = uc->uc_mcontext.gregs;
    r.Rax = g[REG_RAX], r.Rbx = g[REG_RBX], r.Rcx = g[REG_RCX], r.Rdx = g[REG_RDX];
    r.Rsi = g[REG_RSI], r.Rdi = g[REG_RDI], r.Rbp = g[REG_RBP], r.Rsp = g[REG_RSP];
    r.R8 = g[REG_R8], r.R9 = g[REG_R9], r.R10 = g[REG_R10], r.R11 = g[REG_R11];
    r.R12 = g[REG_R12], r.R13 = g[REG_R13], r.R14 = g[REG_R14], r.R15 = g[REG_R15];
    r.Rip = g[REG_RIP], r.EFlags = g[REG_EFL];
}

int IndexOf(int signal) {
    for (int i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == signal) return i;
    return -1;
}

std::int64_t NowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

// The signal goes on to `action`; one that was sent (or raised) is sent to
// this thread again, a fault happens again when the handler returns. A
// disposition that would ignore it is the default, so the process ends.
void PassOn(int signal, const siginfo_t* info, const struct sigaction* action) {
    struct sigaction next {};
    if (action) next = *action;
    if (!action || (!(next.sa_flags & SA_SIGINFO) && next.sa_handler == SIG_IGN)) {
        next = {};
        next.sa_handler = SIG_DFL;
        sigemptyset(&next.sa_mask);
    }
    ::sigaction(signal, &next, nullptr);
    if (info->si_code <= 0) ::syscall(SYS_tgkill, ::getpid(), static_cast<pid_t>(ThreadIdNow()), signal);
}

// Until the process ends by the signal another thread is handling.
[[noreturn]] void WaitForTheEnd() {
    for (;;) ::pause();
}

// Wakes the reporter and waits while it makes progress (or waits for the
// user); false when it was given up.
bool WaitForReport() {
    const char wake = 1;
    if (!reporterRunning.load() || ::write(wakePipe[1], &wake, 1) != 1) return false;
    std::uint64_t seen = reportProgress.load();
    std::int64_t lastProgress = NowMs();
    for (;;) {
        pollfd done{donePipe[0], POLLIN, 0};
        const int ready = ::poll(&done, 1, kWaitStepMs);
        if (ready > 0 && (done.revents & POLLIN)) {
            char c;
            (void)!::read(donePipe[0], &c, 1);
            return true;
        }
        if (!reporterRunning.load()) return false;
        const std::uint64_t now = reportProgress.load();
        if (now != seen || outsideWaits.load() > 0) {
            seen = now;
            lastProgress = NowMs();
        } else if (NowMs() - lastProgress > kFatalReportStallMs) {
            return false;
        }
    }
}

void CopyFaultingThread(int signal, const siginfo_t* info, const ucontext_t* context, std::uint64_t me) {
    fatalState = TThreadState{};
    fatalState.Signal = signal;
    fatalState.Code = info->si_code;
    if (info->si_code > 0) {
        fatalState.FaultAddress = reinterpret_cast<std::uintptr_t>(info->si_addr);
        fatalState.ErrorCode = static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_ERR]);
    } else if (info->si_pid != ::getpid()) {
        // Sent by another process: si_addr shares its place with the sender.
        fatalState.Sent = true;
        fatalState.SenderPid = info->si_pid;
        fatalState.SenderUid = info->si_uid;
    }
    fatalState.ThreadId = me;
    FillRegisters(context, fatalState.Registers);
    fatalState.StackStart = fatalState.Registers.Rsp;
    fatalState.StackSize = CopyStack(fatalState.StackStart, fatalStack, kSignalStackCopyLimit);
    fatalState.Stack = fatalStack;
}

}  // namespace

std::uint64_t ThreadIdNow() { return static_cast<std::uint64_t>(::syscall(SYS_gettid)); }

std::size_t CopyStack(std::uintptr_t from, unsigned char* to, std::size_t limit) {
    const std::uintptr_t page = 4096;
    std::size_t done = 0;
    while (done < limit) {
        const std::uintptr_t at = from + done;
        const std::size_t rest = limit - done, inPage = page - at % page;
        const std::size_t chunk = rest < inPage ? rest : inPage;
        if (!ReadMemorySignalSafe(at, to + done, chunk)) break;
        done += chunk;
    }
    return done;
}

void FatalHandler(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const int index = IndexOf(signal);
    const std::uint64_t me = ThreadIdNow();
    if (index < 0 || !installed.load() || ::getpid() != installerPid.load()) {
        // After removal, or in a child made by fork: as without the logger.
        PassOn(signal, info, index >= 0 ? &previousActions[index] : nullptr);
        errno = savedErrno;
        return;
    }
    std::uint64_t expected = 0;
    if (!handlingThread.compare_exchange_strong(expected, me)) {
        // A fault inside this thread's own handling ends the process at
        // once; any other thread waits for the first signal to end it.
        if (expected == me) {
            PassOn(signal, info, nullptr);
            errno = savedErrno;
            return;
        }
        WaitForTheEnd();
    }
    if (reportsOn.load()) {
        CopyFaultingThread(signal, info, static_cast<const ucontext_t*>(context), me);
        if (TFatalSignalFirstAid aid = firstAid.load()) aid(fatalState);
        WaitForReport();
        if (TFatalSignalFirstAid aid = lastAid.load()) aid(fatalState);
    }
    PassOn(signal, info, &previousActions[index]);
    errno = savedErrno;
}

void ProbeHandler(int, siginfo_t*, void* context) {
    const int savedErrno = errno;
    int asked = kAsked;
    if (probeThread.load() == ThreadIdNow() && probeStep.compare_exchange_strong(asked, kCopying)) {
        FillRegisters(static_cast<const ucontext_t*>(context), probeState.Registers);
        probeState.StackStart = probeState.Registers.Rsp;
        probeState.StackSize = CopyStack(probeState.StackStart, probeStack, kSignalStackCopyLimit);
        probeStep.store(kCopied);
    }
    errno = savedErrno;
}

}  // namespace fatal

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "SIG?";
    }
}

}  // namespace menvaro
