/*
 * Starts a test's child and watches it until it ends. TCommandLine builds the argument and
 * environment vectors before the fork. Start makes the pipes, forks, points descriptors 0–2 of the
 * child at them or at the output file, and then runs the given function, which either execs a
 * program or runs a test body. The parent keeps only the read ends (and the input's write end):
 * Drain moves what arrives into unread_ and unreadErr_, and Read, ReadLine and Finish hand that
 * out. Running reaps the child without blocking and keeps its wait status in status_, so once it
 * has ended every later call answers from that.
 */
#include "testsupport/ChildProgram.h"

#include <dirent.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace menvaro::test {

const TEndCase kEndCases[4] = {{"headless", SIGTERM}, {"headless", SIGINT}, {"sdl", SIGTERM}, {"sdl", SIGINT}};

std::string EndCaseName(const TEndCase& c) {
    // Any signal other than SIGTERM or SIGINT gives "_signal"; for example {"sdl", SIGINT} gives
    // "sdl_SIGINT".
    return std::string(c.backend) + (c.signal == SIGTERM ? "_SIGTERM" : c.signal == SIGINT ? "_SIGINT" : "_signal");
}

namespace {

// The environment and argument vectors of a program, made before the fork.
class TCommandLine {
public:
    // With bareEnvironment, only this process's PATH is carried over. Each change first removes
    // every entry that starts with "NAME=", so "LANG=C" replaces LANG, a bare "LANG" only removes
    // it, and LANGUAGE stays because the '=' is part of the match.
    TCommandLine(const std::string& program, const TChildRun& run) : args_(run.args) {
        if (run.bareEnvironment) {
            if (const char* path = std::getenv("PATH")) env_.push_back(std::string("PATH=") + path);
        } else {
            for (char** e = environ; *e; ++e) env_.emplace_back(*e);
        }
        for (const std::string& change : run.env) {
            const std::string name = change.substr(0, change.find('=')) + "=";
            std::erase_if(env_, [&](const std::string& v) { return v.compare(0, name.size(), name) == 0; });
            if (change.find('=') != std::string::npos) env_.push_back(change);
        }
        // The program is inserted at the front first and the wrapper before it, which gives
        // wrapper..., program, args...
        args_.insert(args_.begin(), program);
        args_.insert(args_.begin(), run.wrapper.begin(), run.wrapper.end());
        // argv_ and envp_ point into the strings' buffers, so args_ and env_ must not change after
        // this, or those pointers would dangle.
        for (std::string& a : args_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        for (std::string& e : env_) envp_.push_back(e.data());
        envp_.push_back(nullptr);
    }
    // What is started: the wrapper when there is one.
    const std::string& File() const { return args_.front(); }
    char* const* Argv() { return argv_.data(); }
    char* const* Envp() { return envp_.data(); }

private:
    std::vector<std::string> args_, env_;
    std::vector<char*> argv_, envp_;
};

// Setting fd to -1 makes a second call harmless, and Drain, Read and Finish use -1 to mean the
// pipe has reached its end.
void ClosePipe(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

TChildProgram::TChildProgram(const std::string& program, const TChildRun& run) {
    TCommandLine line(program, run);
    // Written to only when the exec fails (its errno); closed by the exec.
    int started[2];
    // O_CLOEXEC makes a successful exec close the child's write end, so the parent's read gets 0;
    // only a failed exec writes its errno here.
    if (pipe2(started, O_CLOEXEC) != 0) throw std::runtime_error("cannot start " + program);
    Start(run, [&] {
        // What the test's own runner blocks or ignores is not the program's.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGTERM, SIGINT, SIGHUP}) std::signal(s, SIG_DFL);
        // Nothing the test holds open (a database it locks) goes with it.
        for (int open = 3; open < 1024; ++open) {
            // Descriptors in keep have close-on-exec cleared so they survive the exec. Every other
            // descriptor from 3 to 1023 is closed, except started[1], which the exec closes
            // itself.
            if (std::find(run.keep.begin(), run.keep.end(), open) != run.keep.end())
                ::fcntl(open, F_SETFD, 0);
            else if (open != started[1])
                ::close(open);
        }
        const std::string& file = line.File();
        // A name with no '/' is looked up on PATH; a name with a '/' is used as the path as given.
        if (file.find('/') == std::string::npos)
            execvpe(file.c_str(), line.Argv(), line.Envp());
        else
            execve(file.c_str(), line.Argv(), line.Envp());
        // errno is saved first because write may change it. Reaching this line means the exec
        // failed.
        const int error = errno;
        if (::write(started[1], &error, sizeof error) < 0) _exit(126);
    });
    ::close(started[1]);
    // The parent's copy of the write end has already been closed, so this read ends: 0 bytes after
    // a successful exec, or the errno after a failed one, retried if a signal interrupts it.
    int error = 0;
    ssize_t n;
    while ((n = ::read(started[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(started[0]);
    if (n > 0) {
        // Finish reaps the child that failed to exec before the constructor throws.
        Finish();
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
    }
}

TChildProgram::TChildProgram(const std::function<int()>& body, const TChildRun& run) {
    Start(run, [&] {
        const int status = body();
        std::fflush(nullptr);  // _exit does not: what it printed would be lost
        _exit(status);
    });
}

// Pipes are made only when no output file is named. O_CLOEXEC keeps their spare ends out of an
// exec'd program; the copies dup2 makes on 0–2 do not carry the flag.
void TChildProgram::Start(const TChildRun& run, const std::function<void()>& inChild) {
    traced_ = run.traced;
    int out[2] = {-1, -1}, err[2] = {-1, -1}, in[2] = {-1, -1};
    const bool piped = run.output.empty();
    if ((piped && (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)) ||
        (run.input && pipe2(in, O_CLOEXEC) != 0))
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    // Closed before the child starts, so that even its first write finds no reader.
    if (run.closedStdout) ClosePipe(out[0]);
    // Buffered stdio is flushed first, otherwise the child's copy of the buffers would print the
    // same text a second time.
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid_ == 0) {
        // The file is opened in the child and truncated there. If it cannot be opened, the child
        // keeps this process's standard output and error.
        const int file = piped ? -1 : ::open(run.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (run.input) dup2(in[0], 0);
        if (piped || file >= 0) {
            dup2(piped ? out[1] : file, 1);
            dup2(piped ? err[1] : file, 2);
        }
        // A function child runs no exec that would close them: its own
        // input's write end open here would keep it from ever reading the end.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], file})
            if (fd > 2) ::close(fd);
        // PTRACE_TRACEME comes before inChild, so the exec stops the child with SIGTRAP, and
        // Running continues it from that stop.
        if (run.traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
        inChild();
        // A program child only reaches this after a failed exec; a body child calls _exit itself.
        _exit(127);
    }
    // The child's ends are closed here so that the child's own exit brings end-of-file. With
    // closedStdout, out[0] is already -1, so out_ starts closed.
    for (int fd : {out[1], err[1], in[0]})
        if (fd >= 0) ::close(fd);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
}

// SIGKILL followed by a blocking waitpid, so that no unreaped child is left behind.
TChildProgram::~TChildProgram() {
    if (Running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    for (int* fd : {&in_, &out_, &err_}) ClosePipe(*fd);
}

// When status_ is set, the child has already been reaped. For a traced child, a stop is reported
// as r == pid_ with WIFSTOPPED; that case resumes the child and counts as still running.
bool TChildProgram::Running() {
    if (pid_ < 0 || status_ >= 0) return false;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    if (r == pid_ && traced_ && WIFSTOPPED(status)) {
        // The stop at the start (exec) goes on quietly; any other signal is delivered.
        const int signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
        ptrace(PTRACE_CONT, pid_, nullptr, reinterpret_cast<void*>(static_cast<std::intptr_t>(signal)));
        return true;
    }
    // If waitpid returns anything other than the pid, status_ becomes 0, which later reads as exit
    // status 0.
    status_ = r == pid_ ? status : 0;
    return false;
}

// The condition is checked before Running, so a condition that already holds when the child ends
// still gives true. It is polled every 5 ms.
bool TChildProgram::WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        if (!Running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The text after "Field:", tab included. It is "" when the field is missing or /proc holds no such
// process.
std::string TChildProgram::StatusLine(const char* field) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
    return "";
}

namespace {

// The mask is hexadecimal and signal n is bit n-1. For SIGTERM (15), the mask "0000000000004000"
// gives 0x4000 >> 14 = 1.
bool HasSignal(const std::string& mask, int signal) {
    const unsigned long long bits = std::strtoull(mask.c_str(), nullptr, 16);
    return (bits >> (signal - 1)) & 1;
}

}  // namespace

bool TChildProgram::Catches(int signal) const { return HasSignal(StatusLine("SigCgt"), signal); }

bool TChildProgram::Ignores(int signal) const { return HasSignal(StatusLine("SigIgn"), signal); }

// ShdPnd holds signals pending for the whole process, which is where kill puts them; SigPnd holds
// those pending for the thread.
bool TChildProgram::Pending(int signal) const {
    return HasSignal(StatusLine("ShdPnd"), signal) || HasSignal(StatusLine("SigPnd"), signal);
}

// Files are matched by device and inode, so any path to the same file counts. stat follows each fd
// link; the '.' test skips "." and "..".
bool TChildProgram::HasOpen(const std::string& file) const {
    struct stat want {};
    if (::stat(file.c_str(), &want) != 0) return false;
    const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* e = readdir(dir)) {
        struct stat st {};
        if (e->d_name[0] != '.' && ::stat((fds + "/" + e->d_name).c_str(), &st) == 0 && st.st_dev == want.st_dev &&
            st.st_ino == want.st_ino)
            found = true;
    }
    closedir(dir);
    return found;
}

bool TChildProgram::Send(int signal) const { return kill(pid_, signal) == 0; }

// One poll, then at most one 4096-byte read per ready pipe. POLLHUP lets a read of 0 close the
// pipe. A closed pipe has fd -1, which poll skips. An EINTR read keeps the pipe open.
void TChildProgram::Drain(int waitMs) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if ((out_ < 0 && err_ < 0) || poll(fds, 2, waitMs) < 0) return;
    int* pipes[2] = {&out_, &err_};
    std::string* sinks[2] = {&unread_, &unreadErr_};
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0)
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            ClosePipe(*pipes[i]);
    }
}

// Blocks until some output has arrived or standard output has reached its end. Drain also collects
// standard error into unreadErr_ along the way.
std::string TChildProgram::Read() {
    while (unread_.empty() && out_ >= 0) Drain(-1);
    return std::exchange(unread_, {});
}

// For unread_ "ab\ncd", it returns "ab" and keeps "cd". At the end, whatever is left is returned
// without a '\n'.
std::string TChildProgram::ReadLine() {
    std::size_t end;
    while ((end = unread_.find('\n')) == std::string::npos && out_ >= 0) Drain(-1);
    if (end == std::string::npos) return std::exchange(unread_, {});
    std::string line = unread_.substr(0, end);
    unread_.erase(0, end + 1);
    return line;
}

void TChildProgram::CloseInput() { ClosePipe(in_); }

// The first loop ends only when both pipes reach end-of-file, which needs the child and every
// descendant holding them to close them. Calling Running in that loop lets a traced child move on.
// The second loop then waits for the child itself to end.
TChildResult TChildProgram::Finish(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Polled briefly, so that a traced child is let on as it stops.
    while ((out_ >= 0 || err_ >= 0) && std::chrono::steady_clock::now() < end) {
        Running();
        Drain(10);
    }
    while (Running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    TChildResult result;
    if (Running() || out_ >= 0 || err_ >= 0) {
        if (status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
        // timedOut_ stays set, so a later Finish also gives status -1. A child that has exited
        // while a descendant still holds a pipe open is not killed, but still counts as timed out.
        timedOut_ = true;
    }
    for (int* fd : {&in_, &out_, &err_}) ClosePipe(*fd);
    result.out = std::exchange(unread_, {});
    result.err = std::exchange(unreadErr_, {});
    if (timedOut_ || status_ < 0) return result;
    result.signal = Signal();
    // A child ended by a signal gives 128 + the signal, for example 143 for SIGTERM (15).
    result.status = result.signal ? 128 + result.signal : WEXITSTATUS(status_);
    return result;
}

int TChildProgram::Signal() const { return status_ >= 0 && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

// The order matters: the signal is sent only once the file is open, and the lock is released only
// after the signal has left the pending set. Send's result is not checked.
int TChildProgram::EndWhileItWaitsFor(const std::string& file, int signal, const std::function<void()>& release) {
    if (!WaitFor([&] { return HasOpen(file); })) return -2;
    Send(signal);
    if (!WaitFor([&] { return !Pending(signal); })) return -2;
    release();
    return Wait();
}

// The temporary's destructor runs after Finish, and by then Finish has already closed the pipes.
TChildResult RunChild(const std::string& program, const TChildRun& run, std::chrono::seconds limit) {
    return TChildProgram(program, run).Finish(limit);
}

TChildResult RunChild(const std::function<int()>& body, const TChildRun& run, std::chrono::seconds limit) {
    return TChildProgram(body, run).Finish(limit);
}

// For example {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}.
std::vector<std::string> AsAnotherUserWrapper() {
    const std::string id = std::to_string(kAnotherUser);
    return {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
}

std::optional<std::string> AnswerAsAnotherUser(const std::function<std::string()>& f) {
    const TChildResult answer = RunChild([&] {
        // Only root switches. The group is set before the user, because after setuid a non-root
        // process can no longer change its group. Exit 77 marks a failed switch and 4 a failed
        // write, and any exit other than 0 gives nullopt.
        if (::geteuid() == 0 && (::setgid(kAnotherUser) != 0 || ::setuid(kAnotherUser) != 0)) return 77;
        const std::string text = f();
        return ::write(1, text.data(), text.size()) < 0 ? 4 : 0;
    });
    if (!answer.Exited(0)) return std::nullopt;
    return answer.out;
}

}  // namespace menvaro::test
