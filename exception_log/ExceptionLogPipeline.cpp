// The report pipeline: one notified exception turned into a stored report.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "EConsts.h"
#include "ExceptionLogCore.h"
#include "ExceptionLogDialog.h"
#include "ExceptionLogDialogHelper.h"
#include "ExceptionLogMail.h"
#include "ExceptionLogOptions.h"
#include "ExceptionLogPipeline.h"
#include "ExceptionLogProcess.h"
#include "ExceptionLogSteps.h"
#include "base/Files.h"
#include "base/ScopeGuard.h"
#include "base/Strings.h"
#include "rtl/ExceptionInfo.h"
#include "ui/Dialogs.h"

namespace menvaro {

namespace {

struct TPipelineState {
    std::mutex lock;
    int count = 0;
    std::string folder;  // the private temporary folder, once made
};

TPipelineState& State() {
    static TPipelineState* state = new TPipelineState;
    return *state;
}

// The machine's values, with the windows as the faulting thread saw them.
class TReportSystemValues final : public IOstrelSystemValues {
public:
    TReportSystemValues(const IOstrelSystemValues& base, const TOstrelNotifyParams& params)
        : base_(base), params_(params) {}
    TDateTime Now() const override { return base_.Now(); }
    int UtcOffsetMinutes(TDateTime local) const override { return base_.UtcOffsetMinutes(local); }
    TDateTime StartDate() const override { return base_.StartDate(); }
    std::vector<std::string> Parameters() const override { return base_.Parameters(); }
    bool IsGUI() const override { return base_.IsGUI(); }
    std::string ForegroundWindowClass() const override { return params_.WindowClass; }
    std::string ForegroundWindowText() const override { return params_.WindowText; }
    std::string ComputerName() const override { return base_.ComputerName(); }
    std::string UserName() const override { return base_.UserName(); }
    bool Memory(std::uint64_t& total, std::uint64_t& available) const override {
        return base_.Memory(total, available);
    }
    bool Disk(std::uint64_t& total, std::uint64_t& available) const override { return base_.Disk(total, available); }
    std::string SystemName() const override { return base_.SystemName(); }
    std::string SystemBuild() const override { return base_.SystemBuild(); }
    std::string SystemUpdate() const override { return base_.SystemUpdate(); }
    std::string Language() const override { return base_.Language(); }

private:
    const IOstrelSystemValues& base_;
    const TOstrelNotifyParams& params_;
};

// Writes all of `text` to `fd`. A reader that went away (a broken pipe) is
// no signal: SIGPIPE is held for this thread while writing and a pending
// one taken back.
bool WriteAll(int fd, std::string_view text) {
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    bool ok = true;
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    if (!ok && errno == EPIPE && !wasPending) {
        const timespec none{0, 0};
        sigtimedwait(&pipe, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

// The first filter whose class is the exception's or an ancestor's; -1 for none.
int MatchingFilter(const TOstrelModuleOptions& options, const std::exception_ptr& object) {
    if (!options.FilterEnabled() || !object) return -1;
    std::vector<std::string> names{ExceptionTypeName(object)};
    for (std::string& a : ExceptionAncestors(object)) names.push_back(std::move(a));
    const TStringList& classes = options.FilterClasses();
    for (int i = 0; i < classes.Count(); ++i) {
        const std::string wanted = LowerCase(Trim(classes[i]));
        for (const std::string& n : names)
            if (!wanted.empty() && LowerCase(n) == wanted) return i;
    }
    return -1;
}

void ShowFilterMessage(const std::string& text, const TOstrelModuleOptions& options) {
    if (IsGUIApplication()) {
        const TFatalReportOutsideWait user;
        RunInReportContext(
            [&] { LoggerMessageBox(text, options.GetText(kTextInformationCaption), kFilterMessageBoxStyle); });
    } else {
        WriteAll(STDERR_FILENO, text + "\n");
    }
}

// The driver of the mail: the attachment file, the events, the retries.
void SendReport(const TOstrelModuleOptions& options, const TOstrelExceptionRecord& record,
                const std::string& mailCopy, const std::string& requestText, const std::string& screenshot) {
    bool success = true;
    ClearWarning();
    TReportAttachments files;
    ScopeGuard removeAttachment([&] {
        if (!files.LogCopy.empty()) ::unlink(files.LogCopy.c_str());
    });
    if (!options.LogInBody()) {
        try {
            files.LogCopy = IncludeTrailingPathDelimiter(ReportTemporaryFolder()) + ExtractFileName(options.OutputLogFile());
            WriteFileAtomic(files.LogCopy, mailCopy, 0600);
        } catch (...) {
            // The report then goes in the text of the mail.
            files.LogCopy.clear();
            ReportWarningFromException(eeLogError, "Temporary folder");
        }
    }
    files.Screenshot = screenshot;
    if (CustomActionAssigned()) CallCustomAction(record, atSendingMail, success);
    if (success) {
        bool retry = false;
        do {
            success = SendReportMail(options, mailCopy, requestText, files);
            retry = false;
            if (!success && ErrorNotifyAssigned()) CallErrorNotify(record, atSentMail, retry);
        } while (retry);
    }
    if (CustomActionAssigned()) {
        bool execute = true;
        CallCustomAction(record, atSentMail, execute);
    }
}

}  // namespace

TOstrelModuleOptions& WorkingOstrelLogOptions() {
    static TOstrelModuleOptions* options = Create<TOstrelModuleOptionsEx>("", false);
    return *options;
}

int OstrelReportsCount() {
    TPipelineState& s = State();
    const std::lock_guard<std::mutex> guard(s.lock);
    return s.count;
}

std::string ReportTemporaryFolder() {
    TPipelineState& s = State();
    const std::lock_guard<std::mutex> guard(s.lock);
    if (s.folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = IncludeTrailingPathDelimiter(tmp && *tmp ? tmp : "/tmp") + "OstrelLog-XXXXXX";
        if (!::mkdtemp(name.data())) {
            const int error = errno;
            throw EInOutError("Cannot make a temporary folder: " + name + ". " + SysErrorMessage(error));
        }
        s.folder = name;
        // A report given up on a fatal signal leaves it to the signal's handler.
        SetLastAidFolder(s.folder);
    }
    return s.folder;
}

void RemoveReportTemporaryFolder() noexcept {
    std::string folder;
    {
        TPipelineState& s = State();
        const std::lock_guard<std::mutex> guard(s.lock);
        folder.swap(s.folder);
        SetLastAidFolder("");
    }
    if (folder.empty()) return;
    // Whatever a sending left in it goes with it.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

namespace {

// One notified exception on its way to a stored report, step by step.
// `step` is the trace id of the step running: an internal error names the
// step it happened in ("InternalExceptNotify.<step>").
class TReportRun {
public:
    TReportRun(std::exception_ptr object, std::uintptr_t address, bool addressIsReturnPoint,
               TOstrelNotifyParams& params, int& step)
        : object_(object), address_(address), returnPoint_(addressIsReturnPoint), params_(params), step_(step),
          date_(LinuxSystemValues().Now()), memory_(params.Stack, code_) {
        if (returnPoint_ && address_ != 0) {
            const std::size_t length = CallLengthBefore(code_, address_);
            address_ -= length != 0 ? length : 5;
        }
    }

    void ResolveOptions();
    bool Filtered();
    void BuildStack();
    void BuildContext();
    bool TakenByEvent();
    void Deliver();
    void End();

private:
    void CountReport();
    bool TakeReportScreenshot(std::string& file);
    TExceptionDialogChoices Show();
    void ShowReport(TExceptionDialogChoices& choices);
    void SaveCopySend(const TExceptionDialogChoices& choices, const std::string& screenshot);
    TExceptionDialogContent DialogContent() const;
    // A fatal signal's short report goes when this one is not logged.
    void DropProvisional();
    // What the user's code run since published in the raising module.
    void ReadNested();

    std::exception_ptr object_;
    std::uintptr_t address_;
    bool returnPoint_;
    TOstrelNotifyParams& params_;
    int& step_;
    const TDateTime date_;
    const TModulesMemory code_;
    const TSnapshotMemory memory_;
    TOstrelModulesList* modules_ = nullptr;
    TOstrelModuleOptions* options_ = nullptr;
    TOstrelReportContext context_;
    // The choices a report starts from and the user may change in its dialog.
    TExceptionDialogChoices chosen_;
    std::unique_ptr<TOstrelStackList> stack_;
    TOstrelExceptionRecord exception_;
    std::optional<TReportSystemValues> system_;
    std::string report_;
    bool duplicate_ = false;
};

void TReportRun::DropProvisional() {
    if (!params_.Provisional.Text.empty()) RemoveLoggedReport(params_.Provisional.LogFile, params_.Provisional.Text);
    params_.Provisional = {};
}

void TReportRun::ReadNested() {
    if (ReadNestedException(context_)) report_ = LastReportTexts().Report;
}

// 1. The options of the module that raised it.
void TReportRun::ResolveOptions() {
    step_ = 1;
    if (!OstrelModulesList()) CreateOstrelModulesList();
    modules_ = OstrelModulesList();
    std::shared_ptr<TOstrelModuleInfo> record;
    if (address_ != 0) {
        record = modules_->FindModuleInfoOfAddress(address_);
        // Another module may have published this exception with its own type and message.
        context_.ExceptionAddress = address_;
        context_.FromOtherModule = record && record->Handle() != LoggerModuleHandle();
        ReadNestedException(context_);
    }
    // Without a container of its own, the logger's module's options;
    // without one there either, the program's. Whether a module has one
    // is what was known when its record was made (its options were
    // read from it): a container damaged further on, or a file
    // replaced since, must not hand a report a library's defaults.
    if (!record || !record->CarriesDebugData) {
        const auto logger = modules_->FindModuleInfo(LoggerModuleHandle());
        const auto program = modules_->FindProgramInfo();
        record = logger;
        if (!logger || (!logger->CarriesDebugData && program)) record = program;
    }
    options_ = &WorkingOstrelLogOptions();
    if (record && record->Options) options_->Assign(record->Options.get());
    options_->SetModuleName(record ? record->Image.Path : ProgramPath());
    chosen_.SendChecked = options_->SendMode() != 0;
    chosen_.ScreenshotChecked = options_->AttachScreenshot();
}

// 2. Filters: a filtered exception is not reported; its message shows.
bool TReportRun::Filtered() {
    step_ = 2;
    const int filter = MatchingFilter(*options_, object_);
    if (filter < 0) return false;
    DropProvisional();
    const TStringList& messages = options_->FilterMessages();
    if (filter < messages.Count() && !messages[filter].empty()) ShowFilterMessage(messages[filter], *options_);
    return true;
}

// 3 to 5. The stack.
void TReportRun::BuildStack() {
    step_ = 3;
    const TOstrelAddressResolver resolve = [this](std::uintptr_t a) { return modules_->GetAddressInfo(a); };
    stack_ = GetCallStack(address_, memory_, params_.Stack.Start, params_.Stack.Top(), resolve);
    step_ = 5;
    AppendCreationStack(*stack_, params_.ThreadId, OstrelThreadsList(), resolve);
    RemoveDuplicateTop(*stack_, returnPoint_);
}

// 7. The report, and the report in progress for the user's code.
void TReportRun::BuildContext() {
    step_ = 7;
    modules_->RefreshModulesList();
    exception_.ExceptionObject = object_;
    exception_.ExceptionAddress = address_;
    exception_.ThreadId = params_.ThreadId;
    system_.emplace(LinuxSystemValues(), params_);
    context_.ExceptionObject = object_;
    context_.ExceptionAddress = address_;
    context_.ExceptionDate = date_;
    context_.Registers = params_.Registers;
    context_.StackPointer = params_.Stack.Start;
    context_.FocusedControlClass = params_.ControlClass;
    context_.FocusedControlText = params_.ControlText;
    context_.Options = options_;
    context_.Stack = stack_.get();
    for (const auto& m : modules_->Modules()) context_.Modules.push_back(m);
    context_.Memory = &memory_;
    context_.System = &*system_;
    report_ = BuildReport(context_);
    SetReportInProgress(&exception_, params_.CallsRunHere ? CurrentThreadId() : 0);
    duplicate_ = IsDuplicateException(*options_, context_, params_.Provisional.Text);
}

// The exception-notify event may take the exception (8): no report then.
bool TReportRun::TakenByEvent() {
    ClearWarning();
    bool handle = true;
    if (ExceptionNotifyAssigned()) {
        CallExceptionNotify(exception_, handle);
        ReadNested();
    }
    step_ = 8;
    if (handle) return false;
    DropProvisional();
    return true;
}

// 9 to 16. Counted, shown, logged, copied and mailed; the screenshot lives
// until the report is delivered.
void TReportRun::Deliver() {
    step_ = 9;
    CountReport();
    // Made by the screenshot or the mail's log copy; gone once they are.
    ScopeGuard removeFolder([] { RemoveReportTemporaryFolder(); });
    std::string screenshot;
    ScopeGuard removeScreenshot([&] {
        if (!screenshot.empty()) ::unlink(screenshot.c_str());
    });
    const bool withScreenshot = chosen_.ScreenshotChecked && TakeReportScreenshot(screenshot);
    TExceptionDialogChoices choices = Show();
    // Not shown, the choices are the options' own, which the screenshot taken follows.
    choices.ScreenshotChecked = withScreenshot && choices.ScreenshotChecked;
    SaveCopySend(choices, choices.ScreenshotChecked ? screenshot : std::string());
    // The terminate button: the program ends (or starts again), leaving
    // nothing of the report behind.
    if (choices.Shown && choices.TerminateRequested) {
        RemoveReportTemporaryFolder();
        RestartApplication(options_->RestartOnTerminate());
    }
}

void TReportRun::CountReport() {
    TPipelineState& s = State();
    const std::lock_guard<std::mutex> guard(s.lock);
    ++s.count;
}

// 11. Into the report's temporary folder; `file` is named even when the
// screenshot then fails, so that what it left is removed.
bool TReportRun::TakeReportScreenshot(std::string& file) {
    step_ = 11;
    try {
        file = IncludeTrailingPathDelimiter(ReportTemporaryFolder()) + "Screenshot.png";
    } catch (...) {
        // No screenshot is no reason to lose the report.
        ReportWarningFromException(eeLogError, "Temporary folder");
    }
    return !file.empty() && TakeScreenshot(file);
}

// 12 to 14. Shown or written, with the custom actions around it; the
// dialog starts from the options' choices and answers the user's.
TExceptionDialogChoices TReportRun::Show() {
    TExceptionDialogChoices choices = chosen_;
    if (options_->ShowReport()) {
        step_ = 12;
        bool success = true;
        ClearWarning();
        if (CustomActionAssigned()) {
            CallCustomAction(exception_, atShowingReport, success);
            ReadNested();
        }
        if (success) {
            step_ = 13;
            ShowReport(choices);
        }
        step_ = 14;
        if (CustomActionAssigned()) {
            bool execute = true;
            CallCustomAction(exception_, atShownReport, execute);
            ReadNested();
        }
    }
    // A dialog that did not show chose nothing: no copy to the clipboard.
    if (!choices.Shown) choices = chosen_;
    return choices;
}

void TReportRun::ShowReport(TExceptionDialogChoices& choices) {
    const std::string text = context_.DialogMessage + report_;
    if (IsWebApplication()) {
        WriteWebResponse(WebErrorPage(options_->GetText(kTextDialogCaption), text));
    } else if (IsConsoleApplication()) {
        try {
            if (!WriteAll(STDOUT_FILENO, text + "\r\n"))
                throw EInOutError("The report cannot be written to standard output");
        } catch (...) {
            ReportWarningFromException(eeShowError, "Console");
        }
    } else {
        try {
            choices = ShowExceptionDialog(*options_, DialogContent());
        } catch (...) {
            ReportWarningFromException(eeShowError, "GUI");
        }
    }
}

TExceptionDialogContent TReportRun::DialogContent() const {
    const TOstrelReportTexts texts = LastReportTexts();
    TExceptionDialogContent c;
    c.ExceptionObject = context_.ExceptionObject;
    c.ExceptionAddress = context_.ExceptionAddress;
    c.Message = context_.MessageAsRaised;
    c.GeneralText = texts.Header;
    c.CPUText = texts.Cpu;
    c.CallStack = stack_->Entries();
    c.Modules = context_.Modules;
    c.ErrorCount = OstrelReportsCount();
    c.SendChecked = chosen_.SendChecked;
    c.ScreenshotChecked = chosen_.ScreenshotChecked;
    c.AlreadyReported = duplicate_;
    return c;
}

// 15, 16. The steps that led to the error (asked for whether or not the
// report was shown), then log, clipboard and mail.
void TReportRun::SaveCopySend(const TExceptionDialogChoices& choices, const std::string& screenshot) {
    std::string requestText;
    if (RequestDialogWanted(*options_, duplicate_)) requestText = ShowRequestDialog(*options_);
    step_ = 15;
    TOstrelLogSave save;
    save.Options = options_;
    save.Record = exception_;
    save.Report = report_;
    save.Duplicate = duplicate_;
    save.RequestText = requestText;
    save.MailCopy = report_;
    save.Replaces = params_.Provisional;
    if (!options_->SaveLog()) DropProvisional();
    if (options_->SaveLog() && !SaveLogFile(save) && LastWarningCode() == eeLogError) {
        // Never silently lost: a report the log could not take goes
        // to standard error (one an event chose not to save does not).
        WriteAll(STDERR_FILENO, LastWarningMessage() + "\n" + report_ + "\r\n");
    }
    SetReportMailCopy(save.MailCopy);
    if (choices.ClipboardChecked) CopyReportToClipboard(report_);
    step_ = 16;
    if (options_->SendMode() != 0 && !duplicate_ && choices.SendChecked)
        SendReport(*options_, exception_, save.MailCopy, requestText, screenshot);
}

// 17, 18. The stack goes before the rest of the report.
void TReportRun::End() {
    step_ = 17;
    stack_.reset();
    step_ = 18;
}

}  // namespace

bool InternalExceptNotify(std::exception_ptr object, std::uintptr_t address, bool addressIsReturnPoint,
                          TOstrelNotifyParams& params) {
    TraceCall("InternalExceptNotify", {}, 2);
    bool result = false;
    int step = 1;
    // A report whose program may not show windows shows them by the helper.
    std::optional<TDialogsInHelper> dialogsInHelper;
    if (params.DialogsInHelper && IsGUIApplication()) dialogsInHelper.emplace();
    try {
        TReportRun run(object, address, addressIsReturnPoint, params, step);
        run.ResolveOptions();
        if (run.Filtered()) {
            TraceCall("InternalExceptNotify=", {result}, -2);
            return result;
        }
        run.BuildStack();
        run.BuildContext();
        if (run.TakenByEvent())
            result = true;
        else
            run.Deliver();
        run.End();
    } catch (...) {
        ReportInternalError("InternalExceptNotify." + std::to_string(step));
    }
    SaveTraceNow();
    TraceCall("InternalExceptNotify=", {result}, -2);
    return result;
}

}  // namespace menvaro
