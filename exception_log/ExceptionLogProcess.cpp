// The process as the logger found it.
#include "ExceptionLogProcess.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/Files.h"
#include "classes/Classes.h"
#include "rtl/Modules.h"
#include "rtl/Stack.h"
#include "ui/Dialogs.h"

namespace menvaro {

// ---- the process as it started

namespace {

// Start-up facts, computed once on the first call to StartInfo and then shared by the three
// accessors below.
struct TStartInfo {
    std::string program;
    std::vector<std::string> parameters;
    std::string folder;
};

// /proc/self/cmdline holds the arguments with a NUL after each one, so each run between NULs
// becomes one argument. For example, "prog\0-x\0" gives "prog" and "-x"; the final NUL ends the
// loop because start then equals the size. A file that cannot be read gives an empty list.
std::vector<std::string> ReadCommandLine() {
    std::vector<std::string> args;
    try {
        const std::string data = ReadFileBytes("/proc/self/cmdline");
        std::size_t start = 0;
        while (start < data.size()) {
            std::size_t end = data.find('\0', start);
            if (end == std::string::npos) end = data.size();
            args.push_back(data.substr(start, end - start));
            start = end + 1;
        }
    } catch (...) {
        // No parameters, then: every switch is off.
    }
    return args;
}

const TStartInfo& StartInfo() {
    static const TStartInfo info = [] {
        TStartInfo i;
        i.program = ProgramFile();
        std::vector<std::string> args = ReadCommandLine();
        // The first argument is the program as it was invoked, so only argv[1] onwards become
        // parameters.
        if (!args.empty()) i.parameters.assign(args.begin() + 1, args.end());
        char buf[4096];
        // getcwd fails on a path longer than the buffer; the folder then stays empty.
        if (::getcwd(buf, sizeof buf)) i.folder = IncludeTrailingPathDelimiter(buf);
        return i;
    }();
    return info;
}

// Taken as the logger is loaded, before the program can change its folder.
[[maybe_unused]] const bool g_startTaken = (StartInfo(), true);

}  // namespace

const std::string& ProgramPath() { return StartInfo().program; }
const std::vector<std::string>& CommandLineParameters() { return StartInfo().parameters; }
const std::string& StartupFolder() { return StartInfo().folder; }
std::uint64_t CurrentThreadId() { return static_cast<std::uint64_t>(::syscall(SYS_gettid)); }

// ---- modules

std::uintptr_t LoggerModuleHandle() {
    // This is the module that holds this function's own code, looked up once and kept.
    static const std::uintptr_t handle = ModuleOfAddress(reinterpret_cast<std::uintptr_t>(&LoggerModuleHandle));
    return handle;
}

std::uintptr_t ModuleHandleOf(std::string_view fileName) {
    if (fileName.empty()) return 0;
    // A name with no '/' is compared with the file-name part of each module's path, so "libfoo.so"
    // matches "/usr/lib/libfoo.so". The first module in the list that matches wins.
    const bool bare = fileName.find('/') == std::string_view::npos;
    // The list kept while no module comes or goes: every options object
    // asks this on each change.
    const auto modules = CurrentModules();
    for (const TLoadedModule& m : *modules)
        if (m.Path == fileName || (bare && ExtractFileName(m.Path) == fileName)) return m.Handle;
    return 0;
}

std::string ModuleFileName(std::uintptr_t module) {
    TLoadedModule m;
    return FindLoadedModule(module, m) ? m.Path : std::string();
}

std::uint32_t FileSizeOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    // Only the low 32 bits of the size are kept: a file of 0x140000000 bytes reports 0x40000000.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size) & 0xFFFFFFFF);
}

bool UsesRuntimePackages() {
    return ModuleOfAddress(reinterpret_cast<std::uintptr_t>(&TObject::StaticClass)) != LoggerModuleHandle();
}

std::uintptr_t StackBase() { return CurrentThreadStack().High; }

// ---- debugger

bool IsDebuggerAttached() {
    try {
        const std::string status = ReadFileBytes("/proc/self/status");
        const std::size_t at = status.find("\nTracerPid:");
        if (at == std::string::npos) return false;
        // Skips the 11 characters of "\nTracerPid:" and then any blanks before the number.
        std::size_t i = at + 11;
        while (i < status.size() && (status[i] == ' ' || status[i] == '\t')) ++i;
        // A tracer's pid starts with 1 to 9, and "0" means no tracer. A missing field or an
        // unreadable file counts as no debugger.
        return i < status.size() && status[i] >= '1' && status[i] <= '9';
    } catch (...) {
        return false;
    }
}

void DebuggerOutput(std::string_view line) {
    if (!IsDebuggerAttached()) return;
    std::string text(line);
    text += '\n';
    // Writes until every byte is out, retrying when a signal interrupts the call; any other error
    // or a zero-length write drops the rest silently.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// ---- the logger's own message boxes

namespace {
// constinit makes the route null before any dynamic initializer runs, and atomic means a route set
// in one thread can be read in another without a data race.
constinit std::atomic<TLoggerBoxRoute> boxRoute{nullptr};
}

void SetLoggerBoxRoute(TLoggerBoxRoute route) { boxRoute.store(route); }

int LoggerMessageBox(const std::string& text, const std::string& caption, UINT flags) {
    if (const TLoggerBoxRoute route = boxRoute.load()) return route(text, caption, flags);
    return MessageBox(0, text, caption, flags);
}

}  // namespace menvaro
