// The logger carried from a program's start-up: what reaches terminate,
// the fatal signals and a frozen main window each give one report in the
// program's log; the program then ends as it would without the logger.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <elf.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "ExceptionLog.h"
#include "HookFunctions.h"
#include "Sanitizers.h"
#include "SocketPeer.h"
#include "base/Files.h"
#include "rtl/ElfFile.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/PngFile.h"
#include "testsupport/TempDir.h"

using namespace menvaro;

namespace {

using test::kSanitizer;

struct TRun : test::TChildResult {
    std::vector<std::string> reports;
    // From the signal sent (or the start) to the program's end.
    std::chrono::milliseconds took{0};
};

// Runs the program with its log in a folder of its own (holding `log` at
// the start) and `env` in its environment; once it has said "ready", sends
// it `signal`, or runs `onReady` and ends its input.
TRun RunProgram(const std::string& program, const std::vector<std::string>& args, int signal = 0,
                const std::string& log = "", std::vector<std::string> env = {},
                const std::function<void()>& onReady = {}) {
    const test::TempDir dir{"activation"};
    if (!log.empty()) dir.Write(ExtractFileName(program) + ".elf", log);
    // What the caller gives goes over these.
    env.insert(env.begin(), {"HOOK_LOG_DIR=" + dir.path(), "MENVARO_UI=headless"});
    test::TChildProgram child(program, {.args = args, .env = env, .input = true});
    auto from = std::chrono::steady_clock::now();
    std::string said;
    bool answered = !onReady;
    for (std::string more; !(more = child.Read()).empty();) {
        said += more;
        if (said.find("ready\n") == std::string::npos) continue;
        if (signal) {
            from = std::chrono::steady_clock::now();
            child.Send(signal);
            signal = 0;
        }
        if (!answered) {
            onReady();
            child.CloseInput();
            answered = true;
        }
    }
    TRun run{child.Finish(), {}, {}};
    run.out = said + run.out;
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from);
    run.reports = hookfn::LogReports(dir.path() + ExtractFileName(program) + ".elf");
    return run;
}

bool EndedBy(const test::TChildResult& run, int signal) { return run.signal == signal; }

bool EndedByFault(const test::TChildResult& run, int signal) {
    return EndedBy(run, signal) || (kSanitizer && run.signal == 0 && run.status != 0);
}

using hookfn::HasItem;


}  // namespace

TEST(Activation, AnUnhandledThrowGivesOneReportOfItsSiteAndStatusOne) {
    const TRun run = RunProgram(CONSOLE_PROGRAM, {"throw"});
    EXPECT_TRUE(run.Exited(1)) << run.status;
    ASSERT_EQ(run.reports.size(), 1u) << run.out;
    const std::string& r = run.reports[0];
    EXPECT_TRUE(HasItem(r, "2.4", "EConvertError")) << r;
    EXPECT_TRUE(HasItem(r, "2.5", "Bad number 9.")) << r;
    EXPECT_TRUE(hookfn::NamesTheThrowSite(r)) << r;
}

TEST(Activation, AFaultGivesAReportWithTheRegistersThenEndsByTheSignal) {
    const TRun run = RunProgram(CONSOLE_PROGRAM, {"segv"});
    EXPECT_TRUE(EndedByFault(run, SIGSEGV)) << run.status;
    ASSERT_EQ(run.reports.size(), 1u);
    const std::string& r = run.reports[0];
    EXPECT_TRUE(HasItem(r, "2.4", "EAccessViolation")) << r;
    EXPECT_NE(r.find(". Write of address "), std::string::npos) << r;
    EXPECT_NE(r.find("|WriteNowhere"), std::string::npos) << r;
    EXPECT_EQ(r.find("RAX   : ????"), std::string::npos) << r;
    EXPECT_NE(r.find("RIP   : "), std::string::npos) << r;
}

