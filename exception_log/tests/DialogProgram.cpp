// A program built like Pelgrane that carries the logger from its start-up,
// with the report shown: its button raises an exception nobody handles, so
// the exception dialog and the request dialog come from the report thread.
// Its button "Both" starts a worker that raises, and raises in the main
// thread while the worker's report is shown: two reports in a row. Before
// the worker's report shows, it asks the main window to repaint and says
// whether the main thread, waiting for its turn, did so. "Crash" writes
// where nothing may be written, in the main thread; "Freeze" blocks the main
// thread for 2 seconds, which the watchdog (on with the argument
// "freeze", its time-out 1 second) reports.
// A UI script (MENVARO_UI_SCRIPT) drives it; its log goes to HOOK_LOG_DIR.
// With the argument "hidden" the report is not shown (only the request
// dialog asks); with "terminate" the dialog offers Terminate from the first
// report on, and a screenshot is taken for the report.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "EConsts.h"
#include "ExceptionLog.h"
#include "HookFunctions.h"
#include "classes/ClassBuilder.h"
#include "ui/Forms.h"
#include "ui/StdCtrls.h"

using namespace menvaro;

namespace menvaro {

class TMainForm : public TForm {
    MENVARO_CLASS(TMainForm, TForm)
public:
    explicit TMainForm(TComponent* owner) : TForm(owner) { SetCreateNew(); }
};

MENVARO_CLASS_INFO(TMainForm) {}

}  // namespace menvaro

namespace {

std::atomic<int> mainPaints{0};

// A worker's report about to show: the main window is to repaint, which
// only a main thread that keeps its windows going while it waits does.
void AskTheMainThreadToPaint(const TOstrelExceptionRecord& record, TOstrelAction action, bool&) {
    if (action != atShowingReport || record.ThreadId == static_cast<std::uint64_t>(::getpid())) return;
    const int before = mainPaints.load();
    InvalidateRect(Application->MainForm()->WindowHandle(), nullptr, true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mainPaints.load() == before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::puts(mainPaints.load() != before ? "the main thread painted" : "the main thread did not paint");
    std::fflush(stdout);
}

// A real fault: a write into a page that cannot be written.
__attribute__((noinline)) void WriteNowhere() {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

__attribute__((noinline)) void Freeze() { std::this_thread::sleep_for(std::chrono::milliseconds(2000)); }

// A worker's exception reported while the main thread raises one too.
void RaiseInAWorkerAndHere() {
    std::thread([] { hookfn::ThrowConvertError(7); }).detach();
    // Raised here once the worker's report has begun.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (NotifyingThreadId() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    hookfn::ThrowConvertError(9);
}

void AddButton(TForm& form, const std::string& name, const std::string& caption, const TRect& bounds,
               TNotifyEvent onClick) {
    auto* button = Create<TButton>(&form);
    button->SetName(name);
    button->SetParent(&form);
    button->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    button->SetCaption(caption);
    button->OnClick = std::move(onClick);
}

}  // namespace

int main(int argc, char** argv) {
    if (!LoggerActivated()) {
        std::puts("not activated");
        return 3;
    }
    TOstrelModuleOptions& options = *OstrelModulesList()->FindModuleInfo(LoggerModuleHandle())->Options;
    if (const char* dir = std::getenv("HOOK_LOG_DIR")) options.SetLogPath(dir);
    options.SetShowReport(!(argc > 1 && std::string_view(argv[1]) == "hidden"));
    options.SetSaveLog(true);
    options.SetSendMode(0);
    options.SetDialogFlags(options.DialogFlags() | kDialogAskReproduceSteps);
    if (argc > 1 && std::string_view(argv[1]) == "terminate") {
        options.SetAttachScreenshot(true);
        options.SetTerminateButton(true);
        options.SetTerminateAfterErrors(0);
        options.SetRestartOnTerminate(false);
    }
    if (argc > 1 && std::string_view(argv[1]) == "freeze") {
        options.SetFreezeTimeout(1);
        options.SetFreezeCheck(true);
    }
    Application->Initialize();
    TMainForm* main = nullptr;
    Application->CreateForm(main);
    main->OnPaint = [](TObject*) { ++mainPaints; };
    LoggerEvents().CustomActionProc = &AskTheMainThreadToPaint;
    main->SetName("Main");
    main->SetCaption("Pelgrane");
    main->SetClientSize(240, 90);
    AddButton(*main, "Boom", "Build", Bounds(70, 24, 100, 25), [](TObject*) { hookfn::ThrowConvertError(9); });
    AddButton(*main, "Both", "Both", Bounds(70, 52, 100, 25), [](TObject*) { RaiseInAWorkerAndHere(); });
    AddButton(*main, "Crash", "Crash", Bounds(10, 52, 50, 25), [](TObject*) { WriteNowhere(); });
    AddButton(*main, "Freeze", "Freeze", Bounds(180, 52, 50, 25), [](TObject*) { Freeze(); });
    Application->Run();
    return Application->ExitCode;
}
