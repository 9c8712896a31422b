// The client socket and the SMTP client against a TCP server on loopback.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ESockets.h"
#include "ETypes.h"
#include "SocketPeer.h"
#include "testsupport/ErrorMessage.h"

using namespace menvaro;
using menvaro::test::ErrorMessage;
using menvaro::test::TSocketPeer;

namespace {

// A quiet period long enough that pieces a few milliseconds apart always
// make one reply, however loaded the machine.
constexpr int kLongQuiet = 3000;
// Short, where the peer waits for the client before it says more.
constexpr int kShortQuiet = 100;
// Generous: only a broken test waits this long.
constexpr int kGenerous = 60000;

// Builds the line a socket puts at the head of its transcript once connected, so tests can compare
// whole transcripts as this line plus the replies that follow.
std::string Connected(std::uint16_t port) { return "Connected to 127.0.0.1 port " + std::to_string(port) + "\r\n"; }

// Counts the entries of /proc/self/fd, which include the listing's own descriptor and the dot
// entries; every call counts these the same way, so only a difference between two counts means a
// socket was left open.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// A port on loopback where nothing listens.
std::uint16_t FreePort() {
    // Binding to port 0 makes the kernel pick an unused port, and getsockname reads that choice
    // back; the socket is closed without listening, so a connect to the port is refused.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    close(s);
    return ntohs(a.sin_port);
}

// The short quiet period suits scripted peers that answer only after each command, and the
// generous time-out only matters if a test is broken.
TOwned<TOstrelClientSMTP> Smtp(std::uint16_t port, int quiet = kShortQuiet, int timeout = kGenerous) {
    TOwned<TOstrelClientSMTP> c(Create<TOstrelClientSMTP>("127.0.0.1", port, true, timeout));
    c->SetQuietPeriod(quiet);
    return c;
}

}  // namespace

// Before Connect the address already has its family but no port; Connect resolves "localhost" to
// loopback and fills the port, a second Connect on a live socket keeps the same handle, and Close
// clears the transcript and address along with the handle.
TEST(ClientSocket, ConnectFillsThePeerAndCloseForgetsIt) {
    TSocketPeer peer("tcp", "[]");
    TOwned<TOstrelClientSocket> s(Create<TOstrelClientSocket>("localhost", peer.Port(), true));
    EXPECT_EQ(s->SocketType(), SOCK_STREAM);
    EXPECT_EQ(s->Timeout(), 30000);
    EXPECT_EQ(s->QuietPeriod(), 1000);
    EXPECT_FALSE(s->Connected());
    EXPECT_EQ(s->Handle(), -1);
    EXPECT_EQ(s->Address().sin_family, AF_INET);
    EXPECT_EQ(s->Address().sin_port, 0);

    s->Connect();
    EXPECT_TRUE(s->Connected());
    EXPECT_EQ(s->Transcript(), Connected(peer.Port()));
    EXPECT_EQ(s->Address().sin_family, AF_INET);
    EXPECT_EQ(ntohs(s->Address().sin_port), peer.Port());
    EXPECT_EQ(ntohl(s->Address().sin_addr.s_addr), INADDR_LOOPBACK);
    // The logger's descriptors do not reach programs it starts.
    EXPECT_TRUE(fcntl(s->Handle(), F_GETFD) & FD_CLOEXEC);
    const int handle = s->Handle();
    s->Connect();  // nothing more
    EXPECT_EQ(s->Handle(), handle);

    s->Close();
    EXPECT_FALSE(s->Connected());
    EXPECT_EQ(s->Handle(), -1);
    EXPECT_EQ(s->Transcript(), "");
    EXPECT_EQ(s->Address().sin_port, 0);
    EXPECT_EQ(s->Address().sin_addr.s_addr, 0u);
    // Zero means the peer ran its script to the end and saw the connection close.
    EXPECT_EQ(peer.Wait(), 0);
}

