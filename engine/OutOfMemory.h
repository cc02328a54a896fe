#pragma once

#include "Result.h"

#include <new>
#include <string>
#include <type_traits>
#include <utility>

namespace voxarel {

/**
 * The one rule for running out of memory: every allocation that cannot be had throws
 * std::bad_alloc, a buffer of pixels as this type, which says what it was for. Nothing checks
 * for a null buffer. The job, and each call the windows make into the picture library outside
 * a job, catch it at their boundary (see guardMemory()) and report "not enough memory" as one
 * refusal; the thread pool carries it from a helper thread to the caller.
 */
class OutOfMemory : public std::bad_alloc {
public:
    /// what: the thing that did not fit, "a picture of 20000 x 20000 pixels".
    explicit OutOfMemory(std::string what) : what_(std::move(what)) {}
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::string what_;
};

/// "There is not enough memory for a picture of 20000 x 20000 pixels." (or "for the picture").
std::string notEnoughMemory(const std::bad_alloc& failure);

/**
 * Runs work, which returns a Result<T>, and turns an allocation failure anywhere inside it
 * into that Result's failure with the notEnoughMemory() message.
 */
template <class Work> auto guardMemory(Work&& work) -> decltype(work()) {
    using R = decltype(work());
    try {
        return std::forward<Work>(work)();
    } catch (const std::bad_alloc& failure) {
        return R::failure(notEnoughMemory(failure));
    }
}

} // namespace voxarel
