/*
 * Runs a program as a child process with chosen streams, environment, limits and user, and
 * collects what it wrote and how it ended. startProcess prepares the arguments, environment and
 * pipes, then forks; becomeChild sets up the child's side and executes the program. The parent's
 * descriptors pass to the ChildProcess, whose wait feeds input and drains output in one poll loop
 * before reaping the child. Once collected_ is set the process id is no longer used, and wait
 * returns the stored result.
 */
#include "Process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

namespace {

// Both ends close on exec, so the program keeps only the copies dup2 puts on its standard streams.
// A failed pipe2 leaves both ends at -1.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
};

// Resetting to -1 makes a second close harmless, and poll skips negative descriptors, so a closed
// stream can stay in its array.
void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

/// A pseudo-terminal: the test holds the master side, the child's streams the other one.
struct PseudoTerminal {
    int master = -1;
    int child = -1;
    PseudoTerminal() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The other side can be opened only after grantpt and unlockpt. Any failure leaves child
        // at -1, which startProcess tests.
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        const char* name = ::ptsname(master);
        child = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
        termios modes{};
        if (child >= 0 && ::tcgetattr(child, &modes) == 0) {
            // Without echo, typed input does not reappear in the captured terminal text; without
            // ONLCR, a newline is not turned into a carriage return and newline.
            modes.c_lflag &= ~tcflag_t(ECHO);
            modes.c_oflag &= ~tcflag_t(ONLCR);
            ::tcsetattr(child, TCSANOW, &modes);
        }
    }
    ~PseudoTerminal() {
        closeFd(master);
        closeFd(child);
    }
};

// Sets the soft and hard limits alike, so an unprivileged program cannot raise its limit again.
void setLimit(int resource, std::uint64_t bytes) {
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    ::setrlimit(resource, &limit);
}

/// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeChild(const char* program, char* const* argv, char* const* envp,
                              const char* inputFile, const char* outputFile,
                              const ProcessOptions& o, const Pipe& in, const Pipe& out,
                              const Pipe& err, const PseudoTerminal& terminal) {
    if (terminal.child >= 0) {
        // A session of its own, whose controlling terminal is the pseudo-terminal.
        ::setsid();
        ::ioctl(terminal.child, TIOCSCTTY, 0);
    }
    // The terminal wins over a file, and a file over the pipe; the output below follows the same
    // order.
    const int input = o.terminalInput    ? terminal.child
                      : inputFile[0] != 0 ? ::open(inputFile, O_RDONLY)
                                          : in.read;
    const int output = o.terminalOutput ? terminal.child
                       : outputFile[0] != 0
                           ? ::open(outputFile, O_WRONLY | O_CREAT | O_TRUNC, 0644)
                           : out.write;
    const int error = o.terminalError ? terminal.child : err.write;
    // Exit code 127 stands for a failed setup step as well as a failed execve, so a test cannot
    // tell them apart by the code.
    if (input < 0 || output < 0 || ::dup2(input, STDIN_FILENO) < 0 ||
        ::dup2(output, STDOUT_FILENO) < 0 || ::dup2(error, STDERR_FILENO) < 0)
        ::_exit(127);
    // Comes after the files are opened, so relative input and output paths start from the test's
    // directory, whereas a relative program path is looked up from the new one.
    if (!o.workingDirectory.empty() && ::chdir(o.workingDirectory.c_str()) != 0)
        ::_exit(127);
    if (o.addressSpaceLimit != 0)
        setLimit(RLIMIT_AS, o.addressSpaceLimit);
    if (o.fileSizeLimit != 0)
        setLimit(RLIMIT_FSIZE, o.fileSizeLimit);
    if (o.stackLimit != 0)
        setLimit(RLIMIT_STACK, o.stackLimit);
    // The signals as a shell leaves them: the test ignores SIGPIPE, and may block others.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE})
        ::signal(s, SIG_DFL);
    // The signal mask survives execve, so a signal blocked in the test would stay blocked in the
    // program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // setuid comes last because dropping root first would make setgroups and setgid fail. The user
    // number also serves as the group number.
    if (o.user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(o.user)) != 0 ||
                        ::setuid(uid_t(o.user)) != 0))
        ::_exit(127);
    ::execve(program, argv, envp);
    ::_exit(127);
}

} // namespace

