// voxarel-render: draws stereograms from the command line with the same job as the program.

#include "BatchHost.h"
#include "GenerationJob.h"
#include "PictureFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <optional>

#ifdef Q_OS_WIN
#include <io.h>
#define VOXAREL_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define VOXAREL_ISATTY(fd) isatty(fd)
#endif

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
    "  --help          show this help\n";

struct Options {
    QString level = QStringLiteral("3");
    bool marks = false;
    std::optional<QSize> reduce;
    bool quiet = false;
    QString outDir;
    QStringList positional;
};

void print(std::FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
}

int usageError(const QString& problem) {
    print(stderr, QStringLiteral("voxarel-render: ") + problem);
    std::fputs(Usage, stderr);
    return ExitUsage;
}

/// Parses the arguments; returns an exit status when the program should stop at once.
std::optional<int> parse(const QStringList& args, Options& o) {
    for (int i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        QString value;
        bool hasValue = false;
        if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
            value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            arg = arg.left(arg.indexOf(QLatin1Char('=')));
            hasValue = true;
        }
        const auto takeValue = [&]() -> std::optional<QString> {
            if (hasValue)
                return value;
            if (i + 1 < args.size())
                return args[++i];
            return std::nullopt;
        };
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(Usage, stdout);
            return ExitOk;
        } else if (arg == QLatin1String("--marks") && !hasValue) {
            o.marks = true;
        } else if (arg == QLatin1String("--quiet") && !hasValue) {
            o.quiet = true;
        } else if (arg == QLatin1String("--level")) {
            const auto v = takeValue();
            if (!v)
                return usageError(QStringLiteral("--level needs a value"));
            bool ok = false;
            const int level = v->toInt(&ok);
            if (!ok || level < 1 || level > 10 || v->trimmed() != *v)
                return usageError(
                    QStringLiteral("the level must be a whole number from 1 to 10, not \"%1\"")
                        .arg(*v));
            o.level = QString::number(level);
        } else if (arg == QLatin1String("--reduce")) {
            const auto v = takeValue();
            static const QRegularExpression size(QStringLiteral("^([0-9]{1,6})[xX]([0-9]{1,6})$"));
            const QRegularExpressionMatch m = v ? size.match(*v) : QRegularExpressionMatch();
            if (!m.hasMatch() || m.captured(1).toInt() < 1 || m.captured(2).toInt() < 1)
                return usageError(QStringLiteral("--reduce needs a screen size such as 1920x1080"));
            o.reduce = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        } else if (arg == QLatin1String("--out-dir")) {
            const auto v = takeValue();
            if (!v || v->isEmpty())
                return usageError(QStringLiteral("--out-dir needs a folder"));
            o.outDir = *v;
        } else if (arg == QLatin1String("--")) {
            o.positional += args.mid(i + 1);
            break;
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            return usageError(QStringLiteral("unknown option %1").arg(args[i]));
        } else {
            o.positional += args[i];
        }
    }
    if (o.outDir.isEmpty() && o.positional.size() != 3)
        return usageError(QStringLiteral("expected TILE MASK OUT"));
    if (!o.outDir.isEmpty() && o.positional.size() < 2)
        return usageError(QStringLiteral("expected TILE and at least one MASK"));
    return std::nullopt;
}

bool samePath(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

/// Draws one stereogram and writes it; prints one line on failure.
bool render(const Options& o, const QString& tile, const QString& mask, const QString& out,
            bool showProgress) {
    if (samePath(out, tile) || samePath(out, mask)) {
        print(stderr, QStringLiteral("voxarel-render: Cannot write \"%1\": it is one of the "
                                     "input pictures.")
                          .arg(QDir::toNativeSeparators(out)));
        return false;
    }
    BatchHost host(o.reduce.value_or(QSize()), showProgress, QFileInfo(mask).fileName());
    voxarel::GenerationJob job;
    const voxarel::JobOutcome outcome =
        job.run({tile, mask, o.level, o.reduce.has_value(), o.marks}, host);
    if (outcome.status != voxarel::JobStatus::Completed) {
        host.hideProgress();
        print(stderr, QStringLiteral("voxarel-render: ") + outcome.message);
        return false;
    }
    if (const QString error = voxarel::saveBmp(host.result(), out); !error.isEmpty()) {
        print(stderr, QStringLiteral("voxarel-render: ") + error);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options o;
    if (const auto status = parse(app.arguments().mid(1), o))
        return *status;
    const bool showProgress = !o.quiet && VOXAREL_ISATTY(2);
    const QString tile = o.positional.first();
    if (o.outDir.isEmpty())
        return render(o, tile, o.positional[1], o.positional[2], showProgress) ? ExitOk
                                                                               : ExitFailed;
    bool allWritten = true;
    QStringList written;
    for (const QString& mask : o.positional.mid(1)) {
        const QString out =
            QDir(o.outDir).filePath(QFileInfo(mask).completeBaseName() + QStringLiteral(".bmp"));
        // Two masks of the same name from different folders would share one output.
        if (written.contains(QDir::cleanPath(out))) {
            print(stderr, QStringLiteral("voxarel-render: Cannot write \"%1\" for \"%2\": another "
                                         "mask of this run was written there.")
                              .arg(QDir::toNativeSeparators(out), QDir::toNativeSeparators(mask)));
            allWritten = false;
            continue;
        }
        const bool ok = render(o, tile, mask, out, showProgress);
        if (ok)
            written << QDir::cleanPath(out);
        allWritten = ok && allWritten;
    }
    return allWritten ? ExitOk : ExitFailed;
}
