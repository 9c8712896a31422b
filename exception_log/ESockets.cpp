/*
 * Implements the logger's outgoing network side: a blocking IPv4 client socket, an SMTP client
 * built on it, and a small DNS MX lookup over UDP that finds the mail exchanger to send to.
 * Connect resolves the host, connects and starts a transcript of the exchange; SendText feeds
 * SendBuffer in pieces, and ReceiveWithTimeout gathers a reply through ReceiveReply, which keeps
 * reading while bytes keep arriving within the quiet period. TOstrelClientSMTP writes each
 * command, appends it to the transcript and checks the reply's numeric code, raising the whole
 * transcript as the message when a step fails. ResolveMXRecord asks the servers from the resolver
 * file in turn, each with a random query id, and takes the lowest-preference exchanger of the
 * first answer that names one. Every failure goes through RaiseError, which informs the error
 * callback and then throws EOstrelSocketError.
 */
#include "ESockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "ETypes.h"
#include "base/NumberText.h"
#include "base/ScopeGuard.h"
#include "base/Strings.h"
#include "classes/ClassBuilder.h"

namespace menvaro {

namespace {

using TClock = std::chrono::steady_clock;

// The entry line of an operation now, its exit line when it ends, also
// when it ends by an error (then without a result).
class TTraced {
public:
    // The entry is traced as soon as the guard is built, before the operation does anything that
    // could fail.
    TTraced(std::string name, std::initializer_list<TTraceArg> args) : name_(std::move(name)) {
        TraceCall(name_, args, 2);
    }
    // Also runs while an exception unwinds, so an operation ended by RaiseError still gets an exit
    // line, only without a value.
    ~TTraced() {
        if (open_) TraceCall(name_ + "=", {}, -2);
    }
    TTraced(const TTraced&) = delete;
    TTraced& operator=(const TTraced&) = delete;

