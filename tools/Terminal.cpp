#include "Terminal.h"

#if defined(_WIN32)
void ignoreBrokenPipes() {}
void holdClosedStandardStreams() {}
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>
void ignoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}
void holdClosedStandardStreams() {
    // The null device, open the wrong way round: input for writing, output for reading.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free number: fd itself, as the ones below are open by now.
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}
#endif
