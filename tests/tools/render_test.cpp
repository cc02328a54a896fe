#include "GenerationJob.h"
#include "PictureFile.h"
#include "TestImages.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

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

/// A picture read by Qt's own reader (BMP unless told), as colours.
std::vector<std::vector<Colour>> readByQt(const fs::path& path, const char* format = "BMP") {
    QImage image(QString::fromStdString(path.string()), format);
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
    std::string publishResult(Surface image) override {
        result = std::move(image);
        return {};
    }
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
    request.openTile = [](const fs::path& p) { return openBmp(p); };
    request.openMask = [](const fs::path& p) { return openBmp(p); };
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
    writeFile(dir / "huge.bmp", runLengthStub(20000, 20000));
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

namespace {

/// A grey level for every pixel of the test masks.
int level(int x, int y) {
    return (x * 7 + y * 3) % 256;
}

Bytes netpbm(const std::string& header, const Bytes& raster) {
    Bytes b(header.begin(), header.end());
    b.insert(b.end(), raster.begin(), raster.end());
    return b;
}

/// The test mask in a format: the file's bytes.
Bytes maskAs(const std::string& kind, int w, int h) {
    if (kind == "pgm" || kind == "pgm16" || kind == "ppm" || kind == "pam" || kind == "pam-ga") {
        const bool wide = kind == "pgm16";
        const int samples = kind == "ppm" ? 3 : kind == "pam-ga" ? 2 : 1;
        Bytes raster;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int s = 0; s < samples; ++s) {
                    const int v = s == 1 && samples == 2 ? 77 : level(x, y); // alpha: ignored
                    raster.push_back(std::uint8_t(v));
                    if (wide)
                        raster.push_back(std::uint8_t(0x5A)); // the low byte does not count
                }
        const std::string size = std::to_string(w) + " " + std::to_string(h);
        if (kind == "pgm")
            return netpbm("P5\n# a comment\n" + size + "\n255\n", raster);
        if (kind == "pgm16")
            return netpbm("P5 " + size + " 65535\n", raster);
        if (kind == "ppm")
            return netpbm("P6\n" + size + "\n255\n", raster);
        return netpbm("P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                          "\nDEPTH " + std::to_string(samples) + "\nMAXVAL 255\nTUPLTYPE " +
                          (samples == 2 ? "GRAYSCALE_ALPHA" : "GRAYSCALE") + "\nENDHDR\n",
                      raster);
    }
    // PNG through Qt's writer, in the layout the kind names.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(level(x, y), level(x, y), level(x, y), (x * 13) % 256));
    if (kind == "png-grey")
        image = image.convertToFormat(QImage::Format_Grayscale8);
    else if (kind == "png-grey16") {
        // The samples set as they are: the high byte is the level, the low byte noise.
        image = QImage(w, h, QImage::Format_Grayscale16);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                reinterpret_cast<quint16*>(image.scanLine(y))[x] =
                    quint16((level(x, y) << 8) | 0x5A);
    } else if (kind == "png-rgb")
        image = image.convertToFormat(QImage::Format_RGB32);
    else if (kind == "png-palette") {
        QList<QRgb> greys;
        for (int v = 0; v < 256; ++v)
            greys << qRgb(v, v, v);
        image = image.convertToFormat(QImage::Format_Indexed8, greys);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

} // namespace

class MaskFormats : public Renderer, public ::testing::WithParamInterface<std::string> {};

TEST_P(MaskFormats, DrawTheSamePictureAsTheBmpTwin) {
    const int w = 180, h = 70;
    const fs::path bmpMask = writeFile(dir / "twin.bmp", bmp24(greyPicture(w, h, level).view()));
    const fs::path other = writeFile(dir / ("mask." + GetParam()), maskAs(GetParam(), w, h));
    const Finished a = render({"--marks", tile.string(), bmpMask.string(), path("a.bmp")});
    const Finished b = render({"--marks", tile.string(), other.string(), path("b.bmp")});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(readFile(dir / "b.bmp"), readFile(dir / "a.bmp"));
}

TEST_F(Renderer, AnInterlacedPngDrawsLikeItsBmpTwin) {
    // Made by Netpbm's pnmtopng -interlace from the levels of the other mask tests.
    const fs::path interlaced = fs::path(VOXAREL_TEST_DATA) / "interlaced-grey.png";
    writeFile(dir / "twin.bmp", bmp24(greyPicture(180, 70, level).view()));
    ASSERT_EQ(render({tile.string(), path("twin.bmp"), path("a.bmp")}).exitCode, 0);
    const Finished r = render({tile.string(), interlaced.string(), path("b.bmp")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(dir / "b.bmp"), readFile(dir / "a.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Formats, MaskFormats,
                         ::testing::Values("pgm", "pgm16", "ppm", "pam", "pam-ga", "png-grey",
                                           "png-grey16", "png-rgb", "png-rgba", "png-palette"),
                         [](const auto& p) {
                             std::string name = p.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(Renderer, TilesOfEveryFormatAndBlackAndWhiteMasks) {
    // A PPM tile draws as its BMP twin; a PBM mask as the BMP of its black and white.
    QImage tileImage(60, 17, QImage::Format_RGB32);
    Bytes ppm;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 60; ++x) {
            const Colour c = tilePixel(x, y);
            ppm.insert(ppm.end(),
                       {std::uint8_t(redOf(c)), std::uint8_t(greenOf(c)), std::uint8_t(blueOf(c))});
        }
    writeFile(dir / "tile.ppm", netpbm("P6 60 17 255\n", ppm));
    Bytes pbm;
    const auto white = [](int x, int y) { return (x / 5 + y / 3) % 2 == 0; };
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; x += 8) {
            std::uint8_t bits = 0;
            for (int i = 0; i < 8 && x + i < 40; ++i)
                bits |= white(x + i, y) ? 0 : std::uint8_t(0x80 >> i); // 1 is black
            pbm.push_back(bits);
        }
    writeFile(dir / "mask.pbm", netpbm("P4\n40 20\n", pbm));
    writeFile(dir / "bw.bmp", bmp24(greyPicture(40, 20, [&](int x, int y) {
                                        return white(x, y) ? 255 : 0;
                                    }).view()));
    ASSERT_EQ(render({path("tile.ppm"), path("mask.pbm"), path("a.bmp")}).exitCode, 0);
    ASSERT_EQ(render({tile.string(), path("bw.bmp"), path("b.bmp")}).exitCode, 0);
    EXPECT_EQ(readFile(dir / "a.bmp"), readFile(dir / "b.bmp"));
}

TEST_F(Renderer, OutputFormatsCarryTheSamePixels) {
    ASSERT_EQ(render({tile.string(), mask.string(), path("out.bmp")}).exitCode, 0);
    const auto expected = readByQt(dir / "out.bmp");
    for (const char* name : {"out.png", "out.PPM", "out.pam"}) {
        const Finished r = render({tile.string(), mask.string(), path(name)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_EQ(readByQt(dir / "out.png", "PNG"), expected);
    EXPECT_EQ(readByQt(dir / "out.PPM", "PPM"), expected);
    // PAM: the same raster as the PPM behind its own header.
    const Bytes pam = readFile(dir / "out.pam"), ppm = readFile(dir / "out.PPM");
    const std::string pamHeader = "P7\nWIDTH 359\nHEIGHT 199\nDEPTH 3\nMAXVAL 255\nTUPLTYPE "
                                  "RGB\nENDHDR\n";
    const std::string ppmHeader = "P6\n359 199\n255\n";
    ASSERT_EQ(std::string(pam.begin(), pam.begin() + std::ptrdiff_t(pamHeader.size())), pamHeader);
    EXPECT_TRUE(std::equal(pam.begin() + std::ptrdiff_t(pamHeader.size()), pam.end(),
                           ppm.begin() + std::ptrdiff_t(ppmHeader.size()), ppm.end()));
}

TEST_F(Renderer, PipesReadStandardInputAndWriteStandardOutput) {
    writeFile(dir / "mask.pgm", maskAs("pgm", 120, 50));
    ASSERT_EQ(render({"--random-tile", "64x40", path("mask.pgm"), path("file.png")}).exitCode, 0);
    const Finished piped =
        render({"-c", "cat \"$1\" | \"$0\" --random-tile 64x40 --format png - - > \"$2\"",
                VOXAREL_RENDER_PATH, path("mask.pgm"), path("piped.png")},
               "/bin/sh");
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(readFile(dir / "piped.png"), readFile(dir / "file.png"));
    // Standard output is BMP unless told otherwise.
    const Finished bmp = render({"-c", "\"$0\" \"$1\" \"$2\" - > \"$3\"", VOXAREL_RENDER_PATH,
                                 tile.string(), mask.string(), path("piped.bmp")},
                                "/bin/sh");
    ASSERT_EQ(bmp.exitCode, 0) << bmp.err;
    ASSERT_EQ(render({tile.string(), mask.string(), path("file.bmp")}).exitCode, 0);
    EXPECT_EQ(readFile(dir / "piped.bmp"), readFile(dir / "file.bmp"));
}

TEST_F(Renderer, RandomTilesFollowTheirSeed) {
    const auto draw = [&](std::vector<std::string> args, const char* out) {
        args.insert(args.end(), {mask.string(), path(out)});
        const Finished r = render(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return readFile(dir / out);
    };
    const Bytes first = draw({"--random-tile", "90x30"}, "1.bmp");
    EXPECT_EQ(draw({"--random-tile", "90x30"}, "2.bmp"), first);
    EXPECT_EQ(draw({"--random-tile", "90x30", "--seed", "20261215"}, "3.bmp"), first);
    EXPECT_NE(draw({"--random-tile", "90x30", "--seed", "7"}, "4.bmp"), first);
    EXPECT_EQ(readByQt(dir / "1.bmp").front().size(), 300u + 89u);
}

struct BadInput {
    const char* name;
    std::function<Bytes(const Bytes& png)> bytes;
    const char* reason;
};

class BadInputs : public Renderer, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputs, OneLineAndNothingWritten) {
    const Bytes png = maskAs("png-grey", 50, 20);
    const fs::path bad = writeFile(dir / GetParam().name, GetParam().bytes(png));
    const Finished r = render({tile.string(), bad.string(), path("out.png")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(contains(r.err, GetParam().name)) << r.err;
    EXPECT_TRUE(contains(r.err, GetParam().reason)) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.png"));
    EXPECT_EQ(dir.entries().size(), 5u) << "no stray files";
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadInputs,
    ::testing::Values(
        BadInput{"cut.png", [](const Bytes& png) { return Bytes(png.begin(), png.begin() + 60); },
                 "truncated"},
        BadInput{"crc.png",
                 [](const Bytes& png) {
                     Bytes b = png;
                     b[b.size() - 20] ^= 0xFF; // inside the last chunks
                     return b;
                 },
                 "not a valid PNG"},
        BadInput{"zero.pgm", [](const Bytes&) { return netpbm("P5 2 2 0\n", Bytes(4)); },
                 "maximum sample value 0"},
        BadInput{"huge.pgm", [](const Bytes&) { return netpbm("P5 2 2 70000\n", Bytes(8)); },
                 "maximum sample value 70000"},
        BadInput{"short.pgm", [](const Bytes&) { return netpbm("P5 4000 4000 255\n", Bytes(100)); },
                 "truncated"},
        BadInput{"plain.pgm", [](const Bytes&) { return netpbm("P2 1 1 255\n7\n", {}); }, "plain"},
        BadInput{"deep.pam",
                 [](const Bytes&) {
                     return netpbm("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n",
                                   Bytes(5));
                 },
                 "depth 5"},
        BadInput{"text.png",
                 [](const Bytes&) {
                     return Bytes{'h', 'e', 'l', 'l', 'o'};
                 },
                 "not a BMP, PNG or Netpbm"}),
    [](const auto& p) {
        std::string name = p.param.name;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

TEST_F(Renderer, UsageErrorsOfTheNewOptions) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--random-tile", "29x10", mask.string(), path("out.bmp")},
             {"--random-tile", "257x10", mask.string(), path("out.bmp")},
             {"--random-tile", "100x0", mask.string(), path("out.bmp")},
             {"--seed", "3", tile.string(), mask.string(), path("out.bmp")},
             {"--format", "gif", "--out-dir", path("."), tile.string(), mask.string()},
             {"-", "-", path("out.bmp")},
             {"--random-tile", "64x64", tile.string(), mask.string(), path("out.bmp")}}) {
        const Finished r = render(args);
        EXPECT_EQ(r.exitCode, 2) << args.front() << ": " << r.err;
        EXPECT_TRUE(contains(r.err, "Usage:"));
    }
    EXPECT_FALSE(fs::exists(dir / "out.bmp"));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