TEST(Activation, AbortAndASignalFromOutsideEachGiveAReport) {
    const TRun aborted = RunProgram(CONSOLE_PROGRAM, {"abort"});
    EXPECT_TRUE(EndedBy(aborted, SIGABRT)) << aborted.status;
    ASSERT_EQ(aborted.reports.size(), 1u);
    EXPECT_TRUE(HasItem(aborted.reports[0], "2.4", "EExternalException")) << aborted.reports[0];

    // Sent by another process: named as sent, by this test's process.
    const TRun sent = RunProgram(CONSOLE_PROGRAM, {"wait"}, SIGSEGV);
    EXPECT_TRUE(EndedByFault(sent, SIGSEGV)) << sent.status;
    ASSERT_EQ(sent.reports.size(), 1u);
    EXPECT_TRUE(HasItem(sent.reports[0], "2.4", "EExternalException")) << sent.reports[0];
    EXPECT_TRUE(HasItem(sent.reports[0], "2.5",
                        "Signal 11 (SIGSEGV) was sent to the program by process " + std::to_string(::getpid()) +
                            " (user " + std::to_string(::getuid()) + ").")) << sent.reports[0];
}

// What every report of a fatal signal holds, the short one of the signal
// handler as well as the full one: type, message, address, a call stack of
// return addresses, and the registers.
void ExpectSignalReport(const std::string& r, const std::string& type) {
    EXPECT_TRUE(HasItem(r, "2.4", type)) << r;
    EXPECT_NE(r.find("\r\n  2.5 Message: "), std::string::npos) << r;
    EXPECT_NE(r.find("\r\n  2.2 Address: 0"), std::string::npos) << r;
    const std::size_t stack = r.find("\r\n|Address         |Module");
    ASSERT_NE(stack, std::string::npos) << r;
    // The caption row, the separator, then at least one address.
    const std::size_t row = r.find("\r\n", r.find("\r\n", stack + 2) + 2);
    ASSERT_NE(row, std::string::npos) << r;
    EXPECT_EQ(r.find_first_not_of("0123456789ABCDEF", row + 3), row + 19) << r;
    EXPECT_NE(r.find("RIP   : "), std::string::npos) << r;
    EXPECT_EQ(r.find("RIP   : ????"), std::string::npos) << r;
}

// A bound far above what a report takes, far below the half minute a
// stuck report used to hold the program.
constexpr std::chrono::seconds kEndsSoon{20};

// Terminate without an exception (a direct call, a pure virtual call, a
// thread destroyed unjoined) ends the program by SIGABRT as it would
// without the logger, and the abort's report names the function that
// reached terminate.
TEST(Activation, TerminateWithoutAnExceptionIsReportedAsAnAbort) {
    const std::pair<const char*, const char*> cases[] = {
        {"terminate", "|TerminateDirectly"}, {"pure-virtual", "|Start "}, {"joinable", "|DestroyJoinableThread"}};
    for (const auto& [mode, caller] : cases) {
        SCOPED_TRACE(mode);
        const TRun run = RunProgram(CONSOLE_PROGRAM, {mode});
        EXPECT_TRUE(EndedBy(run, SIGABRT)) << run.status;
        ASSERT_EQ(run.reports.size(), 1u) << run.out;
        const std::string& r = run.reports[0];
        ExpectSignalReport(r, "EExternalException");
        EXPECT_TRUE(HasItem(r, "2.5", "The program was ended by signal 6 (SIGABRT).")) << r;
        EXPECT_NE(r.find(caller), std::string::npos) << r;
    }
}

