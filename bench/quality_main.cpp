// voxarel-quality: the quality table. Draws the four 480 x 320 masks with each drawing method
// (and with Netpbm's pamstereogram where it is installed, set to the same planes), reads the
// depth back out of every picture with voxarel-reveal's matcher and with two that share no code
// with it (a correlation matcher and the plainest sum of differences), and prints what a
// viewer gets: mean depth error, pixels on a wrong plane, echo area and the
// depth planes seen on the ramp. Quality.h defines each figure.
//
// Usage: voxarel-quality [--pictures DIR] [--quick]
//   --pictures DIR  also writes every picture and its revealed depth as PNG files into DIR
//   --quick         random dots at level 3 only

#include "DepthPeriods.h"
#include "Formats.h"
#include "PngEncoder.h"
#include "Quality.h"
#include "RandomTile.h"
#include "Reveal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace voxarel;
using namespace quality;
namespace fs = std::filesystem;

namespace {

// Side of both tiles, and the width from which defaultPlanes derives each run's near and far
// periods.
constexpr int TileSide = 100;
// Seeds the dot tile and, in random runs, the linked method's dots. The table heading and
// pamstereogram's command spell the same 1 out as text, so they have to change with it.
constexpr std::uint64_t Seed = 1;

// One drawing method, which fills four table rows, one a mask, for each depth rule it is scored
// by. With netpbm set, settings is not read and the pictures come from running pamstereogram.
struct Method {
    std::string name;
    DrawSettings settings;
    bool netpbm = false;
};

// Streams the encoder's output straight to the file; a short write makes the callback return
// false, which reports the failure to the encoder.
bool writePng(const fs::path& path, const PixelView& view) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    PngEncoder png(view.width, view.height, [file](const void* bytes, std::size_t count) {
        return std::fwrite(bytes, 1, count, file) == count;
    });
    const bool ok = png.begin() && png.addRows(view) && png.finish();
    // fclose stands first so that the file is closed even after a failed encode, and so that an
    // error in flushing the last bytes also counts as failure.
    return std::fclose(file) == 0 && ok;
}

// Turns periods back into depths by the rule and shows them as greys. A period outside the planes
// gives a depth outside 0 .. 255, hence the clamp: with linear planes 80,100 a period of 101 gives
// -12.75, drawn as 0.
Surface greyPicture(const PeriodMap& read, const DepthRule& rule) {
    Surface s = Surface::allocate(read.width, read.height);
    for (int y = 0; y < read.height; ++y)
        for (int x = 0; x < read.width; ++x) {
            const int v = int(std::lround(std::clamp(rule.depth(read.at(x, y)), 0.0, 255.0)));
            s.row(y)[x] = makePixel(v, v, v);
        }
    return s;
}

// Binary PGM: a text header, then one byte a pixel with no padding between rows, so exactly width
// bytes of each row are written.
void writeNetpbm(const fs::path& path, const DepthMap& mask) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fprintf(f, "P5\n%d %d\n255\n", mask.width(), mask.height());
    for (int y = 0; y < mask.height(); ++y)
        std::fwrite(mask.row(y), 1, std::size_t(mask.width()), f);
    std::fclose(f);
}

// Binary PPM, the form in which pamstereogram gets the texture. The pixel's alpha is dropped and
// its channels go out red first: 0xFF0AC81E becomes the bytes 10, 200, 30.
void writeNetpbm(const fs::path& path, const Surface& tile) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fprintf(f, "P6\n%d %d\n255\n", tile.width(), tile.height());
    for (int y = 0; y < tile.height(); ++y)
        for (int x = 0; x < tile.width(); ++x) {
            const Pixel p = tile.row(y)[x];
            const unsigned char rgb[3] = {std::uint8_t(p >> 16), std::uint8_t(p >> 8),
                                          std::uint8_t(p)};
            std::fwrite(rgb, 1, 3, f);
        }
    std::fclose(f);
}

// Reads the whole picture in one call by asking for its full height; a failed open and a failed
// read both come back as nullopt.
std::optional<Surface> readPicture(const fs::path& path) {
    auto reader = openPicture(path.string());
    if (!reader)
        return std::nullopt;
    auto pixels = (*reader)->readPixels(int((*reader)->size().height));
    if (!pixels)
        return std::nullopt;
    return std::move(*pixels);
}

// Five table columns in one string, its own separators included; the caller adds the offset before
// it and the outer bars. The planes column stays blank except on the ramp. The temporary string
// behind c_str() lives until snprintf has returned.
std::string cell(const Figures& f, bool ramp) {
    char text[160];
    std::snprintf(text, sizeof text, "%5.2f | %5.2f | %5.2f (%d) | %5.2f | %s", f.meanError,
                  f.wrongPlane, f.echo, f.echoPieces, f.unmatched,
                  ramp ? std::to_string(int(std::lround(f.planes))).c_str() : "");
    return text;
}

} // namespace

