#pragma once

#include "File.h"
#include "JobHost.h"

#include <filesystem>
#include <optional>
#include <string>

namespace voxarel {

/**
 * A 24-bit BMP file written as the job draws it, a band of rows at a time from the bottom up,
 * so that the picture is never held whole. The file appears under its name only on commit();
 * until then, and if the job stops, an existing file of that name stays as it was.
 */
class BmpFileStream final : public ResultStream {
public:
    explicit BmpFileStream(std::filesystem::path target);

    bool bottomUp() const override { return true; }
    std::string begin(int width, int height) override;
    std::string write(const PixelView& rows) override;
    /// Puts the complete file in place. Empty on success, otherwise the reason.
    std::string commit();

private:
    std::filesystem::path target_;
    std::optional<AtomicFile> file_;
    int rowsLeft_ = 0;
};

} // namespace voxarel
