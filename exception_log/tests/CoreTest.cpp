/*
 * Unit tests of the logger's core, run in the test process and in child probe programs: module
 * lookup, shared blocks between modules, the exception and options blocks published through them,
 * warnings and the trace, the web error page and CGI output, host kind, restart, tracer detection
 * and event dispatch. Shared blocks are keyed by a module handle and a name, so each test uses its
 * own handle or name or releases its blocks before the next opens the same one. The trace and the
 * event handlers are process state, and the tests that touch them reset both before they end so
 * that later tests start clean.
 */
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Bytes.h"
#include "EConsts.h"
#include "ExceptionLog.h"
#include "base/Files.h"
#include "base/Streams.h"
#include "base/Strings.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/TempDir.h"

using namespace menvaro;

namespace {

using test::Hex;

// Gives n as four bytes, lowest first, to compare with a block's size header; for example, n =
// 0x105 gives 05 01 00 00.
std::string Le32(std::size_t n) {
    std::string b;
    for (int i = 0; i < 4; ++i) b += static_cast<char>((n >> (8 * i)) & 0xFF);
    return b;
}

// A module handle no module has, for blocks of "another module".
constexpr std::uintptr_t kOtherModule = 0x7A0000;

}  // namespace

// Checks that the program's own module can be looked up by its full path and by its bare file
// name; an unknown path and the empty name both give handle 0.
TEST(Modules, TheLoggersModuleIsThisProgram) {
    const std::uintptr_t self = LoggerModuleHandle();
    ASSERT_NE(self, 0u);
    EXPECT_EQ(ModuleFileName(self), ProgramPath());
    EXPECT_EQ(ProgramPath(), ExeName());
    EXPECT_EQ(ModuleHandleOf(ProgramPath()), self);
    EXPECT_EQ(ModuleHandleOf(ExtractFileName(ProgramPath())), self);
    EXPECT_NE(ModuleHandleOf("libc.so.6"), 0u);
    EXPECT_EQ(ModuleHandleOf("/no/such/module.so"), 0u);
    EXPECT_EQ(ModuleHandleOf(""), 0u);
    EXPECT_EQ(ModuleFileName(kOtherModule), "");
    EXPECT_FALSE(UsesRuntimePackages());  // the class library is linked in
    int local = 0;
    // The stack grows downward, so its base lies above any local of a running function.
    EXPECT_GT(StackBase(), reinterpret_cast<std::uintptr_t>(&local));
    // For these numbers the result is the base, plus 0x1000, plus the offset: 0x400000 + 0x1000 +
    // 0x10.
    EXPECT_EQ(CodeAddress(0x400000, 0x10), 0x401010u);
    EXPECT_EQ(FileSizeOf(ProgramPath()), static_cast<std::uint32_t>(FileSize(ProgramPath())));
    EXPECT_EQ(FileSizeOf("/no/such/file"), 0u);
    // A folder is not counted as a file and gives size 0, as a missing file does.
    EXPECT_EQ(FileSizeOf("/"), 0u);
}

