#pragma once

#include <string>

/// The exit statuses of the command-line programs.
enum ExitStatus {
    ExitOk = 0,     ///< everything was written
    ExitFailed = 1, ///< an input refused, an output that may not be replaced, a file error
    ExitUsage = 2,  ///< the command line asks for what cannot be
};

/// A file as messages name it: quoted and made printable, or "standard input" for "-".
std::string shownName(const std::string& name);

/**
 * How a command-line program speaks, the same way in each: messages are one line on standard
 * error that starts with the program's name, usage errors say where to read more, and the
 * help and version go to standard output.
 */
class Voice {
public:
    explicit Voice(const char* program) : program_(program) {}

    /// "program: text" on standard error. Every message goes through printable(), so that no
    /// name or argument can send the terminal control bytes, whatever built the message.
    void complain(const std::string& text) const;
    /// The problem, then "Try 'program --help' for more information."; ExitUsage.
    int usageError(const std::string& problem) const;
    /// "Try 'program --help' for more information.", after a usage error already complained
    /// of; ExitUsage.
    int suggestHelp() const;
    /// Writes the text to standard output: ExitOk, or ExitFailed (and why) when the system
    /// refused.
    int print(const std::string& text) const;
    /// The program's name and version, the copyright and the licence.
    std::string versionText() const;

private:
    const char* program_;
};
