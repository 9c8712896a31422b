/*
 * Provides the logger's shared helpers: a call trace kept in memory and written to a ".log" file
 * named after the program, the last warning, a registry read, the locale's code page, a bounded
 * zlib inflate, the stored-string format with its bounds-checked reader, and the per-module
 * options. Options go out through TFieldWriter and come back through TStoredDataReader in the same
 * field order, with each field gated by the stream's version. Every setter passes through Store,
 * and Changed reaches ChangedHook only when no Updating() scope is open and the options belong to
 * the logger's own module. The trace state and the warning state are heap singletons behind
 * mutexes. StartTrace runs during static initialisation, reads the command line and registers
 * FinalizeTrace to run at exit.
 */
#include "ETypes.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "EConsts.h"
#include "ExceptionLogProcess.h"
#include "base/Files.h"
#include "base/FormatSettings.h"
#include "base/NumberText.h"
#include "base/ScopeGuard.h"
#include "base/Streams.h"
#include "base/Strings.h"
#include "classes/ClassBuilder.h"
#include "registry/RegistryStore.h"
#include "rtl/ExceptionInfo.h"
#include "rtl/FatalSignals.h"
#include "rtl/Modules.h"

namespace menvaro {

// ================================================================= trace

TTraceArg::TTraceArg(bool v) : text_(v ? "True" : "False") {}
// A char is traced bare as one character, without the quotes that strings get.
TTraceArg::TTraceArg(char v) : text_(1, v) {}
TTraceArg::TTraceArg(double v) : text_(FloatToStr(v)) {}
// A null C string is traced as the empty quoted text '' and not as nil, which only nullptr gives.
TTraceArg::TTraceArg(const char* s) : TTraceArg(std::string_view(s ? s : "")) {}
// Strings go between single quotes exactly as they are; quotes inside them are left unchanged.
TTraceArg::TTraceArg(std::string_view s) : text_("'" + std::string(s) + "'") {}
TTraceArg::TTraceArg(std::nullptr_t) : text_("nil") {}

// An object is traced by its class name, so two objects of one class look the same.
std::string TTraceArg::ObjectText(const TObject* o) { return o ? o->ClassName() : "nil"; }

// A pointer is traced as its address in hex after a "$"; null gives nil, as objects do.
std::string TTraceArg::PointerText(const void* p) {
    return p ? "$" + IntToHex(reinterpret_cast<std::uintptr_t>(p), 16) : "nil";
}

// Rounds half away from zero to the locale's currency decimals, clamped to 0..4. Example with 2
// decimals: 12345678 ten-thousandths gives scale 100, magnitude (12345678+50)/100 = 123457 and
// unit 100, so the whole part is "1234" and the fraction 57. With ',' and '.' as separators the
// result is CurrencyString + "1,234.57".
TTraceArg TTraceArg::Currency(std::int64_t tenThousandths) {
    // The locale's currency sign, thousands grouped, its currency decimals.
    const TFormatSettings& fs = FormatSettings();
    const int decimals = std::clamp(fs.CurrencyDecimals, 0, 4);
    std::int64_t scale = 1;
    for (int i = decimals; i < 4; ++i) scale *= 10;
    const bool negative = tenThousandths < 0;
    // Negating in unsigned arithmetic gives INT64_MIN a magnitude as well, where signed negation
    // would overflow.
    std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(tenThousandths)
                                       : static_cast<std::uint64_t>(tenThousandths);
    magnitude = (magnitude + static_cast<std::uint64_t>(scale) / 2) / static_cast<std::uint64_t>(scale);
    std::uint64_t unit = 1;
    for (int i = 0; i < decimals; ++i) unit *= 10;
    std::string whole = std::to_string(magnitude / unit);
    // Separators are inserted from the right in steps of three: "1234567" becomes "1234,567" at
    // index 4 and then "1,234,567" at index 1.
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
        whole.insert(static_cast<std::size_t>(at), 1, fs.ThousandSeparator);
    std::string text = (negative ? "-" : "") + fs.CurrencyString + whole;
    if (decimals > 0) {
        std::string fraction = std::to_string(magnitude % unit);
        // The fraction is left-padded with zeros to the full decimals, so a remainder of 5 with 2
        // decimals reads "05".
        text += fs.DecimalSeparator + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') + fraction;
    }
    TTraceArg a;
    a.text_ = text;
    return a;
}

// Stands in for a secret value; it looks like a quoted string, so the trace keeps its shape.
TTraceArg TTraceArg::Masked() {
    TTraceArg a;
    a.text_ = "'***'";
    return a;
}

// Unquoted, so it cannot be mistaken for a traced string.
TTraceArg TTraceArg::Unknown() {
    TTraceArg a;
    a.text_ = "Unknown";
    return a;
}

namespace {

// Every field except enabled is read and written only under `lock`. `enabled` is atomic so that
// TraceCall can return early without taking the lock, and TraceCall checks it again once it holds
// the lock.
struct TTraceState {
    std::mutex lock;
    std::atomic<bool> enabled{false};
    bool save = false;          // write at shut-down: "DEBUG" at start
    // The file is written line by line only when both this and `save` are set; SAVE without DEBUG
    // writes nothing.
    bool saveEachLine = false;  // "SAVE"
    std::vector<std::string> lines;
    std::string indent;
    // Lines of this run already in the file; appending goes on from there
    // until a write fails, after which the whole file is written again.
    std::size_t linesInFile = 0;
    // Set after each successful write and cleared while an append is running. AppendToFile is used
    // only while this is true, which means the file was already created this run.
    bool fileStarted = false;
};

// Made once and never destroyed, so that a trace line from a late
// destructor finds it.
TTraceState& Trace() {
    static TTraceState* state = new TTraceState;
    return *state;
}

// Local time as dd/mm/yy hh:mm:ss, with two-digit fields and a two-digit year.
std::string TraceTime() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return buf;
}

// Each line from `from` onward, ended by CR LF; a `from` at or past the end gives "".
std::string Joined(const std::vector<std::string>& lines, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < lines.size(); ++i) text.append(lines[i]).append("\r\n");
    return text;
}

