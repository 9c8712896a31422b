// The notification: every reported exception comes through here.
#pragma once

#include <cstdint>
#include <exception>

#include "ExceptionLogPipeline.h"

namespace menvaro {

// ========================================================== notification
//
// Every exception that reaches a catch point of the platform (the
// application's exception handler, the thread wrapper, terminate) comes
// here, one at a time: a thread that finds another's notification running
// waits for it; an exception raised inside a notification (in the
// notifying thread or the report thread) is not reported. In the main
// thread of a program with windows the report is built by a report thread
// while the main thread repaints its windows and runs the calls the report
// queues for it.

// Inside a catch block: reports the current exception from its throw
// record. False when it was reported (or was nested, or EAbort), true when
// the caller's own handling should go on (the logger is inactive or the
// exception-notify event took it).
bool ExceptionManager(std::exception_ptr exception = std::current_exception());
// The notification itself.
bool ExceptNotify(std::exception_ptr object, std::uintptr_t address, bool addressIsReturnPoint,
                  TOstrelNotifyParams params);
// The application's exception handler as the logger replaces it.
void Hooked_GUIHandleException(TObject* sender, std::exception_ptr error);
// The thread wrapper's report of an exception that escaped a thread.
void HookedThreadException();

// Admission for the roads other than the catch points (fatal signals, the
// freeze watchdog): waits at most `timeoutMs` (-1: no limit) for another
// notification to end; false when it did not get in. A notification held
// by `stoppedThread` (stopped inside it) is not waited for.
bool AdmitNotification(int timeoutMs, std::uint64_t stoppedThread = 0);
void EndNotification();

// The report thread's id while one runs; 0 otherwise.
std::uint64_t ReportThreadId();
// The thread inside a notification; 0 when none.
std::uint64_t NotifyingThreadId();

// Installs the hooks of raise, thread creation, the thread wrapper's report
// and the application's exception handler, and makes the modules list;
// RemoveOstrelLog undoes it all. The automatic start-up calls these.
void InstallOstrelLog();
void RemoveOstrelLog();
bool OstrelLogInstalled();

}  // namespace menvaro
