#pragma once

#include "PictureReader.h"
#include "Result.h"
#include "Surface.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>

/// Opens a picture file the way the program reads its pictures: as a BMP, whatever its name.
/// An empty file is refused: it holds no picture.
voxarel::Result<voxarel::PictureReaderPtr> openBmpPicture(const std::filesystem::path& path);

/// Saves a picture to path as a 24-bit BMP, all or nothing. Empty, or a message that names the
/// file and the reason.
std::string saveAsBmp(const voxarel::PixelView& picture, const std::filesystem::path& path);

/// A path the engine can open, from a name the windows hold.
std::filesystem::path toPath(const QString& name);
/// A path as the windows show it, with '/' separators. A name need not be text: bytes that
/// are not UTF-8 show as U+FFFD, so the shown name does not always lead back to the file;
/// whoever opens the file later keeps the path itself.
QString fromPath(const std::filesystem::path& path);
/// A file or folder name as a list or a text box shows it: fromPath(), with each control
/// character (a line break, a tab, an escape) and each bidirectional control (U+202E turns
/// what follows it around) shown as U+FFFD too, so that every name reads as one line in the
/// order its characters are stored and none can pass for another. Only for showing: the
/// shown name never leads back to the file.
QString shownName(const std::filesystem::path& name);
/// An engine message for the windows.
QString fromEngine(const std::string& text);

/// True when a 32-bit QImage of width x height pixels can exist.
bool canShow(std::int64_t width, std::int64_t height);
/// The surface's pixels as a 32-bit QImage without a copy; the image owns the surface from
/// now on and frees it when its last copy goes. Null for a null surface, or one Qt cannot
/// wrap (the surface is then freed). owner, when given, receives the surface's new place,
/// valid as long as the image is kept and not detached.
QImage toQImage(voxarel::Surface&& surface, voxarel::Surface** owner = nullptr);
/// A look at a 32-bit image's pixels for the engine; valid while image is unchanged.
voxarel::PixelView pixelView(const QImage& image);
