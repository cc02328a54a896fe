/*
 * Asks the platform whether a stream is a terminal, and has POSIX systems ignore SIGPIPE for the
 * process.
 */
#include "Terminal.h"

#if defined(_WIN32)
#include <io.h>
bool isTerminal(std::FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}
void ignoreBrokenPipes() {}
#else
#include <csignal>
#include <unistd.h>
bool isTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}
void ignoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}
#endif