TEST(ClientSocket, AHostThatNamesNoServerIsAnErrorAndNothingIsLeftOpen) {
    // None of these names is asked of a DNS server: the resolver refuses them.
    struct Case {
        const char* host;
        const char* message;
    } cases[] = {
        {"", "Cannot resolve the host \"\": \"Name or service not known\""},
        {"bad host", "Cannot resolve the host \"bad host\": \"Name or service not known\""},
        {"a..b", "Cannot resolve the host \"a..b\": \"Name or service not known\""},
        // This machine, on Linux: never taken for a peer.
        {"0.0.0.0", "Cannot resolve the host \"0.0.0.0\": \"it has the address 0.0.0.0\""},
    };
    // The count is taken before the loop, so any descriptor left by a failed resolution shows up
    // as a difference at the end.
    const int before = OpenDescriptors();
    for (const Case& c : cases) {
        // The port never matters here because resolution fails before any socket is opened.
        TOwned<TOstrelClientSocket> s(Create<TOstrelClientSocket>(c.host, FreePort(), true));
        EXPECT_EQ(ErrorMessage<EOstrelSocketError>([&] { s->Connect(); }), c.message) << c.host;
        EXPECT_FALSE(s->Connected());
        EXPECT_EQ(s->Handle(), -1);
        EXPECT_EQ(s->Address().sin_addr.s_addr, 0u);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(ClientSocket, ARefusedConnectionIsAnErrorAndClosesItsSocket) {
    // FreePort leaves no listener, so connect gets "Connection refused"; an unchanged descriptor
    // count shows the socket made for the attempt was closed.
    const int before = OpenDescriptors();
    TOwned<TOstrelClientSocket> s(Create<TOstrelClientSocket>("127.0.0.1", FreePort(), true));
    EXPECT_EQ(ErrorMessage<EOstrelSocketError>([&] { s->Connect(); }), "Connection error: \"Connection refused\"");
    EXPECT_FALSE(s->Connected());
    EXPECT_EQ(OpenDescriptors(), before);
    // Closing what is not open fails as the system says.
    EXPECT_EQ(ErrorMessage<EOstrelSocketError>([&] { s->Close(); }),
              "Cannot close the socket: \"Bad file descriptor\"");
}

TEST(ClientSocket, NotConnectedSendsAndReceivesNothing) {
    // No Connect is made, so nothing is sent to port 25; every call below sees a handle of -1.
    TOwned<TOstrelClientSocket> s(Create<TOstrelClientSocket>("127.0.0.1", 25, true));
    char buffer[8];
    EXPECT_EQ(s->SendBuffer("abc", 3), 0);
    EXPECT_EQ(s->ReceiveBuffer(buffer, sizeof buffer), 0);
    // Even a null buffer with a negative size gives 0 while not connected.
    EXPECT_EQ(s->ReceiveBuffer(nullptr, -1), 0);
    EXPECT_EQ(s->ReceiveAvailable(), "");
}

TEST(ClientSocket, PiecesWithinTheQuietPeriodAreOneReply) {
    // The pieces come 10 ms apart and the first splits a line mid-word, so a single reply with
    // "mx.example.org" whole shows the reads were joined across the 3000 ms quiet period.
    TSocketPeer peer("tcp", R"([["pieces", ["250-mx.example", ".org\r\n250-SIZE\r\n", "250 OK\r\n"], 0.01]])");
    TOwned<TOstrelClientSMTP> c = Smtp(peer.Port(), kLongQuiet);
    // The base Connect is called because the SMTP Connect reads the greeting and demands 220,
    // while this peer starts with 250.
    c->TOstrelClientSocket::Connect();
    EXPECT_TRUE(c->ReadReply({250}));
    EXPECT_EQ(c->Transcript(), Connected(peer.Port()) + "250-mx.example.org\r\n250-SIZE\r\n250 OK\r\n");
}

TEST(ClientSocket, WhatComesAfterTheQuietPeriodIsTheNextReply) {
    // The peer says the rest only when asked, so the quiet period surely passes first.
    TSocketPeer peer("tcp", R"([["send", "250-first\r\n"], ["line"], ["send", "250 rest\r\n"]])");
    // The "line" step makes the peer wait for a line from the client, so the first read ends on
    // the 100 ms quiet period with only "250-first".
    TOwned<TOstrelClientSocket> s(Create<TOstrelClientSocket>("127.0.0.1", peer.Port(), true, kGenerous));
    s->SetQuietPeriod(kShortQuiet);
    s->Connect();
    EXPECT_EQ(s->ReceiveWithTimeout(), "250-first\r\n");
    // SendText returns the number of bytes sent, here all six.
    EXPECT_EQ(s->SendText("MORE\r\n"), 6);
    EXPECT_EQ(s->ReceiveWithTimeout(), "250 rest\r\n");
    EXPECT_EQ(s->Transcript(), Connected(peer.Port()) + "250-first\r\n250 rest\r\n");
    s->Close();
    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_EQ(peer.Log(), "MORE\r\n");
}

// A server that never ends its reply cannot hold the report: a reply still
// coming at the time-out, one longer than its limit and one with an endless
// line are each an error, with little read and soon.
TEST(ClientSocket, AReplyThatNeverEndsIsAnError) {
    // Builds 200 pieces alternating "-" and "2", each 20 ms apart, roughly four seconds in all:
    // every gap is well inside the quiet period, yet the whole runs far past the 500 ms time-out.
    // The first pieces read as "-","2","-" in the script.
    std::string trickle = R"([["pieces", [)";
    for (int i = 0; i < 200; ++i) trickle += std::string(i ? "," : "") + (i % 2 ? "\"2\"" : "\"-\"");
    trickle += "], 0.02]]";
    const struct {
        std::string script;
        std::string message;
    } cases[] = {
        {trickle, "The server's reply did not end within 500 ms."},
        {R"([["repeat", "220-more\r\n", 100000]])", "The server's reply is longer than 65536 bytes."},
        {R"([["repeat", "xxxxxxxxxx", 100000]])", "A line of the server's reply is longer than 1000 bytes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TSocketPeer peer("tcp", c.script);
        // The 500 ms time-out is the figure the first expected message names.
        TOwned<TOstrelClientSocket> s(Create<TOstrelClientSocket>("127.0.0.1", peer.Port(), true, 500));
        // However slow the peer, its pieces always come within the quiet period.
        s->SetQuietPeriod(kLongQuiet);
        s->Connect();
        EXPECT_EQ(ErrorMessage<EOstrelSocketError>([&] { s->ReceiveWithTimeout(); }), c.message);
        // The transcript stays near the reply limit rather than holding the peer's million bytes,
        // so reading stops once a limit is passed.
        EXPECT_LE(s->Transcript().size(), Connected(peer.Port()).size() + kSocketReplyLimit + 1);
    }
}

// A reply's control characters are written out, so that a NUL cannot cut
// the message that shows it.
TEST(SmtpClient, AReplyIsShownWithItsControlCharactersWrittenOut) {
    // The raw string keeps the backslashes for the peer's JSON, which turns them into a NUL and an
    // ESC byte ahead of "220 ok".
    TSocketPeer peer("tcp", R"([["send", "\u0000\u001b220 ok\r\n"]])");
    TOwned<TOstrelClientSMTP> c = Smtp(peer.Port());
    // The SMTP Connect parses the greeting's code from the escaped text, which starts with "\x00",
    // so the conversion fails.
    EXPECT_EQ(ErrorMessage<EConvertError>([&] { c->Connect(); }), "'\\x00\\x1B220 ok' is not a valid integer value");
    EXPECT_EQ(c->Transcript(), Connected(peer.Port()) + "\\x00\\x1B220 ok\r\n");
}

TEST(ClientSocket, ErrorsGoThroughOnErrorAndTheSilentAbort) {
    // A server that never speaks: the time-out, told to OnError first.
    TSocketPeer peer("tcp", "[]");
    // A 200 ms time-out against a peer that never sends makes each read end in the time-out.
    TOwned<TOstrelClientSocket> s(Create<TOstrelClientSocket>("127.0.0.1", peer.Port(), true, 200));
    s->SetQuietPeriod(kShortQuiet);
    std::vector<std::string> told;
    s->SetOnError([&](TOstrelClientSocket& sender, int code, const std::string& message) {
        EXPECT_EQ(&sender, s.get());
        told.push_back(std::to_string(code) + " " + message);
    });
    s->Connect();
    EXPECT_EQ(ErrorMessage<EOstrelSocketError>([&] { s->ReceiveWithTimeout(); }), "Socket timeout.");
    s->SetSilent(true);
    // Silent mode still reports to OnError, as the second entry in told shows, but throws EAbort
    // in place of the socket error.
    EXPECT_THROW(s->ReceiveWithTimeout(), EAbort);
    EXPECT_EQ(told, (std::vector<std::string>{"-1 Socket timeout.", "-1 Socket timeout."}));
    // A time-out leaves the connection open, unlike a failed send.
    EXPECT_TRUE(s->Connected());
}

TEST(ClientSocket, AServerThatClosesEndsTheWaitAtOnce) {
    struct Case {
        const char* script;
        const char* reply;  // what the first read gets
    } cases[] = {
        {R"([["close"]])", nullptr},
        {R"([["send", "22"], ["close"]])", "22"},
    };
    for (const Case& c : cases) {
        TSocketPeer peer("tcp", c.script);
        // Without the end of the stream seen, this would be a minute's wait for a time-out.
        TOwned<TOstrelClientSocket> s(Create<TOstrelClientSocket>("127.0.0.1", peer.Port(), true, kGenerous));
        // A quiet period of a minute means the read that returns "22", which has no line end, can
        // only end because the stream ended.
        s->SetQuietPeriod(kGenerous);
        s->Connect();
        if (c.reply) {
            EXPECT_EQ(s->ReceiveWithTimeout(), c.reply);
        }
        EXPECT_EQ(ErrorMessage<EOstrelSocketError>([&] { s->ReceiveWithTimeout(); }),
                  "The server closed the connection.");
    }
}

TEST(ClientSocket, SendingToAServerThatHasGoneIsAnErrorNotASignal) {
    TSocketPeer peer("tcp", R"([["send", "220 bye\r\n"], ["close"]])");
    TOwned<TOstrelClientSocket> s(Create<TOstrelClientSocket>("127.0.0.1", peer.Port(), true, kGenerous));
    s->SetQuietPeriod(kGenerous);
    std::vector<std::int64_t> positions;
    s->SetOnProgress([&](TOstrelClientSocket&, std::int64_t position, std::int64_t total) {
        // 4 << 20 is 4194304 bytes, more than the socket buffers take, so the send is still
        // running when the closed peer's connection fails it.
        EXPECT_EQ(total, 4 << 20);
        positions.push_back(position);
    });
    s->Connect();
    EXPECT_EQ(s->ReceiveWithTimeout(), "220 bye\r\n");  // ends once the server has closed
    // Waiting for the peer ensures the server is gone before anything is sent.
    EXPECT_EQ(peer.Wait(), 0);
    const std::string text(4 << 20, 'x');
    // Writing to a closed connection would raise SIGPIPE by default; the test process living on to
    // read this message shows the failure comes back as an exception.
    const std::string message = ErrorMessage<EOstrelSocketError>([&] { s->SendText(text); });
    // Only the prefix is checked, since the system's text after it can differ from run to run.
    EXPECT_TRUE(message.starts_with("Error into \"send\": \"")) << message;
    // The error closed the socket.
    EXPECT_FALSE(s->Connected());
    EXPECT_EQ(s->Handle(), -1);
    ASSERT_FALSE(positions.empty());
    // At least one piece went out before the failure, and the last reported position falls short
    // of the total.
    EXPECT_LT(positions.back(), 4 << 20);
}

TEST(ClientSocket, TextGoesInPiecesWithProgressAfterEach) {
    // The peer reads exactly 5002 bytes, the 5000 of the command plus its CRLF, before it replies.
    TSocketPeer peer("tcp", R"([["bytes", 5002], ["send", "250 OK\r\n"]])");
    TOwned<TOstrelClientSMTP> c = Smtp(peer.Port());
    c->TOstrelClientSocket::Connect();
    std::vector<std::int64_t> positions;
    c->SetOnProgress([&](TOstrelClientSocket&, std::int64_t position, std::int64_t total) {
        EXPECT_EQ(total, 5002);
        positions.push_back(position);
    });
    const std::string message(5000, 'm');
    EXPECT_TRUE(c->SendCommand(message, {250}));
    // The text goes in 1024-byte pieces with a report after each: four full pieces reach 4096, and
    // the last 906 bytes bring it to 5002.
    EXPECT_EQ(positions, (std::vector<std::int64_t>{1024, 2048, 3072, 4096, 5002}));
    c->Close();
    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_EQ(peer.Log(), message + "\r\n");
}

TEST(SmtpClient, ASessionSendsEachLineOnceAndTheTranscriptSaysAll) {
    TSocketPeer peer("tcp", R"([
        ["send", "220 mx ready\r\n"],
        ["line"], ["send", "250-mx\r\n250 AUTH LOGIN\r\n"],
        ["line"], ["send", "334 VXNlcm5hbWU6\r\n"],
        ["line"], ["send", "334 UGFzc3dvcmQ6\r\n"],
        ["line"], ["send", "235 ok\r\n"],
        ["line"], ["send", "250 sender ok\r\n"],
        ["line"], ["send", "550 no such user\r\n"]])");
    // Tracing is reset and enabled so the lines of this session alone can be searched afterwards.
    InitializeTrace({});
    EnableTrace();
    TOwned<TOstrelClientSMTP> c = Smtp(peer.Port());
    c->Connect();
    // An empty command returns false and sends nothing: neither the peer's log nor the transcript
    // holds an extra line.
    EXPECT_FALSE(c->SendCommand("", {250}));  // nothing goes
    EXPECT_TRUE(c->SendCommand("EHLO here", {250}));
    EXPECT_TRUE(c->SendCommand("AUTH LOGIN\r\n", {334}));  // its own line end is kept
    // The third argument puts "***" in place of the text in the transcript and trace while the
    // real text still goes to the server.
    EXPECT_TRUE(c->SendCommand("dXNlcg==", {334}, true));
    EXPECT_TRUE(c->SendCommand("c2VjcmV0", {235}, true));
    EXPECT_TRUE(c->SendCommand("MAIL FROM:<crash@menvaro.local>", {250}));
    const std::string transcript = Connected(peer.Port()) +
                                   "220 mx ready\r\n"
                                   "EHLO here\r\n250-mx\r\n250 AUTH LOGIN\r\n"
                                   "AUTH LOGIN\r\n334 VXNlcm5hbWU6\r\n"
                                   "***\r\n334 UGFzc3dvcmQ6\r\n"
                                   "***\r\n235 ok\r\n"
                                   "MAIL FROM:<crash@menvaro.local>\r\n250 sender ok\r\n"
                                   "RCPT TO:<nobody@example.org>\r\n550 no such user\r\n";
    // A 550 reply is outside the accepted codes {250, 251}, so SendCommand throws, and its message
    // is the whole transcript so far.
    EXPECT_EQ(ErrorMessage<EOstrelSocketError>([&] {
                  c->SendCommand("RCPT TO:<nobody@example.org>", {250, 251});
              }),
              transcript);
    std::vector<std::string> trace = TraceLines();
    // Tracing is reset again so later tests do not inherit this session's lines.
    InitializeTrace({});
    c->Close();
    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_EQ(peer.Log(),
              "EHLO here\r\nAUTH LOGIN\r\ndXNlcg==\r\nc2VjcmV0\r\nMAIL FROM:<crash@menvaro.local>\r\n"
              "RCPT TO:<nobody@example.org>\r\n");
    // The login and the password reach the server only.
    int masked = 0;
    for (const std::string& line : trace) {
        EXPECT_EQ(line.find("dXNlcg=="), std::string::npos) << line;
        EXPECT_EQ(line.find("c2VjcmV0"), std::string::npos) << line;
        // The 8 in "('***', 8)" is the length of the hidden text, which the trace keeps while
        // hiding the text itself.
        if (line.starts_with("TOstrelClientSMTP.SendCommand ") && line.find("('***', 8)") != std::string::npos)
            ++masked;
    }
    // Exactly two trace lines, one for each masked command, show the mask.
    EXPECT_EQ(masked, 2);
}

TEST(SmtpClient, AGreetingOtherThan220FailsWithTheTranscript) {
    TSocketPeer peer("tcp", R"([["send", "554 go away\r\n"]])");
    TOwned<TOstrelClientSMTP> c = Smtp(peer.Port());
    // The SMTP Connect reads the greeting and, when its code is not 220, fails with the transcript
    // as the message.
    EXPECT_EQ(ErrorMessage<EOstrelSocketError>([&] { c->Connect(); }), Connected(peer.Port()) + "554 go away\r\n");
}

TEST(SmtpClient, AReplyWithoutANumberIsAConversionError) {
    TSocketPeer peer("tcp", R"([["send", "hello\r\nmore\r\n"]])");
    TOwned<TOstrelClientSMTP> c = Smtp(peer.Port());
    // Only the first line, "hello", has its code parsed, and having no number it fails conversion
    // before "more" is looked at.
    EXPECT_EQ(ErrorMessage<EConvertError>([&] { c->Connect(); }), "'hello' is not a valid integer value");
}
