// An unhandled exception in a program built like Pelgrane with the report
// shown, under SDL's offscreen driver: a UI script expands the exception
// dialog, turns its pages, closes it, answers the request dialog and ends
// the program; the screenshots of both dialogs are written on the way.
// Then on both backends: what the collapsed dialog shows, and the steps
// asked for with the report shown and with it hidden.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ExceptionLog.h"
#include "HookFunctions.h"
#include "Sanitizers.h"
#include "base/Files.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/TempDir.h"

using namespace menvaro;

namespace {

struct TProgramRun {
    test::TChildResult child;
    std::vector<std::string> reports;
    std::string trace;  // the program's trace file, when it wrote one
};

// A copy of the dialog program in `dir`, to run on the UI backend `backend`
// (SDL's with its offscreen driver) with the UI script `script`.
struct TDialogProgram {
    std::string program, log, trace;
    test::TChildRun child;

    TDialogProgram(const test::TempDir& dir, const std::string& backend, const std::string& script,
                   const std::vector<std::string>& args, const std::vector<std::string>& env)
        : program(test::CopyProgram(DIALOG_PROGRAM, dir.path())),
          log(dir.path() + ExtractFileName(program) + ".elf"),
          trace(ChangeFileExt(program, ".log")) {
        DeleteFile(log);
        DeleteFile(trace);
        child.args = args;
        child.env = {"HOOK_LOG_DIR=" + dir.path(), "XDG_CONFIG_HOME=" + dir.path(), "MENVARO_UI=" + backend,
                     "SDL_VIDEODRIVER=offscreen", "MENVARO_UI_SCRIPT=" + dir.Write("run.script", script)};
        child.env.insert(child.env.end(), env.begin(), env.end());
    }

    // How the run ended and what it left.
    TProgramRun Ended(test::TChildResult result) const {
        TProgramRun run;
        run.child = std::move(result);
        run.reports = hookfn::LogReports(log);
        if (FileExists(trace)) run.trace = ReadFileBytes(trace);
        return run;
    }
};

TProgramRun RunDialogProgram(const test::TempDir& dir, const std::string& backend, const std::string& script,
                             const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    const TDialogProgram p(dir, backend, script, args, env);
    return p.Ended(test::RunChild(p.program, p.child));
}

// The script ran through, the program ended normally, and its one report
// holds the request dialog's answer.
void ExpectOneReportWithTheAnswer(const TProgramRun& run, const std::string& answer) {
    EXPECT_EQ(run.child.status, 0) << run.child.out << run.child.err;
    EXPECT_EQ(run.child.err.find("ui script"), std::string::npos) << run.child.err;
    ASSERT_EQ(run.reports.size(), 1u) << run.child.err;
    EXPECT_NE(run.reports[0].find(answer), std::string::npos) << run.reports[0];
}

// Where the trace holds an operation's first line; npos when nowhere.
std::size_t TraceLineOf(const std::string& trace, const std::string& name) {
    const std::size_t at = trace.find("\n" + name + " ");
    return at == std::string::npos ? at : at + 1;
}

}  // namespace

