// Activation: start-up and shut-down, terminate, fatal signals, the watchdog.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "ETypes.h"

namespace menvaro {

// ============================================================ activation
//
// The logger starts before the program's own modules (a constructor of
// high priority in the object library menvaro_exception_log_startup, which a
// program links to carry the logger) and stops after them (an exit handler
// registered first). A program without its container leaves every handler
// as it was. Started, it reports: exceptions at the catch points, what
// reaches terminate (then the process ends with status 1), the fatal
// signals (then the signal goes on to its previous disposition), and a
// frozen main window when the options ask for the watchdog.

// A fault or fatal signal, as the report names it.
class EExternal : public Exception {
public:
    EExternal(std::string message, std::uintptr_t address);
    std::uintptr_t ExceptionAddress() const { return address_; }

private:
    std::uintptr_t address_;
};
MENVARO_EXCEPTION(EAccessViolation, EExternal)  // SIGSEGV, SIGBUS
MENVARO_EXCEPTION(EDivByZero, EExternal)        // SIGFPE of an integer division
MENVARO_EXCEPTION(EInvalidOp, EExternal)        // any other SIGFPE
MENVARO_EXCEPTION(EPrivilege, EExternal)        // SIGILL
MENVARO_EXCEPTION(EExternalException, EExternal)  // SIGABRT
// The watchdog's report; its message is FreezeMessage.
MENVARO_EXCEPTION(EFrozenApplication, Exception)

// Start-up first installs the fatal signals' handlers (InstallFatalSignalReports,
// which a program may also call earlier): from then on every fatal signal
// leaves at least the short report, written by the handler itself to the log
// the options name (their defaults until they are read). The full report
// follows once start-up has finished.
void InstallFatalSignalReports();
void InitializeLogger();
void FinalizeLogger();
// The points of start-up where a test may hold it (StartupHoldSlot, set
// before the logger starts, from a program's .preinit_array): right after
// the handlers are installed (nothing prepared for them yet), after the
// options are read, after the hooks.
enum TStartupPoint : int { kStartupHandlersInstalled = 1, kStartupOptionsRead = 2, kStartupHooksInstalled = 3 };
extern std::atomic<void (*)(int point)> StartupHoldSlot;
bool LoggerActivated();
// The watchdog runs while the logger's own options have Active and
// FreezeCheck on and a FreezeTimeout above 0 (their setters start and stop
// it): it probes the main window every 50 ms through the main thread's
// event loop while it does not answer, and reports after FreezeTimeout
// seconds. Starting does nothing when the options do not ask for it.
void StartFreezeThread();
void StopFreezeThread();
bool FreezeThreadRunning();

}  // namespace menvaro