    // Closes the trace and logs the value before handing it back, which lets callers write return
    // trace.Result(x) in one step.
    template <class T>
    T Result(T value) {
        open_ = false;
        TraceCall(name_ + "=", {TTraceArg(value)}, -2);
        return value;
    }

private:
    std::string name_;
    bool open_ = true;
};

// Uses the steady clock, so a change of the wall-clock time cannot shorten or stretch a wait.
std::int64_t MsSince(TClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// ================================================================ socket

MENVARO_CLASS_INFO(TOstrelClientSocket) {}
MENVARO_CLASS_INFO(TOstrelClientSMTP) {}

// Only the address family is prepared here; nothing is resolved or opened until Connect.
TOstrelClientSocket::TOstrelClientSocket(std::string host, std::uint16_t port, bool stream, int timeoutMs)
    : host_(std::move(host)), port_(port), socketType_(stream ? SOCK_STREAM : SOCK_DGRAM), timeout_(timeoutMs) {
    TraceCall("TOstrelClientSocket.Create", {host_, port_, stream, timeout_});
    ResetAddress();
}

// Closes the descriptor only when one is open; no error is raised from the destructor.
TOstrelClientSocket::~TOstrelClientSocket() {
    TraceCall("TOstrelClientSocket.Destroy", {host_, port_});
    if (handle_ >= 0) ::close(handle_);
}

// Leaves an AF_INET address with no host and no port; called after every failure and close so a
// stale address is never reused.
void TOstrelClientSocket::ResetAddress() {
    address_ = sockaddr_in{};
    address_.sin_family = AF_INET;
}

// Order matters: the error callback sees the message first, with code -1, then Abort runs for a
// silent socket, and the exception is thrown in every case, so callers may treat this call as not
// returning normally.
void TOstrelClientSocket::RaiseError(const std::string& message) {
    TraceCall("TOstrelClientSocket.Error", {message});
    if (onError_) onError_(*this, -1, message);
    if (silent_) Abort();
    throw EOstrelSocketError(message);
}

void TOstrelClientSocket::Connect() {
    TTraced trace("TOstrelClientSocket.Connect", {host_, port_});
    // Connecting an already connected socket changes nothing and reports success.
    if (connected_) {
        trace.Result(true);
        return;
    }
    // SOCK_CLOEXEC keeps the descriptor out of any program started with exec.
    const int fd = ::socket(AF_INET, socketType_ | SOCK_CLOEXEC, 0);
    if (fd < 0) RaiseError("Invalid socket: " + Quoted(SysErrorMessage(errno)) + ".");
    // A socket that never connected is not left open.
    ScopeGuard closeOnFailure([fd] { ::close(fd); });

    // Asks for IPv4 addresses of this socket's type only, matching the sockaddr_in the class
    // stores.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = socketType_;
    addrinfo* found = nullptr;
    const int lookup = ::getaddrinfo(host_.c_str(), nullptr, &hints, &found);
    // With EAI_SYSTEM the reason is in errno; any other failure code is described by gai_strerror.
    if (lookup != 0 || !found)
        RaiseError("Cannot resolve the host " + Quoted(host_) + ": " +
                   Quoted(lookup == EAI_SYSTEM ? SysErrorMessage(errno) : ::gai_strerror(lookup)));
    ResetAddress();
    // Only the first address in the list is used.
    address_.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    // 0.0.0.0 would reach this machine: the host named no server.
    if (address_.sin_addr.s_addr == INADDR_ANY) {
        ResetAddress();
        RaiseError("Cannot resolve the host " + Quoted(host_) + ": " + Quoted("it has the address 0.0.0.0"));
    }
    // The port goes in network byte order: port 25 is stored as the bytes 0x00 0x19.
    address_.sin_port = htons(port_);

    // connect below must block until the handshake ends; on a non-blocking descriptor it would
    // answer EINPROGRESS, which this code counts as a failure.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&address_), sizeof address_);
    int error = r == 0 ? 0 : errno;
    if (error == EINTR) {
        // The connection goes on by itself: wait for its outcome.
        pollfd p{fd, POLLOUT, 0};
        // Waits without a time limit, retrying on EINTR; the connection's result is then read from
        // SO_ERROR, where 0 means it connected.
        while ((r = ::poll(&p, 1, -1)) < 0 && errno == EINTR) {
        }
        socklen_t size = sizeof error;
        if (r < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    }
    // The guard closes fd during the unwinding that RaiseError starts.
    if (error != 0) {
        ResetAddress();
        RaiseError("Connection error: " + Quoted(SysErrorMessage(error)));
    }
    // Ownership of fd passes to handle_; from here Close, Abandon or the destructor releases it.
    closeOnFailure.Dismiss();
    handle_ = fd;
    connected_ = true;
    peerClosed_ = false;
    // sin_addr is in network order, so its bytes in memory order give the dotted form on any
    // machine; the transcript restarts with this line.
    const auto* a = reinterpret_cast<const unsigned char*>(&address_.sin_addr);
    char line[64];
    std::snprintf(line, sizeof line, "Connected to %d.%d.%d.%d port %d\r\n", a[0], a[1], a[2], a[3], port_);
    transcript_ = line;
    trace.Result(true);
}

void TOstrelClientSocket::Close() {
    TTraced trace("TOstrelClientSocket.Close", {host_, port_});
    const int r = ::close(handle_);
    // errno is saved at once because the calls below may change it before the error is raised.
    const int error = errno;
    // Linux releases the descriptor whatever close answers.
    handle_ = -1;
    ResetAddress();
    connected_ = false;
    peerClosed_ = false;
    transcript_.clear();
    // The state is reset before raising, so even a failed close leaves the object ready to connect
    // again.
    if (r != 0) RaiseError("Cannot close the socket: " + Quoted(SysErrorMessage(error)));
    trace.Result(true);
}

// Drops the connection before raising, so a failed send or receive never leaves a half-open socket
// behind.
void TOstrelClientSocket::Fail(const char* call, int error) {
    Abandon();
    RaiseError("Error into \"" + std::string(call) + "\": " + Quoted(SysErrorMessage(error)));
}

// Unlike Close, ignores what close answers and reports nothing.
void TOstrelClientSocket::Abandon() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
    ResetAddress();
    connected_ = false;
    peerClosed_ = false;
    transcript_.clear();
}

// Returns the bytes sent: 0 when not connected, -1 when the socket would block before any byte
// went, and a short count when it blocks later or send returns 0; short writes are resumed, e.g.
// 1000 bytes may go as 600 then 400.
std::int64_t TOstrelClientSocket::SendBuffer(const void* data, std::size_t length) {
    TTraced trace("TOstrelClientSocket.SendBuffer", {length});
    if (!connected_) return trace.Result(std::int64_t{0});
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < length) {
        // A peer that has gone answers EPIPE rather than ending the program.
        const ssize_t n = ::send(handle_, bytes + done, length - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) break;
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            if (done > 0) break;
            return trace.Result(std::int64_t{-1});
        }
        Fail("send", error);
    }
    return trace.Result(static_cast<std::int64_t>(done));
}

std::int64_t TOstrelClientSocket::SendText(std::string_view text) {
    TTraced trace("TOstrelClientSocket.SendText", {text.size()});
    const std::int64_t total = static_cast<std::int64_t>(text.size());
    std::int64_t sent = 0;
    // Sending piece by piece lets onProgress_ report between pieces; the loop stops at the first
    // short piece, so a result below text.size() means the text did not all go.
    for (std::size_t at = 0; at < text.size(); at += kSocketSendPieceSize) {
        const std::size_t piece = std::min(kSocketSendPieceSize, text.size() - at);
        const std::int64_t n = SendBuffer(text.data() + at, piece);
        if (n > 0) sent += n;
        if (onProgress_) onProgress_(*this, sent, total);
        if (n != static_cast<std::int64_t>(piece)) break;
    }
    return trace.Result(sent);
}

// A negative size asks how many bytes are queued instead of reading. Otherwise returns the bytes
// read, 0 at the end of a stream, or -1 when nothing can be read without blocking.
std::int64_t TOstrelClientSocket::ReceiveBuffer(void* buffer, std::int64_t size) {
    if (!connected_) return 0;
    if (size < 0) {
        int waiting = 0;
        if (::ioctl(handle_, FIONREAD, &waiting) != 0) Fail("ioctlsocket", errno);
        return waiting;
    }
    for (;;) {
        const ssize_t n = ::recv(handle_, buffer, static_cast<std::size_t>(size), 0);
        if (n >= 0) return n;
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) return -1;
        Fail("recv", error);
    }
}

