// The command-line programs describe one interface four times over: --help, the manual page
// and the bash, zsh and fish completions. Each names every option the help names, and no other;
// the help fits a terminal of 80 columns.

#include "Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using Names = std::set<std::string>;

std::string textOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// A shell script without its comments.
std::string code(const std::string& script) {
    std::istringstream lines(script);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.find_first_not_of(" \t") == std::string::npos ||
            line[line.find_first_not_of(" \t")] != '#')
            kept += line + "\n";
    return kept;
}

/// Every "--name" in the text; short forms and ffmpeg's one-dash options are not looked at.
Names longOptions(const std::string& text, const std::string& pattern = "--([a-z][a-z-]*)") {
    Names names;
    const std::regex option(pattern);
    for (auto m = std::sregex_iterator(text.begin(), text.end(), option);
         m != std::sregex_iterator(); ++m)
        names.insert("--" + (*m)[1].str());
    return names;
}

/// The options the manual page's OPTIONS section gives a paragraph of their own: the first
/// line of each .TP there, its dashes escaped as \-.
Names manualOptions(const std::string& page) {
    std::istringstream lines(page);
    Names names;
    bool inOptions = false, tagNext = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".SH", 0) == 0)
            inOptions = line == ".SH OPTIONS";
        else if (inOptions && line == ".TP")
            tagNext = true;
        else if (tagNext) {
            tagNext = false;
            for (const std::string& n : longOptions(line, R"(\\-\\-([a-z][a-z\\-]*))")) {
                std::string plain;
                for (char c : n)
                    if (c != '\\')
                        plain.push_back(c);
                names.insert(plain);
            }
        }
    }
    return names;
}

struct Program {
    const char* name;
    const char* path;
};

void PrintTo(const Program& p, std::ostream* out) {
    *out << p.name;
}

class OneInterface : public ::testing::TestWithParam<Program> {};

} // namespace

TEST_P(OneInterface, HelpManualAndCompletionsNameTheSameOptions) {
    const std::string name = GetParam().name;
    const ProcessResult help = runProcess(GetParam().path, {"--help"});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    const Names options = longOptions(help.out);
    EXPECT_TRUE(options.count("--help") && options.count("--version")) << help.out;
    // A terminal of 80 columns shows every line of the help whole.
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 79u) << line;

    const fs::path source = VOXAREL_SOURCE_DIR;
    EXPECT_EQ(manualOptions(textOf(source / "man" / (name + ".1"))), options) << "manual page";
    const fs::path completions = source / "completions";
    EXPECT_EQ(longOptions(code(textOf(completions / (name + ".bash")))), options) << "bash";
    EXPECT_EQ(longOptions(code(textOf(completions / ("_" + name)))), options) << "zsh";
    // fish names a long option "-l name".
    EXPECT_EQ(longOptions(code(textOf(completions / (name + ".fish"))), " -l ([a-z][a-z-]*)"),
              options)
        << "fish";
}

INSTANTIATE_TEST_SUITE_P(Programs, OneInterface,
                         ::testing::Values(Program{"voxarel-render", VOXAREL_RENDER_PATH},
                                           Program{"voxarel-reveal", VOXAREL_REVEAL_PATH}),
                         [](const auto& p) {
                             std::string n = p.param.name;
                             return n.substr(n.find('-') + 1);
                         });
