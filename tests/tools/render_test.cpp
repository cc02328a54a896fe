#include "GenerationJob.h"
#include "TestImages.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

using namespace voxarel;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

struct Finished {
    int exitCode = -1;
    std::string out;
    std::string err;
};

Finished render(const std::vector<std::string>& args, const char* program = VOXAREL_RENDER_PATH) {
    QStringList list;
    for (const std::string& a : args)
        list << QString::fromStdString(a);
    QProcess p;
    p.start(QString::fromUtf8(program), list);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

/// A picture read by Qt's own BMP reader, as colours.
std::vector<std::vector<Colour>> readByQt(const fs::path& path) {
    QImage image(QString::fromStdString(path.string()), "BMP");
    image = image.convertToFormat(QImage::Format_RGB32);
    std::vector<std::vector<Colour>> rows;
    for (int y = 0; y < image.height(); ++y) {
        rows.emplace_back();
        for (int x = 0; x < image.width(); ++x)
            rows.back().push_back(fromPixel(image.pixel(x, y)));
    }
    return rows;
}

/// A host that only keeps the result, to compare the renderer with the job itself.
class ResultHost : public JobHost {
public:
    Size screenSize() const override { return {300, 150}; }
    void reportError(const std::string&) override {}
    void refuseTile(int) override {}
    void publishResult(Surface image) override { result = std::move(image); }
    Surface result;
};

class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        tile = writeFile(dir / "tile.bmp", bmp24(namedTile(60, 17).view()));
        narrow = writeFile(dir / "narrow.bmp", bmp24(namedTile(29, 5).view()));
        mask = writeFile(dir / "mask.bmp", bmp24(greyPicture(300, 200, [](int x, int y) {
                                                     return (x ^ y) & 0xFF;
                                                 }).view()));
        writeFile(dir / "broken.bmp", std::string("not a bitmap"));
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    TempDir dir;
    fs::path tile, narrow, mask;
};

} // namespace

TEST_F(Renderer, WritesTheSamePixelsAsTheJobReadableByAnotherReader) {
    const Finished r = render({"--level", "2", "--marks", "--reduce", "300x150", tile.string(),
                               mask.string(), path("out.bmp")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress bar when stderr is not a terminal";
    ResultHost host;
    JobRequest request;
    request.tilePath = tile;
    request.maskPath = mask;
    request.levelText = "2";
    request.reduce = true;
    request.marks = true;
    GenerationJob job;
    ASSERT_EQ(job.run(request, host).status, JobStatus::Completed);
    EXPECT_EQ(host.result.size(), (Size{225 + 59, 149}));
    EXPECT_EQ(readByQt(dir / "out.bmp"), coloursOf(host.result.view()));
}

TEST_F(Renderer, RefusedInputLeavesTheOutputAsItWas) {
    writeFile(dir / "out.bmp", std::string("previous picture"));
    const struct {
        std::vector<std::string> args;
        const char* named;
        const char* reason;
    } cases[] = {
        {{narrow.string(), mask.string(), path("out.bmp")}, "narrow.bmp", "30 to 256 pixels wide"},
        {{tile.string(), path("broken.bmp"), path("out.bmp")}, "broken.bmp", "not a BMP"},
        {{tile.string(), path("nowhere.bmp"), path("out.bmp")}, "nowhere.bmp", "does not exist"},
        {{tile.string(), mask.string(), path("out.bmp") + "/x.bmp"}, "x.bmp", "Cannot write"},
        {{tile.string(), mask.string(), mask.string()}, "mask.bmp", "input picture"},
        {{tile.string(), mask.string(), "/dev/null"}, "/dev/null", "not a regular file"},
    };
    for (const auto& c : cases) {
        const Finished r = render(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.named;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(contains(r.err, c.named)) << r.err;
        EXPECT_TRUE(contains(r.err, c.reason)) << r.err;
    }
    EXPECT_EQ(readFile(dir / "out.bmp"), bytesOf("previous picture"));
    EXPECT_EQ(readFile(mask),
              bmp24(greyPicture(300, 200, [](int x, int y) { return (x ^ y) & 0xFF; }).view()))
        << "an input is never overwritten";
    EXPECT_EQ(dir.entries().size(), 5u) << "no stray files";
}

TEST_F(Renderer, BatchGoesOnPastAFailedMask) {
    const fs::path other = writeFile(
        dir / "m2.bmp", bmp24(greyPicture(40, 30, [](int x, int) { return x * 6; }).view()));
    fs::create_directory(dir / "out");
    const Finished r = render({"--quiet", "--out-dir", path("out"), tile.string(), mask.string(),
                               path("broken.bmp"), other.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "broken.bmp"));
    EXPECT_TRUE(fs::exists(dir / "out" / "m2.bmp"));
    EXPECT_TRUE(fs::exists(dir / "out" / "mask.bmp"));
    EXPECT_EQ(readByQt(dir / "out" / "m2.bmp").size(), 29u);

    const Finished ok = render({"--out-dir", path("out"), tile.string(), other.string()});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;

    // A second mask of the same name does not overwrite the first one's picture.
    fs::create_directory(dir / "again");
    const fs::path twin = writeFile(dir / "again" / "m2.bmp",
                                    bmp24(greyPicture(50, 30, [](int, int) { return 0; }).view()));
    const Finished clash =
        render({"--out-dir", path("out"), tile.string(), other.string(), twin.string()});
    EXPECT_EQ(clash.exitCode, 1);
    EXPECT_TRUE(contains(clash.err, "another mask")) << clash.err;
    EXPECT_EQ(readByQt(dir / "out" / "m2.bmp").front().size(), 99u);
}

TEST_F(Renderer, BatchThatWouldReplaceAnInputWritesNothing) {
    // The second mask's output is the first mask itself.
    fs::create_directory(dir / "in");
    const fs::path first = writeFile(dir / "in" / "first.bmp", readFile(mask));
    const fs::path second = writeFile(dir / "second", readFile(mask)); // output: second.bmp
    fs::rename(first, dir / "in" / "second.bmp");
    const Finished r = render({"--out-dir", path("in"), tile.string(), mask.string(),
                               (dir / "in" / "second.bmp").string(), second.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "input picture")) << r.err;
    EXPECT_EQ(readFile(dir / "in" / "second.bmp"), readFile(mask));
    EXPECT_FALSE(fs::exists(dir / "in" / "mask.bmp")) << "nothing is written before the check";
}

TEST_F(Renderer, WriteTheSystemRefusesNamesTheSystemsReason) {
    // A file size limit makes the write fail part-way, as a full disk would.
    writeFile(dir / "out.bmp", std::string("previous"));
    const Finished r = render({"-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\"",
                               VOXAREL_RENDER_PATH, tile.string(), mask.string(), path("out.bmp")},
                              "/bin/sh");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "File too large")) << r.err;
    EXPECT_EQ(dir.entries().size(), 5u) << "no temporary file is left";
}

TEST_F(Renderer, AnAllocationThatFailsIsReportedAsSuch) {
#if defined(VOXAREL_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    // 64 bytes of run-length data for a 20000 x 20000 mask: 400 MB of depths, against an
    // address space limited to 200 MB.
    BmpSpec spec;
    spec.width = 20000;
    spec.height = 20000;
    spec.bpp = 8;
    spec.compression = 1;
    spec.palette = Bytes(1024, 0);
    spec.data = Bytes(64, 0);
    writeFile(dir / "huge.bmp", bmpFile(spec));
    const Finished r = render({"-c", "ulimit -v 200000; exec \"$0\" \"$@\"", VOXAREL_RENDER_PATH,
                               tile.string(), path("huge.bmp"), path("out.bmp")},
                              "/bin/sh");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "huge.bmp")) << r.err;
    EXPECT_TRUE(contains(r.err, "not enough memory")) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.bmp"));
