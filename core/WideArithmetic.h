// (2ab + c) / 2c rounded down, for the raster canvas's lines: exact for every
// a, b >= 0 and c > 0 of 64 bits, whose product needs up to 128. Compilers
// for 64-bit targets have a 128-bit integer; elsewhere (32-bit Windows) the
// product and the division are done on two 64-bit halves.
#pragma once

#include <cstdint>

namespace wide_arithmetic_detail {

// The 128-bit product of two 64-bit numbers, as its high and low halves.
inline void Multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& hi, std::uint64_t& lo) {
    const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    lo = (middle << 32) | (p00 & 0xFFFFFFFFu);
    hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

} // namespace wide_arithmetic_detail

// The same without a 128-bit type: exposed so that it is tested where both exist.
inline std::int64_t RoundedQuotientPortable(std::int64_t a, std::int64_t b, std::int64_t c) {
    // a * b = q * c + r exactly, by long division of the 128-bit product
    // (its quotient fits 64 bits whenever the result does); then
    // (2ab + c) / 2c = q + (2r + c) / 2c, which adds one when 2r >= c.
    std::uint64_t hi, lo;
    wide_arithmetic_detail::Multiply(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b), hi, lo);
    const auto d = static_cast<std::uint64_t>(c);
    std::uint64_t q = 0, r = 0;
    for (int bit = 127; bit >= 0; --bit) {
        const std::uint64_t next = bit >= 64 ? (hi >> (bit - 64)) & 1u : (lo >> bit) & 1u;
        const bool carry = (r >> 63) != 0;
        r = (r << 1) | next;
        q <<= 1;
        if (carry || r >= d) {
            r -= d;
            q |= 1u;
        }
    }
    return static_cast<std::int64_t>(q + (r >= d - r ? 1u : 0u));
}

inline std::int64_t RoundedQuotient(std::int64_t a, std::int64_t b, std::int64_t c) {
#ifdef __SIZEOF_INT128__
    return static_cast<std::int64_t>((static_cast<__int128>(2) * a * b + c) / (static_cast<__int128>(2) * c));
#else
    return RoundedQuotientPortable(a, b, c);
#endif
}