TEST(SharedBlocks, ABlockHoldsItsTotalSizeThenThePayload) {
    // The first value appears as eight hex digits and the module handle as sixteen, followed by
    // the name.
    EXPECT_EQ(SharedBlockName(0x1234, 0x400000, "EXCEPT"), "000012340000000000400000EXCEPT");
    {
        TSharedBlock made = CreateSharedBlock(kOtherModule, "MODULE", 1);
        ASSERT_TRUE(made);
        // The header is the total size, 5 (four header bytes plus one payload byte), stored lowest
        // byte first, followed by a payload that starts at zero.
        EXPECT_EQ(Hex(made.Bytes()), "05 00 00 00 00");
        // Opened by another module with size 0, or with another size: the size it has.
        TSharedBlock opened = CreateSharedBlock(kOtherModule, "MODULE", 0);
        // Asking for 100 bytes of a block that already exists opens it at its existing payload
        // size of 1.
        TSharedBlock larger = CreateSharedBlock(kOtherModule, "MODULE", 100);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened.PayloadSize(), 1u);
        EXPECT_EQ(larger.PayloadSize(), 1u);
        EXPECT_TRUE(opened.Write(0, "\x01"));
        // The write made through the second handle is seen through the first, so both map the same
        // memory.
        EXPECT_EQ(Hex(made.Bytes()), "05 00 00 00 01");
        // Writes stay inside the payload.
        EXPECT_FALSE(larger.Write(0, "ab"));
        // Offset 2 lies past the one-byte payload, so even an empty write there is refused.
        EXPECT_FALSE(larger.Write(2, ""));
        EXPECT_EQ(Hex(made.Payload()), "01");
        // The block lives while a handle is open.
        made.Release();
        ReleaseSharedBlock(opened);
        // The block is still open through the handle named larger, so it can be opened again here.
        EXPECT_TRUE(CreateSharedBlock(kOtherModule, "MODULE", 0));
    }
    // Opening one that was never made (or is gone) gives nothing, and leaves nothing.
    EXPECT_FALSE(CreateSharedBlock(kOtherModule, "MODULE", 0));
    EXPECT_FALSE(CreateSharedBlock(kOtherModule, "NEVER", 0));
    EXPECT_FALSE(CreateSharedBlock(kOtherModule, "NEVER", 0));
    EXPECT_FALSE(CreateSharedBlock(kOtherModule, "HUGE", 0x7FFFFFFF));
}

TEST(SharedBlocks, ThisModulesExceptionIsPublishedForTheOthers) {
    struct Case {
        std::exception_ptr exception;
        const char* className;
        const char* message;
    } cases[] = {
        {std::make_exception_ptr(EConvertError("'x' is not a valid integer value")), "EConvertError",
         "'x' is not a valid integer value"},
        {std::make_exception_ptr(std::runtime_error("disk full\r\n")), "runtime_error", "disk full"},
        {std::make_exception_ptr(42), "int", "Unknown error message."},
        {nullptr, "Unknown exception type.", "Unknown error message."},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(PublishExceptionBlock(c.exception));
        TSharedBlock block = CreateSharedBlock(LoggerModuleHandle(), "EXCEPT", 0);
        ASSERT_TRUE(block);
        // Expected layout: a flag byte of 1, then the class name and then the message, each in
        // StoredString form.
        const std::string payload = std::string(1, '\1') + StoredString(c.className) + StoredString(c.message);
        // The header counts its own four bytes as well as the payload.
        EXPECT_EQ(block.Bytes().substr(0, 4), Le32(payload.size() + 4));
        EXPECT_EQ(block.Payload(), payload) << c.className;
        TExceptionBlock read;
        ASSERT_TRUE(ReadExceptionBlock(LoggerModuleHandle(), read));
        EXPECT_TRUE(read.Flag);
        EXPECT_EQ(read.ClassName, c.className);
        EXPECT_EQ(read.Message, c.message);
    }
    // After the last case the payload starts with flag 01, then 17 00 00 00, which is 23, the
    // length of "Unknown exception type.", then its first letter U.
    EXPECT_EQ(Hex(CreateSharedBlock(LoggerModuleHandle(), "EXCEPT", 0).Payload().substr(0, 6)), "01 17 00 00 00 55");

    // Another module's block that lies about its lengths is not read past its end.
    TSharedBlock other = CreateSharedBlock(kOtherModule, "EXCEPT", 9);
    // Flag 1, then a class-name length of E8 03 00 00 (1000), then three letters: only 8 bytes are
    // written into a 9-byte payload, far short of 1000.
    ASSERT_TRUE(other.Write(0, std::string("\x01\xE8\x03\x00\x00"
                                           "abc",
                                           8)));
    TExceptionBlock read;
    ClearWarning();
    EXPECT_FALSE(ReadExceptionBlock(kOtherModule, read));
    EXPECT_EQ(LastWarningMessage(),
              "The published exception is damaged: the length of the class name (1000 bytes at byte 1) runs past "
              "the end.");
    // No block was ever made for this handle, so the read fails.
    EXPECT_FALSE(ReadExceptionBlock(kOtherModule + 1, read));  // none at all
    ClearWarning();
}

