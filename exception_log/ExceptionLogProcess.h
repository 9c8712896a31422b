// The process as the logger found it: its start-up facts, its modules by
// handle, the debugger's output and the route of the logger's own message
// boxes. The bottom of the logger: it uses nothing else of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "classes/Messages.h"

namespace menvaro {

// ---- the process as it started

// The program's own file, its parameters (argv[1] ...) and the current
// folder (ending in "/"), as they were when the logger was loaded.
const std::string& ProgramPath();
const std::vector<std::string>& CommandLineParameters();
const std::string& StartupFolder();
// The system's id of the calling thread.
std::uint64_t CurrentThreadId();

// ---- modules
//
// A module (the program or a shared library) is known by its handle, the
// address of its lowest loaded segment.

std::uintptr_t LoggerModuleHandle();
// The module loaded from `fileName` (a full name, or the file name alone);
// 0 when none is.
std::uintptr_t ModuleHandleOf(std::string_view fileName);
// The full file name of a module; "" for a handle of no module.
std::string ModuleFileName(std::uintptr_t module);
// The low 32 bits of a file's size; 0 when it is missing or no file.
std::uint32_t FileSizeOf(const std::string& path);
// An offset of the debug data is counted from the module's code start.
inline std::uintptr_t CodeAddress(std::uintptr_t module, std::uintptr_t offset) { return module + offset + 0x1000; }
// True when the class library's root class lives in another module than
// the logger (the libraries are shared rather than linked in).
bool UsesRuntimePackages();
// The highest address of the calling thread's stack.
std::uintptr_t StackBase();

// ---- debugger

// A tracer is named in /proc/self/status.
bool IsDebuggerAttached();
// The debugger's output: a line on standard error while a debugger is
// attached, nothing otherwise.
void DebuggerOutput(std::string_view line);

// ---- the logger's own message boxes

// The boxes the logger shows itself (an SMTP warning, an internal error, a
// filter's message) go through the route while one is set: the report in
// progress has its windows shown by the dialog helper. Without one, they
// show in this process.
using TLoggerBoxRoute = int (*)(const std::string& text, const std::string& caption, UINT flags);
void SetLoggerBoxRoute(TLoggerBoxRoute route);
int LoggerMessageBox(const std::string& text, const std::string& caption, UINT flags);

}  // namespace menvaro
