// TSvgCanvas: a canvas that writes its drawing calls as SVG shapes, for the
// scalable icon. Coordinates are the canvas's logical pixels, with a pixel's
// square from (x, y) to (x + 1, y + 1); each shape covers, without
// anti-aliasing aside, the pixels the raster canvas would set:
//  - Ellipse(x1, y1, x2, y2): the pen's curve through the centres of the
//    outermost pixels of the box, the brush inside it;
//  - Arc: the same curve from the ray through its first point
//    counter-clockwise (on screen) to the ray through its second;
//  - LineTo and Polyline: from the centre of the first pixel to the centre
//    of the last one drawn (the end pixel is left out), with square ends;
//  - FillRect: the rectangle without its right and bottom edges.
// System colours are resolved with the raster canvas's stock palette.
#pragma once

#include "core/Canvas.h"

#include <cstdint>
#include <string>

class TSvgCanvas final : public TCanvas {
public:
    // The shapes drawn so far, one per line.
    const std::string& Shapes() const { return fShapes; }
    // A complete SVG document of width x height pixels holding the shapes.
    std::string Document(std::int32_t width, std::int32_t height) const;

protected:
    void DoEllipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
    void DoArc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3, std::int32_t y3,
               std::int32_t x4, std::int32_t y4) override;
    void DoLine(TPoint from, TPoint to, bool polyline) override;
    void DoFillRect(const TRect& r) override;

private:
    std::string Stroke() const;
    std::string fShapes;
};
