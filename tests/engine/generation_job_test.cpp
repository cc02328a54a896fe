#include "GenerationJob.h"
#include "JobSteps.h"
#include "TestImages.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace voxarel;
using namespace testing_support;

namespace {

/// A host that writes down every effect the job asks for, in order.
class RecordingHost : public JobHost {
public:
    QSize screen{1024, 768};
    QStringList events;
    QImage result;
    QString error;

    QSize screenSize() const override { return screen; }
    void reportError(const QString& message) override {
        error = message;
        events << QStringLiteral("error");
    }
    void refuseTile(const QString&, int width) override {
        events << QStringLiteral("refuse %1").arg(width);
    }
    void publishResult(const QImage& image) override {
        result = image.copy();
        events << QStringLiteral("publish %1x%2").arg(image.width()).arg(image.height());
    }
    void prepare() override { events << QStringLiteral("prepare"); }
    void setCaption(const QString& caption) override { events << "caption " + caption; }
    void beginSynthesis() override { events << QStringLiteral("maximize"); }
    void showProgress() override { events << QStringLiteral("progress shown"); }
    void setProgress(int percent) override {
        if (percent == 0 || percent == 100)
            events << QStringLiteral("progress %1").arg(percent);
    }
    void hideProgress() override { events << QStringLiteral("progress hidden"); }
    void beep() override { events << QStringLiteral("beep"); }
    void clearPictures() override { events << QStringLiteral("clear"); }
    void restoreWindow() override { events << QStringLiteral("restore"); }
    void recentreMainWindow() override { events << QStringLiteral("recentre"); }
    void enableSaving() override { events << QStringLiteral("enable saving"); }
};

class Job : public ::testing::Test {
protected:
    QString tile(int width, int height = 10) {
        return writeBmp(namedTile(width, height),
                        dir.filePath(QStringLiteral("tile%1x%2.bmp").arg(width).arg(height)));
    }
    QString mask(int width, int height) {
        return writeBmp(grayMask(width, height, [](int x, int y) { return (x * 3 + y) % 256; }),
                        dir.filePath(QStringLiteral("mask%1x%2.bmp").arg(width).arg(height)));
    }
    JobOutcome run(const QString& tilePath, const QString& maskPath, bool reduce = false,
                   bool marks = false, const QString& level = QStringLiteral("3")) {
        return job.run({tilePath, maskPath, level, reduce, marks}, host);
    }
    QTemporaryDir dir;
    GenerationJob job;
    RecordingHost host;
};

} // namespace

TEST_F(Job, CompletedJobShowsEveryStepInOrder) {
    const JobOutcome outcome = run(tile(60), mask(200, 100));
    ASSERT_EQ(outcome.status, JobStatus::Completed) << outcome.message.toStdString();
    EXPECT_EQ(host.events,
              (QStringList{"prepare", "caption Picture", "maximize", "progress shown", "progress 0",
                           "progress 100", "progress hidden", "beep", "clear", "caption Picture",
                           "publish 259x99", "restore", "recentre", "enable saving"}));
    EXPECT_EQ(job.divisor(), 5);
}

TEST_F(Job, CaptionCarriesTheSuffixOnlyDuringASecondReduction) {
    ASSERT_EQ(run(tile(100), mask(500, 2000), true).status, JobStatus::Completed);
    EXPECT_EQ(host.events[1], "caption " + PictureCaption + ReductionSuffix);
    EXPECT_EQ(host.events.filter(QStringLiteral("caption")).last(), "caption Picture");
    EXPECT_EQ(host.result.size(), QSize(192 + 99, 767));

    host.events.clear();
    ASSERT_EQ(run(tile(100), mask(1848, 600), true).status, JobStatus::Completed);
    EXPECT_EQ(host.events[1], "caption Picture");
    EXPECT_EQ(host.result.size(), QSize(924 + 99, 299));
}

