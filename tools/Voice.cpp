/*
 * Words a program's messages and turns each outcome into an exit status. Errors go to standard
 * error, and print() reports its own failure through complain().
 */
#include "Voice.h"

#include "FileSystem.h"
#include "Text.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

std::string shownName(const std::string& name) {
    return name == "-" ? std::string("standard input")
                       : voxarel::quoted(std::filesystem::path(name));
}

void Voice::complain(const std::string& text) const {
    std::fprintf(stderr, "%s: %s\n", program_, voxarel::printable(text).c_str());
}

int Voice::usageError(const std::string& problem) const {
    complain(problem);
    return suggestHelp();
}

int Voice::suggestHelp() const {
    std::fprintf(stderr, "Try '%s --help' for more information.\n", program_);
    return ExitUsage;
}

int Voice::print(const std::string& text) const {
    // Cleared first, since a failing stdio call need not set errno and a stale value would be
    // reported as the reason; EIO fills in when it stays 0.
    errno = 0;
    int error = 0;
    if (std::fputs(text.c_str(), stdout) == EOF)
        error = errno ? errno : EIO;
    // fputs() may only fill the buffer, so a full disk can first show at the flush. An error
    // already found is kept.
    if (std::fflush(stdout) != 0 && error == 0)
        error = errno ? errno : EIO;
    if (error == 0)
        return ExitOk;
    complain("Cannot write to standard output: " + voxarel::systemReason(error) + ".");
    return ExitFailed;
}

std::string Voice::versionText() const {
    return std::string(program_) + " " + VOXAREL_VERSION +
           "\n"
           "Copyright (C) 2026 The Voxarel developers.\n"
           "License MIT: <https://opensource.org/licenses/MIT>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}
