#include "Process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

namespace {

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
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (read >= 0)
            ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
};

void setLimit(int resource, std::uint64_t bytes) {
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    ::setrlimit(resource, &limit);
}

/// A pseudo-terminal: the test holds the master side, the child's streams the other one.
struct PseudoTerminal {
    int master = -1;
    int child = -1;
    PseudoTerminal() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        const char* name = ::ptsname(master);
        child = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
        termios modes{};
        if (child >= 0 && ::tcgetattr(child, &modes) == 0) {
            modes.c_lflag &= ~tcflag_t(ECHO);
            modes.c_oflag &= ~tcflag_t(ONLCR);
            ::tcsetattr(child, TCSANOW, &modes);
        }
    }
    ~PseudoTerminal() {
        closeMaster();
        closeChild();
    }
    void closeMaster() {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    void closeChild() {
        if (child >= 0)
            ::close(child);
        child = -1;
    }
};

/// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeChild(const char* program, char* const* argv, char* const* envp,
                              const ProcessOptions& o, Pipe& in, Pipe& out, Pipe& err,
                              const PseudoTerminal& terminal) {
    if (terminal.child >= 0) {
        // A session of its own, whose controlling terminal is the pseudo-terminal.
        ::setsid();
        ::ioctl(terminal.child, TIOCSCTTY, 0);
    }
    ::dup2(o.terminalInput ? terminal.child : in.read, STDIN_FILENO);
    ::dup2(o.terminalOutput ? terminal.child : out.write, STDOUT_FILENO);
    ::dup2(o.terminalError ? terminal.child : err.write, STDERR_FILENO);
    if (!o.workingDirectory.empty() && ::chdir(o.workingDirectory.c_str()) != 0)
        ::_exit(127);
    if (o.addressSpaceLimit != 0)
        setLimit(RLIMIT_AS, o.addressSpaceLimit);
    if (o.fileSizeLimit != 0) {
        ::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
        setLimit(RLIMIT_FSIZE, o.fileSizeLimit);
    }
    if (o.stackLimit != 0)
        setLimit(RLIMIT_STACK, o.stackLimit);
    ::signal(SIGPIPE, SIG_DFL); // the test ignores it; the program gets the usual default
    ::execve(program, argv, envp);
    ::_exit(127);
}

} // namespace

ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
    ProcessResult result;
    const std::string programName = program.string();
    std::vector<std::string> strings{programName};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    // The environment is made before the fork: the child may only make async-signal-safe calls.
    std::vector<std::string> environment = options.environment;
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view inherited(*e);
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

    // A child that exits before reading all its input must not end the test.
    static const bool pipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)pipeSignalIgnored;
    Pipe in, out, err;
    if (in.read < 0 || out.read < 0 || err.read < 0)
        return result;
    const bool onTerminal =
        options.terminalInput || options.terminalOutput || options.terminalError;
    PseudoTerminal terminal;
    if (!onTerminal)
        terminal.closeMaster();
    else if (terminal.child < 0)
        return result;
    const pid_t child = ::fork();
    if (child < 0)
        return result;
    if (child == 0)
        becomeChild(programName.c_str(), argv.data(), envp.data(), options, in, out, err, terminal);
    in.closeRead();
    out.closeWrite();
    err.closeWrite();
    terminal.closeChild(); // the master reads an error once the child's side is all closed
    if (options.terminalInput) {
        // Typed ahead: the terminal keeps the lines until the child reads them.
        const std::string typed = options.input + "\x04"; // the end-of-input key
        if (::write(terminal.master, typed.data(), typed.size()) < 0) {
        }
    }
    if (options.input.empty() || options.terminalInput)
        in.closeWrite();
    else
        ::fcntl(in.write, F_SETFL, O_NONBLOCK);

    // Feed the input and drain both outputs together, so that neither side waits on a full pipe.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    std::size_t written = 0;
    char buffer[1 << 16];
    while (out.read >= 0 || err.read >= 0 || in.write >= 0 || terminal.master >= 0) {
        pollfd fds[4] = {{out.read, POLLIN, 0},
                         {err.read, POLLIN, 0},
                         {in.write, POLLOUT, 0},
                         {terminal.master, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(child, SIGKILL);
            break;
        }
        if (::poll(fds, 4, int(left.count())) < 0 && errno != EINTR)
            break;
        if (terminal.master >= 0 && fds[3].revents != 0) {
            const ssize_t got = ::read(terminal.master, buffer, sizeof buffer);
            if (got > 0)
                result.terminal.append(buffer, std::size_t(got));
            else if (got == 0 || errno != EINTR)
                terminal.closeMaster(); // EIO: the child's side is closed
        }
        for (int i = 0; i < 2; ++i) {
            Pipe& p = i == 0 ? out : err;
            if (p.read < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = ::read(p.read, buffer, sizeof buffer);
            if (got > 0)
                (i == 0 ? result.out : result.err).append(buffer, std::size_t(got));
            else if (got == 0 || errno != EINTR)
                p.closeRead();
        }
        if (in.write >= 0 && fds[2].revents != 0) {
            const ssize_t put =
                ::write(in.write, options.input.data() + written, options.input.size() - written);
            if (put > 0)
                written += std::size_t(put);
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == options.input.size())
                in.closeWrite(); // done, or the child stopped reading (EPIPE)
        }
    }

    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.peakResidentKb = usage.ru_maxrss; // kilobytes on Linux
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

} // namespace testing_support