bool TOstrelClientSocket::WaitReadable(std::int64_t ms) {
    // A negative wait counts as 0; the time left is recomputed after each EINTR, so interruptions
    // never extend the wait.
    const auto deadline = TClock::now() + std::chrono::milliseconds(std::max<std::int64_t>(ms, 0));
    for (;;) {
        const std::int64_t left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
        // A disconnected socket polls descriptor -1, which poll ignores, so the call only sleeps
        // until the deadline and answers false.
        pollfd p{connected_ ? handle_ : -1, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::clamp<std::int64_t>(left, 0, INT_MAX)));
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
    }
}

std::int64_t TOstrelClientSocket::Waiting() {
    const std::int64_t waiting = ReceiveBuffer(nullptr, -1);
    // Only when nothing is queued but the socket still polls readable does the code look for the
    // reason below.
    if (waiting > 0 || !connected_ || peerClosed_ || !WaitReadable(0)) return waiting;
    if (socketType_ == SOCK_DGRAM) {
        // An empty datagram is taken so it does not stand in the way; a
        // pending error (an unreachable port) is raised.
        char none;
        ReceiveBuffer(&none, 0);
        return ReceiveBuffer(nullptr, -1);
    }
    // Readable with nothing to read: the end of the stream, or an error.
    char next;
    for (;;) {
        // MSG_PEEK leaves the byte queued for the reader; 0 means the peer shut down, kept in
        // peerClosed_ so later waits end at once.
        const ssize_t n = ::recv(handle_, &next, 1, MSG_PEEK);
        if (n > 0) return ReceiveBuffer(nullptr, -1);
        if (n == 0) {
            peerClosed_ = true;
            return 0;
        }
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) return 0;
        Fail("recv", error);
    }
}

// One reply, allowed up to timeout_ ms from now.
std::string TOstrelClientSocket::ReceiveAvailable() { return ReceiveReply(TClock::now() + std::chrono::milliseconds(timeout_)); }

