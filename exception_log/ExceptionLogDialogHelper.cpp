// The dialog helper: what goes between a report and the helper program, the
// report's side (starting the helper, asking it, ending it) and the
// helper's side (showing what it is asked).
#include "ExceptionLogDialogHelper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "EConsts.h"
#include "ExceptionLogProcess.h"
#include "base/Files.h"
#include "base/Streams.h"
#include "ui/Backend.h"
#include "ui/Dialogs.h"
#include "ui/EndSignals.h"
#include "ui/Forms.h"
#include "ui/WindowManager.h"

// The process environment, walked by HelperEnvironment to build the helper's own list.
extern char** environ;

namespace menvaro {

// ================================================================= fields

namespace {

// Appends fields one after another to a single byte string. Fields carry no tags, so a reader must
// read the same fields in the same order the writer wrote them.
class TFieldWriter {
public:
    // Writes the value's bits as four bytes, lowest byte first. For example, 258 becomes 02 01 00
    // 00 and -1 becomes FF FF FF FF.
    void Int(std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) bytes_ += static_cast<char>((u >> (8 * i)) & 0xFF);
    }
    void Bool(bool v) { bytes_ += static_cast<char>(v ? 1 : 0); }
    // Writes a 4-byte length and then the raw bytes, with no terminator. For example, "ab" becomes
    // 02 00 00 00 'a' 'b'.
    void Text(std::string_view s) {
        Int(static_cast<std::int32_t>(s.size()));
        bytes_.append(s);
    }
    // Writes a row count, then each row's image index and its column texts in order. A row whose
    // six columns are all empty takes 4 + 6 × 4 = 28 bytes, which is the smallest row the reader's
    // count check allows for.
    void Rows(const std::vector<TDialogListRow>& rows) {
        Int(static_cast<std::int32_t>(rows.size()));
        for (const TDialogListRow& r : rows) {
            Int(r.Image);
            for (const std::string& c : r.Columns) Text(c);
        }
    }
    // The payload written so far; callers take it once every field is in.
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Every read checks what is left; a damaged payload leaves Ok() false and
// reads as zeros and empty texts from then on.
class TFieldReader {
public:
    // Holds only a view of the bytes, so the caller's payload must outlive the reader.
    explicit TFieldReader(std::string_view bytes) : rest_(bytes) {}
    // Rebuilds the value lowest byte first. When fewer than four bytes remain, it returns 0 and
    // the reader is left failed.
    std::int32_t Int() {
        if (!Take(4)) return 0;
        std::uint32_t u = 0;
        // The cast through unsigned char keeps bytes of 0x80 and above from sign-extending into
        // the higher bits.
        for (int i = 0; i < 4; ++i) u |= std::uint32_t{static_cast<unsigned char>(taken_[static_cast<std::size_t>(i)])} << (8 * i);
        return static_cast<std::int32_t>(u);
    }
    // Any nonzero byte reads as true; a missing byte reads as false and fails the reader.
    bool Bool() { return Take(1) && taken_[0] != 0; }
    // A negative length, or a length larger than what remains, fails the reader and yields an
    // empty text. For example, a length of 10 with only 3 bytes left gives "".
    std::string Text() {
        const std::int32_t n = Int();
        if (n < 0 || !Take(static_cast<std::size_t>(n))) return {};
        // Copies the bytes out, because taken_ only views the caller's payload.
        return std::string(taken_);
    }
    std::vector<TDialogListRow> Rows() {
        std::vector<TDialogListRow> rows;
        const std::int32_t n = Int();
        // Each row holds at least 28 bytes: no count can promise more than the rest.
        if (n < 0 || static_cast<std::size_t>(n) > rest_.size() / 28) {
            // Failing here makes every later read return zero or empty, so an absurd count never
            // builds rows out of nothing.
            ok_ = false;
            return rows;
        }
        // Also stops once a read inside a row has failed, instead of filling the rest with empty
        // rows.
        for (std::int32_t i = 0; i < n && ok_; ++i) {
            TDialogListRow r;
            r.Image = Int();
            for (std::string& c : r.Columns) c = Text();
            rows.push_back(std::move(r));
        }
        return rows;
    }
    // All read, and nothing left over.
    bool Done() const { return ok_ && rest_.empty(); }

private:
    // Moves the next n bytes from rest_ to taken_. Once ok_ is false it is never set back, so one
    // short read spoils every read after it.
    bool Take(std::size_t n) {
        if (!ok_ || rest_.size() < n) {
            ok_ = false;
            return false;
        }
        taken_ = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return true;
    }

