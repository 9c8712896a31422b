// The dialogs' rules without windows: the process-wide state, the state
// file, the layout arithmetic, the list rows, the request text, the status
// line and the source-viewer record.
#include "ExceptionLogDialog.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Files.h"
#include "base/ProfileFiles.h"

namespace menvaro {

// Made on the first call and never deleted, so the state outlives static destruction and stays
// usable by a report still running at exit; C++ runs the static's initialisation once even when
// threads call this concurrently.
TOstrelDialogState& DialogState() {
    static auto* state = new TOstrelDialogState;
    return *state;
}

// ------------------------------------------------------------- state file

namespace {

// An unset variable and an empty one both give the fallback.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// A decimal number, or nothing for a value that is missing or damaged.
bool ReadNumber(const std::string& file, const std::string& key, int& out) {
    std::string text = ReadProfileString(file, kDialogStateSection, key, "");
    if (text.empty()) return false;
    int v = 0;
    const char* end = text.data() + text.size();
    // from_chars takes no leading '+', so one is skipped by hand: "+40" gives 40 and "-5" gives
    // -5. "12px" fails because p stops before end, a lone "+" fails on the empty range, and a
    // value beyond int fails with result_out_of_range.
    auto [p, ec] = std::from_chars(text.data() + (text[0] == '+' ? 1 : 0), end, v);
    if (ec != std::errc() || p != end) return false;
    out = v;
    return true;
}

bool WriteNumber(const std::string& file, const std::string& key, int value) {
    return WriteProfileString(file, kDialogStateSection, key, std::to_string(value));
}

bool EnsureFolderOf(const std::string& file) {
    std::string folder = ExtractFilePath(file);
    // A bare file name has no folder, so there is nothing to create.
    return folder.empty() || DirectoryExists(folder) || ForceDirectories(folder);
}

}  // namespace

std::string DialogStateFileName() {
    std::string home = EnvOr("HOME", "/tmp");
    // With HOME=/home/u and no XDG_CONFIG_HOME the file is /home/u/.config/OstrelLog.ini; with
    // neither variable set it is /tmp/.config/OstrelLog.ini.
    std::string config = EnvOr("XDG_CONFIG_HOME", IncludeTrailingPathDelimiter(home) + ".config");
    return IncludeTrailingPathDelimiter(config) + "OstrelLog.ini";
}

// Example: a 1024 x 768 screen, extraHeight 20 and an empty file give width 640, height min(385,
// 748) = 385, Left (1024-640)/2 = 192 and Top (768-385-20)/2 = 181.
TDialogPlacement LoadPlacement(const std::string& file, const TRect& screen, int extraHeight) {
    TDialogPlacement p;
    const int sw = screen.Width(), sh = screen.Height();
    int v;
    if (ReadNumber(file, "Width", v) && v > 0) p.Width = v;
    if (ReadNumber(file, "Height", v) && v > 0) p.Height = v;
    // A size bigger than the screen (another screen, a damaged file) is cut to it.
    p.Width = std::min(p.Width, sw);
    // The height also leaves room for the extra strip; max(1, …) keeps it positive when the strip
    // is taller than the screen.
    p.Height = std::min(p.Height, std::max(1, sh - extraHeight));
    p.Left = (sw - p.Width) / 2;
    p.Top = (sh - p.Height - extraHeight) / 2;
    if (ReadNumber(file, "Left", v)) p.Left = v;
    if (ReadNumber(file, "Top", v)) p.Top = v;
    // Any other stored state is ignored and the default 1 stays.
    if (ReadNumber(file, "WindowsState", v) && (v == 1 || v == 3 || v == 6)) p.WindowsState = v;
    // The check uses Height alone, but the pulled-back Top also leaves the extra strip on screen.
    // Example: saved Top 500 with height 385 on 768 moves to 768-385-20 = 363.
    if (p.Top + p.Height > sh) p.Top = sh - p.Height - extraHeight;
    if (p.Left + p.Width > sw) p.Left = sw - p.Width;
    // These run last, so a window as big as the screen, or a negative saved value, still starts at
    // 0.
    if (p.Top < 0) p.Top = 0;
    if (p.Left < 0) p.Left = 0;
    return p;
}

bool SavePlacement(const std::string& file, const TOstrelDialogState& s) {
    // No normal size was ever recorded, so the file is left as it is and this counts as success.
    if (s.NormalWidth == 0) return true;
    if (!EnsureFolderOf(file)) return false;
    // Each write comes before `&& ok`, so every key is still written after an earlier failure, and
    // the result is false if any write failed.
    bool ok = WriteNumber(file, "Width", s.NormalWidth);
    // The file keeps the height without the send/screenshot strip; LoadPlacement is given that
    // strip separately.
    ok = WriteNumber(file, "Height", s.NormalHeight - s.ExtraHeight) && ok;
    ok = WriteNumber(file, "Left", s.Placement.Left) && ok;
    ok = WriteNumber(file, "Top", s.Placement.Top) && ok;
    ok = WriteNumber(file, "WindowsState", s.Placement.WindowsState) && ok;
    return ok;
}

std::array<int, 6> LoadColumnWidths(const std::string& file, const std::string& prefix, const std::array<int, 6>& defaults) {
    std::array<int, 6> w = defaults;
    for (int i = 0; i < 6; ++i) {
        int v;
        // Only negative or unreadable values fall back to the default; 0 is kept.
        if (ReadNumber(file, prefix + std::to_string(i), v) && v >= 0) w[static_cast<std::size_t>(i)] = v;
    }
    return w;
}

bool SaveColumnWidths(const std::string& file, const std::string& prefix, const std::array<int, 6>& widths) {
    if (!EnsureFolderOf(file)) return false;
    bool ok = true;
    for (int i = 0; i < 6; ++i) ok = WriteNumber(file, prefix + std::to_string(i), widths[static_cast<std::size_t>(i)]) && ok;
    return ok;
}

// ---------------------------------------------------------------- layout

TDialogVisibility DialogVisibility(const TOstrelModuleOptions& o, bool alreadyReported, int errorCount) {
    TDialogVisibility v;
    // The send box hides once the duplicate check marked this report, even with mail on.
    v.SendVisible = o.SendMode() != 0 && !alreadyReported;
    v.ScreenshotVisible = v.SendVisible && o.AttachScreenshot();
    v.ScreenshotEnabled = o.SendMode() != 0;
    // 34 fits both rows in SizeLayout: with cy 400 the button row is at 334, the send row at 368
    // and the screenshot row at 384, ending 3 pixels above the bottom. With 20 the send row ends 5
    // pixels above it.
    v.ExtraHeight = v.SendVisible && o.AttachScreenshot() ? 34 : 20;
    // The count must exceed the threshold: with TerminateAfterErrors 2 the button first shows on
    // the third report.
    v.TerminateVisible = o.TerminateButton() && errorCount > o.TerminateAfterErrors();
    v.TerminateText = o.RestartOnTerminate() ? kTextRestartButton : kTextTerminateButton;
    return v;
}

TCollapsedLayout CollapsedLayout(const std::vector<std::string>& lines, const std::function<int(const std::string&)>& width,
                                 const TDialogMetrics& m) {
    // With FrameWidth 3 the frame is 64 and the text cap 576.
    const int frame = 2 * m.FrameWidth + 58;
    const int cap = 640 - frame;
    int textWidth = 0, textHeight = 0;
    for (const std::string& line : lines) {
        int w = width(line);
        // Only a line wider than the widest so far, padding included, changes the width or adds
        // wrapped lines. Example: w 1200 gives 1216, which is over 576, so it adds
        // ((1216-576)/576+1) = 2 lines (26 pixels) and the width becomes 576.
        if (w > textWidth) {
            textWidth = w + 16;
            if (textWidth > cap) {
                textHeight += ((w + 16 - cap) / cap + 1) * m.LineHeight;
                textWidth = cap;
            }
        }
        textHeight += m.LineHeight;
    }
    TCollapsedLayout out;
    // At least 250 wide even for a short message; the message control then also gets the wider
    // width on the next line.
    out.Width = std::max(textWidth + frame, 250);
    out.Message = Bounds(48, 8, out.Width - frame, textHeight);
    // Text up to 39 pixels (three lines of 13) leaves the base height: 0 + 6 + 15 + 86 = 107.
    out.Height = std::max(0, textHeight - 39) + 2 * m.FrameHeight + m.SmallCaption + 86;
    return out;
}

TCollapsedLayout KeepMessageClear(const TCollapsedLayout& layout, int messageHeight, int nonClientHeight,
                                  int extraHeight) {
    TCollapsedLayout out = layout;
    // The message rectangle grows to the measured height and never shrinks.
    out.Message.Bottom = out.Message.Top + std::max(layout.Message.Height(), messageHeight);
    // Client height less the strip and 32 is SizeLayout's button row. Example: Height 107,
    // nonClient 21 and extra 34 give 20, while message top 8 + height 26 + gap 4 needs 38, so the
    // dialog grows by 18.
    const int buttonsTop = layout.Height - nonClientHeight - extraHeight - 32;
    const int needed = layout.Message.Top + messageHeight + kMessageButtonsGap;
    if (buttonsTop < needed) out.Height += needed - buttonsTop;
    return out;
}

TDialogControlsLayout SizeLayout(int cx, int cy, int extra) {
    TDialogControlsLayout l;
    const int y = cy - extra - 32;
    // The tab starts under the message strip (8 to 50) and ends 6 pixels above the button row.
    l.Tab = Bounds(4, 52, cx - 8, cy - 90 - extra);
    l.Message = Bounds(48, 8, cx - 56, 42);
    // OK is centred: cx 640 puts it at 282.
    l.Ok = Bounds((cx - 75) / 2, y, 75, 25);
    l.Terminate = Bounds(5, y, 75, 25);
    l.Details = Bounds(cx - 80, y, 75, 25);
    // The send and clipboard boxes each take half the width, less a 4-pixel margin.
    const int w = cx / 2 - 4;
    l.Send = Bounds(4, y + 34, w, 13);
    l.Clipboard = Bounds(cx - w - 4, y + 34, w, 13);
    l.Screenshot = Bounds(23, y + 50, cx - 23, 13);
    return l;
}

TRect PageRect(const TRect& display) { return {display.Left - 3, display.Top - 1, display.Right, display.Bottom}; }

TRect PageControlRect(const TRect& display, const TRect& page) {
    // The control sits 20 pixels down in the page, 8 narrower and 24 shorter than it.
    return Bounds(display.Left, 20, page.Width() - 8, page.Height() - 24);
}

// ------------------------------------------------------------------ rows

std::string DialogAddressText(std::uintptr_t address) {
    char buf[24];
    // At least 8 uppercase digits, zero-padded: 0x401A2C gives "00401A2C". A 64-bit address needs
    // at most 16 digits, which fit the buffer with the terminator.
    std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(address));
    return buf;
}