// From the first step of the logger's start-up every fatal signal leaves a
// report: while start-up runs (held at each of its points) the handler's
// own short one, in the log that the options' defaults, and then the
// options, name.
TEST(Activation, ASignalDuringTheLoggersStartUpLeavesAReport) {
    const test::TempDir dir{"startup"};
    const std::string program = test::CopyProgram(CONSOLE_PROGRAM, dir.path());
    const std::string log = ChangeFileExt(program, ".elf");
    const std::string sender = " was sent to the program by process " + std::to_string(::getpid()) + " (user " +
                               std::to_string(::getuid()) + ").";
    for (int point : {kStartupHandlersInstalled, kStartupOptionsRead, kStartupHooksInstalled}) {
        for (int signal : {SIGSEGV, SIGBUS, SIGABRT}) {
            SCOPED_TRACE(std::to_string(point) + " " + SignalName(signal));
            DeleteFile(log);
            const TRun run = RunProgram(program, {"nothing"}, signal, "", {"HOLD_STARTUP=" + std::to_string(point)});
            EXPECT_TRUE(EndedByFault(run, signal)) << run.status << run.out;
            ASSERT_TRUE(FileExists(log));
            const std::vector<std::string> reports = TLogFile(log, false).Reports();
            ASSERT_EQ(reports.size(), 1u);
            ExpectSignalReport(reports[0], "EExternalException");
            EXPECT_TRUE(HasItem(reports[0], "2.5",
                                "Signal " + std::to_string(signal) + " (" + SignalName(signal) + ")" + sender))
                << reports[0];
        }
    }
}

// The allocator finds the heap corrupt in a worker thread and aborts there
// with its arena's lock held, a lock the report may need: a report is
// logged all the same (the log keeping its 32 newest) and the program ends
// by the abort.
TEST(Activation, HeapCorruptionInAWorkerIsLoggedAndEndsTheProgram) {
    if (kSanitizer) GTEST_SKIP() << "the sanitizer's allocator reports a double free itself";
    std::string full;
    for (int i = 0; i < 32; ++i) full += "OstrelLog 4.5.4\r\n  2.5 Message: old " + std::to_string(i) + "\r\n\r\n\r\n\r\n";
    const TRun run = RunProgram(CONSOLE_PROGRAM, {"double-free"}, 0, full);
    EXPECT_TRUE(EndedBy(run, SIGABRT)) << run.status << run.out;
    EXPECT_LT(run.took, kEndsSoon);
    ASSERT_EQ(run.reports.size(), 32u) << run.out;
    EXPECT_TRUE(HasItem(run.reports[0], "2.5", "old 1")) << run.reports[0];
    const std::string& r = run.reports.back();
    ExpectSignalReport(r, "EExternalException");
    EXPECT_TRUE(HasItem(r, "2.5", "The program was ended by signal 6 (SIGABRT).")) << r;
}

// A signal that lands while the main thread is inside the allocator: one
// report, and the program ends by the signal soon.
TEST(Activation, ASignalInsideTheAllocatorIsLoggedAndEndsTheProgram) {
    for (int signal : {SIGSEGV, SIGBUS}) {
        const TRun run = RunProgram(CONSOLE_PROGRAM, {"allocate"}, signal);
        EXPECT_TRUE(EndedByFault(run, signal)) << run.status;
        EXPECT_LT(run.took, kEndsSoon);
        ASSERT_EQ(run.reports.size(), 1u) << run.out;
        ExpectSignalReport(run.reports[0], "EExternalException");
    }
}

// The program run under a tracer that stands for a debugger: every signal
// the program gets is passed on to it.
test::TChildResult RunTraced(const std::string& program, const std::vector<std::string>& args,
                             const std::string& logDir) {
    return test::RunChild(program, {.args = args, .env = {"HOOK_LOG_DIR=" + logDir}, .traced = true});
}

