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
    std::vector<std::string> environment;   ///< "NAME=value" set on top of the test's own
    std::uint64_t addressSpaceLimit = 0;    ///< bytes, as `ulimit -v`; 0: none
    std::uint64_t fileSizeLimit = 0;        ///< bytes, as `ulimit -f` (SIGXFSZ ignored); 0: none
    std::uint64_t stackLimit = 0;           ///< bytes, as `ulimit -s`; 0: none set
    int timeoutSeconds = 60;                ///< then it is killed and timedOut set
    /// The standard streams that are a terminal (a pseudo-terminal, the child's controlling
    /// one) instead of pipes, as at a shell prompt. The input is then typed there, followed
    /// by the end-of-input key; what the child writes there goes to ProcessResult::terminal.
    /// The terminal echoes nothing and leaves line ends as they are written.
    bool terminalInput = false;
    bool terminalOutput = false;
    bool terminalError = false;
};

/**
 * Runs program with args (not through a shell) and waits for it, collecting its standard
 * output and error. POSIX only: the one place the tests start processes.
 */
ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

} // namespace testing_support