std::vector<TDialogListRow> CallStackRows(const std::vector<TOstrelDebugInfo>& stack) {
    std::vector<TDialogListRow> rows;
    for (const TOstrelDebugInfo& e : stack) {
        const std::uint8_t kind = e.EntryKind;
        // Only export, decorated-export and line-info entries become rows.
        if (kind != ekExport && kind != ekDecoratedExport && kind != ekLineInfo) continue;
        // An entry without a module counts as unknown and gets the DLL image.
        const std::uint8_t moduleKind = e.Module ? e.Module->ModuleKind : std::uint8_t{mkUnknown};
        // Decorated exports from the program's own module are left out.
        if (kind == ekDecoratedExport && moduleKind == mkProgram) continue;
        TDialogListRow r;
        if (kind == ekLineInfo)
            r.Image = kImagePAS;
        else if (moduleKind == mkProgram)
            r.Image = kImageVCL;
        else if (moduleKind == mkPackage)
            r.Image = kImageBPL;
        else
            r.Image = kImageDLL;
        // Address, module file name, unit, class, procedure and line; a line of 0 shows empty.
        r.Columns = {DialogAddressText(e.Address), e.Module ? ExtractFileName(e.Module->Image.Path) : std::string(),
                     e.UnitName, e.ClassName, e.ProcedureName, e.Line ? std::to_string(e.Line) : std::string()};
        rows.push_back(std::move(r));
    }
    return rows;
}

