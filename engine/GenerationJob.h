#pragma once

#include "JobHost.h"
#include "Surface.h"

#include <QString>

namespace voxarel {

/// What the draw command passes to the job.
struct JobRequest {
    QString tilePath;
    QString maskPath;
    QString levelText;
    bool reduce = false; ///< reduce a mask that does not fit the screen
    bool marks = false;  ///< draw the two convergence marks
};

enum class JobStatus {
    Completed,   ///< the result was published
    TileRefused, ///< the tile is not 30 to 256 pixels wide
    Failed,      ///< an input could not be read or used; nothing was published
};

struct JobOutcome {
    JobStatus status = JobStatus::Failed;
    QString message; ///< why the job did not complete
};

/**
 * The generation job: loads the tile and the mask, checks and reduces them, draws the
 * stereogram into the working surface with progress, adds the marks and publishes the
 * finished area, telling the host about every step that shows. The working surface lives
 * as long as the job object and is reused by the next run.
 */
class GenerationJob {
public:
    JobOutcome run(const JobRequest& request, JobHost& host);

    /// The divisor C = level + 2 of the last run that got that far, 0 before.
    int divisor() const { return divisor_; }
    const Surface& workingSurface() const { return work_; }

private:
    Surface work_;
    int divisor_ = 0;
};

} // namespace voxarel
