#pragma once

#include "JobHost.h"
#include "PictureFile.h"

#include <filesystem>
#include <functional>
#include <string>

namespace voxarel {

/// Opens an input picture; the job's default readers go by the BMP format.
using PictureOpener = std::function<Result<PictureReaderPtr>(const std::filesystem::path&)>;

/// What the draw command passes to the job.
struct JobRequest {
    std::filesystem::path tilePath;
    std::filesystem::path maskPath;
    std::string levelText;
    bool reduce = false; ///< reduce a mask that does not fit the screen
    bool marks = false;  ///< draw the two convergence marks
    /// The tile is read by its extension, the mask as a BMP whatever its name.
    PictureOpener openTile = [](const std::filesystem::path& p) { return openPicture(p); };
    PictureOpener openMask = [](const std::filesystem::path& p) { return openBmp(p); };
};

enum class JobStatus {
    Completed,   ///< the result was published
    TileRefused, ///< the tile is not 30 to 256 pixels wide
    Failed,      ///< an input could not be read or used; nothing was published
};

struct JobOutcome {
    JobStatus status = JobStatus::Failed;
    std::string message; ///< why the job did not complete
};

/**
 * The generation job: reads the tile and the mask, checks and reduces them, draws the
 * stereogram into a working surface with progress, adds the marks and hands the finished
 * area to the host, telling it about every step that shows. Sizes are checked before any
 * pixel memory is taken, and a job holds only what it draws: the working surface covers
 * exactly the computed area and becomes the result.
 */
class GenerationJob {
public:
    JobOutcome run(const JobRequest& request, JobHost& host);

    /// The divisor C = level + 2 of the last run that got that far, 0 before.
    int divisor() const { return divisor_; }

private:
    int divisor_ = 0;
};

} // namespace voxarel
