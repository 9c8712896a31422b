/*
 * Tests the trace: TraceCall records a line of a name, an indent, a time and its arguments
 * formatted by their type, and TraceLines returns what was recorded, with Masked replacing the
 * time by "TIME" so lines compare exactly. The fixture re-initialises the trace without switches
 * and enables it, so each test starts with no lines. The switch tests copy a probe program into a
 * temp folder of its own, run it with command-line switches and PROBE_MODE in its environment, and
 * read the probe.log written next to the copy.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "ExceptionLog.h"
#include "base/Files.h"
#include "base/FormatSettings.h"
#include "base/Strings.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/TempDir.h"

using namespace menvaro;

namespace {

// The time of a line as "TIME".
std::string Masked(const std::string& line) {
    // Matches the two-digit fields of a trace time; static so the pattern is compiled once.
    static const std::regex time(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)");
    return std::regex_replace(line, time, "TIME");
}

std::vector<std::string> MaskedLines() {
    std::vector<std::string> lines;
    for (const std::string& l : TraceLines()) lines.push_back(Masked(l));
    return lines;
}

class Trace : public ::testing::Test {
protected:
    // On, but never written: the switches of the test's command line do not ask for the file.
    void SetUp() override {
        InitializeTrace({});
        EnableTrace();
    }
    void TearDown() override { InitializeTrace({}); }
};

}  // namespace

// Each case traces one call and checks its formatting: booleans as True and False, strings quoted,
// a null char pointer as '', nullptr as nil, a raw pointer as $ with 16 hex digits, an object
// pointer by its class name, and Masked arguments as '***'.
TEST_F(Trace, ArgumentsArePrintedByTheirType) {
    TOwned<TOstrelModuleOptions> options(Create<TOstrelModuleOptions>("", false));
    const TOstrelModuleOptions* none = nullptr;
    // The currency cases depend on this symbol; the default format settings are restored at the
    // end. The cases show Currency scaled by 10000: 12345678 gives ¥1,234.57 and -5000 gives
    // -¥0.50.
    FormatSettings().CurrencyString = "¥";
    struct Case {
        std::function<void()> call;
        const char* line;
    } cases[] = {
        {[] { TraceCall("N"); }, "N  TIME"},
        {[] { TraceCall("N", {42}); }, "N  TIME(42)"},
        {[] {
             TraceCall("N", {-7, 3000000000u});
         },
         "N  TIME(-7, 3000000000)"},
        {[] {
             TraceCall("N", {true, false});
         },
         "N  TIME(True, False)"},
        {[] { TraceCall("N", {'x'}); }, "N  TIME(x)"},
        {[] {
             TraceCall("N", {1.5, 0.1});
         },
         "N  TIME(1.5, 0.1)"},
        {[] { TraceCall("N", {std::string()}); }, "N  TIME('')"},
        {[] {
             TraceCall("N", {"c text", std::string("long text")});
         },
         "N  TIME('c text', 'long text')"},
        {[] { TraceCall("N", {static_cast<const char*>(nullptr)}); }, "N  TIME('')"},
        {[] { TraceCall("N", {nullptr}); }, "N  TIME(nil)"},
        {[&] { TraceCall("N", {reinterpret_cast<int*>(0x1234ABCDu)}); }, "N  TIME($000000001234ABCD)"},
        {[&] {
             TraceCall("N", {options.get(), none});
         },
         "N  TIME(TOstrelModuleOptions, nil)"},
        {[] { TraceCall("N", {TTraceArg::Currency(12345678)}); }, "N  TIME(¥1,234.57)"},
        {[] { TraceCall("N", {TTraceArg::Currency(-5000)}); }, "N  TIME(-¥0.50)"},
        {[] {
             TraceCall("SendEmailBySmtp", {"mx", TTraceArg::Masked(), TTraceArg::Masked()});
         },
         "SendEmailBySmtp  TIME('mx', '***', '***')"},
        {[] { TraceCall("N", {TTraceArg::Unknown()}); }, "N  TIME(Unknown)"},
    };
    for (const Case& c : cases) {
        // Re-initialising clears the previous case's line, so exactly one line is expected.
        InitializeTrace({});
        EnableTrace();
        c.call();
        EXPECT_EQ(MaskedLines(), std::vector<std::string>{c.line});
    }
    FormatSettings() = TFormatSettings();
}

// The third argument changes the indent, which stands between the name's two spaces and the time:
// a positive change applies after its line, a negative one before. Outer is at 0 and sets 2, Inner
// at 2 sets 4, Note at 4, Inner= returns to 2, Outer= to 0, and After would be -2 but stays 0.
TEST_F(Trace, AnOperationsLinesStandAtTheOuterLevel) {
    TraceCall("Outer", {1}, 2);
    TraceCall("Inner", {}, 2);
    TraceCall("Note");
    TraceCall("Inner=", {true}, -2);
    TraceCall("Outer=", {false}, -2);
    TraceCall("After", {}, -2);  // the indent never goes below none
    TraceCall("Last");
    EXPECT_EQ(MaskedLines(), (std::vector<std::string>{
                                 "Outer  TIME(1)",
                                 "Inner    TIME",
                                 "Note      TIME",
                                 "Inner=    TIME(True)",
                                 "Outer=  TIME(False)",
                                 "After  TIME",
                                 "Last  TIME",
                             }));
    const std::vector<std::string> raw = TraceLines();
    // Unmasked, the time follows the name and its spaces directly, and the arguments follow the
    // time in parentheses.
    EXPECT_TRUE(std::regex_match(raw[0], std::regex(R"(Outer  \d\d/\d\d/\d\d \d\d:\d\d:\d\d\(1\))")));
}

TEST_F(Trace, NothingIsKeptWhileTheTraceIsOff) {
    // "x" is not a debug switch, so the trace stays off; the call is dropped together with its
    // indent change.
    InitializeTrace({"x"});
    EXPECT_FALSE(IsTraceEnabled());
    TraceCall("Lost", {1}, 2);
    EXPECT_TRUE(TraceLines().empty());
    EnableTrace();
    TraceCall("Kept");
    EXPECT_EQ(MaskedLines(), std::vector<std::string>{"Kept  TIME"});  // the lost +2 left no indent
    EXPECT_FALSE(InsideDevelopmentEnvironment());
}

// The switches and the file, in a program copied into a folder of its own.
namespace {

struct ProbeRun {
    test::TChildResult result;
    bool hasFile = false;
    std::vector<std::string> lines;  // of the file, times masked
};

// The probe runs as a copy in a fresh folder so its probe.log cannot collide with another run;
// `prepare` can put things into the folder first.
ProbeRun RunTraceProbe(const std::string& mode, const std::vector<std::string>& args,
                       const std::function<void(const std::string& dir)>& prepare = nullptr) {
    test::TempDir dir("trace");
    const std::string copy = test::CopyProgram(PROBE_GUI, dir.path(), "probe");
    if (prepare) prepare(dir.path());
    ProbeRun run;
    run.result = test::RunChild(copy, {.args = args, .env = {"PROBE_MODE=" + mode}});
    const std::string log = dir.path() + "probe.log";
    run.hasFile = FileExists(log);
    if (run.hasFile) {
        const std::string text = ReadFileBytes(log);
        // The file is either empty or its lines each end in CRLF.
        EXPECT_TRUE(text.empty() || EndsText("\r\n", text));
        for (const std::string& l : SplitString(text, '\n'))
            if (!l.empty()) run.lines.push_back(Masked(l.substr(0, l.size() - (l.back() == '\r'))));
    }
    return run;
}

const std::vector<std::string> kProbeLines = {
    "Probe.Run  TIME('x')",
    "Probe.Step    TIME(1, True)",
    "Probe.Run=  TIME(False)",
};

}  // namespace

// Only the last argument counts, in any letter case and anywhere inside it ("--debug-run");
// "debug" alone writes the file only at shut-down, so the probe sees 0 lines during the run, while
// "save" with it writes each line as it is made, giving 1, 2 and 3.
TEST(TraceSwitches, TheLastParameterDecides) {
    struct Case {
        std::vector<std::string> args;
        bool file;
        const char* counts;  // lines in the file after each of the probe's three lines
    } cases[] = {
        {{}, false, "0 0 0"},
        {{"debug"}, true, "0 0 0"},  // written at shut-down
        {{"run", "/x", "DeBuG"}, true, "0 0 0"},
        {{"--debug-run"}, true, "0 0 0"},  // "contains"
        {{"DEBUG", "x"}, false, "0 0 0"},  // not the last
        {{"SAVE"}, false, "0 0 0"},        // SAVE alone turns nothing on
        {{"debug,save"}, true, "1 2 3"},   // every line as it is made
    };
    for (const Case& c : cases) {
        // Labels the failure messages with the argument that decides.
        const std::string what = c.args.empty() ? "(none)" : c.args.back();
        const ProbeRun run = RunTraceProbe("trace", c.args);
        EXPECT_EQ(run.result.status, 0) << what << run.result.err;
        EXPECT_EQ(run.hasFile, c.file) << what;
        if (c.file) {
            EXPECT_EQ(run.lines, kProbeLines) << what;
        }
        // The probe prints how many lines the file held after each of its three trace calls.
        EXPECT_NE(run.result.out.find(std::string("lines in file: ") + c.counts + "\n"), std::string::npos)
            << what << ": " << run.result.out;
    }
}

TEST(TraceSwitches, EachLineIsAppendedNotTheWholeFileRewritten) {
    // "DEBUGSAVE" asks for both; the probe reports whether the file stayed the same file across
    // its writes.
    const ProbeRun run = RunTraceProbe("trace", {"x", "DEBUGSAVE"});
    EXPECT_NE(run.result.out.find("same file: yes"), std::string::npos) << run.result.out;
    EXPECT_EQ(run.lines, kProbeLines);  // and shut-down leaves it whole
}

TEST(TraceSwitches, AKeptTraceIsWrittenOnlyByTheInternalErrorReport) {
    // As with a debugger attached: the trace is on, but SaveTrace writes
    // nothing without "DEBUG"; SaveTraceNow does.
    const ProbeRun run = RunTraceProbe("enable", {"save"});
    EXPECT_EQ(run.result.out, "after SaveTrace: none\nafter SaveTraceNow: file\n");
    EXPECT_EQ(run.lines, std::vector<std::string>{"Probe.Enabled  TIME"});
}

TEST(TraceSwitches, AFileThatCannotBeWrittenDisturbsNothing) {
    // A folder stands where the file would go.
    const ProbeRun run = RunTraceProbe("trace", {"debug save"},
                                       [](const std::string& dir) { ASSERT_TRUE(CreateDir(dir + "probe.log")); });
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_NE(run.result.out.find("lines in file: 0 0 0"), std::string::npos) << run.result.out;
    EXPECT_EQ(run.result.err, "");
}
