#pragma once

#include <QString>

/// The picture window's caption.
inline const QString PictureCaption = QStringLiteral("Picture");
/// Added to the caption while a mask is drawn smaller than it was reduced to the screen width.
inline const QString ReductionSuffix = QStringLiteral("   Размеры маски будут уменьшены! ");
