#pragma once

#include <type_traits>

namespace voxarel {

/**
 * Calls f(std::integral_constant<int, N>{}) for an oversampling factor N of 1 to 8 (more is
 * taken as 8), so that a loop over the N fine pixels of a mask pixel can be unrolled: one
 * instance of it for each factor.
 */
template <class F> void withFactor(int N, F&& f) {
    switch (N) {
    case 1:
        f(std::integral_constant<int, 1>{});
        break;
    case 2:
        f(std::integral_constant<int, 2>{});
        break;
    case 3:
        f(std::integral_constant<int, 3>{});
        break;
    case 4:
        f(std::integral_constant<int, 4>{});
        break;
    case 5:
        f(std::integral_constant<int, 5>{});
        break;
    case 6:
        f(std::integral_constant<int, 6>{});
        break;
    case 7:
        f(std::integral_constant<int, 7>{});
        break;
    default:
        f(std::integral_constant<int, 8>{});
        break;
    }
}

} // namespace voxarel