// Returns an empty string when nothing is waiting at the start. Otherwise reads what is queued and
// keeps reading while more arrives within quietPeriod_ ms of silence, raising when the reply or
// one of its lines grows past its limit.
std::string TOstrelClientSocket::ReceiveReply(TClock::time_point deadline) {
    TTraced trace("TOstrelClientSocket.ReceiveAvailable", {});
    std::string result;
    std::size_t lineLength = 0;  // of the line that came last, so far
    std::int64_t waiting = Waiting();
    while (waiting > 0) {
        // One byte past the limit is enough to know it was passed.
        const std::size_t room = kSocketReplyLimit + 1 - result.size();
        std::string piece(std::min(static_cast<std::size_t>(waiting), room), '\0');
        const std::int64_t n = ReceiveBuffer(piece.data(), static_cast<std::int64_t>(piece.size()));
        if (n > 0) {
            piece.resize(static_cast<std::size_t>(n));
            result += piece;
            transcript_ += PrintableReplyText(piece);
            // lineLength counts bytes since the last LF across pieces, so a long line split
            // between two reads is still caught.
            for (char c : piece) lineLength = c == '\n' ? 0 : lineLength + 1;
            if (result.size() > kSocketReplyLimit)
                RaiseError("The server's reply is longer than " + std::to_string(kSocketReplyLimit) + " bytes.");
            if (lineLength > kSocketReplyLineLimit + 1)  // its CR may still come
                RaiseError("A line of the server's reply is longer than " + std::to_string(kSocketReplyLineLimit) +
                           " bytes.");
        }
        // The reply goes on as long as more comes within the quiet period,
        // but not past the deadline.
        const auto quietSince = TClock::now();
        waiting = 0;
        for (;;) {
            waiting = Waiting();
            if (waiting > 0 || peerClosed_ || !connected_) break;
            const std::int64_t left = quietPeriod_ - MsSince(quietSince);
            if (left <= 0 || !WaitReadable(left)) break;
        }
        // The deadline only matters while data is still flowing; a reply that has gone quiet is
        // returned even if it is late.
        if (waiting > 0 && TClock::now() >= deadline)
            RaiseError("The server's reply did not end within " + std::to_string(timeout_) + " ms.");
    }
    return trace.Result(result);
}

// Keeps asking for a reply until one is non-empty, the peer closes, or timeout_ ms have passed
// since this call; every attempt shares the same deadline.
std::string TOstrelClientSocket::ReceiveWithTimeout() {
    TTraced trace("TOstrelClientSocket.ReceiveWithTimeout", {timeout_});
    const auto start = TClock::now();
    const auto deadline = start + std::chrono::milliseconds(timeout_);
    for (;;) {
        std::string result = ReceiveReply(deadline);
        if (!result.empty()) return trace.Result(result);
        if (peerClosed_) RaiseError("The server closed the connection.");
        const std::int64_t left = std::int64_t{timeout_} - MsSince(start);
        if (left <= 0) break;
        WaitReadable(left);
    }
    RaiseError("Socket timeout.");
}

std::string TOstrelClientSocket::ReceiveDatagram(TClock::time_point deadline) {
    TTraced trace("TOstrelClientSocket.ReceiveDatagram", {});
    // One recv takes one whole datagram, and 65536 bytes exceeds any UDP payload, so none is cut
    // short.
    std::string datagram(65536, '\0');
    for (;;) {
        const std::int64_t left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
        if (left <= 0) RaiseError("Socket timeout.");
        if (!WaitReadable(left)) continue;
        const std::int64_t n = ReceiveBuffer(datagram.data(), static_cast<std::int64_t>(datagram.size()));
        // -1 means the readiness was spurious; the loop waits again until the deadline.
        if (n < 0) continue;
        datagram.resize(static_cast<std::size_t>(n));
        transcript_ += datagram;
        trace.Result(datagram.size());
        return datagram;
    }
}

// ================================================================== SMTP

void TOstrelClientSMTP::Connect() {
    // A server greets with code 220 before any command; anything else raises with the transcript,
    // which holds the connect line and the greeting.
    TTraced trace("TOstrelClientSMTP.Connect", {Host(), Port()});
    TOstrelClientSocket::Connect();
    if (!ReadReply({220})) RaiseError(Transcript());
    trace.Result(true);
}