// The trace starts before the logger and ends after it: a last parameter
// with DEBUG (in any letter case) writes the logger's start and end to the
// program's ".log" at its end, with SAVE line by line; under a debugger the
// trace is kept from the start and the report writes it.
TEST(Activation, TheTraceHoldsTheLoggersStartAndEnd) {
    const test::TempDir dir{"trace"};
    const std::string program = test::CopyProgram(CONSOLE_PROGRAM, dir.path());
    const std::string trace = ChangeFileExt(program, ".log");
    auto lines = [&](const std::string& name) {
        const std::string text = FileExists(trace) ? ReadFileBytes(trace) : "";
        int n = 0;
        for (std::size_t at = 0; (at = text.find(name + "  ", at)) != std::string::npos; ++at)
            n += at == 0 || text[at - 1] == '\n';
        return n;
    };
    for (const char* parameter : {"xDeBuGx", "DEBUGSAVE"}) {
        SCOPED_TRACE(parameter);
        DeleteFile(trace);
        const TRun run = RunProgram(program, {"nothing", parameter});
        EXPECT_TRUE(run.Exited(0)) << run.out;
        // The entry and exit lines of each.
        EXPECT_EQ(lines("InitializeLogger"), 2) << ReadFileBytes(trace);
        EXPECT_EQ(lines("FinalizeLogger"), 2) << ReadFileBytes(trace);
    }
    DeleteFile(trace);
    const TRun plain = RunProgram(program, {"throw"});
    EXPECT_EQ(plain.reports.size(), 1u);
    EXPECT_FALSE(FileExists(trace));
    const test::TChildResult traced = RunTraced(program, {"throw"}, dir.path());
    EXPECT_TRUE(traced.Exited(1)) << traced.status;
    EXPECT_EQ(lines("InitializeLogger"), 2) << ReadFileBytes(trace);
    EXPECT_GE(lines("InternalExceptNotify"), 1) << ReadFileBytes(trace);
}

TEST(Activation, AProgramWithoutItsContainerKeepsItsHandlers) {
    const TRun run = RunProgram(PLAIN_PROGRAM, {"nothing"});
    EXPECT_EQ(run.out, "not activated\n");
}

TEST(Activation, AFrozenMainWindowGivesOneReportOfTheMainThread) {
    const TRun frozen = RunProgram(GUI_PROGRAM, {"freeze", "1500"});
    EXPECT_TRUE(frozen.Exited(0)) << frozen.out;
    ASSERT_EQ(frozen.reports.size(), 1u) << frozen.out;
    const std::string& r = frozen.reports[0];
    EXPECT_TRUE(HasItem(r, "2.4", "EFrozenApplication")) << r;
    EXPECT_TRUE(HasItem(r, "2.5", "The application seems to be frozen.")) << r;
    // The main thread's stack, not the watchdog's.
    EXPECT_NE(r.find("|Freeze "), std::string::npos) << r;
    EXPECT_EQ(r.find("FreezeExecute"), std::string::npos) << r;

    const TRun brief = RunProgram(GUI_PROGRAM, {"freeze", "300"});
    EXPECT_TRUE(brief.Exited(0));
    EXPECT_TRUE(brief.reports.empty());
}