// Opens without O_CREAT, so the file must already exist; WriteTraceFile makes sure of that through
// fileStarted. A short write continues from where it stopped, EINTR is retried, and the guard
// closes the descriptor even when a throw leaves the loop.
void AppendToFile(const std::string& path, const std::string& data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) throw EFOpenError("Cannot open file \"" + path + "\". " + SysErrorMessage(errno));
    ScopeGuard closeFile([fd] { ::close(fd); });
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EWriteError("Cannot write file \"" + path + "\". " + SysErrorMessage(errno));
        done += static_cast<std::size_t>(n);
    }
}

// Under the lock. `lineByLine`: only what came since the last write is added.
void WriteTraceFile(TTraceState& t, bool lineByLine) {
    const std::string path = TraceFileName();
    // An exception from the append leaves fileStarted false, so the next call takes the full-write
    // branch and writes every line again.
    if (lineByLine && t.fileStarted) {
        t.fileStarted = false;  // until the append is through
        AppendToFile(path, Joined(t.lines, t.linesInFile));
    } else {
        WriteFileAtomic(path, Joined(t.lines, 0));
    }
    t.fileStarted = true;
    // Set only after the write succeeded, so a failed write leaves the old count and the lines are
    // written again next time.
    t.linesInFile = t.lines.size();
}

// At the latest with the static objects; the logger's start-up comes first.
[[maybe_unused]] const bool g_traceStarted = (StartTrace(), true);

}  // namespace

void TraceCall(std::string_view name, std::initializer_list<TTraceArg> args, int indentChange) noexcept {
    // Each step of a fatal signal's report says that it goes on.
    NoteFatalReportProgress();
    TTraceState& t = Trace();
    // A relaxed load is enough here, because the flag is checked again under the lock before
    // anything changes.
    if (!t.enabled.load(std::memory_order_relaxed)) return;
    try {
        std::string argText;
        for (const TTraceArg& a : args) {
            if (!argText.empty()) argText += ", ";
            argText += a.Text();
        }
        if (args.size() > 0) argText = "(" + argText + ")";
        const std::string time = TraceTime();
        std::lock_guard<std::mutex> guard(t.lock);
        // FinalizeTrace may have switched the trace off between the first check and taking the
        // lock.
        if (!t.enabled) return;
        if (indentChange < 0)
            t.indent.resize(t.indent.size() - std::min<std::size_t>(t.indent.size(), -std::int64_t{indentChange}));
        std::string line;
        line.reserve(name.size() + t.indent.size() + 2 + time.size() + argText.size());
        line.append(name).append(t.indent).append("  ").append(time).append(argText);
        if (indentChange > 0) t.indent.append(static_cast<std::size_t>(indentChange), ' ');
        t.lines.push_back(std::move(line));
        // Each line rewrites the file's tail at once, so a crash loses nothing already traced.
        if (t.saveEachLine && t.save) WriteTraceFile(t, true);
    } catch (...) {
        // The trace must never disturb what it watches.
    }
}

// The function-local static runs its initialiser exactly once, even when this is called both from
// the static initialiser below and from the logger's start-up, and even from several threads.
void StartTrace() {
    // Decided once with the program's own command line, kept until it ends.
    static const bool started = [] {
        InitializeTrace(CommandLineParameters());
        std::atexit([] { FinalizeTrace(); });
        return true;
    }();
    (void)started;
}

// Only the last parameter counts, upper-cased and searched for substrings. A last parameter of
// "debugsave" turns on both saving and per-line writing; "save" alone leaves the trace off. The
// lines and the indent collected so far are dropped.
void InitializeTrace(const std::vector<std::string>& parameters) {
    const std::string last = parameters.empty() ? std::string() : UpperCase(parameters.back());
    TTraceState& t = Trace();
    std::lock_guard<std::mutex> guard(t.lock);
    t.save = last.find("DEBUG") != std::string::npos;
    t.saveEachLine = last.find("SAVE") != std::string::npos;
    t.enabled = t.save;
    t.lines.clear();
    t.indent.clear();
    t.linesInFile = 0;
    t.fileStarted = false;
}

// The two try blocks are separate, so a failed save still switches the trace off and frees its
// lines. Calls to TraceCall after this return at once.
void FinalizeTrace() noexcept {
    try {
        SaveTrace();
    } catch (...) {
        // Shut-down goes on without the file.
    }
    TTraceState& t = Trace();
    try {
        std::lock_guard<std::mutex> guard(t.lock);
        t.enabled = false;
        t.lines.clear();
        t.indent.clear();
    } catch (...) {
    }
}

// A lock-free read of the flag, which may lag behind a change made at the same moment.
bool IsTraceEnabled() { return Trace().enabled; }

// Turns on collection without setting `save`, so SaveTrace writes nothing afterwards; only
// SaveTraceNow writes these lines.
void EnableTrace() {
    TTraceState& t = Trace();
    std::lock_guard<std::mutex> guard(t.lock);
    t.enabled = true;
}

// Always a full rewrite of the file, which also resets the append position.
void SaveTrace() {
    TTraceState& t = Trace();
    std::lock_guard<std::mutex> guard(t.lock);
    if (t.enabled && t.save) WriteTraceFile(t, false);
}

// Unlike SaveTrace, this writes whenever the trace is collecting, whether or not DEBUG was given.
void SaveTraceNow() {
    TTraceState& t = Trace();
    std::lock_guard<std::mutex> guard(t.lock);
    if (t.enabled) WriteTraceFile(t, false);
}

// The program's file as it was at start-up: one replaced since keeps its trace.
std::string TraceFileName() { return ChangeFileExt(ProgramFile(), ".log"); }

// A copy taken under the lock, so the caller can read it while tracing goes on.
std::vector<std::string> TraceLines() {
    TTraceState& t = Trace();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.lines;
}

// ================================================================ helpers

bool InsideDevelopmentEnvironment() { return false; }

