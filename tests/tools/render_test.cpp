#include "GenerationJob.h"
#include "PictureFile.h"
#include "TestImages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace voxarel;
using namespace testing_support;

namespace {

struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

Finished render(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(VOXAREL_RENDER_PATH), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// A host that only keeps the result, to compare the renderer with the job itself.
class ResultHost : public JobHost {
public:
    QSize screenSize() const override { return {1024, 768}; }
    void reportError(const QString&) override {}
    void refuseTile(const QString&, int) override {}
    void publishResult(const QImage& image) override { result = image.copy(); }
    QImage result;
};

class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        tile = writeBmp(namedTile(60, 17), path("tile.bmp"));
        narrow = writeBmp(namedTile(29, 5), path("narrow.bmp"));
        mask = writeBmp(grayMask(300, 200, [](int x, int y) { return (x ^ y) & 0xFF; }),
                        path("mask.bmp"));
        QFile f(path("broken.bmp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a bitmap");
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
    QString tile, narrow, mask;
};

} // namespace

TEST_F(Renderer, WritesTheSamePixelsAsTheJob) {
    const Finished r = render({QStringLiteral("--level"), QStringLiteral("2"),
                               QStringLiteral("--marks"), QStringLiteral("--reduce"),
                               QStringLiteral("300x150"), tile, mask, path("out.bmp")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << "no progress bar when stderr is not a terminal";
    struct SmallScreen : ResultHost {
        QSize screenSize() const override { return {300, 150}; }
    } small;
    GenerationJob job;
    ASSERT_EQ(job.run({tile, mask, QStringLiteral("2"), true, true}, small).status,
              JobStatus::Completed);
    const QByteArray bytes = contents(path("out.bmp"));
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(int(bytes[28]), 24);
    EXPECT_EQ(loadBmp(path("out.bmp")).image, small.result);
    EXPECT_EQ(small.result.size(), QSize(225 + 59, 149));
}

TEST_F(Renderer, RefusedInputLeavesTheOutputAsItWas) {
    QFile old(path("out.bmp"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous picture");
    old.close();
    const struct {
        QStringList args;
        const char* named;
        const char* reason;
    } cases[] = {
        {{narrow, mask, path("out.bmp")}, "narrow.bmp", "30 to 256 pixels wide"},
        {{tile, path("broken.bmp"), path("out.bmp")}, "broken.bmp", "not a BMP"},
        {{tile, path("nowhere.bmp"), path("out.bmp")}, "nowhere.bmp", "does not exist"},
        {{tile, mask, path("out.bmp") + QStringLiteral("/x.bmp")}, "x.bmp", "Cannot write"},
        {{tile, mask, mask}, "mask.bmp", "input"},
    };
    for (const auto& c : cases) {
        const Finished r = render(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.named;
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.named))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.reason))) << r.err.toStdString();
    }
    EXPECT_EQ(contents(path("out.bmp")), QByteArray("previous picture"));
    EXPECT_TRUE(loadBmp(mask).ok()) << "an input is never overwritten";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 5) << "no stray files";
}

TEST_F(Renderer, BatchGoesOnPastAFailedMask) {
    const QString other =
        writeBmp(grayMask(40, 30, [](int x, int) { return x * 6; }), path("m2.bmp"));
    QDir(dir.path()).mkdir(QStringLiteral("out"));
    const Finished r = render({QStringLiteral("--quiet"), QStringLiteral("--out-dir"), path("out"),
                               tile, mask, path("broken.bmp"), other});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("broken.bmp")));
    QDir out(path("out"));
    EXPECT_EQ(out.entryList(QDir::Files),
              (QStringList{QStringLiteral("m2.bmp"), QStringLiteral("mask.bmp")}));
    EXPECT_EQ(loadBmp(out.filePath(QStringLiteral("m2.bmp"))).image.size(), QSize(99, 29));

    const Finished ok = render({QStringLiteral("--out-dir"), path("out"), tile, other});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();

    // A second mask of the same name does not overwrite the first one's picture.
    QDir(dir.path()).mkdir(QStringLiteral("again"));
    const QString twin =
        writeBmp(grayMask(50, 30, [](int, int) { return 0; }), path("again/m2.bmp"));
    const Finished clash = render({QStringLiteral("--out-dir"), path("out"), tile, other, twin});
    EXPECT_EQ(clash.exitCode, 1);
    EXPECT_TRUE(clash.err.contains(QStringLiteral("another mask"))) << clash.err.toStdString();
    EXPECT_EQ(loadBmp(out.filePath(QStringLiteral("m2.bmp"))).image.size(), QSize(99, 29));
}

class UsageErrors : public Renderer, public ::testing::WithParamInterface<QStringList> {};

TEST_P(UsageErrors, ExitWithStatus2AndTheUsage) {
    QStringList args = GetParam();
    args.replaceInStrings(QStringLiteral("TILE"), tile);
    args.replaceInStrings(QStringLiteral("MASK"), mask);
    args.replaceInStrings(QStringLiteral("OUT"), path("out.bmp"));
    const Finished r = render(args);
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Usage:")));
    EXPECT_FALSE(QFile::exists(path("out.bmp")));
}

INSTANTIATE_TEST_SUITE_P(Arguments, UsageErrors,
                         ::testing::Values(QStringList{}, QStringList{"TILE", "MASK"},
                                           QStringList{"TILE", "MASK", "OUT", "EXTRA"},
                                           QStringList{"--colour", "TILE", "MASK", "OUT"},
                                           QStringList{"--level", "0", "TILE", "MASK", "OUT"},
                                           QStringList{"--level", "11", "TILE", "MASK", "OUT"},
                                           QStringList{"--level", "2.5", "TILE", "MASK", "OUT"},
                                           QStringList{"--level", "three", "TILE", "MASK", "OUT"},
                                           QStringList{"TILE", "MASK", "OUT", "--level"},
                                           QStringList{"--reduce", "1024", "TILE", "MASK", "OUT"},
                                           QStringList{"--reduce", "0x768", "TILE", "MASK", "OUT"},
                                           QStringList{"--out-dir", "DIR", "TILE"}));

TEST_F(Renderer, HelpPrintsTheUsage) {
    const Finished r = render({QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("--out-dir DIR TILE MASK...")));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