TEST(SharedBlocks, ModuleOptionsArePublishedAsFlagAndStream) {
    TOwned<TOstrelModuleOptions> options(Create<TOstrelModuleOptions>("", false));
    options->SetMailTo("support@example.org");
    options->SetSendMode(2);
    ASSERT_TRUE(PublishModuleBlock(*options));
    TMemoryStream stream;
    options->SaveToStream(stream);
    const TSharedBlock block = CreateSharedBlock(LoggerModuleHandle(), "MODULE", 0);
    // The options block holds a flag byte of 1 followed by exactly the bytes that SaveToStream
    // writes.
    EXPECT_EQ(block.Payload(), "\x01" + stream.Bytes());
    EXPECT_EQ(block.PayloadSize(), 1 + stream.Bytes().size());

    TOwned<TOstrelModuleOptions> read(Create<TOstrelModuleOptions>("", false));
    ASSERT_TRUE(ReadModuleBlock(LoggerModuleHandle(), *read));
    EXPECT_EQ(read->MailTo(), "support@example.org");
    EXPECT_EQ(read->SendMode(), 2);
    // A block whose flag is 0 (made at start-up, nothing published yet), or none.
    TSharedBlock idle = CreateSharedBlock(kOtherModule, "MODULE", 1);
    EXPECT_FALSE(ReadModuleBlock(kOtherModule, *read));
    EXPECT_FALSE(ReadModuleBlock(kOtherModule + 1, *read));
}

TEST(Warnings, TheLastWarningIsRecordedAndTraced) {
    InitializeTrace({});
    EnableTrace();
    ReportWarning(eeLogError, "disk full");
    EXPECT_EQ(LastWarningCode(), eeLogError);
    EXPECT_EQ(LastWarningMessage(), "disk full");
    ASSERT_EQ(TraceLines().size(), 1u);
    // rfind with position 0 only tests for a prefix, so whatever the line carries after the two
    // spaces is not checked.
    EXPECT_EQ(TraceLines()[0].rfind("[WARNING] - Code: eeLogError - Message: \"disk full\"  ", 0), 0u)
        << TraceLines()[0];
    try {
        throw EInOutError("cannot write");
    } catch (...) {
        ReportWarningFromException(eeShowError, "Console");
    }
    EXPECT_EQ(LastWarningCode(), eeShowError);
    EXPECT_EQ(LastWarningMessage(), "[Console] cannot write");
    try {
        throw 7;
    } catch (...) {
        ReportWarningFromException(eeEmailMAPIError, "MAPI");
    }
    // An exception that is not a class has no message of its own, so the warning names only its
    // source.
    EXPECT_EQ(LastWarningMessage(), "General 'MAPI' error.");
    ClearWarning();
    EXPECT_EQ(LastWarningCode(), eeNone);
    EXPECT_EQ(LastWarningMessage(), "");
    const char* names[] = {"eeNone",           "eeShowError",       "eeLogError",
                           "eeEmailMAPIError", "eeEmailShellError", "eeEmailSMTPError"};
    // The error codes run from 0 to eeEmailSMTPError in the same order as the names array.
    for (int i = 0; i <= eeEmailSMTPError; ++i) EXPECT_STREQ(ErrorCodeName(TOstrelLogErrorCode(i)), names[i]);
    InitializeTrace({});
}

// With the trace off, ReportInternalError writes nothing; EAbort writes nothing even with the
// trace on.
TEST(Warnings, AnInternalErrorWithTheTraceOffAsksNothing) {
    InitializeTrace({});
    try {
        throw EConvertError("bad value");
    } catch (...) {
        ReportInternalError("InternalExceptNotify.7");
    }
    EXPECT_TRUE(TraceLines().empty());
    // EAbort is no internal error at all.
    EnableTrace();
    try {
        throw EAbort();
    } catch (...) {
        ReportInternalError("InternalExceptNotify.3");
    }
    EXPECT_TRUE(TraceLines().empty());
    InitializeTrace({});
}

