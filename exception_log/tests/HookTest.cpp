// The hooks, the pipeline and the notification, in a program built like
// Pelgrane that installs the logger: which exceptions become reports in its
// log, with the throw site's procedure and line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExceptionLog.h"
#include "HookFunctions.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/TempDir.h"
#include "base/Files.h"

using namespace menvaro;

namespace {

// Adds to the child's result the reports read from its log. The list is empty when the child wrote
// no log file, because LogReports returns none for a missing file.
struct TRun : test::TChildResult {
    std::vector<std::string> reports;
};

// Runs HOOK_PROGRAM with `mode` as its only argument. HOOK_LOG_DIR names a fresh temporary folder
// for the log, and MENVARO_UI=headless is set. The log is then looked for there, under the
// program's file name with ".elf" added.
TRun RunProgram(const std::string& mode) {
    const test::TempDir dir{"hooks"};
    // The empty second initializer leaves `reports` empty until the log is read below.
    TRun run{test::RunChild(HOOK_PROGRAM, {.args = {mode}, .env = {"HOOK_LOG_DIR=" + dir.path(), "MENVARO_UI=headless"}}),
             {}};
    // The log is read here, while `dir` is still in scope, so the reports come from this run's
    // folder only.
    run.reports = hookfn::LogReports(dir.path() + ExtractFileName(HOOK_PROGRAM) + ".elf");
    return run;
}

}  // namespace

TEST(Hooks, AThrowThatReachesTheApplicationsHandlerGivesOneReportOfItsSite) {
    const TRun run = RunProgram("handler");
    EXPECT_TRUE(run.Exited(0)) << run.out;
    // This is an ASSERT so that the test stops before `reports[0]` is read when there is no
    // report.
    ASSERT_EQ(run.reports.size(), 1u) << run.out;
    const std::string& r = run.reports[0];
    // rfind with position 0 only matches at the start, so this checks that the report begins with
    // the header line.
    EXPECT_EQ(r.rfind("OstrelLog 4.5.4\r\n", 0), 0u);
    EXPECT_NE(r.find(": EConvertError\r\n"), std::string::npos) << r;
    EXPECT_NE(r.find(": Bad number 1.\r\n"), std::string::npos) << r;
    EXPECT_TRUE(hookfn::NamesTheThrowSite(r)) << r;
    // The address item is the throw's call, in the program.
    EXPECT_NE(r.find("exception_log_hook_program\r\n"), std::string::npos) << r;
}

TEST(Hooks, WhatTheProgramHandlesOrAbortsGivesNoReport) {
    // Both modes must end with exit status 0 and leave no log, so `reports` is empty.
    for (const char* mode : {"handled", "abort"}) {
        const TRun run = RunProgram(mode);
        EXPECT_TRUE(run.Exited(0)) << mode << run.out;
        EXPECT_TRUE(run.reports.empty()) << mode;
    }
}

TEST(Hooks, ARethrownExceptionKeepsTheRecordOfItsThrow) {
    const TRun run = RunProgram("rethrow");
    ASSERT_EQ(run.reports.size(), 1u) << run.out;
    EXPECT_TRUE(hookfn::NamesTheThrowSite(run.reports[0])) << run.reports[0];
    EXPECT_NE(run.reports[0].find(": Bad number 8.\r\n"), std::string::npos);
}

TEST(Hooks, AThrowEscapingAThreadIsReportedAndTheProcessGoesOn) {
    const TRun run = RunProgram("thread");
    EXPECT_TRUE(run.Exited(0));
    EXPECT_NE(run.out.find("after the thread"), std::string::npos);
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_TRUE(hookfn::NamesTheThrowSite(run.reports[0])) << run.reports[0];
}

TEST(Hooks, ThreadExitAndCancellationStillWork) {
    const TRun run = RunProgram("exit");
    EXPECT_TRUE(run.Exited(0));
    // The child prints this exact line only when thread exit gave 7 and cancellation went through.
    // The hooks must not turn either of them into a report.
    EXPECT_EQ(run.out, "exited 7 cancelled 1\n");
    EXPECT_TRUE(run.reports.empty());
}

TEST(Hooks, TwoThreadsThrowingAtOnceGiveTwoWholeReports) {
    const TRun run = RunProgram("two");
    EXPECT_TRUE(run.Exited(0));
    ASSERT_EQ(run.reports.size(), 2u);
    std::string messages;
    for (const std::string& r : run.reports) {
        EXPECT_TRUE(hookfn::NamesTheThrowSite(r)) << r;
        EXPECT_NE(r.find("Modules Information:"), std::string::npos);
        if (r.find(": Bad number 4.\r\n") != std::string::npos) messages += "4";
        if (r.find(": Bad number 5.\r\n") != std::string::npos) messages += "5";
    }
    // The two threads may finish in either order, so "45" and "54" both pass. Two reports carrying
    // the same message would give "44" or "55" and fail.
    EXPECT_TRUE(messages == "45" || messages == "54") << messages;
}

TEST(Hooks, AnExceptionRaisedInsideTheReportIsNotReportedAgain) {
    const TRun run = RunProgram("nested");
    EXPECT_TRUE(run.Exited(0));
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_NE(run.reports[0].find(": Bad number 7.\r\n"), std::string::npos);
}

TEST(Hooks, WhileTheReportIsBuiltAClickBeepsAKeyGoesAndACloseStays) {
    const TRun run = RunProgram("pump");
    EXPECT_TRUE(run.Exited(0));
    // This is the child's own account of what reached it while the report was being built: one
    // click beep, one close kept, and no key.
    EXPECT_EQ(run.out, "beeps 1 close 1 key 0\n");
    EXPECT_EQ(run.reports.size(), 1u);
}