bool TOstrelClientSMTP::ReadReply(std::initializer_list<int> expected) {
    TTraced trace("TOstrelClientSMTP.ReadReply", {});
    const std::string reply = ReceiveWithTimeout();
    std::size_t digits = 0;
    while (digits < reply.size() && reply[digits] >= '0' && reply[digits] <= '9') ++digits;
    if (digits == 0)
        throw EConvertError("'" + PrintableReplyText(reply.substr(0, reply.find("\r\n"))) +
                            "' is not a valid integer value");
    const int code = StrToInt(std::string_view(reply).substr(0, digits));
    return trace.Result(std::find(expected.begin(), expected.end(), code) != expected.end());
}

// Returns true whenever it returns at all, and false only for an empty line, which is not sent;
// secret keeps a line such as a password out of the trace and shows *** in the transcript.
bool TOstrelClientSMTP::SendCommand(std::string_view line, std::initializer_list<int> expected, bool secret) {
    // The message itself goes as one command: its first line is enough.
    const std::string_view shown = line.substr(0, line.find("\r\n"));
    TTraced trace("TOstrelClientSMTP.SendCommand", {secret ? TTraceArg::Masked() : TTraceArg(shown), line.size()});
    if (line.empty()) return trace.Result(false);
    std::string text(line);
    if (!text.ends_with("\r\n")) text += "\r\n";
    const bool whole = SendText(text) == static_cast<std::int64_t>(text.size());
    bool accepted = false;
    if (whole) {
        AppendTranscript(secret ? std::string_view("***\r\n") : std::string_view(text));
        accepted = ReadReply(expected);
    }
    if (!whole || !accepted) RaiseError(Transcript());
    return trace.Result(true);
}

bool TOstrelClientSMTP::SendData(std::string_view message, std::initializer_list<int> expected) {
    TTraced trace("TOstrelClientSMTP.SendData", {message.size()});
    // The message is normalised and dot-stuffed, then ended by a line holding only a dot; only its
    // size enters the transcript, keeping the body out of error messages.
    const std::string text = SmtpDataText(message) + ".\r\n";
    const bool whole = SendText(text) == static_cast<std::int64_t>(text.size());
    bool accepted = false;
    if (whole) {
        AppendTranscript("<message of " + std::to_string(text.size()) + " bytes>\r\n.\r\n");
        accepted = ReadReply(expected);
    }
    if (!whole || !accepted) RaiseError(Transcript());
    return trace.Result(true);
}

std::string PrintableReplyText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Control bytes other than CR, LF and TAB, and DEL, become \xHH, e.g. byte 0x07 becomes
        // \x07; bytes from 0x80 up pass unchanged.
        if ((b < 0x20 && c != '\r' && c != '\n' && c != '\t') || b == 0x7F) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// CR, LF and CRLF each become one CRLF, so "a\n\rb" gives two line breaks; a line starting with
// "." gets a second dot, so ".x" is sent as "..x" and cannot end the data early. An empty message
// gives an empty text.
std::string SmtpDataText(std::string_view message) {
    std::string out;
    out.reserve(message.size() + message.size() / 32 + 2);
    bool lineStart = true;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
            out += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = false;
    }
    // A last line without its break gets one, so the terminating dot that SendData appends starts
    // a line of its own.
    if (!lineStart) out += "\r\n";
    return out;
}

std::string LocalHostName() {
    char name[250] = {};
    // Passing one byte less than the buffer keeps its last zero byte, so even a truncated name is
    // terminated; failure or an empty name gives "localhost".
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

// =================================================================== DNS

TMxLookupSettings& MxLookupSettings() {
    // One settings object for the whole process, made on first use.
    static TMxLookupSettings settings;
    return settings;
}

// Takes "nameserver" lines in file order; a missing file yields no lines, leaving only the
// fallback server when it is enabled, or an empty list.
std::vector<std::string> GetDNSServers(const TMxLookupSettings& settings) {
    TTraced trace("GetDNSServers", {settings.ResolvConfPath, settings.UseFallbackServer});
    std::vector<std::string> servers;
    std::ifstream file(settings.ResolvConfPath);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string keyword, address;
        if (!(words >> keyword >> address) || keyword != "nameserver") continue;
        in_addr parsed{};
        // IPv6 servers and anything else are skipped; 0.0.0.0 names no server.
        if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1 || parsed.s_addr == INADDR_ANY) continue;
        servers.push_back(address);
    }
    if (settings.UseFallbackServer) servers.emplace_back(kFallbackDnsServer);
    std::string shown;
    for (const std::string& s : servers) shown += (shown.empty() ? "" : ",") + s;
    trace.Result(shown);
    return servers;
}