// Options that mail by SMTP to a local server: the report of an unhandled
// exception arrives with the log's copy and a screenshot that decodes, and
// nothing of them stays in the temporary folder.
TEST(Activation, AnUnhandledThrowIsMailedWithTheScreenshot) {
    test::TSocketPeer server(SMTP_PEER_SCRIPT, "smtp", "{}");
    const test::TempDir temporary{"mail-temporary"};
    const TRun run = RunProgram(GUI_PROGRAM, {"mail", std::to_string(server.Port())}, 0, "",
                                {"TMPDIR=" + temporary.path()});
    EXPECT_TRUE(run.Exited(1)) << run.status;
    ASSERT_EQ(run.reports.size(), 1u) << run.out;
    const std::vector<test::TReceived> got = test::ReceivedMail(server);
    ASSERT_EQ(got.size(), 1u) << server.Log();
    const test::TReceived& m = got[0];
    EXPECT_EQ(m.Defects, 0);
    EXPECT_EQ(m.From, "crash@menvaro.local");
    EXPECT_EQ(m.Rcpt, std::vector<std::string>{"support@menvaro.test"});
    EXPECT_EQ(m.Headers.at("Subject"), "Pelgrane error report");
    EXPECT_EQ(m.Text.substr(0, 16), "An error report.");
    ASSERT_EQ(m.Attachments.size(), 2u);
    EXPECT_EQ(m.Attachments[0].Name, "exception_log_activation_gui.elf");
    const std::string& log = m.Attachments[0].Data;
    EXPECT_TRUE(HasItem(log, "2.4", "EConvertError")) << log;
    EXPECT_TRUE(HasItem(log, "2.5", "Bad number 9.")) << log;
    EXPECT_EQ(m.Attachments[1].Name, "Screenshot.png");
    EXPECT_EQ(m.Attachments[1].Type, "image/png");
    const test::TempDir dir{"mailed"};
    const std::string png = dir.Write("Screenshot.png", m.Attachments[1].Data);
    test::PngImage image;
    ASSERT_TRUE(test::ReadPngFile(png, image));
    // The desktop holds the program's window at (10, 10, 200, 100).
    EXPECT_GE(image.w, 200);
    EXPECT_GE(image.h, 100);
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

// The last bytes of a program's container spoilt: start-up, which reads
// only its head with the options, does not see it.
void DamageTheContainersTail(const std::string& program) {
    const TElfFile file(program);
    const TElfSection* section = file.FindSection(kOstrelSectionName);
    ASSERT_TRUE(section);
    ASSERT_GT(section->Size, std::uint64_t{128} << 10);
    std::string bytes = ReadFileBytes(program);
    for (std::uint64_t i = section->Offset + section->Size - 6; i < section->Offset + section->Size; ++i)
        bytes[i] ^= 0x5A;
    WriteFileAtomic(program, bytes, 0755);
}

// The options of a report are chosen by what start-up knew: with the
// program's container damaged past its options, an exception raised in a
// library without one still takes the program's options (logged where
// they say, not shown), never the library's defaults (shown, and logged
// beside the library).
TEST(Activation, AReportFromALibraryTakesTheProgramsOptionsWhateverTheContainersTail) {
    const test::TempDir dir{"damaged-tail"};
    const std::string program = test::CopyProgram(CONSOLE_PROGRAM, dir.path());
    DamageTheContainersTail(program);
    const std::string besideTheLibrary = ChangeFileExt(THROW_LIBRARY, ".elf");
    DeleteFile(besideTheLibrary);
    const TRun run = RunProgram(program, {"library-throw"});
    EXPECT_TRUE(run.Exited(1)) << run.status;
    ASSERT_EQ(run.reports.size(), 1u) << run.out;
    EXPECT_TRUE(HasItem(run.reports[0], "2.5", "Thrown in the library.")) << run.reports[0];
    EXPECT_EQ(run.out.find("OstrelLog"), std::string::npos) << run.out;
    EXPECT_FALSE(FileExists(besideTheLibrary));
}

// A program file replaced while the program runs (a package upgrade)
// keeps its record: the options set while it runs, the names of its log
// and trace, and its line information.
TEST(Activation, AProgramReplacedWhileItRunsKeepsItsOptionsLogAndTrace) {
    const test::TempDir dir{"replaced"};
    const std::string program = test::CopyProgram(CONSOLE_PROGRAM, dir.path());
    const std::string replacement = test::CopyProgram(PLAIN_PROGRAM, dir.path(), "replacement");
    const TRun run = RunProgram(program, {"replaced", "DEBUG"}, 0, "", {},
                                [&] { ASSERT_TRUE(RenameFile(replacement, program)); });
    EXPECT_TRUE(run.Exited(1)) << run.status;
    ASSERT_EQ(run.reports.size(), 2u) << run.out;
    for (const std::string& r : run.reports) EXPECT_TRUE(hookfn::NamesTheThrowSite(r)) << r;
    EXPECT_EQ(run.out.find("OstrelLog"), std::string::npos) << run.out;
    EXPECT_TRUE(FileExists(ChangeFileExt(program, ".log")));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find("(deleted)"), std::string::npos) << entry.path();
}