int main(int argc, char** argv) {
    std::optional<fs::path> pictures;
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A --pictures with nothing after it fails this test and ends in the usage message, like
        // an unknown argument.
        if (a == "--pictures" && i + 1 < argc)
            pictures = argv[++i];
        else if (a == "--quick")
            quick = true;
        else {
            std::fprintf(stderr, "usage: voxarel-quality [--pictures DIR] [--quick]\n");
            return 2;
        }
    }
    if (pictures)
        fs::create_directories(*pictures);
    // The shell's status is 0 when it finds the program. This one answer decides both the notice
    // below and whether the pamstereogram rows are added.
    const bool netpbm = std::system("command -v pamstereogram >/dev/null 2>&1") == 0;
    // The process id keeps two runs at the same time from overwriting each other's files.
    const fs::path work =
        fs::temp_directory_path() / ("voxarel-quality-" + std::to_string(::getpid()));
    fs::create_directories(work);

    // The order matters: index 0 is taken as the ramp when planes are counted, and index 2 as the
    // squares when the offsets are found. The names also serve as file names and row labels.
    const std::vector<std::pair<std::string, DepthMap>> masks = [] {
        std::vector<std::pair<std::string, DepthMap>> m;
        m.emplace_back("ramp", rampMask());
        m.emplace_back("hemisphere", hemisphereMask());
        m.emplace_back("squares", squaresMask());
        m.emplace_back("letters", lettersMask());
        return m;
    }();
    for (const auto& [name, mask] : masks)
        writeNetpbm(work / (name + ".pgm"), mask);
    Surface dots = std::move(*randomTile(TileSide, TileSide, Seed)->readPixels(TileSide));
    Surface texture = texturedTile(TileSide, 7);
    writeNetpbm(work / "texture.ppm", texture);

    struct Run {
        bool random;
        int level;
    };
    // Random dots at level 3 must stay first, because --quick keeps just the first entry.
    std::vector<Run> runs = {{true, 3}, {true, 1}, {false, 3}, {false, 1}};
    if (quick)
        runs.resize(1);
    std::printf("Masks %d x %d, tile %d x %d; each figure: mean depth error (grey levels) | %% on "
                "a wrong plane | %% echo (pieces of 40 px or more) | %% unmatched | planes on "
                "the ramp.\n",
                MaskWidth, MaskHeight, TileSide, TileSide);
    if (!netpbm)
        std::printf("pamstereogram is not installed: its rows are left out.\n");
    for (const Run& run : runs) {
        // The same two periods go to pamstereogram, the matchers and the depth rules, so the
        // methods are compared over one depth range.
        const Planes planes = defaultPlanes(TileSide, run.level);
        const Surface& tile = run.random ? dots : texture;
        std::vector<Method> methods;
        auto settings = [&](DrawMethod m, int oversample) {
            DrawSettings s;
            s.level = run.level;
            s.method = m;
            s.oversample = oversample;
            if (run.random && m == DrawMethod::Linked)
                s.dotsSeed = Seed;
            return s;
        };
        methods.push_back({"shifted (default)", settings(DrawMethod::Shifted, 1)});
        methods.push_back({"shifted --oversample 4", settings(DrawMethod::Shifted, 4)});
        methods.push_back({"linked", settings(DrawMethod::Linked, 1)});
        methods.push_back({"linked --oversample 4", settings(DrawMethod::Linked, 4)});
        if (netpbm)
            methods.push_back({"pamstereogram", {}, true});

        std::printf("\n### Level %d, %s, planes %d,%d\n\n", run.level,
                    run.random ? "random dots (seed 1)" : "textured tile", planes.nearPeriod,
                    planes.farPeriod);
        // Twenty columns: method and mask, then an offset and the five figures of cell for each of
        // the three matchers. The row format further down has to keep this order.
        std::printf(
            "| method | mask | offset | voxarel-reveal: error | wrong | echo (pieces) | "
            "unmatched | planes | offset | correlation: error | wrong | echo (pieces) | "
            "unmatched | planes | offset | plain SAD: error | wrong | echo (pieces) | "
            "unmatched | planes |\n|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
            "---|---|---|---|---|\n");
        // All four masks are drawn before anything is measured, since the offsets come from the
        // squares picture and are needed for the ramp's row already.
        for (const Method& method : methods) {
            std::vector<Surface> drawn;
            for (const auto& [name, mask] : masks) {
                if (!method.netpbm) {
                    drawn.push_back(drawPicture(mask, tile, method.settings));
                    continue;
                }
                // One output file serves every mask; readPicture has loaded it into memory before
                // the next command overwrites it.
                const fs::path out = work / "netpbm.pam";
                const std::string command =
                    "pamstereogram -planes=" + std::to_string(planes.nearPeriod) + "," +
                    std::to_string(planes.farPeriod) +
                    (run.random ? " -color -randomseed=1 "
                                : " -patfile=" + (work / "texture.ppm").string() + " ") +
                    (work / (name + ".pgm")).string() + " > " + out.string() + " 2>/dev/null";
                if (std::system(command.c_str()) != 0) {
                    std::fprintf(stderr, "voxarel-quality: %s failed\n", command.c_str());
                    return 1;
                }
                auto picture = readPicture(out);
                if (!picture) {
                    std::fprintf(stderr, "voxarel-quality: cannot read pamstereogram's picture\n");
                    return 1;
                }
                drawn.push_back(std::move(*picture));
            }
            // pamstereogram's pictures are scored twice, by its own geometric rule and by the
            // linear one, so that its error can be read on either depth scale.
            std::vector<DepthRule> rules = {
                {method.netpbm ? DepthRule::Geometric : DepthRule::Linear, planes}};
            if (method.netpbm)
                rules.push_back({DepthRule::Linear, planes});
            // The matchers see the picture and the planes but not the rule; the rule first counts
            // when periods are compared with the mask's depths in bestOffset and measure.
            for (const DepthRule& rule : rules) {
                std::vector<PeriodMap> ours, theirs, plain;
                for (const Surface& picture : drawn) {
                    ours.push_back(revealWithOurs(picture, planes));
                    theirs.push_back(revealWithCorrelation(picture, planes));
                    plain.push_back(revealWithSad(picture, planes));
                }
                // Each matcher places the picture over the mask where the squares fit best.
                const int ourOffset = bestOffset(ours[2], masks[2].second, rule);
                const int theirOffset = bestOffset(theirs[2], masks[2].second, rule);
                const int plainOffset = bestOffset(plain[2], masks[2].second, rule);
                const std::string label =
                    method.name + (method.netpbm ? rule.kind == DepthRule::Geometric
                                                       ? " (its own depth rule)"
                                                       : " (the linear rule)"
                                                 : "");
                // The offset found on the squares is kept for all four masks, so a mask whose
                // picture sits elsewhere shows it as error instead of being fitted anew.
                for (std::size_t m = 0; m < masks.size(); ++m) {
                    const bool ramp = m == 0;
                    const Figures a = measure(ours[m], masks[m].second, rule, ourOffset, ramp);
                    const Figures b = measure(theirs[m], masks[m].second, rule, theirOffset, ramp);
                    const Figures c = measure(plain[m], masks[m].second, rule, plainOffset, ramp);
                    std::printf("| %s | %s | %d | %s | %d | %s | %d | %s |\n", label.c_str(),
                                masks[m].first.c_str(), a.offset, cell(a, ramp).c_str(), b.offset,
                                cell(b, ramp).c_str(), c.offset, cell(c, ramp).c_str());
                    // File names carry neither level nor rule, so pictures of a second level or
                    // rule would replace the first ones. The address test works because the loop
                    // binds rule to the vector's own elements.
                    if (pictures && run.level == 3 && &rule == &rules.front()) {
                        // For example, "dots-ramp-shifted (default)" becomes
                        // "dots-ramp-shifted__default_" once spaces and brackets are replaced.
                        std::string base = std::string(run.random ? "dots" : "texture") + "-" +
                                           masks[m].first + "-" + method.name;
                        for (char& ch : base)
                            if (ch == ' ' || ch == '(' || ch == ')')
                                ch = '_';
                        writePng(*pictures / (base + ".png"), drawn[m].view());
                        writePng(*pictures / (base + "-revealed.png"),
                                 greyPicture(ours[m], rule).view());
                    }
                }
            }
            // Shows each method's rows as soon as they are done, even when the output goes to a
            // file or pipe and is buffered in large blocks.
            std::fflush(stdout);
        }
    }
    // The masks are saved as greys too, for comparing by eye with the revealed pictures.
    if (pictures)
        for (const auto& [name, mask] : masks) {
            Surface s = Surface::allocate(mask.width(), mask.height());
            for (int y = 0; y < mask.height(); ++y)
                for (int x = 0; x < mask.width(); ++x)
                    s.row(y)[x] = makePixel(mask.row(y)[x], mask.row(y)[x], mask.row(y)[x]);
            writePng(*pictures / ("mask-" + name + ".png"), s.view());
        }
    fs::remove_all(work);
    return 0;
}