// Only the local-machine root and the classes root give values; the classes root is read as
// SOFTWARE\Classes under the machine root, and any other root gives "". One leading backslash of
// the subkey is dropped. Any exception, from loading the store onward, gives "" as well.
std::string ReadRegistryString(HKEY rootKey, std::string_view subKey, std::string_view valueName) {
    try {
        if (!subKey.empty() && subKey.front() == '\\') subKey.remove_prefix(1);
        std::string path(subKey);
        // The classes' root is the machine's "SOFTWARE\Classes", as the
        // system merges it.
        if (rootKey == HKEY::HKEY_CLASSES_ROOT)
            path = "SOFTWARE\\Classes\\" + path;
        else if (rootKey != HKEY_LOCAL_MACHINE)
            return {};
        // The whole store is loaded again on each call, so a change is seen at once.
        const TRegistryData data = TRegistryStore().Load();
        const TRegKey* key = data.FindKey(NormaliseKeyPath(path));
        if (!key) return {};
        const TRegValue* value = TRegistryData::FindValue(*key, valueName);
        if (!value) return {};
        std::string bytes;
        switch (value->Type) {
            case REG_SZ:
            case REG_EXPAND_SZ: bytes = value->Text; break;
            case REG_DWORD:
                // A DWORD comes back as its four bytes, least significant first.
                for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value->Dword >> (8 * i)) & 0xFF);
                break;
            default: bytes = value->Bytes;
        }
        // One trailing NUL is removed, so stored text comes back without its terminator.
        if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
        return bytes;
    } catch (...) {
        return {};
    }
}

namespace {

// The code page of a locale's character set, by its name with letter case,
// "-" and "_" left out.
int CodePageOfCodeset(std::string_view codeset) {
    // Example: "utf-8" becomes "UTF8" and matches its entry. "Windows-1251" becomes "WINDOWS1251",
    // which the prefix check below accepts. A name found nowhere gives 20127, the same value as
    // the ASCII entries.
    std::string name;
    for (char c : codeset)
        if (c != '-' && c != '_') name += c;
    name = UpperCase(name);
    static const struct {
        const char* name;
        int codePage;
    } table[] = {
        {"GBK", 936},     {"GB2312", 936},    {"GB18030", 936}, {"EUCCN", 936},      {"CP936", 936},
        {"BIG5", 950},    {"BIG5HKSCS", 950}, {"CP950", 950},   {"SJIS", 932},       {"SHIFTJIS", 932},
        {"CP932", 932},   {"EUCKR", 949},     {"UHC", 949},     {"CP949", 949},      {"JOHAB", 1361},
        {"TIS620", 874},  {"CP874", 874},     {"UTF8", 65001},  {"ISO88591", 28591}, {"ANSIX3.41968", 20127},
        {"ASCII", 20127}, {"USASCII", 20127},
    };
    for (const auto& e : table)
        if (name == e.name) return e.codePage;
    // CP1250 .. CP1258 and WINDOWS1250 .. WINDOWS1258.
    for (std::string_view prefix : {"CP", "WINDOWS"}) {
        // Exactly four characters must follow the prefix: "CP125" is too short, and "CP1259" is
        // outside 1250..1258, so it falls through to 20127.
        if (name.size() == prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0) {
            int cp = 0;
            if (TryStrToInt(std::string_view(name).substr(prefix.size()), cp) && cp >= 1250 && cp <= 1258) return cp;
        }
    }
    return 20127;
}

}  // namespace

// Asks the C library for the environment's LC_CTYPE locale and reads its character set name.
int UserDefaultAnsiCodePage() {
    if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        const std::string codeset = nl_langinfo_l(CODESET, loc);
        freelocale(loc);
        return CodePageOfCodeset(codeset);
    }
    // A locale that is not installed still names its character set.
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(var);
        if (!value || !*value) continue;
        std::string_view name(value);
        const std::size_t dot = name.find('.');
        if (dot == std::string_view::npos) return 20127;
        name = name.substr(dot + 1);
        return CodePageOfCodeset(name.substr(0, name.find('@')));
    }
    return 20127;
}

// A code page missing from the table gives 1; that includes the UTF8 and ASCII values that
// CodePageOfCodeset returns.
int CharsetOfCodePage(int codePage) {
    static const struct {
        int codePage;
        int charset;
    } table[] = {
        {1252, 0},   {932, 128},  {949, 129},  {1361, 130}, {936, 134},  {950, 136}, {1253, 161}, {1254, 162},
        {1258, 163}, {1255, 177}, {1256, 178}, {1257, 186}, {1251, 204}, {874, 222}, {1250, 238},
    };
    for (const auto& e : table)
        if (e.codePage == codePage) return e.charset;
    return 1;  // DEFAULT_CHARSET
}

int GetUserDefaultCharset() { return CharsetOfCodePage(UserDefaultAnsiCodePage()); }

// Rounds up to a multiple of 256: 1 gives 256, 256 gives 256 and 257 gives 512. An input of 0
// gives 0, which DecompressBuffer rejects.
std::size_t DecompressStep(std::size_t inputLength) { return (inputLength + 255) & ~std::size_t{255}; }

