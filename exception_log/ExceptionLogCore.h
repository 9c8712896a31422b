// The logger's core helpers (ExceptionLog.cpp): the blocks the modules of
// a process share, restart, the kind of program, web output, the main
// window, the user's events and the context a report's user code runs in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ETypes.h"
#include "classes/Messages.h"

namespace menvaro {

// ---- shared blocks
//
// Every module of the process publishes its options ("MODULE": flag byte,
// then the options stream) and its last exception ("EXCEPT": flag byte,
// then class name and message as stored strings) in named blocks that the
// other modules read. The blocks live in the process (every module shares
// it here); a block's name is the process id as 8 and the module handle as
// 16 upper-case hexadecimal digits and the block's own name. A block holds
// its total size (int32, the payload's size + 4), then the payload; it
// exists while a handle to it is open.

std::string SharedBlockName(std::uint32_t processId, std::uintptr_t module, std::string_view name);

// One open handle to a block; closed when released or destroyed.
class TSharedBlock {
public:
    TSharedBlock() = default;
    ~TSharedBlock() { Release(); }
    TSharedBlock(TSharedBlock&& other) noexcept = default;
    TSharedBlock& operator=(TSharedBlock&& other) noexcept;
    TSharedBlock(const TSharedBlock&) = delete;
    TSharedBlock& operator=(const TSharedBlock&) = delete;

    explicit operator bool() const { return block_ != nullptr; }
    std::size_t PayloadSize() const;
    // A copy of the payload, or of the whole block with its size field.
    std::string Payload() const;
    std::string Bytes() const;
    // Writes into the payload; false (and nothing written) when the bytes
    // do not fit behind `offset`.
    bool Write(std::size_t offset, std::string_view bytes);
    void Release();

