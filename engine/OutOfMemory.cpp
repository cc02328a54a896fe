/*
 * Words the refusal, taking what() only from an OutOfMemory, as a plain std::bad_alloc names no
 * subject.
 */
#include "OutOfMemory.h"

namespace voxarel {

std::string notEnoughMemory(const std::bad_alloc& failure) {
    const auto* known = dynamic_cast<const OutOfMemory*>(&failure);
    return std::string("There is not enough memory for ") +
           (known ? known->what() : "the picture") + ".";
}

} // namespace voxarel
