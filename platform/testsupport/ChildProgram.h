// The one way tests run a child: a program (or a function of the test, in
// a forked child) with arguments and changes to the environment, its output
// captured or sent to a file, a time limit, and how it ended. The tests that
// signal a program from outside, as a desktop session or a terminal would,
// also see whether it catches a signal, whether a signal sent is still
// waiting for it and which files it holds open.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace menvaro::test {

// How a child runs.
// Every member has an initializer, so that a designated initializer may
// name only what it changes.
struct TChildRun {
    std::vector<std::string> args{};  // argv[1] ...
    // Put over this process's environment: "NAME=VALUE" replaces or adds, a
    // bare "NAME" takes it away.
    std::vector<std::string> env{};
    std::vector<int> keep{};    // descriptors a program inherits as they are; it gets no other
    bool closedStdout = false;  // standard output is a pipe no one reads
    // Standard output and error go to this file; "" for pipes the test reads.
    std::string output{};
    bool input = false;            // standard input is a pipe the test ends (CloseInput)
    bool bareEnvironment = false;  // `env` and PATH only, nothing of this process's
    bool traced = false;           // traced by the test as by a debugger: every signal passed on
    // A command the program runs under (one that runs it as another user or
    // with a limit): it is started with its arguments, the program's file
    // and the program's arguments after them.
    std::vector<std::string> wrapper{};
};

// How a child ended.
struct TChildResult {
    int status = -1;  // its exit status, or 128 + the signal that ended it; -1 when the time ran out
    int signal = 0;   // the signal that ended it
    std::string out{}, err{};  // what it wrote (and the test did not read before)

    bool Exited(int code) const { return signal == 0 && status == code; }
};

constexpr std::chrono::seconds kChildLimit{120};

class TChildProgram {
public:
    // A program; one without a '/' is looked for on PATH. Throws when it
    // cannot be started.
    explicit TChildProgram(const std::string& program, const TChildRun& run = {});
    // `body` in a forked child of this process; what it returns is the exit
    // status. The child holds what the test holds (only `run.output` and
    // `run.input` count).
    explicit TChildProgram(const std::function<int()>& body, const TChildRun& run = {});
    // A child still running is killed.
    ~TChildProgram();
    TChildProgram(const TChildProgram&) = delete;
    TChildProgram& operator=(const TChildProgram&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    // Waits until `condition` holds; false when the child ended first or
    // `limit` passed.
    bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = kChildLimit);
    // The program has a handler of its own for `signal`; ignores it.
    bool Catches(int signal) const;
    bool Ignores(int signal) const;
    // `signal` was sent to it and not yet taken.
    bool Pending(int signal) const;
    // It holds `file` open.
    bool HasOpen(const std::string& file) const;
    bool Send(int signal) const;

    // What it writes next on standard output: a piece as it comes, a line
    // (without its '\n'); "" at the end.
    std::string Read();
    std::string ReadLine();
    void CloseInput();

    // Waits for its end and for everything it and its descendants still
    // write to its pipes; once `limit` passed it is killed (status -1).
    TChildResult Finish(std::chrono::seconds limit = kChildLimit);
    // Finish's status.
    int Wait(std::chrono::seconds limit = kChildLimit) { return Finish(limit).status; }
    // The signal that ended it; 0 while it runs or when it exited.
    int Signal() const;

    // For a job that waits for a lock on `file` which the test holds: once
    // the program has `file` open, sends `signal`, waits until the program
    // took it, then calls `release` (which frees the lock) and waits for the
    // end. The exit status as Wait gives it; -2 when the program ended or
    // the time ran out before it opened the file or took the signal.
    int EndWhileItWaitsFor(const std::string& file, int signal, const std::function<void()>& release);

private:
    void Start(const TChildRun& run, const std::function<void()>& inChild);
    std::string StatusLine(const char* field) const;
    // Reads what the pipes hold, waiting up to `waitMs` (-1: until something comes).
    void Drain(int waitMs);
    pid_t pid_ = -1;
    int status_ = -1;  // the wait status once it ended
    bool traced_ = false, timedOut_ = false;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string unread_, unreadErr_;  // read from the pipes, not yet handed out
};

// Runs a program or `body` to its end, with the output captured.
TChildResult RunChild(const std::string& program, const TChildRun& run = {}, std::chrono::seconds limit = kChildLimit);
TChildResult RunChild(const std::function<int()>& body, const TChildRun& run = {},
                      std::chrono::seconds limit = kChildLimit);

// What the tests that end a program from outside run under: a window
// backend and a signal; every pair of {headless, sdl} and {SIGTERM, SIGINT}.
struct TEndCase {
    const char* backend;
    int signal;
};
extern const TEndCase kEndCases[4];
// "headless_SIGTERM" and so on, for the test's name.
std::string EndCaseName(const TEndCase& c);

// The user and group of "another user" (nobody).
constexpr unsigned kAnotherUser = 65534;
// The wrapper that runs a program as that user, with no groups; only root
// may use it.
std::vector<std::string> AsAnotherUserWrapper();

// Runs `f` in a child process as another user (nobody, when this process is
// root; this user otherwise) and answers the text it answered: what a user
// without this one's rights meets. nullopt when the child could not become
// that user.
std::optional<std::string> AnswerAsAnotherUser(const std::function<std::string()>& f);

}  // namespace menvaro::test