// Keeps the first `keep` inflated bytes and counts every inflated byte in `total`. Without
// `ended`, inflation runs to the end mark and what lies past `keep` goes through `scratch`. With
// `ended`, it stops as soon as `keep` bytes are held, and `ended` stays false unless the end mark
// came first. More than `maxOutput` inflated bytes raises.
std::string DecompressBuffer(const void* input, std::size_t inputLength, std::size_t maxOutput, std::size_t keep,
                             std::size_t* total, bool* ended) {
    const std::size_t step = DecompressStep(inputLength);
    if (step == 0 || inputLength > UINT_MAX) throw EOstrelLogError("The compressed data is empty or too large.");
    z_stream z{};
    // The version the logger was written against; zlib checks only its first digit.
    if (inflateInit_(&z, "1.1.4", static_cast<int>(sizeof(z_stream))) != Z_OK)
        throw EOstrelLogError("The compressed data cannot be inflated: zlib does not start.");
    ScopeGuard end([&z] { inflateEnd(&z); });
    // The buffer grows in steps of the rounded input size. Example: 1000 input bytes give a step
    // of 1024; with keep 3000 the buffer grows 1024, 2048, 3000.
    std::string out(std::min({step, maxOutput, keep}), '\0');
    // What lies past the bytes kept is inflated here and dropped.
    char scratch[16384];
    z.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(input));
    z.avail_in = static_cast<uInt>(inputLength);
    std::size_t produced = 0;  // into `out`
    std::size_t inflated = 0;  // in all
    if (ended) *ended = false;
    for (;;) {
        // The prefix is out: the rest is neither inflated nor checked.
        if (ended && produced >= keep) break;
        // Tested before each inflate, so reaching exactly maxOutput without the end mark raises,
        // while an end mark exactly at maxOutput is accepted.
        if (inflated >= maxOutput)
            throw EOstrelLogError("The compressed data inflates to more than " + std::to_string(maxOutput) + " bytes.");
        if (produced == out.size() && out.size() < keep) out.resize(std::min({out.size() + step, maxOutput, keep}));
        const bool kept = produced < out.size();
        char* const into = kept ? out.data() + produced : scratch;
        // In parts, so that a long inflate shows that it goes on.
        constexpr std::size_t kPart = std::size_t{256} << 10;
        // The piece is bounded by the room left in the destination, by the bytes still allowed
        // under maxOutput, and by kPart.
        const std::size_t room = std::min({kept ? out.size() - produced : sizeof scratch, maxOutput - inflated, kPart});
        z.next_out = reinterpret_cast<Bytef*>(into);
        // avail_out is a uInt, so a room larger than it can hold is clamped.
        z.avail_out = static_cast<uInt>(std::min<std::size_t>(room, UINT_MAX));
        NoteFatalReportProgress();
        const uInt inBefore = z.avail_in, outBefore = z.avail_out;
        const int r = inflate(&z, Z_NO_FLUSH);
        const std::size_t n = outBefore - z.avail_out;
        inflated += n;
        if (kept) produced += n;
        if (r == Z_STREAM_END) {
            if (ended) *ended = true;
            break;
        }
        // Z_BUF_ERROR only means that no progress was possible in this call; the check below turns
        // a real stall into an error.
        if (r != Z_OK && r != Z_BUF_ERROR)
            throw EOstrelLogError(std::string("The compressed data is damaged: ") + (z.msg ? z.msg : "zlib error") +
                                  ".");
        // No input taken and no output made means the input has run out before the end mark.
        if (z.avail_in == inBefore && z.avail_out == outBefore)
            throw EOstrelLogError("The compressed data ends before its end mark.");
    }
    // Trims the buffer to the bytes actually written, in case inflation stopped short of a grown
    // size.
    out.resize(produced);
    if (total) *total = inflated;
    return out;
}

// ============================================================ stored data

std::string StoredString(std::string_view s, std::uint8_t scramble) {
    // One trailing CR LF is dropped only when it is the first CR LF in the text: "ab\r\n" is
    // stored as "ab", while "a\r\nb\r\n" is kept whole. A 4-byte little-endian length follows,
    // then each byte XORed with `scramble`.
    if (s.size() > 1 && s.find("\r\n") == s.size() - 2) s.remove_suffix(2);
    const auto n = static_cast<std::uint32_t>(s.size());
    std::string bytes;
    bytes.reserve(4 + s.size());
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((n >> (8 * i)) & 0xFF);
    for (char c : s) bytes += static_cast<char>(static_cast<std::uint8_t>(c) ^ scramble);
    return bytes;
}

// The end is fixed at construction, so Remaining measures against the stream's size at that
// moment.
TStoredDataReader::TStoredDataReader(TStream& stream) : stream_(stream), end_(stream.Size()) {}

std::int64_t TStoredDataReader::Remaining() const { return std::max<std::int64_t>(0, end_ - stream_.Position()); }

// `size` must be at most 8, the size of the local buffer. Reading into that buffer first leaves
// `v` unchanged after a short read. A short read does not mark the data as damaged; only String
// and Count do that.
bool TStoredDataReader::Fixed(void* v, std::size_t size) {
    if (Damaged()) return false;
    std::uint8_t buf[8];
    if (stream_.Read(buf, size) != size) return false;
    std::memcpy(v, buf, size);
    return true;
}

bool TStoredDataReader::Byte(std::uint8_t& v) { return Fixed(&v, 1); }

bool TStoredDataReader::Bool(bool& v) {
    std::uint8_t b;
    if (!Byte(b)) return false;
    v = b != 0;
    return true;
}

// The stored data is little-endian, as this machine is.
bool TStoredDataReader::UInt16(std::uint16_t& v) { return Fixed(&v, 2); }
bool TStoredDataReader::Int32(std::int32_t& v) { return Fixed(&v, 4); }
bool TStoredDataReader::UInt32(std::uint32_t& v) { return Fixed(&v, 4); }

// A length of zero or less gives "" and succeeds. A length past the end records the damage, for
// example "the length of SmtpHost (10 bytes at byte 40) runs past the end", and from then on Fixed
// refuses every read. The read bytes are XORed back with `scramble`.
bool TStoredDataReader::String(std::string& v, std::string_view what, std::uint8_t scramble) {
    const std::int64_t at = stream_.Position();
    std::int32_t n;
    if (!Int32(n)) return false;
    if (n <= 0) {
        v.clear();
        return true;
    }
    if (n > Remaining()) {
        damage_ = "the length of " + std::string(what) + " (" + std::to_string(n) + " bytes at byte " +
                  std::to_string(at) + ") runs past the end";
        return false;
    }
    std::string s(static_cast<std::size_t>(n), '\0');
    stream_.ReadBuffer(s.data(), s.size());
    for (char& c : s) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ scramble);
    v = std::move(s);
    return true;
}

// A negative count is read as 0. Dividing Remaining by entrySize avoids an overflowing
// multiplication. Example: with entrySize 8 and 20 bytes left, at most 2 entries fit, so a count
// of 3 is recorded as damage.
bool TStoredDataReader::Count(std::int32_t& n, std::size_t entrySize, std::string_view what) {
    const std::int64_t at = stream_.Position();
    std::int32_t count;
    if (!Int32(count)) return false;
    if (count < 0) count = 0;
    if (static_cast<std::int64_t>(count) > Remaining() / static_cast<std::int64_t>(entrySize)) {
        damage_ = "the count of " + std::string(what) + " (" + std::to_string(count) + " at byte " +
                  std::to_string(at) + ") is more than the rest can hold";
        return false;
    }
    n = count;
    return true;
}