TEST(DialogProgram, AUiScriptDrivesTheDialogsOfAnUnhandledException) {
    const test::TempDir dir{"dialog-program"};
    const std::string shots = MENVARO_SCREENSHOT_DIR;
    ForceDirectories(shots);
    const std::string collapsed = shots + "/program-exception-dialog-collapsed.png";
    const std::string expanded = shots + "/program-exception-dialog-expanded.png";
    const std::string request = shots + "/program-request-dialog.png";
    for (const std::string& f : {collapsed, expanded, request}) DeleteFile(f);
    const std::string script = dir.Write("run.script",
                                         "click Boom\n"
                                         "expect Tabs visible false\n"
                                         "screenshot Details \"" + collapsed + "\"\n"
                                         "click Details\n"
                                         "expect Details text \"<< &Details\"\n"
                                         "expect Tabs visible true\n"
                                         "screenshot Tabs \"" + expanded + "\"\n"
                                         "type Tabs \"\"\n"
                                         "press right\n"
                                         "press right\n"
                                         "click OK\n"
                                         "type Request \"Pressed build\"\n"
                                         "screenshot Request \"" + request + "\"\n"
                                         "click OK\n"
                                         "close Main\n");
    test::TChildRun child;
    child.env = {"HOOK_LOG_DIR=" + dir.path(), "XDG_CONFIG_HOME=" + dir.path(), "MENVARO_UI=sdl",
                 "SDL_VIDEODRIVER=offscreen", "MENVARO_UI_SCRIPT=" + script};
    const test::TChildResult run = test::RunChild(DIALOG_PROGRAM, child);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("ui script"), std::string::npos) << run.err;
    for (const std::string& f : {collapsed, expanded, request}) EXPECT_TRUE(FileExists(f)) << f;
    // One report, of the throw, with the answer of the request dialog.
    const std::string log = dir.path() + "exception_log_dialog_program.elf";
    ASSERT_TRUE(FileExists(log)) << run.err;
    const std::vector<std::string> reports = TLogFile(log, false).Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(hookfn::NamesTheThrowSite(reports[0])) << reports[0];
    EXPECT_NE(reports[0].find("Pressed build"), std::string::npos) << reports[0];
}

// The whole road of an unhandled exception with the report shown, on both
// backends: the collapsed exception dialog holds the exception's own
// message; the report is logged before the copy chosen in the dialog goes
// to the clipboard, and the steps asked for after the dialog are logged
// with it.
TEST(DialogProgram, TheDialogShowsTheMessageAndTheClipboardCopyFollowsTheLog) {
    for (const std::string backend : {"headless", "sdl"}) {
        SCOPED_TRACE(backend);
        const test::TempDir dir{"dialog-message"};
        const TProgramRun run = RunDialogProgram(dir, backend,
                                                 "click Boom\n"
                                                 "expect Message text \"Bad number 9.\"\n"
                                                 "expect Tabs visible false\n"
                                                 "click Clipboard\n"
                                                 "click OK\n"
                                                 "type Request \"Pressed build\"\n"
                                                 "click OK\n"
                                                 "close Main\n",
                                                 {"shown", "DEBUG"});
        ExpectOneReportWithTheAnswer(run, "Pressed build");
        const std::size_t shown = TraceLineOf(run.trace, "ShowDialog");
        const std::size_t asked = TraceLineOf(run.trace, "ShowRequestDialog");
        const std::size_t saved = TraceLineOf(run.trace, "SaveLogFile");
        const std::size_t copied = TraceLineOf(run.trace, "CopyReportToClipboard");
        ASSERT_NE(copied, std::string::npos) << run.trace;
        EXPECT_LT(shown, asked) << run.trace;
        EXPECT_LT(asked, saved) << run.trace;
        EXPECT_LT(saved, copied) << run.trace;
    }
}

// With the report not shown, the steps that led to the error are still
// asked for, and logged with the report.
TEST(DialogProgram, WithTheReportHiddenTheStepsAreStillAskedFor) {
    for (const std::string backend : {"headless", "sdl"}) {
        SCOPED_TRACE(backend);
        const test::TempDir dir{"dialog-hidden"};
        const TProgramRun run = RunDialogProgram(dir, backend,
                                                 "click Boom\n"
                                                 "type Request \"Pressed build twice\"\n"
                                                 "click OK\n"
                                                 "close Main\n",
                                                 {"hidden", "DEBUG"});
        ExpectOneReportWithTheAnswer(run, "Pressed build twice");
        EXPECT_NE(TraceLineOf(run.trace, "ShowRequestDialog"), std::string::npos) << run.trace;
        EXPECT_EQ(TraceLineOf(run.trace, "ShowDialog"), std::string::npos) << run.trace;
    }
}

