// What the first aid is given beforehand, made from the logger's options
// outside any signal handler, and the short report taken back as text.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "EConsts.h"
#include "ExceptionLogFirstAidSetup.h"
#include "ExceptionLogReport.h"
#include "base/Files.h"

namespace menvaro {

namespace {

// Serializes calls to PrepareFirstAid, so only one writer fills the next setup at a time, as
// NextFirstAidSetup asks of its callers.
std::mutex setupLock;

// Cuts the text to N - 1 bytes and always ends it with a zero; with N = 96, a 200-character text
// keeps its first 95.
template <std::size_t N>
void Copy(char (&to)[N], std::string_view from) {
    const std::size_t n = std::min(N - 1, from.size());
    std::memcpy(to, from.data(), n);
    to[n] = 0;
}

}  // namespace

void PrepareFirstAid(const TOstrelModuleOptions& options) {
    const std::lock_guard<std::mutex> guard(setupLock);
    TFirstAidSetup& s = NextFirstAidSetup();
    s.saveLog = options.SaveLog();
    s.maxReports = options.MaxLogReports();
    // Resolved through LogTarget, as TLogFile resolves it, so the handler locks and writes the
    // same file a full save would.
    const std::string log = LogTarget(options.OutputLogFile());
    Copy(s.logFile, log);
    Copy(s.lockFile, LogLockFileName(log));
    // The log's folder as ExtractFilePath gives it, then ".", the log's name, ".", the process id
    // and ".tmp"; for "x.elf" and pid 42 the name ends in ".x.elf.42.tmp".
    Copy(s.tempFile, ExtractFilePath(log) + "." + ExtractFileName(log) + "." + std::to_string(::getpid()) + ".tmp");
    // Taken now, because the handler cannot ask for it; it holds until the next call.
    s.utcOffsetMinutes = LinuxSystemValues().UtcOffsetMinutes(LinuxSystemValues().Now());
    Copy(s.head, std::string(kOstrelLogVersionText) + "\r\n\r\n" + BuildApplicationSection(options) + "\r\n");
    Copy(s.exceptionTitle, options.GetText(kTextExceptionHeader));
    for (int i = 0; i < 5; ++i) {
        Copy(s.items[i], options.GetText(kTextExceptionDate + i));
        // Bits 4 to 8 of ReportItems show items 2.1 to 2.5; 0x30 sets bits 4 and 5, so only 2.1
        // and 2.2 show.
        s.shown[i] = ((options.ReportItems() >> (4 + i)) & 1) != 0;
    }
    Copy(s.stackTitle, options.GetText(kTextCallStackHeader));
    for (int i = 0; i < 6; ++i) Copy(s.columns[i], options.GetText(kTextStackAddress + i));
    Copy(s.registers, options.GetText(kTextCpuRegisters));
    Copy(s.stack, options.GetText(kTextCpuStack));
    Copy(s.memory, options.GetText(kTextCpuMemoryDump));
    // Called only once every field above is set.
    PublishFirstAidSetup();
}

TProvisionalReport TakeProvisionalReport() {
    std::string_view text, logFile;
    // The views are copied into strings because they stay valid only until the next fatal signal.
    if (!TakeFirstAidReport(text, logFile)) return {};
    return {std::string(text), std::string(logFile)};
}

}  // namespace menvaro
