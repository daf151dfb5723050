// The raster canvas's rounded quotient without a 128-bit type (what 32-bit
// targets compile) against the 128-bit arithmetic of this machine.
#include "core/WideArithmetic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

namespace {

std::int64_t Reference(std::int64_t a, std::int64_t b, std::int64_t c) {
    return static_cast<std::int64_t>((static_cast<__int128>(2) * a * b + c) / (static_cast<__int128>(2) * c));
}

} // namespace

TEST(WideArithmetic, RoundedQuotientMatches128BitArithmetic) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t a, b, c;
    } const edges[] = {
        {0, 0, 1}, {1, 1, 2}, {1, 1, 3}, {3, 1, 6}, {5, 7, 10}, {kMax - 1, kMax, kMax},
        {kMax / 3, kMax / 5, kMax / 2}, {(std::int64_t(1) << 40) + 7, (std::int64_t(1) << 41) - 3, std::int64_t(1) << 42},
        {4294967295, 4294967297, 4294967296},
    };
    for (const Case& e : edges) EXPECT_EQ(RoundedQuotientPortable(e.a, e.b, e.c), Reference(e.a, e.b, e.c)) << e.a;

    // A line's steps: 0 <= j < steps, 0 <= run <= steps, of every magnitude.
    std::mt19937_64 random(7);
    int differences = 0;
    for (int i = 0; i < 200000; ++i) {
        const int bits = 1 + static_cast<int>(random() % 62);
        const std::int64_t steps = 1 + static_cast<std::int64_t>(random() >> (64 - bits));
        const std::int64_t j = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(steps));
        const std::int64_t run = static_cast<std::int64_t>(random() % (static_cast<std::uint64_t>(steps) + 1));
        if (RoundedQuotientPortable(j, run, steps) != Reference(j, run, steps) && differences++ < 5)
            ADD_FAILURE() << j << " * " << run << " / " << steps;
    }
    EXPECT_EQ(differences, 0);
    EXPECT_EQ(RoundedQuotient(5, 7, 10), 4); // 3.5 rounds up
}
