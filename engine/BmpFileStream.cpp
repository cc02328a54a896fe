/*
 * Streams one picture into a 24-bit BMP through an AtomicFile. begin() creates the file and writes
 * the header, write() encodes bands and counts down rowsLeft_, and commit() publishes the file
 * only when that count is zero. A failed band drops file_, so later calls report an error.
 */
#include "BmpFileStream.h"

#include "BmpCodec.h"

namespace voxarel {

BmpFileStream::BmpFileStream(std::filesystem::path target) : target_(std::move(target)) {}

std::string BmpFileStream::begin(int width, int height) {
    if (!fitsBmp24(width, height))
        return "Cannot write " + quoted(target_) + ": a picture of " + std::to_string(width) +
               " x " + std::to_string(height) + " pixels is too large for a BMP file.";
    Result<AtomicFile> file = AtomicFile::create(target_);
    if (!file)
        return file.error();
    file_.emplace(std::move(*file));
    rowsLeft_ = height;
    const auto header = bmp24Header(width, height);
    return file_->write(header.data(), header.size()) ? std::string() : file_->commit();
}

std::string BmpFileStream::write(const PixelView& rows) {
    // Tested before the subtraction, so a band of 11 rows with 10 left is refused and the count
    // stays at 10.
    if (!file_ || rows.height > rowsLeft_)
        return "Cannot write " + quoted(target_) + ": more rows came than the picture has.";
    rowsLeft_ -= rows.height;
    const bool written = encodeBmp24Rows(
        rows, [this](const void* bytes, std::size_t count) { return file_->write(bytes, count); });
    // A refused write is reported by commit(), with the system's reason; it ends the file.
    if (!written) {
        std::string problem = file_->commit();
        file_.reset();
        return problem;
    }
    return {};
}

std::string BmpFileStream::commit() {
    if (!file_ || rowsLeft_ != 0)
        return "Cannot write " + quoted(target_) + ": the picture is not complete.";
    std::string problem = file_->commit();
    // Without the file, a second commit() is refused.
    file_.reset();
    return problem;
}

} // namespace voxarel
