#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

/// What a program run by runProcess() did.
struct ProcessResult {
    int exitCode = -1; ///< -1 when it ended by a signal or could not be started
    int signal = 0;    ///< the signal that ended it, or 0
    bool timedOut = false;
    std::string out;                 ///< its standard output
    std::string err;                 ///< its standard error
    std::int64_t peakResidentKb = 0; ///< the most memory it held at once (its peak RSS)
    std::string terminal;            ///< what it wrote to its terminal (see ProcessOptions)
};

/// How to run it; the defaults run it as the test itself runs, with no input.
struct ProcessOptions {
    std::filesystem::path workingDirectory; ///< empty: the test's own
    std::string input;                      ///< the bytes of its standard input
    std::filesystem::path inputFile;        ///< or a file its standard input reads
    std::vector<std::string> environment;   ///< "NAME=value" set on top of the test's own
    std::uint64_t addressSpaceLimit = 0;    ///< bytes, as `ulimit -v`; 0: none
    std::uint64_t fileSizeLimit = 0;        ///< bytes, as `ulimit -f`; 0: none
    std::uint64_t stackLimit = 0;           ///< bytes, as `ulimit -s`; 0: none set
    int timeoutSeconds = 60;                ///< then it is killed and timedOut set
    std::filesystem::path outputFile;       ///< standard output goes to this file instead
    unsigned user = 0; ///< runs as this user and group (needs the superuser); 0: as the test
    /// The standard streams that are a terminal (a pseudo-terminal, the child's controlling
    /// one) instead of pipes, as at a shell prompt. The input is then typed there, followed
    /// by the end-of-input key; what the child writes there goes to ProcessResult::terminal.
    /// The terminal echoes nothing and leaves line ends as they are written.
    bool terminalInput = false;
    bool terminalOutput = false;
    bool terminalError = false;
};

/**
 * A program started with startProcess(), running until wait() collects it: a test can act
 * while it runs (send it a signal, say). Its signals start at their defaults and unblocked, as
 * from a shell. Going out of scope, it kills a child still running and waits for it.
 */
class ChildProcess {
public:
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    /// False when it could not be started.
    bool started() const { return pid_ > 0; }
    /// True while it runs.
    bool running();
    /// Sends it the signal.
    void signal(int signal);
    /// Feeds its input, collects its output and error, and waits for it to end (or kills it
    /// once the timeout has passed).
    ProcessResult wait();

private:
    friend ChildProcess startProcess(const std::filesystem::path&, const std::vector<std::string>&,
                                     const ProcessOptions&);
    ChildProcess() = default;

    int pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1; ///< our ends of its standard streams
    int terminal_ = -1;                  ///< the master side of its terminal, if it has one
    ProcessOptions options_;
    bool collected_ = false;
    ProcessResult result_;
};

/**
 * Starts program with args (not through a shell). POSIX only: with runProcess(), the one place
 * the tests start processes.
 */
ChildProcess startProcess(const std::filesystem::path& program,
                          const std::vector<std::string>& args, const ProcessOptions& options = {});

/// Runs program with args and waits for it, collecting its standard output and error.
ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

} // namespace testing_support