ChildProcess startProcess(const std::filesystem::path& program,
                          const std::vector<std::string>& args, const ProcessOptions& options) {
    ChildProcess child;
    // Copied because wait still needs the input and the timeout after this function has returned.
    child.options_ = options;
    const std::string programName = program.string();
    std::vector<std::string> strings{programName};
    strings.insert(strings.end(), args.begin(), args.end());
    // These pointers lead into strings, which must not grow or change from here until the fork.
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    // The environment is made before the fork: the child may only make async-signal-safe calls.
    std::vector<std::string> environment = options.environment;
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view inherited(*e);
        // Names are compared up to and including the equals sign: a given PATH=/a drops the
        // inherited PATH=/usr/bin but keeps PATHS=/b.
        const bool replaced =
            std::any_of(environment.begin(), environment.end(), [&](const std::string& set) {
                return inherited.substr(0, inherited.find('=') + 1) ==
                       std::string_view(set).substr(0, set.find('=') + 1);
            });
        if (!replaced)
            envp.push_back(*e);
    }
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string inputFile = options.inputFile.string();
    const std::string outputFile = options.outputFile.string();

    // A child that exits before reading all its input must not end the test.
    static const bool pipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)pipeSignalIgnored;
    Pipe in, out, err;
    if (in.read < 0 || out.read < 0 || err.read < 0)
        return child;
    PseudoTerminal terminal;
    // With no stream on the terminal both sides are closed, and the child side at -1 tells
    // becomeChild to skip the session setup. A terminal that could not be made matters only when
    // one was asked for.
    if (!(options.terminalInput || options.terminalOutput || options.terminalError))
        closeFd(terminal.master), closeFd(terminal.child);
    else if (terminal.child < 0)
        return child;
    child.pid_ = ::fork();
    if (child.pid_ == 0)
        becomeChild(programName.c_str(), argv.data(), envp.data(), inputFile.c_str(),
                    outputFile.c_str(), options, in, out, err, terminal);
    ::close(in.read);
    ::close(out.write);
    ::close(err.write);
    closeFd(terminal.child); // the master reads an error once the child's side is all closed
    child.in_ = in.write;
    child.out_ = out.read;
    child.err_ = err.read;
    // Taking the master out leaves -1 behind, so the destructor of terminal does not close it.
    child.terminal_ = std::exchange(terminal.master, -1);
    if (options.terminalInput) {
        // Typed ahead: the terminal keeps the lines until the child reads them.
        const std::string typed = options.input + "\x04"; // the end-of-input key
        if (::write(child.terminal_, typed.data(), typed.size()) < 0) {
        }
    }
    // Closing at once gives a child without input an immediate end of file. Otherwise writes must
    // not block: a large one would stall while the child itself waits for its output to be
    // drained.
    if (options.input.empty() || options.terminalInput)
        closeFd(child.in_);
    else
        ::fcntl(child.in_, F_SETFL, O_NONBLOCK);
    return child;
}

// The source is left with -1 everywhere, so its destructor neither kills the child nor closes a
// descriptor.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), in_(std::exchange(other.in_, -1)),
      out_(std::exchange(other.out_, -1)), err_(std::exchange(other.err_, -1)),
      terminal_(std::exchange(other.terminal_, -1)),
      options_(std::move(other.options_)), collected_(other.collected_),
      result_(std::move(other.result_)) {}

// A child not yet collected is killed and then reaped through wait, so no zombie remains.
ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !collected_) {
        ::kill(pid_, SIGKILL);
        (void)wait();
    }
    closeFd(in_);
    closeFd(out_);
    closeFd(err_);
    closeFd(terminal_);
}

bool ChildProcess::running() {
    if (pid_ <= 0 || collected_)
        return false;
    // si_pid stays 0 while the child has not exited, hence the zeroed struct. WNOWAIT leaves the
    // exit status in place for wait to collect.
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

void ChildProcess::signal(int signal) {
    // After collection the system may give the same id to another process, so nothing is sent.
    if (pid_ > 0 && !collected_)
        ::kill(pid_, signal);
}

ProcessResult ChildProcess::wait() {
    if (pid_ <= 0 || collected_)
        return result_;
    // Feed the input and drain both outputs together, so that neither side waits on a full pipe.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options_.timeoutSeconds);
    std::size_t written = 0;
    char buffer[1 << 16];
    // Runs until each stream is closed, not until the child exits, so a descendant still holding
    // an output keeps it going up to the deadline.
    while (out_ >= 0 || err_ >= 0 || in_ >= 0 || terminal_ >= 0) {
        pollfd fds[4] = {
            {out_, POLLIN, 0}, {err_, POLLIN, 0}, {in_, POLLOUT, 0}, {terminal_, POLLIN, 0}};
        // Recomputed on each pass so that steady output cannot extend the timeout, which counts
        // from the call to wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Output gathered so far is kept, and the killed child is still reaped below.
        if (left.count() <= 0) {
            result_.timedOut = true;
            ::kill(pid_, SIGKILL);
            break;
        }
        if (::poll(fds, 4, int(left.count())) < 0 && errno != EINTR)
            break;
        // Tests for any event, not just POLLIN, because a hangup must lead to a read that finds
        // the end and closes the descriptor.
        if (terminal_ >= 0 && fds[3].revents != 0) {
            const ssize_t got = ::read(terminal_, buffer, sizeof buffer);
            if (got > 0)
                result_.terminal.append(buffer, std::size_t(got));
            else if (got == 0 || errno != EINTR)
                closeFd(terminal_); // EIO: the child's side is closed
        }
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? out_ : err_;
            if (fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0)
                (i == 0 ? result_.out : result_.err).append(buffer, std::size_t(got));
            else if (got == 0 || errno != EINTR)
                closeFd(fd);
        }
        if (in_ >= 0 && fds[2].revents != 0) {
            // A pipe may take only part: if 65536 of 100000 bytes go in, the next write starts at
            // 65536 with 34464 left.
            const ssize_t put =
                ::write(in_, options_.input.data() + written, options_.input.size() - written);
            if (put > 0)
                written += std::size_t(put);
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == options_.input.size())
                closeFd(in_); // done, or the child stopped reading (EPIPE)
        }
    }
    int status = 0;
    rusage usage{};
    // wait4 returns this child's resource usage together with its status; an interrupted call is
    // repeated.
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    collected_ = true;
    result_.peakResidentKb = usage.ru_maxrss; // kilobytes on Linux
    // Only one of exitCode and signal is set here; the other keeps its earlier value.
    if (WIFEXITED(status))
        result_.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result_.signal = WTERMSIG(status);
    return result_;
}

ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
    // The temporary ChildProcess is already collected when destroyed, so its destructor only
    // closes descriptors.
    return startProcess(program, args, options).wait();
}

} // namespace testing_support