TEST(WebOutput, TheErrorPageEscapesTheReport) {
    // Spaces become &nbsp; and CRLF becomes <br>, so the report keeps its layout in the page.
    EXPECT_EQ(WebErrorPage("Error.", "a b\r\nc"),
              "<html><head><title>Error.</title></head><body><p><small><font face=\"Lucida Console,Courier\">"
              "a&nbsp;b<br>c</font></small></p></body></html>");
    // Angle brackets and ampersands are escaped, so report text cannot add markup to the page.
    EXPECT_EQ(WebErrorPage("Error.", "<script>alert(1)</script>&"),
              "<html><head><title>Error.</title></head><body><p><small><font face=\"Lucida Console,Courier\">"
              "&lt;script&gt;alert(1)&lt;/script&gt;&amp;</font></small></p></body></html>");
}

// Whether a program is a console program is fixed at link time; a non-empty REQUEST_METHOD makes a
// console program a CGI and a web host, while an empty value counts as unset and a GUI program
// ignores the variable.
TEST(HostKind, AConsoleProgramIsDecidedWhenItIsLinked) {
    struct Case {
        const char* program;
        const char* method;  // REQUEST_METHOD, or unset
        const char* kinds;
    } cases[] = {
        {PROBE_GUI, nullptr, "console=0 cgi=0 wincgi=0 isapi=0 intraweb=0 web=0 gui=1"},
        {PROBE_GUI, "GET", "console=0 cgi=0 wincgi=0 isapi=0 intraweb=0 web=0 gui=1"},
        {PROBE_CONSOLE, nullptr, "console=1 cgi=0 wincgi=0 isapi=0 intraweb=0 web=0 gui=0"},
        {PROBE_CONSOLE, "", "console=1 cgi=0 wincgi=0 isapi=0 intraweb=0 web=0 gui=0"},
        {PROBE_CONSOLE, "POST", "console=1 cgi=1 wincgi=0 isapi=0 intraweb=0 web=1 gui=0"},
    };
    for (const Case& c : cases) {
        // A bare name without '=' is the form used for the unset case.
        const std::string method = c.method ? std::string("REQUEST_METHOD=") + c.method : "REQUEST_METHOD";
        const test::TChildResult r = test::RunChild(c.program, {.env = {"PROBE_MODE=host", method}});
        EXPECT_EQ(r.out, std::string(c.kinds) + "\n") << c.program << " " << (c.method ? c.method : "-");
    }
}

TEST(WebOutput, ACGIProgramWritesTheStatusHeaderAndThePage) {
    const std::string page = WebErrorPage("Error.", "a b\r\n<c>");
    const test::TChildResult r = test::RunChild(PROBE_CONSOLE, {.env = {"PROBE_MODE=web", "REQUEST_METHOD=GET"}});
    // Content-Length is the exact byte size of the page that follows the blank line.
    EXPECT_EQ(r.out, "Status: 500 Error\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
                         "\r\nContent:\r\n\r\n" + page);
    EXPECT_EQ(r.err, "result=1 warning=eeNone \n");
    // No one reads: the write fails with its warning, and the program goes on.
    const test::TChildResult closed = test::RunChild(
        PROBE_CONSOLE, {.env = {"PROBE_MODE=web", "REQUEST_METHOD=GET"}, .closedStdout = true});
    EXPECT_EQ(closed.status, 0);
    EXPECT_EQ(closed.err, "result=0 warning=eeShowError CGI: Cannot write in the ouput file.\n");
    // A program with windows has no web client.
    const test::TChildResult gui = test::RunChild(PROBE_GUI, {.env = {"PROBE_MODE=web", "REQUEST_METHOD=GET"}});
    EXPECT_EQ(gui.out, "");
    EXPECT_EQ(gui.err, "result=0 warning=eeNone \n");
}