std::string MailDomain(std::string_view address) {
    const std::size_t at = address.find('@');
    return std::string(at == std::string_view::npos ? address : address.substr(at + 1));
}

// Builds the wire form, each label preceded by its length and the whole ended by a zero byte:
// "mx.example.org" becomes 2 mx 7 example 3 org 0, 16 bytes. An empty domain or a trailing dot
// yields an empty label and fails.
std::string EncodeDomainName(std::string_view domain) {
    std::string encoded;
    const auto refuse = [&](const std::string& why) {
        throw EOstrelSocketError("Invalid domain " + Quoted(std::string(domain)) + ": " + why + ".");
    };
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = domain.find('.', start);
        const std::string_view label = domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (label.empty()) refuse("a label is empty");
        if (label.size() > 63) refuse("a label is longer than 63 bytes");
        encoded += static_cast<char>(label.size());
        encoded += label;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    encoded += '\0';
    if (encoded.size() > 255) refuse("the name is longer than 255 bytes");
    return encoded;
}

// A 12-byte header (id, flags, one question, zero answer, authority and additional records)
// followed by the question.
std::string BuildMXQuery(std::string_view domain, std::uint16_t id) {
    std::string query;
    const auto put16 = [&](unsigned v) {
        query += static_cast<char>((v >> 8) & 0xFF);
        query += static_cast<char>(v & 0xFF);
    };
    put16(id);
    put16(0x0100);  // recursion desired
    put16(1);       // one question
    put16(0);
    put16(0);
    put16(0);
    query += EncodeDomainName(domain);
    put16(15);  // MX
    put16(1);   // IN
    return query;
}

namespace {

// Reads the name at `pos`, its labels lying before `limit`. Pointers must
// point before the start of the run of labels they end, so no name can
// contain itself. False for a damaged name.
bool ReadName(std::string_view m, std::size_t pos, std::size_t limit, std::string& name, std::size_t& next) {
    name.clear();
    // wire starts at 1 for the closing zero byte and grows by each label's encoded size, so 255
    // caps the name's full encoded length.
    std::size_t p = pos, runStart = pos, wire = 1;
    bool jumped = false;
    for (;;) {
        if (p >= limit) return false;
        const auto b = static_cast<unsigned char>(m[p]);
        if ((b & 0xC0) == 0xC0) {
            if (p + 1 >= limit) return false;
            // Two bytes whose top bits are both set form a 14-bit offset: 0xC0 0x0C points to
            // offset 12, the first question's name.
            const std::size_t target = (std::size_t{b & 0x3Fu} << 8) | static_cast<unsigned char>(m[p + 1]);
            // Each jump must land before the run it ends, so the offset falls strictly with every
            // jump and the loop always ends.
            if (target >= runStart) return false;
            // The name ends in the message right after its first pointer, wherever that pointer
            // leads.
            if (!jumped) next = p + 2;
            jumped = true;
            p = runStart = target;
            continue;
        }
        if (b & 0xC0) return false;  // a label type of no use here
        if (b == 0) break;
        if (p + 1 + b > limit) return false;
        wire += 1 + b;
        if (wire > 255) return false;
        if (!name.empty()) name += '.';
        name.append(m.substr(p + 1, b));
        p += 1 + b;
    }
    if (!jumped) next = p + 1;
    return true;
}

// Reads a big-endian 16-bit value; the caller has already checked that both bytes lie within the
// message.
unsigned Be16(std::string_view m, std::size_t at) {
    return (unsigned{static_cast<unsigned char>(m[at])} << 8) | static_cast<unsigned char>(m[at + 1]);
}

}  // namespace

