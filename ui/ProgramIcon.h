#pragma once

#include <QIcon>
#include <QImage>

/// The program's icon: a small stereogram of a raised square over a dotted tile (at least
/// 40 pixels square).
QImage programIconImage(int side = 64);
QIcon programIcon();
