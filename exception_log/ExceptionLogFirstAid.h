// ExceptionLog, the first aid: everything the logger runs inside the
// handler of a fatal signal. A fatal signal may stop a thread that holds a
// lock the full report needs (the allocator's, the loader's, one of the
// logger's), so the handler first writes a short report by itself: the
// application and exception sections, the call stack's return addresses
// with their modules, the registers and the stack and memory dump, added to
// the log as the full report would be. Once the report is made or given
// up, the last aid removes what the report left in its temporary folder.
//
// All of it lies in the signal-safe unit (the object library
// menvaro_exception_log_first_aid): no allocation, no lock but the log's own
// lock file, no stdio, no static guard; a test checks its undefined
// symbols. The rest of the logger uses its pieces (the fixed buffer, the
// CPU text, the call before a return address) as they are.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rtl/FatalSignals.h"

namespace menvaro {

// ---- text without allocation

// A fixed buffer written without allocating; what does not fit is cut.
class TFixedText {
public:
    TFixedText(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}
    void Add(std::string_view s);
    void Add(char c, std::size_t count = 1);
    // Each character below 32 as a blank.
    void AddBlanked(std::string_view s);
    // Upper-case hexadecimal, at least `digits` digits.
    void Hex(std::uint64_t v, int digits);
    void Decimal(std::int64_t v);
    std::size_t Size() const { return size_; }
    std::string_view View() const { return {buffer_, size_}; }
    void Clear() { size_ = 0; }

private:
    char* buffer_;
    std::size_t capacity_;
    std::size_t size_ = 0;
};

// ---- memory and code

// What the call-stack scan and the dumps read. A read answers false when
// any byte of the range cannot be read; the buffer is then not to be used.
// (IOstrelMemory, which the report's readers implement, is one.)
class IOstrelMemoryReader {
public:
    virtual bool Read(std::uintptr_t address, void* buffer, std::size_t size) const = 0;
    // False where no code can be (a return address points into code):
    // such a stack value is passed over unread.
    virtual bool IsCode(std::uintptr_t /*address*/) const { return true; }

protected:
    ~IOstrelMemoryReader() = default;
};

// What ends just before a return address: a call instruction.
struct TCallBefore {
    std::uintptr_t start = 0;
    bool direct = false;
    std::uintptr_t target = 0;  // of a direct call
};
// The call instruction whose bytes end at `returnPoint`: the forms the
// call-stack scan accepts (ExceptionLog.h, GetCallStack). False for none.
bool FindCallBefore(const IOstrelMemoryReader& memory, std::uintptr_t returnPoint, TCallBefore& call);
// Its length (5 for a direct call, 6 for one through the global offset
// table, ...); 0 when the bytes before it are no call.
std::size_t CallLengthBefore(const IOstrelMemoryReader& memory, std::uintptr_t returnPoint);

// ---- registers and the CPU section

// The registers of x86-64 as the CPU section shows them.
struct TOstrelRegisters {
    std::uint64_t Rax = 0, Rbx = 0, Rcx = 0, Rdx = 0, Rsi = 0, Rdi = 0, Rbp = 0, Rsp = 0;
    std::uint64_t R8 = 0, R9 = 0, R10 = 0, R11 = 0, R12 = 0, R13 = 0, R14 = 0, R15 = 0;
    std::uint64_t Rip = 0, EFlags = 0;
};
// The registers a hook or a signal handler copied, as a report shows them.
inline TOstrelRegisters RegistersOf(const TMachineRegisters& m) {
    TOstrelRegisters r;
    r.Rax = m.Rax, r.Rbx = m.Rbx, r.Rcx = m.Rcx, r.Rdx = m.Rdx, r.Rsi = m.Rsi, r.Rdi = m.Rdi;
    r.Rbp = m.Rbp, r.Rsp = m.Rsp, r.R8 = m.R8, r.R9 = m.R9, r.R10 = m.R10, r.R11 = m.R11;
    r.R12 = m.R12, r.R13 = m.R13, r.R14 = m.R14, r.R15 = m.R15, r.Rip = m.Rip, r.EFlags = m.EFlags;
    return r;
}

// The CPU section into a fixed buffer: the registers ("????" without them),
// then 16 stack slots from `stackPointer` beside the 256 bytes at
// `address`, as `memory` reads them.
void WriteCpuText(TFixedText& text, const TOstrelRegisters* registers, std::uintptr_t stackPointer,
                  std::uintptr_t address, const IOstrelMemoryReader& memory, std::string_view registersCaption,
                  std::string_view stackCaption, std::string_view memoryCaption);

// The exception a fatal signal stands for: its type and message. A fault
// names the address it touched; a signal sent by another process names the
// sender. `module` is the file name of the module at the instruction.
void WriteSignalException(const TThreadState& state, std::string_view module, TFixedText& type, TFixedText& message);

// ---- the log's report boundaries

// A report starts with "OstrelLog " at the log's start or after CR LF and
// ends at the next four CR LF.
inline constexpr const char* kLogReportStart = "OstrelLog ";
inline constexpr const char* kLogReportEnd = "\r\n\r\n\r\n\r\n";

// ---- the first aid

inline constexpr std::size_t kFirstAidCaption = 96;

// What the first aid is given beforehand: whether and where it logs, and
// the texts of its report.
struct TFirstAidSetup {
    bool saveLog = false;
    std::int32_t maxReports = 32;
    int utcOffsetMinutes = 0;
    char logFile[PATH_MAX] = {};
    char lockFile[PATH_MAX + 8] = {};
    char tempFile[PATH_MAX + 32] = {};
    // The version line and the application section, ready to be written.
    char head[2048] = {};
    // Texts 24 (the section) and 25 .. 29 (items 2.1 .. 2.5), with the
    // items the options show.
    char exceptionTitle[kFirstAidCaption] = {};
    char items[5][kFirstAidCaption] = {};
    bool shown[5] = {};
    // Texts 7 and 47 .. 52: the call-stack table.
    char stackTitle[kFirstAidCaption] = {};
    char columns[6][kFirstAidCaption] = {};
    // Texts 68 .. 70: the CPU section.
    char registers[kFirstAidCaption] = {};
    char stack[kFirstAidCaption] = {};
    char memory[kFirstAidCaption] = {};
};
// The setup a writer fills before publishing it (one writer at a time: the
// caller holds its own lock); a handler reads the one published last.
TFirstAidSetup& NextFirstAidSetup();
void PublishFirstAidSetup();
bool FirstAidSetupPublished();

// The handler's part: writes the short report when the setup keeps a log.
void FatalSignalFirstAid(const TThreadState& state);
// The short report of the fatal signal being reported and the log it went
// to; false when none was written. Taken once; the views stay valid until
// the next fatal signal.
bool TakeFirstAidReport(std::string_view& text, std::string_view& logFile);

// ---- the last aid

// The report's private temporary folder while it exists ("" when none): a
// report given up leaves it to the last aid.
void SetLastAidFolder(std::string_view folder);
// The handler's part once the report is made or given up: the files of the
// folder and the folder go.
void FatalSignalLastAid(const TThreadState& state);

}  // namespace menvaro
