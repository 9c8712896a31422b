// The report text: header, tables and CPU section.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ExceptionLogCallStack.h"
#include "base/DateTime.h"
#include "rtl/FatalSignals.h"

namespace menvaro {

// =========================================================== report text
//
// Every reported exception becomes one plain-text report: a header of
// numbered, aligned items, the call-stack and modules tables and the CPU
// section. The log reader splits reports at the header line and finds items
// by their numbers, so the layout is a file format: every line ends in
// CR LF. The captions are the options' texts.

// What a report says of the machine, the program and the clock, asked each
// time a report is made.
class IOstrelSystemValues {
public:
    virtual ~IOstrelSystemValues() = default;
    virtual TDateTime Now() const = 0;
    // The offset of the local time from UTC at `local`, in minutes east.
    virtual int UtcOffsetMinutes(TDateTime local) const = 0;
    virtual TDateTime StartDate() const = 0;
    virtual std::vector<std::string> Parameters() const = 0;
    virtual bool IsGUI() const = 0;
    // The foreground window's class and text; empty when there is none.
    virtual std::string ForegroundWindowClass() const = 0;
    virtual std::string ForegroundWindowText() const = 0;
    virtual std::string ComputerName() const = 0;
    virtual std::string UserName() const = 0;
    // In bytes; false when the system does not tell.
    virtual bool Memory(std::uint64_t& total, std::uint64_t& available) const = 0;
    // The file system that holds the logger's module file: its size and
    // what is free to the caller.
    virtual bool Disk(std::uint64_t& total, std::uint64_t& available) const = 0;
    virtual std::string SystemName() const = 0;
    virtual std::string SystemBuild() const = 0;
    virtual std::string SystemUpdate() const = 0;
    virtual std::string Language() const = 0;
};

// Linux's: host and user names, the system and the language are taken when
// the logger is loaded, so a report never waits on a name service; the
// start date is that moment too; memory (/proc/meminfo) and disk (statvfs)
// are asked each time; the system is /etc/os-release's name, the kernel's
// release as its build and the kernel's version as its update; the
// language that of LC_ALL, LC_MESSAGES or LANG.
const IOstrelSystemValues& LinuxSystemValues();

// A date-time as the report and the report mail show it:
// "Tue, 5 Mar 2024 09:07:03 +0800", the zone being the real offset at that
// moment (daylight saving and half hours included).
std::string DateText(TDateTime local, int utcOffsetMinutes);

// The focused control of the calling thread and its text (at most 255
// bytes); the text is one "*" a character when the control is a password
// edit (an edit with a password character, or any window with the password
// style), whatever its class.
struct TFocusedControl {
    std::string ClassName;
    std::string Text;
};
TFocusedControl GetFocusedControl();

// One exception on its way into a report.
struct TOstrelReportContext {
    std::exception_ptr ExceptionObject;
    std::uintptr_t ExceptionAddress = 0;
    TDateTime ExceptionDate = 0;
    // Of an exception published by another module; empty: none.
    std::string ClassNameOverride;
    std::string MessageOverride;
    // The exception was raised in another module than the logger's (the
    // one that holds ExceptionAddress), which may have published it.
    bool FromOtherModule = false;
    std::optional<TOstrelRegisters> Registers;
    // Where the dump's stack column starts.
    std::uintptr_t StackPointer = 0;
    std::string FocusedControlClass;
    std::string FocusedControlText;

    // The current options (texts, ReportItems); nullptr: the defaults.
    const TOstrelModuleOptions* Options = nullptr;
    const TOstrelStackList* Stack = nullptr;
    // The modules in handle order; the program is the one of kind program.
    std::vector<std::shared_ptr<const TOstrelModuleInfo>> Modules;
    // Where the dump reads (the stack copy over the modules); nullptr: this
    // process's memory.
    const IOstrelMemory* Memory = nullptr;
    // nullptr: Linux's.
    const IOstrelSystemValues* System = nullptr;

    // Filled by the report: the tables, the values of items 2.3, 2.2, 2.4
    // and 2.5 (for the dialog and the duplicate test), the message of item
    // 2.5 before its control characters are blanked (the exception dialog
    // shows it) and the text that leads a report written to the console or
    // a web page (text 3 and two CR LF).
    std::string TablesText;
    std::string ModuleName;
    std::string AddressText;
    std::string TypeText;
    std::string MessageText;
    std::string MessageAsRaised;
    std::string DialogMessage;
};

// The item-section builder of the header.
class TLogItem {
public:
    TLogItem() { Clear(); }
    void Clear();
    void AddSection(std::string_view title);
    // The number counts also when the item is not shown.
    void AddItem(std::string_view caption, std::string_view value, bool shown);
    // Drops the sections without items, aligns each section's ": " and
    // makes its dash line as long as its longest item line.
    std::string Finish() const;

private:
    std::string text_;
    std::int32_t section_ = 0;
    std::int32_t item_ = 0;
};

// Every character below 32 as a blank.
std::string BlankControlCharacters(std::string_view s);

// The parts of a report; each also fills the context's outputs.
std::string BuildReportHeader(TOstrelReportContext& context);
std::string BuildCpuText(const TOstrelReportContext& context);
// The application section of a report (items 1.1 to 1.4) on its own.
std::string BuildApplicationSection(const TOstrelModuleOptions& options);
std::string BuildCallStackTable(const TOstrelModuleOptions& options, const TOstrelStackList& stack);
std::string BuildModulesTable(const TOstrelModuleOptions& options,
                              const std::vector<std::shared_ptr<const TOstrelModuleInfo>>& modules);
// Header, CR LF, tables, CR LF CR LF, CPU text; kept as the last report.
std::string BuildReport(TOstrelReportContext& context);
// Of an exception published by another module: header, CR LF, the
// context's tables as they are, CR LF CR LF and the last report's CPU text.
std::string BuildNestedReport(TOstrelReportContext& context);
// For a context from another module: when that module's "EXCEPT" block is
// there with its flag set, its class name and message become the context's
// overrides, the report is built anew (BuildNestedReport) and the flag is
// cleared. True when that happened.
bool ReadNestedException(TOstrelReportContext& context);

// The last report's texts; MailCopy is the copy to be mailed, which the log
// may replace (with the request added, or the whole log).
struct TOstrelReportTexts {
    std::string Header, Cpu, Report, MailCopy;
};
TOstrelReportTexts LastReportTexts();
void SetReportMailCopy(const std::string& text);

void CopyReportToClipboard(const std::string& text);

}  // namespace menvaro
