// voxarel-render: draws stereograms from the command line with the same job as the program.

#include "BatchHost.h"
#include "BmpCodec.h"
#include "File.h"
#include "GenerationJob.h"
#include "JobSteps.h"
#include "Terminal.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

const char* const Usage =
    "Usage:\n"
    "  voxarel-render [--level N] [--marks] [--reduce WxH] [--quiet] TILE MASK OUT\n"
    "  voxarel-render [--level N] [--marks] [--reduce WxH] [--quiet] --out-dir DIR TILE MASK...\n"
    "\n"
    "Draws a stereogram from a background tile (30 to 256 pixels wide) and a depth mask\n"
    "(a BMP file: black is far, white is near) and writes it as a 24-bit BMP file.\n"
    "\n"
    "  --level N       3D-volume level, 1 (most convex) to 10 (flattest); default 3\n"
    "  --marks         draw the two convergence marks near the bottom edge\n"
    "  --reduce WxH    reduce a mask that does not fit a screen of W x H pixels\n"
    "  --quiet         no progress bar\n"
    "  --out-dir DIR   write DIR/<mask name>.bmp for each MASK\n"
    "  --help          show this help\n"
    "  --version       show the version\n"
    "  --              what follows is a file name, even if it starts with '-'\n"
    "\n"
    "Exit status: 0 when every picture was written, 1 when an input was refused or a file\n"
    "could not be read or written, 2 for a usage error.\n";

struct Options {
    std::string level = "3";
    bool marks = false;
    std::optional<voxarel::Size> reduce;
    bool quiet = false;
    std::string outDir;
    std::vector<std::string> positional;
};

void complain(const std::string& text) {
    std::fprintf(stderr, "voxarel-render: %s\n", text.c_str());
}

int usageError(const std::string& problem) {
    complain(problem);
    std::fputs(Usage, stderr);
    return ExitUsage;
}

/// "1920x1080" as a size of at least 1 x 1.
std::optional<voxarel::Size> screenSize(const std::string& text) {
    const std::size_t x = text.find_first_of("xX");
    const auto number = [](const std::string& digits) -> std::int64_t {
        if (digits.empty() || digits.size() > 6 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        return std::stoll(digits);
    };
    if (x == std::string::npos)
        return std::nullopt;
    const std::int64_t w = number(text.substr(0, x)), h = number(text.substr(x + 1));
    if (w < 1 || h < 1)
        return std::nullopt;
    return voxarel::Size{w, h};
}

/// Parses the arguments; returns an exit status when the program should stop at once.
std::optional<int> parse(int argc, char** argv, Options& o) {
    CLI::App app("Draws single-image stereograms", "voxarel-render");
    app.set_help_flag();
    bool help = false, version = false;
    std::string reduce;
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_option("--level", o.level)
        ->check(
            [](const std::string& v) {
                return voxarel::parseLevel(v) ? std::string()
                                              : "the level must be a whole number from 1 to 10, "
                                                "not \"" +
                                                    v + "\"";
            },
            "1 to 10");
    app.add_flag("--marks", o.marks);
    app.add_option("--reduce", reduce)
        ->check(
            [](const std::string& v) {
                return screenSize(v) ? std::string()
                                     : "--reduce needs a screen size such as 1920x1080";
            },
            "WxH");
    app.add_flag("--quiet", o.quiet);
    app.add_option("--out-dir", o.outDir)
        ->check([](const std::string& v) { return v.empty() ? "--out-dir needs a folder" : ""; },
                "DIR");
    app.add_option("files", o.positional);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return usageError(e.what());
    }
    if (help) {
        std::fputs(Usage, stdout);
        return ExitOk;
    }
    if (version) {
        std::printf("voxarel-render %s\n", VOXAREL_VERSION);
        return ExitOk;
    }
    if (!reduce.empty())
        o.reduce = screenSize(reduce);
    if (o.outDir.empty() && o.positional.size() != 3)
        return usageError("expected TILE MASK OUT");
    if (!o.outDir.empty() && o.positional.size() < 2)
        return usageError("expected TILE and at least one MASK");
    return std::nullopt;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

/// Draws one stereogram and writes it; prints one line on failure.
bool render(const Options& o, const fs::path& tile, const fs::path& mask, const fs::path& out,
            bool showProgress, const std::string& label) {
    BatchHost host(o.reduce.value_or(voxarel::Size{}), showProgress, label, out);
    voxarel::JobRequest request;
    request.tilePath = tile;
    request.maskPath = mask;
    request.levelText = o.level;
    request.reduce = o.reduce.has_value();
    request.marks = o.marks;
    voxarel::GenerationJob job;
    const voxarel::JobOutcome outcome = job.run(request, host);
    if (outcome.status != voxarel::JobStatus::Completed) {
        host.hideProgress();
        complain(outcome.message);
        return false;
    }
    if (const std::string error = host.commit(); !error.empty()) {
        complain(error);
        return false;
    }
    return true;
}

std::string overwritesInput(const fs::path& out, const fs::path& input) {
    return "Cannot write " + voxarel::quoted(out) + ": it is the input picture " +
           voxarel::quoted(input) + ".";
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (const auto status = parse(argc, argv, o))
        return *status;
    const bool showProgress = !o.quiet && isTerminal(stderr);
    const fs::path tile = o.positional.front();
    if (o.outDir.empty()) {
        const fs::path mask = o.positional[1], out = o.positional[2];
        for (const fs::path& input : {tile, mask})
            if (sameFile(out, input)) {
                complain(overwritesInput(out, input));
                return ExitFailed;
            }
        return render(o, tile, mask, out, showProgress, voxarel::utf8(mask.filename()))
                   ? ExitOk
                   : ExitFailed;
    }

    std::vector<fs::path> masks(o.positional.begin() + 1, o.positional.end());
    const auto outputOf = [&](const fs::path& mask) {
        return fs::path(o.outDir) / (mask.stem().native() + fs::path(".bmp").native());
    };
    // Nothing is written when any output would replace an input of the batch.
    for (const fs::path& mask : masks)
        for (const fs::path& input : {tile, mask})
            for (const fs::path& other : masks)
                if (sameFile(outputOf(mask), input) || sameFile(outputOf(mask), other)) {
                    complain(overwritesInput(outputOf(mask),
                                             sameFile(outputOf(mask), input) ? input : other));
                    return ExitFailed;
                }
    bool allWritten = true;
    std::set<fs::path> written;
    const std::size_t count = masks.size();
    for (std::size_t i = 0; i < count; ++i) {
        const fs::path& mask = masks[i];
        const fs::path out = outputOf(mask);
        // Two masks of the same name from different folders would share one output.
        if (written.count(out.lexically_normal())) {
            complain("Cannot write " + voxarel::quoted(out) + " for " + voxarel::quoted(mask) +
                     ": another mask of this run was written there.");
            allWritten = false;
            continue;
        }
        const std::string label = std::to_string(i + 1) + "/" + std::to_string(count) + " " +
                                  voxarel::utf8(mask.filename());
        const bool ok = render(o, tile, mask, out, showProgress, label);
        if (ok)
            written.insert(out.lexically_normal());
        allWritten = ok && allWritten;
    }
    return allWritten ? ExitOk : ExitFailed;
}
