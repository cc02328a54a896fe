#pragma once

#include "Surface.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace voxarel {

/// Title suffix shown while a mask is drawn smaller than it was reduced to the screen width.
inline const QString ReductionSuffix = QStringLiteral("   Размеры маски будут уменьшены! ");
inline const QString PictureCaption = QStringLiteral("Picture");
/// Smallest side of the working surface; it grows beyond this to cover a larger area.
inline constexpr int WorkingSurfaceSide = 2000;

bool tileWidthAccepted(int tileWidth);

/// The level for a level text "1" to "10", exactly as written; nothing otherwise.
std::optional<int> parseLevel(const QString& text);

/// The mask area a mask is drawn in.
struct MaskArea {
    QSize size;                   ///< W x H
    bool reducedToHeight = false; ///< the second reduction ran: the caption carries the suffix
};

/**
 * The mask area for a mask of maskSize and a tile tileW wide. Without reduce, or when the mask
 * fits (height within the screen, width within the screen less the tile), it is the mask's own
 * size. Otherwise the width becomes the screen width less the tile and the height follows in
 * proportion; if that is taller than the screen, the height becomes the screen height and the
 * width follows again.
 */
MaskArea maskAreaFor(QSize maskSize, int tileW, bool reduce, QSize screen);

/// True when a mask area gives a picture: at least 1 column and 2 rows.
bool maskAreaDrawable(QSize area);

/// Makes sure work covers columns 0 .. xMax and rows 0 .. yMax, at least 2000 x 2000; it keeps
/// its bitmap when it does already. False when the memory cannot be had.
bool ensureWorkingSurface(Surface& work, int xMax, int yMax);

struct MarkCentres {
    int left = 0;
    int right = 0;
};
/// Centres of the two convergence marks: round(xMax / 2 -+ tileW / 2), halves to even.
MarkCentres markCentres(int xMax, int tileW);
/// Draws the two convergence marks with a black pen 2 wide and the surface's brush.
void drawConvergenceMarks(Surface& work, int xMax, int yMax, int tileW);

/// The finished picture: the working surface's rectangle (0, 0, xMax, yMax), which leaves out
/// the last computed column and row. It is a read-only view of work's pixels, valid while work
/// keeps its bitmap; copy it to keep it longer.
QImage finishedArea(const Surface& work, int xMax, int yMax);

} // namespace voxarel
