// A canvas that rasterises into a 32-bit pixel buffer of its own: the
// retained picture of a control, kept between paints so that a partial
// redraw (a pointer drawn again in the face colour) changes only the pixels
// it covers.
//
// Geometry is that of the classic GDI in logical pixels: Ellipse and
// FillRect leave out the right and bottom edges, Arc runs counter-clockwise
// on screen from the ray through its first point to the ray through its
// second, LineTo and Polyline leave out the last pixel, and a pen wider
// than 1 is centred on the curve. Nothing is anti-aliased and every call
// covers the same pixels each time it is made.
//
// Why by hand rather than with QPainter: the knob erases its pointer by
// drawing the same line again in the face colour, which works only if a
// line covers exactly the same pixels every time, whatever was drawn since,
// with no anti-aliased fringe; and its figures are given in GDI's geometry
// (boxes without their right and bottom edges, arcs between two rays, lines
// without their last pixel), which QPainter does not promise. Drawing here
// also keeps the knob and its tests free of any toolkit.
//
// The buffer may be finer than the logical pixel grid: with a scale of 2
// every logical pixel is 2 x 2 buffer pixels, and curves and lines are
// rasterised at the buffer's resolution with the same logical geometry
// (a 1-pixel pen is 2 buffer pixels wide).
#pragma once

#include "core/Canvas.h"
#include "core/Graphics.h"

#include <cstdint>
#include <functional>
#include <vector>

// Turns the index of a system colour (the low byte of a colour whose high
// byte is 0xFF) into a plain colour.
using TSystemPalette = std::function<TColor(std::uint8_t index)>;

class TRasterCanvas final : public TCanvas {
public:
    TRasterCanvas() = default;
    // A buffer of deviceWidth x deviceHeight pixels, `scale` buffer pixels
    // per logical pixel, filled with white.
    TRasterCanvas(std::int32_t deviceWidth, std::int32_t deviceHeight, double scale = 1.0);

    std::int32_t DeviceWidth() const { return fWidth; }
    std::int32_t DeviceHeight() const { return fHeight; }
    double Scale() const { return fScale; }

    // Pixels as 0xFFRRGGBB, row after row, DeviceWidth() to a row.
    const std::uint32_t* Bits() const { return fPixels.data(); }
    std::uint32_t* Bits() { return fPixels.data(); }
    // The plain colour (0x00BBGGRR) of one buffer pixel.
    TColor Pixel(std::int32_t x, std::int32_t y) const;
    bool operator==(const TRasterCanvas& other) const {
        return fWidth == other.fWidth && fHeight == other.fHeight && fPixels == other.fPixels;
    }

    // Fills the whole buffer, as an erase of the background would.
    void Fill(TColor color);

    // System colours are looked up through the palette each time they are
    // drawn with, so a palette change shows at the next drawing call.
    void SetPalette(TSystemPalette palette) { fPalette = std::move(palette); }
    static TColor DefaultSystemColor(std::uint8_t index);
    TColor Resolve(TColor color) const;

    // The buffer pixels changed since the last call (right and bottom
    // excluded; empty when nothing changed), and starts afresh.
    TRect TakeChangedRect();
    const TRect& ChangedRect() const { return fChanged; }

protected:
    void DoEllipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
    void DoArc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3, std::int32_t y3,
               std::int32_t x4, std::int32_t y4) override;
    void DoLine(TPoint from, TPoint to, bool polyline) override;
    void DoFillRect(const TRect& r) override;

private:
    struct Outline;
    void DrawOutline(const Outline& o, std::uint32_t pixel, bool fill, std::uint32_t fillPixel, bool arc,
                     double startAngle, double sweep);
    void FillSpan(std::int64_t y, std::int64_t x0, std::int64_t x1, std::uint32_t pixel);
    std::uint32_t ToPixel(TColor color) const;
    std::int32_t PenDeviceWidth() const;

    std::int32_t fWidth = 0;
    std::int32_t fHeight = 0;
    double fScale = 1.0;
    std::vector<std::uint32_t> fPixels;
    TSystemPalette fPalette;
    TRect fChanged{};
};