TEST(Restart, TheProgramStartsAgainInItsFolderAndThisOneEnds) {
    test::TempDir dir("restart");
    const std::string copy = test::CopyProgram(PROBE_GUI, dir.path(), "probe");
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    // The child's first run changes its folder, then restarts; its second run
    // writes into the pipe. The test starts it in the copy's folder.
    const std::string here = StartupFolder();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    test::TChildResult first;
    try {
        first = test::RunChild(
            copy, {.args = {"one", "two words", "three"},
                   .env = {"PROBE_MODE=restart", "PROBE_REPORT_FD=" + std::to_string(report[1]), "PROBE_RESTARTED"},
                   .keep = {report[1]}});
    } catch (...) {
        (void)chdir(here.c_str());
        throw;
    }
    ASSERT_EQ(chdir(here.c_str()), 0);
    // The parent closes its write end, so the read loop below sees end-of-file once the child's
    // copies of it are closed.
    close(report[1]);
    std::string said;
    char buf[1024];
    for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
    close(report[0]);
    // Status 1 is the status of the first run, which ends after starting the restarted copy.
    EXPECT_EQ(first.status, 1) << first.err;
    const std::vector<std::string> lines = SplitString(said, '\n');
    ASSERT_GE(lines.size(), 6u) << said;
    EXPECT_EQ(lines[1], "folder=" + dir.path());
    EXPECT_EQ(lines[2], "program=" + copy);
    EXPECT_EQ(lines[3], "parameters=[one][two words][three]");
    EXPECT_EQ(lines[4], "own group=yes");
    // What the program had open, and no descriptor of the logger's.
    EXPECT_EQ(lines[5].substr(6), lines[0].substr(7));
    // The pipe's write end, passed to the child through .keep, must appear in the list, with
    // spaces around it.
    EXPECT_NE(lines[0].find(" " + std::to_string(report[1]) + " "), std::string::npos) << lines[0];
}

TEST(Tracer, ATracerIsSeenInTheProcessStatus) {
    EXPECT_FALSE(IsDebuggerAttached());  // no one traces the tests
    const test::TChildResult child = test::RunChild([] {
        // The child is traced by its parent from here on.
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) return 2;
        return IsDebuggerAttached() ? 0 : 1;
    });
    ASSERT_EQ(child.signal, 0);
    // Status 2 means ptrace itself was refused, so tracing is impossible on this machine and the
    // test is skipped.
    if (child.status == 2) GTEST_SKIP() << "this machine does not allow tracing";
    EXPECT_EQ(child.status, 0);
}

TEST(Events, NoneIsSetAndOutsideAReportCallsRunHere) {
    EXPECT_FALSE(ExceptionNotifyAssigned());
    EXPECT_FALSE(CustomActionAssigned());
    EXPECT_FALSE(ErrorNotifyAssigned());
    TOstrelExceptionRecord record;
    record.ExceptionAddress = 0x401234;
    std::vector<std::string> calls;
    LoggerEvents().OnExceptionNotify = [&](const TOstrelExceptionRecord& r, bool& handle) {
        calls.push_back("component " + std::to_string(r.ExceptionAddress) + " " + std::to_string(handle));
    };
    LoggerEvents().ExceptionNotifyProc = [&](const TOstrelExceptionRecord&, bool& handle) {
        calls.push_back("procedure " + std::to_string(handle));
        handle = false;
    };
    LoggerEvents().CustomActionProc = [&](const TOstrelExceptionRecord&, TOstrelAction action, bool&) {
        calls.push_back("action " + std::to_string(action));
        throw std::runtime_error("a handler's error is swallowed");
    };
    EXPECT_TRUE(ExceptionNotifyAssigned());
    EXPECT_TRUE(CustomActionAssigned());
    bool handle = true, execute = true;
    // The component handler runs first and sees handle still 1; the procedure runs next, also sees
    // 1, and then clears it.
    CallExceptionNotify(record, handle);
    // The handler's exception is caught inside CallCustomAction, so the test goes on.
    CallCustomAction(record, atSavedLog, execute);
    EXPECT_FALSE(handle);
    // 4198964 is 0x401234 in decimal, and 3 is atSavedLog converted to an int.
    EXPECT_EQ(calls, (std::vector<std::string>{"component 4198964 1", "procedure 1", "action 3"}));
    // The events are reset so that later tests again find no handler assigned.
    LoggerEvents() = TOstrelEvents();
}