std::string ShortVersion(const std::string& version) {
    std::size_t first = version.find('.');
    // "6.0.2600.0" gives "6.0.x"; a version with fewer than two dots, or an empty one, comes back
    // unchanged.
    if (first == std::string::npos) return version;
    std::size_t second = version.find('.', first + 1);
    if (second == std::string::npos) return version;
    return version.substr(0, second + 1) + "x";
}

std::vector<TDialogListRow> ModuleRows(const std::vector<std::shared_ptr<const TOstrelModuleInfo>>& modules) {
    std::vector<TDialogListRow> rows;
    for (const auto& m : modules) {
        // Null entries are skipped, not shown as empty rows.
        if (!m) continue;
        const std::string& path = m->Image.Path;
        std::string ext = ExtractFileExt(path);
        // Uppercased so ".bpl" and ".BPL" match alike; the unsigned char keeps toupper defined for
        // high bytes.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        TDialogListRow r;
        // A program file here has no ".EXE": its kind says what it is.
        if (ext == ".BPL" || ext == ".DPL")
            r.Image = kImageBPL;
        else if (ext == ".EXE" || m->ModuleKind == mkProgram)
            r.Image = kImageVCL;
        else
            r.Image = kImageDLL;
        std::string folder = ExtractFilePath(path);
        // The trailing slash goes, but a root folder "/" stays as it is.
        if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        r.Columns = {DialogAddressText(m->Handle()), ExtractFileName(path), m->Description, ShortVersion(m->Version),
                     std::to_string((static_cast<std::uint64_t>(m->FileSize) + 512) / 1024) + " Kb", folder};
        rows.push_back(std::move(r));
    }
    return rows;
}

