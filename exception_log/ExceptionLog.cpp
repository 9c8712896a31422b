// The core helpers of the logger.
#include "ExceptionLogCore.h"
#include "ExceptionLogProcess.h"

#include <cxxabi.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "EConsts.h"
#include "base/NumberText.h"
#include "base/ScopeGuard.h"
#include "base/StrUtils.h"
#include "base/Streams.h"
#include "rtl/ExceptionInfo.h"
#include "ui/WindowManager.h"

// Passed to posix_spawn and posix_spawnp, so the child gets this process's current environment.
extern char** environ;

// Defined by the console flag's object (menvaro_exception_log_console) when
// the program links it; absent, its address is null.
extern "C" {
__attribute__((weak)) extern const bool menvaro_console_program;
}

namespace menvaro {

// ---- shared blocks

struct TSharedBlock::TBlock {
    // The registry key, kept so Release can erase the block's entry by name.
    std::string name;
    mutable std::mutex lock;
    // The size field is four bytes, little-endian, and counts itself plus the payload.
    std::string bytes;  // the size field, then the payload
    // When it reaches zero in Release, the block leaves the registry, and the next open of the
    // same name finds nothing.
    int handles = 0;    // guarded by the registry's lock
};

namespace {

// Blocks live only in this process's memory, keyed by the full name SharedBlockName builds.
struct TBlockRegistry {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<TSharedBlock::TBlock>> blocks;
};

TBlockRegistry& Blocks() {
    // The heap object is never deleted, so the registry stays usable while static objects are
    // destroyed.
    static TBlockRegistry* registry = new TBlockRegistry;
    return *registry;
}

// Decodes the four-byte little-endian size field and needs at least four bytes; for example, bytes
// 0E 00 00 00 give 14.
std::uint32_t StoredSize(const std::string& bytes) {
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << (8 * i);
    return n;
}

}  // namespace

// The process id comes first, then the module, then the name, so each process and module pair gets
// its own set of names.
std::string SharedBlockName(std::uint32_t processId, std::uintptr_t module, std::string_view name) {
    return IntToHex(processId, 8) + IntToHex(module, 16) + std::string(name);
}

TSharedBlock& TSharedBlock::operator=(TSharedBlock&& other) noexcept {
    if (this != &other) {
        // Dropping the held handle first lowers its count, which may erase that block; the self
        // check keeps a block from being released into itself.
        Release();
        block_ = std::move(other.block_);
    }
    return *this;
}

TSharedBlock CreateSharedBlock(std::uintptr_t module, std::string_view name, std::size_t size) {
    // Keeps size plus the four header bytes within a positive 32-bit value.
    if (size > 0x7FFFFFFF - 4) return {};
    const std::string key = SharedBlockName(static_cast<std::uint32_t>(::getpid()), module, name);
    TBlockRegistry& r = Blocks();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.blocks.find(key);
    if (it == r.blocks.end()) {
        // A size of 0 only opens an existing block; it never creates one.
        if (size == 0) return {};
        auto block = std::make_shared<TSharedBlock::TBlock>();
        block->name = key;
        // For example, size 10 gives total 14, stored as 0E 00 00 00 ahead of ten zero payload
        // bytes.
        const auto total = static_cast<std::uint32_t>(size + 4);
        block->bytes.assign(size + 4, '\0');
        for (int i = 0; i < 4; ++i) block->bytes[i] = static_cast<char>((total >> (8 * i)) & 0xFF);
        it = r.blocks.emplace(key, std::move(block)).first;
    }
    // A block that already exists keeps its old size, whatever size was asked for; every handle
    // returned adds one to the count.
    ++it->second->handles;
    return TSharedBlock(it->second);
}

void TSharedBlock::Release() {
    if (!block_) return;
    TBlockRegistry& r = Blocks();
    std::lock_guard<std::mutex> guard(r.lock);
    // The count is changed under the registry lock, the same lock CreateSharedBlock holds while
    // counting up.
    if (--block_->handles == 0) r.blocks.erase(block_->name);
    block_.reset();
}

std::size_t TSharedBlock::PayloadSize() const {
    if (!block_) return 0;
    std::lock_guard<std::mutex> guard(block_->lock);
    // The size comes from the stored header, not from the string's length.
    return StoredSize(block_->bytes) - 4;
}

std::string TSharedBlock::Payload() const {
    if (!block_) return {};
    std::lock_guard<std::mutex> guard(block_->lock);
    return block_->bytes.substr(4);
}

std::string TSharedBlock::Bytes() const {
    if (!block_) return {};
    std::lock_guard<std::mutex> guard(block_->lock);
    return block_->bytes;
}

bool TSharedBlock::Write(std::size_t offset, std::string_view bytes) {
    if (!block_) return false;
    std::lock_guard<std::mutex> guard(block_->lock);
    const std::size_t payload = block_->bytes.size() - 4;
    // The offset is checked first, so the subtraction cannot wrap; for example, with a payload of
    // 10, offset 8 and 3 bytes are refused because 3 > 2. The block's size never changes.
    if (offset > payload || bytes.size() > payload - offset) return false;
    block_->bytes.replace(4 + offset, bytes.size(), bytes);
    return true;
}

namespace {

// This module's own blocks, replaced when published anew.
struct TOwnBlocks {
    std::mutex lock;
    // These handles keep the module's published blocks alive in the registry.
    TSharedBlock except, module;
};

TOwnBlocks& OwnBlocks() {
    static TOwnBlocks* blocks = new TOwnBlocks;
    return *blocks;
}

bool Republish(TSharedBlock& own, const char* name, const std::string& payload) {
    // Releasing first lets a block that only this handle held be erased and created again at the
    // payload's size. If another handle still holds it, the old size remains, and a longer payload
    // fails in Write.
    own.Release();
    own = CreateSharedBlock(LoggerModuleHandle(), name, payload.size());
    return own && own.Write(0, payload);
}

// The exception's message: what() of the standard family, else the fixed text.
std::string MessageOf(std::exception_ptr e) {
    std::string message;
    // When ExceptionMessage yields nothing, kUnknownErrorMessage is used.
    return ExceptionMessage(e, message) ? message : std::string(kUnknownErrorMessage);
}

}  // namespace

std::string ExceptionClassName(std::exception_ptr exception) {
    // A null exception gets kUnknownExceptionType.
    return exception ? ExceptionTypeName(exception) : std::string(kUnknownExceptionType);
}

bool PublishExceptionBlock(std::string_view className, std::string_view message) {
    // The layout is the flag byte 1, then the class name and the message, each as StoredString
    // writes it.
    const std::string payload = std::string(1, '\1') + StoredString(className) + StoredString(message);
    TOwnBlocks& own = OwnBlocks();
    std::lock_guard<std::mutex> guard(own.lock);
    return Republish(own.except, kExceptBlockName, payload);
}

bool PublishExceptionBlock(std::exception_ptr exception) {
    return PublishExceptionBlock(ExceptionClassName(exception), MessageOf(exception));
}

bool ReadExceptionBlock(std::uintptr_t module, TExceptionBlock& block, bool take) {
    // Opens with size 0, so a module that has not published gives false and no block is created.
    TSharedBlock shared = CreateSharedBlock(module, kExceptBlockName, 0);
    if (!shared) return false;
    TMemoryStream payload(shared.Payload());
    TStoredDataReader r(payload);
    TExceptionBlock b;
    if (!r.Bool(b.Flag)) return false;
    // A flag of 0 is still a success: the block keeps Flag false and empty strings.
    if (b.Flag && (!r.String(b.ClassName, "the class name") || !r.String(b.Message, "the message"))) {
        if (r.Damaged()) ReportWarning(eeLogError, "The published exception is damaged: " + r.Damage() + ".");
        return false;
    }
    // Taking overwrites only the flag byte with 0, so later readers of this block see it as unset.
    if (take && b.Flag) shared.Write(0, std::string_view("\0", 1));
    block = std::move(b);
    return true;
}

void CreateOwnSharedBlocks() {
    TOwnBlocks& own = OwnBlocks();
    std::lock_guard<std::mutex> guard(own.lock);
    // A single zero byte: both readers take a zero flag as nothing published.
    const std::string unset(1, '\0');
    Republish(own.except, kExceptBlockName, unset);
    Republish(own.module, kModuleBlockName, unset);
}

void ReleaseOwnSharedBlocks() {
    TOwnBlocks& own = OwnBlocks();
    std::lock_guard<std::mutex> guard(own.lock);
    own.module.Release();
    own.except.Release();
}

bool PublishModuleBlock(const TOstrelModuleOptions& options) {
    TMemoryStream stream;
    // The leading 1 tells ReadModuleBlock that options follow.
    const std::uint8_t flag = 1;
    stream.WriteBuffer(&flag, 1);
    options.SaveToStream(stream);
    TOwnBlocks& own = OwnBlocks();
    std::lock_guard<std::mutex> guard(own.lock);
    return Republish(own.module, kModuleBlockName, stream.Bytes());
}

bool ReadModuleBlock(std::uintptr_t module, TOstrelModuleOptions& options) {
    TSharedBlock shared = CreateSharedBlock(module, kModuleBlockName, 0);
    if (!shared) return false;
    TMemoryStream payload(shared.Payload());
    // The payload is already copied, so the handle is let go before parsing.
    shared.Release();
    std::uint8_t flag = 0;
    if (payload.Read(&flag, 1) != 1 || flag == 0) return false;
    // Read with kOptionsStreamVersion; the flag byte has already been consumed.
    options.LoadFromStream(payload, kOptionsStreamVersion);
    return true;
}

// ---- restart

int SpawnProcess(const std::vector<std::string>& arguments, const std::string& folder, bool searchPath, int& pid) {
    // No program to start: EINVAL, and pid is left unchanged.
    if (arguments.empty()) return EINVAL;
    std::vector<char*> argv;
    // The spawn calls take char* arguments; the strings live in `arguments` until the call
    // returns.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The child changes to `folder` before starting the program; an empty folder keeps the current
    // directory.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // Its own process group, and no signal blocked that this thread blocks.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // Group 0 makes the child's own pid its process group id.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    // posix_spawnp searches PATH for argv[0]; posix_spawn uses it as given.
    const int r = searchPath ? posix_spawnp(&child, argv[0], &actions, &attr, argv.data(), environ)
                             : posix_spawn(&child, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The result is 0 or an error number; on failure pid becomes -1.
    pid = r == 0 ? child : -1;
    return r;
}

// Whether or not the restart started, the process ends with _exit(1), which skips atexit handlers
// and static destructors.
void RestartApplication(bool restart) {
    TraceCall("RestartApplication", {restart});
    if (restart) {
        std::vector<std::string> argv{ProgramPath()};
        argv.insert(argv.end(), CommandLineParameters().begin(), CommandLineParameters().end());
        int pid = 0;
        // The copy gets the same program path and parameters, and starts in the startup folder.
        const int r = SpawnProcess(argv, StartupFolder(), false, pid);
        if (r != 0) TraceCall("RestartApplication=", {SysErrorMessage(r)});
    }
    ::_exit(1);
}

// ---- host kind

bool IsConsoleApplication() { return &menvaro_console_program != nullptr && menvaro_console_program; }

bool IsCGIApplication() {
    const char* method = std::getenv("REQUEST_METHOD");
    // CGI means a console program whose REQUEST_METHOD is set and not empty.
    return IsConsoleApplication() && method && *method;
}

// These three kinds are never detected here, so only CGI counts as web.
bool IsWinCGIApplication() { return false; }
bool IsISAPIApplication() { return false; }
bool IsIntraWebApplication() { return false; }

bool IsWebApplication() {
    return IsISAPIApplication() || IsCGIApplication() || IsWinCGIApplication() || IsIntraWebApplication();
}

// Anything that is neither web nor console is taken as GUI.
bool IsGUIApplication() { return !IsWebApplication() && !IsConsoleApplication(); }

// ---- web output

std::string WebErrorPage(std::string_view title, std::string_view text) {
    // The title and the text are HTML-escaped before they go into the page.
    return "<html><head><title>" + HtmlEscape(title) + "</title></head>" + "<body>" +
           "<p><small><font face=\"Lucida Console,Courier\">" + HtmlEscape(text) + "</font></small></p>" + "</body>" +
           "</html>";
}

namespace {

// Writes all of `data` to standard output. A closed pipe is a failed write,
// not the end of the program: SIGPIPE is held back while writing and a
// signal of this write is taken away again.
bool WriteStandardOutput(std::string_view data) {
    // Anything buffered in stdio is flushed so it comes before the raw writes.
    std::fflush(stdout);
    sigset_t pipeSet, old, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    sigpending(&pending);
    // Only a SIGPIPE that this write raises is consumed; one already pending is left in place.
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    bool ok = true;
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 also counts as failure, so the loop cannot spin.
        if (n <= 0) {
            if (n < 0 && errno == EPIPE && !wasPending) {
                const timespec zero{};
                // A zero timeout takes the pending SIGPIPE without waiting, before the old mask is
                // restored.
                sigtimedwait(&pipeSet, nullptr, &zero);
            }
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

}  // namespace

bool WriteWebResponse(std::string_view html) {
    // The only web client here is the CGI server reading standard output.
    if (!IsCGIApplication()) return false;
    const std::string header = std::string("Status: 500 Error\r\n") + "Content-Type: text/html\r\n" +
                               "Content-Length: " + std::to_string(html.size()) + "\r\n" + "Content:\r\n\r\n";
    if (!WriteStandardOutput(header + std::string(html))) {
        ReportWarning(eeShowError, kCgiWriteError);
        return false;
    }
    return true;
}

// ---- main window

HWND MainWindowOf(std::uint32_t processId) {
    // Only this process's windows are searched; any other id gives 0.
    if (processId != static_cast<std::uint32_t>(::getpid())) return 0;
    try {
        const std::vector<HWND> windows = GetTopLevelWindows(false);
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            const HWND h = *it;
            // Chosen: the first window from the list's end that is visible, has no owner, and is
            // not a tool window unless it is also an app window.
            if (!IsWindowVisible(h) || GetWindowOwner(h) != 0) continue;
            const std::uint32_t ex = GetWindowLong(h, GWL_EXSTYLE);
            if ((ex & WS_EX_TOOLWINDOW) && !(ex & WS_EX_APPWINDOW)) continue;
            return h;
        }
    } catch (...) {
        // No windows at all.
    }
    return 0;
}

// ---- user events and the report context

TOstrelEvents& LoggerEvents() {
    // Never deleted, like the other singletons here.
    static TOstrelEvents* events = new TOstrelEvents;
    return *events;
}

bool ExceptionNotifyAssigned() {
    const TOstrelEvents& e = LoggerEvents();
    // Counts as assigned if either the component event or the plain procedure is set.
    return e.OnExceptionNotify || e.ExceptionNotifyProc;
}

bool CustomActionAssigned() {
    const TOstrelEvents& e = LoggerEvents();
    return e.OnCustomAction || e.CustomActionProc;
}

bool ErrorNotifyAssigned() {
    const TOstrelEvents& e = LoggerEvents();
    return e.OnErrorNotify || e.ErrorNotifyProc;
}

namespace {

// Calls the component's handler, then the procedure, each with a copy of
// the record and the flag they may change.
template <class Event, class... Args>
void CallBoth(const Event& component, const Event& procedure, const TOstrelExceptionRecord& record, bool& flag,
              Args... args) {
    RunInReportContext([&] {
        for (const Event* e : {&component, &procedure}) {
            if (!*e) continue;
            // Each handler gets its own copy, so one handler's changes never reach the next; the
            // flag is shared, so the procedure sees what the component set.
            const TOstrelExceptionRecord copy = record;
            (*e)(copy, args..., flag);
        }
    });
}

}  // namespace

void CallExceptionNotify(const TOstrelExceptionRecord& record, bool& handle) {
    const TOstrelEvents& e = LoggerEvents();
    // The action, where there is one, is passed before the flag.
    CallBoth(e.OnExceptionNotify, e.ExceptionNotifyProc, record, handle);
}

void CallCustomAction(const TOstrelExceptionRecord& record, TOstrelAction action, bool& execute) {
    const TOstrelEvents& e = LoggerEvents();
    CallBoth(e.OnCustomAction, e.CustomActionProc, record, execute, action);
}

void CallErrorNotify(const TOstrelExceptionRecord& record, TOstrelAction action, bool& retry) {
    const TOstrelEvents& e = LoggerEvents();
    CallBoth(e.OnErrorNotify, e.ErrorNotifyProc, record, retry, action);
}

namespace {

struct TReportContext {
    std::mutex lock;  // the call-queue lock
    std::condition_variable changed;
    // Set and cleared only by SetReportInProgress.
    bool inProgress = false;
    TOstrelExceptionRecord record;
    std::uint64_t contextThread = 0;  // where queued calls run
    // The one slot: the call handed over, whether the faulting thread runs
    // it now, and tickets that tell a waiting caller its call has run.
    const std::function<void()>* queued = nullptr;
    bool running = false;
    // lastQueued numbers each handed-over call; lastRun is the highest number that has run.
    std::uint64_t lastQueued = 0, lastRun = 0;
};

TReportContext& Context() {
    static TReportContext* context = new TReportContext;
    return *context;
}

void RunSwallowed(const std::function<void()>& procedure) {
    try {
        procedure();
    } catch (...) {
        // Every ordinary C++ exception from the procedure is dropped here.
        if (!abi::__cxa_current_exception_type()) throw;  // a thread's forced unwind passes
    }
}

}  // namespace

void SetReportInProgress(const TOstrelExceptionRecord* record, std::uint64_t contextThread) {
    TReportContext& c = Context();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        c.inProgress = record != nullptr;
        // A null record ends the report and resets the stored record.
        c.record = record ? *record : TOstrelExceptionRecord{};
        // A context thread of 0 falls back to the faulting thread, taken from the record.
        c.contextThread = contextThread != 0 ? contextThread : c.record.ThreadId;
    }
    // Notifying wakes callers waiting in RunInReportContext so they can recheck the report state.
    c.changed.notify_all();
}

void RunInReportContext(const std::function<void()>& procedure) {
    TReportContext& c = Context();
    std::unique_lock<std::mutex> lock(c.lock);
    const std::uint64_t me = CurrentThreadId();
    // Here, unless the faulting thread takes it (false until it has run).
    bool runHere = true;
    bool slotFreed = false;
    // During a report, any thread other than the context thread hands its call over. Without a
    // report, or on the context thread itself, the call runs directly.
    if (c.inProgress && c.contextThread != me) {
        // Waits until the single slot is free or the report has ended.
        c.changed.wait(lock, [&] { return !c.inProgress || (!c.queued && !c.running); });
        if (c.inProgress) {
            c.queued = &procedure;
            const std::uint64_t ticket = ++c.lastQueued;
            // Until it has run, or the report ended without taking it.
            c.changed.wait(lock, [&] { return c.lastRun >= ticket || (!c.inProgress && !c.running); });
            // If the report ended without taking the call, this caller clears the slot, marks its
            // ticket as run, and runs the call itself.
            runHere = slotFreed = c.lastRun < ticket;
            if (slotFreed) {
                c.queued = nullptr;
                c.lastRun = ticket;
            }
        }
    }
    if (runHere) {
        lock.unlock();
        // Other callers waiting for the slot can now claim it.
        if (slotFreed) c.changed.notify_all();
        RunSwallowed(procedure);
        lock.lock();
    }
    // Read under the lock, so the block again names the report's exception after the call,
    // whatever the call published.
    const bool republish = c.inProgress && c.record.ExceptionObject;
    const std::exception_ptr exception = c.record.ExceptionObject;
    lock.unlock();
    if (republish) PublishExceptionBlock(exception);
}

bool RunQueuedCall() {
    TReportContext& c = Context();
    std::unique_lock<std::mutex> lock(c.lock);
    // Nothing is queued, or a queued call is already running, as happens when this is called again
    // from inside that call.
    if (!c.queued || c.running) return false;
    const std::function<void()>* procedure = c.queued;
    // While running is set, other callers keep waiting for the slot.
    c.running = true;
    lock.unlock();
    {
        // The slot is free again however the call ends.
        ScopeGuard done([&c] {
            {
                std::lock_guard<std::mutex> guard(c.lock);
                c.running = false;
                c.queued = nullptr;
                // With one slot, the call that ran always holds the latest ticket; this wakes the
                // thread that handed it over.
                c.lastRun = c.lastQueued;
            }
            c.changed.notify_all();
        });
        RunSwallowed(*procedure);
    }
    return true;
}

}  // namespace menvaro