TEST_F(Job, WithoutReductionTheMaskKeepsItsSizeWhateverTheScreen) {
    host.screen = QSize(320, 200);
    ASSERT_EQ(run(tile(30), mask(700, 400)).status, JobStatus::Completed);
    EXPECT_EQ(host.result.size(), QSize(729, 399));
}

class TileWidths : public Job, public ::testing::WithParamInterface<std::pair<int, bool>> {};

TEST_P(TileWidths, OnlyWidths30To256AreDrawn) {
    const auto [width, accepted] = GetParam();
    const JobOutcome outcome = run(tile(width), mask(50, 20));
    if (accepted) {
        EXPECT_EQ(outcome.status, JobStatus::Completed);
        EXPECT_EQ(host.result.width(), 50 + width - 1);
    } else {
        EXPECT_EQ(outcome.status, JobStatus::TileRefused);
        EXPECT_EQ(host.events,
                  (QStringList{"prepare", "beep", QStringLiteral("refuse %1").arg(width)}));
        EXPECT_TRUE(outcome.message.contains(QStringLiteral("30 to 256")));
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, TileWidths,
                         ::testing::Values(std::pair{29, false}, std::pair{30, true},
                                           std::pair{256, true}, std::pair{257, false}));

TEST_F(Job, UnreadableInputStopsAtItsLoadWithTheFileNamed) {
    const QString notAPicture = dir.filePath(QStringLiteral("broken.bmp"));
    QFile f(notAPicture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a bitmap");
    f.close();
    for (const auto& [tilePath, maskPath] :
         {std::pair{tile(60), notAPicture}, std::pair{notAPicture, mask(10, 10)},
          std::pair{tile(60), dir.filePath(QStringLiteral("missing.bmp"))}}) {
        host.events.clear();
        const JobOutcome outcome = run(tilePath, maskPath);
        EXPECT_EQ(outcome.status, JobStatus::Failed);
        EXPECT_EQ(host.events, (QStringList{"prepare", "error"}));
        EXPECT_TRUE(host.error.contains(QStringLiteral("broken.bmp")) ||
                    host.error.contains(QStringLiteral("missing.bmp")))
            << host.error.toStdString();
    }
}

TEST_F(Job, MaskAreaWithoutTwoRowsIsRefusedBeforeTheWindowCoversTheScreen) {
    const QString empty = dir.filePath(QStringLiteral("empty.bmp"));
    QFile f(empty);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const struct {
        QString maskPath;
        bool reduce;
    } cases[] = {
        {mask(40, 1), false}, {empty, false}, {mask(3000, 3), true}, {mask(1, 3000), true}};
    for (const auto& c : cases) {
        host.events.clear();
        const JobOutcome outcome = run(tile(100), c.maskPath, c.reduce);
        EXPECT_EQ(outcome.status, JobStatus::Failed) << c.maskPath.toStdString();
        EXPECT_EQ(host.events, (QStringList{"prepare", "error"}));
        EXPECT_TRUE(outcome.message.contains(QStringLiteral("at least 1 x 2 pixels")));
    }
}

TEST_F(Job, RunningTwiceGivesTheSamePicture) {
    ASSERT_EQ(run(tile(77, 13), mask(300, 250), false, true).status, JobStatus::Completed);
    const QImage first = host.result;
    ASSERT_EQ(run(tile(77, 13), mask(300, 250), false, true).status, JobStatus::Completed);
    EXPECT_EQ(host.result, first);
}

TEST_F(Job, MaskWiderAndTallerThan2000IsDrawnWhole) {
    const QString black = writeBmp(grayMask(2100, 2050, [](int, int) { return 0; }),
                                   dir.filePath(QStringLiteral("big.bmp")));
    ASSERT_EQ(run(tile(30, 7), black).status, JobStatus::Completed);
    ASSERT_EQ(host.result.size(), QSize(2129, 2049));
    for (const auto& [x, y] : {std::pair{2128, 2048}, std::pair{2050, 10}, std::pair{15, 2040}})
        EXPECT_EQ(colourAt(host.result, x, y), tilePixel(x % 30, y % 7)) << x << "," << y;
}
