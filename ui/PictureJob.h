#pragma once

#include "DrawSettings.h"

#include <filesystem>
#include <string>

class TForm2;

/// What the draw command hands the picture window's job.
struct PictureJobRequest {
    std::filesystem::path tilePath;
    std::filesystem::path maskPath;
    voxarel::DrawSettings settings;
    bool reduce = false; ///< reduce a mask that does not fit the screen
};

enum class JobStatus {
    Completed,   ///< the picture is shown and may be saved
    TileRefused, ///< the tile is not 30 to 256 pixels wide
    Failed,      ///< an input could not be read or used, or memory ran out
};

struct JobOutcome {
    JobStatus status = JobStatus::Failed;
    std::string message; ///< why the job did not complete
};

/**
 * The draw command's work, from start to end, in the order the picture window shows it: the
 * window prepared, both pictures' headers read, the tile's width checked (refused with a beep
 * and the error dialog), the mask reduced to the screen when asked and it does not fit, the
 * depths and the tile read, the window maximized over the screen with its progress bar while
 * the engine draws, then a beep, the picture shown at the screen's top-left corner, the main
 * window back in the middle and saving available. Sizes are checked before any pixel memory is
 * taken, and the job holds only what it draws. A failure is shown in the standard error box;
 * whatever the steps before it changed stays changed.
 */
JobOutcome runPictureJob(TForm2& window, const PictureJobRequest& request);