    // taken_ views the bytes of the latest Take and is replaced by the next one.
    std::string_view rest_, taken_;
    bool ok_ = true;
};

}  // namespace

namespace {

// Wraps the options' stream bytes in one text field, so the reader knows where they end without
// knowing their format.
void WriteOptions(TFieldWriter& w, const TOstrelModuleOptions& options) {
    TMemoryStream stream;
    options.SaveToStream(stream);
    w.Text(stream.Bytes());
}

// True only when LoadFromStream consumed every byte of that text field.
bool ReadOptions(TFieldReader& r, TOstrelModuleOptions& options) {
    const std::string bytes = r.Text();
    TMemoryStream stream(bytes);
    options.LoadFromStream(stream, kOptionsStreamVersion);
    return stream.Position() == stream.Size();
}

}  // namespace

// The request dialog's whole payload is this single options field.
std::string EncodeOptions(const TOstrelModuleOptions& options) {
    TFieldWriter w;
    WriteOptions(w, options);
    return w.Bytes();
}

// Also requires that nothing follows the options field.
bool DecodeOptions(std::string_view payload, TOstrelModuleOptions& options) {
    TFieldReader r(payload);
    return ReadOptions(r, options) && r.Done();
}

// The field order here must match DecodeExceptionDialogRequest exactly.
std::string EncodeExceptionDialogRequest(const TOstrelModuleOptions& options, const TOstrelDialogState& s) {
    TFieldWriter w;
    WriteOptions(w, options);
    w.Text(s.DialogMessage);
    w.Text(s.GeneralText);
    w.Text(s.CPUText);
    w.Int(s.ErrorCount);
    w.Bool(s.AlreadyReported);
    w.Bool(s.SendChecked);
    w.Bool(s.ScreenshotChecked);
    // Prepared rows are sent when present; otherwise rows are built here from the call stack and
    // modules. Either way the helper receives rows only.
    w.Rows(s.StackRows ? *s.StackRows : CallStackRows(s.CallStack));
    w.Rows(s.ModuleListRows ? *s.ModuleListRows : ModuleRows(s.Modules));
    return w.Bytes();
}

// Reads every field even after the options fail, so the state gets whatever decoded. It returns
// false if the options or any later field was damaged, or if bytes are left over.
bool DecodeExceptionDialogRequest(std::string_view payload, TOstrelModuleOptions& options, TOstrelDialogState& s) {
    TFieldReader r(payload);
    const bool optionsRead = ReadOptions(r, options);
    s.DialogMessage = r.Text();
    s.GeneralText = r.Text();
    s.CPUText = r.Text();
    s.ErrorCount = r.Int();
    s.AlreadyReported = r.Bool();
    s.SendChecked = r.Bool();
    s.ScreenshotChecked = r.Bool();
    // Filling the row lists makes the helper's dialog show these rows rather than building its own
    // from the state's CallStack and Modules.
    s.StackRows = r.Rows();
    s.ModuleListRows = r.Rows();
    return optionsRead && r.Done();
}

// Five Booleans, one byte each, in the order the decoder expects.
std::string EncodeExceptionDialogAnswer(const TOstrelDialogState& s) {
    TFieldWriter w;
    w.Bool(s.Painted);
    w.Bool(s.SendChecked);
    w.Bool(s.ScreenshotChecked);
    w.Bool(s.ClipboardChecked);
    w.Bool(s.TerminateRequested);
    return w.Bytes();
}

// Reads into locals first and copies them only when the payload is exactly five bytes, so a
// damaged answer leaves the state as it was.
bool DecodeExceptionDialogAnswer(std::string_view payload, TOstrelDialogState& s) {
    TFieldReader r(payload);
    const bool painted = r.Bool(), send = r.Bool(), screenshot = r.Bool(), clipboard = r.Bool(),
               terminate = r.Bool();
    if (!r.Done()) return false;
    s.Painted = painted;
    s.SendChecked = send;
    s.ScreenshotChecked = screenshot;
    s.ClipboardChecked = clipboard;
    s.TerminateRequested = terminate;
    return true;
}

std::string EncodeRequestDialogAnswer(bool shown, const std::string& text) {
    TFieldWriter w;
    w.Bool(shown);
    w.Text(text);
    return w.Bytes();
}

// The outputs are written even when decoding fails; only the result says whether they can be used.
bool DecodeRequestDialogAnswer(std::string_view payload, bool& shown, std::string& text) {
    TFieldReader r(payload);
    shown = r.Bool();
    text = r.Text();
    return r.Done();
}

// The flags travel as the bits of an int32 and are read back as uint32, so flags with the high bit
// set survive the trip.
std::string EncodeMessageBoxRequest(const std::string& text, const std::string& caption, std::uint32_t flags) {
    TFieldWriter w;
    w.Text(text);
    w.Text(caption);
    w.Int(static_cast<std::int32_t>(flags));
    return w.Bytes();
}

bool DecodeMessageBoxRequest(std::string_view payload, std::string& text, std::string& caption, std::uint32_t& flags) {
    TFieldReader r(payload);
    text = r.Text();
    caption = r.Text();
    flags = static_cast<std::uint32_t>(r.Int());
    return r.Done();
}

std::string EncodeMessageBoxAnswer(bool shown, int result) {
    TFieldWriter w;
    w.Bool(shown);
    w.Int(result);
    return w.Bytes();
}

// As with the other decoders, shown and result are set even on a damaged payload.
bool DecodeMessageBoxAnswer(std::string_view payload, bool& shown, int& result) {
    TFieldReader r(payload);
    shown = r.Bool();
    result = r.Int();
    return r.Done();
}

// ================================================================= frames

namespace {

using TClock = std::chrono::steady_clock;

// A frame's payload may be this long; the lists of a report fit many times.
constexpr std::uint32_t kFrameLimit = std::uint32_t{64} << 20;

// Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an error return instead of a
// SIGPIPE. A zero-byte send also counts as failure.
bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Builds one buffer holding the 4-byte little-endian length, the kind byte and the payload. For
// example, an empty Shown notice is 00 00 00 00 'S'.
bool SendFrame(int fd, TDialogHelperFrame kind, std::string_view payload) {
    std::string frame(5, '\0');
    const auto size = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
    frame[4] = kind;
    frame.append(payload);
    return SendAll(fd, frame);
}

// `size` bytes, waiting at most until `deadline` (none: no limit); false
// at the end of the stream, an error or the deadline.
// How often a wait without a deadline looks whether the program was asked to end.
constexpr int kEndRequestCheckMs = 100;

// False when the peer closed, the deadline passed, or the program was asked
// to end (SIGTERM, SIGINT): the message loop that would act on that request
// may be the very thread the report stopped, so the wait gives way to it.
bool ReceiveAll(int fd, char* to, std::size_t size, const TClock::time_point* deadline) {
    // Waits in slices of at most kEndRequestCheckMs, so EndRequested is checked between slices. A
    // deadline shortens the last slice: with 250 ms left, the waits are 100, 100 and 50 ms.
    while (size > 0) {
        if (EndRequested()) return false;
        int wait = kEndRequestCheckMs;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - TClock::now()).count();
            if (left <= 0) return false;
            wait = static_cast<int>(std::min<std::int64_t>(left, kEndRequestCheckMs));
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        // Interrupted or timed-out polls go back to the end-request and deadline checks.
        if ((ready < 0 && errno == EINTR) || ready == 0) continue;
        if (ready < 0) return false;
        // recv may deliver fewer bytes than asked, so the target pointer and the remaining size
        // move on by what came.
        const ssize_t n = ::recv(fd, to, size, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the peer closed the stream.
        if (n <= 0) return false;
        to += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A single deadline covers both the header and the body. Without one, the wait ends only on close,
// error or an end request.
bool ReceiveFrame(int fd, char& kind, std::string& payload, const TClock::time_point* deadline = nullptr) {
    char head[5];
    if (!ReceiveAll(fd, head, sizeof head, deadline)) return false;
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= std::uint32_t{static_cast<unsigned char>(head[i])} << (8 * i);
    // A length above 64 MiB is refused before any memory is allocated for it.
    if (size > kFrameLimit) return false;
    kind = head[4];
    payload.assign(size, '\0');
    return ReceiveAll(fd, payload.data(), size, deadline);
}

}  // namespace

// ========================================================= the report's side

std::string DialogHelperProgram() {
    // A file named OstrelLogDialog in the program's own directory is preferred, and only if it is
    // executable.
    const std::string beside = ExtractFilePath(ProgramPath()) + "OstrelLogDialog";
    if (::access(beside.c_str(), X_OK) == 0) return beside;
#ifdef MENVARO_DIALOG_HELPER
    if (::access(MENVARO_DIALOG_HELPER, X_OK) == 0) return MENVARO_DIALOG_HELPER;
#endif
    return {};
}

namespace {

// This process's environment for the helper: the report's script stands in
// for the program's.
std::vector<std::string> HelperEnvironment() {
    // Drops any inherited MENVARO_UI_SCRIPT. It adds one only when the report variable is set and
    // non-empty, so otherwise the helper runs no script.
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (!std::string_view(*e).starts_with("MENVARO_UI_SCRIPT=")) env.emplace_back(*e);
    if (const char* script = std::getenv(kReportScriptVariable); script && *script)
        env.push_back(std::string("MENVARO_UI_SCRIPT=") + script);
    return env;
}

// The pointers point into `strings`, which must stay alive and unchanged while they are used. The
// trailing nullptr ends the list, as posix_spawn expects.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

TDialogHelperSession::~TDialogHelperSession() { End(); }

// Returns at once while a helper runs. After any failure it returns false without trying again,
// because failed_ is set first and cleared only on success.
bool TDialogHelperSession::Start() {
    if (pid_ > 0) return true;
    if (failed_) return false;
    failed_ = true;  // until it has started
    const std::string program = DialogHelperProgram();
    if (program.empty()) {
        TraceCall("TDialogHelperSession.Start", {"no helper program"});
        return false;
    }
    int pair[2];
    // Both ends are close-on-exec so neither leaks into other children. The helper gets its copy
    // through the dup2 action, and dup2 clears that flag on the new descriptor.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    // The helper's end as its descriptor 3, whatever number it has here.
    constexpr int kHelperSocket = 3;
    // The helper's arguments are its own path, the descriptor number its socket will have, and
    // this process's pid.
    std::vector<std::string> args{program, std::to_string(kHelperSocket), std::to_string(::getpid())};
    std::vector<std::string> env = HelperEnvironment();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // If the helper's end is already descriptor 3, dup2(3, 3) would leave close-on-exec set. It is
    // therefore first copied to a number of 10 or more.
    const int child = pair[1] == kHelperSocket ? ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10) : pair[1];
    posix_spawn_file_actions_adddup2(&actions, child, kHelperSocket);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // No signal blocked that this thread (the logger's) blocks.
    sigset_t none;
    sigemptyset(&none);
    // The helper starts with no signals blocked, instead of inheriting the blocked set of the
    // calling thread.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // If that copy failed, no spawn is attempted and EBADF stands as the error.
    const int spawned = child < 0 ? EBADF
                                  : ::posix_spawn(&pid, program.c_str(), &actions, &attr, Pointers(args).data(),
                                                  Pointers(env).data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // Only pair[0] stays open here. Any copy of the helper's end and the original itself are
    // closed whether or not the spawn worked.
    if (child >= 0 && child != pair[1]) ::close(child);
    ::close(pair[1]);
    if (spawned != 0) {
        ::close(pair[0]);
        TraceCall("TDialogHelperSession.Start", {SysErrorMessage(spawned)});
        return false;
    }
    socket_ = pair[0];
    pid_ = pid;
    failed_ = false;
    TraceCall("TDialogHelperSession.Start", {program, static_cast<int>(pid)});
    return true;
}

// Closing the socket makes the helper's receive loop see the end and exit. It is given 2000 ms,
// polled every 10 ms, before a SIGKILL and a blocking reap. failed_ is left unchanged.
void TDialogHelperSession::End() {
    if (pid_ <= 0) return;
    // Closing the socket ends the helper; one that does not go soon is ended.
    ::close(socket_);
    socket_ = -1;
    int status = 0;
    pid_t done = 0;
    // A waitpid error of -1 also ends this loop, and the kill is then skipped.
    for (int waited = 0; (done = ::waitpid(pid_, &status, WNOHANG)) == 0 && waited < 2000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    TraceCall("TDialogHelperSession.End", {static_cast<int>(pid_), status});
    pid_ = -1;
}

bool TDialogHelperSession::Ask(TDialogHelperFrame kind, const std::string& payload, std::string& answer) {
    TraceCall("TDialogHelperSession.Ask", {std::string(1, kind)}, 2);
    // The helper's own time is bounded below; the user's is the user's.
    const TFatalReportOutsideWait user;
    bool answered = false;
    if (Start() && SendFrame(socket_, kind, payload)) {
        // The deadline starts once the request is sent and applies only until the Shown notice
        // arrives. After that, the answer is awaited without any limit.
        const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(kDialogHelperStartLimitMs);
        bool shown = false;
        char got = 0;
        std::string body;
        // Shown frames just lift the deadline. An Answer frame ends the loop with the payload, and
        // any other kind ends it without one.
        while (ReceiveFrame(socket_, got, body, shown ? nullptr : &deadline)) {
            if (got == kHelperShown) {
                shown = true;
                continue;
            }
            if (got == kHelperAnswer) {
                answer = std::move(body);
                answered = true;
            }
            break;
        }
    }
    // Any failure, whether start, send, timeout, close, unexpected kind or end request, stops the
    // helper. Later asks then fail at Start.
    if (!answered) {
        // Not asked again in this report.
        End();
        failed_ = true;
    }
    TraceCall("TDialogHelperSession.Ask=", {answered}, -2);
    return answered;
}

namespace {

// Points to the session of the live TDialogsInHelper, and holds nullptr at all other times.
constinit std::atomic<TDialogHelperSession*> reportHelper{nullptr};

// The route for the logger's own message boxes. It gives 0 when there is no helper, no answer, a
// damaged answer or a box that never showed; otherwise it gives the box's result.
int HelperMessageBox(const std::string& text, const std::string& caption, UINT flags) {
    TDialogHelperSession* helper = reportHelper.load();
    std::string answer;
    bool shown = false;
    int result = 0;
    if (!helper || !helper->Ask(kHelperMessageBox, EncodeMessageBoxRequest(text, caption, flags), answer) ||
        !DecodeMessageBoxAnswer(answer, shown, result) || !shown)
        return 0;
    return result;
}

}  // namespace

// Publishes the session before installing the route, so the route always finds it.
TDialogsInHelper::TDialogsInHelper() {
    reportHelper.store(&session_);
    SetLoggerBoxRoute(&HelperMessageBox);
}

// Undoes both in reverse order. session_ is destroyed after this body runs, which ends the helper.
TDialogsInHelper::~TDialogsInHelper() {
    SetLoggerBoxRoute(nullptr);
    reportHelper.store(nullptr);
}

TDialogHelperSession* ReportDialogHelper() { return reportHelper.load(); }

// ========================================================= the helper's side

namespace {

// Whether someone can see the windows: not in memory, nor on SDL's
// offscreen or dummy display.
bool WindowsCanBeSeen() {
    // The headless backend draws into memory only.
    if (std::string(Backend().Name()) == "headless") return false;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string d = driver ? driver : "";
    // An unset or empty SDL_VIDEODRIVER counts as a visible display.
    return d != "offscreen" && d != "dummy";
}

// Tells the report, once for each question, that a window of it shows.
class TShownNotice {
public:
    explicit TShownNotice(int socket) : socket_(socket) {}
    void Reset() { sent_ = false; }
    // Sends the Shown frame once per question, as soon as any top-level window is visible. A
    // failed send is ignored, but sent_ is still set.
    void Check() {
        if (sent_) return;
        for (HWND h : GetTopLevelWindows(false)) {
            if (!IsWindowVisible(h)) continue;
            sent_ = true;
            SendFrame(socket_, kHelperShown, {});
            return;
        }
    }
    // Used as the "shown" flag in the request and message box answers.
    bool Sent() const { return sent_; }

private:
    int socket_;
    bool sent_ = false;
};

// Clears the shared dialog state and then decodes into it. In this process ReportDialogHelper is
// null, so ShowDialog opens the window here and sets Painted itself.
std::string AnswerExceptionDialog(std::string_view payload, bool canShow) {
    const TOwned<TOstrelModuleOptions> options(Create<TOstrelModuleOptions>("", false));
    TOstrelDialogState& s = DialogState();
    s = TOstrelDialogState{};
    if (DecodeExceptionDialogRequest(payload, *options, s) && canShow) ShowDialog(*options);
    else s.Painted = false;
    return EncodeExceptionDialogAnswer(s);
}

std::string AnswerRequestDialog(std::string_view payload, bool canShow, const TShownNotice& notice) {
    const TOwned<TOstrelModuleOptions> options(Create<TOstrelModuleOptions>("", false));
    // A damaged payload, or a display nobody can see, gets a "not shown" answer with an empty
    // text.
    if (!DecodeOptions(payload, *options) || !canShow) return EncodeRequestDialogAnswer(false, "");
    const std::string text = ShowRequestDialog(*options);
    return EncodeRequestDialogAnswer(notice.Sent(), text);
}

std::string AnswerMessageBox(std::string_view payload, bool canShow, const TShownNotice& notice) {
    std::string text, caption;
    std::uint32_t flags = 0;
    if (!DecodeMessageBoxRequest(payload, text, caption, flags) || !canShow) return EncodeMessageBoxAnswer(false, 0);
    // shown comes from the notice, not from the box, so a box that never became visible counts as
    // not shown.
    const int result = MessageBox(0, text, caption, flags);
    return EncodeMessageBoxAnswer(notice.Sent(), result);
}

}  // namespace

// Exit status: 0 when the socket closes or a frame cannot be read, 1 when an answer cannot be
// sent, 2 for an unknown kind.
int ServeDialogRequests(int socket) {
    Application->Initialize();
    // A dialog nobody can see waits for nobody, unless a script answers it.
    const bool scripted = static_cast<bool>(Application->IdleHook);
    const bool canShow = scripted || WindowsCanBeSeen();
    TShownNotice notice(socket);
    // The dialogs' loops call the idle hook whenever they wait: the notice,
    // then the script's next line.
    Application->IdleHook = [&notice, script = Application->IdleHook](bool& done) {
        notice.Check();
        if (script) script(done);
    };
    char kind = 0;
    std::string payload;
    while (ReceiveFrame(socket, kind, payload)) {
        // Each question gets its own Shown notice.
        notice.Reset();
        std::string answer;
        switch (kind) {
            case kHelperExceptionDialog: answer = AnswerExceptionDialog(payload, canShow); break;
            case kHelperRequestDialog: answer = AnswerRequestDialog(payload, canShow, notice); break;
            case kHelperMessageBox: answer = AnswerMessageBox(payload, canShow, notice); break;
            // An unknown kind ends the helper; the report then sees the socket close and gives up
            // on that question.
            default: return 2;
        }
        if (!SendFrame(socket, kHelperAnswer, answer)) return 1;
    }
    return 0;
}

}  // namespace menvaro
