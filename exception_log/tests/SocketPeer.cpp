/*
 * Starts a socket peer as a child program of PEER_PYTHON, handing it the peer script, its kind,
 * the JSON setup and the path of a fresh log file, and takes the listening port from the first
 * line the child prints. The peer appends what it receives to that log; Log reads the file back at
 * any time, and ReceivedMail turns a mail server's log into one TReceived per "message" line,
 * decoding the hex-encoded fields with Unhex.
 */
#include "SocketPeer.h"

#include <stdexcept>

#include "base/Files.h"
#include "base/Strings.h"

namespace menvaro::test {

// Uses the generic peer script, which serves the "tcp" and "dns" kinds.
TSocketPeer::TSocketPeer(const std::string& kind, const std::string& setup) : TSocketPeer(PEER_SCRIPT, kind, setup) {}

TSocketPeer::TSocketPeer(const std::string& peerScript, const std::string& kind, const std::string& setup) {
    // The log file exists, empty, before the peer starts, so Log can be read even before the peer
    // writes to it.
    logPath_ = dir_.Write("peer.log", "");
    child_ = std::make_unique<TChildProgram>(PEER_PYTHON, TChildRun{.args = {peerScript, kind, setup, logPath_}});
    // The first line is the port; a peer that fails before it ends its output.
    const std::string line = child_->ReadLine();
    // An empty first line means the child ended before announcing a port; its stderr goes into the
    // exception.
    if (line.empty()) throw std::runtime_error("the " + kind + " peer did not start: " + child_->Finish().err);
    port_ = static_cast<std::uint16_t>(std::stoi(line));
}

std::string TSocketPeer::Log() const { return ReadFileBytes(logPath_); }

namespace {

// Turns pairs of hex digits into bytes, e.g. "4142" gives "AB"; an odd last digit is ignored.
std::string Unhex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

}  // namespace

std::vector<TReceived> ReceivedMail(const TSocketPeer& server) {
    std::vector<TReceived> messages;
    for (const std::string& line : SplitString(server.Log(), '\n')) {
        const std::vector<std::string> w = SplitString(line, ' ');
        // A "message" line opens a new record; lines before the first one, and lines of a single
        // word, are skipped.
        if (w[0] == "message") messages.emplace_back();
        if (messages.empty() || w.size() < 2) continue;
        TReceived& m = messages.back();
        if (w[0] == "from") m.From = w[1];
        if (w[0] == "rcpt") m.Rcpt.push_back(w[1]);
        if (w[0] == "login") m.Login = w[1];
        if (w[0] == "defects") m.Defects = std::stoi(w[1]);
        // Header, text and attachment fields are hex in the log, so values may hold spaces and
        // line breaks; lines with another word count are ignored.
        if (w[0] == "header" && w.size() == 3) m.Headers[w[1]] = Unhex(w[2]);
        if (w[0] == "text") m.Text = Unhex(w[1]);
        if (w[0] == "attachment" && w.size() == 4) m.Attachments.push_back({Unhex(w[1]), w[2], Unhex(w[3])});
    }
    return messages;
}

}  // namespace menvaro::test
