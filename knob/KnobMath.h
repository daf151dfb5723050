// Rounding helpers shared by the knob's angle arithmetic and its drawing.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Nearest integer, halves to the even neighbour (the FPU's default mode),
// saturated to the signed 32-bit range so that no input is undefined.
inline std::int32_t RoundToInt32(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::nearbyint(v);
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// A 64-bit value brought back into the signed 32-bit range.
inline std::int32_t SaturateToInt32(std::int64_t v) {
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}
