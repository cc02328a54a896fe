#pragma once

#include "Result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace voxarel {

/**
 * A file name with one printf-style frame number in it, "%d" or "%0Nd" (N from 1 to 9), as
 * ffmpeg's image sequences name their files; "%%" is a percent sign.
 */
class NumberedName {
public:
    /// The pattern, or nothing when the name holds no number or anything else after a '%'.
    static std::optional<NumberedName> parse(const std::string& pattern);
    /**
     * The pattern; or nothing when the name holds no frame number at all (a plain name); or,
     * as the failure, why it is no pattern: a '%' followed by anything else than a frame
     * number or a second '%', or two frame numbers. The reason reads after "the name ... :".
     */
    [[nodiscard]] static Result<std::optional<NumberedName>> read(const std::string& pattern);
    /// The name of frame number n.
    std::string operator()(std::int64_t n) const;

private:
    std::string before_, after_;
    int width_ = 0;
};

} // namespace voxarel
