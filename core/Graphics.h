// Colours, points and rectangles as the knob and the panel use them.
// No toolkit header here: the knob's logic builds and is tested without Qt.
#pragma once

#include <cstdint>

// A colour is 0x00BBGGRR (red in the low byte). A value whose high byte is
// 0xFF names a system colour by its index in the low byte; it is resolved to
// the current palette's colour only when something is drawn with it.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x00000000;
constexpr TColor clGreen = 0x00008000;
constexpr TColor clSilver = 0x00C0C0C0;
constexpr TColor clWhite = 0x00FFFFFF;

constexpr TColor clActiveCaption = 0xFF000002;
constexpr TColor clWindowText = 0xFF000008;
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clBtnShadow = 0xFF000010;
constexpr TColor clBtnHighlight = 0xFF000014;

constexpr bool IsSystemColor(TColor c) { return (c >> 24) == 0xFF; }

constexpr std::uint8_t RedOf(TColor c) { return c & 0xFF; }
constexpr std::uint8_t GreenOf(TColor c) { return (c >> 8) & 0xFF; }
constexpr std::uint8_t BlueOf(TColor c) { return (c >> 16) & 0xFF; }
constexpr TColor RGBColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}

struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Right and bottom edges are outside the rectangle.
struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

// Whether the pixel (x, y) lies in the ellipse inscribed in a width x height
// rectangle at the origin: its centre is tested, so the pixels of the
// ellipse's outline count as inside. False for an empty rectangle.
inline bool PointInEllipse(std::int32_t width, std::int32_t height, std::int32_t x, std::int32_t y) {
    if (width <= 0 || height <= 0) return false;
    const double rx = width / 2.0;
    const double ry = height / 2.0;
    const double dx = (x + 0.5 - rx) / rx;
    const double dy = (y + 0.5 - ry) / ry;
    return dx * dx + dy * dy <= 1.0;
}
