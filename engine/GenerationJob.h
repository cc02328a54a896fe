#pragma once

#include "JobHost.h"
#include "PictureReader.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace voxarel {

/// Opens an input picture; the host chooses the readers.
using PictureOpener = std::function<Result<PictureReaderPtr>(const std::filesystem::path&)>;

/// What the draw command passes to the job.
struct JobRequest {
    std::filesystem::path tilePath;
    std::filesystem::path maskPath;
    std::string levelText;
    bool reduce = false; ///< reduce a mask that does not fit the screen
    bool marks = false;  ///< draw the two convergence marks
    PictureOpener openTile;
    PictureOpener openMask;
    /// About how many bytes of pixels a streamed picture is drawn in at a time; a row wider
    /// than that comes in pieces. Tests make it small.
    std::size_t bandBytes = std::size_t(1) << 20;
};

enum class JobStatus {
    Completed,   ///< the result was published
    TileRefused, ///< the tile is not 30 to 256 pixels wide
    Failed,      ///< an input could not be read or used, or memory ran out; nothing was published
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
 * exactly the picture and becomes the result. Running out of memory anywhere in the job is
 * its "not enough memory" refusal.
 */
class DepthReading;

class GenerationJob {
public:
    GenerationJob();
    ~GenerationJob();
    GenerationJob(GenerationJob&&) noexcept;
    GenerationJob& operator=(GenerationJob&&) noexcept;

    [[nodiscard]] JobOutcome run(const JobRequest& request, JobHost& host);

private:
    JobOutcome runSteps(const JobRequest& request, JobHost& host);
    /// Waits for a mask read beside the drawing to end: empty, or why it failed.
    std::string maskFailure();

public:
    /// The divisor C = level + 2 of the last run that got that far, 0 before.
    int divisor() const { return divisor_; }

private:
    int divisor_ = 0;
    std::string subject_; ///< what the job is reading or drawing, for a refusal for memory
    /// The mask being read beside the drawing, during a run that reads it so.
    std::unique_ptr<DepthReading> reading_;
    /// A streamed picture's bands, as surfaces or packed, kept for the next run: the frames
    /// of a video are drawn into the same memory.
    std::array<Surface, 2> bands_;
    std::array<WorkBuffer, 2> packedBands_;
};

} // namespace voxarel