// Where no temporary folder can be made, the report is still logged and
// mailed: without the screenshot, and with the report in the text in place
// of the log's copy.
TEST(Activation, WithoutATemporaryFolderTheReportIsStillMailed) {
    test::TSocketPeer server(SMTP_PEER_SCRIPT, "smtp", "{}");
    const test::TempDir temporary{"mail-no-temporary"};
    const TRun run = RunProgram(GUI_PROGRAM, {"mail", std::to_string(server.Port())}, 0, "",
                                {"TMPDIR=" + temporary.path() + "missing"});
    EXPECT_TRUE(run.Exited(1)) << run.status;
    ASSERT_EQ(run.reports.size(), 1u) << run.out;
    const std::vector<test::TReceived> got = test::ReceivedMail(server);
    ASSERT_EQ(got.size(), 1u) << server.Log();
    EXPECT_TRUE(got[0].Attachments.empty());
    EXPECT_EQ(got[0].Text.substr(0, 16), "An error report.");
    EXPECT_TRUE(HasItem(got[0].Text, "2.5", "Bad number 9.")) << got[0].Text;
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

// A report of a fatal signal that is given up for making no progress
// leaves nothing in the temporary folder: the signal's handler clears it.
TEST(Activation, AReportGivenUpLeavesNoTemporaryFiles) {
    const test::TempDir temporary{"stalled-temporary"};
    const TRun run = RunProgram(CONSOLE_PROGRAM, {"stall"}, 0, "", {"TMPDIR=" + temporary.path()});
    EXPECT_TRUE(EndedByFault(run, SIGSEGV)) << run.status;
    ASSERT_EQ(run.reports.size(), 1u) << run.out;
    ExpectSignalReport(run.reports[0], "EAccessViolation");
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

// A time-out of 0 or less turns the watchdog off; a new time-out given to
// the running watchdog is the one it waits for.
TEST(Activation, TheWatchdogFollowsItsTimeOutAsItChanges) {
    for (const char* timeout : {"0", "-1"}) {
        const TRun off = RunProgram(GUI_PROGRAM, {"freeze", "1500", timeout});
        EXPECT_TRUE(off.Exited(0)) << off.out;
        EXPECT_TRUE(off.reports.empty()) << timeout << ": " << off.reports.size();
    }
    const TRun retimed = RunProgram(GUI_PROGRAM, {"retime", "1500"});
    EXPECT_TRUE(retimed.Exited(0)) << retimed.status;
    ASSERT_EQ(retimed.reports.size(), 1u) << retimed.out;
    EXPECT_TRUE(HasItem(retimed.reports[0], "2.4", "EFrozenApplication")) << retimed.reports[0];
}

// Switched off (Active false) the logger reports nothing on any road, and
// the program ends as it would without it: by the signal, or through abort
// for what reaches terminate.
TEST(Activation, ASwitchedOffLoggerReportsNothingOnAnyRoad) {
    struct Case {
        std::vector<std::string> args;
        int signal;  // sent from outside once the program is ready; 0: none
        int endsBy;  // the signal it ends by; 0: exit status 0
    };
    const Case cases[] = {
        {{"inactive", "segv"}, 0, SIGSEGV},
        {{"inactive", "abort"}, 0, SIGABRT},
        {{"inactive", "wait"}, SIGBUS, SIGBUS},
        {{"inactive", "throw"}, 0, SIGABRT},
        {{"inactive", "terminate"}, 0, SIGABRT},
        {{"inactive", "freeze", "1500"}, 0, 0},
    };
    for (const Case& c : cases) {
        const TRun run = RunProgram(GUI_PROGRAM, c.args, c.signal);
        const std::string what = c.args[1];
        if (c.endsBy)
            EXPECT_TRUE(EndedByFault(run, c.endsBy)) << what << ": " << run.status;
        else
            EXPECT_TRUE(run.Exited(0)) << what << ": " << run.out;
        EXPECT_TRUE(run.reports.empty()) << what << ": " << (run.reports.empty() ? "" : run.reports[0]);
    }
}