// Terminate in the dialog ends the program at once, with status 1, after
// the report is logged; nothing of the report (its screenshot, its folder)
// stays in the temporary folder.
TEST(DialogProgram, TerminateLeavesNothingBehind) {
    for (const std::string backend : {"headless", "sdl"}) {
        SCOPED_TRACE(backend);
        const test::TempDir dir{"dialog-terminate"};
        const test::TempDir temporary{"dialog-terminate-temporary"};
        const TProgramRun run = RunDialogProgram(dir, backend,
                                                 "click Boom\n"
                                                 "click Terminate\n"
                                                 "type Request \"Pressed build\"\n"
                                                 "click OK\n",
                                                 {"terminate"}, {"TMPDIR=" + temporary.path()});
        EXPECT_EQ(run.child.status, 1) << run.child.out << run.child.err;
        ASSERT_EQ(run.reports.size(), 1u) << run.child.err;
        EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
    }
}

// Two threads that raise one after the other give two reports in a row: a
// worker's report shows its dialogs while the main thread, raising in turn,
// waits and keeps the windows going (under SDL the dialogs need its loop),
// then the main thread's report shows its own.
TEST(DialogProgram, TwoReportsInARowAreEachShownAndAnswered) {
    for (const std::string backend : {"headless", "sdl"}) {
        SCOPED_TRACE(backend);
        const test::TempDir dir{"dialog-two"};
        const TProgramRun run = RunDialogProgram(dir, backend,
                                                 "click Both\n"
                                                 "expect Message text \"Bad number 7.\"\n"
                                                 "click OK\n"
                                                 "type Request \"In the worker\"\n"
                                                 "click OK\n"
                                                 "expect Message text \"Bad number 9.\"\n"
                                                 "click OK\n"
                                                 "type Request \"In the main thread\"\n"
                                                 "click OK\n"
                                                 "close Main\n",
                                                 {"shown"});
        EXPECT_EQ(run.child.status, 0) << run.child.out << run.child.err;
        EXPECT_EQ(run.child.err.find("ui script"), std::string::npos) << run.child.err;
        EXPECT_NE(run.child.out.find("the main thread painted"), std::string::npos) << run.child.out;
        ASSERT_EQ(run.reports.size(), 2u) << run.child.err;
        EXPECT_NE(run.reports[0].find("In the worker"), std::string::npos) << run.reports[0];
        EXPECT_NE(run.reports[1].find("In the main thread"), std::string::npos) << run.reports[1];
    }
}

namespace {

bool EndedBySegv(int status) { return status == 128 + SIGSEGV || (test::kSanitizer && status != 0 && status < 128); }

}  // namespace

// A fault on the main thread stops the thread the windows need, so the
// report's dialogs are shown by the logger's dialog helper, answered here by
// the report's own script: the full report is saved with the steps asked
// for, and the program then ends by the signal.
TEST(DialogProgram, AFaultOnTheMainThreadShowsItsDialogsThroughTheHelper) {
    const std::string shots = MENVARO_SCREENSHOT_DIR;
    ForceDirectories(shots);
    for (const std::string backend : {"headless", "sdl"}) {
        SCOPED_TRACE(backend);
        const test::TempDir dir{"dialog-fault"};
        const std::string collapsed = shots + "/helper-exception-dialog-" + backend + ".png";
        DeleteFile(collapsed);
        const std::string reportScript = dir.Write("report.script",
                                                   "expect Tabs visible false\n"
                                                   "screenshot Details \"" + collapsed + "\"\n"
                                                   "click Details\n"
                                                   "expect Tabs visible true\n"
                                                   "click OK\n"
                                                   "type Request \"Pressed crash\"\n"
                                                   "click OK\n");
        const TProgramRun run = RunDialogProgram(dir, backend, "click Crash\n", {"shown"},
                                                 {"MENVARO_UI_REPORT_SCRIPT=" + reportScript});
        EXPECT_TRUE(EndedBySegv(run.child.status)) << run.child.status << run.child.err;
        EXPECT_EQ(run.child.err.find("ui script"), std::string::npos) << run.child.err;
        ASSERT_EQ(run.reports.size(), 1u) << run.child.err;
        const std::string& r = run.reports[0];
        EXPECT_TRUE(hookfn::HasItem(r, "2.4", "EAccessViolation")) << r;
        EXPECT_NE(r.find("Pressed crash"), std::string::npos) << r;
        // The full report, not the signal handler's short one: it names the line.
        EXPECT_NE(r.find("DialogProgram.cpp"), std::string::npos) << r;
        EXPECT_TRUE(FileExists(collapsed));
    }
}