#endif
}

class UsageErrors : public Renderer,
                    public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(UsageErrors, ExitWithStatus2AndTheUsage) {
    std::vector<std::string> args = GetParam();
    for (std::string& a : args)
        a = a == "TILE"   ? tile.string()
            : a == "MASK" ? mask.string()
            : a == "OUT"  ? path("out.bmp")
                          : a;
    const Finished r = render(args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(contains(r.err, "Usage:"));
    EXPECT_FALSE(fs::exists(dir / "out.bmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageErrors,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"TILE", "MASK"},
                      std::vector<std::string>{"TILE", "MASK", "OUT", "EXTRA"},
                      std::vector<std::string>{"--colour", "TILE", "MASK", "OUT"},
                      std::vector<std::string>{"--level", "0", "TILE", "MASK", "OUT"},
                      std::vector<std::string>{"--level=11", "TILE", "MASK", "OUT"},
                      std::vector<std::string>{"--level", "2.5", "TILE", "MASK", "OUT"},
                      std::vector<std::string>{"--level", " 3", "TILE", "MASK", "OUT"},
                      std::vector<std::string>{"TILE", "MASK", "OUT", "--level"},
                      std::vector<std::string>{"--reduce", "1024", "TILE", "MASK", "OUT"},
                      std::vector<std::string>{"--reduce", "0x768", "TILE", "MASK", "OUT"},
                      std::vector<std::string>{"--out-dir", "DIR", "TILE"}));

TEST_F(Renderer, LevelWithAnEqualsSignAndNamesAfterADoubleDash) {
    writeFile(dir / "-mask.bmp", readFile(mask));
    // A relative name that starts with '-', from the folder it is in.
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    p.start(QStringLiteral(VOXAREL_RENDER_PATH),
            {QStringLiteral("--level=10"), QStringLiteral("--"), QStringLiteral("tile.bmp"),
             QStringLiteral("-mask.bmp"), QStringLiteral("out.bmp")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(readByQt(dir / "out.bmp").size(), 199u);
}

TEST_F(Renderer, HelpAndVersion) {
    const Finished help = render({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(contains(help.out, "--out-dir DIR TILE MASK..."));
    const Finished version = render({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(contains(version.out, "voxarel-render 1.")) << version.out;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