// A value outside the enumeration also gives "eeNone".
const char* ErrorCodeName(TOstrelLogErrorCode code) {
    switch (code) {
        case eeNone: return "eeNone";
        case eeShowError: return "eeShowError";
        case eeLogError: return "eeLogError";
        case eeEmailMAPIError: return "eeEmailMAPIError";
        case eeEmailShellError: return "eeEmailShellError";
        case eeEmailSMTPError: return "eeEmailSMTPError";
    }
    return "eeNone";
}

// ================================================================ options

MENVARO_CLASS_INFO(TOstrelModuleOptions) {}

// Texts start from their defaults in kOstrelTexts. Edits to either filter list run Changed through
// the lists' OnChange.
TOstrelModuleOptions::TOstrelModuleOptions(std::string moduleName, bool notifyOnChange)
    : notifyOnChange_(notifyOnChange), moduleName_(std::move(moduleName)) {
    TraceCall("TOstrelModuleOptions.Create", {moduleName_});
    texts_.reserve(kOstrelTextCount);
    for (const TOstrelTextInfo& t : kOstrelTexts) texts_.emplace_back(t.Default);
    senderAddress_ = kDefaultSenderAddress;
    freezeMessage_ = kDefaultFreezeMessage;
    filterClasses_.OnChange = [this](TStringList&) { Changed(); };
    filterMessages_.OnChange = [this](TStringList&) { Changed(); };
}

TOstrelModuleOptions::~TOstrelModuleOptions() { TraceCall("TOstrelModuleOptions.Destroy"); }

// Changed tests for updateCount_ <= 0, so zeroing it after the defaults lets later changes reach
// ChangedHook.
void TOstrelModuleOptions::AfterConstruction() {
    SetDefaults();
    updateCount_ = 0;
}

// Options made with notifyOnChange false never notify. Otherwise the module name must resolve to a
// loaded module, and that module must be the logger's own.
bool TOstrelModuleOptions::OfLoggerModule() const {
    if (!notifyOnChange_) return false;
    const std::uintptr_t module = ModuleHandleOf(moduleName_);
    return module != 0 && module == LoggerModuleHandle();
}

void TOstrelModuleOptions::Changed() {
    if (updateCount_ <= 0 && OfLoggerModule()) ChangedHook();
}

void TOstrelModuleOptions::SetModuleName(const std::string& v) { Store(moduleName_, v); }
void TOstrelModuleOptions::SetSenderAddress(const std::string& v) { Store(senderAddress_, v); }
void TOstrelModuleOptions::SetSmtpHost(const std::string& v) { Store(smtpHost_, v); }
void TOstrelModuleOptions::SetSmtpUser(const std::string& v) { Store(smtpUser_, v); }
void TOstrelModuleOptions::SetSmtpPassword(const std::string& v) { Store(smtpPassword_, v); }
void TOstrelModuleOptions::SetSmtpPort(std::uint16_t v) { Store(smtpPort_, v); }
void TOstrelModuleOptions::SetRestartOnTerminate(bool v) { Store(restartOnTerminate_, v); }
void TOstrelModuleOptions::SetFreezeTimeout(std::int32_t v) { Store(freezeTimeout_, v); }
void TOstrelModuleOptions::SetFreezeMessage(const std::string& v) { Store(freezeMessage_, v); }
void TOstrelModuleOptions::SetSkinnedDialog(bool v) { Store(skinnedDialog_, v); }
void TOstrelModuleOptions::SetReportItems(std::uint32_t v) { Store(reportItems_, v); }
void TOstrelModuleOptions::SetLegacyFlag(bool v) { Store(legacyFlag_, v); }
void TOstrelModuleOptions::SetFilterEnabled(bool v) { Store(filterEnabled_, v); }
void TOstrelModuleOptions::SetShowReport(bool v) { Store(showReport_, v); }
void TOstrelModuleOptions::SetLogInBody(bool v) { Store(logInBody_, v); }
void TOstrelModuleOptions::SetAttachScreenshot(bool v) { Store(attachScreenshot_, v); }
void TOstrelModuleOptions::SetShowSendProgress(bool v) { Store(showSendProgress_, v); }
void TOstrelModuleOptions::SetTerminateButton(bool v) { Store(terminateButton_, v); }
void TOstrelModuleOptions::SetSaveLog(bool v) { Store(saveLog_, v); }
void TOstrelModuleOptions::SetSendWholeLog(bool v) { Store(sendWholeLog_, v); }
void TOstrelModuleOptions::SetDialogFlags(std::uint8_t v) { Store(dialogFlags_, v); }
void TOstrelModuleOptions::SetInitialTab(std::uint8_t v) { Store(initialTab_, v); }
// Zero or negative values are stored as 1.
void TOstrelModuleOptions::SetMaxLogReports(std::int32_t v) { Store(maxLogReports_, v <= 0 ? 1 : v); }
void TOstrelModuleOptions::SetTerminateAfterErrors(std::int32_t v) { Store(terminateAfterErrors_, v); }
void TOstrelModuleOptions::SetLogPath(const std::string& v) { Store(logPath_, v); }
void TOstrelModuleOptions::SetMailTo(const std::string& v) { Store(mailTo_, v); }
void TOstrelModuleOptions::SetMailSubject(const std::string& v) { Store(mailSubject_, v); }
void TOstrelModuleOptions::SetMailBody(const std::string& v) { Store(mailBody_, v); }
void TOstrelModuleOptions::SetSendMode(std::uint8_t v) { Store(sendMode_, v); }
void TOstrelModuleOptions::SetActive(bool v) { Store(active_, v); }
void TOstrelModuleOptions::SetFreezeCheck(bool v) { Store(freezeCheck_, v); }

