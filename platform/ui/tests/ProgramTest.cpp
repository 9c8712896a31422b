// The probe program run as a user would: no display, and UI scripts.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "base/Files.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/TempDir.h"

namespace menvaro {
namespace {

// Each test gets its own temporary directory, dir_, for scripts, screenshots and captured output.
class Program : public ::testing::Test {
protected:
    // Without a display; `script` (when given) run headless.
    static test::TChildResult RunProbe(const std::string& script = "") {
        // The four bare names come first, and the two assignments are appended after them only
        // when a script is given; a run without a script is the case the first test expects to end
        // with status 2.
        std::vector<std::string> env{"DISPLAY", "WAYLAND_DISPLAY", "MENVARO_UI", "MENVARO_UI_SCRIPT"};
        if (!script.empty()) env.insert(env.end(), {"MENVARO_UI=headless", "MENVARO_UI_SCRIPT=" + script});
        return test::RunChild(MENVARO_UI_PROBE, {.env = env});
    }
    std::string WriteScript(const std::string& name, const std::string& text) const { return dir_.Write(name, text); }

    test::TempDir dir_{"probe"};
};

TEST_F(Program, WithoutADisplayOrAChoiceItSaysSoAndStops) {
    test::TChildResult r = RunProbe();
    // Status 2 is the refusal to start, and the message must point to MENVARO_UI=headless as the
    // way to run without a display.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("MENVARO_UI=headless"), std::string::npos) << r.err;
}

TEST_F(Program, ScriptRunsToTheEndAndClosesTheProgram) {
    // The screenshot goes into the temporary directory so its existence can be checked after the
    // probe has exited.
    std::string shot = dir_.path() + "probe_shot.png";
    std::string script = WriteScript("probe_ok.txt",
                                     "type Edit1 \"数据\"\n"
                                     "expect Edit1 text \"数据\"\n"
                                     "press Alt+O\n"
                                     "screenshot TestForm \"" +
                                         shot +
                                         "\"\n"
                                         "close TestForm\n");
    test::TChildResult r = RunProbe(script);
    // Status 0 means every script line ran and the final close ended the program; the error output
    // is printed on failure.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(FileExists(shot));
}

TEST_F(Program, AFailedExpectationStopsWithTheLine) {
    std::string script = WriteScript("probe_bad.txt", "click btnOk\nexpect Edit1 enabled false\nclose TestForm\n");
    test::TChildResult r = RunProbe(script);
    // Status 3 marks a failed expectation; the message names the script path and the 1-based line,
    // here 2 for the expect line, with the wanted and found values quoted.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "ui script: " + script + ":2: expected Edit1 enabled \"false\", found \"true\"\n");
}

// A shutdown, a logout (SIGTERM) or Ctrl+C (SIGINT) ends a program waiting
// for input as closing its main window does, under either backend.
TEST_F(Program, SigtermAndSigintEndItAsClosingItsWindowDoes) {
    for (const test::TEndCase& c : test::kEndCases) {
        test::TChildProgram probe(
            MENVARO_UI_PROBE,
            {.env = {std::string("MENVARO_UI=") + c.backend, "SDL_VIDEODRIVER=offscreen", "MENVARO_UI_SCRIPT="},
             .output = dir_.path() + "probe_out.txt"});
        // A signal sent before the probe installs its handlers would meet the default action of
        // SIGTERM or SIGINT, which ends the process without a normal exit, so the test first waits
        // until both are caught.
        ASSERT_TRUE(probe.WaitFor([&] { return probe.Catches(SIGTERM) && probe.Catches(SIGINT); }))
            << test::EndCaseName(c);
        probe.Send(c.signal);
        EXPECT_EQ(probe.Wait(), 0) << test::EndCaseName(c) << ": " << ReadFileBytes(dir_.path() + "probe_out.txt");
    }
}

// Started to ignore SIGINT (a background job of a shell), it goes on ignoring it.
TEST_F(Program, ASignalItWasStartedToIgnoreStaysIgnored) {
    // trap '' INT makes the shell ignore SIGINT, and exec keeps an ignored signal ignored in the
    // program it starts.
    test::TChildProgram probe("/bin/sh", {.args = {"-c", std::string("trap '' INT; exec ") + MENVARO_UI_PROBE},
                                          .env = {"MENVARO_UI=headless", "MENVARO_UI_SCRIPT="},
                                          .output = dir_.path() + "probe_out.txt"});
    // Catching SIGTERM shows that the probe has finished setting up its handlers, so the SIGINT
    // checks that follow see its settled state.
    ASSERT_TRUE(probe.WaitFor([&] { return probe.Catches(SIGTERM); }));
    EXPECT_TRUE(probe.Ignores(SIGINT));
    EXPECT_FALSE(probe.Catches(SIGINT));
    // SIGTERM still ends the probe with status 0, as closing its window would.
    probe.Send(SIGTERM);
    EXPECT_EQ(probe.Wait(), 0);
}

}  // namespace
}  // namespace menvaro
