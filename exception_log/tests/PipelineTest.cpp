// The report pipeline in this process: which exceptions the filters, the
// events and the log's failure let through to the log, and where a report
// that cannot be saved goes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "ExceptionLog.h"
#include "HookFunctions.h"
#include "base/Files.h"
#include "testsupport/TempDir.h"

using namespace menvaro;

namespace {

class Pipeline : public ::testing::Test {
protected:
    void SetUp() override {
        // The logger module's options belong to the modules list. `options_` is valid from here
        // until DestroyOstrelModulesList in TearDown.
        CreateOstrelModulesList();
        options_ = OstrelModulesList()->FindModuleInfo(LoggerModuleHandle())->Options.get();
        options_->SetDefaults();
        // Reports are not shown, and the log goes into the test's folder. OutputLogFile gives the
        // file within it.
        options_->SetShowReport(false);
        options_->SetLogPath(dir_.path());
    }
    void TearDown() override {
        // Resets the events and options before the list goes, so lambdas holding a finished test's
        // locals are never called.
        LoggerEvents() = TOstrelEvents{};
        options_->SetDefaults();
        DestroyOstrelModulesList();
    }
    // Notifies `e` as a catch point would, with this thread's stack.
    template <class E>
    bool Notify(E e) {
        // Fills the notification parameters with this thread's stack and id. The result is
        // InternalExceptNotify's; in these tests it is true only when OnExceptionNotify took the
        // exception.
        TOstrelNotifyParams params;
        params.Stack = TakeCurrentStackSnapshot();
        params.ThreadId = CurrentThreadId();
        return InternalExceptNotify(std::make_exception_ptr(e), 0, false, params);
    }
    std::size_t Logged() const {
        const std::string log = options_->OutputLogFile();
        return hookfn::LogReports(log).size();
    }

    test::TempDir dir_{"pipeline"};
    TOstrelModuleOptions* options_ = nullptr;
};

}  // namespace

TEST_F(Pipeline, AFilteredClassOrAncestorStopsTheReport) {
    options_->FilterClasses().Add(" Exception ");  // the root of EConvertError, trimmed
    options_->FilterMessages().Add("");
    // The class filter names Exception, an ancestor of EConvertError, so nothing is logged.
    EXPECT_FALSE(Notify(EConvertError("filtered")));
    EXPECT_EQ(Logged(), 0u);
    options_->SetFilterEnabled(false);
    // With the filter off, the same kind of exception is logged.
    EXPECT_FALSE(Notify(EConvertError("logged")));
    EXPECT_EQ(Logged(), 1u);
}

TEST_F(Pipeline, TheEventsCanTakeTheExceptionOrVetoTheLog) {
    int notified = 0;
    // Setting `handle` to false takes the exception: Notify returns true and no report is logged.
    LoggerEvents().OnExceptionNotify = [&](const TOstrelExceptionRecord&, bool& handle) {
        ++notified;
        handle = false;
    };
    EXPECT_TRUE(Notify(EConvertError("taken")));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(Logged(), 0u);
    LoggerEvents() = TOstrelEvents{};
    std::string actions;
    LoggerEvents().OnCustomAction = [&](const TOstrelExceptionRecord&, TOstrelAction action, bool& execute) {
        actions += std::to_string(static_cast<int>(action));
        if (action == atSavingLog) execute = false;
    };
    EXPECT_FALSE(Notify(EConvertError("vetoed")));
    // "23" means the vetoed saving action (2) was offered, and then action 3.
    EXPECT_EQ(actions, "23");
    EXPECT_EQ(Logged(), 0u);
}

TEST_F(Pipeline, AReportThatCannotBeSavedGoesToStandardError) {
    options_->SetLogPath(dir_.path() + "missing/folder/");
    ::fflush(stderr);
    // Standard error is redirected to a file for the call and restored afterwards. Because the
    // log's folder does not exist, the report itself appears there.
    const int saved = ::dup(2);
    const std::string captured = dir_.path() + "stderr.txt";
    std::FILE* f = std::fopen(captured.c_str(), "w");
    ASSERT_TRUE(f);
    ::dup2(::fileno(f), 2);
    EXPECT_FALSE(Notify(EConvertError("unsaved")));
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(f);
    const std::string text = ReadFileBytes(captured);
    EXPECT_NE(text.find("OstrelLog 4.5.4\r\n"), std::string::npos);
    EXPECT_NE(text.find(": unsaved.\r\n"), std::string::npos);
    EXPECT_EQ(LastWarningCode(), eeLogError);
}

TEST(CurrentOptions, AreTheLoggerModulesOwnAndNeedTheModulesList) {
    DestroyOstrelModulesList();
    // Without the modules list, the call fails an assertion with a fixed message.
    try {
        CurrentOstrelLogOptions();
        ADD_FAILURE() << "no assertion failed";
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "Cannot use 'CurrentOstrelLogOptions' function without OstrelLog activate.");
    }
    CreateOstrelModulesList();
    // With the list in place, the current options are the logger module's own.
    EXPECT_EQ(&CurrentOstrelLogOptions(), OstrelModulesList()->FindModuleInfo(LoggerModuleHandle())->Options.get());
    DestroyOstrelModulesList();
}