TMXAnswer ParseMXAnswer(std::string_view m, std::uint16_t id) {
    TMXAnswer answer;
    // A message that is too short, carries another id or is not marked as a response comes back
    // default-constructed.
    if (m.size() < 12 || Be16(m, 0) != id) return answer;
    const unsigned flags = Be16(m, 2);
    if (!(flags & 0x8000)) return answer;  // a query, not its answer
    answer.Kind = TMXAnswer::NoExchanger;
    // Bit 0x0200 marks a truncated answer and the low four bits hold the response code, so a name
    // that does not exist (code 3) gives NoExchanger.
    if ((flags & 0x0200) || (flags & 0x000F) != 0) return answer;  // truncated, or failed
    const unsigned questions = Be16(m, 4), records = Be16(m, 6);
    std::size_t p = 12;
    std::string name;
    for (unsigned i = 0; i < questions; ++i) {
        // Each question is a name followed by 4 bytes of type and class, which are skipped.
        if (!ReadName(m, p, m.size(), name, p) || m.size() - p < 4) return answer;
        p += 4;
    }
    unsigned best = 0;
    for (unsigned i = 0; i < records; ++i) {
        // A damaged record stops the scan but keeps any exchanger already found.
        if (!ReadName(m, p, m.size(), name, p) || m.size() - p < 10) break;
        // After the name come type, class, a 4-byte time to live and the data length at offset 8.
        const unsigned type = Be16(m, p), klass = Be16(m, p + 2), length = Be16(m, p + 8);
        const std::size_t data = p + 10;
        if (m.size() - data < length) break;
        const std::size_t end = data + length;
        if (type == 15 && klass == 1) {
            // MX data is a 2-byte preference and then a name of at least one byte.
            if (length < 3) break;
            const unsigned preference = Be16(m, data);
            std::size_t after = 0;
            // The exchanger lies within the record; its pointers may reach back.
            if (!ReadName(m, data + 2, end, name, after) || after != end) break;
            // The lowest preference wins and a tie keeps the first seen: preferences 20 then 10
            // pick the second host.
            if (!name.empty() && (answer.Kind != TMXAnswer::Exchanger || preference < best)) {
                answer.Kind = TMXAnswer::Exchanger;
                answer.Host = name;
                best = preference;
            }
        }
        p = end;
    }
    return answer;
}

// The domain is checked before any server is asked. A server that does not take the whole query is
// skipped, but errors raised by Connect or by a receive timeout are not caught here and end the
// lookup.
std::string ResolveMXRecord(std::string_view address, const TMxLookupSettings& settings) {
    TTraced trace("ResolveMXRecord", {address});
    const std::string domain = MailDomain(address);
    EncodeDomainName(domain);  // a name no server could be asked about fails here
    std::random_device random;
    std::string host;
    for (const std::string& server : GetDNSServers(settings)) {
        // A fresh random id per query lets ParseMXAnswer reject answers that do not belong to it.
        const auto id = static_cast<std::uint16_t>(random());
        const std::string query = BuildMXQuery(domain, id);
        // Connecting a UDP socket only fixes its peer, so recv afterwards sees datagrams from this
        // server only.
        TOwned<TOstrelClientSocket> socket(Create<TOstrelClientSocket>(server, settings.Port, false, settings.Timeout));
        socket->Connect();
        if (socket->SendBuffer(query.data(), query.size()) != static_cast<std::int64_t>(query.size())) continue;
        const auto deadline = TClock::now() + std::chrono::milliseconds(settings.Timeout);
        for (;;) {
            const TMXAnswer answer = ParseMXAnswer(socket->ReceiveDatagram(deadline), id);
            if (answer.Kind == TMXAnswer::NotOurs) {
                TraceCall("ResolveMXRecord: not the answer awaited", {server});
                continue;
            }
            // A NoExchanger answer leaves the host empty, so the next server is asked.
            host = answer.Host;
            break;
        }
        if (!host.empty()) break;
    }
    if (host.empty()) throw EOstrelSocketError("Cannot resolve the " + Quoted(domain) + " MX record.");
    return trace.Result(host);
}

}  // namespace menvaro
