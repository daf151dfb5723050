#include "icon/IcoFile.h"

#include <stdexcept>

namespace {

void Put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One entry's data: the bitmap header (its height counts the colour rows and
// the mask's), the colour rows bottom-up in blue, green, red, alpha order,
// then the mask rows bottom-up, a set bit for a transparent pixel, each row
// padded to 32 bits.
std::string Dib(const TIcoImage& image) {
    const auto n = static_cast<std::uint32_t>(image.Size);
    const std::uint32_t maskRow = (n + 31) / 32 * 4;
    std::string out;
    Put32(out, 40);
    Put32(out, n);
    Put32(out, 2 * n);
    Put16(out, 1);  // planes
    Put16(out, 32); // bits per pixel
    Put32(out, 0);  // uncompressed
    Put32(out, n * n * 4 + n * maskRow);
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (std::uint32_t row = n; row-- > 0;)
        for (std::uint32_t x = 0; x < n; ++x) Put32(out, image.Pixels[row * n + x]); // ARGB little-endian is BGRA
    for (std::uint32_t row = n; row-- > 0;) {
        std::string bits(maskRow, '\0');
        for (std::uint32_t x = 0; x < n; ++x)
            if ((image.Pixels[row * n + x] >> 24) == 0) bits[x / 8] = static_cast<char>(bits[x / 8] | (0x80 >> (x % 8)));
        out += bits;
    }
    return out;
}

} // namespace

std::string IcoFile(const std::vector<TIcoImage>& images) {
    std::vector<std::string> data;
    for (const TIcoImage& image : images) {
        if (image.Size < 1 || image.Size > 256) throw std::invalid_argument("icon size out of range");
        if (image.Pixels.size() != static_cast<std::size_t>(image.Size) * static_cast<std::size_t>(image.Size))
            throw std::invalid_argument("icon pixel count does not match its size");
        data.push_back(Dib(image));
    }
    std::string out;
    Put16(out, 0);
    Put16(out, 1); // icon
    Put16(out, static_cast<std::uint32_t>(images.size()));
    auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto side = static_cast<std::uint32_t>(images[i].Size % 256); // 256 is written as 0
        out += static_cast<char>(side);
        out += static_cast<char>(side);
        out += '\0'; // no palette
        out += '\0';
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, static_cast<std::uint32_t>(data[i].size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(data[i].size());
    }
    for (const std::string& d : data) out += d;
    return out;
}