// Asked to end (a shutdown, kill) while the helper's dialog waits for the
// user: the main thread that would act on the request is the one the fault
// stopped, so the dialog gives way, the full report is saved and the
// program ends by the signal.
TEST(DialogProgram, AnEndRequestWhileTheHelpersDialogWaitsEndsAFaultsReport) {
    for (const std::string backend : {"headless", "sdl"}) {
        SCOPED_TRACE(backend);
        const test::TempDir dir{"dialog-ended"};
        const std::string shown = dir.path() + "shown.png";
        const std::string reportScript =
            dir.Write("report.script", "screenshot Details \"" + shown + "\"\nwait 600000\n");
        const TDialogProgram p(dir, backend, "click Crash\n", {"shown"},
                               {"MENVARO_UI_REPORT_SCRIPT=" + reportScript});
        test::TChildProgram child(p.program, p.child);
        ASSERT_TRUE(child.WaitFor([&] { return FileExists(shown); }));
        ASSERT_TRUE(child.Send(SIGTERM));
        const TProgramRun run = p.Ended(child.Finish(std::chrono::seconds(60)));
        EXPECT_TRUE(EndedBySegv(run.child.status)) << run.child.status << run.child.err;
        ASSERT_EQ(run.reports.size(), 1u) << run.child.err;
        EXPECT_NE(run.reports[0].find("DialogProgram.cpp"), std::string::npos) << run.reports[0];
    }
}

// A frozen main thread: the watchdog's report shows its dialog through the
// helper while the main thread sleeps, and the program goes on afterwards.
TEST(DialogProgram, AFrozenMainThreadShowsItsDialogThroughTheHelper) {
    for (const std::string backend : {"headless", "sdl"}) {
        SCOPED_TRACE(backend);
        const test::TempDir dir{"dialog-freeze"};
        const std::string reportScript = dir.Write("report.script",
                                                   "expect Message text \"The application seems to be frozen.\"\n"
                                                   "click OK\n"
                                                   "type Request \"Pressed freeze\"\n"
                                                   "click OK\n");
        const TProgramRun run = RunDialogProgram(dir, backend, "click Freeze\nclose Main\n", {"freeze"},
                                                 {"MENVARO_UI_REPORT_SCRIPT=" + reportScript});
        EXPECT_EQ(run.child.status, 0) << run.child.out << run.child.err;
        EXPECT_EQ(run.child.err.find("ui script"), std::string::npos) << run.child.err;
        ASSERT_EQ(run.reports.size(), 1u) << run.child.err;
        EXPECT_TRUE(hookfn::HasItem(run.reports[0], "2.4", "EFrozenApplication")) << run.reports[0];
        EXPECT_NE(run.reports[0].find("Pressed freeze"), std::string::npos) << run.reports[0];
    }
}

// A dialog nobody can see (windows in memory, or on SDL's offscreen driver)
// and no script answers never holds the report: it counts as not shown, the
// full report is saved and the program ends by the signal.
TEST(DialogProgram, ADialogNobodyCanSeeDoesNotHoldAFaultsReport) {
    for (const std::string backend : {"headless", "sdl"}) {
        SCOPED_TRACE(backend);
        const test::TempDir dir{"dialog-unseen"};
        const TProgramRun run = RunDialogProgram(dir, backend, "click Crash\n", {"shown", "DEBUG"});
        EXPECT_TRUE(EndedBySegv(run.child.status)) << run.child.status << run.child.err;
        ASSERT_EQ(run.reports.size(), 1u) << run.child.err;
        EXPECT_NE(run.reports[0].find("DialogProgram.cpp"), std::string::npos) << run.reports[0];
        EXPECT_NE(run.trace.find("Cannot show the DialogBox window."), std::string::npos) << run.trace;
    }
}