const std::string& TOstrelModuleOptions::GetText(int index) const {
    if (index < 0 || index >= kOstrelTextCount)
        throw ERangeError("Text index out of bounds (" + std::to_string(index) + ")");
    return texts_[static_cast<std::size_t>(index)];
}

void TOstrelModuleOptions::SetText(int index, const std::string& v) {
    // Called only for its bounds check, which raises ERangeError before the store is touched.
    GetText(index);
    Store(texts_[static_cast<std::size_t>(index)], v);
}

// Copies everything except ModuleName and Active. A nil source is traced first and then raises.
// Assigning the options to themselves does nothing.
void TOstrelModuleOptions::Assign(const TOstrelModuleOptions* source) {
    if (source)
        TraceCall("TOstrelModuleOptions.Assign", {moduleName_, source->moduleName_});
    else
        TraceCall("TOstrelModuleOptions.Assign", {moduleName_, nullptr});
    if (!source) throw EConvertError(kAssignNilOptionsMessage);
    if (source == this) return;
    // The changes are told once the source is let go.
    const auto updating = Updating();
    // The source's recursive lock is held while all of its values are read, so they are copied as
    // one consistent set.
    const std::lock_guard<std::recursive_mutex> reading(source->valuesLock_);
    filterClasses_.Assign(source->filterClasses_);
    filterMessages_.Assign(source->filterMessages_);
    for (int i = 0; i < kOstrelTextCount; ++i) SetText(i, source->GetText(i));
    SetLegacyFlag(source->LegacyFlag());
    SetSaveLog(source->SaveLog());
    SetSkinnedDialog(source->SkinnedDialog());
    SetFreezeCheck(source->FreezeCheck());
    SetFreezeTimeout(source->FreezeTimeout());
    SetFreezeMessage(source->FreezeMessage());
    SetSenderAddress(source->SenderAddress());
    SetSmtpHost(source->SmtpHost());
    SetSmtpPort(source->SmtpPort());
    SetSmtpUser(source->SmtpUser());
    SetSmtpPassword(source->SmtpPassword());
    SetShowSendProgress(source->ShowSendProgress());
    SetInitialTab(source->InitialTab());
    SetFilterEnabled(source->FilterEnabled());
    SetShowReport(source->ShowReport());
    SetLogInBody(source->LogInBody());
    SetSendWholeLog(source->SendWholeLog());
    SetAttachScreenshot(source->AttachScreenshot());
    SetTerminateButton(source->TerminateButton());
    SetRestartOnTerminate(source->RestartOnTerminate());
    SetDialogFlags(source->DialogFlags());
    SetMaxLogReports(source->MaxLogReports());
    SetTerminateAfterErrors(source->TerminateAfterErrors());
    SetLogPath(source->LogPath());
    SetMailTo(source->MailTo());
    SetMailSubject(source->MailSubject());
    SetMailBody(source->MailBody());
    SetSendMode(source->SendMode());
    SetReportItems(source->ReportItems());
}

// ModuleName is left unchanged. Clearing the filter lists calls Changed through their OnChange,
// but the open update holds the hook back.
void TOstrelModuleOptions::SetDefaults() {
    const auto updating = Updating();
    SetSenderAddress(kDefaultSenderAddress);
    SetSmtpHost("");
    SetSmtpUser("");
    SetSmtpPassword("");
    SetSmtpPort(25);
    SetRestartOnTerminate(true);
    SetFreezeCheck(false);
    SetFreezeTimeout(60);
    SetFreezeMessage(kDefaultFreezeMessage);
    SetSkinnedDialog(true);
    SetReportItems(kAllReportItems);
    filterClasses_.Clear();
    filterMessages_.Clear();
    for (int i = 0; i < kOstrelTextCount; ++i) SetText(i, kOstrelTexts[i].Default);
    SetLegacyFlag(true);
    SetFilterEnabled(true);
    SetShowReport(true);
    SetLogInBody(false);
    SetAttachScreenshot(false);
    SetShowSendProgress(true);
    SetTerminateButton(true);
    SetSaveLog(true);
    SetSendWholeLog(false);
    SetDialogFlags(0);
    SetInitialTab(0);
    SetMaxLogReports(32);
    SetTerminateAfterErrors(3);
    SetLogPath("");
    SetMailTo("");
    SetMailSubject("");
    SetMailBody("");
    SetSendMode(0);
    SetActive(true);
}

