// The report pipeline.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "ExceptionLogLogFile.h"
#include "ExceptionLogReport.h"

namespace menvaro {

// ============================================================== pipeline
//
// A notified exception becomes a stored report: options of the module that
// raised it, filters, call stack, report text, the user's events, show or
// write, log, clipboard, mail, terminate. The dialog is given what it shows
// and answers the user's choices (ShowExceptionDialog); the screenshot and
// the mail are steps of their own (ExceptionLogSteps.h).

// What the notification hands the report: the faulting thread's registers
// and stack copy as they were at the throw, and what the windows showed
// before any window of the logger was (taken in the faulting thread).
struct TOstrelNotifyParams {
    std::optional<TOstrelRegisters> Registers;
    TStackSnapshot Stack;  // from the stack pointer of the throw up
    std::uint64_t ThreadId = 0;
    std::string ControlClass, ControlText;
    std::string WindowClass, WindowText;
    // The faulting thread is stopped (a fatal signal, a freeze): calls the
    // report would queue to it run in the reporting thread instead.
    bool CallsRunHere = false;
    // The program's windows may not be usable (a fatal signal, a freeze):
    // the report's dialogs and boxes are shown by the dialog helper.
    bool DialogsInHelper = false;
    // The short report a fatal signal's handler logged, which this one replaces.
    TProvisionalReport Provisional;
};

// The options of the report being made: the raising module's, copied in.
TOstrelModuleOptions& WorkingOstrelLogOptions();
// Reports built since start-up.
int OstrelReportsCount();

// False when a report was made (or a filter stopped it), true when the
// exception-notify event took the exception. `addressIsReturnPoint`: the
// address is where the throwing call returns to, and is moved back by the
// length of that call.
bool InternalExceptNotify(std::exception_ptr object, std::uintptr_t address, bool addressIsReturnPoint,
                          TOstrelNotifyParams& params);
// Where a report's temporary files go (its screenshot, the log copy it
// mails): a folder of the process's own, made with mkdtemp (mode 0700) on
// first use in a report (EInOutError when it cannot be made), and removed
// with what is left in it on every road out of the report: once it has
// sent or given up its files, before the program ends at the user's
// choice, and by the fatal signal's last aid when its report is given up.
std::string ReportTemporaryFolder();
void RemoveReportTemporaryFolder() noexcept;

}  // namespace menvaro
