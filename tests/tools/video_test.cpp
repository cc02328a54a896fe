// The renderer over depth videos: every frame drawn as its own picture, in streams and in
// numbered files, and what happens at the edges of a stream.

#include "RenderTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

constexpr int Width = 120, Height = 50;

/// Depth frame n: a raised shape that moves from frame to frame.
int depthOf(int n, int x, int y) {
    const int dx = x - 30 - 12 * n, dy = y - 25;
    return dx * dx + dy * dy < 300 ? 200 : (x + y + n) % 40;
}

Bytes pgmFrame(int n, int width = Width, int height = Height) {
    Bytes raster;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            raster.push_back(std::uint8_t(depthOf(n, x, y)));
    return netpbm("P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n",
                  raster);
}

/// A YUV4MPEG2 stream of the frames' depths as luma, with the chroma layout given (its
/// planes filled with 128).
Bytes y4mStream(const std::vector<int>& frames, const std::string& chroma = "mono",
                const std::string& tags = " F30000:1001") {
    const std::string header = "YUV4MPEG2 W" + std::to_string(Width) + " H" +
                               std::to_string(Height) + tags + " Ip A1:1 C" + chroma + "\n";
    Bytes out = bytesOf(header);
    const std::size_t chromaBytes = chroma == "mono"  ? 0
                                    : chroma == "444" ? 2 * Width * Height
                                                      : 2 * (Width / 2) * (Height / 2);
    for (int n : frames) {
        const Bytes frame = bytesOf("FRAME\n");
        out.insert(out.end(), frame.begin(), frame.end());
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                out.push_back(std::uint8_t(depthOf(n, x, y)));
        out.insert(out.end(), chromaBytes, 128);
    }
    return out;
}

Bytes concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

/// The pictures of a stream of binary PPM images as this renderer writes them.
std::vector<Bytes> splitPpm(const std::string& stream) {
    std::vector<Bytes> pictures;
    std::size_t at = 0;
    while (at < stream.size()) {
        int w = 0, h = 0, consumed = 0;
        if (std::sscanf(stream.c_str() + at, "P6\n%d %d\n255\n%n", &w, &h, &consumed) != 2 ||
            consumed == 0)
            break;
        const std::size_t length = std::size_t(consumed) + std::size_t(w) * std::size_t(h) * 3;
        pictures.emplace_back(stream.begin() + std::ptrdiff_t(at),
                              stream.begin() +
                                  std::ptrdiff_t(std::min(at + length, stream.size())));
        at += length;
    }
    return pictures;
}