namespace {

// Writes the same little-endian layout and scrambled strings that TStoredDataReader reads back.
class TFieldWriter {
public:
    void Byte(std::uint8_t v) { bytes_ += static_cast<char>(v); }
    void Bool(bool v) { Byte(v ? 1 : 0); }
    void UInt16(std::uint16_t v) {
        for (int i = 0; i < 2; ++i) Byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void UInt32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) Byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void Int32(std::int32_t v) { UInt32(static_cast<std::uint32_t>(v)); }
    void String(std::string_view s) { bytes_ += StoredString(s, kStringScrambleKey); }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Texts that older streams do not hold yet: the version that brought each.
std::uint16_t TextSince(int index) {
    // LoadFromStream skips text `index` when the stream's version is below the value returned
    // here; an index not listed returns 0 and is read from every version. Example: with version
    // 420, text 15 is read and text 14 is skipped.
    if (index == 15) return 420;
    if (index == 14) return 421;
    if ((index >= 8 && index <= 11) || (index >= 16 && index <= 18) || index == 23 || index == 37 || index == 45 ||
        index == 47 || index == 48 || index >= 53)
        return 450;
    return 0;
}

}  // namespace

// Always writes the full layout, including the fields that LoadFromStream reads only from newer
// streams; ModuleName and Active are not written. The filter lists go out as pairs, the shorter
// list padded with "": 3 classes and 1 message give 3 pairs with two empty messages. Everything is
// built in memory and written with one WriteBuffer.
void TOstrelModuleOptions::SaveToStream(TStream& stream) const {
    TFieldWriter w;
    w.Bool(legacyFlag_);
    w.Bool(filterEnabled_);
    w.Byte(dialogFlags_);
    w.Bool(showReport_);
    w.Bool(logInBody_);
    w.Bool(sendWholeLog_);
    w.Bool(attachScreenshot_);
    w.Bool(showSendProgress_);
    w.Bool(saveLog_);
    w.Byte(initialTab_);
    w.Bool(skinnedDialog_);
    w.Bool(freezeCheck_);
    w.Int32(freezeTimeout_);
    w.String(freezeMessage_);
    w.String(senderAddress_);
    w.String(smtpHost_);
    w.UInt16(smtpPort_);
    w.String(smtpUser_);
    w.String(smtpPassword_);
    w.Bool(restartOnTerminate_);
    w.Bool(terminateButton_);
    w.Int32(maxLogReports_);
    w.Int32(terminateAfterErrors_);
    w.String(mailTo_);
    w.String(mailSubject_);
    w.Byte(sendMode_);
    w.UInt32(reportItems_);
    w.String(logPath_);
    const int pairs = std::max(filterClasses_.Count(), filterMessages_.Count());
    w.Int32(pairs);
    for (int i = 0; i < pairs; ++i) {
        w.String(i < filterClasses_.Count() ? filterClasses_[i] : std::string());
        w.String(i < filterMessages_.Count() ? filterMessages_[i] : std::string());
    }
    w.String(mailBody_);
    for (const std::string& t : texts_) w.String(t);
    stream.WriteBuffer(w.Bytes().data(), w.Bytes().size());
}

// `v` is the stream's version and decides which fields are present, in the exact order
// SaveToStream wrote them. Each value is set only if its read succeeded, so a short or damaged
// stream keeps the current values from that point on. The open update holds back change notices
// until the end.
void TOstrelModuleOptions::LoadFromStream(TStream& stream, std::uint16_t v) {
    const auto updating = Updating();
    TStoredDataReader r(stream);
    auto flag = [&](void (TOstrelModuleOptions::*set)(bool)) {
        bool b;
        if (r.Bool(b)) (this->*set)(b);
    };
    auto byte = [&](void (TOstrelModuleOptions::*set)(std::uint8_t)) {
        std::uint8_t b;
        if (r.Byte(b)) (this->*set)(b);
    };
    auto int32 = [&](void (TOstrelModuleOptions::*set)(std::int32_t)) {
        std::int32_t n;
        if (r.Int32(n)) (this->*set)(n);
    };
    auto text = [&](void (TOstrelModuleOptions::*set)(const std::string&), const char* what) {
        std::string s;
        if (r.String(s, what, kStringScrambleKey)) (this->*set)(s);
    };

    flag(&TOstrelModuleOptions::SetLegacyFlag);
    flag(&TOstrelModuleOptions::SetFilterEnabled);
    byte(&TOstrelModuleOptions::SetDialogFlags);
    // Streams before 450 store the opposite sense.
    if (bool b; r.Bool(b)) SetShowReport(v < 450 ? !b : b);
    flag(&TOstrelModuleOptions::SetLogInBody);
    if (v >= 450) {
        flag(&TOstrelModuleOptions::SetSendWholeLog);
        flag(&TOstrelModuleOptions::SetAttachScreenshot);
        flag(&TOstrelModuleOptions::SetShowSendProgress);
    }
    if (v >= 401) {
        flag(&TOstrelModuleOptions::SetSaveLog);
        byte(&TOstrelModuleOptions::SetInitialTab);
    }
    if (v >= 403) flag(&TOstrelModuleOptions::SetSkinnedDialog);
    if (v >= 420) {
        bool b;
        if (r.Bool(b)) SetFreezeCheck(b);
        // 420 and 421 store milliseconds.
        if (std::int32_t t; r.Int32(t)) SetFreezeTimeout(v < 422 ? t / 1000 : t);
        text(&TOstrelModuleOptions::SetFreezeMessage, "FreezeMessage");
        if (v >= 450) text(&TOstrelModuleOptions::SetSenderAddress, "SenderAddress");
        text(&TOstrelModuleOptions::SetSmtpHost, "SmtpHost");
    }
    if (v >= 450) {
        if (std::uint16_t port; r.UInt16(port)) SetSmtpPort(port);
    }
    if (v >= 421) {
        text(&TOstrelModuleOptions::SetSmtpUser, "SmtpUser");
        text(&TOstrelModuleOptions::SetSmtpPassword, "SmtpPassword");
        flag(&TOstrelModuleOptions::SetRestartOnTerminate);
    }
    flag(&TOstrelModuleOptions::SetTerminateButton);
    int32(&TOstrelModuleOptions::SetMaxLogReports);
    int32(&TOstrelModuleOptions::SetTerminateAfterErrors);
    text(&TOstrelModuleOptions::SetMailTo, "MailTo");
    text(&TOstrelModuleOptions::SetMailSubject, "MailSubject");
    if (std::uint8_t mode; r.Byte(mode)) {
        // Older streams know one SMTP mode, told by its server.
        if (v < 450 && mode != 0) mode = smtpHost_.empty() ? 1 : 2;
        SetSendMode(mode);
    }
    if (std::uint32_t items; r.UInt32(items)) SetReportItems(items);
    // Streams before 450 hold one more byte here; it is read and dropped to stay in step.
    if (v < 450) {
        std::uint8_t skipped;
        r.Byte(skipped);
    }
    text(&TOstrelModuleOptions::SetLogPath, "LogPath");
    // 8 is the smallest pair: two 4-byte lengths. The lists are cleared only when the count fits
    // the data. A class read without its message is still added, with an empty message, and the
    // loop then stops.
    if (std::int32_t pairs; r.Count(pairs, 8, "filter pairs")) {
        filterClasses_.Clear();
        filterMessages_.Clear();
        for (std::int32_t i = 0; i < pairs; ++i) {
            std::string cls, msg;
            if (!r.String(cls, "a filtered class name", kStringScrambleKey)) break;
            const bool haveMessage = r.String(msg, "a filter message", kStringScrambleKey);
            filterClasses_.Add(cls);
            filterMessages_.Add(msg);
            if (!haveMessage) break;
        }
    }
    text(&TOstrelModuleOptions::SetMailBody, "MailBody");
    for (int i = 0; i < kOstrelTextCount; ++i) {
        if (v < TextSince(i)) continue;
        std::string s;
        if (r.String(s, "text " + std::to_string(i), kStringScrambleKey)) SetText(i, s);
    }
    // Damage does not raise; it is recorded as the last warning and the values already read stay.
    if (r.Damaged()) ReportWarning(eeLogError, "The logger options are damaged: " + r.Damage() + ".");
}

// A LogPath ending in ".elf" in any letter case is the file itself. Otherwise the folder is
// LogPath, else the folder of `fileName`, else the start-up folder, followed by the name part of
// `fileName`. Example: LogPath "/var/log" with "/opt/x/app" gives "/var/log/app".
std::string TOstrelModuleOptions::OutputFile(std::string_view fileName) const {
    TraceCall("TOstrelModuleOptions.OutputFile", {fileName}, 2);
    std::string result;
    if (LowerCase(ExtractFileExt(logPath_)) == ".elf") {
        result = logPath_;
    } else {
        std::string folder = logPath_.empty() ? ExtractFilePath(fileName) : logPath_;
        // A name without a folder is not put at the root of the file system.
        if (folder.empty()) folder = StartupFolder();
        result = IncludeTrailingPathDelimiter(folder) + ExtractFileName(fileName);
    }
    TraceCall("TOstrelModuleOptions.OutputFile=", {result}, -2);
    return result;
}

// Example: module "/opt/x/app.so" with an empty LogPath gives "/opt/x/app.elf".
std::string TOstrelModuleOptions::OutputLogFile() const {
    TraceCall("TOstrelModuleOptions.OutputLogFile", {}, 2);
    // A log file named in LogPath is taken as it is written: on this file
    // system "All.ELF" and "All.elf" are two files.
    std::string result = OutputFile(moduleName_);
    if (LowerCase(ExtractFileExt(logPath_)) != ".elf") result = ChangeFileExt(result, ".elf");
    TraceCall("TOstrelModuleOptions.OutputLogFile=", {result}, -2);
    return result;
}

// Made with notifyOnChange false, so these options never call ChangedHook. The values below are
// set in one update; compared with SetDefaults, ShowReport, SkinnedDialog and TerminateButton are
// false.
TOwned<TOstrelModuleOptions> CreatePelgraneOptions(const std::string& moduleName) {
    TOwned<TOstrelModuleOptions> o(Create<TOstrelModuleOptions>(moduleName, false));
    {
        const auto updating = o->Updating();
        o->SetLegacyFlag(true);
        o->SetFilterEnabled(true);
        o->SetDialogFlags(0);
        o->SetShowReport(false);
        o->SetLogInBody(false);
        o->SetSendWholeLog(false);
        o->SetAttachScreenshot(false);
        o->SetShowSendProgress(true);
        o->SetSaveLog(true);
        o->SetInitialTab(0);
        o->SetSkinnedDialog(false);
        o->SetFreezeCheck(false);
        o->SetFreezeTimeout(60);
        o->SetSmtpPort(25);
        o->SetRestartOnTerminate(true);
        o->SetTerminateButton(false);
        o->SetMaxLogReports(32);
        o->SetTerminateAfterErrors(3);
        o->SetSendMode(0);
        o->SetReportItems(kAllReportItems);
    }
    return o;
}

// ---- last warning

namespace {

// code and message are guarded by `lock`; smtpWindowOpen is atomic because ReportWarning reads it
// without the lock.
struct TWarningState {
    std::mutex lock;
    TOstrelLogErrorCode code = eeNone;
    std::string message;
    std::atomic<bool> smtpWindowOpen{false};
};

// Made once and never destroyed, like the trace state.
TWarningState& Warning() {
    static TWarningState* state = new TWarningState;
    return *state;
}

// The current exception's message when it is of the standard family.
bool CurrentMessage(std::string& message) { return ExceptionMessage(std::current_exception(), message); }

}  // namespace

// The code and message are recorded under the lock; tracing and debugger output happen after it is
// released. Example line: [WARNING] - Code: eeLogError - Message: "x". A message box appears only
// for SMTP errors while the SMTP progress window is open.
void ReportWarning(TOstrelLogErrorCode code, const std::string& message) {
    TWarningState& w = Warning();
    {
        std::lock_guard<std::mutex> guard(w.lock);
        w.code = code;
        w.message = message;
    }
    const std::string line = std::string("[WARNING] - Code: ") + ErrorCodeName(code) + " - Message: \"" + message +
                             "\"";
    TraceCall(line);
    DebuggerOutput(line);
    if (code == eeEmailSMTPError && w.smtpWindowOpen) {
        try {
            LoggerMessageBox(message, kErrorCaption, kStopBoxStyle);
        } catch (...) {
            // A box that cannot be shown leaves the warning recorded.
        }
    }
}

// Reads std::current_exception, so it is meant to be called inside a handler. Example: section
// "SMTP" with message "timeout" gives "[SMTP] timeout"; an exception outside the standard family
// gives "General 'SMTP' error.".
void ReportWarningFromException(TOstrelLogErrorCode code, std::string_view section) {
    std::string message;
    if (CurrentMessage(message))
        ReportWarning(code, "[" + std::string(section) + "] " + message);
    else
        ReportWarning(code, "General '" + std::string(section) + "' error.");
}

// Resets to the state before any warning; nothing is traced.
void ClearWarning() {
    TWarningState& w = Warning();
    std::lock_guard<std::mutex> guard(w.lock);
    w.code = eeNone;
    w.message.clear();
}

TOstrelLogErrorCode LastWarningCode() {
    TWarningState& w = Warning();
    std::lock_guard<std::mutex> guard(w.lock);
    return w.code;
}

std::string LastWarningMessage() {
    TWarningState& w = Warning();
    std::lock_guard<std::mutex> guard(w.lock);
    return w.message;
}

// Decides whether ReportWarning shows SMTP errors in a message box.
void SetSmtpProgressWindowOpen(bool open) { Warning().smtpWindowOpen = open; }

}  // namespace menvaro