    struct TBlock;

private:
    friend TSharedBlock CreateSharedBlock(std::uintptr_t, std::string_view, std::size_t);
    explicit TSharedBlock(std::shared_ptr<TBlock> block) : block_(std::move(block)) {}
    std::shared_ptr<TBlock> block_;
};

// Creates the block of `module` named `name` with a payload of `size`
// bytes, or opens it when it exists (with the size it has). A block that
// does not exist is not made for size 0 (open only): the handle is empty.
TSharedBlock CreateSharedBlock(std::uintptr_t module, std::string_view name, std::size_t size);
inline void ReleaseSharedBlock(TSharedBlock& block) { block.Release(); }

// What an "EXCEPT" block says.
struct TExceptionBlock {
    bool Flag = false;
    std::string ClassName;
    std::string Message;
};
// Publishes an exception in this module's "EXCEPT" block, anew: flag 1,
// class name, message. A null exception is "Unknown exception type."; one
// not of the standard exception family has "Unknown error message.".
bool PublishExceptionBlock(std::exception_ptr exception);
bool PublishExceptionBlock(std::string_view className, std::string_view message);
// Reads a module's "EXCEPT" block without making one; false when there is
// none or it is damaged (the last warning says how). With `take`, a set
// flag is cleared once the exception is read.
bool ReadExceptionBlock(std::uintptr_t module, TExceptionBlock& block, bool take = false);
// This module's own two blocks, made anew at start-up with the one byte 0
// (nothing published yet); publishing replaces them. Released at shut-down.
void CreateOwnSharedBlocks();
void ReleaseOwnSharedBlocks();
// Publishes options in this module's "MODULE" block, anew: flag 1, then
// the options stream.
bool PublishModuleBlock(const TOstrelModuleOptions& options);
// When the module's "MODULE" block exists and its flag is set, reads the
// options stored behind it into `options`; false otherwise.
bool ReadModuleBlock(std::uintptr_t module, TOstrelModuleOptions& options);
// The name of an exception's class without its namespaces ("EConvertError").
std::string ExceptionClassName(std::exception_ptr exception);

// ---- restart

// With `restart`, starts the program again (its own file and parameters,
// in its start-up folder, in a new process group); in every case this
// process then ends at once with exit status 1. The logger's own file
// descriptors are all opened close-on-exec, so the new program gets none.
[[noreturn]] void RestartApplication(bool restart);
// Starts `arguments[0]` with its arguments in a new process group, no
// signal blocked and this process's environment; a `folder` that is not
// empty becomes its current folder; `searchPath` looks the program up in
// PATH. 0 (and the child's id in `pid`) or the error number.
int SpawnProcess(const std::vector<std::string>& arguments, const std::string& folder, bool searchPath, int& pid);

// ---- host kind
//
// A console program is one linked with the object library
// menvaro_exception_log_console: decided when the program is linked.
// The kinds that need a web server inside the program's process or their
// own server framework (ISAPI, WinCGI, IntraWeb) do not exist here and are
// always false; CGI is a console program run with REQUEST_METHOD set.

bool IsConsoleApplication();
bool IsCGIApplication();
bool IsWinCGIApplication();
bool IsISAPIApplication();
bool IsIntraWebApplication();
bool IsWebApplication();
bool IsGUIApplication();

// ---- web output

// The HTTP 500 page of a report: the title and the text, escaped for HTML.
std::string WebErrorPage(std::string_view title, std::string_view text);
// Writes the page to the web client: for CGI the header ("Status: 500
// Error", type, length) and the page to standard output. False, with the
// last warning set, when it cannot be written or there is no web client.
bool WriteWebResponse(std::string_view html);

// ---- main window

// The first shown top-level window of the process, front first, that has
// no owner and is not a tool window (unless also an application window);
// 0 when there is none or the process is another.
HWND MainWindowOf(std::uint32_t processId);

// ---- user events and the report context

// What a custom-action and an error event are told.
enum TOstrelAction { atShowingReport, atShownReport, atSavingLog, atSavedLog, atSendingMail, atSentMail };

using TOstrelExceptionNotifyEvent = std::function<void(const TOstrelExceptionRecord&, bool& handle)>;
using TOstrelCustomActionEvent = std::function<void(const TOstrelExceptionRecord&, TOstrelAction, bool& execute)>;
using TOstrelErrorEvent = std::function<void(const TOstrelExceptionRecord&, TOstrelAction, bool& retry)>;

// Each event as a handler of the logger's component and as a plain
// procedure; both run when both are set. Set at start-up only.
struct TOstrelEvents {
    TOstrelExceptionNotifyEvent OnExceptionNotify, ExceptionNotifyProc;
    TOstrelCustomActionEvent OnCustomAction, CustomActionProc;
    TOstrelErrorEvent OnErrorNotify, ErrorNotifyProc;
};
TOstrelEvents& LoggerEvents();
bool ExceptionNotifyAssigned();
bool CustomActionAssigned();
bool ErrorNotifyAssigned();
// Run the events in the report context, each with its own copy of the record.
void CallExceptionNotify(const TOstrelExceptionRecord& record, bool& handle);
void CallCustomAction(const TOstrelExceptionRecord& record, TOstrelAction action, bool& execute);
void CallErrorNotify(const TOstrelExceptionRecord& record, TOstrelAction action, bool& retry);

// The report in progress (none: nullptr). Its queued calls run in the
// faulting thread, or in `contextThread` when given (a faulting thread
// that is stopped cannot run them).
void SetReportInProgress(const TOstrelExceptionRecord* record, std::uint64_t contextThread = 0);
// Runs `procedure` where the report's user code must run: a caller other
// than the faulting thread hands it to that thread (one at a time) and
// waits until it has run; otherwise it runs here. What it raises is
// swallowed. Afterwards the report's exception is published again, so a
// handler's change of the message reaches the other modules.
void RunInReportContext(const std::function<void()>& procedure);
// The faulting thread, while a report is in progress: runs the call handed
// over, if any; true when one ran.
bool RunQueuedCall();

}  // namespace menvaro