class Video : public Renderer {
protected:
    /// Frame n drawn alone, as a PPM file.
    Bytes single(int n, const std::vector<std::string>& options) {
        writeFile(dir / ("frame" + std::to_string(n) + ".pgm"), pgmFrame(n));
        std::vector<std::string> args = options;
        args.insert(args.end(), {tile.string(), path("frame" + std::to_string(n) + ".pgm"),
                                 path("single.ppm")});
        const ProcessResult r = render(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return readFile(dir / "single.ppm");
    }
    /// Runs a bash script in the test's folder, with the renderer as $0.
    ProcessResult shell(const std::string& script) {
        ProcessOptions here;
        here.workingDirectory = dir.path();
        return runProcess("/bin/bash", {"-c", script, VOXAREL_RENDER_PATH}, here);
    }
    ProcessResult renderPiped(std::vector<std::string> args, const Bytes& input) {
        ProcessOptions piped;
        piped.input.assign(input.begin(), input.end());
        return render(args, piped);
    }
};

class FrameOptions : public Video, public ::testing::WithParamInterface<const char*> {};

TEST_P(FrameOptions, EveryFrameOfAStreamIsItsSinglePicture) {
    std::vector<std::string> options;
    if (std::string(GetParam()) == "marks")
        options = {"--marks"};
    else if (std::string(GetParam()) == "reduce")
        options = {"--reduce", "150x40"};
    else if (std::string(GetParam()) == "level1")
        options = {"--level", "1"};
    // Netpbm images back to back, with whitespace after the last, and the same as YUV4MPEG2.
    Bytes netpbmStream = concat({pgmFrame(1), pgmFrame(2), pgmFrame(3), bytesOf("\n")});
    // A colour YUV4MPEG2 stream in full range: its luma is the depth as it stands.
    for (const Bytes& input :
         {netpbmStream, y4mStream({1, 2, 3}, "420jpeg", " F25:1 XCOLORRANGE=FULL")}) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--format", "ppm", tile.string(), "-", "-"});
        const ProcessResult r = renderPiped(args, input);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<Bytes> frames = splitPpm(r.out);
        ASSERT_EQ(frames.size(), 3u);
        for (int n = 1; n <= 3; ++n)
            EXPECT_TRUE(frames[std::size_t(n - 1)] == single(n, options)) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Options, FrameOptions,
                         ::testing::Values("plain", "marks", "reduce", "level1"),
                         [](const auto& p) { return std::string(p.param); });

TEST_F(Video, Y4mOutputKeepsTheInputsRateOrTakesTheGivenOne) {
    const ProcessResult fromY4m =
        renderPiped({"--quiet", tile.string(), "-", "-", "--format", "y4m"}, y4mStream({1, 2}));
    ASSERT_EQ(fromY4m.exitCode, 0) << fromY4m.err;
    EXPECT_EQ(fromY4m.out.substr(0, fromY4m.out.find('\n')),
              "YUV4MPEG2 W179 H49 F30000:1001 Ip A1:1 C444 XCOLORRANGE=LIMITED");
    const std::size_t frameBytes = 6 + std::size_t(179) * 49 * 3;
    EXPECT_EQ(fromY4m.out.size(), fromY4m.out.find('\n') + 1 + 2 * frameBytes);

    writeFile(dir / "two.pgm", concat({pgmFrame(1), pgmFrame(2)}));
    for (const auto& [fps, tag] : std::vector<std::pair<std::string, std::string>>{
             {"", "F25:1"}, {"24000:1001", "F24000:1001"}, {"60", "F60:1"}}) {
        std::vector<std::string> args = {"--chroma", "420", tile.string(), path("two.pgm"),
                                         path("out.y4m")};
        if (!fps.empty())
            args.insert(args.begin(), {"--fps", fps});
        const ProcessResult r = render(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Bytes out = readFile(dir / "out.y4m");
        const std::string text(out.begin(), out.end());
        EXPECT_EQ(text.substr(0, text.find('\n')),
                  "YUV4MPEG2 W179 H49 " + tag + " Ip A1:1 C420jpeg XCOLORRANGE=LIMITED");
    }
}

TEST_F(Video, NumberedFilesFromTheStartNumber) {
    writeFile(dir / "three.pgm", concat({pgmFrame(1), pgmFrame(2), pgmFrame(3)}));
    const ProcessResult r =
        render({"--start-number", "9", tile.string(), path("three.pgm"), path("out%03d.ppm")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(readFile(dir / "out009.ppm") == single(1, {}));
    EXPECT_TRUE(readFile(dir / "out010.ppm") == single(2, {}));
    EXPECT_TRUE(readFile(dir / "out011.ppm") == single(3, {}));
    EXPECT_FALSE(std::filesystem::exists(dir / "out012.ppm"));
}

TEST_F(Video, APictureFileForAVideoIsAUsageErrorThatSaysWhatToWrite) {
    writeFile(dir / "two.pgm", concat({pgmFrame(1), pgmFrame(2)}));
    const std::size_t files = dir.entries().size();
    for (const char* name : {"out.bmp", "out.png"}) {
        const ProcessResult r = render({tile.string(), path("two.pgm"), path(name)});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(contains(r.err, ".y4m")) << r.err;
        EXPECT_TRUE(contains(r.err, "%04d")) << r.err;
        // As every usage error: its line, then where to read more.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        EXPECT_TRUE(r.err.ends_with("\nTry 'voxarel-render --help' for more information.\n"))
            << r.err;
        EXPECT_EQ(dir.entries().size(), files) << "neither the file nor a temporary one";
    }
    // Nothing reaches standard output either.
    const ProcessResult piped = render({tile.string(), path("two.pgm"), "-"});
    EXPECT_EQ(piped.exitCode, 2);
    EXPECT_EQ(piped.out, "");
    // One frame is a picture.
    writeFile(dir / "one.pgm", pgmFrame(1));
    EXPECT_EQ(render({tile.string(), path("one.pgm"), path("one.bmp")}).exitCode, 0);
}

TEST_F(Video, APictureFileForAVideoIsAUsageErrorEvenWhereItCannotBeWritten) {
    // The mask is as wrong for the file as it was in a folder that takes it: the same
    // usage error, not the folder's refusal.
    writeFile(dir / "two.pgm", concat({pgmFrame(1), pgmFrame(2)}));
    for (const char* name : {"out.bmp", "out.png"}) {
        const ProcessResult r =
            render({tile.string(), path("two.pgm"), (dir / "missing" / name).string()});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_TRUE(contains(r.err, "more than one frame")) << r.err;
        EXPECT_TRUE(contains(r.err, ".y4m")) << r.err;
    }
}

struct BrokenStream {
    const char* name;
    Bytes input;
    const char* problem; ///< what the message says
};

void PrintTo(const BrokenStream& c, std::ostream* os) {
    *os << c.name;
}

class BrokenStreams : public Video, public ::testing::WithParamInterface<BrokenStream> {};

TEST_P(BrokenStreams, WholeFramesBeforeTheFaultAreWrittenToAPipeAndNothingToAFile) {
    const ProcessResult piped =
        renderPiped({"--quiet", "--format", "ppm", tile.string(), "-", "-"}, GetParam().input);
    EXPECT_EQ(piped.exitCode, 1);
    EXPECT_TRUE(contains(piped.err, GetParam().problem)) << piped.err;
    EXPECT_EQ(std::count(piped.err.begin(), piped.err.end(), '\n'), 1) << piped.err;
    const std::vector<Bytes> frames = splitPpm(piped.out);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0] == single(1, {}));
    EXPECT_TRUE(frames[1] == single(2, {}));

    writeFile(dir / "in.bin", GetParam().input);
    const ProcessResult toFile = render({tile.string(), path("in.bin"), path("out.ppm")});
    EXPECT_EQ(toFile.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.ppm"));
}

Bytes cutShort(Bytes stream, std::size_t bytes) {
    stream.resize(stream.size() - bytes);
    return stream;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenStreams,
    ::testing::Values(
        BrokenStream{"NetpbmCutInFrame3",
                     cutShort(concat({pgmFrame(1), pgmFrame(2), pgmFrame(3)}), 10), "frame 3"},
        BrokenStream{"Y4mCutInFrame3", cutShort(y4mStream({1, 2, 3}), 10), "frame 3"},
        BrokenStream{"FrameOfAnotherSize",
                     concat({pgmFrame(1), pgmFrame(2), pgmFrame(3, Width + 1, Height)}),
                     "frame 3"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Video, RandomDotsAreFreshEachFrameOrStaticAndTheSameEveryRun) {
    // Three frames of the same depths.
    const Bytes same = concat({pgmFrame(1), pgmFrame(1), pgmFrame(1)});
    const auto draw = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"--random-tile", "64x40", "--format", "ppm", "-", "-"});
        const ProcessResult r = renderPiped(args, same);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return splitPpm(r.out);
    };
    const std::vector<Bytes> fresh = draw({});
    ASSERT_EQ(fresh.size(), 3u);
    EXPECT_TRUE(fresh[0] != fresh[1]);
    EXPECT_TRUE(fresh[1] != fresh[2]);
    EXPECT_EQ(draw({}), fresh);
    const std::vector<Bytes> still = draw({"--dots", "static", "--seed", "20261215"});
    ASSERT_EQ(still.size(), 3u);
    EXPECT_TRUE(still[0] == fresh[0]);
    EXPECT_TRUE(still[1] == still[0]);
    EXPECT_TRUE(still[2] == still[0]);
    // Frame 1 is the picture the same seed draws alone.
    writeFile(dir / "frame1.pgm", pgmFrame(1));
    ASSERT_EQ(render({"--random-tile", "64x40", path("frame1.pgm"), path("alone.ppm")}).exitCode,
              0);
    EXPECT_TRUE(readFile(dir / "alone.ppm") == fresh[0]);
}

struct ReaderGoing {
    const char* name;
    const char* input; ///< a shell command that feeds the renderer
    std::size_t taken; ///< how many bytes the reader takes before it goes
};

void PrintTo(const ReaderGoing& c, std::ostream* os) {
    *os << c.name;
}

class ReaderGoes : public Video, public ::testing::WithParamInterface<ReaderGoing> {};

TEST_P(ReaderGoes, TheRendererStopsAtOnceAndQuietly) {
    // An endless depth video, or one whose second frame does not come (the first fits in the
    // pipe, so no write fails): the renderer must not wait for the end of its input. The input
    // comes through a FIFO, so that the test need not wait for its writer either.
    const Bytes stream = y4mStream({1});
    const auto headerEnd = std::find(stream.begin(), stream.end(), '\n') + 1;
    writeFile(dir / "header.bin", Bytes(stream.begin(), headerEnd));
    writeFile(dir / "frame.bin", Bytes(headerEnd, stream.end()));
    writeFile(dir / "frames.y4m", y4mStream({1}));
    const ProcessResult r =
        shell("mkfifo in.fifo; " + std::string(GetParam().input) +
              " >in.fifo & writer=$!; "
              "timeout 4 \"$0\" --quiet --random-tile 64x40 --format y4m - - <in.fifo 2>err.txt | "
              "head -c " +
              std::to_string(GetParam().taken) +
              " >/dev/null; echo \"${PIPESTATUS[0]}\" >status.txt; kill $writer 2>/dev/null; wait");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Bytes status = readFile(dir / "status.txt");
    EXPECT_EQ(std::string(status.begin(), status.end()), "0\n") << "124: it waited for input";
    EXPECT_TRUE(readFile(dir / "err.txt").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ReaderGoes,
    ::testing::Values(
        ReaderGoing{"EndlessFrames",
                    "{ cat header.bin; while cat frame.bin; do :; done; } 2>/dev/null", 100000},
        // The reader takes the whole first frame (its header, FRAME and 179 x 49 x 3 bytes),
        // so that nothing is left to write when it goes; the input then stalls, its writer
        // still there, for longer than the renderer may take to notice.
        ReaderGoing{"StalledInput", "{ cat frames.y4m; exec sleep 30; }", 64 + 6 + 179 * 49 * 3}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Video, NamedPipesAndDevicesAreReadAndWrittenAsTheyGo) {
    writeFile(dir / "two.pgm", concat({pgmFrame(1), pgmFrame(2)}));
    // A mask through process substitution, a tile through a FIFO, the stream into a FIFO and
    // onto /dev/null.
    const std::string script =
        "set -e; mkfifo tile.fifo out.fifo; "
        "timeout 20 cat tile.bmp >tile.fifo 2>/dev/null & "
        "timeout 20 cat out.fifo >piped.ppm 2>/dev/null & "
        "\"$0\" --quiet --format ppm tile.fifo <(cat two.pgm) out.fifo; wait; "
        "\"$0\" --quiet tile.bmp two.pgm /dev/null --format ppm";
    const ProcessResult r = shell(script);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Bytes piped = readFile(dir / "piped.ppm");
    const std::vector<Bytes> frames = splitPpm(std::string(piped.begin(), piped.end()));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[1] == single(2, {}));
}

TEST_F(Video, APercentSignIsWrittenTwice) {
    writeFile(dir / "one.pgm", pgmFrame(1));
    const ProcessResult r = render({tile.string(), path("one.pgm"), path("100%%.ppm")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(readFile(dir / "100%.ppm") == single(1, {}));
}

TEST_F(Video, MemoryDoesNotGrowWithTheNumberOfFrames) {
#if defined(VOXAREL_SANITIZED)
    GTEST_SKIP() << "the sanitizers hold freed memory back";
#endif
    // Full HD frames: their buffers are the large blocks that are mapped and kept. The frames
    // go through files, so that this process holds none of them when the renderer starts
    // (a child's peak counts what it shared with its parent before it ran the renderer).
    const auto writeStream = [&](const std::string& name, int frames) {
        Bytes out = bytesOf("YUV4MPEG2 W1920 H1080 F25:1 Cmono\n");
        for (int n = 0; n < frames; ++n) {
            const Bytes marker = bytesOf("FRAME\n");
            out.insert(out.end(), marker.begin(), marker.end());
            for (int y = 0; y < 1080; ++y)
                for (int x = 0; x < 1920; ++x)
                    out.push_back(std::uint8_t((x / 8 + y / 8 + n) % 2 ? 255 : 0));
        }
        writeFile(dir / name, out);
    };
    writeStream("few.y4m", 3);
    writeStream("many.y4m", 30);
    const auto peak = [&](const std::string& name) {
        const ProcessResult r =
            render({"--quiet", "--random-tile", "64x64", path(name), path("out.y4m")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.peakResidentKb;
    };
    const std::int64_t few = peak("few.y4m"), many = peak("many.y4m");
    EXPECT_LT(many, few + 8 * 1024) << few << " KB for 3 frames";
}

TEST_F(Video, DrawsBetweenTwoFfmpegCommands) {
    if (shell("command -v ffmpeg && command -v ffprobe").exitCode != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    // A depth video from ffmpeg's test source, through the renderer, into H.264.
    const std::string script =
        "set -o pipefail; ffmpeg -v error -f lavfi -i testsrc2=size=160x90:rate=10 -frames:v 12 "
        "-vf format=gray -f yuv4mpegpipe - | \"$0\" --quiet --random-tile 64x64 - - --format y4m | "
        "ffmpeg -v error -f yuv4mpegpipe -i - -c:v libx264 -pix_fmt yuv444p -y out.mp4 && "
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=width,height,nb_read_frames,r_frame_rate -of default=noprint_wrappers=1 out.mp4";
    const ProcessResult r = shell(script);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "width=223\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "height=89\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "r_frame_rate=10/1\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "nb_read_frames=12\n")) << r.out;
}

} // namespace