// --------------------------------------------------------- request, SMTP

bool RequestDialogWanted(const TOstrelModuleOptions& o, bool alreadyReported) {
    // The ask-steps flag, a windowed program, a report not marked as a duplicate, and somewhere
    // for the text to go (mail or the saved log).
    return (o.DialogFlags() & kDialogAskReproduceSteps) && IsGUIApplication() && !alreadyReported &&
           (o.SendMode() != 0 || o.SaveLog());
}

std::string TrimRequestText(std::string_view text) {
    // Any byte up to 0x20 counts as blank; bytes from 0x80 stay, so UTF-8 text is kept whole.
    // All-blank input gives "".
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t b = 0, e = text.size();
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

std::string SmtpStatusLine(const TOstrelModuleOptions& o, int number, int count, const std::string& text) {
    // For example "<text 54> 2/3: <text>" for the second of three recipients.
    return o.GetText(kTextSmtpMessage) + " " + std::to_string(number) + "/" + std::to_string(count) + ": " + text;
}

bool IsDuplicateReport(const TOstrelModuleOptions& o, const std::function<bool()>& isDuplicate) {
    bool dup = false;
    // With the flag off or no callback the answer is false. The stored flag is overwritten on each
    // call, so an earlier true does not linger.
    if ((o.DialogFlags() & kDialogDuplicateCheck) && isDuplicate) dup = isDuplicate();
    DialogState().AlreadyReported = dup;
    return dup;
}

// --------------------------------------------------------- source viewer

std::string SourceViewerRecord(std::string_view unit, std::int32_t line) {
    // Zero-filled, so the name ends with a terminator and the unused bytes stay 0.
    std::string rec(kSourceViewerRecordSize, '\0');
    // At most 2047 bytes, so at least one zero always precedes the line field at 2048.
    std::size_t n = std::min(unit.size(), kSourceViewerUnitField - 1);
    // Never half a character: step back over continuation bytes.
    if (n < unit.size())
        while (n > 0 && (static_cast<unsigned char>(unit[n]) & 0xC0) == 0x80) --n;
    std::memcpy(rec.data(), unit.data(), n);
    const auto u = static_cast<std::uint32_t>(line);
    // Written byte by byte, so the layout is little-endian on any host; line -1 gives FF FF FF FF.
    for (int i = 0; i < 4; ++i) rec[kSourceViewerUnitField + static_cast<std::size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return rec;
}

std::string SourceViewerSocketName() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return IncludeTrailingPathDelimiter(runtime) + "OstrelLog";
    // Without a runtime folder the uid in the name keeps the users' sockets apart.
    return "/tmp/OstrelLog-" + std::to_string(::getuid());
}

bool SendToSourceViewer(std::string_view unit, std::int32_t line) {
    const std::string name = SourceViewerSocketName();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path and its terminator must fit sun_path; a longer one fails.
    if (name.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, name.c_str(), name.size() + 1);
    // Non-blocking, so sendto never waits on a full viewer queue. MSG_NOSIGNAL below also keeps a
    // failed send from raising SIGPIPE.
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const std::string rec = SourceViewerRecord(unit, line);
    ssize_t sent;
    // Retried only when a signal interrupts it; any other error, such as no socket at the name,
    // ends with false.
    do {
        sent = ::sendto(fd, rec.data(), rec.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (sent < 0 && errno == EINTR);
    ::close(fd);
    // A datagram goes whole or not at all, so anything but the full 2052 bytes means failure.
    return sent == static_cast<ssize_t>(rec.size());
}

}  // namespace menvaro
