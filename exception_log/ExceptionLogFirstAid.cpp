// The first aid of a fatal signal: the short report its handler writes by
// itself, and the last aid that clears what a report given up left behind.
// Part of the signal-safe unit (menvaro_exception_log_first_aid).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "EConsts.h"
#include "ELang.h"
#include "ExceptionLogFirstAid.h"
#include "rtl/CodeMappings.h"
#include "rtl/Memory.h"

namespace menvaro {

namespace {

// Two copies: the handler reads the one published while the next is written.
constinit TFirstAidSetup setups[2];
// Holds -1 until the first publish, then 0 or 1, the index into setups of the copy the handler
// reads.
constinit std::atomic<int> published{-1};

// ---- the short report

constexpr std::size_t kReportLimit = std::size_t{64} << 10;
// Caps the code mappings that BuildShortReport reads once per report and that every module lookup
// searches.
constexpr int kMappingLimit = 1024;
// Caps the call-stack rows, counting the fault's own address.
constexpr int kStackEntryLimit = 64;
// How long the handler waits for another writer of the log.
constexpr int kLockWaitMs = 1000;

char provisional[kReportLimit];
// Nonzero only once a short report reached the log; TakeFirstAidReport reads it and resets it to
// zero.
constinit std::atomic<std::size_t> provisionalSize{0};
char provisionalFile[PATH_MAX];
constinit TCodeMapping mappings[kMappingLimit];

// Truncates to size - 1 bytes and always terminates, so size must be at least 1.
void Copy(char* to, std::size_t size, std::string_view from) {
    const std::size_t n = std::min(size - 1, from.size());
    std::memcpy(to, from.data(), n);
    to[n] = 0;
}

// The memory of a signal handler: the stack copy where it has it, the rest
// through the kernel.
class THandlerMemory final : public IOstrelMemoryReader {
public:
    explicit THandlerMemory(const TThreadState& s) : s_(s) {}
    // Takes the copy only when the whole range lies inside the saved stack; the last test rejects
    // a range whose end wraps past zero.
    bool Read(std::uintptr_t address, void* buffer, std::size_t size) const override {
        const std::uintptr_t top = s_.StackStart + s_.StackSize;
        if (address >= s_.StackStart && address + size <= top && address + size >= address) {
            std::memcpy(buffer, s_.Stack + (address - s_.StackStart), size);
            return true;
        }
        return ReadMemorySignalSafe(address, buffer, size);
    }

private:
    // Held by reference, so the reader must not outlive the thread state it was made from.
    const TThreadState& s_;
};

// Days since 1970-01-01 as a civil date.
void CivilDate(std::int64_t days, int& year, int& month, int& day) {
    // Worked example: days 0 gives era 4, doe 135080, yoe 369, doy 306, mp 10, so day 1, month 1
    // and year 369 + 1600 + 1 = 1970.
    days += 719468;
    // Floors toward minus infinity for negative days, so dates before 1970 land in the right era.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// "Tue, 5 Mar 2024 09:07:03 +0800", as the full report writes its dates.
void AddDate(TFixedText& t, int utcOffsetMinutes) {
    // Starts at Thursday because day number 0 is Thursday, 1970-01-01.
    static const char* const days[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t local = now.tv_sec + std::int64_t{utcOffsetMinutes} * 60;
    // Floor division: local -1 gives day -1 and second 86399, which is 23:59:59 on 1969-12-31.
    const std::int64_t dayNumber = (local >= 0 ? local : local - 86399) / 86400;
    const std::int64_t second = local - dayNumber * 86400;
    int year, month, day;
    CivilDate(dayNumber, year, month, day);
    auto two = [&](std::int64_t v) {
        t.Add(static_cast<char>('0' + v / 10));
        t.Add(static_cast<char>('0' + v % 10));
    };
    // Adding 7 before the second modulo keeps negative day numbers in 0..6; day -1 gives index 6,
    // "Wed".
    t.Add(days[((dayNumber % 7) + 7) % 7]);
    t.Add(", ");
    t.Decimal(day);
    t.Add(' ');
    t.Add(months[month - 1]);
    t.Add(' ');
    t.Decimal(year);
    t.Add(' ');
    two(second / 3600);
    t.Add(':');
    two(second / 60 % 60);
    t.Add(':');
    two(second % 60);
    // Prints the offset as hours and minutes: 480 gives " +0800" and -90 gives " -0130".
    const int magnitude = utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes;
    t.Add(utcOffsetMinutes < 0 ? " -" : " +");
    two(magnitude / 60);
    two(magnitude % 60);
}

// The exception section, aligned as the full report aligns its items.
void AddExceptionSection(TFixedText& t, const TFirstAidSetup& setup, const TThreadState& s, std::string_view module) {
    char typeBuffer[64], messageBuffer[512], dateBuffer[64], addressBuffer[20];
    TFixedText type(typeBuffer, sizeof typeBuffer), message(messageBuffer, sizeof messageBuffer);
    TFixedText date(dateBuffer, sizeof dateBuffer), address(addressBuffer, sizeof addressBuffer);
    WriteSignalException(s, module, type, message);
    // Ends the message with a full stop unless it already has one, so an empty message becomes
    // ".".
    if (message.View().empty() || message.View().back() != '.') message.Add('.');
    AddDate(date, setup.utcOffsetMinutes);
    address.Hex(s.Registers.Rip, 16);
    const std::string_view values[5] = {date.View(), address.View(), module, type.View(), message.View()};
    // Six is the width of the "  2.N " prefix, so colon is the column of the ':' after the longest
    // shown label; longest is the width of the dash rule under the title.
    std::size_t colon = 0, longest = 1;
    for (int i = 0; i < 5; ++i)
        if (setup.shown[i]) colon = std::max(colon, 6 + std::strlen(setup.items[i]));
    for (int i = 0; i < 5; ++i)
        if (setup.shown[i]) longest = std::max(longest, colon + 2 + values[i].size());
    bool any = false;
    // Widths are computed first, but nothing at all is written when every item is hidden.
    for (bool b : setup.shown) any = any || b;
    if (!any) return;
    t.AddBlanked(setup.exceptionTitle);
    t.Add(":\r\n");
    t.Add('-', longest);
    for (int i = 0; i < 5; ++i) {
        if (!setup.shown[i]) continue;
        t.Add("\r\n  2.");
        t.Decimal(i + 1);
        t.Add(' ');
        t.AddBlanked(setup.items[i]);
        // Pads each label so all colons line up: with a longest label of 7 letters, a 4-letter
        // label gets 3 spaces.
        t.Add(' ', colon - 6 - std::strlen(setup.items[i]));
        t.Add(": ");
        t.AddBlanked(values[i]);
    }
    t.Add("\r\n\r\n");
}

// Returns an empty name for an address outside every mapping; the name points into mappings and
// stays valid until they are read again.
std::string_view ModuleName(std::uintptr_t address, int count) {
    const TCodeMapping* m = FindCodeMapping(mappings, count, address);
    return m ? std::string_view(m->Name) : std::string_view();
}

// The call-stack table with the addresses and modules only: the fault's
// address, then the call before each return address of the stack.
void AddCallStack(TFixedText& t, const TFirstAidSetup& setup, const TThreadState& s, int count) {
    const THandlerMemory memory(s);
    std::uintptr_t entries[kStackEntryLimit];
    int n = 0;
    entries[n++] = s.Registers.Rip;
    // Treats each 8-byte word of the saved stack as a candidate return address; both v and v - 1
    // must fall in mapped code, and CallLengthBefore must give a nonzero length.
    for (std::size_t at = 0; at + 8 <= s.StackSize && n < kStackEntryLimit; at += 8) {
        std::uint64_t v;
        std::memcpy(&v, s.Stack + at, 8);
        if (!FindCodeMapping(mappings, count, v) || !FindCodeMapping(mappings, count, v - 1)) continue;
        const std::size_t length = CallLengthBefore(memory, v);
        // Stores the address of the call itself, not the return address.
        if (length != 0) entries[n++] = v - length;
    }
    std::size_t widths[6];
    for (int i = 0; i < 6; ++i) widths[i] = std::strlen(setup.columns[i]);
    // At least 16 wide so the 16-digit hex addresses fit under the caption.
    widths[0] = std::max<std::size_t>(widths[0], 16);
    for (int i = 0; i < n; ++i) widths[1] = std::max(widths[1], ModuleName(entries[i], count).size());
    // The 7 counts the '|' characters: one before the first cell and one after each of the six.
    std::size_t total = 7;
    for (std::size_t w : widths) total += w;
    auto row = [&](const std::string_view (&cells)[6]) {
        t.Add('|');
        for (int i = 0; i < 6; ++i) {
            t.AddBlanked(cells[i]);
            // A cell wider than its column gets no padding instead of a wrapped count.
            t.Add(' ', widths[i] - std::min(widths[i], cells[i].size()));
            t.Add('|');
        }
        t.Add("\r\n");
    };
    t.AddBlanked(setup.stackTitle);
    t.Add(":\r\n");
    t.Add('-', total);
    t.Add("\r\n");
    const std::string_view captions[6] = {setup.columns[0], setup.columns[1], setup.columns[2],
                                          setup.columns[3], setup.columns[4], setup.columns[5]};
    row(captions);
    t.Add('-', total);
    t.Add("\r\n");
    for (int i = 0; i < n; ++i) {
        char hex[20];
        TFixedText address(hex, sizeof hex);
        address.Hex(entries[i], 16);
        // Only the address and module columns are filled; the other four captions stand over empty
        // cells.
        const std::string_view cells[6] = {address.View(), ModuleName(entries[i], count), {}, {}, {}, {}};
        row(cells);
    }
    t.Add('-', total);
    t.Add("\r\n\r\n");
}

void BuildShortReport(TFixedText& t, const TFirstAidSetup& setup, const TThreadState& s) {
    // Reads the mappings once; the same count is used by the exception section, the call stack and
    // the CPU text.
    const int count = ReadCodeMappings(mappings, kMappingLimit);
    t.Add(setup.head);
    AddExceptionSection(t, setup, s, ModuleName(s.Registers.Rip, count));
    AddCallStack(t, setup, s, count);
    const TOstrelRegisters r = RegistersOf(s.Registers);
    const THandlerMemory memory(s);
    WriteCpuText(t, &r, s.StackStart, s.Registers.Rip, memory, setup.registers, setup.stack, setup.memory);
}

void SleepMs(int ms) {
    // On EINTR nanosleep writes the time still left back into d, so the loop sleeps only the rest.
    timespec d{0, ms * 1000000L};
    while (::nanosleep(&d, &d) != 0 && errno == EINTR) {
    }
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write counts as failure, which keeps the loop from spinning.
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The reports of `log` as the log file keeps them: each through the first
// three CR LF of its end; the newest `keep` are written to `fd`.
bool WriteNewest(int fd, std::string_view log, std::size_t keep) {
    // Makes two passes over the same reports: one to count them, one to copy the newest.
    const std::string_view start = kLogReportStart, end = kLogReportEnd;
    auto each = [&](auto&& f) {
        for (std::size_t at = 0; (at = log.find(start, at)) != std::string_view::npos;) {
            // (No substr here: its range check would throw.)
            if (at != 0 && (at < 2 || log[at - 2] != '\r' || log[at - 1] != '\n')) {
                ++at;
                continue;
            }
            const std::size_t stop = log.find(end, at);
            // A start with no end after it ends the walk, so that text and anything after it are
            // not copied.
            if (stop == std::string_view::npos) break;
            // Each report runs 6 bytes past the start of its end marker.
            if (!f(std::string_view(log.data() + at, stop + 6 - at))) return false;
            at = stop;
        }
        return true;
    };
    std::size_t total = 0;
    each([&](std::string_view) { return ++total, true; });
    // Skips the oldest: 40 reports with keep 31 skips 9.
    std::size_t skip = total > keep ? total - keep : 0;
    return each([&](std::string_view report) {
        if (skip > 0) return --skip, true;
        // Each kept report is followed by one more CR LF, as AddToLog writes after a new report.
        return WriteAll(fd, report) && WriteAll(fd, "\r\n");
    });
}

// The log with the report added, as TLogFile does it, under the log's lock
// (or without it when another writer keeps it too long).
bool AddToLog(const TFirstAidSetup& setup, std::string_view report) {
    // If the lock file cannot be opened, the loop below does not wait and the log is written
    // unlocked.
    const int lock = ::open(setup.lockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Polls a non-blocking flock every 10 ms, so kLockWaitMs of 1000 allows about 100 tries before
    // going ahead anyway.
    for (int waited = 0; lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) != 0 && waited < kLockWaitMs; waited += 10)
        SleepMs(10);
    bool ok = false;
    const int in = ::open(setup.logFile, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // A missing log counts as regular and starts a fresh log; a log that exists but is not a
    // regular file is left alone, and the call fails.
    const bool regular = in < 0 || (::fstat(in, &st) == 0 && S_ISREG(st.st_mode));
    if (regular) {
        void* mapped = MAP_FAILED;
        // An empty file is not mapped, because mmap of zero bytes fails.
        if (in >= 0 && st.st_size > 0)
            mapped = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, in, 0);
        const std::string_view old = mapped == MAP_FAILED
                                         ? std::string_view()
                                         : std::string_view(static_cast<const char*>(mapped),
                                                            static_cast<std::size_t>(st.st_size));
        ::unlink(setup.tempFile);
        const int out = ::open(setup.tempFile, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out >= 0) {
            // Leaves room for the new report, so the log ends with maxReports reports: 32 keeps 31
            // old ones; 1 or less keeps none.
            const std::size_t keep = static_cast<std::size_t>(std::max(setup.maxReports, 1) - 1);
            // Requires the mapping whenever the log had content, so a failed map does not replace
            // the log with one that lost its old reports.
            ok = (in < 0 || st.st_size == 0 || mapped != MAP_FAILED) && WriteNewest(out, old, keep) &&
                 WriteAll(out, report) && WriteAll(out, kLogReportEnd) && WriteAll(out, "\r\n");
            // A failed close fails the whole write, because buffered data may not have reached the
            // file.
            ok = ::close(out) == 0 && ok;
            // The rename replaces the log in one step, so readers see either the old log or the
            // new one.
            ok = ok && ::rename(setup.tempFile, setup.logFile) == 0;
            if (!ok) ::unlink(setup.tempFile);
        }
        if (mapped != MAP_FAILED) ::munmap(mapped, static_cast<std::size_t>(st.st_size));
    }
    if (in >= 0) ::close(in);
    // Closing the lock descriptor releases the flock.
    if (lock >= 0) ::close(lock);
    return ok;
}

// ---- before any setup

// Filled by the handler when no setup was published yet (the logger's
// start-up has only just begun): one handler runs at a time.
constinit TFirstAidSetup fallback;

// Appends after the existing terminator, so the target must already hold a terminated string; at
// most size - 1 bytes in all.
void Append(char* to, std::size_t size, std::string_view from) {
    std::size_t n = 0;
    while (n < size && to[n]) ++n;
    for (std::size_t i = 0; i < from.size() && n + 1 < size; ++i) to[n++] = from[i];
    if (n < size) to[n] = 0;
}

// What the options' defaults give, made without allocating: the program's
// file with ".elf" as the log, the default texts, every item shown, the time
// in UTC; the head is the version line only.
const TFirstAidSetup& DefaultSetup() {
    TFirstAidSetup& s = fallback;
    s.saveLog = true;
    s.maxReports = 32;
    s.utcOffsetMinutes = 0;
    char path[PATH_MAX];
    // readlink does not terminate its result, so only the returned length is used; on failure the
    // program is empty.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string_view program(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    // The name the system gives a file deleted or replaced since.
    constexpr std::string_view kDeleted = " (deleted)";
    // Removes that suffix so the log lands beside the program's original path.
    if (program.ends_with(kDeleted)) program.remove_suffix(kDeleted.size());
    const std::size_t slash = program.rfind('/');
    const std::size_t dot = program.rfind('.');
    // (No substr here: its range check would throw.)
    const std::string_view folder(program.data(), slash == std::string_view::npos ? 0 : slash + 1);
    // A dot counts only after the last slash: "/opt/v1.2/server" has no extension, but
    // "/opt/app/server.bin" gives the stem "/opt/app/server".
    const bool extension = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
    const std::string_view stem(program.data(), extension ? dot : program.size());
    s.logFile[0] = s.lockFile[0] = s.tempFile[0] = s.head[0] = 0;
    // With no program path every file name stays empty, and FatalSignalFirstAid then writes
    // nothing.
    if (!program.empty()) {
        Append(s.logFile, sizeof s.logFile, stem);
        Append(s.logFile, sizeof s.logFile, ".elf");
        Append(s.lockFile, sizeof s.lockFile, s.logFile);
        Append(s.lockFile, sizeof s.lockFile, ".lock");
        char pid[24];
        // One byte short of the buffer so the terminator written after the digits always fits.
        TFixedText number(pid, sizeof pid - 1);
        number.Decimal(::getpid());
        pid[number.Size()] = 0;
        Append(s.tempFile, sizeof s.tempFile, folder);
        Append(s.tempFile, sizeof s.tempFile, ".");
        // Skips the folder part of the log path, giving for example
        // "/opt/app/.server.elf.1234.tmp" from "/opt/app/server.elf" and pid 1234.
        Append(s.tempFile, sizeof s.tempFile, s.logFile + folder.size());
        Append(s.tempFile, sizeof s.tempFile, ".");
        Append(s.tempFile, sizeof s.tempFile, pid);
        Append(s.tempFile, sizeof s.tempFile, ".tmp");
    }
    Append(s.head, sizeof s.head, kOstrelLogVersionText);
    Append(s.head, sizeof s.head, "\r\n\r\n");
    auto text = [](char* to, std::size_t size, int index) {
        to[0] = 0;
        Append(to, size, kOstrelTexts[index].Default);
    };
    text(s.exceptionTitle, sizeof s.exceptionTitle, kTextExceptionHeader);
    for (int i = 0; i < 5; ++i) {
        // Relies on the five item texts having consecutive indices starting at kTextExceptionDate,
        // in the order date, address, module, type, message used by AddExceptionSection.
        text(s.items[i], sizeof s.items[i], kTextExceptionDate + i);
        s.shown[i] = true;
    }
    text(s.stackTitle, sizeof s.stackTitle, kTextCallStackHeader);
    for (int i = 0; i < 6; ++i) text(s.columns[i], sizeof s.columns[i], kTextStackAddress + i);
    text(s.registers, sizeof s.registers, kTextCpuRegisters);
    text(s.stack, sizeof s.stack, kTextCpuStack);
    text(s.memory, sizeof s.memory, kTextCpuMemoryDump);
    return s;
}

// ---- the last aid

char lastAidFolder[PATH_MAX];
// Cleared before lastAidFolder is rewritten, so the handler never reads a path while it is being
// copied.
constinit std::atomic<bool> lastAidFolderSet{false};

// The entries of a folder that holds files only, and the folder.
void RemoveFolder(const char* folder) {
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char entries[4096];
        for (;;) {
            // Each call fills the buffer with variable-length records and returns 0 at the end of
            // the folder or a negative value on error; either stops the loop.
            const long n = ::syscall(SYS_getdents64, fd, entries, sizeof entries);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                const auto* e = reinterpret_cast<const dirent64*>(entries + at);
                const std::string_view name = e->d_name;
                // Flag 0 removes files but not subfolders, so a subfolder would remain and make
                // the rmdir below fail.
                if (name != "." && name != "..") ::unlinkat(fd, e->d_name, 0);
                at += e->d_reclen;
            }
        }
        ::close(fd);
    }
    ::rmdir(folder);
}

}  // namespace

// Picks the copy that is not published (copy 0 while nothing is published) and resets it; fill it,
// then call PublishFirstAidSetup. Calling it again before publishing returns the same copy.
TFirstAidSetup& NextFirstAidSetup() {
    TFirstAidSetup& next = setups[published.load() == 0 ? 1 : 0];
    next = TFirstAidSetup{};
    return next;
}

// Flips to the copy NextFirstAidSetup handed out: -1 or 1 becomes 0, and 0 becomes 1.
void PublishFirstAidSetup() { published.store(published.load() == 0 ? 1 : 0); }

bool FirstAidSetupPublished() { return published.load() >= 0; }

void FatalSignalFirstAid(const TThreadState& state) {
    // Cleared first so that a failure below cannot leave an earlier report looking fresh to
    // TakeFirstAidReport.
    provisionalSize.store(0);
    const int index = published.load();
    const TFirstAidSetup& setup = index >= 0 ? setups[index] : DefaultSetup();
    if (!setup.saveLog || setup.logFile[0] == 0) return;
    TFixedText text(provisional, sizeof provisional);
    BuildShortReport(text, setup, state);
    // A report that did not reach the log is never offered to TakeFirstAidReport.
    if (!AddToLog(setup, text.View())) return;
    // The file name is copied before the size is stored, so a taker that sees a nonzero size also
    // sees the name.
    Copy(provisionalFile, sizeof provisionalFile, setup.logFile);
    provisionalSize.store(text.Size());
}

bool TakeFirstAidReport(std::string_view& text, std::string_view& logFile) {
    // exchange hands the report out once; a second call returns false until the handler writes
    // another report.
    const std::size_t size = provisionalSize.exchange(0);
    if (size == 0) return false;
    text = std::string_view(provisional, size);
    logFile = provisionalFile;
    return true;
}

void SetLastAidFolder(std::string_view folder) {
    lastAidFolderSet.store(false);
    // A folder too long for the buffer is refused rather than truncated, because truncation would
    // name a different folder.
    if (folder.empty() || folder.size() >= sizeof lastAidFolder) return;
    Copy(lastAidFolder, sizeof lastAidFolder, folder);
    lastAidFolderSet.store(true);
}

void FatalSignalLastAid(const TThreadState&) {
    // exchange clears the flag, so the folder is removed at most once per SetLastAidFolder.
    if (lastAidFolderSet.exchange(false)) RemoveFolder(lastAidFolder);
}

}  // namespace menvaro
