// The Windows icon file format, written from square bitmaps: one entry per
// size, each an uncompressed 32-bit DIB with its transparency mask, the form
// every version of Windows reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TIcoImage {
    std::int32_t Size; // pixels a side, 1..256
    // Size x Size pixels, row after row from the top, each 0xAARRGGBB.
    std::vector<std::uint32_t> Pixels;
};

// The bytes of an .ico holding `images` in the order given. Raises
// std::invalid_argument for a size out of range or a wrong pixel count.
std::string IcoFile(const std::vector<TIcoImage>& images);
